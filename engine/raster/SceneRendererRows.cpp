// Opaque scenes of many meshes on several threads, by rows: each thread owns
// a band of rows of the view (whole strips of eight rows), clears it and
// draws into it, in scene order, every item that can reach it. No pixel is
// written by two threads, so the frame is the one a single thread draws,
// with no buffers of its own and no merge. A thread passes over an item
// whose box, as the item's cache knew it, projects wholly above or below its
// band, without reading the item's mesh data. The bands move with the last
// frames' cost per strip, so the threads take equal time.
#include <algorithm>
#include <cmath>

#include "engine/MeshData.h"
#include "engine/raster/DeviceState.h"
#include "engine/raster/SceneRenderer.h"
#include "engine/raster/SceneRendererFaces.h"
#include "engine/raster/SceneRendererSimd.h"
#include "engine/raster/SceneRendererSplit.h"
#include "engine/raster/ThreadPool.h"

namespace raster {
namespace {

// The view's rows of strips [strip0, strip1).
Rect BandRows(const Rect& view, int shift, int strip0, int strip1) {
    Rect r = view;
    r.y0 = std::min(view.y1, view.y0 + (strip0 << shift));
    r.y1 = std::min(view.y1, view.y0 + (strip1 << shift));
    r.bandCount = 1;
    r.bandIndex = 0;
    return r;
}

}  // namespace

bool SceneRenderer::UseRows(int threads) {
    const bool poor = rows_.overlap > kRowsOverlap || rows_.imbalance > kRowsImbalance;
    if (rows_.threads == threads && poor && ++rows_.framesByItems < kRowsRetry) return false;
    rows_.framesByItems = 0;
    return true;
}

void SceneRenderer::PlanRows(int strips, int threads) {
    if (rows_.threads != threads || static_cast<int>(rows_.stripCost.size()) != strips) {
        rows_.threads = threads;
        rows_.stripCost.assign(static_cast<std::size_t>(strips), 0);
        rows_.overlap = 0;
        rows_.imbalance = 0;
    }
    CutStrips(threads);
    for (int t = 0; t < threads; ++t) {
        SplitShare& s = splitShares_[static_cast<std::size_t>(t)];
        s.strip0 = rows_.cut[static_cast<std::size_t>(t)];
        s.strip1 = rows_.cut[static_cast<std::size_t>(t) + 1];
    }
}

double SceneRenderer::CutStrips(int threads) {
    // Strips not measured yet cost what the measured ones do on average.
    double known = 0;
    int counted = 0;
    for (double c : rows_.stripCost)
        if (c > 0) known += c, ++counted;
    const double unknown = counted ? known / counted : 1;
    const auto cost = [&](int k) {
        const double c = rows_.stripCost[static_cast<std::size_t>(k)];
        return c > 0 ? c : unknown;
    };
    double total = 0;
    for (int k = 0; k < static_cast<int>(rows_.stripCost.size()); ++k) total += cost(k);
    const int strips = static_cast<int>(rows_.stripCost.size());
    rows_.cut.assign(static_cast<std::size_t>(threads) + 1, strips);
    double sum = 0, costliest = 0;
    int strip = 0;
    for (int t = 0; t < threads; ++t) {
        rows_.cut[static_cast<std::size_t>(t)] = strip;
        const double before = sum;
        if (t + 1 == threads) {
            strip = strips;
            sum = total;
        } else {
            // Up to the strip boundary nearest to an equal share of the cost.
            const double goal = total * (t + 1) / threads;
            while (strip < strips) {
                const double next = sum + cost(strip);
                if (next - goal > goal - sum) break;
                sum = next;
                ++strip;
            }
        }
        costliest = std::max(costliest, sum - before);
    }
    return total > 0 ? costliest * threads / total : 1;
}

void SceneRenderer::NoteStripFaces(SplitShare& s, const Rect& viewRect, const RowReach* reach, std::size_t faces) {
    int a = s.strip0, b = s.strip1 - 1;
    if (reach && std::isfinite(reach->ylo) && std::isfinite(reach->yhi)) {
        const auto strip = [&](float y) {
            const float rows = std::clamp(y - static_cast<float>(viewRect.y0), 0.0f, 1e8f);
            return std::clamp(static_cast<int>(rows) >> kStripShift, s.strip0, s.strip1 - 1);
        };
        a = strip(reach->ylo);
        b = strip(reach->yhi);
    }
    if (a > b) return;
    const double perStrip = static_cast<double>(faces) / (b - a + 1);
    s.stripFaces[static_cast<std::size_t>(a)] += perStrip;
    s.stripFaces[static_cast<std::size_t>(b) + 1] -= perStrip;
}

// A share's CPU time spread over its strips by the faces drawn in each, so
// that a band whose items crowd into a few rows gives those rows its cost
// (spread evenly, the bands' edge would jump over such rows from frame to
// frame, each time leaving one thread all the work); averaged with the
// strips' earlier costs. A tenth goes evenly: clearing the rows and passing
// over the items that miss them costs the same in every strip.
void SceneRenderer::RateRows(int threads) {
    constexpr double kEven = 0.1;
    std::size_t tested = 0, reached = 0;
    for (int t = 0; t < threads; ++t) {
        SplitShare& s = splitShares_[static_cast<std::size_t>(t)];
        tested = std::max(tested, s.tested);
        reached += s.reached;
        if (s.strip1 <= s.strip0 || !(s.cpuSeconds > 0)) continue;
        const int strips = s.strip1 - s.strip0;
        // The faces of each strip, from their differences.
        double faces = 0, total = 0;
        for (int k = s.strip0; k < s.strip1; ++k) {
            double& here = s.stripFaces[static_cast<std::size_t>(k)];
            faces += here;
            here = std::max(0.0, faces);
            total += here;
        }
        for (int k = s.strip0; k < s.strip1; ++k) {
            const double weight = s.stripFaces[static_cast<std::size_t>(k)];
            const double part = total > 0 ? kEven / strips + (1 - kEven) * weight / total : 1.0 / strips;
            const double per = s.cpuSeconds * part;
            double& c = rows_.stripCost[static_cast<std::size_t>(k)];
            c = c > 0 ? (c + per) / 2 : per;
        }
    }
    // Judged only on items whose boxes were known (a new scene has none).
    if (tested * 2 >= items_.size() && tested > 0)
        rows_.overlap = static_cast<double>(reached) / static_cast<double>(tested);
    // How evenly the next frame's bands can share the work: not at all when
    // its cost crowds into a strip or two.
    rows_.imbalance = CutStrips(threads);
}

// Each block of the view is cleared by the thread whose band holds it
// whole; blocks a band boundary cuts are cleared here, before the threads
// start.
void SceneRenderer::OwnRowBlocks(const Rect& viewRect, int blocks, int threads, bool clear) {
    rows_.blockOwner.assign(static_cast<std::size_t>(blocks), -1);
    const int base = viewRect.y0 >> kBlockShift;
    for (int k = 0; k < blocks; ++k) {
        const int y0 = std::max(viewRect.y0, (base + k) << kBlockShift);
        const int y1 = std::min(viewRect.y1, (base + k + 1) << kBlockShift);
        for (int t = 0; t < threads; ++t) {
            const SplitShare& s = splitShares_[static_cast<std::size_t>(t)];
            const Rect band = BandRows(viewRect, kStripShift, s.strip0, s.strip1);
            if (band.y0 <= y0 && y1 <= band.y1) rows_.blockOwner[static_cast<std::size_t>(k)] = t;
        }
        if (clear && rows_.blockOwner[static_cast<std::size_t>(k)] < 0) ClearBlock(k);
    }
}

namespace {

// What every vertex of a box gives in clip space, bounded in double: the
// least and greatest exact value of a combination of the matrix's columns
// over the box, and a bound on the rounding of the float sums the vertex
// stage computes (four products and three sums, each off by at most half
// an ulp of its result).
struct ClipBounds {
    double col[4][4];    // [component][row of the matrix]
    double lo[3], hi[3];  // the box

    // Greatest exact value over the box of sum_j weight[j] * component j.
    double Max(const double weight[4]) const {
        double r = 0;
        for (int i = 0; i < 4; ++i) {
            double c = 0;
            for (int j = 0; j < 4; ++j) c += weight[j] * col[j][i];
            r += i < 3 ? std::max(c * lo[i], c * hi[i]) : c;
        }
        return r;
    }
    // Bound on |computed - exact| of component j at any vertex of the box.
    double Rounding(int j) const {
        double sum = std::fabs(col[j][3]);
        for (int i = 0; i < 3; ++i) sum += std::fabs(col[j][i]) * std::max(std::fabs(lo[i]), std::fabs(hi[i]));
        return sum * 4e-7;  // 6.6 units of 2^-24, with room
    }
};

// True when no vertex in the box can get a nonzero outcode: 0 <= z <= w,
// |x| and |y| within the guard band (g * w is exact: g is a power of two),
// every condition with the rounding of both sides to spare.
bool BoxInsideClip(const Mat4& m, const float boxMin[3], const float boxMax[3]) {
    ClipBounds b{};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) b.col[j][i] = m.m[i][j];
    for (int i = 0; i < 3; ++i) b.lo[i] = boxMin[i], b.hi[i] = boxMax[i];
    const double ex = b.Rounding(0), ey = b.Rounding(1), ez = b.Rounding(2), ew = b.Rounding(3);
    const double g = kGuardBand;
    const double w[][4] = {
        {0, 0, -1, 0},   // -z <= 0
        {0, 0, 1, -1},   // z - w <= 0
        {1, 0, 0, -g},   // x - g w <= 0
        {-1, 0, 0, -g},  // -x - g w <= 0
        {0, 1, 0, -g},   // y - g w <= 0
        {0, -1, 0, -g},  // -y - g w <= 0
        {0, 0, 0, -1},   // -w < 0
    };
    const double slack[] = {ez, ez + ew, ex + g * ew, ex + g * ew, ey + g * ew, ey + g * ew, ew};
    for (int c = 0; c < 7; ++c)
        if (!(b.Max(w[c]) + slack[c] < 0)) return false;  // NaN fails too
    return true;
}

}  // namespace

// The rows item `item`'s box reaches, through the very matrix PlaceJob
// makes for the vertex stage.
void SceneRenderer::MeasureRowReach(const DrawItem& item, const KnownCacheEntry& k, RowReach& reach) const {
    const Mat4 m = item.world * view_;
    float ylo = 1e30f, yhi = -1e30f;
#if defined(__SSE2__)
    // The eight corners as two groups of four, as PlaceJob takes them.
    const __m128 x = _mm_setr_ps(k.boxMin[0], k.boxMax[0], k.boxMin[0], k.boxMax[0]);
    const __m128 y = _mm_setr_ps(k.boxMin[1], k.boxMin[1], k.boxMax[1], k.boxMax[1]);
    const simd::Four near{x, y, _mm_set1_ps(k.boxMin[2])}, far{x, y, _mm_set1_ps(k.boxMax[2])};
    const __m128 y0 = _mm_div_ps(simd::Row(near, m, 1), simd::Row(near, m, 3));
    const __m128 y1 = _mm_div_ps(simd::Row(far, m, 1), simd::Row(far, m, 3));
    alignas(16) float low[4], high[4];
    _mm_store_ps(low, _mm_min_ps(y0, y1));
    _mm_store_ps(high, _mm_max_ps(y0, y1));
    for (int i = 0; i < 4; ++i) ylo = std::min(ylo, low[i]), yhi = std::max(yhi, high[i]);
#else
    for (int i = 0; i < 8; ++i) {
        const float p[3] = {(i & 1) ? k.boxMax[0] : k.boxMin[0], (i & 2) ? k.boxMax[1] : k.boxMin[1],
                            (i & 4) ? k.boxMax[2] : k.boxMin[2]};
        float h[4];
        TransformPoint(m, p, h);
        const float v = h[1] / h[3];
        ylo = std::min(ylo, v), yhi = std::max(yhi, v);
    }
#endif
    reach.world = item.world;
    std::copy(k.boxMin, k.boxMin + 3, reach.boxMin);
    std::copy(k.boxMax, k.boxMax + 3, reach.boxMax);
    reach.viewStamp = viewStamp_;
    reach.ylo = ylo;
    reach.yhi = yhi;
    reach.insideClip = -1;
}

bool SceneRenderer::MissesRows(std::size_t index, const Rect& rows, bool* known, RowReach& reach) const {
    const DrawItem& item = items_[index];
    const KnownCacheEntry& k = lastCaches_[index];
    *known = k.cache && k.visual == item.visual && k.generation == item.generation;
    if (!*known) return false;
    if (!reach.From(item.world, k.boxMin, k.boxMax, viewStamp_)) MeasureRowReach(item, k, reach);
    const float ylo = reach.ylo, yhi = reach.yhi;
    if (!std::isfinite(ylo) || !std::isfinite(yhi)) return false;
    // The rows first (the cheaper test): most items reach a band or are far
    // from it, and only those passed over need the clip test. A pixel's
    // margin, and more for rounding far from the origin: the vertices' own
    // projection rounds differently from the box's. (Valid only with every
    // vertex in front of the eye, which the clip test below proves.)
    const float margin = 2 + 1e-4f * std::max(std::fabs(ylo), std::fabs(yhi));
    const bool outside = yhi + margin < static_cast<float>(rows.y0) || ylo - margin >= static_cast<float>(rows.y1);
    if (!outside) return false;
    // Only an item none of whose triangles can be clipped may be passed
    // over: a clipped triangle is counted by the band holding the view's
    // first row, which must draw every item that can have one.
    if (reach.insideClip < 0) reach.insideClip = BoxInsideClip(item.world * view_, k.boxMin, k.boxMax);
    return reach.insideClip != 0;
}

void SceneRenderer::DrawRowItems(SplitShare& s, const Rect& viewRect, const Rect& rows) {
    FaceStage stage(settings_, s.vertices, s.materials.data(), s.textures.data(), s.surface, rows);
    stage.CountByRows(viewRect.y0);
    MeshJob job;
    if (s.rowReach.size() != items_.size()) s.rowReach.resize(items_.size());
    for (; s.next < s.last; ++s.next) {
        bool known = false;
        if (MissesRows(s.next, rows, &known, s.rowReach[s.next])) {
            ++s.tested;
            continue;
        }
        PrefetchItems(std::min(s.next + kSplitNearAhead, s.last), std::min(s.next + kSplitFarAhead, s.last));
        const Prepared prepared = PrepareInShare(s.next, &job, s);
        if (prepared == Prepared::kSerial) break;
        s.tested += known;
        if (prepared == Prepared::kEmpty) continue;
        s.vertices.Reserve(job.pairCount, job.faceCount, settings_, !job.smoothReady);
        if (!PlaceJob(job)) continue;
        s.reached += known;
        RunVertexStage(job, settings_, s.materials.data(), s.vertices, 0, job.pairCount);
        stage.Rebind(s.materials.data(), s.textures.data());
        stage.Draw(job);
        NoteStripFaces(s, viewRect, known ? &s.rowReach[s.next] : nullptr, job.faceCount);
        MarkShareDrawn(s, job, viewRect, rows);
    }
    s.drawn += stage.Drawn();
}

void SceneRenderer::DrawRows(const Surface& surface, const Rect& viewRect, int threads) {
    const int blocks = ViewBlocks(viewRect, kBlockShift);
    PlanRows(((viewRect.y1 - viewRect.y0) + (1 << kStripShift) - 1) >> kStripShift, threads);
    lastSplit_ = {};  // the runs' costs no longer describe the shares
    // Each thread clears its own blocks just before drawing them.
    bool clearHere = false;
    if (pendingClear_.active) {
        BeginPendingClear();
        clearHere = static_cast<int>(clean_.dirty.size()) == blocks;
        if (!clearHere) FlushClear();
    }
    OwnRowBlocks(viewRect, blocks, threads, clearHere);
    for (int t = 0; t < threads; ++t) {
        SplitShare& s = splitShares_[static_cast<std::size_t>(t)];
        s.first = s.next = 0;
        s.last = s.strip1 > s.strip0 ? items_.size() : 0;
        s.drawn = s.tested = s.reached = 0;
        s.cpuSeconds = 0;
        s.surface = surface;
        s.spans.assign(static_cast<std::size_t>(blocks), {0, 0});
        s.wholeView = false;
        s.stripFaces.assign(rows_.stripCost.size() + 1, 0);
    }
    ThreadPool& pool = ThreadPool::Shared();
    bool first = true;
    // An item whose cache, face normals or textures must first be made stops
    // every thread that reaches it; those are made here, between rounds.
    for (;;) {
        pool.Run(threads, [&](int t) {
            const double start = ThreadCpuSeconds();
            SplitShare& s = splitShares_[static_cast<std::size_t>(t)];
            if (first && clearHere)
                for (int k = 0; k < blocks; ++k)
                    if (rows_.blockOwner[static_cast<std::size_t>(k)] == t) ClearBlock(k);
            DrawRowItems(s, viewRect, BandRows(viewRect, kStripShift, s.strip0, s.strip1));
            s.cpuSeconds += ThreadCpuSeconds() - start;
        });
        first = false;
        std::size_t stopped = items_.size();
        for (int t = 0; t < threads; ++t) {
            const SplitShare& s = splitShares_[static_cast<std::size_t>(t)];
            if (s.next < s.last) stopped = std::min(stopped, s.next);
        }
        if (stopped == items_.size()) break;
        for (std::size_t i = stopped; i < items_.size(); ++i) ResolveSerial(i);
    }
    if (clearHere) pendingClear_.active = false;
    for (int t = 0; t < threads; ++t) {
        SplitShare& s = splitShares_[static_cast<std::size_t>(t)];
        if (!s.wholeView) continue;
        // Its band's blocks, each wholly (the columns of its other rows are
        // marked too: only more is cleared).
        const Rect band = BandRows(viewRect, kStripShift, s.strip0, s.strip1);
        if (band.y0 >= band.y1) continue;
        const int base = viewRect.y0 >> kBlockShift;
        for (int k = (band.y0 >> kBlockShift) - base; k <= ((band.y1 - 1) >> kBlockShift) - base; ++k)
            s.spans[static_cast<std::size_t>(k)] = {viewRect.x0, viewRect.x1};
    }
    KeepCleanColumns(viewRect, blocks, threads);
    RateRows(threads);
    for (int t = 0; t < threads; ++t)
        drawnPerThread_[static_cast<std::size_t>(t)] += splitShares_[static_cast<std::size_t>(t)].drawn;
}

}  // namespace raster
