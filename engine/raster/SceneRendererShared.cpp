// A batch of many meshes on several threads, prepared by the threads too:
// with thousands of small meshes, making each one ready to draw (its cache
// checked, its lights and materials looked up) is a few hundred nanoseconds
// of memory waits per mesh, which on one thread is what keeps the others
// idle. Each thread prepares an even share of the items; the few that need
// shared state (a cache to build, textures, face normals) are prepared after,
// on the calling thread; then each thread places, transforms and bins its
// own share, so the bins hold the shares in scene order.
#include <algorithm>

#include "engine/MeshData.h"
#include "engine/raster/SceneRenderer.h"
#include "engine/raster/ThreadPool.h"

namespace raster {
namespace {

// How many items ahead a preparing thread asks for their blocks.
constexpr std::size_t kPrepareAhead = 6;

MeshJob EmptyJob() {
    MeshJob job;
    job.culled = true;
    return job;
}

}  // namespace

std::size_t SceneRenderer::DrawSharedBatch(std::size_t first, const Surface& surface, const Rect& viewRect,
                                           int threads) {
    const std::size_t count = std::min(items_.size() - first, kBatchMeshes);
    jobs_.resize(count);
    jobCounts_.resize(count);
    if (prepareShares_.size() < static_cast<std::size_t>(threads)) prepareShares_.resize(static_cast<std::size_t>(threads));
    const auto n = static_cast<std::size_t>(threads);
    ThreadPool::Shared().Run(threads, [&](int t) {
        PrepareShare& share = prepareShares_[static_cast<std::size_t>(t)];
        share.first = count * static_cast<std::size_t>(t) / n;
        share.last = count * static_cast<std::size_t>(t + 1) / n;
        share.materials.clear();
        share.serial.clear();
        // Written once at the end: the shares of other threads are near.
        bool unready = false;
        const std::size_t last = share.last;
        for (std::size_t i = share.first; i < last; ++i) {
            if (i + kPrepareAhead < last) {
                __builtin_prefetch(items_[first + i + kPrepareAhead].data);
                __builtin_prefetch(lastCaches_[first + i + kPrepareAhead].cache);
            }
            MeshJob& job = jobs_[i];
            const Prepared verdict = PrepareAlone(first + i, &job, share.materials);
            if (verdict == Prepared::kSerial) share.serial.push_back(i);
            if (verdict != Prepared::kJob) job = EmptyJob();
            unready |= verdict == Prepared::kJob && !job.smoothReady;
            jobCounts_[i] = {job.pairCount, job.faceCount};
        }
        share.unready = unready;
    });
    for (std::size_t t = 0; t < n; ++t)
        for (std::size_t i : prepareShares_[t].serial) {
            MeshJob job;
            if (!PrepareJob(first + i, &job)) continue;
            prepareShares_[t].unready |= !job.smoothReady;
            jobs_[i] = job;
            jobCounts_[i] = {job.pairCount, job.faceCount};
        }
    for (std::size_t t = 0; t < n; ++t) {
        PrepareShare& share = prepareShares_[t];
        share.materialOffset = materials_.size();
        materials_.insert(materials_.end(), share.materials.begin(), share.materials.end());
    }

    // Where the batch closes, each share's first pair and face, and whether
    // every mesh is small.
    std::size_t pairs = 0, faces = 0, cut = 0, share = 0;
    bool allSmall = true;
    for (; cut < count && pairs < kBatchPairs; ++cut) {
        for (; share < n && prepareShares_[share].first <= cut; ++share) {
            prepareShares_[share].pairBase = pairs;
            prepareShares_[share].faceBase = faces;
        }
        pairs += jobCounts_[cut].first;
        faces += jobCounts_[cut].second;
        allSmall &= jobCounts_[cut].first < kParallelPairs;
    }
    jobs_.resize(cut);
    if (pairs == 0) return first + cut;
    bool unready = false;
    for (std::size_t t = 0; t < n; ++t) unready |= prepareShares_[t].unready;
    vertices_.Reserve(pairs, faces, settings_, unready);
    if (allSmall) {
        TransformAndBinShares(viewRect, threads);
        DrawBins(surface, viewRect, threads);
        return first + cut;
    }
    // A large mesh is split over the threads by its pairs: every mesh's
    // place in the batch comes first.
    pairs = faces = 0;
    for (std::size_t t = 0; t < n; ++t) {
        const PrepareShare& s = prepareShares_[t];
        for (std::size_t i = s.first; i < std::min(s.last, cut); ++i) SetJobBase(jobs_[i], s, &pairs, &faces);
    }
    DrawPlacedHere(pairs, faces, surface, viewRect, threads);
    return first + cut;
}

void SceneRenderer::SetJobBase(MeshJob& job, const PrepareShare& share, std::size_t* pairs, std::size_t* faces) {
    if (job.cache == nullptr) {
        // Empty slots keep the bases ordered for the searches by base.
        job.pairBase = *pairs;
        job.faceBase = *faces;
        return;
    }
    job.pairBase = *pairs;
    job.faceBase = *faces;
    *pairs += job.pairCount;
    *faces += job.faceCount;
    if (job.ownMaterials) {
        job.materialBase += share.materialOffset;
        job.ownMaterials = false;
    }
}

void SceneRenderer::TransformAndBinShares(const Rect& viewRect, int threads) {
    PrepareBins(viewRect, threads);
    const MaterialParams* materials = materials_.data();
    const std::size_t cut = jobs_.size();
    ThreadPool::Shared().Run(threads, [&](int t) {
        std::vector<TriangleRef>* bins = EmptyShare(t);
        const PrepareShare& share = prepareShares_[static_cast<std::size_t>(t)];
        std::size_t pairs = share.pairBase, faces = share.faceBase;
        const std::size_t last = std::min(share.last, cut);
        std::uint64_t drawn = 0;
        for (std::size_t i = share.first; i < last; ++i) {
            if (i + 2 < last) PrefetchJob(jobs_[i + 2]);
            MeshJob& job = jobs_[i];
            SetJobBase(job, share, &pairs, &faces);
            if (!PlaceJob(job)) continue;
            RunVertexStage(job, settings_, materials, vertices_, 0, job.pairCount);
            drawn += BinJob(job, 0, job.faceCount, viewRect, bins);
        }
        drawnPerThread_[static_cast<std::size_t>(t)] += drawn;
    });
}

}  // namespace raster
