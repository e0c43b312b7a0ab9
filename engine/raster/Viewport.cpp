// Viewports: placement in the device, projection, clearing and rendering.
#include "engine/Viewport.h"

#include <algorithm>
#include <cmath>

#include "engine/Device.h"
#include "engine/Frame.h"
#include "engine/raster/DeviceState.h"
#include "engine/raster/Mat4.h"
#include "engine/raster/SceneRenderer.h"

namespace {
// Larger viewports are refused, so that rectangle arithmetic stays in int.
constexpr DWORD kMaxViewportSide = 65536;
}  // namespace

IDirect3DRMViewport::IDirect3DRMViewport(IDirect3DRMDevice* device, IDirect3DRMFrame* camera,
                                         LONG x, LONG y, DWORD width, DWORD height)
    : device_(device), camera_(camera), x_(x), y_(y), width_(width), height_(height) {}

IDirect3DRMViewport::~IDirect3DRMViewport() = default;

HRESULT IDirect3DRMViewport::Clone(IDirect3DRMObject** out) {
    if (out) *out = nullptr;
    return D3DRMERR_NOTDONEYET;
}

HRESULT IDirect3DRMViewport::Configure(LONG x, LONG y, DWORD width, DWORD height) {
    if (!device_) return D3DRMERR_BADOBJECT;
    // The origin must lie on the device, but the far edge may run past it: on a 640-wide device, x
    // 600 with width 100 is accepted.
    if (x < 0 || y < 0 || width == 0 || height == 0 || width > kMaxViewportSide || height > kMaxViewportSide ||
        static_cast<DWORD>(x) >= device_->GetWidth() || static_cast<DWORD>(y) >= device_->GetHeight())
        return D3DRMERR_BADVALUE;
    // The fields change only after every check has passed, so a refused call leaves the old
    // rectangle in place.
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
    return D3DRM_OK;
}

HRESULT IDirect3DRMViewport::ForceUpdate(DWORD x1, DWORD y1, DWORD x2, DWORD y2) {
    // The whole surface is presented on every Update; nothing to record.
    if (!device_) return D3DRMERR_BADOBJECT;
    // Reversed corners are refused, while a single point (x1 equal to x2, y1 equal to y2) is
    // accepted.
    if (x2 < x1 || y2 < y1) return D3DRMERR_BADVALUE;
    return D3DRM_OK;
}

HRESULT IDirect3DRMViewport::Clear() {
    if (!device_) return D3DRMERR_BADOBJECT;
    // Without a camera the viewport clears to opaque black. With one, it climbs to the root frame
    // of the camera's hierarchy and uses that frame's background.
    D3DCOLOR background = 0xFF000000u;
    if (camera_) {
        IDirect3DRMFrame* scene = camera_.Get();
        while (scene->Parent()) scene = scene->Parent();
        background = scene->GetSceneBackground();
    }
    // The far edges are origin plus size, so x 10 and width 100 give a rectangle from 10 to 110;
    // Configure's cap on each side keeps these sums in int.
    const raster::Rect rect{x_, y_, x_ + static_cast<int>(width_), y_ + static_cast<int>(height_)};
    // Alpha is forced to opaque, whatever the scene's background holds.
    device_->State().renderer->Clear(rect, background | 0xFF000000u);
    return D3DRM_OK;
}

HRESULT IDirect3DRMViewport::Render(IDirect3DRMFrame* scene) {
    if (!device_) return D3DRMERR_BADOBJECT;
    if (!scene) return D3DRMERR_BADOBJECT;
    if (!camera_) return D3DRMERR_BADOBJECT;
    if (!PlanesInOrder()) return D3DRMERR_BADVALUE;
    raster::DeviceState& st = device_->State();
    // The renderer's triangle count adds to the device's pending total rather than replacing it.
    st.trianglesPending += st.renderer->Render(*this, scene);
    st.renderedSinceUpdate = true;
    return D3DRM_OK;
}

// Each plane is checked on its own, so a remembered pair can be restored in
// either order; the pair is checked where the viewport projects.
HRESULT IDirect3DRMViewport::SetFront(D3DVALUE value) {
    // The negated comparison also refuses NaN, zero and negative values; isfinite refuses
    // infinity.
    if (!(value > 0) || !std::isfinite(value)) return D3DRMERR_BADVALUE;
    front_ = value;
    return D3DRM_OK;
}
D3DVALUE IDirect3DRMViewport::GetFront() { return front_; }

HRESULT IDirect3DRMViewport::SetBack(D3DVALUE value) {
    if (!(value > 0) || !std::isfinite(value)) return D3DRMERR_BADVALUE;
    back_ = value;
    return D3DRM_OK;
}
D3DVALUE IDirect3DRMViewport::GetBack() { return back_; }

HRESULT IDirect3DRMViewport::SetField(D3DVALUE value) {
    if (!(value > 0) || !std::isfinite(value)) return D3DRMERR_BADVALUE;
    field_ = value;
    // Setting the field overwrites any earlier SetPlane with a symmetric square: a field of 0.5
    // gives a plane of -0.5, 0.5, -0.5, 0.5.
    plane_[0] = -value;
    plane_[1] = value;
    plane_[2] = -value;
    plane_[3] = value;
    return D3DRM_OK;
}
D3DVALUE IDirect3DRMViewport::GetField() { return field_; }

HRESULT IDirect3DRMViewport::SetProjection(D3DRMPROJECTIONTYPE type) {
    if (type != D3DRMPROJECTION_PERSPECTIVE && type != D3DRMPROJECTION_ORTHOGRAPHIC)
        return D3DRMERR_BADVALUE;
    projection_ = type;
    return D3DRM_OK;
}
D3DRMPROJECTIONTYPE IDirect3DRMViewport::GetProjection() { return projection_; }

HRESULT IDirect3DRMViewport::SetUniformScaling(BOOL on) {
    // Any nonzero BOOL is stored as 1.
    uniform_ = on ? 1 : 0;
    return D3DRM_OK;
}
BOOL IDirect3DRMViewport::GetUniformScaling() { return uniform_; }

HRESULT IDirect3DRMViewport::SetPlane(D3DVALUE left, D3DVALUE right, D3DVALUE bottom, D3DVALUE top) {
    // The comparisons fail on NaN. The width and height of the plane must also be finite: left
    // -FLT_MAX and right FLT_MAX overflow to infinity and are refused.
    if (!(right > left) || !(top > bottom) || !std::isfinite(right - left) || !std::isfinite(top - bottom))
        return D3DRMERR_BADVALUE;
    plane_[0] = left;
    plane_[1] = right;
    plane_[2] = bottom;
    plane_[3] = top;
    return D3DRM_OK;
}

HRESULT IDirect3DRMViewport::GetPlane(D3DVALUE* left, D3DVALUE* right, D3DVALUE* bottom, D3DVALUE* top) {
    if (!left || !right || !bottom || !top) return D3DRMERR_BADVALUE;
    *left = plane_[0];
    *right = plane_[1];
    *bottom = plane_[2];
    *top = plane_[3];
    return D3DRM_OK;
}

HRESULT IDirect3DRMViewport::SetCamera(IDirect3DRMFrame* camera) {
    if (!camera) return D3DRMERR_BADOBJECT;
    camera_.Assign(camera);
    return D3DRM_OK;
}

HRESULT IDirect3DRMViewport::GetCamera(IDirect3DRMFrame** out) {
    if (!out) return D3DRMERR_BADVALUE;
    return HandOut(camera_.Get(), out);
}

HRESULT IDirect3DRMViewport::GetDevice(IDirect3DRMDevice** out) {
    if (!out) return D3DRMERR_BADVALUE;
    *out = nullptr;
    if (!device_) return D3DRMERR_BADOBJECT;
    return HandOut(device_, out);
}

LONG IDirect3DRMViewport::GetX() { return x_; }
LONG IDirect3DRMViewport::GetY() { return y_; }
DWORD IDirect3DRMViewport::GetWidth() { return width_; }
DWORD IDirect3DRMViewport::GetHeight() { return height_; }

void IDirect3DRMViewport::ProjectionMatrix(float out[4][4]) const {
    const float l = plane_[0], r = plane_[1], b = plane_[2], t = plane_[3];
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    // sx and sy are pixels per plane unit. For a 640 by 480 viewport over a plane from -1 to 1, sx
    // is 320 and sy is 240; uniform scaling uses 240 for both, so the whole plane fits.
    float sx = w / (r - l), sy = h / (t - b);
    if (uniform_) sx = sy = std::min(sx, sy);
    // The plane's centre maps to the viewport's centre on the device, at x plus half the width.
    const float pcx = (l + r) * 0.5f, pcy = (b + t) * 0.5f;
    const float cx = static_cast<float>(x_) + w * 0.5f, cy = static_cast<float>(y_) + h * 0.5f;
    const float depth = back_ - front_;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[i][j] = 0;
    if (projection_ == D3DRMPROJECTION_PERSPECTIVE) {
        // x/w = cx + (x front / z - pcx) sx; z/w runs 0..1 from front to back.
        out[0][0] = front_ * sx;
        // The y scale is negated because screen rows grow downward while the plane's top is its
        // larger value.
        out[1][1] = -front_ * sy;
        // These terms multiply z, so after the divide by w, which equals z, they become a constant
        // offset.
        out[2][0] = cx - pcx * sx;
        out[2][1] = cy + pcy * sy;
        // With front 1 and back 11, depth is 10. At z 1, z/w is 1.1 minus 1.1, which is 0; at z 11
        // it is 1.1 minus 0.1, which is 1.
        out[2][2] = back_ / depth;
        out[2][3] = 1;
        out[3][2] = -front_ * back_ / depth;
    } else {
        out[0][0] = sx;
        out[1][1] = -sy;
        // z/w is (z minus front) divided by depth, so it runs 0 to 1 between the planes with w
        // fixed at 1.
        out[2][2] = 1 / depth;
        out[3][0] = cx - pcx * sx;
        out[3][1] = cy + pcy * sy;
        out[3][2] = -front_ / depth;
        out[3][3] = 1;
    }
}

bool IDirect3DRMViewport::ViewMatrix(float out[4][4]) const {
    if (!camera_ || !PlanesInOrder()) return false;
    D3DRMMATRIX4D cam;
    camera_->WorldMatrix(cam);
    raster::Mat4 inv;
    // A camera whose world matrix has no inverse yields no view, and callers report the viewport
    // as unusable.
    if (!raster::Inverse(raster::Mat4::From(&cam[0][0]), &inv)) return false;
    raster::Mat4 proj;
    ProjectionMatrix(proj.m);
    // Points are row vectors, so the product applies world-to-camera first and then the
    // projection.
    const raster::Mat4 m = inv * proj;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[i][j] = m.m[i][j];
    return true;
}

HRESULT IDirect3DRMViewport::Transform(D3DRMVECTOR4D* dst, const D3DVECTOR* src) {
    if (!dst || !src || !PlanesInOrder()) return D3DRMERR_BADVALUE;
    raster::Mat4 m;
    if (!ViewMatrix(m.m)) return D3DRMERR_BADOBJECT;
    const float p[3] = {src->x, src->y, src->z};
    float h[4];
    raster::TransformPoint(m, p, h);
    *dst = {h[0], h[1], h[2], h[3]};
    return D3DRM_OK;
}

HRESULT IDirect3DRMViewport::InverseTransform(D3DVECTOR* dst, const D3DRMVECTOR4D* src) {
    if (!dst || !src || !PlanesInOrder()) return D3DRMERR_BADVALUE;
    raster::Mat4 m, inv;
    if (!ViewMatrix(m.m) || !raster::Inverse(m, &inv)) return D3DRMERR_BADOBJECT;
    const float h[4] = {src->x, src->y, src->z, src->w};
    float p[4];
    raster::TransformVector4(inv, h, p);
    // A w of zero has no finite point to return, so it is refused before the divide.
    if (p[3] == 0) return D3DRMERR_BADVALUE;
    *dst = {p[0] / p[3], p[1] / p[3], p[2] / p[3]};
    return D3DRM_OK;
}
