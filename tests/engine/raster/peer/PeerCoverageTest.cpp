// Our rasterizer against Mesa's llvmpipe, an implementation we did not
// write: unlit, the same meshes and view must cover the same pixels and
// show the same surface in front. Skipped where no EGL display is available.
#include <gtest/gtest.h>

#include <cstdio>

#include "GlesRenderer.h"
#include "PeerCheck.h"

namespace {

TEST(RasterPeer, CoverageAndFrontSurfaceMatchLlvmpipe) {
    if (!GlesRenderer().Init(64, 64)) GTEST_SKIP() << "no surfaceless EGL / GLES 3 display";
    for (const PeerCase& k : PeerCases()) {
        GlesRenderer gl;
        ASSERT_TRUE(gl.Init(k.width, k.height)) << k.name;
        PeerComparison r;
        ASSERT_TRUE(RunPeerCase(gl, k, &r)) << k.name;
        std::printf("%s: %ld covered, %ld coverage and %ld front differences (%.4f%%), %ld off edges\n", k.name,
                    r.covered, r.coverage, r.front, 100 * r.DifferingShare(), r.offEdge);
        EXPECT_GT(r.covered, k.width * k.height / 10) << k.name;
        EXPECT_TRUE(r.Agrees()) << k.name;
    }
}

// The verdict itself: a hole inside a surface or a wrong surface in front
// fails it even when it is a single pixel, a sliver along an edge does not.
TEST(RasterPeer, ComparisonFlagsDifferencesAwayFromEdges) {
    constexpr int kW = 64, kH = 64;
    constexpr std::uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u;
    std::vector<std::uint32_t> square(kW * kH, 0xFF000000u);
    for (int y = 8; y < 56; ++y)
        for (int x = 8; x < 56; ++x) square[y * kW + x] = kRed;
    struct Case {
        const char* name;
        int x, y;
        std::uint32_t paint;
        bool agrees;
    };
    const Case cases[] = {
        {"edge pixel missing", 8, 30, 0xFF000000u, true},
        {"hole inside", 30, 30, 0xFF000000u, false},
        {"other surface inside", 30, 30, kGreen, false},
        {"speck outside", 2, 2, kRed, false},
    };
    for (const Case& k : cases) {
        std::vector<std::uint32_t> other = square;
        other[k.y * kW + k.x] = k.paint;
        EXPECT_EQ(ComparePeerImages(square, other, kW, kH).Agrees(), k.agrees) << k.name;
    }
}

}  // namespace
