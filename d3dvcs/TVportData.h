#pragma once
// The settings of one engine viewport, kept apart from the viewport so that
// they survive the re-creation of the device (a driver change). Shared with
// the setup dialog, which keeps one per viewport of the device.
#include "engine/Frame.h"
#include "engine/Types.h"

class IDirect3DRMViewport;

struct TVportData {
    bool UniformScaling = false;
    // The viewport last read from or applied to; not counted. Non-null
    // means the record holds real settings.
    IDirect3DRMViewport* Viewport = nullptr;
    // The camera last read; the record (and each copy of it) holds its own
    // reference, given back when the record is re-read or destroyed.
    RefPtr<IDirect3DRMFrame> Camera;
    D3DRMPROJECTIONTYPE Projection = D3DRMPROJECTION_PERSPECTIVE;
    float Back = 0;
    float Front = 0;
    float Field = 0;
    float PlaneLeft = 0, PlaneRight = 0, PlaneBottom = 0, PlaneTop = 0;

    // Reads every setting from viewport (nothing for null).
    void ReadFrom(IDirect3DRMViewport* viewport);
    // Applies the settings to viewport, only when this record was read
    // before (so a fresh viewport keeps the engine's defaults). Engine
    // results are ignored.
    void ApplyTo(IDirect3DRMViewport* viewport);
};
