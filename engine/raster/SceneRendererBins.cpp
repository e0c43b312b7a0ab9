// Solid faces on several threads, by bins of row blocks (see BinTriangles).
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cmath>

#include "engine/MeshData.h"
#include "engine/raster/BinLanes.h"
#include "engine/raster/ColorMath.h"
#include "engine/raster/FanLanes.h"
#include "engine/raster/SceneRenderer.h"
#include "engine/raster/SnapRows.h"
#include "engine/raster/SceneRendererFaces.h"
#include "engine/raster/ThreadPool.h"

namespace raster {
namespace {

// The lanes set in an eight-lane mask, without the library call that
// __builtin_popcount becomes on processors assumed to lack POPCNT.
unsigned LaneCount(int mask) {
    auto m = static_cast<unsigned>(mask);
    m -= (m >> 1) & 0x55u;
    m = (m & 0x33u) + ((m >> 2) & 0x33u);
    return (m + (m >> 4)) & 0x0Fu;
}

}  // namespace

// Solid faces on several threads: the batch's faces are cut into shares, in
// order, and the triangles of each share are sorted into bins of its own by
// the blocks of rows they touch; then the threads take blocks one at a time
// and draw each block's triangles, share after share, so scene order holds
// within every block. No triangle is tested by more than one thread, and a
// thread that falls behind (cores busy elsewhere) leaves its blocks to the
// others.
void SceneRenderer::PrepareBins(const Rect& viewRect, int shares) {
    blockFirst_ = viewRect.y0 >> kBlockShift;
    blockCount_ = ((viewRect.y1 - 1) >> kBlockShift) - blockFirst_ + 1;
    binShares_ = shares;
    // Eight unused entries (64 bytes at least) between one share's bins and
    // spans and the next's keep them off each other's cache lines: the
    // threads push and widen spans for every triangle.
    shareStride_ = static_cast<std::size_t>(blockCount_) + 8;
    const std::size_t bins = static_cast<std::size_t>(shares) * shareStride_;
    if (bins_.size() < bins) bins_.resize(bins);
    if (binSpan_.size() < bins) binSpan_.resize(bins);
}

std::vector<TriangleRef>* SceneRenderer::EmptyShare(int share) {
    std::vector<TriangleRef>* blocks = &bins_[static_cast<std::size_t>(share) * shareStride_];
    std::pair<int, int>* spans = &binSpan_[static_cast<std::size_t>(share) * shareStride_];
    for (int b = 0; b < blockCount_; ++b) {
        blocks[b].clear();
        spans[b] = {INT_MAX, INT_MIN};
    }
    return blocks;
}

// The faces in even pieces, each binned into bins of its own by the next
// thread to come free (as the vertex stage's pieces are taken).
void SceneRenderer::BinTriangles(std::size_t faces, const Rect& viewRect, int threads) {
    const int shares = threads * kPiecesPerThread;
    PrepareBins(viewRect, shares);
    std::atomic<int> next{0};
    ThreadPool::Shared().Run(threads, [&](int t) {
        for (int k; (k = next.fetch_add(1, std::memory_order_relaxed)) < shares;) {
            const std::size_t from = faces * static_cast<std::size_t>(k) / static_cast<std::size_t>(shares);
            const std::size_t to = faces * static_cast<std::size_t>(k + 1) / static_cast<std::size_t>(shares);
            drawnPerThread_[static_cast<std::size_t>(t)] += BinFaces(from, to, viewRect, EmptyShare(k));
        }
    });
}

// A batch of small meshes: each thread takes an even share of the meshes
// (by pairs and faces) and transforms and bins each one in turn, while its
// data is in the thread's cache; one hand-off instead of two.
void SceneRenderer::TransformAndBin(std::size_t cost, const Rect& viewRect, int threads) {
    PrepareBins(viewRect, threads);
    const MaterialParams* materials = materials_.data();
    auto startOf = [](const MeshJob& j, std::size_t c) { return j.pairBase + j.faceBase < c; };
    ThreadPool::Shared().Run(threads, [&](int t) {
        std::vector<TriangleRef>* share = EmptyShare(t);
        const auto n = static_cast<std::size_t>(threads), i = static_cast<std::size_t>(t);
        const auto first = std::lower_bound(jobs_.begin(), jobs_.end(), cost * i / n, startOf);
        const auto last = std::lower_bound(first, jobs_.end(), cost * (i + 1) / n, startOf);
        std::uint64_t drawn = 0;
        for (auto job = first; job != last; ++job) {
            if (last - job > 5) {
                __builtin_prefetch(job[5].data);
                __builtin_prefetch(job[5].cache);
            }
            if (last - job > 2) PrefetchJob(job[2]);
            if (!PlaceJob(*job)) continue;
            RunVertexStage(*job, settings_, materials, vertices_, 0, job->cache->pairCount);
            drawn += BinJob(*job, 0, job->cache->faceCount, viewRect, share);
        }
        drawnPerThread_[i] += drawn;
    });
}

std::uint64_t SceneRenderer::BinFaces(std::size_t from, std::size_t to, const Rect& viewRect,
                                      std::vector<TriangleRef>* share) {
    std::uint64_t drawn = 0;
    auto job = std::upper_bound(jobs_.begin(), jobs_.end(), from,
                                [](std::size_t f, const MeshJob& j) { return f < j.faceBase; });
    for (--job; job != jobs_.end() && job->faceBase < to; ++job) {
        if (job->culled) continue;
        const std::size_t f0 = std::max(from, job->faceBase) - job->faceBase;
        const std::size_t f1 = std::min(to, job->faceBase + job->cache->faceCount) - job->faceBase;
        drawn += BinJob(*job, f0, f1, viewRect, share);
    }
    return drawn;
}

std::uint64_t SceneRenderer::BinJob(const MeshJob& job, std::size_t f0, std::size_t f1, const Rect& viewRect,
                                    std::vector<TriangleRef>* share) {
    const float cx0 = static_cast<float>(viewRect.x0), cx1 = static_cast<float>(viewRect.x1);
    const float cy0 = static_cast<float>(viewRect.y0), cy1 = static_cast<float>(viewRect.y1);
    // Culled windings have area * cullSign < 0 (never with no culling).
    const float cullSign = settings_.cull == D3DCULL_CCW ? 1.0f : settings_.cull == D3DCULL_CW ? -1.0f : 0.0f;
    const LaneView view{cx0, cy0, cx1, cy1, cullSign};
    const std::uint8_t* codes = vertices_.codes.data();
    const Screen4* screen = vertices_.screen.data();
    std::pair<int, int>* spans = binSpan_.data() + (share - bins_.data());
    std::uint64_t drawn = 0;
    const MeshData& d = *job.data;
    const std::uint32_t* corners = job.cache->corners;
    const std::size_t base = job.pairBase;
    const auto jobIndex = static_cast<std::uint32_t>(&job - jobs_.data());
    const bool flatMesh = settings_.flat && !UsesVertexColors(job);
    const bool smoothReady = job.smoothReady;
    std::size_t coloredFace = SIZE_MAX;

    // Appends a drawn triangle that may fill rows [top, bottom].
    const auto append = [&](std::size_t p0, std::size_t p1, std::size_t p2, std::size_t f, std::uint32_t i, float area,
                            float xmin, float xmax, int top, int bottom) {
        top = std::max(viewRect.y0, top);
        bottom = std::min(viewRect.y1 - 1, bottom);
        if (top > bottom) return;
        TriangleRef ref{TriangleRef::kFace, jobIndex, static_cast<std::uint32_t>(f), i, 0};
        if (flatMesh && !FaceTexture(job, faceTextures_.data(), f)) {
            const auto slot = static_cast<std::uint32_t>(job.faceBase + f);
            if (coloredFace != f) FlatFaceColor(job, settings_, materials_.data(), f, &vertices_.flat[slot * std::size_t{3}]);
            coloredFace = f;
            ref = {TriangleRef::kReady, static_cast<std::uint32_t>(p0), static_cast<std::uint32_t>(p1),
                   static_cast<std::uint32_t>(p2), slot};
        } else if (smoothReady) {
            // Stored clockwise, the order the rasterizer draws in.
            const std::size_t q1 = area > 0 ? p1 : p2, q2 = area > 0 ? p2 : p1;
            ref = {TriangleRef::kReadySmooth, static_cast<std::uint32_t>(p0), static_cast<std::uint32_t>(q1),
                   static_cast<std::uint32_t>(q2), 0};
        }
        // The columns it may touch, with a pixel to spare each side (and
        // the whole width if its box is not finite).
        const int sx0 = xmin >= cx0 + 1 ? static_cast<int>(xmin) - 1 : viewRect.x0;
        const int sx1 = xmax < cx1 - 2 ? static_cast<int>(xmax) + 2 : viewRect.x1;
        for (int k = (top >> kBlockShift) - blockFirst_; k <= (bottom >> kBlockShift) - blockFirst_; ++k) {
            share[k].push_back(ref);
            spans[k].first = std::min(spans[k].first, sx0);
            spans[k].second = std::max(spans[k].second, sx1);
        }
    };
    // One triangle inside every clip plane, start to end.
    const auto binOne = [&](std::size_t p0, std::size_t p1, std::size_t p2, std::size_t f, std::uint32_t i) {
        const Screen4 &o0 = screen[p0], &o1 = screen[p1], &o2 = screen[p2];
        // Back faces (half of a closed mesh) go first, before their box.
        const float area = (o1.x - o0.x) * (o2.y - o0.y) - (o2.x - o0.x) * (o1.y - o0.y);
        if (!(area != 0) || area * cullSign < 0) return;
        const float ymin = std::min({o0.y, o1.y, o2.y}), ymax = std::max({o0.y, o1.y, o2.y});
        const float xmin = std::min({o0.x, o1.x, o2.x}), xmax = std::max({o0.x, o1.x, o2.x});
        if (ymax < cy0 || ymin >= cy1 || xmax < cx0 || xmin >= cx1) return;
        ++drawn;
        // Only the rows of the snapped box can be filled, so the triangle
        // goes to their blocks only.
        int top = 0, bottom = 0;
        const SnapVerdict snapped = SnapRows(o0.x, o0.y, o1.x, o1.y, o2.x, o2.y, area, &top, &bottom);
        if (snapped == SnapVerdict::kEmpty) return;
        if (snapped == SnapVerdict::kUnknown) top = FloorToInt(ymin), bottom = FloorToInt(ymax);
        append(p0, p1, p2, f, i, area, xmin, xmax, top, bottom);
    };

    const auto flush = [&](FanLanes& lanes) {
        LaneBins q;
        const int used = lanes.Classify(view, &q);
        drawn += LaneCount(q.drawn & used);
        for (int left = (q.scalar | q.check | q.rows) & used; left != 0; left &= left - 1) {
            const int lane = __builtin_ctz(static_cast<unsigned>(left));
            const std::size_t p[3] = {static_cast<std::size_t>(lanes.corner[0][lane] - screen),
                                      static_cast<std::size_t>(lanes.corner[1][lane] - screen),
                                      static_cast<std::size_t>(lanes.corner[2][lane] - screen)};
            const std::size_t f = lanes.face[lane];
            const std::uint32_t i = lanes.fan[lane];
            if (q.rows >> lane & 1) {
                append(p[0], p[1], p[2], f, i, q.area[lane], q.xmin[lane], q.xmax[lane], q.top[lane], q.bottom[lane]);
            } else if (q.check >> lane & 1) {
                const Screen4 &o0 = screen[p[0]], &o1 = screen[p[1]], &o2 = screen[p[2]];
                int top = 0, bottom = 0;
                if (SnapRows(o0.x, o0.y, o1.x, o1.y, o2.x, o2.y, q.area[lane], &top, &bottom) == SnapVerdict::kRows)
                    append(p[0], p[1], p[2], f, i, q.area[lane], q.xmin[lane], q.xmax[lane], top, bottom);
            } else {
                binOne(p[0], p[1], p[2], f, i);
            }
        }
    };
    // Crosses a clip plane: its rows are known only once it is clipped, so
    // every block clips it.
    const auto clipped = [&](std::size_t f, std::uint32_t i) {
        const TriangleRef ref{TriangleRef::kClipped, jobIndex, static_cast<std::uint32_t>(f), i, 0};
        for (int k = 0; k < blockCount_; ++k) {
            share[k].push_back(ref);
            spans[k] = {viewRect.x0, viewRect.x1};
        }
    };
    FanLanes lanes;
    WalkFanLanes(d, corners, base, f0, f1, codes, screen, lanes, flush, clipped);
    return drawn;
}

void SceneRenderer::DrawBins(const Surface& surface, const Rect& viewRect, int threads) {
    const MaterialParams* materials = materials_.data();
    nextBlock_.store(0, std::memory_order_relaxed);
    // A waiting clear of the view is done block by block, each just before
    // its triangles, while its rows are in the drawing thread's cache.
    clearInBins_ = pendingClear_.active;
    if (clearInBins_) BeginPendingClear();
    // The blocks drawn add their columns to what the next clear must fill.
    const Rect& known = clean_.rect;
    clean_.valid &= known.x0 == viewRect.x0 && known.x1 == viewRect.x1 && known.y0 == viewRect.y0 &&
                    known.y1 == viewRect.y1 && static_cast<int>(clean_.dirty.size()) == blockCount_;
    const bool track = clean_.valid;
    ThreadPool::Shared().Run(threads, [&](int t) {
        FaceStage stage(settings_, vertices_, materials, faceTextures_.data(), surface, viewRect);
        for (;;) {
            const int k = nextBlock_.fetch_add(1, std::memory_order_relaxed);
            if (k >= blockCount_) break;
            if (clearInBins_) ClearBlock(k);
            stage.SetBlock(blockFirst_ + k, kBlockShift, k == 0);
            for (int share = 0; share < binShares_; ++share)
                for (const TriangleRef& ref :
                     bins_[static_cast<std::size_t>(share) * shareStride_ + static_cast<std::size_t>(k)])
                    if (ref.kind == TriangleRef::kReady)
                        stage.DrawReady(ref);
                    else if (ref.kind == TriangleRef::kReadySmooth)
                        stage.DrawReadySmooth(ref);
                    else
                        stage.DrawBinned(jobs_[ref.job], ref.face, ref.corner, ref.kind == TriangleRef::kClipped);
            if (track)
                for (int share = 0; share < binShares_; ++share)
                    MarkDirty(k, binSpan_[static_cast<std::size_t>(share) * shareStride_ +
                                          static_cast<std::size_t>(k)]);
        }
        drawnPerThread_[static_cast<std::size_t>(t)] += stage.Drawn();
    });
    if (clearInBins_) pendingClear_.active = false;
    clearInBins_ = false;
}

}  // namespace raster
