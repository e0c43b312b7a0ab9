// Retained-mode devices: creation on a software driver, the process-wide
// device list, settings, presentation, and rendering every device on Tick.
#include "engine/Device.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "engine/Direct3DRM.h"
#include "engine/DirectDraw.h"
#include "engine/Frame.h"
#include "engine/Viewport.h"
#include "engine/raster/DeviceState.h"
#include "engine/raster/SceneRenderer.h"
#include "engine/raster/ThreadPool.h"

namespace {

// Largest device side: keeps every pixel well inside the rasterizer's guard band.
constexpr int kMaxDeviceSide = 8192;

// Function-local statics are built on their first call, so the mutex and the list exist before any
// device registers, whatever the order of static initialisation.
std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}
// Holds raw pointers only. Each device adds itself at the end of its constructor and removes
// itself at the start of its destructor, always under RegistryMutex.
std::vector<IDirect3DRMDevice*>& Registry() {
    static std::vector<IDirect3DRMDevice*> devices;
    return devices;
}

}  // namespace

namespace raster {
DeviceState::DeviceState() = default;
DeviceState::~DeviceState() = default;
}  // namespace raster

IDirect3DRMDevice::IDirect3DRMDevice(int driver, int width, int height)
    : d_(std::make_unique<raster::DeviceState>()) {
    d_->driver = driver;
    d_->width = width;
    d_->height = height;
    // The pixel count is formed in size_t. At the largest accepted side, 8192 × 8192 = 67,108,864
    // pixels, so each four-byte-per-pixel buffer takes 256 MiB.
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    // Colour starts at 0xFF000000, with the alpha byte full and the colour channels zero. Depth
    // starts at 1.0, the far value that ClearRows also writes.
    d_->color.assign(pixels, 0xFF000000u);
    d_->depth.assign(pixels, 1.0f);
    // Starts with as many render threads as the shared pool allows; SetRenderThreads can lower
    // this.
    d_->threads = raster::ThreadPool::Shared().MaxThreads();
    d_->d3d = RefPtr<IDirect3DDevice>::Adopt(new IDirect3DDevice(this));
    d_->renderer = std::make_unique<raster::SceneRenderer>(this);
    // Registration comes after every member is built. RenderAllDevices and GetDevices therefore
    // never see a half-built device, and a bad_alloc thrown above leaves nothing registered.
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry().push_back(this);
}

IDirect3DRMDevice::~IDirect3DRMDevice() {
    {
        // Unregistered before teardown, so a later tick or GetDevices no longer finds this device.
        std::lock_guard<std::mutex> lock(RegistryMutex());
        auto& list = Registry();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    // Viewports are told the device is gone before the list drops its references, and the
    // immediate-mode device is detached last.
    for (RefPtr<IDirect3DRMViewport>& vp : d_->viewports) vp->DetachDevice();
    d_->viewports.clear();
    d_->d3d->Detach();
}

HRESULT IDirect3DRMDevice::Clone(IDirect3DRMObject** out) {
    if (out) *out = nullptr;
    return D3DRMERR_NOTDONEYET;
}

// After a render, moves the pending triangle count into the presented one, then counts a
// presentation. Example: a tick drawing 500 triangles followed by Update gives GetTrianglesDrawn
// 500; a second Update with no render keeps 500 and only raises PresentCount.
HRESULT IDirect3DRMDevice::Update() {
    // Presenting the same frame again (a window repaint) keeps its count.
    if (d_->renderedSinceUpdate) d_->trianglesDrawn = d_->trianglesPending;
    d_->trianglesPending = 0;
    d_->renderedSinceUpdate = false;
    ++d_->presentCount;
    return D3DRM_OK;
}

HRESULT IDirect3DRMDevice::SetQuality(D3DRMRENDERQUALITY quality) {
    d_->quality = quality;
    return D3DRM_OK;
}
D3DRMRENDERQUALITY IDirect3DRMDevice::GetQuality() { return d_->quality; }

HRESULT IDirect3DRMDevice::SetShades(DWORD shades) {
    // Accepts 2 through 4096 shades inclusive; any other value leaves the setting unchanged.
    if (shades < 2 || shades > 4096) return D3DRMERR_BADVALUE;
    d_->shades = shades;
    return D3DRM_OK;
}
DWORD IDirect3DRMDevice::GetShades() { return d_->shades; }

HRESULT IDirect3DRMDevice::SetDither(BOOL on) {
    d_->dither = on ? 1 : 0;
    return D3DRM_OK;
}
BOOL IDirect3DRMDevice::GetDither() { return d_->dither; }

HRESULT IDirect3DRMDevice::SetTextureQuality(D3DRMTEXTUREQUALITY quality) {
    // Only an upper bound is checked: values past D3DRMTEXTURE_LINEARMIPLINEAR are refused.
    if (quality > D3DRMTEXTURE_LINEARMIPLINEAR) return D3DRMERR_BADVALUE;
    d_->textureQuality = quality;
    return D3DRM_OK;
}
D3DRMTEXTUREQUALITY IDirect3DRMDevice::GetTextureQuality() { return d_->textureQuality; }

HRESULT IDirect3DRMDevice::SetBufferCount(DWORD count) {
    // One to three buffers; 0 or 4 return D3DRMERR_BADVALUE and keep the old count.
    if (count < 1 || count > 3) return D3DRMERR_BADVALUE;
    d_->bufferCount = count;
    return D3DRM_OK;
}
DWORD IDirect3DRMDevice::GetBufferCount() { return d_->bufferCount; }
DWORD IDirect3DRMDevice::GetTrianglesDrawn() { return d_->trianglesDrawn; }
DWORD IDirect3DRMDevice::GetWidth() { return static_cast<DWORD>(d_->width); }
DWORD IDirect3DRMDevice::GetHeight() { return static_cast<DWORD>(d_->height); }
// Reports culling whatever else was set.
DWORD IDirect3DRMDevice::GetWireframeOptions() { return D3DRMWIREFRAME_CULL; }
// The colour model comes from the driver table entry chosen at creation.
D3DCOLORMODEL IDirect3DRMDevice::GetColorModel() { return GetSoftwareDriver(d_->driver).colorModel; }

HRESULT IDirect3DRMDevice::GetViewports(IDirect3DRMViewportArray** out) {
    // Returns a new array built from the current viewport list, so viewports added later do not
    // appear in it.
    if (!out) return D3DRMERR_BADVALUE;
    *out = new IDirect3DRMViewportArray(d_->viewports);
    return D3DRM_OK;
}

HRESULT IDirect3DRMDevice::GetDirect3DDevice(IDirect3DDevice** out) {
    if (!out) return D3DRMERR_BADVALUE;
    return HandOut(d_->d3d.Get(), out);
}

// A repaint counts as a presentation but leaves the triangle counts untouched.
HRESULT IDirect3DRMDevice::HandlePaint(std::uintptr_t) {
    ++d_->presentCount;
    return D3DRM_OK;
}
HRESULT IDirect3DRMDevice::HandleActivate(DWORD) { return D3DRM_OK; }

// The renderer may hold back a clear until it draws; readers see it done.
const std::uint32_t* IDirect3DRMDevice::Pixels() const {
    d_->renderer->FlushClear();
    return d_->color.data();
}
std::uint32_t* IDirect3DRMDevice::MutablePixels() {
    d_->renderer->FlushClear();
    // Writing callers also notify the renderer that the surface changed outside it, after the
    // held-back clear has landed.
    d_->renderer->SurfaceWritten();
    return d_->color.data();
}
// Pitch is in bytes, four per pixel: a 640-wide device has a pitch of 2560.
int IDirect3DRMDevice::Pitch() const { return d_->width * 4; }
std::uint64_t IDirect3DRMDevice::PresentCount() const { return d_->presentCount; }

void IDirect3DRMDevice::SetRenderThreads(int threads) {
    // For example, 0 becomes 1, and a request above the pool's maximum becomes that maximum.
    d_->threads = std::clamp(threads, 1, raster::ThreadPool::Shared().MaxThreads());
}
int IDirect3DRMDevice::RenderThreads() const { return d_->threads; }
int IDirect3DRMDevice::Driver() const { return d_->driver; }

HRESULT IDirect3DRM::CreateDeviceFromClipper(IDirectDrawClipper* clipper, const GUID* driver,
                                             int width, int height, IDirect3DRMDevice** out) {
    // *out is cleared before any other check, so every failure returns a null device.
    if (!out) return D3DRMERR_BADVALUE;
    *out = nullptr;
    if (!clipper) return D3DRMERR_BADVALUE;
    if (width <= 0 || height <= 0 || width > kMaxDeviceSide || height > kMaxDeviceSide)
        return D3DRMERR_BADVALUE;
    // A null GUID selects driver 0; an unknown GUID gives D3DRMERR_BADDEVICE.
    const int index = FindSoftwareDriver(driver);
    if (index < 0) return D3DRMERR_BADDEVICE;
    // Allocation failures in the constructor, the pixel buffers included, become D3DRMERR_BADALLOC
    // instead of an exception.
    try {
        *out = new IDirect3DRMDevice(index, width, height);
    } catch (const std::bad_alloc&) {
        return D3DRMERR_BADALLOC;
    }
    return D3DRM_OK;
}

HRESULT IDirect3DRM::CreateViewport(IDirect3DRMDevice* device, IDirect3DRMFrame* camera, DWORD x,
                                    DWORD y, DWORD width, DWORD height, IDirect3DRMViewport** out) {
    if (!out) return D3DRMERR_BADVALUE;
    *out = nullptr;
    if (!device || !camera) return D3DRMERR_BADOBJECT;
    // The origin must lie inside the device, but width and height are only capped at 65536, so a
    // viewport may reach past the device's edges.
    if (width == 0 || height == 0 || width > 65536 || height > 65536 || x >= device->GetWidth() ||
        y >= device->GetHeight())
        return D3DRMERR_BADVALUE;
    auto* vp = new IDirect3DRMViewport(device, camera, static_cast<LONG>(x), static_cast<LONG>(y),
                                       width, height);
    // The device's list keeps its own reference to the new viewport.
    device->State().viewports.emplace_back(vp);
    *out = vp;
    return D3DRM_OK;
}

HRESULT IDirect3DRM::GetDevices(IDirect3DRMDeviceArray** out) {
    if (!out) return D3DRMERR_BADVALUE;
    // References are taken under the lock, and the array is built after the lock is released.
    std::vector<RefPtr<IDirect3DRMDevice>> list;
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        for (IDirect3DRMDevice* d : Registry()) list.emplace_back(d);
    }
    *out = new IDirect3DRMDeviceArray(std::move(list));
    return D3DRM_OK;
}

// For each device, every viewport is cleared and renders the root of its camera's frame tree, and
// then the device is presented with Update.
void RenderAllDevices() {
    // Reused from tick to tick (ticks come from one thread), so a warm tick
    // allocates nothing.
    static std::vector<RefPtr<IDirect3DRMDevice>> devices;
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        // Taking references keeps each device held for the whole tick, even if it is released
        // elsewhere during a render.
        for (IDirect3DRMDevice* d : Registry()) devices.emplace_back(d);
    }
    for (RefPtr<IDirect3DRMDevice>& device : devices) {
        auto& viewports = device->State().viewports;
        // size() is read on every pass, so a viewport added while rendering is drawn in the same
        // tick; the copy in vp keeps the current viewport held.
        for (std::size_t i = 0; i < viewports.size(); ++i) {
            RefPtr<IDirect3DRMViewport> vp = viewports[i];
            // The scene drawn is the top-most ancestor of the camera frame, found by following
            // Parent until it returns null.
            IDirect3DRMFrame* scene = vp->Camera();
            if (!scene) continue;
            while (scene->Parent()) scene = scene->Parent();
            vp->Clear();
            vp->Render(scene);
        }
        device->Update();
    }
    // Drops the references but keeps the vector's capacity for the next tick.
    devices.clear();
}
