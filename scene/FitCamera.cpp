#include <cmath>

#include "scene/Clear.h"

void FitCamera(IDirect3DRMFrame* frame, IDirect3DRMViewport* viewport, int direction) {
    if (!frame || !viewport) return;
    D3DRMBOX box;
    if (FAILED(GetFrameBox(frame, &box))) return;
    D3DVECTOR min, max;
    frame->Transform(&min, &box.min);
    frame->Transform(&max, &box.max);
    FitCameraToBox(&min, &max, viewport, direction);
}

void FitCameraToBox(const D3DVECTOR* min, const D3DVECTOR* max, IDirect3DRMViewport* viewport,
                    int direction) {
    if (!min || !max || !viewport) return;
    const D3DVECTOR d{max->x - min->x, max->y - min->y, max->z - min->z};
    float size = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const D3DVECTOR centre{(min->x + max->x) * 0.5f, (min->y + max->y) * 0.5f,
                           (min->z + max->z) * 0.5f};
    const float back = viewport->GetBack();
    const float front = viewport->GetFront();
    const float field = viewport->GetField();
    if (size == 0) size = 1;
    const float distance = size * front / (field * 2);
    if (size * 2 + distance > back) viewport->SetBack(size * 2 + distance);
    if (viewport->GetProjection() == D3DRMPROJECTION_ORTHOGRAPHIC) viewport->SetField(size * 0.5f);

    RefPtr<IDirect3DRMFrame> camera, reference;
    viewport->GetCamera(camera.Put());
    if (!camera) return;
    camera->GetParent(reference.Put());
    if (!reference) return;

    struct Orientation {
        D3DVECTOR dir, up;
    };
    Orientation o{};
    bool orient = true;
    switch (direction) {
    case 1: o = {{-d.x, -d.y, -d.z}, {0, 0, 1}}; break;
    case 2: o = {{-1, 0, 0}, {0, 0, 1}}; break;
    case 3: o = {{0, -1, 0}, {0, 0, 1}}; break;
    case 4: o = {{0, 0, -1}, {0, -1, 0}}; break;
    case 5: o = {{d.x, d.y, d.z}, {0, 0, 1}}; break;
    case 6: o = {{1, 0, 0}, {0, 0, 1}}; break;
    case 7: o = {{0, 1, 0}, {0, 0, 1}}; break;
    case 8: o = {{0, 0, 1}, {0, 1, 0}}; break;
    default: orient = false; break;
    }
    if (orient)
        camera->SetOrientation(reference.Get(), o.dir.x, o.dir.y, o.dir.z, o.up.x, o.up.y,
                               o.up.z);
    camera->SetPosition(reference.Get(), centre.x, centre.y, centre.z);
    camera->AddTranslation(D3DRMCOMBINE_BEFORE, 0, 0, -(distance + size));
}
