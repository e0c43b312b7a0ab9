#pragma once
// Binning's first steps (see BinLanes.h) for four lanes with SSE2.
#include <emmintrin.h>
#include <xmmintrin.h>

#include "engine/raster/BinLanes.h"

namespace raster {
namespace {

__m128i Select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
__m128i Min32(__m128i a, __m128i b) { return Select(_mm_cmplt_epi32(a, b), a, b); }
__m128i Max32(__m128i a, __m128i b) { return Select(_mm_cmpgt_epi32(a, b), a, b); }

__m128i Snap(__m128 v) {
    const __m128 t = _mm_mul_ps(v, _mm_set1_ps(16.0f));
    const __m128 up = _mm_cmpge_ps(t, _mm_setzero_ps());
    const __m128 half = _mm_or_ps(_mm_and_ps(up, _mm_set1_ps(0.5f)), _mm_andnot_ps(up, _mm_set1_ps(-0.5f)));
    return _mm_cvttps_epi32(_mm_add_ps(t, half));
}

__m128 InRange(__m128 v) {
    return _mm_and_ps(_mm_cmpge_ps(v, _mm_set1_ps(-kSnapLimit)), _mm_cmple_ps(v, _mm_set1_ps(kSnapLimit)));
}


// Whether one of a box's few centres (up to four, `centres` of them in rows
// of `w`, the first at centre (cx0, cy0)) passes the three edge tests with
// the top-left rule, the corners taken clockwise. Valid for boxes of four
// centres or fewer, whose differences all fit 16 bits: an edge function is
// one madd of (a, b) with the centre's offset from the edge's start, and
// each further centre adds a madd of (a, b) with its step from the first.
__m128i FewCentresHit(__m128i X0, __m128i Y0, __m128i X1, __m128i Y1, __m128i X2, __m128i Y2, __m128i positive,
                      __m128i cx0, __m128i cy0, __m128i w, __m128i centres) {
    const __m128i Xb = Select(positive, X1, X2), Xc = Select(positive, X2, X1);
    const __m128i Yb = Select(positive, Y1, Y2), Yc = Select(positive, Y2, Y1);
    const __m128i low = _mm_set1_epi32(0xFFFF), one = _mm_set1_epi32(1), zero = _mm_setzero_si128();
    const __m128i px0 = _mm_add_epi32(_mm_slli_epi32(cx0, 4), _mm_set1_epi32(8));
    const __m128i py0 = _mm_add_epi32(_mm_slli_epi32(cy0, 4), _mm_set1_epi32(8));
    const auto pack = [&](__m128i lo, __m128i hi) { return _mm_or_si128(_mm_and_si128(lo, low), _mm_slli_epi32(hi, 16)); };
    const __m128i wIs1 = _mm_cmpeq_epi32(w, one), wIs2 = _mm_cmpeq_epi32(w, _mm_set1_epi32(2));
    // Centre j of the box: column j % w, row j / w (w = 3 holds three only),
    // packed as 16 * (column, row) steps from the first.
    const __m128i column = _mm_set1_epi32(16), row = _mm_set1_epi32(16 << 16);
    const __m128i step[3] = {Select(wIs1, row, column),
                             Select(wIs1, _mm_add_epi32(row, row), Select(wIs2, row, _mm_add_epi32(column, column))),
                             Select(wIs1, _mm_add_epi32(row, _mm_add_epi32(row, row)),
                                    Select(wIs2, _mm_add_epi32(row, column), _mm_set1_epi32(48)))};
    const __m128i more[3] = {_mm_cmpgt_epi32(centres, one), _mm_cmpgt_epi32(centres, _mm_set1_epi32(2)),
                             _mm_cmpgt_epi32(centres, _mm_set1_epi32(3))};
    __m128i inside[4] = {_mm_set1_epi32(-1), more[0], more[1], more[2]};
    const auto edge = [&](__m128i xa, __m128i ya, __m128i xb, __m128i yb) {
        const __m128i a = _mm_sub_epi32(ya, yb), b = _mm_sub_epi32(xb, xa);
        // A centre on an edge that is not top or left belongs to the
        // neighbour: e - 1 >= 0 there, e > -1 on the others (-1: the mask).
        const __m128i topLeft = _mm_or_si128(_mm_cmpgt_epi32(a, zero),
                                             _mm_and_si128(_mm_cmpeq_epi32(a, zero), _mm_cmpgt_epi32(b, zero)));
        const __m128i ab = pack(a, b);
        const __m128i e = _mm_madd_epi16(ab, pack(_mm_sub_epi32(px0, xa), _mm_sub_epi32(py0, ya)));
        inside[0] = _mm_and_si128(inside[0], _mm_cmpgt_epi32(e, topLeft));
        for (int j = 0; j < 3; ++j)
            inside[j + 1] =
                _mm_and_si128(inside[j + 1], _mm_cmpgt_epi32(_mm_add_epi32(e, _mm_madd_epi16(ab, step[j])), topLeft));
    };
    edge(Xb, Yb, Xc, Yc);
    edge(Xc, Yc, X0, Y0);
    edge(X0, Y0, Xb, Yb);
    return _mm_or_si128(_mm_or_si128(inside[0], inside[1]), _mm_or_si128(inside[2], inside[3]));
}

// Lanes first .. first + 3 of `out`.
void ClassifyFour(const Screen4* const corner[3][8], int first, const LaneView& view, LaneBins* out) {
    __m128 x[3], y[3];
    for (int c = 0; c < 3; ++c) {
        const Screen4* const* lane = corner[c] + first;
        __m128 r0 = _mm_loadu_ps(&lane[0]->x), r1 = _mm_loadu_ps(&lane[1]->x);
        __m128 r2 = _mm_loadu_ps(&lane[2]->x), r3 = _mm_loadu_ps(&lane[3]->x);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        x[c] = r0, y[c] = r1;
    }
    // The same operations in the same order as the scalar area.
    const __m128 area = _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(x[1], x[0]), _mm_sub_ps(y[2], y[0])),
                                   _mm_mul_ps(_mm_sub_ps(x[2], x[0]), _mm_sub_ps(y[1], y[0])));
    const __m128 zero = _mm_setzero_ps();
    const __m128 culled = _mm_or_ps(_mm_cmpeq_ps(area, zero),
                                    _mm_cmplt_ps(_mm_mul_ps(area, _mm_set1_ps(view.cullSign)), zero));
    const __m128 inRange =
        _mm_and_ps(_mm_and_ps(_mm_and_ps(InRange(x[0]), InRange(x[1])), _mm_and_ps(InRange(x[2]), InRange(y[0]))),
                   _mm_and_ps(InRange(y[1]), InRange(y[2])));
    // Valid only where inRange holds (no NaN), where min and max agree
    // with the scalar ones.
    const __m128 xmin = _mm_min_ps(_mm_min_ps(x[0], x[1]), x[2]), xmax = _mm_max_ps(_mm_max_ps(x[0], x[1]), x[2]);
    const __m128 ymin = _mm_min_ps(_mm_min_ps(y[0], y[1]), y[2]), ymax = _mm_max_ps(_mm_max_ps(y[0], y[1]), y[2]);
    const __m128 outside = _mm_or_ps(
        _mm_or_ps(_mm_cmplt_ps(ymax, _mm_set1_ps(view.y0)), _mm_cmpge_ps(ymin, _mm_set1_ps(view.y1))),
        _mm_or_ps(_mm_cmplt_ps(xmax, _mm_set1_ps(view.x0)), _mm_cmpge_ps(xmin, _mm_set1_ps(view.x1))));

    const __m128i X0 = Snap(x[0]), X1 = Snap(x[1]), X2 = Snap(x[2]);
    const __m128i Y0 = Snap(y[0]), Y1 = Snap(y[1]), Y2 = Snap(y[2]);
    const __m128i sxMin = Min32(Min32(X0, X1), X2), sxMax = Max32(Max32(X0, X1), X2);
    const __m128i syMin = Min32(Min32(Y0, Y1), Y2), syMax = Max32(Max32(Y0, Y1), Y2);
    // Differences within 16 bits make the snapped area one exact madd:
    // (X1 - X0) * (Y2 - Y0) + (X0 - X2) * (Y1 - Y0).
    const __m128i limit = _mm_set1_epi32(32767);
    const __m128i narrow = _mm_andnot_si128(
        _mm_or_si128(_mm_cmpgt_epi32(_mm_sub_epi32(sxMax, sxMin), limit),
                     _mm_cmpgt_epi32(_mm_sub_epi32(syMax, syMin), limit)),
        _mm_set1_epi32(-1));
    const __m128i low = _mm_set1_epi32(0xFFFF);
    const __m128i dx = _mm_or_si128(_mm_and_si128(_mm_sub_epi32(X1, X0), low), _mm_slli_epi32(_mm_sub_epi32(X0, X2), 16));
    const __m128i dy = _mm_or_si128(_mm_and_si128(_mm_sub_epi32(Y2, Y0), low), _mm_slli_epi32(_mm_sub_epi32(Y1, Y0), 16));
    const __m128i fixed = _mm_madd_epi16(dx, dy);
    const __m128i izero = _mm_setzero_si128();
    const __m128i positive = _mm_castps_si128(_mm_cmpgt_ps(area, zero));
    const __m128i wrongSign =
        Select(positive, _mm_xor_si128(_mm_cmpgt_epi32(fixed, izero), _mm_set1_epi32(-1)),
               _mm_xor_si128(_mm_cmplt_epi32(fixed, izero), _mm_set1_epi32(-1)));
    // Pixel centres at 16k + 8: the box's centres by arithmetic shifts.
    const __m128i eight = _mm_set1_epi32(8);
    const __m128i cx0 = _mm_sub_epi32(izero, _mm_srai_epi32(_mm_sub_epi32(eight, sxMin), 4));
    const __m128i cx1 = _mm_srai_epi32(_mm_sub_epi32(sxMax, eight), 4);
    const __m128i cy0 = _mm_sub_epi32(izero, _mm_srai_epi32(_mm_sub_epi32(eight, syMin), 4));
    const __m128i cy1 = _mm_srai_epi32(_mm_sub_epi32(syMax, eight), 4);
    const __m128i noCentre = _mm_or_si128(_mm_cmpgt_epi32(cx0, cx1), _mm_cmpgt_epi32(cy0, cy1));
    // At most four centres: spans clamped to 4 keep the product in 16 bits.
    const __m128i four = _mm_set1_epi32(4), one = _mm_set1_epi32(1);
    const __m128i w = _mm_add_epi32(Min32(_mm_sub_epi32(cx1, cx0), four), one);
    const __m128i h = _mm_add_epi32(Min32(_mm_sub_epi32(cy1, cy0), four), one);
    const __m128i centres = _mm_mullo_epi16(w, h);
    const __m128i fewer = _mm_cmplt_epi32(centres, _mm_set1_epi32(5));
    const __m128i hit = FewCentresHit(X0, Y0, X1, Y1, X2, Y2, positive, cx0, cy0, w, centres);

    const int skip = _mm_movemask_ps(_mm_or_ps(culled, _mm_and_ps(inRange, outside)));
    const int bad = _mm_movemask_ps(inRange) ^ 0xF;
    const int empty = _mm_movemask_ps(
        _mm_castsi128_ps(_mm_or_si128(_mm_or_si128(wrongSign, noCentre), _mm_andnot_si128(hit, fewer))));
    const int drawn = ~skip & ~bad & 0xF;
    const int check = drawn & ~_mm_movemask_ps(_mm_castsi128_ps(narrow));
    out->drawn |= drawn << first;
    out->scalar |= (~_mm_movemask_ps(culled) & bad & 0xF) << first;
    out->check |= check << first;
    out->rows |= (drawn & ~check & ~empty) << first;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out->top + first), cy0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out->bottom + first), cy1);
    _mm_storeu_ps(out->area + first, area);
    _mm_storeu_ps(out->xmin + first, xmin);
    _mm_storeu_ps(out->xmax + first, xmax);
}

}  // namespace

}  // namespace raster
