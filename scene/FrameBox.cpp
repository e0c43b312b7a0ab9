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
