// The software drivers, their descriptions, and the DirectDraw and Direct3D
// objects that enumerate them.
#include <cstring>

#include "engine/Direct3D.h"
#include "engine/DirectDraw.h"

namespace {

// Not const: EnumDevices hands out pointers to these GUIDs through a
// callback type that takes a plain GUID*, and callers keep them.
SoftwareDriver kDrivers[] = {
    {{0x51a7c0deu, 0x0001, 0x4e51, {0x8a, 0x52, 0x51, 0x52, 0x41, 0x53, 0x54, 0x01}},
     "RGB Software Rasterizer",
     "Quorrel software rasterizer, RGB colour model",
     D3DCOLOR_RGB},
    {{0x51a7c0deu, 0x0002, 0x4e51, {0x8a, 0x52, 0x51, 0x52, 0x41, 0x53, 0x54, 0x02}},
     "Mono Software Rasterizer",
     "Quorrel software rasterizer, mono (ramp) colour model",
     D3DCOLOR_MONO},
};
// Number of driver entries, taken from the array's size.
constexpr int kDriverCount = sizeof(kDrivers) / sizeof(kDrivers[0]);

}  // namespace

int SoftwareDriverCount() { return kDriverCount; }

// Out-of-range indices fall back to driver 0 instead of failing.
const SoftwareDriver& GetSoftwareDriver(int index) {
    if (index < 0 || index >= kDriverCount) index = 0;
    return kDrivers[index];
}

int FindSoftwareDriver(const GUID* guid) {
    // A null GUID means the default driver, index 0; an unmatched GUID returns -1.
    if (!guid) return 0;
    for (int i = 0; i < kDriverCount; ++i)
        if (kDrivers[i].guid == *guid) return i;
    return -1;
}

void DescribeSoftwareDriver(int index, D3DDEVICEDESC* hardware, D3DDEVICEDESC* emulation) {
    // The hardware description is zero-filled, so its colour model reads as none.
    if (hardware) *hardware = D3DDEVICEDESC{};  // no hardware: colour model 0
    // When no emulation description is requested, nothing more is filled in.
    if (!emulation) return;
    const SoftwareDriver& drv = GetSoftwareDriver(index);
    const bool mono = drv.colorModel == D3DCOLOR_MONO;
    D3DDEVICEDESC d;
    // The flags mark which of the fields set below are valid.
    d.dwFlags = D3DDD_COLORMODEL | D3DDD_DEVCAPS | D3DDD_TRANSFORMCAPS | D3DDD_LIGHTINGCAPS |
                D3DDD_BCLIPPING | D3DDD_LINECAPS | D3DDD_TRICAPS | D3DDD_DEVICERENDERBITDEPTH |
                D3DDD_DEVICEZBUFFERBITDEPTH | D3DDD_MAXBUFFERSIZE | D3DDD_MAXVERTEXCOUNT;
    d.dcmColorModel = drv.colorModel;
    d.dwDevCaps = D3DDEVCAPS_FLOATTLVERTEX | D3DDEVCAPS_EXECUTESYSTEMMEMORY |
                  D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_TEXTURESYSTEMMEMORY;
    d.dtcTransformCaps.dwCaps = D3DTRANSFORMCAPS_CLIP;
    d.bClipping = 1;
    d.dlcLightingCaps.dwCaps =
        D3DLIGHTCAPS_POINT | D3DLIGHTCAPS_SPOT | D3DLIGHTCAPS_DIRECTIONAL | D3DLIGHTCAPS_PARALLELPOINT;
    // Mono drivers report the mono lighting model and mono shade caps; RGB drivers report the RGB
    // ones.
    d.dlcLightingCaps.dwLightingModel = mono ? D3DLIGHTINGMODEL_MONO : D3DLIGHTINGMODEL_RGB;
    d.dlcLightingCaps.dwNumLights = 0;  // no limit
    D3DPRIMCAPS caps;
    caps.dwMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW;
    caps.dwRasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_SUBPIXEL;
    caps.dwZCmpCaps = 0xFF;  // all eight comparisons
    caps.dwShadeCaps = mono ? (D3DPSHADECAPS_COLORFLATMONO | D3DPSHADECAPS_COLORGOURAUDMONO |
                               D3DPSHADECAPS_COLORPHONGMONO)
                            : (D3DPSHADECAPS_COLORFLATRGB | D3DPSHADECAPS_COLORGOURAUDRGB |
                               D3DPSHADECAPS_COLORPHONGRGB);
    caps.dwTextureCaps = D3DPTEXTURECAPS_PERSPECTIVE;
    caps.dwTextureFilterCaps = D3DPTFILTERCAPS_NEAREST | D3DPTFILTERCAPS_LINEAR |
                               D3DPTFILTERCAPS_MIPNEAREST | D3DPTFILTERCAPS_MIPLINEAR |
                               D3DPTFILTERCAPS_LINEARMIPNEAREST | D3DPTFILTERCAPS_LINEARMIPLINEAR;
    caps.dwTextureBlendCaps = D3DPTBLENDCAPS_MODULATE;
    caps.dwTextureAddressCaps = D3DPTADDRESSCAPS_WRAP;
    // Lines and triangles share one set of primitive caps.
    d.dpcLineCaps = caps;
    d.dpcTriCaps = caps;
    // 32-bit colour and 32-bit depth match the uint32 colour and float depth buffers each device
    // allocates.
    d.dwDeviceRenderBitDepth = DDBD_32;
    d.dwDeviceZBufferBitDepth = DDBD_32;
    d.dwMaxBufferSize = 0;
    d.dwMaxVertexCount = 65535;
    *emulation = d;
}

// Each driver is described afresh and passed to the callback in table order. Returning
// D3DENUMRET_CANCEL stops early, and the result is D3D_OK either way.
HRESULT IDirect3D::EnumDevices(LPD3DENUMDEVICESCALLBACK callback, void* context) {
    if (!callback) return DDERR_INVALIDPARAMS;
    for (int i = 0; i < kDriverCount; ++i) {
        // The GUID is the driver's own, valid for the life of the process; the
        // texts are copies the callback may keep pointers into for the call only.
        char description[128], name[64];
        // Copies at most 127 and 63 characters and always zeroes the last byte, so a longer table
        // string is cut short, never left unterminated.
        std::strncpy(description, kDrivers[i].description, sizeof description - 1);
        description[sizeof description - 1] = 0;
        std::strncpy(name, kDrivers[i].name, sizeof name - 1);
        name[sizeof name - 1] = 0;
        D3DDEVICEDESC hardware, emulation;
        DescribeSoftwareDriver(i, &hardware, &emulation);
        if (callback(&kDrivers[i].guid, description, name, &hardware, &emulation, context) ==
            D3DENUMRET_CANCEL)
            break;
    }
    return D3D_OK;
}

HRESULT IDirectDrawClipper::SetHWnd(DWORD flags, WindowToken window) {
    // Only flags of zero are accepted; the window token is stored as given.
    if (flags != 0) return DDERR_INVALIDPARAMS;
    window_ = window;
    return DD_OK;
}

HRESULT IDirectDraw::CreateClipper(DWORD flags, IDirectDrawClipper** out, IUnknown* outer) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    // Nonzero flags and an outer object for aggregation are both refused.
    if (flags != 0 || outer) return DDERR_INVALIDPARAMS;
    *out = new IDirectDrawClipper();
    return DD_OK;
}

// There is nothing to flip, so this always succeeds.
HRESULT IDirectDraw::FlipToGDISurface() { return DD_OK; }

// Only IDirect3D is answered. It is created on the first request, kept by this DirectDraw object,
// and the same pointer is returned afterwards.
IUnknown* IDirectDraw::QueryOther(const std::type_info& type) {
    if (type != typeid(IDirect3D)) return nullptr;
    if (!direct3d_) direct3d_ = RefPtr<IDirect3D>::Adopt(new IDirect3D());
    return direct3d_.Get();
}

HRESULT DirectDrawCreate(const GUID* driver, IDirectDraw** out, IUnknown* outer) {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (outer) return DDERR_INVALIDPARAMS;
    // Only the default, null, driver GUID is accepted.
    if (driver) return DDERR_INVALIDDIRECTDRAWGUID;
    *out = new IDirectDraw();
    return DD_OK;
}
