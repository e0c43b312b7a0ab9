// The transform panel's step buttons, From and Reset, and mouse
// manipulation of the selected frame in the view.
#include <QCheckBox>
#include <QLineEdit>
#include <QToolButton>
#include <cmath>

#include "d3dvcs/TD3dView.h"
#include "error/Exceptions.h"
#include "error/TUi.h"
#include "forms/FrmDesgn.h"
#include "forms/NumberText.h"
#include "scene/Transforms.h"

namespace {
// The step typed in edit, as the engine's float. A text that is no number,
// or a number no float can hold, is a conversion error.
D3DVALUE StepOf(const QLineEdit* edit) { return StrToSingle(edit->text()); }

// Adds two vectors component by component; the position steps use it to add an offset to a
// position.
D3DVECTOR Sum(const D3DVECTOR& a, const D3DVECTOR& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
}  // namespace

// Maps each scale button to an axis and to multiply or divide. ScaleFactors turns the step into
// three factors and may refuse a step when dividing.
void TDesignForm::ScaleClick(QToolButton* sender) {
    const struct {
        QToolButton* button;
        TScaleAxis axis;
        bool shrink;
    } kButtons[] = {
        {sbScalexMul, TScaleAxis::X, false},     {sbScalexDiv, TScaleAxis::X, true},
        {sbScaleyMul, TScaleAxis::Y, false},     {sbScaleyDiv, TScaleAxis::Y, true},
        {sbScalezMul, TScaleAxis::Z, false},     {sbScalezDiv, TScaleAxis::Z, true},
        {sbScaleAllMul, TScaleAxis::All, false}, {sbScaleAllDiv, TScaleAxis::All, true},
    };
    // The step is read once, before the button is looked up, so a step that is no number stops the
    // click before anything is scaled.
    const D3DVALUE k = StepOf(edScale);
    for (const auto& b : kButtons) {
        if (b.button != sender) continue;
        const std::optional<D3DVECTOR> f = ScaleFactors(b.axis, b.shrink, k);
        if (!f) {
            // Dividing by 0 would send the selection to infinity.
            Ui().MessageBox("A scale step of 0 (or this close to 0) cannot shrink the selection.",
                            "Scale", TMsgButtons::Ok, TMsgIcon::Warning);
            return;
        }
        // A selected builder takes precedence, and its vertices are scaled in place. Otherwise the
        // scale is combined before the frame's existing transform.
        if (ISelBuilder)
            ISelBuilder->Scale(f->x, f->y, f->z);
        else if (ISelFrame)
            ISelFrame->AddScale(D3DRMCOMBINE_BEFORE, f->x, f->y, f->z);
    }
    D3dView->Tick();
    SetModified();
}

// There are three targets, in order of precedence: the builder's selected vertex, the whole
// builder, or the frame.
void TDesignForm::PositionClick(QToolButton* sender) {
    const struct {
        QToolButton* button;
        TAxis axis;
        bool negative;
    } kButtons[] = {
        {sbPosxPlus, TAxis::X, false}, {sbPosxMinus, TAxis::X, true},
        {sbPosyPlus, TAxis::Y, false}, {sbPosyMinus, TAxis::Y, true},
        {sbPoszPlus, TAxis::Z, false}, {sbPoszMinus, TAxis::Z, true},
    };
    const D3DVALUE t = StepOf(edPos);
    for (const auto& b : kButtons) {
        if (b.button != sender) continue;
        const D3DVECTOR d = TranslateOffset(b.axis, b.negative, t);
        // SelVertex 0 stands for no vertex, so only a nonzero index moves a single vertex.
        if (ISelBuilder && SelVertex != 0) {
            // Repeated clicks add up: SelVertexPos follows the vertex (the
            // overlay also re-reads it after each render).
            const D3DVECTOR p = Sum(SelVertexPos, d);
            // SelVertexPos advances only when the engine accepts the new position, so it never
            // runs ahead of the vertex.
            if (SUCCEEDED(ISelBuilder->SetVertex(static_cast<DWORD>(SelVertex), p.x, p.y, p.z)))
                SelVertexPos = p;
        } else if (ISelBuilder) {
            ISelBuilder->Translate(d.x, d.y, d.z);
        } else if (ISelFrame) {
            // Along the scene's axes, whatever the frame's own orientation.
            D3DVECTOR p;
            // If the position cannot be read, nothing moves. Working relative to the scene also
            // discounts any rotation or scale of the parent frames.
            if (SUCCEEDED(ISelFrame->GetPosition(IScene.Get(), &p))) {
                p = Sum(p, d);
                ISelFrame->SetPosition(IScene.Get(), p.x, p.y, p.z);
            }
        }
    }
    D3dView->Tick();
    SetModified();
}

void TDesignForm::RotateClick(QToolButton* sender) {
    const struct {
        QToolButton* button;
        TAxis axis;
        bool negative;
    } kButtons[] = {
        {sbRotxPlus, TAxis::X, false}, {sbRotxMinus, TAxis::X, true},
        {sbRotyPlus, TAxis::Y, false}, {sbRotyMinus, TAxis::Y, true},
        {sbRotzPlus, TAxis::Z, false}, {sbRotzMinus, TAxis::Z, true},
    };
    const D3DVALUE degrees = StepOf(edRot);
    for (const auto& b : kButtons) {
        if (b.button != sender) continue;
        // RotationStep turns the typed step and the button's axis and sign into an axis and an
        // angle.
        const TAxisAngle r = RotationStep(b.axis, b.negative, degrees);
        // A builder's vertices are turned in place; a frame gets the rotation combined before its
        // existing transform.
        if (ISelBuilder)
            RotateVertices(ISelBuilder.Get(), r.axis, r.angle);
        else if (ISelFrame)
            ISelFrame->AddRotation(D3DRMCOMBINE_BEFORE, r.axis.x, r.axis.y, r.axis.z, r.angle);
    }
    D3dView->Tick();
    SetModified();
}

// The camera's matrix is relative to its own parent, and it replaces the frame's matrix relative
// to the frame's parent. The frame therefore matches the camera in the scene when both hang under
// the same parent. A failed read leaves the frame as it was.
void TDesignForm::sbFromCameraClick() {
    if (!ISelFrame) return;
    IDirect3DRMFrame* camera = Vport ? Vport->GetCamera() : nullptr;
    if (!camera) return;
    D3DRMMATRIX4D m;
    if (FAILED(camera->GetTransform(m))) return;
    ISelFrame->AddTransform(D3DRMCOMBINE_REPLACE, m);
    D3dView->Tick();
    SetModified();
}

// Replacing the transform with the identity puts the frame at its parent's origin, with the
// parent's orientation and unit scale.
void TDesignForm::sbResetClick() {
    if (!ISelFrame) return;
    const D3DRMMATRIX4D identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    ISelFrame->AddTransform(D3DRMCOMBINE_REPLACE, identity);
    D3dView->Tick();
    SetModified();
}

void TDesignForm::VportMouseMove(TVport*, TShiftState shift, int x, int y) {
    // A left drag turns the selected frame and a right drag slides it in the screen plane. Nothing
    // happens unless the Manip box is checked.
    if (!ISelFrame || !Manip || !Manip->isChecked()) return;
    const int dx = x - LastX;
    LastX = x;
    if (shift & ssLeft) {
        const int dy = LastY - y;  // upwards positive
        LastY = y;
        // A move event without movement has no axis to turn about.
        const std::optional<TAxisAngle> turn = DragRotation(dx, dy);
        if (!turn) return;
        IDirect3DRMFrame* camera = Vport->GetCamera();
        // SetRotation sets a turning rate, not an orientation. The axis is taken relative to the
        // camera, so the direction of the drag on screen decides the turn.
        ISelFrame->SetRotation(camera, turn->axis.x, turn->axis.y, turn->axis.z, turn->angle);
        D3dView->Tick();  // the engine turns the frame by angle x tick
        // Zeroing the rate right after the tick keeps the frame from turning again on every later
        // tick.
        ISelFrame->SetRotation(IScene.Get(), 1, 0, 0, 0);
        SetModified();
    } else if (shift & ssRight) {
        // Unlike in the rotation branch, dy here grows downwards, as screen y does.
        const int dy = y - LastY;
        LastY = y;
        // A move event without movement changes nothing and marks nothing modified.
        if (dx == 0 && dy == 0) return;
        DragInScreenPlane(Vport->IRMVport.Get(), ISelFrame.Get(), IScene.Get(), dx, dy);
        D3dView->Tick();
        SetModified();
    }
}
