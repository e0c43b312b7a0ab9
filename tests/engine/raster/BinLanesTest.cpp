// Binning eight triangles at once against binning them one at a time: for
// every lane the same drawn count, the same empty verdict and the same rows,
// with both instruction-set builds. Specks on a 1/32-pixel grid make exact
// ties with pixel centres and the top-left rule; the rest are slivers, zero
// areas, both windings, NaN corners, corners beyond the snapping range and
// boxes too wide for the lanes' 16-bit differences.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/raster/BinLanes.h"
#include "engine/raster/SnapRows.h"

namespace {

using namespace raster;

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))

struct Expected {
    bool drawn = false, inRange = true;
    SnapVerdict verdict = SnapVerdict::kEmpty;
    int top = 0, bottom = 0;
};

// What binning one triangle at a time decides.
Expected BinOne(const Screen4& o0, const Screen4& o1, const Screen4& o2, const LaneView& v) {
    Expected e;
    const auto in = [](float c) { return c >= -kSnapLimit && c <= kSnapLimit; };
    e.inRange = in(o0.x) && in(o0.y) && in(o1.x) && in(o1.y) && in(o2.x) && in(o2.y);
    const float area = (o1.x - o0.x) * (o2.y - o0.y) - (o2.x - o0.x) * (o1.y - o0.y);
    if (!(area != 0) || area * v.cullSign < 0) return e;
    const float ymin = std::min({o0.y, o1.y, o2.y}), ymax = std::max({o0.y, o1.y, o2.y});
    const float xmin = std::min({o0.x, o1.x, o2.x}), xmax = std::max({o0.x, o1.x, o2.x});
    if (ymax < v.y0 || ymin >= v.y1 || xmax < v.x0 || xmin >= v.x1) return e;
    e.drawn = true;
    e.verdict = SnapRows(o0.x, o0.y, o1.x, o1.y, o2.x, o2.y, area, &e.top, &e.bottom);
    return e;
}

std::vector<Screen4> Triangles() {
    std::mt19937 rng(1234);
    std::vector<Screen4> t;
    const auto add = [&](float x0, float y0, float x1, float y1, float x2, float y2) {
        t.push_back({x0, y0, 0.5f, 1}), t.push_back({x1, y1, 0.5f, 1}), t.push_back({x2, y2, 0.5f, 1});
    };
    const auto grid = [&](int span) {  // 1/32 pixel steps around (20, 20)
        return 20.0f + static_cast<float>(static_cast<int>(rng() % static_cast<unsigned>(span)) - span / 2) / 32.0f;
    };
    for (int i = 0; i < 6000; ++i) add(grid(96), grid(96), grid(96), grid(96), grid(96), grid(96));
    for (int i = 0; i < 2000; ++i) add(grid(400), grid(400), grid(400), grid(400), grid(400), grid(400));
    std::uniform_real_distribution<float> wide(-3000.0f, 3000.0f), near(-8.0f, 72.0f);
    for (int i = 0; i < 2000; ++i) add(near(rng), near(rng), near(rng), near(rng), near(rng), near(rng));
    for (int i = 0; i < 500; ++i) add(wide(rng), wide(rng), wide(rng), wide(rng), wide(rng), wide(rng));
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float far = kSnapLimit * 1.5f, edge = kSnapLimit;
    add(nan, 1, 2, 3, 4, 1);            // NaN corner
    add(1, 1, 3, inf, 4, 1);            // infinite corner
    add(10, 10, far, 12, 11, 30);       // beyond the snapping range
    add(-edge, -edge, edge, 5, 3, edge);  // on its limit: too wide for the lanes
    add(0, 0, 3000, 1, 1, 3000);        // wider than 16-bit differences
    add(1, 1, 5, 5, 9, 9);              // zero area
    add(20.5f, 20.5f, 21.5f, 20.5f, 20.5f, 21.5f);  // centres on its edges, both windings
    add(20.5f, 20.5f, 20.5f, 21.5f, 21.5f, 20.5f);
    add(20.5f, 20.5f, 20.5f, 21.5f, 21.5f, 21.5f);
    add(20.5f, 20.5f, 21.5f, 21.5f, 20.5f, 21.5f);
    add(20.4f, 20.4f, 24.6f, 20.5f, 20.5f, 20.6f);  // a sliver over four centres
    return t;
}

void ExpectSameAsOneAtATime(void (*classify)(const Screen4* const[3][kBinLanes], const LaneView&, LaneBins*)) {
    const std::vector<Screen4> t = Triangles();
    const std::size_t n = t.size() / 3;
    int rows = 0, empty = 0;
    for (const float cullSign : {1.0f, -1.0f, 0.0f})
        for (std::size_t first = 0; first < n; first += kBinLanes) {
            const LaneView view{0, 0, 64, 48, cullSign};
            const Screen4* corner[3][kBinLanes];
            for (int lane = 0; lane < kBinLanes; ++lane)
                for (int c = 0; c < 3; ++c) corner[c][lane] = &t[3 * std::min(first + lane, n - 1) + c];
            LaneBins q{};
            classify(corner, view, &q);
            for (int lane = 0; lane < kBinLanes && first + lane < n; ++lane) {
                const Expected e = BinOne(*corner[0][lane], *corner[1][lane], *corner[2][lane], view);
                SCOPED_TRACE(testing::Message() << "triangle " << first + lane << " cull " << cullSign);
                const bool scalar = q.scalar >> lane & 1, drawn = q.drawn >> lane & 1;
                const bool check = q.check >> lane & 1, inRows = q.rows >> lane & 1;
                if (scalar) {
                    EXPECT_FALSE(e.inRange);
                    continue;
                }
                ASSERT_EQ(drawn, e.drawn);
                if (!drawn || check) continue;
                ASSERT_EQ(inRows, e.verdict == SnapVerdict::kRows);
                inRows ? ++rows : ++empty;
                if (inRows) {
                    EXPECT_EQ(q.top[lane], e.top);
                    EXPECT_EQ(q.bottom[lane], e.bottom);
                }
            }
        }
    // Both verdicts come up often enough to mean something.
    EXPECT_GT(rows, 1000);
    EXPECT_GT(empty, 1000);
}

TEST(BinLanes, SameVerdictsAsOneAtATime) {
    ExpectSameAsOneAtATime(ClassifyEightSse2);
    if (__builtin_cpu_supports("avx2")) ExpectSameAsOneAtATime(ClassifyEightAvx2);
}

#endif

}  // namespace
