// Opaque scenes on several threads: each thread draws a contiguous run of
// the items mesh by mesh, as one thread draws the whole scene (each mesh's
// data is still in the thread's cache when its faces are drawn, and nothing
// is handed from thread to thread), the first run into the surface and each
// later run into buffers of its own whose depth starts infinite. The later
// runs are then merged in order: a pixel of a later run replaces the
// surface's where its depth is less than or equal. With the LESSEQUAL test
// and depth writes, a pixel ends as the last fragment drawn at the least
// depth; merging runs in order by "<=" picks exactly that fragment, so the
// frame is the one a single thread draws.
#include <algorithm>
#include <cmath>
#include <limits>

#include <time.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/Device.h"
#include "engine/MeshData.h"
#include "engine/Texture.h"
#include "engine/raster/DeviceState.h"
#include "engine/raster/SceneRenderer.h"
#include "engine/raster/SceneRendererFaces.h"
#include "engine/raster/SceneRendererSplit.h"
#include "engine/raster/ThreadPool.h"

namespace raster {
namespace {

constexpr float kEmptyDepth = std::numeric_limits<float>::infinity();

}  // namespace

int ViewBlocks(const Rect& view, int shift) { return ((view.y1 - 1) >> shift) - (view.y0 >> shift) + 1; }

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

bool SceneRenderer::SplitDrawable() const {
    const PixelState& p = settings_.basePixel;
    return settings_.fillMode == D3DRMFILL_SOLID && p.zTest && p.zWrite && p.zFunc == D3DCMP_LESSEQUAL;
}

const MipTexture* SceneRenderer::KnownTexture(IDirect3DRMTexture* texture) const {
    auto it = textures_.find(texture);
    if (it == textures_.end() || it->second.image != texture->SharedImage()) return nullptr;
    return &it->second.mips;
}

SceneRenderer::Prepared SceneRenderer::PrepareInShare(std::size_t index, MeshJob* job, SplitShare& s) const {
    const Prepared ready = KnownCacheReady(index);
    if (ready != Prepared::kJob) return ready;
    const DrawItem& item = items_[index];
    const MeshData& d = *item.data;
    const KnownCacheEntry& known = lastCaches_[index];
    const MipTexture* frameTexture = nullptr;
    if (item.appearance.fromFrame && item.appearance.texture) {
        frameTexture = KnownTexture(item.appearance.texture);
        if (!frameTexture) return Prepared::kSerial;
    }
    s.textures.clear();
    for (const RefPtr<IDirect3DRMTexture>& t : d.textures) {
        const MipTexture* mips = t ? KnownTexture(t.Get()) : nullptr;
        if (t && !mips) return Prepared::kSerial;
        s.textures.push_back(mips);
    }
    s.materials.assign(1, MaterialParams{});
    FillJob(index, known, job, s.materials);
    job->frameTexture = frameTexture;
    job->textureBase = 0;
    FinishJob(job);
    return Prepared::kJob;
}

void SceneRenderer::ResolveSerial(std::size_t index) {
    const DrawItem& item = items_[index];
    const KnownCacheEntry& known = CurrentCache(index);
    if (known.pairCount == 0 || known.faceCount == 0) return;
    if (settings_.flat && settings_.lit && !known.faceNormals) {
        EnsureFaceNormals(*known.cache, *item.data);
        lastCaches_[index].faceNormals = true;
    }
    if (item.appearance.fromFrame) TextureFor(item.appearance.texture);
    for (const RefPtr<IDirect3DRMTexture>& t : item.data->textures) TextureFor(t.Get());
}

void SceneRenderer::MarkShareDrawn(SplitShare& s, const MeshJob& job, const Rect& view, const Rect& drawn) const {
    const Screen4* screen = s.vertices.screen.data();
    const std::uint8_t* codes = s.vertices.codes.data();
    unsigned clipped = 0;
    for (std::size_t p = 0; p < job.pairCount; ++p) clipped |= codes[p];
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
#if defined(__SSE2__)
    // Lanes x and y of every corner at once (z and 1/w ride along unused),
    // odd and even corners apart so that each minimum need not wait for the
    // one before.
    __m128 lo = _mm_set1_ps(1e30f), hi = _mm_set1_ps(-1e30f), lo1 = lo, hi1 = hi;
    std::size_t p = 0;
    for (; p + 2 <= job.pairCount; p += 2) {
        const __m128 v = _mm_loadu_ps(&screen[p].x), w = _mm_loadu_ps(&screen[p + 1].x);
        lo = _mm_min_ps(lo, v);
        hi = _mm_max_ps(hi, v);
        lo1 = _mm_min_ps(lo1, w);
        hi1 = _mm_max_ps(hi1, w);
    }
    if (p < job.pairCount) {
        const __m128 v = _mm_loadu_ps(&screen[p].x);
        lo = _mm_min_ps(lo, v);
        hi = _mm_max_ps(hi, v);
    }
    lo = _mm_min_ps(lo, lo1);
    hi = _mm_max_ps(hi, hi1);
    alignas(16) float low[4], high[4];
    _mm_store_ps(low, lo);
    _mm_store_ps(high, hi);
    x0 = low[0], y0 = low[1], x1 = high[0], y1 = high[1];
#else
    for (std::size_t p = 0; p < job.pairCount; ++p) {
        x0 = std::min(x0, screen[p].x), x1 = std::max(x1, screen[p].x);
        y0 = std::min(y0, screen[p].y), y1 = std::max(y1, screen[p].y);
    }
#endif
    // A clipped mesh may reach anywhere in the view (marked once, after the
    // run); otherwise its pixels lie within its corners' box (a pixel's
    // margin covers the fill rule).
    if (clipped || !(x0 <= x1 && y0 <= y1)) {
        s.wholeView = true;
        return;
    }
    const auto floorPixel = [](float v) { return static_cast<int>(std::max(-1e8f, std::floor(v))) - 1; };
    const auto ceilPixel = [](float v) { return static_cast<int>(std::min(1e8f, std::ceil(v))) + 2; };
    const Rect r = Intersect(Rect{floorPixel(x0), floorPixel(y0), ceilPixel(x1), ceilPixel(y1)}, drawn);
    if (r.Empty()) return;
    const int base = view.y0 >> kBlockShift;
    for (int b = (r.y0 >> kBlockShift) - base; b <= ((r.y1 - 1) >> kBlockShift) - base; ++b) {
        auto& span = s.spans[static_cast<std::size_t>(b)];
        span = span.first >= span.second ? std::pair{r.x0, r.x1}
                                         : std::pair{std::min(span.first, r.x0), std::max(span.second, r.x1)};
    }
}

void SceneRenderer::DrawShareItems(SplitShare& s, const Rect& viewRect) {
    Rect clip = viewRect;
    clip.bandCount = 1;
    clip.bandIndex = 0;
    FaceStage stage(settings_, s.vertices, s.materials.data(), s.textures.data(), s.surface, clip);
    MeshJob job;
    for (; s.next < s.last; ++s.next) {
        PrefetchItems(std::min(s.next + kSplitNearAhead, s.last), std::min(s.next + kSplitFarAhead, s.last));
        const Prepared prepared = PrepareInShare(s.next, &job, s);
        if (prepared == Prepared::kSerial) break;
        if (prepared == Prepared::kEmpty) continue;
        s.vertices.Reserve(job.pairCount, job.faceCount, settings_, !job.smoothReady);
        if (!PlaceJob(job)) continue;
        RunVertexStage(job, settings_, s.materials.data(), s.vertices, 0, job.pairCount);
        stage.Rebind(s.materials.data(), s.textures.data());
        stage.Draw(job);
        MarkShareDrawn(s, job, viewRect, viewRect);
    }
    s.drawn += stage.Drawn();
}

bool SceneRenderer::PlanSplit(int threads) {
    if (items_.size() < kSplitItems) return false;
    const auto shares = static_cast<std::size_t>(threads);
    if (splitShares_.size() < shares) splitShares_.resize(shares);
    // The last frame's cost of a face in each run, when the scene still has
    // as many items: runs of one frame's scene often differ (more pixels per
    // face, or a thread drawing into its own buffers), so the next frame's
    // runs are cut for equal cost rather than equal faces.
    const bool rated = lastSplit_.items == items_.size() && lastSplit_.threads == threads;
    splitCost_.resize(items_.size() + 1);
    splitCost_[0] = 0;
    std::size_t largest = 0, totalFaces = 0, share = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        // By the last frame's counts; a new item counts as one face.
        const std::size_t faces = std::max<std::size_t>(1, lastCaches_[i].faceCount);
        largest = std::max(largest, faces);
        totalFaces += faces;
        double rate = 1;
        if (rated) {
            while (i >= splitShares_[share].last) ++share;
            rate = splitShares_[share].faceCost;
        }
        splitCost_[i + 1] = splitCost_[i] + static_cast<double>(faces) * rate;
    }
    // A mesh much larger than a run's share would leave threads idle: the
    // batches split such meshes over the threads instead.
    if (largest * kSplitLargest * shares > totalFaces) return false;
    const double total = splitCost_.back();
    std::size_t from = 0;
    for (std::size_t t = 0; t < shares; ++t) {
        std::size_t to = items_.size();
        if (t + 1 < shares) {
            const double goal = total * static_cast<double>(t + 1) / static_cast<double>(shares);
            to = static_cast<std::size_t>(
                std::lower_bound(splitCost_.begin() + static_cast<std::ptrdiff_t>(from), splitCost_.end(), goal) -
                splitCost_.begin());
            to = std::min(to, items_.size());
        }
        SplitShare& s = splitShares_[t];
        s.first = s.next = from;
        s.last = std::max(from, to);
        from = s.last;
    }
    lastSplit_ = {items_.size(), threads};
    return true;
}

// A run's cost per face, from the CPU time its thread spent drawing it
// (time a thread waits for a core does not count), smoothed over frames.
void SceneRenderer::RateSplitShares(int threads) {
    for (std::size_t t = 0; t < static_cast<std::size_t>(threads); ++t) {
        SplitShare& s = splitShares_[t];
        std::size_t faces = 0;
        for (std::size_t i = s.first; i < s.last; ++i) faces += std::max<std::size_t>(1, lastCaches_[i].faceCount);
        if (faces == 0 || s.cpuSeconds <= 0) continue;
        const double rate = s.cpuSeconds * 1e9 / static_cast<double>(faces);
        s.faceCost = s.faceCost > 0 && std::isfinite(s.faceCost) ? (s.faceCost + rate) / 2 : rate;
    }
}

void SceneRenderer::PrepareSplitShares(const Surface& surface, const Rect& viewRect, int threads) {
    const std::size_t blocks = static_cast<std::size_t>(ViewBlocks(viewRect, kBlockShift));
    for (int t = 0; t < threads; ++t) {
        SplitShare& s = splitShares_[static_cast<std::size_t>(t)];
        s.drawn = 0;
        s.cpuSeconds = 0;
        s.started = false;
        s.direct = t == 0;
        s.spans.assign(blocks, {0, 0});
        s.wholeView = false;
        if (t == 0) {
            s.surface = surface;
            continue;
        }
        const std::size_t size = static_cast<std::size_t>(surface.pitch) * static_cast<std::size_t>(surface.height);
        if (s.depth.size() != size || s.surface.width != surface.width || s.surface.pitch != surface.pitch) {
            s.color.assign(size, 0);
            s.depth.assign(size, kEmptyDepth);
        }
        s.surface = Surface{s.color.data(), s.depth.data(), surface.width, surface.height, surface.pitch};
    }
}

void SceneRenderer::MergeBlock(SplitShare& s, const Surface& surface, const Rect& view, int block) {
    const auto& span = s.spans[static_cast<std::size_t>(block)];
    if (span.first >= span.second) return;
    const int top = ((view.y0 >> kBlockShift) + block) << kBlockShift;
    const int y0 = std::max(view.y0, top), y1 = std::min(view.y1, top + (1 << kBlockShift));
    for (int y = y0; y < y1; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(surface.pitch);
        std::uint32_t* color = surface.color + row;
        float* depth = surface.depth + row;
        std::uint32_t* ownColor = s.surface.color + row;
        float* ownDepth = s.surface.depth + row;
        for (int x = span.first; x < span.second; ++x) {
            const float z = ownDepth[x];
            if (z <= depth[x]) {
                depth[x] = z;
                color[x] = ownColor[x];
            }
            ownDepth[x] = kEmptyDepth;
        }
    }
}

void SceneRenderer::OwnBlocks(int threads) {
    for (std::size_t k = 0; k < splitOwner_.size(); ++k) {
        int best = static_cast<int>(k % static_cast<std::size_t>(threads));
        int widest = -1;
        bool tie = false;
        for (int t = 0; t < threads; ++t) {
            const auto& span = splitShares_[static_cast<std::size_t>(t)].spans[k];
            const int width = std::max(0, span.second - span.first);
            tie = width == widest || (tie && width < widest);
            if (width > widest) best = t, widest = width;
        }
        splitOwner_[k] = tie ? static_cast<int>(k % static_cast<std::size_t>(threads)) : best;
    }
}

void SceneRenderer::ClearOwnedBlocks(int blocks, int threads) {
    if (!pendingClear_.active) return;
    BeginPendingClear();
    if (static_cast<int>(clean_.dirty.size()) != blocks) {
        FlushClear();
        return;
    }
    ThreadPool::Shared().Run(threads, [&](int t) {
        for (int k = 0; k < blocks; ++k)
            if (splitOwner_[static_cast<std::size_t>(k)] == t) ClearBlock(k);
    });
    pendingClear_.active = false;
}

void SceneRenderer::KeepCleanColumns(const Rect& view, int blocks, int threads) {
    const Rect& r = clean_.rect;
    if (!clean_.valid || r.x0 != view.x0 || r.x1 != view.x1 || r.y0 != view.y0 || r.y1 != view.y1 ||
        static_cast<int>(clean_.dirty.size()) != blocks) {
        clean_.valid = false;
        return;
    }
    // Every pixel drawn or merged lies in some run's columns of its block.
    for (int k = 0; k < blocks; ++k)
        for (int t = 0; t < threads; ++t)
            MarkDirty(k, splitShares_[static_cast<std::size_t>(t)].spans[static_cast<std::size_t>(k)]);
}

void SceneRenderer::DrawSplit(const Surface& surface, const Rect& viewRect, int threads) {
    // Each block of rows is cleared and merged by the thread that drew most
    // of it (in the last frame, for the clear), so the rows stay in the
    // cache of the core that draws them.
    const int blocks = ViewBlocks(viewRect, kBlockShift);
    if (splitOwner_.size() != static_cast<std::size_t>(blocks) || splitOwnerThreads_ != threads) {
        splitOwner_.resize(static_cast<std::size_t>(blocks));
        for (int k = 0; k < blocks; ++k) splitOwner_[static_cast<std::size_t>(k)] = k * threads / blocks;
        splitOwnerThreads_ = threads;
    }
    ClearOwnedBlocks(blocks, threads);
    PrepareSplitShares(surface, viewRect, threads);
    splitOnSurface_.store(0, std::memory_order_relaxed);
    ThreadPool& pool = ThreadPool::Shared();
    // An item whose cache, face normals or textures must first be made (new
    // or edited meshes) stops its thread; those are made here, between
    // rounds, and the threads go on from where they stopped.
    for (;;) {
        pool.Run(threads, [&](int t) {
            const double start = ThreadCpuSeconds();
            SplitShare& s = splitShares_[static_cast<std::size_t>(t)];
            // A run whose predecessors are all on the surface already (the
            // thread that drew them took this one too: no other thread got
            // a core in time) draws straight onto it, as one thread would.
            if (!s.started) {
                s.started = true;
                if (t > 0 && splitOnSurface_.load(std::memory_order_acquire) == t) {
                    s.direct = true;
                    s.surface = surface;
                }
            }
            DrawShareItems(s, viewRect);
            int onSurface = t;
            if (s.direct && s.next == s.last)
                splitOnSurface_.compare_exchange_strong(onSurface, t + 1, std::memory_order_acq_rel);
            s.cpuSeconds += ThreadCpuSeconds() - start;
        });
        bool stopped = false;
        for (int t = 0; t < threads; ++t) {
            const SplitShare& s = splitShares_[static_cast<std::size_t>(t)];
            stopped |= s.next < s.last;
            for (std::size_t i = s.next; i < s.last; ++i) ResolveSerial(i);
        }
        if (!stopped) break;
    }
    for (int t = 0; t < threads; ++t) {
        SplitShare& s = splitShares_[static_cast<std::size_t>(t)];
        if (s.wholeView) std::fill(s.spans.begin(), s.spans.end(), std::pair{viewRect.x0, viewRect.x1});
    }
    OwnBlocks(threads);
    pool.Run(threads, [&](int t) {
        for (int k = 0; k < blocks; ++k) {
            if (splitOwner_[static_cast<std::size_t>(k)] != t) continue;
            for (int u = 1; u < threads; ++u) {
                SplitShare& from = splitShares_[static_cast<std::size_t>(u)];
                if (!from.direct) MergeBlock(from, surface, viewRect, k);
            }
        }
    });
    KeepCleanColumns(viewRect, blocks, threads);
    RateSplitShares(threads);
    for (int t = 0; t < threads; ++t) drawnPerThread_[static_cast<std::size_t>(t)] += splitShares_[static_cast<std::size_t>(t)].drawn;
}

}  // namespace raster
