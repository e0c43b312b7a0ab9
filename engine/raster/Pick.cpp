// Picking: the visuals under a pixel, found by casting the pixel's ray
// through every face (no rendering), nearest first.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/Device.h"
#include "engine/Frame.h"
#include "engine/Mesh.h"
#include "engine/MeshBuilder.h"
#include "engine/Viewport.h"
#include "engine/core/SceneWalk.h"
#include "engine/raster/DeviceState.h"
#include "engine/raster/Mat4.h"
#include "engine/raster/SceneRenderer.h"
#include "engine/raster/ThreadPool.h"

// The new array gets its own copy of the entry list by assignment, and the caller receives it
// through out.
HRESULT IDirect3DRMPickedArray::Clone(IDirect3DRMObject** out) {
    if (!out) return D3DRMERR_BADVALUE;
    auto* copy = new IDirect3DRMPickedArray();
    copy->entries_ = entries_;
    *out = copy;
    return D3DRM_OK;
}

HRESULT IDirect3DRMPickedArray::GetPick(DWORD index, IDirect3DRMVisual** visual,
                                        IDirect3DRMFrameArray** path, D3DRMPICKDESC* desc) const {
    // An index past the end fails before any output is written; each of visual, path and desc is
    // optional, and a null one is simply skipped.
    if (index >= entries_.size()) return D3DRMERR_BADVALUE;
    const Entry& e = entries_[index];
    if (visual) HandOut(e.visual.Get(), visual);
    if (path) HandOut(e.path.Get(), path);
    if (desc) *desc = e.desc;
    return D3DRM_OK;
}

namespace {

// Faces per thread below which a mesh is tested on one thread.
constexpr std::uint32_t kParallelFaces = 20000;

// The same segment serves the box tests and the triangle test, so a t from either means the same
// fraction of the way from front plane to back.
struct Ray {
    float origin[3];  // at the front plane
    float dir[3];     // to the back plane: t in [0, 1] spans front to back
};

inline bool Finite(const D3DVECTOR& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Moller-Trumbore, both sides. Returns t along the ray, or -1 when missed.
// A triangle with a non-finite corner is never hit, as it is never drawn.
inline float HitTriangle(const Ray& r, const D3DVECTOR& a, const D3DVECTOR& b, const D3DVECTOR& c) {
    if (!Finite(a) || !Finite(b) || !Finite(c)) return -1;
    const float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const float e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    const float p[3] = {r.dir[1] * e2[2] - r.dir[2] * e2[1], r.dir[2] * e2[0] - r.dir[0] * e2[2],
                        r.dir[0] * e2[1] - r.dir[1] * e2[0]};
    const float det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    // A zero determinant means the ray runs parallel to the triangle's plane; its sign is never
    // tested, so a hit from either side counts.
    if (det == 0 || !std::isfinite(det)) return -1;
    const float inv = 1.0f / det;
    const float s[3] = {r.origin[0] - a.x, r.origin[1] - a.y, r.origin[2] - a.z};
    const float u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) * inv;
    // u and v are the barycentric weights of b and c; the point is inside only when both are
    // non-negative and sum to at most 1.
    if (u < 0 || u > 1) return -1;
    const float q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
    const float v = (r.dir[0] * q[0] + r.dir[1] * q[1] + r.dir[2] * q[2]) * inv;
    if (v < 0 || u + v > 1) return -1;
    const float t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) * inv;
    // Hits before the front plane or past the back plane are refused, e.g. t = 0.5 lies midway
    // between them.
    return t >= 0 && t <= 1 ? t : -1;
}

// Slab test of the ray's [0, 1] segment against a box.
bool HitsBox(const Ray& r, const float lo[3], const float hi[3]) {
    // Each axis narrows the interval [t0, t1]; a zero direction component makes that axis a plain
    // containment test of the origin.
    float t0 = 0, t1 = 1;
    for (int k = 0; k < 3; ++k) {
        if (r.dir[k] == 0) {
            if (r.origin[k] < lo[k] || r.origin[k] > hi[k]) return false;
            continue;
        }
        float a = (lo[k] - r.origin[k]) / r.dir[k], b = (hi[k] - r.origin[k]) / r.dir[k];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return false;
    }
    return true;
}

struct Hit {
    // The start value 2 lies beyond any accepted t (at most 1), so the first hit always replaces
    // it and an unchanged 2 means nothing was hit.
    float t = 2;
    std::uint32_t face = 0;
};

// Nearest face of a mesh hit by the model-space ray, among the chunks
// [from, to) of kChunkFaces faces whose boxes the ray crosses.
Hit NearestFace(const MeshData& d, const raster::MeshCache& c, const Ray& r, std::size_t from, std::size_t to) {
    Hit best;
    const std::size_t nv = d.positions.size();
    for (std::size_t k = from; k < to; ++k) {
        // chunkBoxes holds six floats per chunk: the minimum corner, then the maximum.
        if (!HitsBox(r, &c.chunkBoxes[k * 6], &c.chunkBoxes[k * 6 + 3])) continue;
        // The last chunk may be partial, so its end is clamped to the face count.
        const std::size_t f1 = std::min(c.faceCount, (k + 1) * raster::MeshCache::kChunkFaces);
        for (std::size_t f = k * raster::MeshCache::kChunkFaces; f < f1; ++f) {
            // Face f's corners are the range [faceStart[f], faceStart[f + 1]); faces of under
            // three corners and out-of-range vertex indices are skipped.
            const std::uint32_t b = d.faceStart[f], e = d.faceStart[f + 1];
            if (e - b < 3) continue;
            const std::uint32_t v0 = d.cornerVertex[b];
            if (v0 >= nv) continue;
            // Fan triangulation about the first corner: a five-corner face gives (0,1,2), (0,2,3)
            // and (0,3,4).
            for (std::uint32_t i = b + 1; i + 1 < e; ++i) {
                const std::uint32_t v1 = d.cornerVertex[i], v2 = d.cornerVertex[i + 1];
                if (v1 >= nv || v2 >= nv) continue;
                const float t = HitTriangle(r, d.positions[v0], d.positions[v1], d.positions[v2]);
                // The strict comparison keeps the earlier face when two hits have equal t.
                if (t >= 0 && t < best.t) best = {t, static_cast<std::uint32_t>(f)};
            }
        }
    }
    return best;
}

// SceneWalk drives these callbacks: EnterFrame and LeaveFrame keep the frame stack from root to
// current, and Visual tests each mesh against the world-space segment.
struct PickWalker {
    raster::SceneRenderer* renderer;
    int threads;
    float nearWorld[3], farWorld[3];
    std::vector<IDirect3DRMFrame*> stack;
    std::vector<std::pair<float, IDirect3DRMPickedArray::Entry>> hits;

    void Visit(IDirect3DRMVisual* visual, IDirect3DRMObject* key, const MeshData& d,
               std::uint64_t generation, const raster::Mat4& world) {
        raster::MeshCache& cache = renderer->CacheFor(key, d, generation);
        raster::Mat4 inv;
        // A singular world matrix leaves no model-space ray, so the visual is skipped.
        if (!raster::Inverse(world, &inv)) return;
        Ray r;
        float a[4], b[4];
        // Transforming the end points rather than a direction keeps t the same fraction of the
        // segment in both spaces for an affine world matrix, so best.t is reused in world space
        // below.
        raster::TransformPoint(inv, nearWorld, a);
        raster::TransformPoint(inv, farWorld, b);
        for (int k = 0; k < 3; ++k) {
            r.origin[k] = a[k];
            r.dir[k] = b[k] - a[k];
        }
        // A transform too large or degenerate for float leaves no usable ray.
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(r.origin[k]) || !std::isfinite(r.dir[k])) return;
        // The whole-mesh box rejects most visuals before any chunk boxes are built.
        if (!HitsBox(r, cache.boxMin, cache.boxMax)) return;
        raster::EnsureChunkBoxes(cache, d, threads);
        const std::size_t chunks = cache.chunkBoxes.size() / 6;
        Hit best;
        // At most eight threads, the size of part; meshes under twice kParallelFaces faces stay on
        // one thread.
        const int n = std::min({8, raster::ThreadPool::Shared().MaxThreads(),
                                d.FaceCount() >= kParallelFaces * 2 ? threads : 1});
        if (n <= 1) {
            best = NearestFace(d, cache, r, 0, chunks);
        } else {
            Hit part[8];
            // Thread t scans chunks [chunks t / n, chunks (t + 1) / n); for 10 chunks and n = 3
            // that is [0, 3), [3, 6) and [6, 10).
            raster::ThreadPool::Shared().Run(n, [&](int t) {
                part[t] = NearestFace(d, cache, r, chunks * static_cast<std::size_t>(t) / n,
                                      chunks * static_cast<std::size_t>(t + 1) / n);
            });
            // Ties go to the lower face index, matching what the single-threaded scan would
            // return.
            for (int t = 0; t < n; ++t)
                if (part[t].t < best.t || (part[t].t == best.t && part[t].face < best.face)) best = part[t];
        }
        if (best.t > 1) return;
        IDirect3DRMPickedArray::Entry e;
        e.visual = RefPtr<IDirect3DRMVisual>(visual);
        auto path = RefPtr<IDirect3DRMFrameArray>::Adopt(new IDirect3DRMFrameArray());
        // The path is a snapshot of the current frame stack, root first.
        for (IDirect3DRMFrame* f : stack) path->Append(f);
        e.path = path;
        e.desc.ulFaceIdx = best.face;
        e.desc.lGroupIdx = 0;
        // The world position interpolates the world segment with the model-space t.
        e.desc.vPosition = {nearWorld[0] + (farWorld[0] - nearWorld[0]) * best.t,
                            nearWorld[1] + (farWorld[1] - nearWorld[1]) * best.t,
                            nearWorld[2] + (farWorld[2] - nearWorld[2]) * best.t};
        hits.emplace_back(best.t, std::move(e));
    }

    void EnterFrame(IDirect3DRMFrame* frame, const raster::Mat4&) { stack.push_back(frame); }
    void LeaveFrame(IDirect3DRMFrame*) { stack.pop_back(); }
    void Visual(IDirect3DRMVisual* visual, IDirect3DRMFrame*, const raster::Mat4& world) {
        // Only mesh builders and meshes are tested; any other visual is ignored.
        if (auto* b = dynamic_cast<IDirect3DRMMeshBuilder*>(visual))
            Visit(visual, b, b->Data(), b->Generation(), world);
        else if (auto* m = dynamic_cast<IDirect3DRMMesh*>(visual))
            Visit(visual, m, m->Data(), m->Generation(), world);
    }
};

}  // namespace

HRESULT IDirect3DRMViewport::Pick(LONG x, LONG y, IDirect3DRMPickedArray** out) {
    if (!out) return D3DRMERR_BADVALUE;
    *out = nullptr;
    if (!device_ || !camera_) return D3DRMERR_BADOBJECT;
    auto result = RefPtr<IDirect3DRMPickedArray>::Adopt(new IDirect3DRMPickedArray());
    // A pixel outside the viewport still returns D3DRM_OK with an empty array, as do a view matrix
    // that cannot be built or inverted and a back-projected point with w = 0.
    const bool inside = x >= x_ && y >= y_ && x < x_ + static_cast<LONG>(width_) &&
                        y < y_ + static_cast<LONG>(height_);
    raster::Mat4 view, inv;
    if (inside && ViewMatrix(view.m) && raster::Inverse(view, &inv)) {
        PickWalker w;
        w.renderer = device_->State().renderer.get();
        w.threads = device_->RenderThreads();
        // The pixel centre's ray from the front plane (z/w = 0) to the back (1).
        const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
        const float hn[4] = {px, py, 0, 1}, hf[4] = {px, py, 1, 1};
        float pn[4], pf[4];
        raster::TransformVector4(inv, hn, pn);
        raster::TransformVector4(inv, hf, pf);
        if (pn[3] != 0 && pf[3] != 0) {
            for (int k = 0; k < 3; ++k) {
                w.nearWorld[k] = pn[k] / pn[3];
                w.farWorld[k] = pf[k] / pf[3];
            }
            IDirect3DRMFrame* scene = camera_.Get();
            while (scene->Parent()) scene = scene->Parent();
            D3DRMMATRIX4D sw;
            scene->WorldMatrix(sw);
            scene::SceneWalk().Run(scene, raster::Mat4::From(&sw[0][0]), w);
            // The stable sort keeps walk order among hits at equal distance.
            std::stable_sort(w.hits.begin(), w.hits.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (auto& h : w.hits) result->Entries().push_back(std::move(h.second));
        }
    }
    *out = result.Detach();
    return D3DRM_OK;
}
