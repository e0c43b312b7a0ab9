#pragma once
// Direct3D immediate-mode stand-ins: driver enumeration with device
// descriptions, and the immediate-mode device under a retained-mode device
// with execute buffers and render states.
#include <cstdint>

#include "engine/Object.h"

struct D3DTRANSFORMCAPS {
    DWORD dwSize = sizeof(D3DTRANSFORMCAPS);
    DWORD dwCaps = 0;
};
struct D3DLIGHTINGCAPS {
    DWORD dwSize = sizeof(D3DLIGHTINGCAPS);
    DWORD dwCaps = 0;
    DWORD dwLightingModel = 0;
    DWORD dwNumLights = 0;
};
struct D3DPRIMCAPS {
    DWORD dwSize = sizeof(D3DPRIMCAPS);
    DWORD dwMiscCaps = 0;
    DWORD dwRasterCaps = 0;
    DWORD dwZCmpCaps = 0;
    DWORD dwSrcBlendCaps = 0;
    DWORD dwDestBlendCaps = 0;
    DWORD dwAlphaCmpCaps = 0;
    DWORD dwShadeCaps = 0;
    DWORD dwTextureCaps = 0;
    DWORD dwTextureFilterCaps = 0;
    DWORD dwTextureBlendCaps = 0;
    DWORD dwTextureAddressCaps = 0;
    DWORD dwStippleWidth = 0;
    DWORD dwStippleHeight = 0;
};
// The 172-byte device description of the original layout.
struct D3DDEVICEDESC {
    DWORD dwSize = sizeof(D3DDEVICEDESC);
    DWORD dwFlags = 0;
    DWORD dcmColorModel = 0;
    DWORD dwDevCaps = 0;
    D3DTRANSFORMCAPS dtcTransformCaps;
    BOOL bClipping = 0;
    D3DLIGHTINGCAPS dlcLightingCaps;
    D3DPRIMCAPS dpcLineCaps;
    D3DPRIMCAPS dpcTriCaps;
    DWORD dwDeviceRenderBitDepth = 0;
    DWORD dwDeviceZBufferBitDepth = 0;
    DWORD dwMaxBufferSize = 0;
    DWORD dwMaxVertexCount = 0;
};
static_assert(sizeof(D3DDEVICEDESC) == 172);

using LPD3DENUMDEVICESCALLBACK = HRESULT (*)(GUID* guid, char* description, char* name,
                                             D3DDEVICEDESC* hardware, D3DDEVICEDESC* emulation,
                                             void* context);
constexpr HRESULT D3DENUMRET_CANCEL = 0;
constexpr HRESULT D3DENUMRET_OK = 1;

class IDirect3D : public IUnknown {
public:
    // Calls back once per software driver, in a fixed order, until the
    // callback returns D3DENUMRET_CANCEL. `guid` points at the driver's own
    // GUID and stays valid, unchanged, for the life of the process (a caller
    // may keep it to name the driver later; it must not write through it);
    // the texts and descriptions are valid during the call only.
    HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, void* context);
};

// Device description flags (D3DDEVICEDESC::dwFlags) and capability bits.
constexpr DWORD D3DDD_COLORMODEL = 0x1;
constexpr DWORD D3DDD_DEVCAPS = 0x2;
constexpr DWORD D3DDD_TRANSFORMCAPS = 0x4;
constexpr DWORD D3DDD_LIGHTINGCAPS = 0x8;
constexpr DWORD D3DDD_BCLIPPING = 0x10;
constexpr DWORD D3DDD_LINECAPS = 0x20;
constexpr DWORD D3DDD_TRICAPS = 0x40;
constexpr DWORD D3DDD_DEVICERENDERBITDEPTH = 0x80;
constexpr DWORD D3DDD_DEVICEZBUFFERBITDEPTH = 0x100;
constexpr DWORD D3DDD_MAXBUFFERSIZE = 0x200;
constexpr DWORD D3DDD_MAXVERTEXCOUNT = 0x400;

constexpr DWORD D3DDEVCAPS_FLOATTLVERTEX = 0x1;
constexpr DWORD D3DDEVCAPS_EXECUTESYSTEMMEMORY = 0x10;
constexpr DWORD D3DDEVCAPS_TLVERTEXSYSTEMMEMORY = 0x40;
constexpr DWORD D3DDEVCAPS_TEXTURESYSTEMMEMORY = 0x100;

constexpr DWORD D3DTRANSFORMCAPS_CLIP = 0x1;
constexpr DWORD D3DLIGHTCAPS_POINT = 0x1;
constexpr DWORD D3DLIGHTCAPS_SPOT = 0x2;
constexpr DWORD D3DLIGHTCAPS_DIRECTIONAL = 0x4;
constexpr DWORD D3DLIGHTCAPS_PARALLELPOINT = 0x8;
constexpr DWORD D3DLIGHTINGMODEL_RGB = 0x1;
constexpr DWORD D3DLIGHTINGMODEL_MONO = 0x2;

constexpr DWORD D3DPMISCCAPS_MASKPLANES = 0x1;
constexpr DWORD D3DPMISCCAPS_MASKZ = 0x2;
constexpr DWORD D3DPMISCCAPS_CULLNONE = 0x10;
constexpr DWORD D3DPMISCCAPS_CULLCW = 0x20;
constexpr DWORD D3DPMISCCAPS_CULLCCW = 0x40;

constexpr DWORD D3DPRASTERCAPS_DITHER = 0x1;
constexpr DWORD D3DPRASTERCAPS_SUBPIXEL = 0x20;
constexpr DWORD D3DPRASTERCAPS_ZTEST = 0x10;

constexpr DWORD D3DPCMPCAPS_NEVER = 0x1;
constexpr DWORD D3DPCMPCAPS_LESS = 0x2;
constexpr DWORD D3DPCMPCAPS_EQUAL = 0x4;
constexpr DWORD D3DPCMPCAPS_LESSEQUAL = 0x8;
constexpr DWORD D3DPCMPCAPS_GREATER = 0x10;
constexpr DWORD D3DPCMPCAPS_NOTEQUAL = 0x20;
constexpr DWORD D3DPCMPCAPS_GREATEREQUAL = 0x40;
constexpr DWORD D3DPCMPCAPS_ALWAYS = 0x80;

constexpr DWORD D3DPSHADECAPS_COLORFLATMONO = 0x1;
constexpr DWORD D3DPSHADECAPS_COLORFLATRGB = 0x2;
constexpr DWORD D3DPSHADECAPS_COLORGOURAUDMONO = 0x4;
constexpr DWORD D3DPSHADECAPS_COLORGOURAUDRGB = 0x8;
constexpr DWORD D3DPSHADECAPS_COLORPHONGMONO = 0x10;
constexpr DWORD D3DPSHADECAPS_COLORPHONGRGB = 0x20;

constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x1;
constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x2;
constexpr DWORD D3DPTFILTERCAPS_NEAREST = 0x1;
constexpr DWORD D3DPTFILTERCAPS_LINEAR = 0x2;
constexpr DWORD D3DPTFILTERCAPS_MIPNEAREST = 0x4;
constexpr DWORD D3DPTFILTERCAPS_MIPLINEAR = 0x8;
constexpr DWORD D3DPTFILTERCAPS_LINEARMIPNEAREST = 0x10;
constexpr DWORD D3DPTFILTERCAPS_LINEARMIPLINEAR = 0x20;
constexpr DWORD D3DPTBLENDCAPS_MODULATE = 0x8;
constexpr DWORD D3DPTADDRESSCAPS_WRAP = 0x1;

constexpr DWORD DDBD_16 = 0x400;
constexpr DWORD DDBD_24 = 0x200;
constexpr DWORD DDBD_32 = 0x100;

// The engine's software drivers, in enumeration order: the RGB driver (the
// default one, chosen for a null GUID) and the mono (ramp) driver.
struct SoftwareDriver {
    GUID guid;
    const char* name;
    const char* description;
    D3DCOLORMODEL colorModel;
};
int SoftwareDriverCount();
const SoftwareDriver& GetSoftwareDriver(int index);
// Index of the driver with this GUID; null gives the default (0); an unknown
// GUID gives -1.
int FindSoftwareDriver(const GUID* guid);
// The driver's descriptions as EnumDevices and GetCaps report them: a
// software driver has an all-zero hardware description (colour model 0).
void DescribeSoftwareDriver(int index, D3DDEVICEDESC* hardware, D3DDEVICEDESC* emulation);

// IDirect3DDevice, IDirect3DExecuteBuffer, IDirect3DViewport and the
// render-state instruction set are declared in engine/Direct3DDevice.h.
