#pragma once
// Draws a frame hierarchy through a viewport into its device's surface:
// walks the frames (transforms, material modes, lights with enable frames,
// visuals: mesh builders, meshes, frames used as visuals, decals), lights
// the vertices, and rasterizes the faces with every thread of the pool:
// opaque scenes of many meshes as one run of meshes per thread merged by
// depth, others in batches whose triangles are binned by rows.
//
// Per-visual caches (corner-to-vertex pairing, normals) are keyed by the
// visual and its generation and dropped when the visual is destroyed; the
// per-frame buffers only grow, so a warm frame allocates nothing.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/Object.h"
#include "engine/core/SceneWalk.h"
#include "engine/raster/Lighting.h"
#include "engine/raster/Mat4.h"
#include "engine/raster/MipTexture.h"
#include "engine/raster/Raster.h"
#include "engine/raster/SceneRendererStages.h"

class IDirect3DRMDevice;
class IDirect3DRMFrame;
class IDirect3DRMTexture;
class IDirect3DRMViewport;
class IDirect3DRMLight;
struct Image;
struct MeshData;

namespace raster {

// Geometry derived once per visual generation.
struct MeshCache {
    std::uint64_t generation = ~std::uint64_t{0};
    std::size_t faceCount = 0, cornerCount = 0, vertexCount = 0;
    // Each face corner uses one (vertex, normal, material) pair; vertices are
    // transformed and lit once per pair. When every corner's normal is its
    // vertex's own (or there are no normals) and all faces share a material,
    // the pairs are the vertices themselves and the views below point into
    // the mesh data: a large mesh then costs no copies at all.
    bool identity = false;
    const std::uint32_t* corners = nullptr;  // pair of each corner
    std::size_t pairCount = 0;
    const D3DVECTOR* normals = nullptr;      // per pair, model space, any length
    std::uint32_t sharedMaterial = 0;        // identity pairing: the one material
    // Every face has the same colour (faces past the colour table are white).
    bool uniformColor = false;
    D3DCOLOR faceColor = 0xFFFFFFFFu;        // that colour
    std::vector<std::uint32_t> cornerPair;
    std::vector<std::uint32_t> pairVertex;
    std::vector<std::uint32_t> pairMaterial;
    std::vector<D3DVECTOR> pairNormal;
    // Model-space unit face normals (zero if degenerate); filled on demand.
    std::vector<D3DVECTOR> faceNormal;
    float boxMin[3] = {0, 0, 0}, boxMax[3] = {0, 0, 0};
    // Boxes of consecutive runs of kChunkFaces faces, for picking; on demand.
    static constexpr std::uint32_t kChunkFaces = 128;
    std::vector<float> chunkBoxes;  // 6 floats per chunk

    std::uint32_t PairVertex(std::size_t p) const {
        return identity ? static_cast<std::uint32_t>(p) : pairVertex[p];
    }
    std::uint32_t PairMaterial(std::size_t p) const { return identity ? sharedMaterial : pairMaterial[p]; }
};

// Turns the merging of small meshes into batches off or back on (tests
// compare both).
void EnableSmallMeshBatching(bool enabled);

// Fills cache.faceNormal if it is empty (not thread-safe: call before the
// face stage).
void EnsureFaceNormals(MeshCache& cache, const MeshData& data);
// Fills cache.chunkBoxes if empty, on up to `threads` threads of the pool.
void EnsureChunkBoxes(MeshCache& cache, const MeshData& data, int threads);

class SceneRenderer {
public:
    explicit SceneRenderer(IDirect3DRMDevice* device);
    ~SceneRenderer();

    // Draws `scene` through the viewport; returns the triangles rasterized.
    DWORD Render(IDirect3DRMViewport& viewport, IDirect3DRMFrame* scene);
    // Fills the rectangle with a colour and resets its depth to 1. The fill
    // is deferred: the next render that draws exactly that rectangle clears
    // each block of rows just before drawing into it, while the rows are in
    // the thread's cache; anything else that reads the surface first calls
    // FlushClear.
    void Clear(const Rect& rect, std::uint32_t color);
    // Does a deferred clear now, if one is waiting.
    void FlushClear();
    // Something outside the renderer may have written the surface: the next
    // clear fills the whole rectangle again.
    void SurfaceWritten() { clean_.valid = false; }

    // The cache of a visual's geometry, built or refreshed as needed (also
    // used by picking). `known` is the visual's cache when the caller already
    // has it, which saves the lookup.
    MeshCache& CacheFor(IDirect3DRMObject* visual, const MeshData& data, std::uint64_t generation,
                        MeshCache* known = nullptr);

    // The last render's triangles, per thread that drew them.
    const std::vector<std::uint64_t>& TrianglesByThread() const { return drawnPerThread_; }
    // Batches of small meshes built (or rebuilt) so far.
    std::uint64_t BatchesBuilt() const { return batchesBuilt_; }

private:
    // What a frame under D3DRMMATERIAL_FROMFRAME hands down to the faces it
    // shows: its colour, and its texture when it has one.
    struct Appearance {
        bool fromFrame = false;
        D3DCOLOR color = 0xFFFFFFFFu;
        IDirect3DRMTexture* texture = nullptr;
    };
    struct DrawItem {
        IDirect3DRMObject* visual;
        bool builder;  // a mesh builder, else a mesh
        const MeshData* data;
        std::uint64_t generation;
        IDirect3DRMFrame* holder;
        Mat4 world;
        Appearance appearance;
        int lightSet;
    };
    struct DecalItem {
        IDirect3DRMTexture* texture;
        float position[3];
    };
    struct SceneLight {
        IDirect3DRMLight* light;
        LightSource source;
        IDirect3DRMFrame* enableFrame;
        bool parallelPoint;
    };
    struct TextureEntry {
        std::shared_ptr<const Image> image;
        MipTexture mips;
    };

    struct WalkLight {
        IDirect3DRMLight* light;
        Mat4 world;
    };
    // What the last walk depended on: a scene whose frames have not changed
    // since (their generations cover transforms, hierarchy, lights, visuals
    // and appearance of a whole subtree; a frame shown as a visual is covered
    // by its own) shows the same meshes, lights and decals, so redrawing it
    // (every click in the editor) skips the walk.
    struct WalkRecord {
        bool valid = false;
        IDirect3DRMFrame* scene = nullptr;
        Mat4 sceneWorld;
        // The scene and every frame shown as a visual, with its generation.
        std::vector<std::pair<IDirect3DRMFrame*, std::uint64_t>> frames;
        // The process's latest generation once the items were read.
        std::uint64_t latest = 0;
    };

    // Runs of small, plain meshes merged in world space (see
    // SceneRendererBatch.cpp), each with the items it was built from.
    struct Member {
        IDirect3DRMObject* visual;
        std::uint64_t generation;
        Mat4 world;
    };
    struct SmallBatch {
        RefPtr<IDirect3DRMMeshBuilder> builder;
        std::vector<Member> members;
        std::size_t first = 0;  // the item of its first member
        // Whether it was built from exactly these, in this order.
        bool Holds(const std::vector<Member>& run) const;
    };
    // Fills the batch's builder from its members' items, counting it.
    void BuildBatch(SmallBatch& batch);
    std::vector<SmallBatch> batches_;
    std::vector<DrawItem> batchedItems_;  // items_ with each run replaced by its batch
    std::uint64_t itemsStamp_ = 0;        // moves on whenever items_ may have changed
    std::uint64_t batchedStamp_ = ~std::uint64_t{0};
    // Since the batches were made: whether the scene was walked again, and
    // else the items whose contents changed.
    bool itemsRewalked_ = true;
    std::vector<std::size_t> changedItems_;
    // Per item: its batch (negative: drawn as it is) and its place in
    // batchedItems_.
    std::vector<int> itemBatch_;
    std::vector<std::size_t> itemDraw_;
    std::size_t rebuilt_ = 0;  // batches built afresh for this frame
    std::uint64_t batchesBuilt_ = 0;
    int churnFrames_ = 0;      // frames in a row that rebuilt most batches
    int churnPause_ = 0;       // frames still drawn without batches
    // Whether item `index` may join a batch: small, plain, not mirrored.
    bool Batchable(std::size_t index);
    struct PlainVerdict {
        IDirect3DRMObject* visual = nullptr;
        std::uint64_t generation = 0;
        bool plain = false;
    };
    std::vector<PlainVerdict> plainKnown_;  // by item index
    // Brings batchedItems_ up to date; false when the scene is drawn as it is.
    bool BatchSmallItems();
    // Rebuilds only the batches whose meshes changed; false when the runs
    // themselves change (a mesh joins or leaves them).
    bool UpdateChangedBatches();
    void RegroupBatches();
    void DropBatches();

    struct Collector;
    // Fills items_, decals_ and walkLights_ by walking the scene, or keeps
    // them from the last walk when nothing it depended on has changed.
    void CollectScene(IDirect3DRMFrame* scene, const Mat4& sceneWorld);
    bool LastWalkHolds(IDirect3DRMFrame* scene, const Mat4& sceneWorld) const;
    void AddLight(IDirect3DRMLight* light, const Mat4& world);
    void BuildLightSets(const float eye[3], bool mono, bool unlit);
    // Draws items_ in batches; returns the triangles drawn.
    DWORD DrawItems(const Rect& viewRect);
    // Makes a mesh ready to draw but for its placement; false when it has
    // nothing to draw.
    bool PrepareJob(std::size_t index, MeshJob* job);
    // PrepareJob without touching shared state, so that threads may prepare
    // different items at once: the item's cache from the last frame must
    // still hold, and it must need no texture or new face normals (else
    // kSerial). Its materials go to `table`, its materialBase relative to it.
    enum class Prepared { kJob, kEmpty, kSerial };
    Prepared PrepareAlone(std::size_t index, MeshJob* job, std::vector<MaterialParams>& table) const;
    Prepared KnownCacheReady(std::size_t index) const;  // kJob: ready to prepare anywhere
    struct KnownCacheEntry;
    // The job of item `index` with its cache, lights, colour and materials
    // (appended to `table`).
    void FillJob(std::size_t index, const KnownCacheEntry& known, MeshJob* job,
                 std::vector<MaterialParams>& table) const;
    // Decides whether the job's Gouraud triangles are binned ready.
    void FinishJob(MeshJob* job) const;
    // Places a prepared mesh in the view (its matrices); marks it culled and
    // returns false when its box lies wholly outside the view. Touches only
    // the job, so threads may place different jobs at once.
    bool PlaceJob(MeshJob& job) const;
    // The cache item `index` had in the last frame, if it shows the same visual.
    MeshCache* KnownCache(std::size_t index) const;
    static void PrefetchJob(const MeshJob& job);
    void PrefetchItems(std::size_t near, std::size_t far) const;
    void TransformBatch(std::size_t pairs, int threads);
    // The vertex stage for the batch's pairs [from, to).
    void TransformPairs(std::size_t from, std::size_t to);
    // A large batch's vertex stage and binning go in this many pieces a
    // thread.
    static constexpr int kPiecesPerThread = 4;
    // Draws every item on the calling thread alone.
    void DrawOneByOne(const Surface& surface, const Rect& viewRect);
    // Places, transforms and draws jobs_ (their bases set), splitting large
    // meshes over the threads.
    void DrawPlacedHere(std::size_t pairs, std::size_t faces, const Surface& surface, const Rect& viewRect,
                        int threads);

    // One thread's share of a batch prepared on every thread (see
    // SceneRendererShared.cpp): items [first, last) of the batch.
    struct alignas(64) PrepareShare {  // a cache line of its own per thread
        std::size_t first = 0, last = 0;
        std::vector<MaterialParams> materials;  // its jobs' own materials
        std::size_t materialOffset = 0;         // where they went in materials_
        std::size_t pairBase = 0, faceBase = 0;  // its first job's place in the batch
        std::vector<std::size_t> serial;         // its items left to PrepareJob
        bool unready = false;                    // a job of it is not smoothReady
    };
    std::vector<PrepareShare> prepareShares_;
    std::vector<std::pair<std::size_t, std::size_t>> jobCounts_;  // pairs and faces per slot
    // Draws the batch of items from `first` with every thread preparing;
    // returns the item after the batch.
    std::size_t DrawSharedBatch(std::size_t first, const Surface& surface, const Rect& viewRect, int threads);
    // Gives a job its place in the batch after those of *pairs and *faces.
    static void SetJobBase(MeshJob& job, const PrepareShare& share, std::size_t* pairs, std::size_t* faces);
    void TransformAndBinShares(const Rect& viewRect, int threads);
    void DrawByBands(const Surface& surface, const Rect& viewRect, int threads);
    void PrepareBins(const Rect& viewRect, int shares);
    // The bins of one share of the binning, emptied.
    std::vector<TriangleRef>* EmptyShare(int share);
    void BinTriangles(std::size_t faces, const Rect& viewRect, int threads);
    // cost: the batch's pairs plus faces.
    void TransformAndBin(std::size_t cost, const Rect& viewRect, int threads);
    // Bins the triangles of the batch's faces [from, to) into share[block];
    // returns how many will be drawn whole.
    std::uint64_t BinFaces(std::size_t from, std::size_t to, const Rect& viewRect,
                           std::vector<TriangleRef>* share);
    // The same for faces [f0, f1) of one job (not culled).
    std::uint64_t BinJob(const MeshJob& job, std::size_t f0, std::size_t f1, const Rect& viewRect,
                         std::vector<TriangleRef>* share);
    void DrawBins(const Surface& surface, const Rect& viewRect, int threads);
    void DrawDecal(const DecalItem& decal, IDirect3DRMViewport& viewport, const Rect& viewRect);

    // Where an item's box lands on screen, kept with what it was computed
    // from (its matrix, the view it was seen through and the box itself), so
    // that a scene redrawn unchanged need not project every box again.
    struct RowReach {
        Mat4 world;
        float boxMin[3] = {}, boxMax[3] = {};
        std::uint64_t viewStamp = 0;  // none yet: the renderer's stamps start at 1
        float ylo = 0, yhi = 0;  // rows its corners reach (not finite: unknown)
        signed char insideClip = -1;  // whether wholly inside the clip volume; -1 not yet known

        // Whether it was computed from exactly these.
        bool From(const Mat4& w, const float lo[3], const float hi[3], std::uint64_t stamp) const {
            return viewStamp == stamp && std::memcmp(world.m, w.m, sizeof w.m) == 0 &&
                   std::memcmp(boxMin, lo, sizeof boxMin) == 0 && std::memcmp(boxMax, hi, sizeof boxMax) == 0;
        }
    };

    // Opaque scenes on several threads (see SceneRendererSplit.cpp): each
    // thread draws its own contiguous run of the items mesh by mesh, the
    // first into the surface and the others into buffers of their own, which
    // are then merged into the surface by depth. Drawing by rows (below)
    // uses the same shares, each for one band of rows.
    struct alignas(64) SplitShare {
        std::size_t first = 0, next = 0, last = 0;  // its items, and those still to draw
        double cpuSeconds = 0;  // spent drawing them
        double faceCost = 1;    // per face, smoothed (see RateSplitShares)
        VertexBuffers vertices;
        std::vector<MaterialParams> materials;
        std::vector<const MipTexture*> textures;
        std::vector<std::uint32_t> color;  // its own buffers (not for the first)
        std::vector<float> depth;          // infinite where nothing is drawn
        Surface surface;
        std::vector<std::pair<int, int>> spans;  // per block of the view: columns drawn
        bool wholeView = false;                  // a clipped mesh: every column of every block
        bool started = false;                    // a thread has begun drawing it this frame
        bool direct = false;                     // drawn onto the surface, not merged
        std::uint64_t drawn = 0;
        // Drawing by rows: its strips of the view [strip0, strip1); items
        // whose box was known, and those of them it had to draw.
        int strip0 = 0, strip1 = 0;
        std::size_t tested = 0, reached = 0;
        std::vector<RowReach> rowReach;  // per item, from the frames before
        // Per strip of the view, as differences from the strip before: the
        // faces of the items it drew, each item's spread over the strips its
        // box reaches within the band (how its cost lies over the rows).
        std::vector<double> stripFaces;
    };
    std::vector<SplitShare> splitShares_;
    // How many leading runs are wholly drawn onto the surface (the first
    // draws onto it; a later one does when it starts after all before it).
    std::atomic<int> splitOnSurface_{0};
    std::vector<double> splitCost_;  // cost of the items before each item
    struct {
        std::size_t items = 0;
        int threads = 0;
    } lastSplit_;  // the scene the shares' face costs were measured on
    void RateSplitShares(int threads);
    // Scenes of fewer items, or with an item of more than 1/(kSplitLargest
    // * threads) of the faces, are drawn in batches.
    static constexpr std::size_t kSplitItems = 64, kSplitLargest = 4;
    // Gives each thread its run of the items; false when the scene is better
    // drawn in batches.
    bool PlanSplit(int threads);
    // Whether every pixel write is a plain depth-tested overwrite, so that
    // drawing in parts and merging by depth gives the same frame.
    bool SplitDrawable() const;
    void DrawSplit(const Surface& surface, const Rect& viewRect, int threads);
    void PrepareSplitShares(const Surface& surface, const Rect& viewRect, int threads);
    // Draws share s's items on until one needs the serial preparation,
    // marking the columns it draws in each block.
    void DrawShareItems(SplitShare& s, const Rect& viewRect);
    // Per block of the view, the thread that clears and merges it.
    std::vector<int> splitOwner_;
    int splitOwnerThreads_ = 0;
    // Gives each block to the share that drew the most of its columns (on a
    // tie, blocks alternate between threads).
    void OwnBlocks(int threads);
    // Does the pending clear, each block on its owner's thread.
    void ClearOwnedBlocks(int blocks, int threads);
    // Adds the runs' columns to the surface's dirty columns when it holds a
    // clear of the view, else forgets what it held.
    void KeepCleanColumns(const Rect& view, int blocks, int threads);
    // PrepareJob into the share's tables, touching nothing shared: kSerial
    // when the item first needs ResolveSerial.
    Prepared PrepareInShare(std::size_t index, MeshJob* job, SplitShare& s) const;
    // Brings item `index`'s cache, face normals and textures up to date.
    void ResolveSerial(std::size_t index);
    const MipTexture* KnownTexture(IDirect3DRMTexture* texture) const;
    // Adds the mesh's columns, within `drawn`, to the share's spans.
    void MarkShareDrawn(SplitShare& s, const MeshJob& job, const Rect& viewRect, const Rect& drawn) const;

    // Opaque scenes of many items by bands of rows (SceneRendererRows.cpp):
    // each thread owns whole blocks of rows and draws every item that can
    // reach them, so no pixel is drawn twice and nothing is merged.
    struct RowPlan {
        int threads = 0;
        std::vector<double> stripCost;  // CPU seconds per strip of the view, smoothed (0: unknown)
        double overlap = 0;             // items drawn per item, summed over the threads
        double imbalance = 0;           // the costliest band's cost over an equal share
        std::vector<int> cut;           // the bands' first strips, then the strip count
        int framesByItems = 0;          // frames drawn by runs of items since the last by rows
        std::vector<int> blockOwner;    // the share that clears each block of the view; -1: cleared first
    } rows_;
    // Above this overlap most items reach every band: runs of items do less work.
    static constexpr double kRowsOverlap = 1.5;
    // Above this the bands cannot share the work evenly (it lies in a few
    // rows): runs of items share it by items instead.
    static constexpr double kRowsImbalance = 1.4;
    static constexpr int kRowsRetry = 32;
    // Bands start and end at strips of 1 << kStripShift rows of the view.
    static constexpr int kStripShift = 3;
    bool UseRows(int threads);
    void PlanRows(int strips, int threads);
    // Cuts the strips into bands of about equal cost (rows_.cut); returns
    // the costliest band's cost over an equal share.
    double CutStrips(int threads);
    void RateRows(int threads);
    // Adds a drawn item's faces to the share's strips it reaches (all of
    // the band when its box is not known).
    static void NoteStripFaces(SplitShare& s, const Rect& viewRect, const RowReach* reach, std::size_t faces);
    void OwnRowBlocks(const Rect& viewRect, int blocks, int threads, bool clear);
    void DrawRows(const Surface& surface, const Rect& viewRect, int threads);
    void DrawRowItems(SplitShare& s, const Rect& viewRect, const Rect& rows);
    // Whether item `index`'s box, as its cache knew it, projects wholly
    // above or below `rows` (false when unknown or not wholly in front).
    bool MissesRows(std::size_t index, const Rect& rows, bool* known, RowReach& reach) const;
    void MeasureRowReach(const DrawItem& item, const KnownCacheEntry& k, RowReach& reach) const;
    // Takes share s's pixels of one block of the view where they are no
    // deeper than the surface's, and empties its buffers there again.
    static void MergeBlock(SplitShare& s, const Surface& surface, const Rect& viewRect, int block);
    const MipTexture* TextureFor(IDirect3DRMTexture* texture);
    static void OnVisualDestroyed(IDirect3DRMObject* object, void* arg);
    static void OnTextureDestroyed(IDirect3DRMObject* object, void* arg);

    IDirect3DRMDevice* device_;
    std::unordered_map<IDirect3DRMObject*, MeshCache> meshes_;
    std::unordered_map<IDirect3DRMTexture*, TextureEntry> textures_;

    // Per-render state, reused from frame to frame.
    Mat4 view_;
    std::uint64_t viewStamp_ = 1;  // moves on whenever view_ changes
    Mat4 lastView_;
    StageSettings settings_;
    scene::SceneWalk walk_;
    std::vector<Appearance> appearances_;  // one per frame on the walk's path
    std::vector<IDirect3DRMFrame*> path_;  // the frames on the walk's path
    WalkRecord lastWalk_;
    std::vector<WalkLight> walkLights_;
    std::vector<DrawItem> items_;
    std::vector<DecalItem> decals_;
    std::vector<SceneLight> lights_;
    std::vector<LightSet> lightSets_;
    // Each item's cache in the last frame, by item index: scenes are mostly
    // walked in the same order from frame to frame, so the map lookup (a
    // cache miss or two per visual) is skipped. Cleared when a visual goes.
    struct KnownCacheEntry {
        IDirect3DRMObject* visual = nullptr;
        MeshCache* cache = nullptr;
        // The mesh data the cache was last found valid for. When the visual
        // still matches it, the cache is used without being read here: the
        // threads read it as they draw, so its memory waits are theirs.
        std::uint64_t generation = 0;
        std::size_t faces = 0, corners = 0, vertices = 0;
        const void* cornerData = nullptr;
        const void* normalData = nullptr;
        bool cornerNormals = false;
        std::size_t pairCount = 0, faceCount = 0;
        bool faceNormals = false;  // the cache's face normals are filled
        float boxMin[3] = {0, 0, 0}, boxMax[3] = {0, 0, 0};  // the cache's box

        bool Matches(const MeshData& d, std::uint64_t generation) const;
        void Record(IDirect3DRMObject* visual, MeshCache* cache, const MeshData& d, std::uint64_t generation);
    };
    std::vector<KnownCacheEntry> lastCaches_;
    // Item `index`'s entry in lastCaches_, brought up to date.
    const KnownCacheEntry& CurrentCache(std::size_t index);

    // Below this many vertex pairs a batch's vertex stage stays on one
    // thread (waking the pool would cost more than it saves); a batch with a
    // mesh this large splits its pairs over the threads.
    static constexpr std::size_t kParallelPairs = 2048;
    // A batch closes at this many vertex pairs or meshes (a single larger
    // mesh makes a batch of its own). Several threads take the whole frame
    // of a typical scene as one batch, so that they are woken only a few
    // times. (One thread draws mesh by mesh: see DrawOneByOne.)
    static constexpr std::size_t kBatchPairs = std::size_t{1} << 20;
    static constexpr std::size_t kBatchMeshes = std::size_t{1} << 16;

    // The batch being drawn.
    std::vector<MeshJob> jobs_;
    VertexBuffers vertices_;
    // Triangles by block of 32 rows, one set of blocks per binning thread.
    static constexpr int kBlockShift = 5;
    int blockFirst_ = 0, blockCount_ = 0, binShares_ = 0;
    std::size_t shareStride_ = 0;  // from one share's bins to the next's
    std::vector<std::vector<TriangleRef>> bins_;
    // Per bin, the columns [first, second) its triangles may touch.
    std::vector<std::pair<int, int>> binSpan_;
    std::atomic<int> nextBlock_{0};
    std::vector<MaterialParams> materials_;
    std::vector<const MipTexture*> faceTextures_;
    std::vector<std::uint64_t> drawnPerThread_;

    struct PendingClear {
        bool active = false;
        Rect rect;
        std::uint32_t color = 0;
    };
    PendingClear pendingClear_;
    // The bins being drawn clear their blocks' rows of pendingClear_ first.
    bool clearInBins_ = false;
    // What the surface is known to hold: inside `rect`, every pixel outside
    // its block's dirty columns still has `color` and depth 1 from the last
    // clear. A clear of the same rectangle and colour then only fills the
    // dirty columns; most of a frame's background is never touched twice.
    struct CleanSurface {
        bool valid = false;
        Rect rect;
        std::uint32_t color = 0;
        std::vector<std::pair<int, int>> dirty;  // per block of 32 rows: columns [first, second)
    };
    CleanSurface clean_;
    // Starts the pending clear: what is not known clean is marked dirty.
    void BeginPendingClear();
    // Clears the dirty columns of block `block` of the pending clear's
    // rectangle (see BeginPendingClear) and marks the block clean.
    void ClearBlock(int block);
    // Adds columns drawn in a block of the view to its dirty columns.
    void MarkDirty(int block, std::pair<int, int> columns);
};

}  // namespace raster
