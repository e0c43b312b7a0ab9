#pragma once
// Forcing one Direct3D render state: an execute buffer that unlocks the
// state, sets it and locks it again, run on the device's first viewport.
// Once locked, the retained-mode renderer's own settings of that state no
// longer take effect.
#include "engine/Direct3DDevice.h"

class IDirect3DRMDevice;

// E_INVALIDARG without a device. Otherwise stops at the first failing step
// (no viewport, buffer creation, lock, unlock, BeginScene, Execute) and
// returns its result; whatever was obtained is released on every path.
HRESULT ForceRenderState(IDirect3DDevice* device, DWORD type, DWORD value);
// The same on the immediate-mode device under a retained-mode device; the
// error of GetDirect3DDevice when there is none.
HRESULT ForceDeviceRenderState(IDirect3DRMDevice* device, DWORD type, DWORD value);
