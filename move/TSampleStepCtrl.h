#pragma once
// The step controller: each key press (and each auto-repeat) of a keypad
// key moves or turns the frame by one step in its own axes.
#include "move/TSampleCtrl.h"

class TSampleStepCtrl : public TSampleCtrl {
public:
    TSampleStepCtrl();

    // The translation step: step forward, left and up, -step back, right
    // and down. The turns keep their steps (and every Limit stays).
    void SetSpeed(float step);
};

// The action functions, one per motion (a TCtrl carries a plain function).
// Each does nothing without a record or a frame, or for a mouse-move
// binding; the engine's results are ignored.
void StepCruise(TCtrl* ctrl);
void StepHSlide(TCtrl* ctrl);
void StepVSlide(TCtrl* ctrl);
void StepPitch(TCtrl* ctrl);
void StepTurn(TCtrl* ctrl);
void StepBank(TCtrl* ctrl);
