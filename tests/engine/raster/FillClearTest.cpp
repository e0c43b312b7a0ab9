// Clearing a block of rows: exactly the rectangle asked for gets the colour
// and depth 1, and nothing around it (the neighbouring columns and rows may
// belong to another thread's band or still hold this frame's pixels).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/raster/FillClear.h"

namespace {

TEST(FillClear, WritesExactlyTheRectangle) {
    constexpr int kPitch = 37, kRows = 9;
    struct Case {
        int x0, x1, y0, y1;
    };
    for (const Case c : {Case{0, kPitch, 0, kRows}, Case{3, 30, 2, 7}, Case{5, 6, 4, 5}, Case{8, 8, 0, kRows},
                         Case{10, 20, 3, 3}}) {
        SCOPED_TRACE(::testing::Message() << c.x0 << ".." << c.x1 << " x " << c.y0 << ".." << c.y1);
        std::vector<std::uint32_t> color(kPitch * kRows, 0x12345678u);
        std::vector<float> depth(kPitch * kRows, 0.25f);
        raster::ClearRows(color.data(), depth.data(), kPitch, c.x0, c.x1, c.y0, c.y1, 0xFF204060u);
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kPitch; ++x) {
                const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                ASSERT_EQ(color[y * kPitch + x], inside ? 0xFF204060u : 0x12345678u) << x << ", " << y;
                ASSERT_EQ(depth[y * kPitch + x], inside ? 1.0f : 0.25f) << x << ", " << y;
            }
    }
}

}  // namespace
