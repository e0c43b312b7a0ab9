#pragma once
// The settings of an engine device that the view carries over when it
// re-creates the device (the view grew past it, or a driver change): the
// rendering settings and the immediate-mode render states with their locks,
// so that states forced on the device stay forced.
#include "engine/Direct3DDevice.h"
#include "engine/Types.h"

class IDirect3DRMDevice;

struct TDeviceSettings {
    // True once read from a device; a record never read applies nothing.
    bool Valid = false;
    D3DRMRENDERQUALITY Quality = D3DRMRENDER_FLAT;
    DWORD Shades = 0;
    BOOL Dither = 0;
    D3DRMTEXTUREQUALITY TextureQuality = D3DRMTEXTURE_NEAREST;
    DWORD BufferCount = 1;
    int RenderThreads = 1;
    bool HasStates = false;
    D3DRenderStates States;

    // Reads every setting from device (nothing for null).
    void ReadFrom(IDirect3DRMDevice* device);
    // Applies the settings to device when this record was read before.
    // Engine results are ignored.
    void ApplyTo(IDirect3DRMDevice* device) const;
};
