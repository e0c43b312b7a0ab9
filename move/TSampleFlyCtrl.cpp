/*
 * Builds two bindings per keypad row: a key-down that raises the frame's velocity or angular speed
 * by Step within Limit, and a key-up that zeroes it. It also keeps the Stay and Shake move
 * callbacks on whichever frame the controller holds.
 */
#include "move/TSampleFlyCtrl.h"

#include <cmath>
#include <string>

#include "engine/Frame.h"
#include "error/ReportFailure.h"
#include "move/FrameCallbacks.h"
#include "move/NavKeys.h"

namespace {

IDirect3DRMFrame* FrameToMove(const TCtrl* ctrl) {
    if (!ctrl || ctrl->Msg == WM_MOUSEMOVE) return nullptr;
    return ctrl->Frame;
}

// Adds Step to component `axis` (0 x, 1 y, 2 z) of the velocity, in the
// frame's own axes, while that component is below Limit in magnitude.
void Accelerate(TCtrl* ctrl, int axis) {
    IDirect3DRMFrame* f = FrameToMove(ctrl);
    if (!f) return;
    D3DVECTOR v{0, 0, 0};
    // Velocity is read and written relative to f itself, so axis indexes the frame's own x, y and
    // z.
    f->GetVelocity(f, &v, 0);
    float* c[3] = {&v.x, &v.y, &v.z};
    // With Step 1 and Limit 10 the component goes 0, 1, … 10 and then stays; the test is on
    // magnitudes, so at 10 the opposite key adds nothing either until key-up zeroes it.
    if (std::fabs(ctrl->Limit) > std::fabs(*c[axis])) {
        *c[axis] += ctrl->Step;
        f->SetVelocity(f, v.x, v.y, v.z, 0);
    }
}

// Adds Step to the angular speed, about the axis given, while the speed is
// below Limit in magnitude. The frame has one rotation axis: the speed it
// had about another axis carries over.
void Spin(TCtrl* ctrl, float x, float y, float z) {
    IDirect3DRMFrame* f = FrameToMove(ctrl);
    if (!f) return;
    D3DVECTOR axis{0, 0, 0};
    D3DVALUE angle = 0;
    // The frame has one axis and one speed: turning at 3 degrees, then pressing Pitch with step 1
    // degree, gives 4 degrees about x.
    f->GetRotation(f, &axis, &angle);
    if (std::fabs(ctrl->Limit) > std::fabs(angle)) f->SetRotation(f, x, y, z, angle + ctrl->Step);
}

struct FlyActions {
    TCtrlAction set;
    TCtrlAction stop;
};

FlyActions FlyActionsOf(TNavMotion motion) {
    switch (motion) {
    case TNavMotion::Cruise: return {FlySetCruise, FlyStopTranslation};
    case TNavMotion::HSlide: return {FlySetHSlide, FlyStopTranslation};
    case TNavMotion::VSlide: return {FlySetVSlide, FlyStopTranslation};
    case TNavMotion::Pitch: return {FlySetPitch, FlyStopRotation};
    case TNavMotion::Turn: return {FlySetTurn, FlyStopRotation};
    case TNavMotion::Bank: return {FlySetBank, FlyStopRotation};
    }
    return {nullptr, nullptr};
}

}  // namespace

void FlySetCruise(TCtrl* c) { Accelerate(c, 2); }
void FlySetHSlide(TCtrl* c) { Accelerate(c, 0); }
void FlySetVSlide(TCtrl* c) { Accelerate(c, 1); }
void FlySetPitch(TCtrl* c) { Spin(c, 1, 0, 0); }
void FlySetTurn(TCtrl* c) { Spin(c, 0, 1, 0); }
void FlySetBank(TCtrl* c) { Spin(c, 0, 0, 1); }

void FlyStopTranslation(TCtrl* c) {
    if (!c || !c->Frame) return;
    RefPtr<IDirect3DRMFrame> scene;
    c->Frame->GetScene(scene.Put());
    // Zero relative to the scene is zero in every frame, so releasing any translation key stops
    // all three components.
    c->Frame->SetVelocity(scene.Get(), 0, 0, 0, 0);
}

void FlyStopRotation(TCtrl* c) {
    if (!c || !c->Frame) return;
    D3DVECTOR axis{0, 0, 0};
    D3DVALUE angle = 0;
    c->Frame->GetRotation(c->Frame, &axis, &angle);
    // Keeps the current axis and only sets its speed to 0.
    c->Frame->SetRotation(c->Frame, axis.x, axis.y, axis.z, 0);
}

TSampleFlyCtrl::TSampleFlyCtrl() {
    for (const TNavKey& k : kNavKeys) {
        const FlyActions a = FlyActionsOf(k.motion);
        // Set<name> takes the table's step, so its Limit is ten times that; Stp<name> gets step 0,
        // which its stop action never reads.
        AddAction(std::string("Set") + k.name, k.step, a.set, WM_KEYDOWN, k.key, 0);
        AddAction(std::string("Stp") + k.name, 0, a.stop, WM_KEYUP, k.key, 0);
    }
}

void TSampleFlyCtrl::SetFrame(IDirect3DRMFrame* frame) {
    if (IDirect3DRMFrame* old = Frame()) {
        // Detaching comes first; a failure here returns before the base call, so the records and
        // the controller stay on the old frame.
        HRESULT hr = old->DeleteMoveCallback(Stay, nullptr);
        if (FAILED(hr)) {
            ReportFailure("D3dMove", 256, hr, "IFrame->DeleteMoveCallback(Stay, NULL)");
            return;
        }
        hr = old->DeleteMoveCallback(Shake, nullptr);
        if (FAILED(hr)) {
            ReportFailure("D3dMove", 257, hr, "IFrame->DeleteMoveCallback(Shake, NULL)");
            return;
        }
    }
    TSampleCtrl::SetFrame(frame);
    if (!frame) return;
    // From here every record already points at frame, even when adding a callback fails.
    HRESULT hr = frame->AddMoveCallback(Stay, nullptr);
    if (FAILED(hr)) {
        ReportFailure("D3dMove", 261, hr, "Iframe->AddMoveCallback(Stay, NULL)");
        return;
    }
    hr = frame->AddMoveCallback(Shake, nullptr);
    if (FAILED(hr)) ReportFailure("D3dMove", 262, hr, "Iframe->AddMoveCallback(Shake, NULL)");
}
