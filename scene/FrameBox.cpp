#include <algorithm>
#include <cmath>

#include "scene/Clear.h"

namespace {

// Affine part of a row-vector transform: p' = p * M.
struct Affine {
    float m[4][3];
    static Affine Identity() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}}; }
    // (*this) followed by outer: first this transform, then outer.
    Affine Then(const Affine& outer) const {
        Affine r{};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j) {
                float v = m[i][0] * outer.m[0][j] + m[i][1] * outer.m[1][j] +
                          m[i][2] * outer.m[2][j];
                r.m[i][j] = i == 3 ? v + outer.m[3][j] : v;
            }
        return r;
    }
};

Affine FromLocal(const float* local) {
    Affine a{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) a.m[i][j] = local[i * 4 + j];
    return a;
}

struct BoxAccumulator {
    bool any = false;
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};

    void Add(const MeshData& data, const Affine& t) {
        for (const D3DVECTOR& p : data.positions) {
            const float v[3] = {
                p.x * t.m[0][0] + p.y * t.m[1][0] + p.z * t.m[2][0] + t.m[3][0],
                p.x * t.m[0][1] + p.y * t.m[1][1] + p.z * t.m[2][1] + t.m[3][1],
                p.x * t.m[0][2] + p.y * t.m[1][2] + p.z * t.m[2][2] + t.m[3][2]};
            if (!any) {
                std::copy(v, v + 3, lo);
                std::copy(v, v + 3, hi);
                any = true;
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], v[k]);
                hi[k] = std::max(hi[k], v[k]);
            }
        }
    }

    // Visuals of frame and its subtree; toRoot maps frame's coordinates into
    // the coordinates of the frame the box is asked for.
    void AddFrame(const IDirect3DRMFrame& frame, const Affine& toRoot) {
        for (const RefPtr<IDirect3DRMVisual>& visual : frame.Visuals()) {
            if (auto* builder = dynamic_cast<IDirect3DRMMeshBuilder*>(visual.Get()))
                Add(builder->Data(), toRoot);
            else if (auto* mesh = dynamic_cast<IDirect3DRMMesh*>(visual.Get()))
                Add(mesh->Data(), toRoot);
        }
        for (const RefPtr<IDirect3DRMFrame>& child : frame.Children())
            AddFrame(*child, FromLocal(child->LocalMatrix()).Then(toRoot));
    }
};

}  // namespace

HRESULT GetFrameBox(IDirect3DRMFrame* frame, D3DRMBOX* box) {
    if (!frame || !box) return D3DRMERR_BADVALUE;
    BoxAccumulator acc;
    acc.AddFrame(*frame, Affine::Identity());
    box->min = {acc.lo[0], acc.lo[1], acc.lo[2]};
    box->max = {acc.hi[0], acc.hi[1], acc.hi[2]};
    return D3DRM_OK;
}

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
