#pragma once
// A retained-mode device: a 32-bit colour surface with a z-buffer that the
// device's viewports render into. Update presents: whoever shows the device
// reads the surface through Pixels/Pitch and watches PresentCount.
#include "engine/Object.h"
#include "engine/ObjectArray.h"

class IDirect3DDevice;

class IDirect3DRMDevice : public IDirect3DRMObject {
public:
    HRESULT Clone(IDirect3DRMObject** out) override;
    const char* ClassName() const override { return "Device"; }

    HRESULT Update();
    HRESULT SetQuality(D3DRMRENDERQUALITY quality);
    D3DRMRENDERQUALITY GetQuality();
    HRESULT SetShades(DWORD shades);
    DWORD GetShades();
    HRESULT SetDither(BOOL on);
    BOOL GetDither();
    HRESULT SetTextureQuality(D3DRMTEXTUREQUALITY quality);
    D3DRMTEXTUREQUALITY GetTextureQuality();
    HRESULT SetBufferCount(DWORD count);
    DWORD GetBufferCount();
    DWORD GetTrianglesDrawn();
    DWORD GetWidth();
    DWORD GetHeight();
    DWORD GetWireframeOptions();
    D3DCOLORMODEL GetColorModel();
    HRESULT GetViewports(IDirect3DRMViewportArray** out);
    HRESULT GetDirect3DDevice(IDirect3DDevice** out);

    // Window-device operations (the device is its own IDirect3DRMWinDevice).
    HRESULT HandlePaint(std::uintptr_t paintContext);
    HRESULT HandleActivate(DWORD state);

    // The presented surface: 0xAARRGGBB pixels, `Pitch` bytes per row.
    const std::uint32_t* Pixels() const;
    std::uint32_t* MutablePixels();
    int Pitch() const;
    // Bumped by every Update.
    std::uint64_t PresentCount() const;
};
using IDirect3DRMWinDevice = IDirect3DRMDevice;
