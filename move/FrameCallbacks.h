#pragma once
// Move callbacks of the fly controller, run by the engine on every tick.
#include "engine/Engine.h"

// Keeps frame inside the box of everything in its scene: each coordinate of
// its position (in the scene root's axes) is clamped to the box. A scene
// with no geometry has no box: the frame is then left where it is.
void Stay(IDirect3DRMFrame* frame, void* arg, D3DVALUE delta);

// Nudges frame by ShakeAmplitude along its own y axis and flips the sign,
// whenever the time since the previous call has a milliseconds part of 10
// or more (as a time of day decodes it). Calls closer than that, or a whole
// number of seconds plus less than 10 ms apart, leave the frame in place.
void Shake(IDirect3DRMFrame* frame, void* arg, D3DVALUE delta);

// The shake state every frame shares.
struct TShakeState {
    bool Started = false;
    double LastTime = 0;    // days, as a date-time value
    float Amplitude = 0.5f;
    // The clock Shake reads: local date and time in days. Replaceable for tests.
    double (*Now)() = nullptr;
};
TShakeState& ShakeState();
// The local date and time in days (the clock Shake reads by default).
double NowInDays();

// Box of everything in scene, in scene's coordinates; false when there is
// none (a failed measurement or no vertex anywhere below scene).
bool SceneBox(IDirect3DRMFrame* scene, D3DRMBOX* box);
