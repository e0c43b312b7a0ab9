/*
 * Keeps per-visual mesh caches, mipmapped textures and a deferred clear, and drives one frame's
 * drawing from them. Render fixes the engine's render states into StageSettings, walks the scene
 * through Collector (or reuses the last walk when no frame generation moved), rebuilds lights and
 * light sets, flushes or keeps the pending clear, then draws the items and decals. CacheFor turns
 * a visual's MeshData into corners indexing per-vertex or per-(vertex, normal, material) pairs
 * with resolved normals. Destroy callbacks registered in CacheFor and TextureFor erase entries
 * when their objects go away. The destructor removes those callbacks again.
 */
#include "engine/raster/SceneRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "engine/Device.h"
#include "engine/Direct3D.h"
#include "engine/Frame.h"
#include "engine/Light.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/MeshBuilder.h"
#include "engine/Texture.h"
#include "engine/Viewport.h"
#include "engine/core/Registry.h"
#include "engine/raster/ColorMath.h"
#include "engine/raster/DeviceState.h"
#include "engine/raster/FillClear.h"
#include "engine/raster/SceneRendererScan.h"
#include "engine/raster/ThreadPool.h"

namespace raster {
namespace {

// A zero-length vector is left as it is: a degenerate face keeps a (0, 0, 0) normal instead of
// dividing by zero into NaN.
inline void Normalize(float v[3]) {
    float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 0) {
        v[0] /= len;
        v[1] /= len;
        v[2] /= len;
    }
}

// Asks for every cache line of an object of type T.
template <class T>
void PrefetchObject(const T* object) {
    // Steps in 64-byte strides, one prefetch per assumed cache line; a prefetch is only a hint and
    // never changes results.
    const char* p = reinterpret_cast<const char*>(object);
    for (std::size_t at = 0; at < sizeof(T); at += 64) __builtin_prefetch(p + at);
}

// The frame itself counts: IsUnder(f, f) is true, and a null frame is under nothing.
bool IsUnder(IDirect3DRMFrame* frame, IDirect3DRMFrame* ancestor) {
    for (IDirect3DRMFrame* f = frame; f; f = f->Parent())
        if (f == ancestor) return true;
    return false;
}


}  // namespace

SceneRenderer::SceneRenderer(IDirect3DRMDevice* device) : device_(device) {}

// Removes the callbacks so that a visual or texture outliving this renderer never calls back into
// freed memory.
SceneRenderer::~SceneRenderer() {
    for (auto& [visual, cache] : meshes_) visual->DeleteDestroyCallback(&OnVisualDestroyed, this);
    for (auto& [texture, entry] : textures_)
        texture->DeleteDestroyCallback(&OnTextureDestroyed, this);
}

void SceneRenderer::OnVisualDestroyed(IDirect3DRMObject* object, void* arg) {
    auto* self = static_cast<SceneRenderer*>(arg);
    // The cache is erased before anything reads it again. The walk record is invalidated so the
    // next CollectScene walks in full instead of trusting items that point at the dead visual.
    self->meshes_.erase(object);
    self->lastCaches_.clear();  // a new visual may take the same address
    self->lastWalk_.valid = false;
}

void SceneRenderer::OnTextureDestroyed(IDirect3DRMObject* object, void* arg) {
    auto* self = static_cast<SceneRenderer*>(arg);
    // Linear search because the key is the texture pointer and the callback hands over its
    // IDirect3DRMObject base. Returning right after the erase keeps the now-invalid iterator from
    // being advanced.
    for (auto it = self->textures_.begin(); it != self->textures_.end(); ++it) {
        if (static_cast<IDirect3DRMObject*>(it->first) == object) {
            self->textures_.erase(it);
            return;
        }
    }
}

// Runs only when the normals are missing or stale. CacheFor clears faceNormal whenever the mesh
// changes, so a cleared vector is resized and refilled here.
void EnsureFaceNormals(MeshCache& c, const MeshData& d) {
    if (c.faceNormal.size() == c.faceCount) return;
    const std::size_t nv = d.positions.size();
    c.faceNormal.assign(c.faceCount, D3DVECTOR{});
    for (std::size_t f = 0; f < c.faceCount; ++f) {
        const std::uint32_t b = d.faceStart[f], e = d.faceStart[f + 1];
        float n[3] = {0, 0, 0};
        // Newell's method over the whole polygon (robust for concave and
        // nearly flat faces). In left-handed coordinates this sum points to
        // the side from which the corners run clockwise: the face's front.
        for (std::uint32_t i = b; i < e; ++i) {
            const std::uint32_t va = d.cornerVertex[i];
            // The last corner pairs with the first, closing the polygon. Corners naming a vertex
            // past the end are skipped, so such a face sums only its valid edges.
            const std::uint32_t vb = d.cornerVertex[i + 1 < e ? i + 1 : b];
            if (va >= nv || vb >= nv) continue;
            const D3DVECTOR& p = d.positions[va];
            const D3DVECTOR& q = d.positions[vb];
            n[0] += (p.y - q.y) * (p.z + q.z);
            n[1] += (p.z - q.z) * (p.x + q.x);
            n[2] += (p.x - q.x) * (p.y + q.y);
        }
        Normalize(n);
        c.faceNormal[f] = {n[0], n[1], n[2]};
    }
}

// Six floats per chunk of kChunkFaces faces: min x, y, z, then max x, y, z. The last chunk may be
// short because f1 is clamped to faceCount.
void EnsureChunkBoxes(MeshCache& c, const MeshData& d, int threads) {
    const std::size_t chunks = (c.faceCount + MeshCache::kChunkFaces - 1) / MeshCache::kChunkFaces;
    if (c.chunkBoxes.size() == chunks * 6) return;
    c.chunkBoxes.assign(chunks * 6, 0.0f);
    const std::size_t nv = d.positions.size();
    auto fill = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            // A chunk with no valid vertex keeps lo = 1e30 and hi = -1e30, an inverted box.
            float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
            const std::size_t f1 = std::min(c.faceCount, (k + 1) * MeshCache::kChunkFaces);
            for (std::uint32_t i = d.faceStart[k * MeshCache::kChunkFaces]; i < d.faceStart[f1]; ++i) {
                const std::uint32_t v = d.cornerVertex[i];
                if (v >= nv) continue;
                const float a[3] = {d.positions[v].x, d.positions[v].y, d.positions[v].z};
                for (int j = 0; j < 3; ++j) {
                    lo[j] = std::min(lo[j], a[j]);
                    hi[j] = std::max(hi[j], a[j]);
                }
            }
            std::copy(lo, lo + 3, &c.chunkBoxes[k * 6]);
            std::copy(hi, hi + 3, &c.chunkBoxes[k * 6 + 3]);
        }
    };
    // Threads are used only from 256 chunks up. Thread t fills chunks [t*chunks/n,
    // (t+1)*chunks/n). For example, 300 chunks on 4 threads give 0-75, 75-150, 150-225 and
    // 225-300, with no gaps or overlap.
    const int n = chunks >= 256 ? std::clamp(threads, 1, ThreadPool::Shared().MaxThreads()) : 1;
    ThreadPool::Shared().Run(n, [&](int t) {
        fill(chunks * static_cast<std::size_t>(t) / static_cast<std::size_t>(n),
             chunks * static_cast<std::size_t>(t + 1) / static_cast<std::size_t>(n));
    });
}

// A caller that already holds the entry passes it as known, which skips the map lookup and the
// callback registration. Only a fresh entry registers OnVisualDestroyed, so each visual registers
// once.
MeshCache& SceneRenderer::CacheFor(IDirect3DRMObject* visual, const MeshData& d, std::uint64_t generation,
                                   MeshCache* known) {
    bool inserted = false;
    if (!known) {
        auto it = meshes_.try_emplace(visual);
        known = &it.first->second;
        inserted = it.second;
        if (inserted) visual->AddDestroyCallback(&OnVisualDestroyed, this);
    }
    MeshCache& c = *known;
    const std::size_t faces = d.FaceCount();
    // An identity cache points straight into d's arrays. If those arrays moved, for example after
    // a reallocation, the pointers are stale and the cache must be rebuilt even when the
    // generation and sizes match.
    const bool viewsValid = !c.identity || (c.corners == d.cornerVertex.data() &&
                                            (d.cornerNormal.empty() || c.normals == d.normals.data()));
    if (!inserted && c.generation == generation && c.faceCount == faces &&
        c.cornerCount == d.cornerVertex.size() && c.vertexCount == d.positions.size() && viewsValid)
        return c;
    c.generation = generation;
    c.faceCount = faces;
    c.cornerCount = d.cornerVertex.size();
    c.vertexCount = d.positions.size();
    c.faceNormal.clear();
    c.chunkBoxes.clear();
    const std::size_t nv = d.positions.size();

    DeviceState& st = device_->State();
    // The scan reports whether all faces share one material and the corners are plain, as well as
    // the first colour and material, whether the colour is uniform, and the bounding box.
    const MeshScan scan = ScanMesh(d, std::max(1, st.threads));
    const std::uint32_t firstMaterial = scan.firstMaterial;
    const bool hasNormals = !d.cornerNormal.empty();
    // Identity: the corners index vertices directly, so there is one pair per vertex (pairCount =
    // nv) and no pair tables are built.
    const bool identity = scan.oneMaterial && scan.plainCorners;
    c.identity = identity;
    c.sharedMaterial = firstMaterial;
    if (identity) {
        c.cornerPair.clear();
        c.pairVertex.clear();
        c.pairMaterial.clear();
        c.corners = d.cornerVertex.data();
        c.pairCount = nv;
        if (hasNormals) {
            c.pairNormal.clear();
            c.normals = d.normals.data();
        } else {
            // No normals: each vertex takes the average of its faces' normals.
            EnsureFaceNormals(c, d);
            // Each vertex accumulates the unit normals of the faces using it. A vertex in no face
            // keeps (0, 0, 0).
            c.pairNormal.assign(nv, D3DVECTOR{});
            for (std::size_t f = 0; f < faces; ++f)
                for (std::uint32_t i = d.faceStart[f]; i < d.faceStart[f + 1]; ++i) {
                    D3DVECTOR& n = c.pairNormal[d.cornerVertex[i]];
                    n.x += c.faceNormal[f].x, n.y += c.faceNormal[f].y, n.z += c.faceNormal[f].z;
                }
            c.normals = c.pairNormal.data();
        }
    } else {
        // Pairs: one per distinct (vertex, normal, material) of the corners,
        // found through a chain per vertex (no hashing).
        std::vector<std::uint32_t> head(nv, MeshData::kNoIndex), next;
        std::vector<std::uint32_t> pairNormalIndex;
        c.cornerPair.assign(d.cornerVertex.size(), 0);
        c.pairVertex.clear();
        c.pairMaterial.clear();
        bool needVertexNormals = false;
        for (std::size_t f = 0; f < faces; ++f) {
            const std::uint32_t mat = f < d.faceMaterial.size() ? d.faceMaterial[f] : MeshData::kNoIndex;
            for (std::uint32_t i = d.faceStart[f]; i < d.faceStart[f + 1]; ++i) {
                std::uint32_t v = d.cornerVertex[i];
                if (v >= nv) v = 0;  // out-of-range corners collapse onto vertex 0
                std::uint32_t n = hasNormals ? d.cornerNormal[i] : MeshData::kNoIndex;
                // A normal index past the normals array counts as missing, so that corner falls
                // back to the vertex normal below.
                if (n != MeshData::kNoIndex && n >= d.normals.size()) n = MeshData::kNoIndex;
                needVertexNormals |= n == MeshData::kNoIndex;
                // The guard keeps an empty position list from indexing head.
                std::uint32_t p = nv ? head[v] : MeshData::kNoIndex;
                while (p != MeshData::kNoIndex && !(pairNormalIndex[p] == n && c.pairMaterial[p] == mat))
                    p = next[p];
                if (p == MeshData::kNoIndex) {
                    p = static_cast<std::uint32_t>(c.pairVertex.size());
                    c.pairVertex.push_back(v);
                    c.pairMaterial.push_back(mat);
                    pairNormalIndex.push_back(n);
                    next.push_back(head[v]);
                    head[v] = p;
                }
                c.cornerPair[i] = p;
            }
        }
        // Corners without a normal use the average of the faces around their vertex.
        std::vector<D3DVECTOR> vertexNormal;
        // Face and vertex normals are computed only when some corner has no usable normal of its
        // own.
        if (needVertexNormals) {
            EnsureFaceNormals(c, d);
            vertexNormal.assign(nv, D3DVECTOR{});
            for (std::size_t f = 0; f < faces; ++f)
                for (std::uint32_t i = d.faceStart[f]; i < d.faceStart[f + 1]; ++i) {
                    const std::uint32_t v = d.cornerVertex[i];
                    if (v >= nv) continue;
                    vertexNormal[v].x += c.faceNormal[f].x;
                    vertexNormal[v].y += c.faceNormal[f].y;
                    vertexNormal[v].z += c.faceNormal[f].z;
                }
        }
        c.pairNormal.resize(c.pairVertex.size());
        for (std::size_t p = 0; p < c.pairVertex.size(); ++p) {
            const std::uint32_t n = pairNormalIndex[p];
            // Each pair takes either its given normal or the summed normal of its vertex. Pairs
            // are keyed by the normal index, so equal indices share one result.
            c.pairNormal[p] = n == MeshData::kNoIndex ? vertexNormal[c.pairVertex[p]] : d.normals[n];
        }
        c.corners = c.cornerPair.data();
        c.pairCount = c.pairVertex.size();
        c.normals = c.pairNormal.data();
    }

    // The colour and box come from the scan, so a mesh change that keeps its topology still
    // refreshes them here.
    c.faceColor = scan.firstColor;
    c.uniformColor = scan.oneColor;
    std::copy(scan.boxMin, scan.boxMin + 3, c.boxMin);
    std::copy(scan.boxMax, scan.boxMax + 3, c.boxMax);
    return c;
}

// A null texture means untextured. The entry's mips are rebuilt only when the shared image pointer
// differs from the one they were built from, so a texture whose image object is unchanged reuses
// its mips.
const MipTexture* SceneRenderer::TextureFor(IDirect3DRMTexture* texture) {
    if (!texture) return nullptr;
    auto [it, inserted] = textures_.try_emplace(texture);
    if (inserted) texture->AddDestroyCallback(&OnTextureDestroyed, this);
    TextureEntry& e = it->second;
    std::shared_ptr<const Image> image = texture->SharedImage();
    if (inserted || e.image != image) {
        e.image = image;
        if (image)
            e.mips.Build(*image);
        else
            e.mips.Build(Image{});
    }
    return &e.mips;
}

// Clears are deferred. The rect is first clipped to the surface, and an earlier pending clear is
// flushed so that two clears of different rects or colours both land, in order.
void SceneRenderer::Clear(const Rect& rect, std::uint32_t color) {
    DeviceState& st = device_->State();
    const Rect r = Intersect(rect, Rect{0, 0, st.width, st.height});
    if (r.Empty()) return;
    FlushClear();
    pendingClear_ = {true, r, color};
}

void SceneRenderer::FlushClear() {
    if (!pendingClear_.active) return;
    BeginPendingClear();
    DeviceState& st = device_->State();
    const int threads = std::max(1, std::min(st.threads, ThreadPool::Shared().MaxThreads()));
    const int blocks = static_cast<int>(clean_.dirty.size());
    // Blocks are dealt round-robin: thread t clears t, t+threads, and so on. With 4 threads and 10
    // blocks, thread 1 clears 1, 5 and 9. Starting only min(threads, blocks) workers keeps idle
    // threads from being started.
    ThreadPool::Shared().Run(std::min(threads, blocks), [&](int t) {
        for (int k = t; k < blocks; k += threads) ClearBlock(k);
    });
    pendingClear_.active = false;
}

void SceneRenderer::BeginPendingClear() {
    const Rect& r = pendingClear_.rect;
    // Counts the blocks spanned by rows y0..y1-1. With a shift of 4, y0 = 10 and y1 = 50 give (49
    // >> 4) - (10 >> 4) + 1 = 4 blocks.
    const auto blocks = static_cast<std::size_t>(((r.y1 - 1) >> kBlockShift) - (r.y0 >> kBlockShift) + 1);
    const bool known = clean_.valid && clean_.rect.x0 == r.x0 && clean_.rect.x1 == r.x1 && clean_.rect.y0 == r.y0 &&
                       clean_.rect.y1 == r.y1 && clean_.color == pendingClear_.color && clean_.dirty.size() == blocks;
    // When the rect and colour match the last clear, the dirty ranges are kept, so only columns
    // drawn since then are cleared again. Otherwise every block is marked dirty across the full
    // width.
    if (known) return;
    clean_.valid = true;
    clean_.rect = r;
    clean_.color = pendingClear_.color;
    clean_.dirty.assign(blocks, {r.x0, r.x1});
}

void SceneRenderer::ClearBlock(int block) {
    DeviceState& st = device_->State();
    const Rect& r = clean_.rect;
    auto& columns = clean_.dirty[static_cast<std::size_t>(block)];
    // Only the block's dirty columns are cleared, and the range is reset to empty (0, 0) until
    // MarkDirty widens it again.
    const int x0 = std::max(r.x0, columns.first), x1 = std::min(r.x1, columns.second);
    columns = {0, 0};
    if (x0 >= x1) return;
    // The first and last blocks are trimmed to the rect. With a shift of 4 and y0 = 10, block 0
    // covers rows 10..15 and block 1 covers rows 16..31.
    const int y0 = std::max(r.y0, ((r.y0 >> kBlockShift) + block) << kBlockShift);
    const int y1 = std::min(r.y1, ((r.y0 >> kBlockShift) + block + 1) << kBlockShift);
    ClearRows(st.color.data(), st.depth.data(), st.width, x0, x1, y0, y1, clean_.color);
}

// Widens a block's dirty range to the union with the drawn columns. An empty drawn range changes
// nothing, and an empty stored range is simply replaced.
void SceneRenderer::MarkDirty(int block, std::pair<int, int> columns) {
    if (columns.first >= columns.second) return;
    auto& d = clean_.dirty[static_cast<std::size_t>(block)];
    if (d.first >= d.second)
        d = columns;
    else
        d = {std::min(d.first, columns.first), std::max(d.second, columns.second)};
}

// Collects what the shared scene walk finds: lights, meshes and decals, each
// with the appearance its frames hand down.
struct SceneRenderer::Collector {
    SceneRenderer& r;

    void EnterFrame(IDirect3DRMFrame* frame, const Mat4& world) {
        // A frame inherits its parent's appearance, or the default at the root.
        Appearance appearance = r.appearances_.empty() ? Appearance{} : r.appearances_.back();
        switch (frame->GetMaterialMode()) {
        case D3DRMMATERIAL_FROMFRAME: {
            RefPtr<IDirect3DRMTexture> texture;
            frame->GetTexture(texture.Put());
            appearance = {true, frame->GetColor(), texture.Get()};  // the frame keeps it alive
            break;
        }
        case D3DRMMATERIAL_FROMMESH:
            // From the mesh: the default appearance means the mesh's own colours and textures
            // apply below this frame.
            appearance = Appearance{};
            break;
        default:  // from the parent: keep what came down
            break;
        }
        r.appearances_.push_back(appearance);
        // A frame shown as a visual: its edits do not reach the scene's
        // generation, so the record keeps its own.
        if (!r.path_.empty() && frame->Parent() != r.path_.back())
            r.lastWalk_.frames.emplace_back(frame, frame->Generation());
        r.path_.push_back(frame);
        // Each light is stored with the world matrix of the frame holding it; AddLight reads its
        // position and direction from that matrix.
        for (const RefPtr<IDirect3DRMLight>& l : frame->Lights()) r.walkLights_.push_back({l.Get(), world});
    }
    void LeaveFrame(IDirect3DRMFrame*) {
        r.appearances_.pop_back();
        r.path_.pop_back();
    }
    // Uses the appearance of the innermost frame entered so far.
    void Visual(IDirect3DRMVisual* visual, IDirect3DRMFrame* holder, const Mat4& world) {
        const Appearance& appearance = r.appearances_.back();
        // The exact type first: a scene holds thousands of builders and
        // meshes, and the same type_info object proves the type for far less
        // than a cast searching the hierarchy (which still finds the rest).
        const std::type_info& type = typeid(*visual);
        auto* b = &type == &typeid(IDirect3DRMMeshBuilder) ? static_cast<IDirect3DRMMeshBuilder*>(visual)
                  : &type == &typeid(IDirect3DRMMesh)      ? nullptr
                                                         : dynamic_cast<IDirect3DRMMeshBuilder*>(visual);
        auto* m = b ? nullptr
                  : &type == &typeid(IDirect3DRMMesh) ? static_cast<IDirect3DRMMesh*>(visual)
                                                    : dynamic_cast<IDirect3DRMMesh*>(visual);
        // Builders are tried before meshes. A visual that is neither but is a texture becomes a
        // decal at the world translation, and any other visual is ignored. The last field is the
        // light set, filled in by BuildLightSets.
        if (b)
            r.items_.push_back({b, true, &b->Data(), b->Generation(), holder, world, appearance, 0});
        else if (m)
            r.items_.push_back({m, false, &m->Data(), m->Generation(), holder, world, appearance, 0});
        else if (auto* t = dynamic_cast<IDirect3DRMTexture*>(visual))
            r.decals_.push_back({t, {world.m[3][0], world.m[3][1], world.m[3][2]}});
    }
};

bool SceneRenderer::LastWalkHolds(IDirect3DRMFrame* scene, const Mat4& sceneWorld) const {
    const WalkRecord& w = lastWalk_;
    // The scene matrix is compared element by element with float equality, so any change forces a
    // full walk.
    if (!w.valid || w.scene != scene || !std::equal(&sceneWorld.m[0][0], &sceneWorld.m[0][0] + 16, &w.sceneWorld.m[0][0]))
        return false;
    // In walk order: taking a frame out bumps the frames above it, which come
    // earlier in the list, so the check stops before reaching a frame that
    // may since have been destroyed.
    for (const auto& [frame, generation] : w.frames)
        if (frame->Generation() != generation) return false;
    return true;
}

void SceneRenderer::CollectScene(IDirect3DRMFrame* scene, const Mat4& sceneWorld) {
    if (LastWalkHolds(scene, sceneWorld)) {
        // Nothing took a generation since: no visual changed either.
        if (lastWalk_.latest == registry::LatestGeneration()) return;
        // The same visuals in the same places; only their contents may have
        // changed (a builder also applies its pending edits here).
        constexpr std::size_t kAhead = 8;  // visuals whose objects are asked for ahead
        // Re-reads each item's data pointer and generation and queues the index of each item whose
        // generation changed. itemsStamp_ still advances so that users of the items see a new
        // state.
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (i + kAhead < items_.size()) {
                const DrawItem& ahead = items_[i + kAhead];
                if (ahead.builder)
                    PrefetchObject(static_cast<const IDirect3DRMMeshBuilder*>(ahead.visual));
                else
                    PrefetchObject(static_cast<const IDirect3DRMMesh*>(ahead.visual));
            }
            DrawItem& item = items_[i];
            const std::uint64_t before = item.generation;
            if (item.builder) {
                auto* b = static_cast<IDirect3DRMMeshBuilder*>(item.visual);
                item.data = &b->Data();
                item.generation = b->Generation();
            } else {
                auto* m = static_cast<IDirect3DRMMesh*>(item.visual);
                item.data = &m->Data();
                item.generation = m->Generation();
            }
            if (item.generation != before) changedItems_.push_back(i);
        }
        lastWalk_.latest = registry::LatestGeneration();
        ++itemsStamp_;
        return;
    }
    // Full walk: everything gathered by Collector is reset, and the record starts with the scene
    // frame and its generation, so LastWalkHolds checks the scene first.
    ++itemsStamp_;
    itemsRewalked_ = true;
    items_.clear();
    decals_.clear();
    walkLights_.clear();
    appearances_.clear();
    path_.clear();
    lastWalk_.frames.assign(1, {scene, scene->Generation()});
    Collector collector{*this};
    walk_.Run(scene, sceneWorld, collector);
    lastWalk_.scene = scene;
    lastWalk_.sceneWorld = sceneWorld;
    lastWalk_.valid = true;
    lastWalk_.latest = registry::LatestGeneration();
}

void SceneRenderer::AddLight(IDirect3DRMLight* l, const Mat4& world) {
    SceneLight sl;
    sl.light = l;
    LightSource& s = sl.source;
    const D3DRMLIGHTTYPE type = l->GetType();
    s.type = static_cast<int>(type);
    ColorToFloat(l->GetColor(), s.color);
    // Row 3 of the world matrix is the light's position and row 2 its z axis, used as the
    // direction.
    s.position[0] = world.m[3][0];
    s.position[1] = world.m[3][1];
    s.position[2] = world.m[3][2];
    s.direction[0] = world.m[2][0];
    s.direction[1] = world.m[2][1];
    s.direction[2] = world.m[2][2];
    Normalize(s.direction);
    s.range = l->GetRange();
    s.attenuation[0] = l->GetConstantAttenuation();
    s.attenuation[1] = l->GetLinearAttenuation();
    s.attenuation[2] = l->GetQuadraticAttenuation();
    // The cone angles are full angles, so their halves are used. An umbra of 1.0 radian gives
    // cosUmbra = cos(0.5), about 0.878. Taking the larger of umbra and penumbra keeps cosPenumbra
    // <= cosUmbra.
    s.cosUmbra = std::cos(std::max(0.0f, l->GetUmbra()) * 0.5f);
    s.cosPenumbra = std::cos(std::max(l->GetUmbra(), l->GetPenumbra()) * 0.5f);
    sl.enableFrame = l->EnableFrame();
    sl.parallelPoint = type == D3DRMLIGHT_PARALLELPOINT;
    lights_.push_back(sl);
}

void SceneRenderer::BuildLightSets(const float eye[3], bool mono, bool unlit) {
    bool shared = true;
    // One set serves every item unless some light is limited to a frame or is parallel-point.
    // Either makes the lighting depend on the item, so each item then gets its own set.
    for (const SceneLight& l : lights_) shared &= !l.enableFrame && !l.parallelPoint;
    const std::size_t sets = shared ? 1 : std::max<std::size_t>(1, items_.size());
    // The vector only grows; sets are reused and refilled each frame.
    if (lightSets_.size() < sets) lightSets_.resize(sets);
    for (std::size_t i = 0; i < sets; ++i) {
        LightSet& set = lightSets_[i];
        set.lights.clear();
        set.ambient[0] = set.ambient[1] = set.ambient[2] = 0;
        set.eye[0] = eye[0], set.eye[1] = eye[1], set.eye[2] = eye[2];
        set.mono = mono;
        set.unlit = unlit;
        const DrawItem* item = shared || items_.empty() ? nullptr : &items_[i];
        for (const SceneLight& l : lights_) {
            // A light with an enable frame lights only items whose holder frame lies at or under
            // that frame.
            if (l.enableFrame && item && !IsUnder(item->holder, l.enableFrame)) continue;
            if (l.source.type == D3DRMLIGHT_AMBIENT) {
                for (int k = 0; k < 3; ++k) set.ambient[k] += l.source.color[k];
                continue;
            }
            LightSource s = l.source;
            if (l.parallelPoint) {
                // Parallel rays from the light towards the visual's origin.
                s.type = D3DRMLIGHT_DIRECTIONAL;
                if (item) {
                    s.direction[0] = item->world.m[3][0] - s.position[0];
                    s.direction[1] = item->world.m[3][1] - s.position[1];
                    s.direction[2] = item->world.m[3][2] - s.position[2];
                    Normalize(s.direction);
                }
            }
            set.lights.push_back(s);
        }
        // In mono mode the ambient colour becomes its luminance on all three channels.
        if (mono) {
            const float a = Luminance(set.ambient);
            set.ambient[0] = set.ambient[1] = set.ambient[2] = a;
        }
    }
    for (std::size_t i = 0; i < items_.size(); ++i) items_[i].lightSet = shared ? 0 : static_cast<int>(i);
}

DWORD SceneRenderer::Render(IDirect3DRMViewport& viewport, IDirect3DRMFrame* scene) {
    DeviceState& st = device_->State();
    // No scene, or no view matrix from the viewport, draws nothing and returns 0.
    if (!scene || !viewport.ViewMatrix(view_.m)) return 0;
    // viewStamp_ advances only when the view matrix changes bytewise.
    if (std::memcmp(view_.m, lastView_.m, sizeof view_.m) != 0) {
        lastView_ = view_;
        ++viewStamp_;
    }
    const ThreadPool::Burst burst(ThreadPool::Shared());
    if (st.threads > 1) ThreadPool::Shared().Prewake();

    // The retained-mode engine's own render states; locked ones keep their
    // forced values.
    D3DRenderStates& rs = st.d3d->States();
    // The states are set and then read back: a locked state keeps its forced value, and that value
    // is what the settings use.
    rs.Set(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
    rs.Set(D3DRENDERSTATE_ZENABLE, 1);
    rs.Set(D3DRENDERSTATE_ZWRITEENABLE, 1);
    rs.Set(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    StageSettings& set = settings_;
    set.cull = static_cast<int>(rs.Get(D3DRENDERSTATE_CULLMODE));
    set.basePixel = PixelState{};
    set.basePixel.zTest = rs.Get(D3DRENDERSTATE_ZENABLE) != 0;
    set.basePixel.zWrite = rs.Get(D3DRENDERSTATE_ZWRITEENABLE) != 0;
    set.basePixel.zFunc = static_cast<int>(rs.Get(D3DRENDERSTATE_ZFUNC));
    const bool mono = GetSoftwareDriver(st.driver).colorModel == D3DCOLOR_MONO;
    set.basePixel.shades = mono ? static_cast<int>(st.shades) : 0;
    set.basePixel.dither = st.dither != 0;
    set.basePixel.filter = static_cast<int>(st.textureQuality);
    const DWORD shadeMode = st.quality & D3DRMSHADE_MASK;
    set.fillMode = st.quality & D3DRMFILL_MASK;
    set.lit = (st.quality & D3DRMLIGHT_MASK) == D3DRMLIGHT_ON;
    set.flat = shadeMode == D3DRMSHADE_FLAT;
    // Phong needs lighting on, Phong shading and solid fill. Any other lit, non-flat mode lights
    // per pair.
    set.phong = set.lit && shadeMode == D3DRMSHADE_PHONG && set.fillMode == D3DRMFILL_SOLID;
    set.pairLit = set.lit && !set.flat && !set.phong;
    set.cullWire = (device_->GetWireframeOptions() & D3DRMWIREFRAME_CULL) != 0;

    D3DRMMATRIX4D sceneWorld;
    scene->WorldMatrix(sceneWorld);
    CollectScene(scene, Mat4::From(&sceneWorld[0][0]));
    // Lights are read afresh: their own settings are not part of any frame.
    lights_.clear();
    for (const WalkLight& l : walkLights_) AddLight(l.light, l.world);

    float eye[3] = {0, 0, 0};
    if (IDirect3DRMFrame* camera = viewport.Camera()) {
        D3DRMMATRIX4D cam;
        camera->WorldMatrix(cam);
        eye[0] = cam[3][0], eye[1] = cam[3][1], eye[2] = cam[3][2];
    }
    BuildLightSets(eye, mono, !set.lit);

    Rect viewRect{viewport.GetX(), viewport.GetY(),
                  viewport.GetX() + static_cast<int>(viewport.GetWidth()),
                  viewport.GetY() + static_cast<int>(viewport.GetHeight())};
    viewRect = Intersect(viewRect, Rect{0, 0, st.width, st.height});
    if (viewRect.Empty()) return 0;
    const Rect& pending = pendingClear_.rect;
    // A pending clear of exactly the view rect stays pending through drawing. A clear of any other
    // rect is carried out first.
    if (pending.x0 != viewRect.x0 || pending.x1 != viewRect.x1 || pending.y0 != viewRect.y0 ||
        pending.y1 != viewRect.y1)
        FlushClear();
    // Batches stand in for their meshes while the frame is drawn; the
    // walk's items come back even if drawing throws.
    struct Standing {
        std::vector<DrawItem>& items;
        std::vector<DrawItem>& batched;
        const bool on;
        ~Standing() {
            // The destructor swaps back, so items_ holds the walk's items again even if drawing
            // throws.
            if (on) items.swap(batched);
        }
    } standing{items_, batchedItems_, BatchSmallItems()};
    if (standing.on) items_.swap(batchedItems_);
    // Decals are drawn after all items, over them.
    const DWORD drawn = DrawItems(viewRect);
    for (const DecalItem& decal : decals_) DrawDecal(decal, viewport, viewRect);
    return drawn;
}

}  // namespace raster
