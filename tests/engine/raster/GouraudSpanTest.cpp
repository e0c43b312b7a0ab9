// The Gouraud row loop against a pixel-by-pixel reference: the grouped
// path must give the same bits for every start alignment, row length,
// rounding pattern and depth outcome (including NaN depth and colours
// beyond [0, 1]), and leave the pixels past the span as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/raster/GouraudSpan.h"

namespace {

using raster::GouraudSpan;
using raster::RowPlanes;
using raster::SpanStep;

void ReferenceSpan(std::uint32_t* crow, float* zrow, int lo, int hi, const RowPlanes& at, const SpanStep& d,
                   float cx0, const float* dither) {
    const auto channel = [](float c, float offset) {
        const float clamped = c > 0 ? (c < 1 ? c : 1.0f) : 0.0f;
        return static_cast<std::uint32_t>(clamped * 255.0f + offset);
    };
    for (int x = lo; x <= hi; ++x) {
        const float cx = static_cast<float>(x) + cx0;
        const float z = at.z + d.z * cx;
        if (z <= zrow[x]) {
            zrow[x] = z;
            const float w = 1.0f / (at.iw + d.iw * cx);
            crow[x] = 0xFF000000u | (channel((at.r + d.r * cx) * w, dither[x & 3]) << 16) |
                      (channel((at.g + d.g * cx) * w, dither[x & 3]) << 8) |
                      channel((at.b + d.b * cx) * w, dither[x & 3]);
        }
    }
}

TEST(GouraudSpan, MatchesPixelByPixelReference) {
    constexpr int kWidth = 24;
    const float dithers[2][4] = {{0.5f, 0.5f, 0.5f, 0.5f}, {0.5f / 16, 8.5f / 16, 2.5f / 16, 10.5f / 16}};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Rows whose steps make colour run out of [0, 1], depth cross the
    // stored depths, and (last) depth that is NaN from the start.
    const struct {
        RowPlanes at;
        SpanStep step;
        float cx0;
    } rows[] = {
        {{0.10f, 1.0f, 0.2f, 0.5f, 0.9f}, {0.031f, 0.013f, 0.071f, -0.043f, 0.017f}, 0.5f},
        {{0.90f, 0.5f, -0.1f, 0.6f, 0.7f}, {-0.047f, 0.021f, 0.09f, 0.011f, -0.08f}, -3.3125f},
        {{nan, 1.0f, 0.5f, 0.5f, 0.5f}, {0.01f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.5f},
    };
    for (const auto& row : rows)
        for (const float* dither : dithers)
            for (int lo = 0; lo < 4; ++lo)
                for (int hi = lo - 1; hi < kWidth; ++hi) {
                    std::vector<float> zGot(kWidth), zWant(kWidth);
                    for (int x = 0; x < kWidth; ++x) zGot[x] = zWant[x] = (x % 5 == 2) ? 0.0f : 0.25f + 0.03f * x;
                    std::vector<std::uint32_t> cGot(kWidth, 0x11223344u), cWant = cGot;
                    // The row ends at the buffer, so its last pixels take the scalar loop.
                    GouraudSpan(cGot.data(), zGot.data(), lo, hi, kWidth, row.at, row.step, row.cx0, dither);
                    ReferenceSpan(cWant.data(), zWant.data(), lo, hi, row.at, row.step, row.cx0, dither);
                    SCOPED_TRACE(::testing::Message() << "lo " << lo << " hi " << hi << " z0 " << row.at.z);
                    for (int x = 0; x < kWidth; ++x) {
                        ASSERT_EQ(cGot[x], cWant[x]) << "x " << x;
                        ASSERT_EQ(std::isnan(zGot[x]), std::isnan(zWant[x])) << "x " << x;
                        if (!std::isnan(zWant[x])) {
                            ASSERT_EQ(zGot[x], zWant[x]) << "x " << x;
                        }
                    }
                }
}

}  // namespace
