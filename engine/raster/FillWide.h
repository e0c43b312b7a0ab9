#pragma once
// Small, plain Gouraud triangles (the bulk of a lit mesh's frame) set up
// and filled eight lanes at a time where the processor has AVX2. The pixels
// are the same bits as the four-wide fill's: the same integer coverage and
// the same plane arithmetic, lane by lane (no fused multiply-add), so a
// picture does not depend on the machine.
#include <atomic>
#include <cstdint>

#include "engine/raster/FillCoverage.h"
#include "engine/raster/Raster.h"

namespace raster {

// A 4 x 4 table of rounding offsets (by y & 3, x & 3) laid out for eight
// lanes: lanes[y & 3][x & 3] holds the offsets of pixels x .. x + 7.
struct DitherLanes {
    alignas(32) float lanes[4][4][8];
};
constexpr DitherLanes SpreadDither(const float (&table)[4][4]) {
    DitherLanes d{};
    for (int row = 0; row < 4; ++row)
        for (int phase = 0; phase < 4; ++phase)
            for (int k = 0; k < 8; ++k) d.lanes[row][phase][k] = table[row][(phase + k) & 3];
    return d;
}

// A clockwise triangle less than 64 pixels across (kSmallExtent), snapped
// to 1/16 pixel, with its box of pixel centres inside the clip.
struct SmallTriangle {
    std::int32_t x[3], y[3];
    int bx0, bx1, by0, by1;
    const ScreenVertex* v[3];
    const DitherLanes* dither;
};

// Whether FillSmallGouraudWide may be called: the processor has AVX2 and
// the wide fill is not turned off. Asked once a triangle, so one load.
extern std::atomic<bool> wideFillUsable;
inline bool WideFillEnabled() { return wideFillUsable.load(std::memory_order_relaxed); }
// Turns the wide fill off or back on (tests compare both paths); on has
// no effect without AVX2.
void EnableWideFill(bool enabled);

// Fills the rows [by0, by1] of the clip's band, depth less-or-equal with
// depth write, 8-bit colour.
void FillSmallGouraudWide(const Surface& s, const Rect& clip, const SmallTriangle& t);

// The whole fill of a clockwise, snappable triangle under that state when
// it is small: snapping, culling by snapped area, box and band. False, with
// nothing drawn, when it is not small (the general fill takes it).
bool FillSmallGouraudTriangle(const Surface& s, const Rect& clip, const ScreenVertex& v0, const ScreenVertex& v1,
                              const ScreenVertex& v2, const DitherLanes& dither);

}  // namespace raster
