#pragma once
// Small, plain Gouraud triangles (the bulk of a lit mesh's frame) filled
// eight pixels at a time where the processor has AVX2. The pixels are the
// same bits as the four-wide fill's: the same integer coverage, the same
// plane evaluation at each row's first pixel and the same additions from
// there (no fused multiply-add), so a picture does not depend on the machine.
#include <cstdint>

#include "engine/raster/FillCoverage.h"
#include "engine/raster/Raster.h"

namespace raster {

// One interpolated quantity's plane: q(P) = q0 + dx (Px - x0) + dy (Py - y0).
struct PlaneCoeffs {
    float q0, dx, dy;
};

struct SmallGouraud {
    SmallEdges edges;  // at centre (bx0, by0)
    int bx0 = 0, width = 0, by0 = 0, by1 = 0;
    float fx0 = 0, fy0 = 0;  // the snapped first vertex, in pixels
    PlaneCoeffs z, iw, r, g, b;  // colour planes are colour / w
    const float (*dither)[4] = nullptr;  // rounding offsets by y & 3, x & 3; null: 0.5
};

// Whether FillSmallGouraudWide may be called: the processor has AVX2 and
// the wide fill is not turned off.
bool WideFillEnabled();
// Turns the wide fill off or back on (tests compare both paths).
void EnableWideFill(bool enabled);

// Fills the rows [by0, by1] of the clip's band, depth less-or-equal with
// depth write, 8-bit colour.
void FillSmallGouraudWide(const Surface& s, const Rect& clip, const SmallGouraud& t);

}  // namespace raster
