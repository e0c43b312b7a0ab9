#include <cfloat>
#include <cmath>

#include "scene/Clear.h"

namespace {

bool FitsFloat(double v) { return std::fabs(v) <= FLT_MAX; }  // false for NaN and infinity

}  // namespace

HRESULT FitCamera(IDirect3DRMFrame* frame, IDirect3DRMViewport* viewport, int direction) {
    if (!frame || !viewport) return D3DRMERR_BADVALUE;
    D3DRMBOX box;
    const HRESULT hr = GetFrameBox(frame, &box);
    if (FAILED(hr)) return hr;
    D3DVECTOR min, max;
    frame->Transform(&min, &box.min);
    frame->Transform(&max, &box.max);
    return FitCameraToBox(&min, &max, viewport, direction);
}

HRESULT FitCameraToBox(const D3DVECTOR* min, const D3DVECTOR* max, IDirect3DRMViewport* viewport,
                       int direction) {
    if (!min || !max || !viewport) return D3DRMERR_BADVALUE;
    // In double: a finite box may span most of the float range, and its
    // diagonal, the distance and the new back plane must not overflow
    // unnoticed.
    const double d[3] = {static_cast<double>(max->x) - min->x, static_cast<double>(max->y) - min->y,
                         static_cast<double>(max->z) - min->z};
    const double centre[3] = {(static_cast<double>(min->x) + max->x) * 0.5,
                              (static_cast<double>(min->y) + max->y) * 0.5,
                              (static_cast<double>(min->z) + max->z) * 0.5};
    double size = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double front = viewport->GetFront(), field = viewport->GetField();
    if (size == 0) size = 1;
    const double distance = size * front / (field * 2);
    const double back = size * 2 + distance;
    // The camera ends distance + size from the centre: every coordinate it
    // can take, and the planes, must be floats.
    bool fits = FitsFloat(back) && FitsFloat(distance + size);
    for (double c : centre) fits = fits && FitsFloat(std::fabs(c) + distance + size);
    if (!fits) return D3DRMERR_BADVALUE;

    if (back > viewport->GetBack()) viewport->SetBack(static_cast<float>(back));
    if (viewport->GetProjection() == D3DRMPROJECTION_ORTHOGRAPHIC)
        viewport->SetField(static_cast<float>(size * 0.5));

    RefPtr<IDirect3DRMFrame> camera, reference;
    viewport->GetCamera(camera.Put());
    if (!camera) return D3DRM_OK;
    camera->GetParent(reference.Put());
    if (!reference) return D3DRM_OK;

    struct Orientation {
        D3DVECTOR dir, up;
    };
    // The diagonal as a unit vector (zero for a point box), so that it fits
    // a float however large the box.
    const D3DVECTOR diag{static_cast<float>(d[0] / size), static_cast<float>(d[1] / size),
                         static_cast<float>(d[2] / size)};
    Orientation o{};
    bool orient = true;
    switch (direction) {
    case 1: o = {{-diag.x, -diag.y, -diag.z}, {0, 0, 1}}; break;
    case 2: o = {{-1, 0, 0}, {0, 0, 1}}; break;
    case 3: o = {{0, -1, 0}, {0, 0, 1}}; break;
    case 4: o = {{0, 0, -1}, {0, -1, 0}}; break;
    case 5: o = {diag, {0, 0, 1}}; break;
    case 6: o = {{1, 0, 0}, {0, 0, 1}}; break;
    case 7: o = {{0, 1, 0}, {0, 0, 1}}; break;
    case 8: o = {{0, 0, 1}, {0, 1, 0}}; break;
    default: orient = false; break;
    }
    if (orient)
        camera->SetOrientation(reference.Get(), o.dir.x, o.dir.y, o.dir.z, o.up.x, o.up.y,
                               o.up.z);
    camera->SetPosition(reference.Get(), static_cast<float>(centre[0]), static_cast<float>(centre[1]),
                        static_cast<float>(centre[2]));
    camera->AddTranslation(D3DRMCOMBINE_BEFORE, 0, 0, static_cast<float>(-(distance + size)));
    return D3DRM_OK;
}
