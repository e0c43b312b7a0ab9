// The setup dialog's "RM Viewports" page: the device's viewports, the
// selected one's settings, and applying what the user changes.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalBlocker>

#include "engine/Device.h"
#include "engine/Viewport.h"
#include "error/Exceptions.h"
#include "error/TUi.h"
#include "forms/FrmSetup.h"
#include "forms/NumberText.h"
#include "scene/Clear.h"

namespace {

// Runs a change that may meet a badly typed number; the conversion error is
// shown as the application shows every such error.
template <class F>
void Guarded(F&& change) {
    try {
        change();
    } catch (const std::exception& e) {
        Ui().ShowException(e.what());
    }
}

}  // namespace

void TSetupForm::FillViewports() {
    if (!IRMDevice) return;
    const int selected = lbVports->currentRow();
    // Refilling is not a choice of the user: no click handling meanwhile.
    const QSignalBlocker quiet(lbVports);
    lbVports->clear();
    RefPtr<IDirect3DRMViewportArray> viewports;
    if (FAILED(IRMDevice->GetViewports(viewports.Put())) || !viewports || viewports->GetSize() == 0)
        return;
    for (DWORD i = 0; i < viewports->GetSize(); ++i) {
        RefPtr<IDirect3DRMViewport> viewport;
        viewports->GetElement(i, viewport.Put());
        std::string name = ObjectName(viewport.Get());
        if (name.empty()) name = "NONAME_" + std::to_string(i);
        auto* row = new QListWidgetItem(QString::fromStdString(name));
        // The device keeps its viewports alive; the row only points at one.
        row->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(viewport.Get())));
        lbVports->addItem(row);
    }
    lbVports->setCurrentRow(selected >= 0 && selected < lbVports->count() ? selected : 0);
    ShowViewport();
}

IDirect3DRMViewport* TSetupForm::SelectedViewport() const {
    const QListWidgetItem* row = lbVports->currentItem();
    return row ? reinterpret_cast<IDirect3DRMViewport*>(row->data(Qt::UserRole).value<quintptr>()) : nullptr;
}

void TSetupForm::ShowViewport() {
    if (lbVports->count() == 0) return;
    CurrentVport = SelectedViewport();
    if (!CurrentVport) return;
    IDirect3DRMViewport* v = CurrentVport;
    laXOffset->setNum(static_cast<int>(v->GetX()));
    laYOffset->setNum(static_cast<int>(v->GetY()));
    laVWidth->setNum(static_cast<int>(v->GetWidth()));
    laVHeight->setNum(static_cast<int>(v->GetHeight()));
    const D3DRMPROJECTIONTYPE projection = v->GetProjection();
    if (projection == D3DRMPROJECTION_PERSPECTIVE) rbPerspective->setChecked(true);
    if (projection == D3DRMPROJECTION_ORTHOGRAPHIC) rbOrthographic->setChecked(true);
    cbScale->setChecked(v->GetUniformScaling() != 0);
    edBack->setText(FixedText(v->GetBack(), 2));
    edFront->setText(FixedText(v->GetFront(), 2));
    edField->setText(FixedText(v->GetField(), 2));
    D3DVALUE left = 0, right = 0, bottom = 0, top = 0;
    v->GetPlane(&left, &right, &bottom, &top);
    edLeft->setText(FixedText(left, 2));
    edRight->setText(FixedText(right, 2));
    edBottom->setText(FixedText(bottom, 2));
    // The left, right, bottom and top values start at zero, so a GetPlane that writes nothing
    // still shows zero in all four plane edits.
    edTop->setText(FixedText(top, 2));
}

void TSetupForm::lbVportsClick() { ShowViewport(); }

void TSetupForm::AnyVportClick(QObject* sender) {
    if (Updating || lbVports->count() == 0) return;
    CurrentVport = SelectedViewport();
    if (!CurrentVport) return;
    // The projection is written from whichever radio button is checked, on every call and whatever
    // control sent it. Uniform scaling is written only when the check box itself is the sender.
    if (rbPerspective->isChecked()) CurrentVport->SetProjection(D3DRMPROJECTION_PERSPECTIVE);
    else if (rbOrthographic->isChecked()) CurrentVport->SetProjection(D3DRMPROJECTION_ORTHOGRAPHIC);
    if (sender == cbScale) CurrentVport->SetUniformScaling(cbScale->isChecked());
    TickEngine();
    // The controls are read back from the viewport afterwards, so they show what the viewport took
    // rather than what was clicked.
    ShowViewport();
    MarkChanged();
}

void TSetupForm::VPortKeyPress(QLineEdit* edit, int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
    // Only Return or Enter in an edit the user has changed commits anything. After a successful
    // write the modified flag is cleared, so a second Enter on the same text writes nothing.
    if (!edit->isModified() || lbVports->count() == 0) return;
    CurrentVport = SelectedViewport();
    if (!CurrentVport) return;
    // A badly typed number throws from StrToFloat before any setter runs, and Guarded shows the
    // error. MarkChanged and clearing the modified flag are then skipped, and ShowViewport below
    // puts the viewport's current values back into the edits.
    Guarded([&] {
        const float value = static_cast<float>(StrToFloat(edit->text()));
        if (edit == edBack) CurrentVport->SetBack(value);
        else if (edit == edFront) CurrentVport->SetFront(value);
        else if (edit == edField) CurrentVport->SetField(value);
        MarkChanged();
        edit->setModified(false);
    });
    TickEngine();
    ShowViewport();
}

// Unlike VPortKeyPress there is no modified check here: Return or Enter in any plane edit rewrites
// the whole plane, even when nothing was changed.
void TSetupForm::AnyPlaneKeyPress(int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
    if (lbVports->count() == 0) return;
    CurrentVport = SelectedViewport();
    if (!CurrentVport) return;
    // All four edits are converted before SetPlane is called, so one bad number leaves every bound
    // of the plane as it was.
    Guarded([&] {
        const auto left = static_cast<float>(StrToFloat(edLeft->text()));
        const auto right = static_cast<float>(StrToFloat(edRight->text()));
        const auto bottom = static_cast<float>(StrToFloat(edBottom->text()));
        const auto top = static_cast<float>(StrToFloat(edTop->text()));
        CurrentVport->SetPlane(left, right, bottom, top);
        MarkChanged();
    });
    TickEngine();
    ShowViewport();
}
