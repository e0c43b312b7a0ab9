#pragma once
// Stand-ins for the DirectDraw objects the program uses: the DirectDraw
// object (which answers IDirect3D through QueryInterface) and the window
// clipper that a device is created from. A window is an opaque token of the
// presenting widget; the engine never draws into windows itself.
#include "engine/Object.h"

using WindowToken = std::uintptr_t;

class IDirectDrawClipper : public IUnknown {
public:
    HRESULT SetHWnd(DWORD flags, WindowToken window);
    WindowToken GetHWnd() const { return window_; }

private:
    WindowToken window_ = 0;
};

class IDirectDraw : public IUnknown {
public:
    HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** out, IUnknown* outer);
    // Always succeeds: devices present from memory.
    HRESULT FlipToGDISurface();

protected:
    IUnknown* QueryOther(const std::type_info& type) override;
};

// driver: null for the primary display driver; any other GUID gives
// DDERR_INVALIDDIRECTDRAWGUID.
HRESULT DirectDrawCreate(const GUID* driver, IDirectDraw** out, IUnknown* outer);
