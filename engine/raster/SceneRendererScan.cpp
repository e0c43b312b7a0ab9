#include "engine/raster/SceneRendererScan.h"

#include <algorithm>
#include <array>
#include <cstddef>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "engine/MeshData.h"
#include "engine/raster/ThreadPool.h"

namespace raster {
namespace {

// Below this many corners a mesh is read on the calling thread alone.
constexpr std::size_t kParallelCorners = std::size_t{1} << 16;

// Whether bad(i) is 0 for every i in [from, to). The checks run without an
// early exit inside chunks of a few thousand, so the compiler can vectorise
// them: after a load every check of a large mesh passes, and it is the whole
// array that costs.
template <class Bad>
bool NoneBad(std::size_t from, std::size_t to, Bad bad) {
    constexpr std::size_t kChunk = 4096;
    for (std::size_t i = from; i < to; i += kChunk) {
        const std::size_t end = std::min(to, i + kChunk);
        unsigned any = 0;
        for (std::size_t j = i; j < end; ++j) any |= bad(j);
        if (any) return false;
    }
    return true;
}

struct Box {
    float lo[3], hi[3];
};

// Grows `box` by vertices [from, to). Each bound keeps its value unless a
// vertex is strictly beyond it, so a NaN coordinate never enters a box that
// started finite.
void GrowBox(const D3DVECTOR* v, std::size_t from, std::size_t to, Box& box) {
    std::size_t i = from;
#if defined(__SSE2__)
    static_assert(sizeof(D3DVECTOR) == 3 * sizeof(float));
    if (to - from >= 8) {
        // Four vertices are three registers, lanes (x y z x) (y z x y)
        // (z x y z); each register has its own bounds.
        const __m128 lo0 = _mm_setr_ps(box.lo[0], box.lo[1], box.lo[2], box.lo[0]);
        const __m128 lo1 = _mm_setr_ps(box.lo[1], box.lo[2], box.lo[0], box.lo[1]);
        const __m128 lo2 = _mm_setr_ps(box.lo[2], box.lo[0], box.lo[1], box.lo[2]);
        const __m128 hi0 = _mm_setr_ps(box.hi[0], box.hi[1], box.hi[2], box.hi[0]);
        const __m128 hi1 = _mm_setr_ps(box.hi[1], box.hi[2], box.hi[0], box.hi[1]);
        const __m128 hi2 = _mm_setr_ps(box.hi[2], box.hi[0], box.hi[1], box.hi[2]);
        __m128 mn[3] = {lo0, lo1, lo2}, mx[3] = {hi0, hi1, hi2};
        const float* p = &v[0].x;
        for (; i + 4 <= to; i += 4) {
            for (int k = 0; k < 3; ++k) {
                const __m128 q = _mm_loadu_ps(p + 3 * i + 4 * k);
                // _mm_min_ps(q, m) is q < m ? q : m: m stays on NaN or a tie.
                mn[k] = _mm_min_ps(q, mn[k]);
                mx[k] = _mm_max_ps(q, mx[k]);
            }
        }
        alignas(16) float a[3][4], b[3][4];
        for (int k = 0; k < 3; ++k) {
            _mm_store_ps(a[k], mn[k]);
            _mm_store_ps(b[k], mx[k]);
        }
        // Lane l of register k holds axis (4k + l) mod 3.
        for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 4; ++l) {
                const int axis = (4 * k + l) % 3;
                if (a[k][l] < box.lo[axis]) box.lo[axis] = a[k][l];
                if (b[k][l] > box.hi[axis]) box.hi[axis] = b[k][l];
            }
    }
#endif
    for (; i < to; ++i) {
        const float q[3] = {v[i].x, v[i].y, v[i].z};
        for (int k = 0; k < 3; ++k) {
            if (q[k] < box.lo[k]) box.lo[k] = q[k];
            if (q[k] > box.hi[k]) box.hi[k] = q[k];
        }
    }
}

// One thread's share of the scan: every array split at the same fractions.
struct Share {
    bool oneMaterial = true, plainCorners = true, oneColor = true;
    Box box{};
};

std::size_t Cut(std::size_t n, int part, int parts) {
    return n * static_cast<std::size_t>(part) / static_cast<std::size_t>(parts);
}

void ScanShare(const MeshData& d, const MeshScan& first, std::size_t faces, int t, int n, Share& out) {
    const std::size_t nv = d.positions.size();
    const std::size_t listed = std::min(faces, d.faceMaterial.size());
    const std::uint32_t* materials = d.faceMaterial.data();
    const std::uint32_t material = first.firstMaterial;
    out.oneMaterial = NoneBad(Cut(listed, t, n), Cut(listed, t + 1, n),
                              [=](std::size_t f) { return unsigned{materials[f] != material}; });
    const std::size_t colored = std::min(faces, d.faceColor.size());
    const std::uint32_t* colors = d.faceColor.data();
    const std::uint32_t color = first.firstColor;
    out.oneColor = NoneBad(Cut(colored, t, n), Cut(colored, t + 1, n),
                           [=](std::size_t f) { return unsigned{colors[f] != color}; });

    // Corner vertices in range (no bound to check beyond 32-bit indices).
    const std::uint32_t* cv = d.cornerVertex.data();
    const bool unbounded = nv > 0xFFFFFFFFu;
    const std::uint32_t bound = unbounded ? 0xFFFFFFFFu : static_cast<std::uint32_t>(nv);
    const std::size_t c0 = Cut(d.cornerVertex.size(), t, n), c1 = Cut(d.cornerVertex.size(), t + 1, n);
    if (!d.cornerNormal.empty()) {
        const std::uint32_t* cn = d.cornerNormal.data();
        out.plainCorners = d.normals.size() >= nv && d.cornerNormal.size() >= d.cornerVertex.size() &&
                           NoneBad(c0, c1, [=](std::size_t i) {
                               return unsigned{cn[i] != cv[i]} | unsigned{!unbounded && cv[i] >= bound};
                           });
    } else {
        out.plainCorners = NoneBad(c0, c1, [=](std::size_t i) { return unsigned{!unbounded && cv[i] >= bound}; });
    }
    if (nv) GrowBox(d.positions.data(), Cut(nv, t, n), Cut(nv, t + 1, n), out.box);
}

}  // namespace

MeshScan ScanMesh(const MeshData& d, int threads) {
    MeshScan s;
    const std::size_t faces = d.FaceCount();
    s.firstMaterial = d.faceMaterial.empty() ? MeshData::kNoIndex : d.faceMaterial[0];
    s.firstColor = d.faceColor.empty() ? 0xFFFFFFFFu : d.faceColor[0];
    const std::size_t nv = d.positions.size();
    Box start{};
    if (nv) {
        const D3DVECTOR& p = d.positions[0];
        start = {{p.x, p.y, p.z}, {p.x, p.y, p.z}};
    }
    constexpr int kMaxShares = 8;
    const int n = d.cornerVertex.size() < kParallelCorners
                      ? 1
                      : std::clamp(threads, 1, std::min(kMaxShares, ThreadPool::Shared().MaxThreads()));
    std::array<Share, kMaxShares> shares;
    for (Share& share : shares) share.box = start;
    ThreadPool::Shared().Run(n, [&](int t) { ScanShare(d, s, faces, t, n, shares[static_cast<std::size_t>(t)]); });

    const bool materialsCover = std::min(faces, d.faceMaterial.size()) == faces || s.firstMaterial == MeshData::kNoIndex;
    const bool colorsCover = std::min(faces, d.faceColor.size()) == faces || s.firstColor == 0xFFFFFFFFu;
    s.oneMaterial = materialsCover;
    s.oneColor = colorsCover;
    Box box = start;
    for (int t = 0; t < n; ++t) {
        const Share& share = shares[static_cast<std::size_t>(t)];
        s.oneMaterial &= share.oneMaterial;
        s.plainCorners &= share.plainCorners;
        s.oneColor &= share.oneColor;
        for (int k = 0; k < 3; ++k) {
            if (share.box.lo[k] < box.lo[k]) box.lo[k] = share.box.lo[k];
            if (share.box.hi[k] > box.hi[k]) box.hi[k] = share.box.hi[k];
        }
    }
    for (int k = 0; k < 3; ++k) s.boxMin[k] = box.lo[k], s.boxMax[k] = box.hi[k];
    return s;
}

}  // namespace raster
