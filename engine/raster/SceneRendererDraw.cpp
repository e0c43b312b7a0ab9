// Drawing the collected meshes in batches across the thread pool (see
// SceneRendererStages.h), and decals.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "engine/Device.h"
#include "engine/Frame.h"
#include "engine/Material.h"
#include "engine/MeshData.h"
#include "engine/Texture.h"
#include "engine/Viewport.h"
#include "engine/raster/ColorMath.h"
#include "engine/raster/DeviceState.h"
#include "engine/raster/SceneRenderer.h"
#include "engine/raster/SceneRendererFaces.h"
#include "engine/raster/SceneRendererSimd.h"
#include "engine/raster/ThreadPool.h"

namespace raster {
namespace {

// Drawing mesh by mesh, how many items ahead the mesh data and cache are
// asked for, and then their arrays.
constexpr std::size_t kFarAhead = 4, kNearAhead = 2;
// From this many items on, several threads prepare a batch together.
constexpr std::size_t kSharedPrepareItems = 64;

// Every cache line the object touches: one that does not start a line
// reaches into one line more than its size fills.
template <class T>
void PrefetchLines(const T* object) {
    const auto first = reinterpret_cast<std::uintptr_t>(object) & ~std::uintptr_t{63};
    const auto end = reinterpret_cast<std::uintptr_t>(object) + sizeof(T);
    for (std::uintptr_t at = first; at < end; at += 64) __builtin_prefetch(reinterpret_cast<const void*>(at));
}

}  // namespace

MeshCache* SceneRenderer::KnownCache(std::size_t index) const {
    if (index >= lastCaches_.size()) return nullptr;
    const KnownCacheEntry& e = lastCaches_[index];
    return e.visual == items_[index].visual ? e.cache : nullptr;
}

// Scenes of many small meshes spend much of their time waiting for memory:
// each mesh's data and arrays are separate blocks. The vertex stage asks for
// the blocks of the meshes a little ahead of the one it transforms, so those
// waits overlap: the mesh data and cache first, the arrays they point to
// nearer.
void SceneRenderer::PrefetchJob(const MeshJob& job) {
    if (!job.cache) return;  // an empty slot
    const MeshData& d = *job.data;
    __builtin_prefetch(d.positions.data());
    __builtin_prefetch(d.faceStart.data());
    __builtin_prefetch(d.faceColor.data());
    __builtin_prefetch(job.cache->corners);
    __builtin_prefetch(job.cache->normals);
    if (!job.cache->identity) __builtin_prefetch(job.cache->pairVertex.data());
    __builtin_prefetch(job.cache->faceNormal.data());
    __builtin_prefetch(d.faceMaterial.data());
    __builtin_prefetch(d.faceTexture.data());
}

// Drawing mesh by mesh, the blocks of the meshes ahead are asked for while
// this one is drawn: the mesh data and cache of the one `far` ahead, and the
// arrays of the one `near` ahead, whose data and cache have arrived by then.
void SceneRenderer::PrefetchItems(std::size_t near, std::size_t far) const {
    if (far < items_.size()) {
        // Whole: the fields read are spread over several lines.
        PrefetchLines(items_[far].data);
        if (MeshCache* c = KnownCache(far)) PrefetchLines(c);
    }
    if (near >= items_.size()) return;
    const MeshData& d = *items_[near].data;
    for (const void* p : {static_cast<const void*>(d.positions.data()), static_cast<const void*>(d.faceStart.data()),
                          static_cast<const void*>(d.faceColor.data()), static_cast<const void*>(d.faceMaterial.data())})
        __builtin_prefetch(p);
    if (const MeshCache* c = KnownCache(near)) {
        __builtin_prefetch(c->corners);
        __builtin_prefetch(c->normals);
        if (!c->identity) __builtin_prefetch(c->pairVertex.data());
        __builtin_prefetch(c->faceNormal.data());
    }
}

bool SceneRenderer::KnownCacheEntry::Matches(const MeshData& d, std::uint64_t g) const {
    return generation == g && faces == d.FaceCount() && corners == d.cornerVertex.size() &&
           vertices == d.positions.size() && cornerData == d.cornerVertex.data() &&
           normalData == d.normals.data() && cornerNormals == !d.cornerNormal.empty();
}

void SceneRenderer::KnownCacheEntry::Record(IDirect3DRMObject* v, MeshCache* c, const MeshData& d,
                                            std::uint64_t g) {
    visual = v;
    cache = c;
    generation = g;
    faces = d.FaceCount();
    corners = d.cornerVertex.size();
    vertices = d.positions.size();
    cornerData = d.cornerVertex.data();
    normalData = d.normals.data();
    cornerNormals = !d.cornerNormal.empty();
    pairCount = c->pairCount;
    faceCount = c->faceCount;
    faceNormals = c->faceNormal.size() == c->faceCount;
    std::copy(c->boxMin, c->boxMin + 3, boxMin);
    std::copy(c->boxMax, c->boxMax + 3, boxMax);
}

const SceneRenderer::KnownCacheEntry& SceneRenderer::CurrentCache(std::size_t index) {
    const DrawItem& item = items_[index];
    KnownCacheEntry& e = lastCaches_[index];
    if (e.visual == item.visual && e.cache && e.Matches(*item.data, item.generation)) return e;
    MeshCache& c = CacheFor(item.visual, *item.data, item.generation, KnownCache(index));
    e.Record(item.visual, &c, *item.data, item.generation);
    return e;
}

bool SceneRenderer::PrepareJob(std::size_t index, MeshJob* job) {
    const DrawItem& item = items_[index];
    const MeshData& d = *item.data;
    const KnownCacheEntry& known = CurrentCache(index);
    if (known.pairCount == 0 || known.faceCount == 0) return false;
    if (settings_.flat && settings_.lit && !known.faceNormals) {
        EnsureFaceNormals(*known.cache, d);
        lastCaches_[index].faceNormals = true;
    }
    FillJob(index, known, job, materials_);
    job->frameTexture = item.appearance.fromFrame ? TextureFor(item.appearance.texture) : nullptr;
    job->textureBase = faceTextures_.size();
    for (const RefPtr<IDirect3DRMTexture>& t : d.textures) faceTextures_.push_back(TextureFor(t.Get()));
    FinishJob(job);
    return true;
}

// Whether item `index` can be prepared off the calling thread: its cache is
// the one known from the last walk, built for its data as they are now.
SceneRenderer::Prepared SceneRenderer::KnownCacheReady(std::size_t index) const {
    const DrawItem& item = items_[index];
    const KnownCacheEntry& known = lastCaches_[index];
    if (known.visual != item.visual || !known.cache || !known.Matches(*item.data, item.generation))
        return Prepared::kSerial;
    if (known.pairCount == 0 || known.faceCount == 0) return Prepared::kEmpty;
    if (settings_.flat && settings_.lit && !known.faceNormals) return Prepared::kSerial;
    return Prepared::kJob;
}

SceneRenderer::Prepared SceneRenderer::PrepareAlone(std::size_t index, MeshJob* job,
                                                    std::vector<MaterialParams>& table) const {
    const Prepared ready = KnownCacheReady(index);
    if (ready != Prepared::kJob) return ready;
    const DrawItem& item = items_[index];
    const MeshData& d = *item.data;
    const KnownCacheEntry& known = lastCaches_[index];
    if (!d.textures.empty() || (item.appearance.fromFrame && item.appearance.texture)) return Prepared::kSerial;
    FillJob(index, known, job, table);
    job->ownMaterials = job->materialCount > 0;
    FinishJob(job);
    return Prepared::kJob;
}

void SceneRenderer::FillJob(std::size_t index, const KnownCacheEntry& known, MeshJob* job,
                            std::vector<MaterialParams>& table) const {
    const DrawItem& item = items_[index];
    const MeshData& d = *item.data;
    *job = MeshJob{};
    job->data = &d;
    job->cache = known.cache;
    job->pairCount = known.pairCount;
    job->faceCount = known.faceCount;
    job->world = item.world;
    job->lights = &lightSets_[static_cast<std::size_t>(item.lightSet)];
    job->fromFrame = item.appearance.fromFrame;
    ColorToFloat(item.appearance.color, job->frameColor);

    // Its materials, then the default for faces without one (shared by
    // every mesh without materials: the first entry of materials_).
    job->materialCount = d.materials.size();
    if (d.materials.empty()) {
        job->materialBase = 0;
        return;
    }
    job->materialBase = table.size();
    for (const RefPtr<IDirect3DRMMaterial>& source : d.materials) {
        MaterialParams m;
        if (IDirect3DRMMaterial* mat = source.Get()) {
            mat->GetEmissive(&m.emissive[0], &m.emissive[1], &m.emissive[2]);
            mat->GetSpecular(&m.specular[0], &m.specular[1], &m.specular[2]);
            m.power = mat->GetPower();
            if (job->lights->mono) {
                const float e = Luminance(m.emissive), sp = Luminance(m.specular);
                m.emissive[0] = m.emissive[1] = m.emissive[2] = e;
                m.specular[0] = m.specular[1] = m.specular[2] = sp;
            }
        }
        table.push_back(m);
    }
    table.push_back(MaterialParams{});
}

void SceneRenderer::FinishJob(MeshJob* job) const {
    const MeshData& d = *job->data;
    const MeshCache& c = *job->cache;
    const bool untextured = d.texcoords.size() != d.positions.size() || (!job->frameTexture && d.textures.empty());
    job->smoothReady = !settings_.flat && !settings_.phong && settings_.fillMode == D3DRMFILL_SOLID && untextured &&
                       !UsesVertexColors(*job) && c.identity && (job->fromFrame || c.uniformColor);
    if (job->smoothReady) {
        if (job->fromFrame)
            std::copy(job->frameColor, job->frameColor + 3, job->readyBase);
        else
            ColorToFloat(c.faceColor, job->readyBase);
    }
}

bool SceneRenderer::PlaceJob(MeshJob& job) const {
    if (!job.cache) return false;  // a slot left empty (culled)
    const MeshCache& c = *job.cache;
    job.mvp = job.world * view_;
    // Whole-visual rejection: every corner of its box outside one plane.
#if defined(__SSE2__)
    // Corners 0-3 and 4-7, x alternating and y in pairs, as below.
    const __m128 x = _mm_setr_ps(c.boxMin[0], c.boxMax[0], c.boxMin[0], c.boxMax[0]);
    const __m128 y = _mm_setr_ps(c.boxMin[1], c.boxMin[1], c.boxMax[1], c.boxMax[1]);
    const simd::Four near{x, y, _mm_set1_ps(c.boxMin[2])}, far{x, y, _mm_set1_ps(c.boxMax[2])};
    const auto codes = [&](const simd::Four& p) {
        return simd::OutcodeFour(simd::Row(p, job.mvp, 0), simd::Row(p, job.mvp, 1), simd::Row(p, job.mvp, 2),
                                 simd::Row(p, job.mvp, 3));
    };
    alignas(16) std::uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_and_si128(codes(near), codes(far)));
    const unsigned all = lanes[0] & lanes[1] & lanes[2] & lanes[3];
#else
    unsigned all = ~0u;
    for (int i = 0; i < 8; ++i) {
        const float p[3] = {(i & 1) ? c.boxMax[0] : c.boxMin[0], (i & 2) ? c.boxMax[1] : c.boxMin[1],
                            (i & 4) ? c.boxMax[2] : c.boxMin[2]};
        float h[4];
        TransformPoint(job.mvp, p, h);
        all &= Outcode(h[0], h[1], h[2], h[3]);
    }
#endif
    job.culled = all != 0;
    if (!job.culled) NormalMatrix(job.world, job.normalMatrix);
    return !job.culled;
}

DWORD SceneRenderer::DrawItems(const Rect& viewRect) {
    DeviceState& st = device_->State();
    const int threads = std::max(1, std::min(st.threads, ThreadPool::Shared().MaxThreads()));
    if (lastCaches_.size() < items_.size()) lastCaches_.resize(items_.size());
    const Surface surface{st.color.data(), st.depth.data(), st.width, st.height, st.width};
    drawnPerThread_.assign(static_cast<std::size_t>(threads), 0);
    if (threads == 1) {
        DrawOneByOne(surface, viewRect);
        return static_cast<DWORD>(drawnPerThread_[0]);
    }
    if (SplitDrawable() && PlanSplit(threads)) {
        if (UseRows(threads))
            DrawRows(surface, viewRect, threads);
        else
            DrawSplit(surface, viewRect, threads);
        DWORD drawn = 0;
        for (std::uint64_t n : drawnPerThread_) drawn += static_cast<DWORD>(n);
        return drawn;
    }
    std::size_t next = 0;
    while (next < items_.size()) {
        jobs_.clear();
        materials_.assign(1, MaterialParams{});
        faceTextures_.clear();
        const bool binned = threads > 1 && settings_.fillMode == D3DRMFILL_SOLID;
        if (binned && items_.size() - next >= kSharedPrepareItems) {
            next = DrawSharedBatch(next, surface, viewRect, threads);
            continue;
        }
        std::size_t pairs = 0, faces = 0;
        bool allSmall = true, unready = false;
        for (; next < items_.size() && pairs < kBatchPairs && jobs_.size() < kBatchMeshes; ++next) {
            MeshJob job;
            if (!PrepareJob(next, &job)) continue;
            job.pairBase = pairs;
            job.faceBase = faces;
            pairs += job.pairCount;
            allSmall &= job.pairCount < kParallelPairs;
            faces += job.faceCount;
            unready |= !job.smoothReady;
            jobs_.push_back(job);
        }
        if (jobs_.empty()) continue;
        vertices_.Reserve(pairs, faces, settings_, unready);
        // Small meshes are placed by the threads that transform them; a batch
        // with a large mesh splits meshes across threads, so it is placed here.
        if (binned && allSmall) {
            TransformAndBin(pairs + faces, viewRect, threads);
            DrawBins(surface, viewRect, threads);
            continue;
        }
        DrawPlacedHere(pairs, faces, surface, viewRect, threads);
    }
    // Nothing was drawn by bins: the clear is still to do.
    FlushClear();
    DWORD drawn = 0;
    for (std::uint64_t n : drawnPerThread_) drawn += static_cast<DWORD>(n);
    return drawn;
}

void SceneRenderer::DrawPlacedHere(std::size_t pairs, std::size_t faces, const Surface& surface,
                                   const Rect& viewRect, int threads) {
    bool any = false;
    for (MeshJob& job : jobs_) any |= PlaceJob(job);
    if (!any) return;
    TransformBatch(pairs, threads);
    if (threads > 1 && settings_.fillMode == D3DRMFILL_SOLID) {
        BinTriangles(faces, viewRect, threads);
        DrawBins(surface, viewRect, threads);
    } else {
        FlushClear();
        DrawByBands(surface, viewRect, threads);
    }
}

// One thread draws mesh by mesh, whose data is then still in its cache when
// the faces are drawn, with one face stage for the whole frame and no hand-off.
void SceneRenderer::DrawOneByOne(const Surface& surface, const Rect& viewRect) {
    FlushClear();
    clean_.valid = false;  // rows drawn mesh by mesh are not tracked
    Rect clip = viewRect;
    clip.bandCount = 1;
    clip.bandIndex = 0;
    FaceStage stage(settings_, vertices_, materials_.data(), faceTextures_.data(), surface, clip);
    MeshJob job;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        PrefetchItems(i + kNearAhead, i + kFarAhead);
        materials_.assign(1, MaterialParams{});
        faceTextures_.clear();
        if (!PrepareJob(i, &job)) continue;
        vertices_.Reserve(job.pairCount, job.faceCount, settings_, !job.smoothReady);
        if (!PlaceJob(job)) continue;
        RunVertexStage(job, settings_, materials_.data(), vertices_, 0, job.pairCount);
        stage.Rebind(materials_.data(), faceTextures_.data());
        stage.Draw(job);
    }
    drawnPerThread_[0] += stage.Drawn();
}

// The batch's pairs in even pieces, whichever mesh they are in, each taken
// by the next thread to come free: a thread that loses its core to another
// program holds the batch up for the rest of one piece, not of half of it.
void SceneRenderer::TransformBatch(std::size_t pairs, int threads) {
    const int n = pairs < kParallelPairs ? 1 : threads;
    const std::size_t pieces = n == 1 ? 1 : static_cast<std::size_t>(n) * kPiecesPerThread;
    std::atomic<std::size_t> next{0};
    ThreadPool::Shared().Run(n, [&](int) {
        for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < pieces;)
            TransformPairs(pairs * k / pieces, pairs * (k + 1) / pieces);
    });
}

void SceneRenderer::TransformPairs(std::size_t from, std::size_t to) {
    const MaterialParams* materials = materials_.data();
    auto job = std::upper_bound(jobs_.begin(), jobs_.end(), from,
                                [](std::size_t p, const MeshJob& j) { return p < j.pairBase; });
    for (--job; job != jobs_.end() && job->pairBase < to; ++job) {
        if (job + 5 < jobs_.end()) {
            __builtin_prefetch(job[5].data);
            __builtin_prefetch(job[5].cache);
        }
        if (job + 2 < jobs_.end()) PrefetchJob(job[2]);
        if (job->culled) continue;
        const std::size_t begin = std::max(from, job->pairBase);
        const std::size_t end = std::min(to, job->pairBase + job->cache->pairCount);
        if (begin < end)
            RunVertexStage(*job, settings_, materials, vertices_, begin - job->pairBase, end - job->pairBase);
    }
}

// Every thread draws every face of the batch into its own interleaved rows
// (points, wire frames, and everything on one thread).
void SceneRenderer::DrawByBands(const Surface& surface, const Rect& viewRect, int threads) {
    const MaterialParams* materials = materials_.data();
    clean_.valid = false;  // rows drawn by bands are not tracked
    ThreadPool::Shared().Run(threads, [&](int t) {
        Rect clip = viewRect;
        clip.bandCount = threads;
        clip.bandIndex = t;
        FaceStage stage(settings_, vertices_, materials, faceTextures_.data(), surface, clip);
        for (const MeshJob& job : jobs_)
            if (!job.culled) stage.Draw(job);
        drawnPerThread_[static_cast<std::size_t>(t)] += stage.Drawn();
    });
}

void SceneRenderer::DrawDecal(const DecalItem& decal, IDirect3DRMViewport& viewport,
                              const Rect& viewRect) {
    DeviceState& st = device_->State();
    clean_.valid = false;  // decals are not tracked
    IDirect3DRMTexture* t = decal.texture;
    const Image& image = t->GetImage();
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < static_cast<std::size_t>(image.width) * image.height)
        return;
    float h[4];
    TransformPoint(view_, decal.position, h);
    if (Outcode(h[0], h[1], h[2], h[3]) & 3) return;  // outside the front or back plane
    if (!(h[3] > 0)) return;
    const float px = h[0] / h[3], py = h[1] / h[3], pz = h[2] / h[3];

    // Size on the screen: the decal size in world units seen at the decal's
    // distance, or the image's own size without scaling.
    float widthPx = static_cast<float>(image.width), heightPx = static_cast<float>(image.height);
    if (t->GetDecalScale()) {
        D3DVALUE w = 1, hgt = 1;
        t->GetDecalSize(&w, &hgt);
        D3DRMMATRIX4D cam;
        viewport.Camera()->WorldMatrix(cam);
        auto projectedOffset = [&](int axis, float length, int component) {
            float len = std::sqrt(cam[axis][0] * cam[axis][0] + cam[axis][1] * cam[axis][1] +
                                  cam[axis][2] * cam[axis][2]);
            if (len <= 0) len = 1;
            const float q[3] = {decal.position[0] + cam[axis][0] / len * length,
                                decal.position[1] + cam[axis][1] / len * length,
                                decal.position[2] + cam[axis][2] / len * length};
            float hq[4];
            TransformPoint(view_, q, hq);
            if (!(hq[3] > 0)) return 0.0f;
            return std::fabs(hq[component] / hq[3] - (component == 0 ? px : py));
        };
        widthPx = projectedOffset(0, w, 0);
        heightPx = projectedOffset(1, hgt, 1);
    }
    if (!(widthPx >= 1 && heightPx >= 1) || widthPx > 1e5f || heightPx > 1e5f) return;
    LONG ox = 0, oy = 0;
    t->GetDecalOrigin(&ox, &oy);
    const float texelW = widthPx / static_cast<float>(image.width);
    const float texelH = heightPx / static_cast<float>(image.height);
    const float left = px - static_cast<float>(ox) * texelW;
    const float top = py - static_cast<float>(oy) * texelH;
    Rect r{FloorToInt(left), FloorToInt(top), FloorToInt(left + widthPx) + 1,
           FloorToInt(top + heightPx) + 1};
    r = Intersect(r, viewRect);
    const bool transparent = t->GetDecalTransparency() != 0;
    const std::uint32_t key = t->GetDecalTransparentColor() & 0xFFFFFFu;
    for (int y = r.y0; y < r.y1; ++y) {
        const float v = (static_cast<float>(y) + 0.5f - top) / heightPx;
        if (!(v >= 0 && v < 1)) continue;
        const int ty = std::min(image.height - 1, static_cast<int>(v * static_cast<float>(image.height)));
        for (int x = r.x0; x < r.x1; ++x) {
            const float u = (static_cast<float>(x) + 0.5f - left) / widthPx;
            if (!(u >= 0 && u < 1)) continue;
            const int tx = std::min(image.width - 1, static_cast<int>(u * static_cast<float>(image.width)));
            const std::uint32_t texel = image.pixels[static_cast<std::size_t>(ty) * image.width + tx];
            if (transparent && (texel & 0xFFFFFFu) == key) continue;
            const std::size_t at = static_cast<std::size_t>(y) * st.width + x;
            if (settings_.basePixel.zTest && !DepthPasses(settings_.basePixel.zFunc, pz, st.depth[at])) continue;
            if (settings_.basePixel.zTest && settings_.basePixel.zWrite) st.depth[at] = pz;
            float rgb[3];
            ColorToFloat(texel, rgb);
            st.color[at] = PackColor(settings_.basePixel, rgb[0], rgb[1], rgb[2], x, y);
        }
    }
}

}  // namespace raster
