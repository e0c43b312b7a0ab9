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
    // callback returns D3DENUMRET_CANCEL.
    HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, void* context);
};

// IDirect3DDevice, IDirect3DExecuteBuffer, IDirect3DViewport and the
// render-state instruction set are declared in engine/Direct3DDevice.h.
