// The rasterizer core on plain buffers: clipping, culling, depth functions,
// the fill rule and the bounds of what it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/raster/Raster.h"
#include "engine/raster/SnapRows.h"

namespace {

using namespace raster;

// A surface with a border of sentinel pixels around the visible part, so a
// write outside the surface's rectangle is caught.
struct Canvas {
    static constexpr std::uint32_t kSentinel = 0x12345678u;
    static constexpr int kPad = 4;
    int width, height, pitch;
    std::vector<std::uint32_t> color;
    std::vector<float> depth;
    Canvas(int w, int h)
        : width(w), height(h), pitch(w + 2 * kPad),
          color(static_cast<std::size_t>(pitch) * (h + 2 * kPad), kSentinel),
          depth(color.size(), -7.0f) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                At(x, y) = 0xFF000000u;
                Depth(x, y) = 1.0f;
            }
    }
    std::uint32_t& At(int x, int y) {
        return color[static_cast<std::size_t>(y + kPad) * pitch + x + kPad];
    }
    float& Depth(int x, int y) { return depth[static_cast<std::size_t>(y + kPad) * pitch + x + kPad]; }
    Surface Surf() {
        return {&At(0, 0), &Depth(0, 0), width, height, pitch};
    }
    Rect Full() const { return {0, 0, width, height}; }
    int Count(std::uint32_t c) {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) n += At(x, y) == c;
        return n;
    }
    bool BorderIntact() const {
        for (int y = 0; y < height + 2 * kPad; ++y)
            for (int x = 0; x < pitch; ++x) {
                bool inside = x >= kPad && x < kPad + width && y >= kPad && y < kPad + height;
                if (!inside && color[static_cast<std::size_t>(y) * pitch + x] != kSentinel) return false;
            }
        return true;
    }
};

ClipVertex V(float x, float y, float z = 0.5f, float w = 1.0f, float r = 1, float g = 1, float b = 1) {
    ClipVertex v;
    v.x = x * w;
    v.y = y * w;
    v.z = z * w;
    v.w = w;
    v.a[kAttrR] = r;
    v.a[kAttrG] = g;
    v.a[kAttrB] = b;
    return v;
}

PixelState Flat() {
    PixelState ps;
    ps.smooth = false;
    return ps;
}

TEST(RasterCore, CullModesByWinding) {
    // Clockwise on the screen (y down) is the front side.
    const ClipVertex a = V(2, 2), b = V(14, 2), c = V(2, 14);
    const struct {
        const char* name;
        int cull;
        bool clockwise;
        bool drawn;
    } kCases[] = {
        {"none/cw", D3DCULL_NONE, true, true},   {"none/ccw", D3DCULL_NONE, false, true},
        {"ccw/cw", D3DCULL_CCW, true, true},     {"ccw/ccw", D3DCULL_CCW, false, false},
        {"cw/cw", D3DCULL_CW, true, false},      {"cw/ccw", D3DCULL_CW, false, true},
    };
    for (const auto& k : kCases) {
        Canvas cv(16, 16);
        bool drawn = k.clockwise ? DrawTriangle(cv.Surf(), cv.Full(), Flat(), k.cull, a, b, c)
                                 : DrawTriangle(cv.Surf(), cv.Full(), Flat(), k.cull, a, c, b);
        EXPECT_EQ(drawn, k.drawn) << k.name;
        EXPECT_EQ(cv.Count(0xFFFFFFFFu) > 0, k.drawn) << k.name;
    }
}

TEST(RasterCore, DepthFunctionsAgainstStoredHalf) {
    const struct {
        int func;
        bool less, equal, greater;
    } kCases[] = {
        {D3DCMP_NEVER, false, false, false},      {D3DCMP_LESS, true, false, false},
        {D3DCMP_EQUAL, false, true, false},       {D3DCMP_LESSEQUAL, true, true, false},
        {D3DCMP_GREATER, false, false, true},     {D3DCMP_NOTEQUAL, true, false, true},
        {D3DCMP_GREATEREQUAL, false, true, true}, {D3DCMP_ALWAYS, true, true, true},
    };
    for (const auto& k : kCases) {
        EXPECT_EQ(DepthPasses(k.func, 0.25f, 0.5f), k.less) << k.func;
        EXPECT_EQ(DepthPasses(k.func, 0.5f, 0.5f), k.equal) << k.func;
        EXPECT_EQ(DepthPasses(k.func, 0.75f, 0.5f), k.greater) << k.func;
        // Through the rasterizer: a quad at depth 0.75 over a buffer at 0.5.
        Canvas cv(4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) cv.Depth(x, y) = 0.5f;
        PixelState ps = Flat();
        ps.zFunc = k.func;
        DrawTriangle(cv.Surf(), cv.Full(), ps, D3DCULL_NONE, V(0, 0, 0.75f), V(4, 0, 0.75f), V(0, 4, 0.75f));
        DrawTriangle(cv.Surf(), cv.Full(), ps, D3DCULL_NONE, V(4, 0, 0.75f), V(4, 4, 0.75f), V(0, 4, 0.75f));
        EXPECT_EQ(cv.Count(0xFFFFFFFFu), k.greater ? 16 : 0) << k.func;
        EXPECT_EQ(cv.Depth(1, 1), k.greater ? 0.75f : 0.5f) << k.func;
    }
}

TEST(RasterCore, ZEnableAndZWrite) {
    const struct {
        bool test, write;
        bool drawn;
        float depthAfter;
    } kCases[] = {
        {true, true, false, 0.5f},   // behind the stored depth: rejected
        {true, false, false, 0.5f},
        {false, true, true, 0.5f},   // no depth test: drawn, depth untouched
        {false, false, true, 0.5f},
    };
    for (const auto& k : kCases) {
        Canvas cv(4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) cv.Depth(x, y) = 0.5f;
        PixelState ps = Flat();
        ps.zTest = k.test;
        ps.zWrite = k.write;
        DrawTriangle(cv.Surf(), cv.Full(), ps, D3DCULL_NONE, V(0, 0, 0.9f), V(8, 0, 0.9f), V(0, 8, 0.9f));
        EXPECT_EQ(cv.At(0, 0) == 0xFFFFFFFFu, k.drawn);
        EXPECT_EQ(cv.Depth(0, 0), k.depthAfter);
    }
    // Writing in front updates the depth only with zWrite.
    for (bool write : {true, false}) {
        Canvas cv(4, 4);
        PixelState ps = Flat();
        ps.zWrite = write;
        DrawTriangle(cv.Surf(), cv.Full(), ps, D3DCULL_NONE, V(0, 0, 0.25f), V(8, 0, 0.25f), V(0, 8, 0.25f));
        EXPECT_EQ(cv.Depth(0, 0), write ? 0.25f : 1.0f);
    }
}

TEST(RasterCore, SharedEdgesCoverEachPixelOnce) {
    // A fan of triangles around an off-grid centre: every covered pixel is
    // written by exactly one triangle, with no gaps inside the polygon.
    const float cx = 15.3f, cy = 14.7f;
    const float ring[][2] = {{2.2f, 3.1f}, {28.9f, 1.7f}, {30.1f, 27.3f}, {16.0f, 30.5f}, {1.1f, 25.0f}};
    Canvas sum(32, 32);
    std::vector<int> hits(32 * 32, 0);
    for (int i = 0; i < 5; ++i) {
        Canvas cv(32, 32);
        const float* p = ring[i];
        const float* q = ring[(i + 1) % 5];
        DrawTriangle(cv.Surf(), cv.Full(), Flat(), D3DCULL_NONE, V(cx, cy), V(p[0], p[1]), V(q[0], q[1]));
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) hits[y * 32 + x] += cv.At(x, y) == 0xFFFFFFFFu;
    }
    int covered = 0;
    for (int h : hits) {
        EXPECT_LE(h, 1);
        covered += h;
    }
    // Pixel centres around the middle are inside the polygon and must be hit.
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 20; ++x) EXPECT_EQ(hits[y * 32 + x], 1) << x << "," << y;
    EXPECT_GT(covered, 600);
}

TEST(RasterCore, ClippingAgainstFrontAndBackPlanes) {
    // A quad spanning the surface at the given depths (z/w), w = 2.
    const struct {
        const char* name;
        float z0, z1;  // depth at the left and right edges
        int minPixels, maxPixels;
    } kCases[] = {
        {"inside", 0.2f, 0.8f, 256, 256},
        {"behind the front plane", -0.5f, -0.1f, 0, 0},
        {"beyond the back plane", 1.1f, 1.5f, 0, 0},
        {"crossing the front plane", -0.5f, 0.5f, 112, 144},  // the right half survives
        {"crossing the back plane", 0.5f, 1.5f, 112, 144},    // the left half survives
    };
    for (const auto& k : kCases) {
        Canvas cv(16, 16);
        PixelState ps = Flat();
        ps.zTest = false;
        DrawTriangle(cv.Surf(), cv.Full(), ps, D3DCULL_NONE, V(0, 0, k.z0, 2), V(16, 0, k.z1, 2), V(0, 16, k.z0, 2));
        DrawTriangle(cv.Surf(), cv.Full(), ps, D3DCULL_NONE, V(16, 0, k.z1, 2), V(16, 16, k.z1, 2), V(0, 16, k.z0, 2));
        int n = cv.Count(0xFFFFFFFFu);
        EXPECT_GE(n, k.minPixels) << k.name;
        EXPECT_LE(n, k.maxPixels) << k.name;
        EXPECT_TRUE(cv.BorderIntact()) << k.name;
    }
}

TEST(RasterCore, NeverWritesOutsideTheClipRect) {
    Canvas cv(20, 20);
    const Rect clip{5, 6, 15, 13};
    PixelState ps;  // smooth, depth-tested
    // Huge and degenerate-looking triangles, one vertex close to w = 0.
    DrawTriangle(cv.Surf(), clip, ps, D3DCULL_NONE, V(-1e6f, -1e6f), V(1e6f, -5, 0.5f), V(3, 1e7f));
    DrawTriangle(cv.Surf(), clip, ps, D3DCULL_NONE, V(10, 10, 0.5f, 1e-6f), V(-40, 3), V(50, 60));
    DrawLine(cv.Surf(), clip, ps, V(-100, -100), V(100, 100));
    DrawPoint(cv.Surf(), clip, ps, V(2, 2));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            bool inside = x >= clip.x0 && x < clip.x1 && y >= clip.y0 && y < clip.y1;
            if (!inside) {
                EXPECT_EQ(cv.At(x, y), 0xFF000000u) << x << "," << y;
            }
        }
    EXPECT_GT(cv.Count(0xFFFFFFFFu), 0);
    EXPECT_TRUE(cv.BorderIntact());
}

// A corner that is not a number, infinite, at the eye (w = 0) or huge
// enough to overflow the projection never reaches the fixed-point snapping:
// the triangle, line or point with it draws nothing at all. Under the
// sanitizer build a conversion of such a value to an integer aborts.
TEST(RasterCore, CornersOutsideFloatRangeDrawNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        ClipVertex bad;
    } kClip[] = {
        {"x nan", V(nan, 4)},
        {"y +inf", V(4, inf)},
        {"x -inf", V(-inf, 4)},
        {"z nan", V(4, 4, nan)},
        {"w nan", V(4, 4, 0.5f, nan)},
        {"w +inf", V(4, 4, 0.5f, inf)},
        {"at the eye", V(0, 0, 0, 0)},  // inside every plane, 1/w infinite
        {"x = 4w overflows", V(4, 4, 0.5f, 3e38f)},
    };
    const ClipVertex a = V(1, 1), b = V(14, 2);
    for (const auto& k : kClip) {
        for (int at = 0; at < 3; ++at) {
            SCOPED_TRACE(std::string(k.name) + " as corner " + std::to_string(at));
            ClipVertex c[3] = {a, b, V(2, 14)};
            c[at] = k.bad;
            Canvas cv(16, 16);
            PixelState smooth;
            EXPECT_FALSE(DrawTriangle(cv.Surf(), cv.Full(), smooth, D3DCULL_NONE, c[0], c[1], c[2]));
            EXPECT_FALSE(DrawTriangle(cv.Surf(), cv.Full(), Flat(), D3DCULL_NONE, c[0], c[1], c[2]));
            EXPECT_FALSE(DrawTriangleUnclipped(cv.Surf(), cv.Full(), smooth, D3DCULL_NONE, c[0], c[1], c[2]));
            DrawLine(cv.Surf(), cv.Full(), smooth, c[at], c[(at + 1) % 3]);
            DrawPoint(cv.Surf(), cv.Full(), smooth, k.bad);
            EXPECT_EQ(cv.Count(0xFF000000u), 16 * 16);
            EXPECT_TRUE(cv.BorderIntact());
        }
    }
    // Already projected: positions past the guard band or not finite, depth
    // or 1/w not finite.
    const float attrs[kMaxAttr] = {1, 1, 1};
    const struct {
        const char* name;
        ScreenVertex bad;
    } kScreen[] = {
        {"x 1e30", {1e30f, 4, 0.5f, 1, attrs}},
        {"y -1e30", {4, -1e30f, 0.5f, 1, attrs}},
        {"x three guard bands", {3 * kGuardBand, 4, 0.5f, 1, attrs}},
        {"x nan", {nan, 4, 0.5f, 1, attrs}},
        {"z nan", {4, 4, nan, 1, attrs}},
        {"1/w inf", {4, 4, 0.5f, inf, attrs}},
    };
    for (const auto& k : kScreen) {
        SCOPED_TRACE(k.name);
        Canvas cv(16, 16);
        EXPECT_FALSE(DrawTriangleScreen(cv.Surf(), cv.Full(), PixelState{}, D3DCULL_NONE, k.bad,
                                        {14, 2, 0.5f, 1, attrs}, {2, 14, 0.5f, 1, attrs}));
        EXPECT_EQ(cv.Count(0xFF000000u), 16 * 16);
        EXPECT_TRUE(cv.BorderIntact());
    }
}

TEST(RasterCore, PerspectiveCorrectColour) {
    // A quad whose right edge is 4x farther (w = 4) than its left (w = 1),
    // colour 0 on the left and 1 on the right. Perspective-correct, the
    // colour at screen fraction t is (t/4) / ((1 - t) + t/4): 0.2 in the
    // middle, 0.5 at t = 0.8.
    Canvas cv(40, 4);
    PixelState ps;
    ps.zTest = false;
    ClipVertex l0 = V(0, 0, 0.5f, 1, 0, 0, 0), l1 = V(0, 4, 0.5f, 1, 0, 0, 0);
    ClipVertex r0 = V(40, 0, 0.5f, 4, 1, 1, 1), r1 = V(40, 4, 0.5f, 4, 1, 1, 1);
    DrawTriangle(cv.Surf(), cv.Full(), ps, D3DCULL_NONE, l0, r0, l1);
    DrawTriangle(cv.Surf(), cv.Full(), ps, D3DCULL_NONE, r0, r1, l1);
    auto red = [&](int x) { return static_cast<int>((cv.At(x, 2) >> 16) & 0xFF); };
    EXPECT_LT(red(20), 64);   // screen middle: still dark (about 0.2)
    EXPECT_NEAR(red(31), 128, 12);  // t = 0.8 -> 0.5
    EXPECT_GT(red(39), 240);
}

TEST(RasterCore, MonoShadesQuantizeAndDitherSpreads) {
    PixelState ps;
    ps.shades = 4;  // levels 0, 1/3, 2/3, 1
    EXPECT_EQ(PackColor(ps, 0.30f, 0.30f, 0.30f, 0, 0), 0xFF555555u);
    EXPECT_EQ(PackColor(ps, 0.70f, 0.70f, 0.70f, 0, 0), 0xFFAAAAAAu);
    EXPECT_EQ(PackColor(ps, 2.0f, -1.0f, 1.0f, 0, 0), 0xFFFF00FFu);
    // The hue stays: orange at 0.6 brightness rounds to the 2/3 ramp level.
    EXPECT_EQ(PackColor(ps, 0.6f, 0.3f, 0.0f, 0, 0), 0xFFAA5500u);
    ps.dither = true;
    // Halfway between two levels, dithering gives both levels in a 4x4 block.
    int low = 0, high = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            std::uint32_t c = PackColor(ps, 0.5f, 0.5f, 0.5f, x, y);
            low += c == 0xFF555555u;
            high += c == 0xFFAAAAAAu;
        }
    EXPECT_EQ(low + high, 16);
    EXPECT_EQ(low, 8);
}


// The binning stage drops triangles that SnapRows calls empty, without
// drawing them, and bins the others by the rows it reports: it must never
// call empty a triangle the rasterizer would fill a pixel of, nor leave a
// filled pixel outside the rows. Random specks and slivers on a 1/64-pixel
// grid (finer than the 1/16 snap, so rounding is exercised), both windings,
// including ones with a vertex exactly on a pixel centre or an edge through
// one.
TEST(RasterCore, SnapRowsHoldEveryPixelTheRasterizerFills) {
    std::uint32_t seed = 12345u;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    const auto coord = [&](float base) { return base + static_cast<float>(next() >> 20 & 0xFF) / 64.0f; };
    int empty = 0, emptyButBoxHasCentre = 0;
    for (int i = 0; i < 20000; ++i) {
        Canvas c(8, 8);
        const float bx = 1 + static_cast<float>(next() >> 28 & 1), by = 1 + static_cast<float>(next() >> 28 & 1);
        // Mostly within a pixel or two: the triangles dense meshes produce.
        const float scale = (next() >> 29) == 0 ? 0.25f : 1.0f;
        float x[3], y[3];
        for (int k = 0; k < 3; ++k) {
            x[k] = bx + (coord(0) * scale);
            y[k] = by + (coord(0) * scale);
            if ((next() >> 27) == 0) x[k] = std::floor(x[k]) + 0.5f, y[k] = std::floor(y[k]) + 0.5f;
        }
        const float area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (!(area != 0)) continue;
        DrawTriangleUnclipped(c.Surf(), c.Full(), Flat(), D3DCULL_NONE, V(x[0], y[0]), V(x[1], y[1]),
                              V(x[2], y[2]));
        const bool filled = c.Count(0xFFFFFFFFu) > 0;
        int first = 0, last = 0;
        const SnapVerdict verdict = SnapRows(x[0], y[0], x[1], y[1], x[2], y[2], area, &first, &last);
        ASSERT_NE(verdict, SnapVerdict::kUnknown);
        ASSERT_EQ(verdict == SnapVerdict::kEmpty, SnapsToNothing(x[0], y[0], x[1], y[1], x[2], y[2], area));
        if (verdict == SnapVerdict::kRows) {
            for (int py = 0; py < c.height; ++py)
                for (int px = 0; px < c.width; ++px)
                    if (c.At(px, py) == 0xFFFFFFFFu) {
                        ASSERT_TRUE(py >= first && py <= last) << "triangle " << i;
                    }
            continue;
        }
        ++empty;
        const float lo = std::min({x[0], x[1], x[2]}), hi = std::max({x[0], x[1], x[2]});
        const float top = std::min({y[0], y[1], y[2]}), bottom = std::max({y[0], y[1], y[2]});
        emptyButBoxHasCentre += std::ceil(lo - 0.5f) <= std::floor(hi - 0.5f) &&
                                std::ceil(top - 0.5f) <= std::floor(bottom - 0.5f);
        ASSERT_FALSE(filled) << "triangle " << i << ": (" << x[0] << ", " << y[0] << ") (" << x[1] << ", " << y[1]
                             << ") (" << x[2] << ", " << y[2] << ")";
    }
    // Both kinds of rejection were exercised.
    EXPECT_GT(empty, 1000);
    EXPECT_GT(emptyButBoxHasCentre, 100);
}


// The rasterizer finds each row's span incrementally (wide triangles) or by
// testing centres (narrow ones); either way it must cover exactly the pixel
// centres the snapped edge functions with the top-left rule cover, worked
// out here pixel by pixel. Random triangles from specks to most of the
// canvas, both windings, some with axis-aligned edges.
TEST(RasterCore, CoverageEqualsPerPixelEdgeTests) {
    constexpr int kW = 48, kH = 40;
    std::uint32_t seed = 777u;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 3000; ++i) {
        const float span = (next() >> 30) == 0 ? 3.0f : 60.0f;
        float x[3], y[3];
        for (int k = 0; k < 3; ++k) {
            x[k] = -6 + static_cast<float>(next() >> 16) / 65536.0f * span;
            y[k] = -6 + static_cast<float>(next() >> 16) / 65536.0f * span;
        }
        if ((next() >> 30) == 0) y[1] = y[0];  // a horizontal edge
        if ((next() >> 30) == 0) x[2] = x[1];  // a vertical edge
        Canvas c(kW, kH);
        DrawTriangleUnclipped(c.Surf(), c.Full(), Flat(), D3DCULL_NONE, V(x[0], y[0]), V(x[1], y[1]),
                              V(x[2], y[2]));
        std::int64_t X[3], Y[3];
        for (int k = 0; k < 3; ++k) X[k] = SnapSubpixel(x[k]), Y[k] = SnapSubpixel(y[k]);
        std::int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
        const float farea = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (farea < 0) std::swap(X[1], X[2]), std::swap(Y[1], Y[2]), area = -area;
        for (int py = 0; py < kH; ++py)
            for (int px = 0; px < kW; ++px) {
                bool in = area > 0 && farea != 0;
                for (int e = 0; e < 3 && in; ++e) {
                    const int a = (e + 1) % 3, b = (e + 2) % 3;
                    const std::int64_t A = Y[a] - Y[b], B = X[b] - X[a];
                    const std::int64_t E = A * (16 * px + 8 - X[a]) + B * (16 * py + 8 - Y[a]);
                    in = E > 0 || (E == 0 && (A > 0 || (A == 0 && B > 0)));
                }
                ASSERT_EQ(c.At(px, py) == 0xFFFFFFFFu, in)
                    << "triangle " << i << " pixel (" << px << ", " << py << "): (" << x[0] << ", " << y[0] << ") ("
                    << x[1] << ", " << y[1] << ") (" << x[2] << ", " << y[2] << ")";
            }
    }
}

}  // namespace
