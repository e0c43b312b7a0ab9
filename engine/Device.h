#pragma once
// A retained-mode device: a 32-bit colour surface with a z-buffer that the
// device's viewports render into. Update presents: whoever shows the device
// reads the surface through Pixels/Pitch and watches PresentCount.
//
// Devices are made by IDirect3DRM::CreateDeviceFromClipper on one of the
// software drivers (see engine/Direct3D.h). Every live device is listed
// process-wide (IDirect3DRM::GetDevices) from its creation to its
// destruction. A device holds its viewports; a viewport only points back.
// Defaults: quality D3DRMRENDER_FLAT, 32 shades, dither on, texture quality
// nearest, one buffer, wireframe option D3DRMWIREFRAME_CULL.
#include <memory>

#include "engine/Object.h"
#include "engine/ObjectArray.h"

class IDirect3DDevice;
namespace raster {
struct DeviceState;
}

class IDirect3DRMDevice : public IDirect3DRMObject {
public:
    // driver: index into the software driver table (Direct3D.h).
    IDirect3DRMDevice(int driver, int width, int height);
    ~IDirect3DRMDevice() override;

    // Devices cannot be cloned: D3DRMERR_NOTDONEYET.
    HRESULT Clone(IDirect3DRMObject** out) override;
    const char* ClassName() const override { return "Device"; }

    HRESULT Update();
    HRESULT SetQuality(D3DRMRENDERQUALITY quality);
    D3DRMRENDERQUALITY GetQuality();
    // Shades per colour of the mono model, 2 to 4096 (else D3DRMERR_BADVALUE).
    HRESULT SetShades(DWORD shades);
    DWORD GetShades();
    HRESULT SetDither(BOOL on);
    BOOL GetDither();
    HRESULT SetTextureQuality(D3DRMTEXTUREQUALITY quality);
    D3DRMTEXTUREQUALITY GetTextureQuality();
    // 1 to 3 (else D3DRMERR_BADVALUE); the device always presents from one
    // surface, so the count is only recorded.
    HRESULT SetBufferCount(DWORD count);
    DWORD GetBufferCount();
    // Triangles rasterized by the last render (after culling and clipping).
    DWORD GetTrianglesDrawn();
    DWORD GetWidth();
    DWORD GetHeight();
    DWORD GetWireframeOptions();
    D3DCOLORMODEL GetColorModel();
    HRESULT GetViewports(IDirect3DRMViewportArray** out);
    HRESULT GetDirect3DDevice(IDirect3DDevice** out);

    // Window-device operations (the device is its own IDirect3DRMWinDevice).
    // HandlePaint presents the surface again; HandleActivate has nothing to do.
    HRESULT HandlePaint(std::uintptr_t paintContext);
    HRESULT HandleActivate(DWORD state);

    // The presented surface: 0xAARRGGBB pixels, `Pitch` bytes per row.
    const std::uint32_t* Pixels() const;
    std::uint32_t* MutablePixels();
    int Pitch() const;
    // Bumped by every Update and HandlePaint.
    std::uint64_t PresentCount() const;

    // Threads the renderer may use (1 or more; default: the machine's cores,
    // at most 4).
    void SetRenderThreads(int threads);
    int RenderThreads() const;

    // For the renderer and the viewports.
    raster::DeviceState& State() { return *d_; }
    int Driver() const;

private:
    std::unique_ptr<raster::DeviceState> d_;
};
using IDirect3DRMWinDevice = IDirect3DRMDevice;
