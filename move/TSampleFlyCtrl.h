#pragma once
// The fly controller: a keypad key held down gives the frame a velocity or
// an angular speed that grows by one step per key-down (auto-repeat
// included) up to the action's Limit, and releasing it stops the motion.
// While it has a frame, the frame carries the Stay and Shake move
// callbacks, so it cannot leave the scene's box. The motion itself happens
// in the engine's ticks: an owner that uses this controller renders on the
// view's idle loop while something moves.
#include "move/TSampleCtrl.h"

class TSampleFlyCtrl : public TSampleCtrl {
public:
    TSampleFlyCtrl();

    // Moves the Stay and Shake callbacks from the old frame to the new one.
    // A failing callback call is reported through ReportFailure and ends
    // the change there.
    void SetFrame(IDirect3DRMFrame* frame) override;
};

// Key-down actions: add Step to one velocity component (frame's own axes)
// or to the angular speed about one axis, while the magnitude is below
// Limit. Key-up actions: stop all translation, or the rotation.
void FlySetCruise(TCtrl* ctrl);
void FlySetHSlide(TCtrl* ctrl);
void FlySetVSlide(TCtrl* ctrl);
void FlySetPitch(TCtrl* ctrl);
void FlySetTurn(TCtrl* ctrl);
void FlySetBank(TCtrl* ctrl);
void FlyStopTranslation(TCtrl* ctrl);
void FlyStopRotation(TCtrl* ctrl);
