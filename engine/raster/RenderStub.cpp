// Placeholder until the renderer lands.
#include "engine/Direct3DRM.h"

// Each stub sets the out pointer to null when one is given and returns D3DRMERR_NOTDONEYET, so a
// caller that checks only the pointer still sees no object.
HRESULT IDirect3DRM::CreateDeviceFromClipper(IDirectDrawClipper*, const GUID*, int, int,
                                             IDirect3DRMDevice** out) {
    if (out) *out = nullptr;
    return D3DRMERR_NOTDONEYET;
}
HRESULT IDirect3DRM::CreateViewport(IDirect3DRMDevice*, IDirect3DRMFrame*, DWORD, DWORD, DWORD,
                                    DWORD, IDirect3DRMViewport** out) {
    if (out) *out = nullptr;
    return D3DRMERR_NOTDONEYET;
}
HRESULT IDirect3DRM::GetDevices(IDirect3DRMDeviceArray** out) {
    if (out) *out = nullptr;
    return D3DRMERR_NOTDONEYET;
}
// RenderAllDevices does nothing here.
void RenderAllDevices() {}
