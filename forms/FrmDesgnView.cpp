// The View menu's camera commands and the camera step box of the keypad
// navigation.
#include <QAction>
#include <QFocusEvent>
#include <QLineEdit>
#include <cstdlib>
#include <string>

#include "d3dvcs/TD3dView.h"
#include "error/Exceptions.h"
#include "error/ReportFailure.h"
#include "forms/FrmDesgn.h"
#include "forms/NumberText.h"
#include "forms/TTreeNode.h"
#include "scene/Clear.h"

namespace {

// Runs a handler when the keyboard focus leaves its widget for another
// control of the window: the exit event of an edit box. Return alone does
// not leave the box, and neither does a menu opening or the window losing
// activation (focus comes back to the box afterwards).
class TExitFilter : public QObject {
public:
    TExitFilter(QObject* parent, std::function<void()> onExit)
        : QObject(parent), onExit_(std::move(onExit)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
            if (why != Qt::PopupFocusReason && why != Qt::ActiveWindowFocusReason) onExit_();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onExit_;
};

IDirect3DRMFrame* FrameOf(TTreeNode* node) {
    return node ? dynamic_cast<IDirect3DRMFrame*>(node->Data()) : nullptr;
}

}  // namespace

void TDesignForm::ConnectCameraStep() {
    edCameraStep->installEventFilter(
        new TExitFilter(edCameraStep, [this] { RunCommand([this] { edCameraStepExit(); }); }));
}

void TDesignForm::edCameraStepExit() {
    const float step = StrToSingle(edCameraStep->text());
    if (StepCtrl) StepCtrl->SetSpeed(step);
}

void TDesignForm::cmdLookAtClick() {
    IDirect3DRMFrame* target = FrameOf(SelectedFrameNode());
    IDirect3DRMFrame* camera = Vport ? Vport->GetCamera() : nullptr;
    if (!target || !camera) return;
    const HRESULT hr = camera->LookAt(target, IScene.Get(), D3DRMCONSTRAIN_Z);
    if (FAILED(hr)) {
        ReportFailure(".\\FRMDESGN\\_Look", 6, hr,
                      "Vport->GetCamera()->LookAt(Itarget, IScene, D3DRMCONSTRAIN_Z)");
        return;
    }
    D3dView->Tick();
}

void TDesignForm::cmdLookFromClick() {
    IDirect3DRMFrame* frame = FrameOf(SelectedFrameNode());
    if (frame && Vport) Vport->CameraFrom(frame, true);
}

void TDesignForm::Projection(QObject* sender) {
    auto* item = qobject_cast<QAction*>(sender);
    if (!item) return;
    IDirect3DRMFrame* frame = FrameOf(SelectedFrameNode());
    if (!frame || !Vport) return;
    // "&4 Positive Z": the character after the accelerator mark; a
    // non-digit gives 0, which moves the camera without turning it.
    const std::string digit = item->text().mid(1, 1).toStdString();
    FitCamera(frame, Vport->IRMVport.Get(), std::atoi(digit.c_str()));
    D3dView->Tick();
}
