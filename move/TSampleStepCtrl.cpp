/*
 * Builds one key-down binding per keypad row, named as in the table, whose action moves or turns
 * the frame once by Step in the frame's own axes.
 */
#include "move/TSampleStepCtrl.h"

#include "engine/Frame.h"
#include "move/NavKeys.h"

namespace {

IDirect3DRMFrame* FrameToMove(const TCtrl* ctrl) {
    if (!ctrl || ctrl->Msg == WM_MOUSEMOVE) return nullptr;
    return ctrl->Frame;
}

void Translate(TCtrl* ctrl, float x, float y, float z) {
    // D3DRMCOMBINE_BEFORE applies the move before the frame's existing transform, that is, along
    // the frame's own axes.
    if (IDirect3DRMFrame* f = FrameToMove(ctrl)) f->AddTranslation(D3DRMCOMBINE_BEFORE, x, y, z);
}

void Rotate(TCtrl* ctrl, float x, float y, float z) {
    if (IDirect3DRMFrame* f = FrameToMove(ctrl))
        f->AddRotation(D3DRMCOMBINE_BEFORE, x, y, z, ctrl->Step);
}

TCtrlAction StepActionOf(TNavMotion motion) {
    switch (motion) {
    case TNavMotion::Cruise: return StepCruise;
    case TNavMotion::HSlide: return StepHSlide;
    case TNavMotion::VSlide: return StepVSlide;
    case TNavMotion::Pitch: return StepPitch;
    case TNavMotion::Turn: return StepTurn;
    case TNavMotion::Bank: return StepBank;
    }
    return nullptr;
}

}  // namespace

// Step is read here, before Translate's null check, hence the guard on c.
void StepCruise(TCtrl* c) { Translate(c, 0, 0, c ? c->Step : 0); }
void StepHSlide(TCtrl* c) { Translate(c, c ? c->Step : 0, 0, 0); }
void StepVSlide(TCtrl* c) { Translate(c, 0, c ? c->Step : 0, 0); }
void StepPitch(TCtrl* c) { Rotate(c, 1, 0, 0); }
void StepTurn(TCtrl* c) { Rotate(c, 0, 1, 0); }
void StepBank(TCtrl* c) { Rotate(c, 0, 0, 1); }

TSampleStepCtrl::TSampleStepCtrl() {
    for (const TNavKey& k : kNavKeys) AddAction(k.name, k.step, StepActionOf(k.motion), WM_KEYDOWN, k.key, 0);
}

// SetSpeed(2) gives CruiseFwd 2 and CruiseBck -2; Limit stays at ten times the table step.
void TSampleStepCtrl::SetSpeed(float step) {
    SetStep("CruiseFwd", step);
    SetStep("HSlideL", step);
    SetStep("VSlideU", step);
    SetStep("CruiseBck", -step);
    SetStep("HSlideR", -step);
    SetStep("VSlideD", -step);
}
