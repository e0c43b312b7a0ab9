// Scenes of thousands of small meshes. Drawn one by one, each mesh costs a
// few dozen scattered cache lines a frame (its data, its cache and a dozen
// small arrays), and ten thousand of them no longer fit in the processor's
// cache: every frame then waits for memory. Runs of small, plain meshes are
// instead merged into batches in world space, one mesh builder of the
// renderer's own per run, kept for as long as none of their meshes moves or
// changes, so that a frame reads a few long arrays, as for one large mesh.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "engine/MeshBuilder.h"
#include "engine/MeshData.h"
#include "engine/core/Registry.h"
#include "engine/raster/SceneRenderer.h"
#include "engine/raster/SceneRendererStages.h"

namespace raster {

namespace {

std::atomic<bool> batchingEnabled{true};

// A mesh is merged only up to these sizes: a larger one spends enough time
// on its own triangles to pay for reading its data, and its copy in a batch
// would cost more memory than it saves time.
constexpr std::size_t kSmallVertices = 64, kSmallFaces = 128;
constexpr std::size_t kBatchMembers = 256;
// Scenes with fewer small meshes are drawn as they are.
constexpr std::size_t kBatchSceneMeshes = 1024;
// Batches pay off only while they are kept: after this many frames in a
// row that rebuilt most of them (an animation moving the meshes), the
// meshes are drawn as they are for kChurnPause frames before batches are
// tried again.
constexpr int kChurnFrames = 3, kChurnPause = 32;
// itemBatch_ for an item drawn as it is, and for one whose mesh other
// frames show too (which stays so whatever its mesh becomes).
constexpr int kAlone = -1, kShownAgain = -2;

bool AffineAndUnmirrored(const Mat4& w) {
    const float (*a)[4] = w.m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!std::isfinite(a[i][j])) return false;
    if (a[0][3] != 0 || a[1][3] != 0 || a[2][3] != 0 || a[3][3] != 1) return false;
    // A mirroring matrix turns the faces' own normals inside out, which the
    // merged faces would not repeat.
    return UpperDeterminant(w) > 1e-30f;
}

// Every corner names a vertex and a normal of its own mesh, and the face
// list is well formed: nothing the merged copy would have to mend.
bool PlainGeometry(const MeshData& d) {
    const std::size_t faces = d.FaceCount();
    if (d.positions.empty() || d.positions.size() > kSmallVertices || faces == 0 || faces > kSmallFaces) return false;
    // Vertex colours count only when the mesh takes its colours from them.
    const bool vertexColored = d.colorSource == D3DRMCOLOR_FROMVERTEX && d.vertexColors.size() == d.positions.size();
    if (!d.textures.empty() || vertexColored || d.cornerNormal.size() != d.cornerVertex.size()) return false;
    if (d.faceStart.front() != 0 || d.faceStart.back() != d.cornerVertex.size()) return false;
    for (std::size_t f = 0; f < faces; ++f)
        if (d.faceStart[f] > d.faceStart[f + 1]) return false;
    for (std::size_t i = 0; i < d.cornerVertex.size(); ++i)
        if (d.cornerVertex[i] >= d.positions.size() || d.cornerNormal[i] >= d.normals.size()) return false;
    return true;
}

// Appends one member, carried into world space, to the batch's data.
void AppendMember(MeshData& m, const MeshData& d, const Mat4& world) {
    const auto vertexBase = static_cast<std::uint32_t>(m.positions.size());
    const auto normalBase = static_cast<std::uint32_t>(m.normals.size());
    const auto materialBase = static_cast<std::uint32_t>(m.materials.size());
    const auto cornerBase = static_cast<std::uint32_t>(m.cornerVertex.size());
    for (const D3DVECTOR& p : d.positions) {
        const float in[3] = {p.x, p.y, p.z};
        float h[4];
        TransformPoint(world, in, h);
        m.positions.push_back({h[0], h[1], h[2]});
    }
    float nm[3][3];
    NormalMatrix(world, nm);
    for (const D3DVECTOR& n : d.normals) {
        float t[3];
        TransformNormal(nm, n, t);
        m.normals.push_back({t[0], t[1], t[2]});
    }
    if (m.faceStart.empty()) m.faceStart.push_back(0);
    const std::size_t faces = d.FaceCount();
    for (std::size_t f = 0; f < faces; ++f) {
        m.faceStart.push_back(cornerBase + d.faceStart[f + 1]);
        m.faceColor.push_back(f < d.faceColor.size() ? d.faceColor[f] : 0xFFFFFFFFu);
        // A material index past the mesh's list means the default material,
        // as kNoIndex does; in the batch it would name another member's.
        const std::uint32_t mat = f < d.faceMaterial.size() ? d.faceMaterial[f] : MeshData::kNoIndex;
        m.faceMaterial.push_back(mat < d.materials.size() ? materialBase + mat : MeshData::kNoIndex);
        m.faceTexture.push_back(MeshData::kNoIndex);
    }
    for (std::size_t i = 0; i < d.cornerVertex.size(); ++i) {
        m.cornerVertex.push_back(vertexBase + d.cornerVertex[i]);
        m.cornerNormal.push_back(normalBase + d.cornerNormal[i]);
    }
    m.materials.insert(m.materials.end(), d.materials.begin(), d.materials.end());
}

}  // namespace

void EnableSmallMeshBatching(bool enabled) { batchingEnabled.store(enabled, std::memory_order_relaxed); }

bool SceneRenderer::Batchable(std::size_t index) {
    const DrawItem& item = items_[index];
    if (item.appearance.fromFrame || !AffineAndUnmirrored(item.world)) return false;
    // The geometry's verdict is kept by item (plainKnown_ is sized by
    // RegroupBatches): a scene walked again mostly shows the same meshes in
    // the same order, whose arrays need not be read.
    PlainVerdict& known = plainKnown_[index];
    if (known.visual != item.visual || known.generation != item.generation)
        known = {item.visual, item.generation, PlainGeometry(*item.data)};
    return known.plain;
}

bool SceneRenderer::SmallBatch::Holds(const std::vector<Member>& run) const {
    if (run.size() != members.size()) return false;
    for (std::size_t i = 0; i < run.size(); ++i)
        if (run[i].visual != members[i].visual || run[i].generation != members[i].generation ||
            std::memcmp(run[i].world.m, members[i].world.m, sizeof run[i].world.m) != 0)
            return false;
    return true;
}

void SceneRenderer::BuildBatch(SmallBatch& batch) {
    if (!batch.builder) batch.builder = RefPtr<IDirect3DRMMeshBuilder>::Adopt(new IDirect3DRMMeshBuilder());
    MeshData& m = batch.builder->MutableData();
    m = MeshData{};
    for (std::size_t i = batch.first; i < batch.first + batch.members.size(); ++i)
        AppendMember(m, *items_[i].data, items_[i].world);
    batch.builder->Changed();
    ++rebuilt_;
    ++batchesBuilt_;
}

bool SceneRenderer::BatchSmallItems() {
    // Lights that reach only some frames, or aim at each visual, light each
    // item on its own: its light set would not hold for a batch.
    bool sharedLights = true;
    for (const SceneLight& l : lights_) sharedLights &= !l.enableFrame && !l.parallelPoint;
    if (!batchingEnabled.load(std::memory_order_relaxed) || !sharedLights || items_.size() < kBatchSceneMeshes) {
        DropBatches();
        return false;
    }
    if (batchedStamp_ == itemsStamp_) {
        churnFrames_ = 0;
        return !batches_.empty();
    }
    batchedStamp_ = itemsStamp_;
    if (churnPause_ > 0) {
        --churnPause_;
        DropBatches();
        return false;
    }
    const std::uint64_t seen = registry::LatestGeneration();
    rebuilt_ = 0;
    if (itemsRewalked_ || batches_.empty() || !UpdateChangedBatches()) RegroupBatches();
    itemsRewalked_ = false;
    changedItems_.clear();
    churnFrames_ = 2 * rebuilt_ > batches_.size() ? churnFrames_ + 1 : 0;
    if (churnFrames_ >= kChurnFrames) {
        churnFrames_ = 0;
        churnPause_ = kChurnPause;
    }
    // The batches' own edits are not changes of the scene: the next frame's
    // walk may still be skipped.
    if (lastWalk_.latest == seen) lastWalk_.latest = registry::LatestGeneration();
    return !batches_.empty();
}

// Without batches, the next ones are made from the items as they then are.
void SceneRenderer::DropBatches() {
    batches_.clear();
    batchedStamp_ = ~std::uint64_t{0};
    itemsRewalked_ = true;
    changedItems_.clear();
}

bool SceneRenderer::UpdateChangedBatches() {
    if (itemBatch_.size() != items_.size()) return false;
    std::vector<int> dirty;
    for (std::size_t i : changedItems_) {
        const int b = itemBatch_[i];
        if (b != kShownAgain && Batchable(i) != (b >= 0)) return false;
        if (b < 0) {
            batchedItems_[itemDraw_[i]] = items_[i];
            continue;
        }
        SmallBatch& batch = batches_[static_cast<std::size_t>(b)];
        batch.members[i - batch.first].generation = items_[i].generation;
        dirty.push_back(b);
    }
    std::sort(dirty.begin(), dirty.end());
    dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
    for (int b : dirty) {
        SmallBatch& batch = batches_[static_cast<std::size_t>(b)];
        BuildBatch(batch);
        DrawItem& drawn = batchedItems_[itemDraw_[batch.first]];
        drawn.data = &batch.builder->Data();
        drawn.generation = batch.builder->Generation();
    }
    return true;
}

// The runs of batchable items, then a batch for each: the one it had if
// nothing in it changed, else one built afresh.
void SceneRenderer::RegroupBatches() {
    // A mesh shown in several frames is read once for all of them and stays
    // in the cache; copies of it in batches would only multiply its memory.
    std::unordered_map<IDirect3DRMObject*, int> shown;
    shown.reserve(items_.size());
    for (const DrawItem& item : items_) ++shown[item.visual];
    plainKnown_.resize(items_.size());
    std::vector<bool> batchable(items_.size());
    std::size_t count = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) count += batchable[i] = shown[items_[i].visual] == 1 && Batchable(i);
    batchedItems_.clear();
    if (count < kBatchSceneMeshes) {
        batches_.clear();
        return;
    }
    // Old batches by their first mesh (a batched mesh is shown only once).
    std::unordered_map<IDirect3DRMObject*, std::size_t> byFirst;
    for (std::size_t b = 0; b < batches_.size(); ++b) byFirst.emplace(batches_[b].members.front().visual, b);
    std::vector<SmallBatch> next;
    itemBatch_.assign(items_.size(), kAlone);
    itemDraw_.assign(items_.size(), 0);
    for (std::size_t i = 0; i < items_.size();) {
        if (!batchable[i]) {
            if (shown[items_[i].visual] > 1) itemBatch_[i] = kShownAgain;
            itemDraw_[i] = batchedItems_.size();
            batchedItems_.push_back(items_[i++]);
            continue;
        }
        std::vector<Member> run;
        const std::size_t first = i;
        for (; i < items_.size() && batchable[i] && run.size() < kBatchMembers; ++i) {
            run.push_back({items_[i].visual, items_[i].generation, items_[i].world});
            itemBatch_[i] = static_cast<int>(next.size());
            itemDraw_[i] = batchedItems_.size();
        }
        SmallBatch batch;
        if (auto old = byFirst.find(run.front().visual); old != byFirst.end() && batches_[old->second].Holds(run)) {
            batch = std::move(batches_[old->second]);
            byFirst.erase(old);
            batch.first = first;
        } else {
            batch.members = std::move(run);
            batch.first = first;
            BuildBatch(batch);
        }
        IDirect3DRMMeshBuilder* b = batch.builder.Get();
        batchedItems_.push_back({b, true, &b->Data(), b->Generation(), items_[first].holder, Mat4{}, Appearance{}, 0});
        next.push_back(std::move(batch));
    }
    batches_ = std::move(next);
}

}  // namespace raster
