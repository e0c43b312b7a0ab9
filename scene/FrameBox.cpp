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
    float lo[3] = {INFINITY, INFINITY, INFINITY};
    float hi[3] = {-INFINITY, -INFINITY, -INFINITY};

    bool Empty() const { return lo[0] > hi[0]; }

    // One pass over the positions with running minima and maxima in locals,
    // so that the loop stays free of branches and stores.
    void Add(const MeshData& data, const Affine& t) {
        float x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1], z1 = hi[2];
        for (const D3DVECTOR& p : data.positions) {
            const float x = p.x * t.m[0][0] + p.y * t.m[1][0] + p.z * t.m[2][0] + t.m[3][0];
            const float y = p.x * t.m[0][1] + p.y * t.m[1][1] + p.z * t.m[2][1] + t.m[3][1];
            const float z = p.x * t.m[0][2] + p.y * t.m[1][2] + p.z * t.m[2][2] + t.m[3][2];
            x0 = std::min(x0, x), y0 = std::min(y0, y), z0 = std::min(z0, z);
            x1 = std::max(x1, x), y1 = std::max(y1, y), z1 = std::max(z1, z);
        }
        lo[0] = x0, lo[1] = y0, lo[2] = z0, hi[0] = x1, hi[1] = y1, hi[2] = z1;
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
    if (acc.Empty()) {
        *box = D3DRMBOX{};  // the box of an empty builder
        return D3DRM_OK;
    }
    box->min = {acc.lo[0], acc.lo[1], acc.lo[2]};
    box->max = {acc.hi[0], acc.hi[1], acc.hi[2]};
    return D3DRM_OK;
}
