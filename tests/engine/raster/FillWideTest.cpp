// The eight-wide fill of small Gouraud triangles against the four-wide one:
// the same pixels, colour and depth bit for bit, so a frame does not depend
// on the processor. A few hundred random triangles, from specks to wider
// than the wide fill takes, overlap in one canvas so depth tests pass and
// fail (or tie), with and without dithering, under a clip rectangle and row bands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/raster/FillWide.h"
#include "engine/raster/Raster.h"

namespace {

using namespace raster;

struct Frame {
    static constexpr int kW = 150, kH = 90, kPitch = 157;
    std::vector<std::uint32_t> color = std::vector<std::uint32_t>(kPitch * kH, 0xFF000000u);
    std::vector<float> depth = std::vector<float>(kPitch * kH, 1.0f);
    Surface Surf() { return {color.data(), depth.data(), kW, kH, kPitch}; }
};

// Draws the same random scene with the wide fill on or off.
Frame DrawScene(bool wide, bool dither, const Rect& clip) {
    EnableWideFill(wide);
    Frame f;
    PixelState ps;
    ps.dither = dither;
    std::uint32_t seed = 4242u;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    const auto unit = [&] { return static_cast<float>(next() >> 8) / 16777216.0f; };
    for (int i = 0; i < 600; ++i) {
        // Mostly a few pixels across, some up to the canvas (the four-wide
        // fill's own), all partly off the canvas now and then.
        const float size = (i % 7 == 0) ? 120.0f : (i % 3 == 0 ? 3.0f : 30.0f);
        const float ox = unit() * 170 - 10, oy = unit() * 110 - 10;
        float attr[3][3];
        ScreenVertex v[3];
        for (int k = 0; k < 3; ++k) {
            for (float& a : attr[k]) a = unit() * 1.4f - 0.2f;  // beyond [0, 1] too
            if (i % 11 == 0) {
                // Colours no lighting should give, each packed as the
                // four-wide fill packs it.
                attr[k][0] = std::numeric_limits<float>::quiet_NaN();
                attr[k][1] = k == 0 ? 3e9f : -3e9f;
                attr[k][2] = k == 1 ? std::numeric_limits<float>::infinity() : 0.5f;
            }
            v[k] = {ox + unit() * size, oy + unit() * size, unit(), 0.2f + unit() * 4, attr[k]};
        }
        // Half go through the entry for triangles known to be clockwise.
        const auto draw = [&] {
            const float area = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
            if (i % 2 == 0 || area == 0)
                DrawTriangleScreen(f.Surf(), clip, ps, D3DCULL_NONE, v[0], v[1], v[2]);
            else if (area > 0)
                DrawClockwiseGouraud(f.Surf(), clip, ps, v[0], v[1], v[2]);
            else
                DrawClockwiseGouraud(f.Surf(), clip, ps, v[0], v[2], v[1]);
        };
        draw();
        if (i % 5 == 0) {
            // Again in another colour: equal depth passes.
            const float other[3] = {0.3f, 0.9f, 0.1f};
            for (ScreenVertex& corner : v) corner.a = other;
            draw();
        }
    }
    EnableWideFill(true);
    return f;
}

TEST(FillWide, SamePixelsAsFourWideFill) {
    EnableWideFill(true);
    if (!WideFillEnabled()) GTEST_SKIP() << "no AVX2 on this processor";
    Rect whole{0, 0, Frame::kW, Frame::kH};
    Rect clipped{7, 5, 131, 83};
    Rect band = whole;
    band.bandShift = 3, band.bandCount = 3, band.bandIndex = 1;
    for (const Rect& clip : {whole, clipped, band})
        for (const bool dither : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "clip " << clip.x0 << "," << clip.y0 << " bands " << clip.bandCount
                                              << " dither " << dither);
            const Frame wide = DrawScene(true, dither, clip), narrow = DrawScene(false, dither, clip);
            int drawn = 0;
            for (int i = 0; i < Frame::kPitch * Frame::kH; ++i) {
                ASSERT_EQ(wide.color[i], narrow.color[i]) << "pixel " << i % Frame::kPitch << ", " << i / Frame::kPitch;
                std::uint32_t a, b;
                std::memcpy(&a, &wide.depth[i], 4), std::memcpy(&b, &narrow.depth[i], 4);
                ASSERT_EQ(a, b) << "depth " << i % Frame::kPitch << ", " << i / Frame::kPitch;
                drawn += wide.depth[i] != 1.0f;
            }
            EXPECT_GT(drawn, 1000);  // the scene is not culled or clipped away
        }
}

// The clockwise entry refuses a triangle with any corner it cannot snap
// (position beyond the snapping range, depth or 1/w not finite), whichever
// corner and whichever of the four values it is, and draws nothing; a
// corner right at the range's edge is accepted.
TEST(FillWide, ClockwiseEntryRefusesCornersItCannotSnap) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float colour[3] = {0.5f, 0.5f, 0.5f};
    const ScreenVertex good[3] = {{10, 10, 0.5f, 1, colour}, {30, 12, 0.5f, 1, colour}, {12, 30, 0.5f, 1, colour}};
    PixelState ps;
    const Rect clip{0, 0, Frame::kW, Frame::kH};
    for (const bool wide : {true, false}) {
        EnableWideFill(wide);
        for (int corner = 0; corner < 3; ++corner)
            for (int field = 0; field < 4; ++field)
                for (const float bad : {nan, inf, -inf, kSnapLimit * 1.001f, -kSnapLimit * 1.001f}) {
                    if (field >= 2 && std::isfinite(bad)) continue;  // depth and 1/w only need to be finite
                    ScreenVertex v[3] = {good[0], good[1], good[2]};
                    float* values[4] = {&v[corner].x, &v[corner].y, &v[corner].z, &v[corner].iw};
                    *values[field] = bad;
                    Frame f;
                    EXPECT_FALSE(DrawClockwiseGouraud(f.Surf(), clip, ps, v[0], v[1], v[2]))
                        << "wide " << wide << " corner " << corner << " field " << field << " value " << bad;
                    EXPECT_EQ(f.depth, Frame().depth);
                }
        // At the range's edge: accepted.
        ScreenVertex edge[3] = {good[0], good[1], good[2]};
        edge[1].x = kSnapLimit;
        Frame f;
        EXPECT_TRUE(DrawClockwiseGouraud(f.Surf(), clip, ps, edge[0], edge[1], edge[2])) << "wide " << wide;
    }
    EnableWideFill(true);
}

}  // namespace
