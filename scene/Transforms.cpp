#include "scene/Transforms.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace {
D3DVECTOR UnitAxis(TAxis axis) {
    switch (axis) {
    case TAxis::X: return {1, 0, 0};
    case TAxis::Y: return {0, 1, 0};
    case TAxis::Z: return {0, 0, 1};
    }
    return {};
}

bool Finite(const D3DVECTOR& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}  // namespace

std::optional<D3DVECTOR> ScaleFactors(TScaleAxis axis, bool shrink, D3DVALUE k) {
    const D3DVALUE f = shrink ? 1.0f / k : k;
    if (!std::isfinite(f)) return std::nullopt;
    switch (axis) {
    case TScaleAxis::X: return D3DVECTOR{f, 1, 1};
    case TScaleAxis::Y: return D3DVECTOR{1, f, 1};
    case TScaleAxis::Z: return D3DVECTOR{1, 1, f};
    case TScaleAxis::All: return D3DVECTOR{f, f, f};
    }
    return std::nullopt;
}

D3DVECTOR TranslateOffset(TAxis axis, bool negative, D3DVALUE t) {
    const D3DVECTOR u = UnitAxis(axis);
    const D3DVALUE s = negative ? -t : t;
    return {u.x * s, u.y * s, u.z * s};
}

TAxisAngle RotationStep(TAxis axis, bool negative, D3DVALUE degrees) {
    const D3DVALUE angle = static_cast<D3DVALUE>(degrees * std::numbers::pi / 180.0);
    return {UnitAxis(axis), negative ? -angle : angle};
}

void RotateVertices(IDirect3DRMMeshBuilder* builder, const D3DVECTOR& axis, D3DVALUE angle) {
    if (!builder) return;
    if (axis.x + axis.y + axis.z == 0.0f && angle == 0.0f) return;
    DWORD count = 0;
    if (FAILED(builder->GetVertices(&count, nullptr, nullptr, nullptr, nullptr, nullptr)) || !count)
        return;
    std::vector<D3DVECTOR> vertices(count);
    if (FAILED(builder->GetVertices(&count, vertices.data(), nullptr, nullptr, nullptr, nullptr)))
        return;
    // The turn is linear: the images of the three unit axes, worked out
    // once, turn every vertex (a rotation per vertex would cost a sine and
    // a cosine each). Rotated unit vectors keep each vertex's length.
    D3DVECTOR image[3];
    const D3DVECTOR unit[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int k = 0; k < 3; ++k) D3DRMVectorRotate(&image[k], &unit[k], &axis, angle);
    for (DWORD i = 0; i < count; ++i) {
        const D3DVECTOR& v = vertices[i];
        const D3DVECTOR r{v.x * image[0].x + v.y * image[1].x + v.z * image[2].x,
                          v.x * image[0].y + v.y * image[1].y + v.z * image[2].y,
                          v.x * image[0].z + v.y * image[1].z + v.z * image[2].z};
        builder->SetVertex(i, r.x, r.y, r.z);
    }
}

std::optional<TAxisAngle> DragRotation(int dx, int dy) {
    const double d = std::hypot(static_cast<double>(dx), static_cast<double>(dy));
    if (d == 0.0) return std::nullopt;
    const double e = std::sqrt(50.0 * 50.0 + d * d);
    return TAxisAngle{{static_cast<D3DVALUE>(dy / d), static_cast<D3DVALUE>(-dx / d), 0.0f},
                      static_cast<D3DVALUE>(d / e)};
}

HRESULT DragInScreenPlane(IDirect3DRMViewport* viewport, IDirect3DRMFrame* frame,
                          IDirect3DRMFrame* scene, int dx, int dy) {
    if (!viewport || !frame || !scene) return D3DRMERR_BADVALUE;
    // The viewport projects world coordinates; the position is kept in the
    // scene frame's, which may carry a transform of its own.
    D3DVECTOR local, world;
    HRESULT hr = frame->GetPosition(scene, &local);
    if (SUCCEEDED(hr)) hr = scene->Transform(&world, &local);
    D3DRMVECTOR4D screen;
    if (SUCCEEDED(hr)) hr = viewport->Transform(&screen, &world);
    if (FAILED(hr)) return hr;
    // Homogeneous coordinates: one pixel of motion is w in x and y, and
    // leaving z and w alone keeps the depth.
    screen.x += static_cast<D3DVALUE>(dx) * screen.w;
    screen.y += static_cast<D3DVALUE>(dy) * screen.w;
    hr = viewport->InverseTransform(&world, &screen);
    if (SUCCEEDED(hr)) hr = scene->InverseTransform(&local, &world);
    if (FAILED(hr)) return hr;
    if (!Finite(local)) return D3DRMERR_BADVALUE;
    return frame->SetPosition(scene, local.x, local.y, local.z);
}
