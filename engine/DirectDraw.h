#pragma once
// Stand-ins for the DirectDraw objects the program uses: the DirectDraw
// object (which answers IDirect3D through QueryInterface) and the window
// clipper that a device is created from. A window is an opaque token of the
// presenting widget; the engine never draws into windows itself.
#include "engine/Direct3D.h"
#include "engine/Object.h"

using WindowToken = std::uintptr_t;

class IDirectDrawClipper : public IUnknown {
public:
    // Binds the clipper to a window; flags must be 0 (else DDERR_INVALIDPARAMS).
    HRESULT SetHWnd(DWORD flags, WindowToken window);
    WindowToken GetHWnd() const { return window_; }

private:
    WindowToken window_ = 0;
};

class IDirectDraw : public IUnknown {
public:
    // flags must be 0; an outer object (aggregation) is refused with
    // DDERR_INVALIDPARAMS.
    HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** out, IUnknown* outer);
    // Always succeeds: devices present from memory.
    HRESULT FlipToGDISurface();

protected:
    // Answers IDirect3D: one object per DirectDraw object, with its own count.
    IUnknown* QueryOther(const std::type_info& type) override;

private:
    RefPtr<IDirect3D> direct3d_;
};

// driver: null for the primary display driver; any other GUID gives
// DDERR_INVALIDDIRECTDRAWGUID.
HRESULT DirectDrawCreate(const GUID* driver, IDirectDraw** out, IUnknown* outer);
