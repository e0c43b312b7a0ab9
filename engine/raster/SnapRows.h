#pragma once
// Deciding, before any setup, which rows of pixel centres a projected
// triangle can fill, snapped exactly as the rasterizer snaps it. Most
// triangles of a dense mesh seen from afar are slivers and specks that fill
// nothing; the rest fill only the rows of their snapped box, which is all
// binning needs to know.
#include <algorithm>
#include <cstdint>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/raster/Raster.h"

namespace raster {

enum class SnapVerdict {
    kEmpty,    // fills no pixel
    kRows,     // may fill pixels in rows [first, last] only
    kUnknown,  // a corner is outside the snapping range: the rasterizer decides
};

// `area` is the unsnapped signed area (non-zero, not NaN). Empty when the
// snapped area is zero or of the other sign, when the snapped box holds no
// pixel centre, or when none of its few centres (up to four) passes the
// edge tests with the top-left rule.
inline SnapVerdict SnapRows(float x0, float y0, float x1, float y1, float x2, float y2, float area, int* first,
                            int* last) {
    // Snapped corners; |v| * 16 <= 2^18, so 32 bits hold them exactly.
    alignas(16) std::int32_t sx[4], sy[4];
#if defined(__SSE2__)
    const __m128 vx = _mm_setr_ps(x0, x1, x2, x2), vy = _mm_setr_ps(y0, y1, y2, y2);
    const __m128 hi = _mm_set1_ps(kSnapLimit), lo = _mm_set1_ps(-kSnapLimit);
    const __m128 inside = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(vx, lo), _mm_cmple_ps(vx, hi)),
                                     _mm_and_ps(_mm_cmpge_ps(vy, lo), _mm_cmple_ps(vy, hi)));
    if (_mm_movemask_ps(inside) != 0xF) return SnapVerdict::kUnknown;  // NaN fails too
    const __m128 sixteen = _mm_set1_ps(16.0f), half = _mm_set1_ps(0.5f), minusHalf = _mm_set1_ps(-0.5f);
    const auto snap = [&](__m128 v) {
        const __m128 t = _mm_mul_ps(v, sixteen);
        const __m128 up = _mm_cmpge_ps(t, _mm_setzero_ps());
        return _mm_cvttps_epi32(_mm_add_ps(t, _mm_or_ps(_mm_and_ps(up, half), _mm_andnot_ps(up, minusHalf))));
    };
    _mm_store_si128(reinterpret_cast<__m128i*>(sx), snap(vx));
    _mm_store_si128(reinterpret_cast<__m128i*>(sy), snap(vy));
#else
    const auto inRange = [](float v) { return v >= -kSnapLimit && v <= kSnapLimit; };
    if (!(inRange(x0) && inRange(y0) && inRange(x1) && inRange(y1) && inRange(x2) && inRange(y2)))
        return SnapVerdict::kUnknown;
    const float xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    for (int k = 0; k < 3; ++k) {
        sx[k] = static_cast<std::int32_t>(SnapSubpixel(xs[k]));
        sy[k] = static_cast<std::int32_t>(SnapSubpixel(ys[k]));
    }
#endif
    std::int64_t X0 = sx[0], X1 = sx[1], X2 = sx[2], Y0 = sy[0], Y1 = sy[1], Y2 = sy[2];
    const std::int64_t fixed = (X1 - X0) * (Y2 - Y0) - (X2 - X0) * (Y1 - Y0);
    if (area > 0 ? fixed <= 0 : fixed >= 0) return SnapVerdict::kEmpty;
    // Pixel centres sit at 16k + 8 in 1/16 pixels: the box's centres are
    // ceil((lo - 8) / 16) .. floor((hi - 8) / 16), by arithmetic shifts.
    const std::int64_t cx0 = -((8 - std::min({X0, X1, X2})) >> 4), cx1 = (std::max({X0, X1, X2}) - 8) >> 4;
    const std::int64_t cy0 = -((8 - std::min({Y0, Y1, Y2})) >> 4), cy1 = (std::max({Y0, Y1, Y2}) - 8) >> 4;
    if (cx0 > cx1 || cy0 > cy1) return SnapVerdict::kEmpty;
    *first = static_cast<int>(cy0);
    *last = static_cast<int>(cy1);
    if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > 4) return SnapVerdict::kRows;
    // The rasterizer takes the corners clockwise (positive area); its edge
    // functions are positive inside, and a centre on a right or bottom edge
    // belongs to the neighbour. Each edge function is taken at the box's
    // first centre, measured from the edge's start (the same integers as
    // a * px + b * py + c, with two products fewer), then stepped by 16 a
    // per column and 16 b per row.
    if (area < 0) std::swap(X1, X2), std::swap(Y1, Y2);
    const std::int64_t px0 = 16 * cx0 + 8, py0 = 16 * cy0 + 8;
    const auto edge = [&](std::int64_t xa, std::int64_t ya, std::int64_t xb, std::int64_t yb, std::int64_t* a,
                          std::int64_t* b, std::int64_t* e) {
        *a = ya - yb;
        *b = xb - xa;
        const bool topLeft = *a > 0 || (*a == 0 && *b > 0);
        *e = *a * (px0 - xa) + *b * (py0 - ya) - (topLeft ? 0 : 1);
    };
    std::int64_t a0, b0, r0, a1, b1, r1, a2, b2, r2;
    edge(X1, Y1, X2, Y2, &a0, &b0, &r0);
    edge(X2, Y2, X0, Y0, &a1, &b1, &r1);
    edge(X0, Y0, X1, Y1, &a2, &b2, &r2);
    for (std::int64_t cy = cy0; cy <= cy1; ++cy, r0 += 16 * b0, r1 += 16 * b1, r2 += 16 * b2) {
        std::int64_t e0 = r0, e1 = r1, e2 = r2;
        for (std::int64_t cx = cx0; cx <= cx1; ++cx, e0 += 16 * a0, e1 += 16 * a1, e2 += 16 * a2)
            if (e0 >= 0 && e1 >= 0 && e2 >= 0) return SnapVerdict::kRows;
    }
    return SnapVerdict::kEmpty;
}

// Whether a projected triangle certainly fills no pixel (see SnapRows);
// false when a corner is outside the snapping range.
inline bool SnapsToNothing(float x0, float y0, float x1, float y1, float x2, float y2, float area) {
    int first, last;
    return SnapRows(x0, y0, x1, y1, x2, y2, area, &first, &last) == SnapVerdict::kEmpty;
}

}  // namespace raster
