// Binning's first steps for eight triangles at once, built for AVX2 and
// chosen at run time; the same steps as the four-lane build, lane for lane.
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include "engine/raster/CpuFeatures.h"

QUORREL_AVX2_BEGIN

#include <immintrin.h>

#include "engine/raster/BinLanes.h"

namespace raster {
namespace {


__m256i Select(__m256i mask, __m256i a, __m256i b) {
    return _mm256_or_si256(_mm256_and_si256(mask, a), _mm256_andnot_si256(mask, b));
}
__m256i Min32(__m256i a, __m256i b) { return _mm256_min_epi32(a, b); }
__m256i Max32(__m256i a, __m256i b) { return _mm256_max_epi32(a, b); }

__m256i Snap(__m256 v) {
    const __m256 t = _mm256_mul_ps(v, _mm256_set1_ps(16.0f));
    const __m256 up = _mm256_cmp_ps(t, _mm256_setzero_ps(), _CMP_GE_OQ);
    const __m256 half = _mm256_or_ps(_mm256_and_ps(up, _mm256_set1_ps(0.5f)), _mm256_andnot_ps(up, _mm256_set1_ps(-0.5f)));
    return _mm256_cvttps_epi32(_mm256_add_ps(t, half));
}

__m256 InRange(__m256 v) {
    return _mm256_and_ps(_mm256_cmp_ps(v, _mm256_set1_ps(-kSnapLimit), _CMP_GE_OQ), _mm256_cmp_ps(v, _mm256_set1_ps(kSnapLimit), _CMP_LE_OQ));
}


// Whether one of a box's few centres (up to four, `centres` of them in rows
// of `w`, the first at centre (cx0, cy0)) passes the three edge tests with
// the top-left rule, the corners taken clockwise. Valid for boxes of four
// centres or fewer, whose differences all fit 16 bits: an edge function is
// one madd of (a, b) with the centre's offset from the edge's start, and
// each further centre adds a madd of (a, b) with its step from the first.
__m256i FewCentresHit(__m256i X0, __m256i Y0, __m256i X1, __m256i Y1, __m256i X2, __m256i Y2, __m256i positive,
                      __m256i cx0, __m256i cy0, __m256i w, __m256i centres) {
    const __m256i Xb = Select(positive, X1, X2), Xc = Select(positive, X2, X1);
    const __m256i Yb = Select(positive, Y1, Y2), Yc = Select(positive, Y2, Y1);
    const __m256i low = _mm256_set1_epi32(0xFFFF), one = _mm256_set1_epi32(1), zero = _mm256_setzero_si256();
    const __m256i px0 = _mm256_add_epi32(_mm256_slli_epi32(cx0, 4), _mm256_set1_epi32(8));
    const __m256i py0 = _mm256_add_epi32(_mm256_slli_epi32(cy0, 4), _mm256_set1_epi32(8));
    const auto pack = [&](__m256i lo, __m256i hi) { return _mm256_or_si256(_mm256_and_si256(lo, low), _mm256_slli_epi32(hi, 16)); };
    const __m256i wIs1 = _mm256_cmpeq_epi32(w, one), wIs2 = _mm256_cmpeq_epi32(w, _mm256_set1_epi32(2));
    // Centre j of the box: column j % w, row j / w (w = 3 holds three only),
    // packed as 16 * (column, row) steps from the first.
    const __m256i column = _mm256_set1_epi32(16), row = _mm256_set1_epi32(16 << 16);
    const __m256i step[3] = {Select(wIs1, row, column),
                             Select(wIs1, _mm256_add_epi32(row, row), Select(wIs2, row, _mm256_add_epi32(column, column))),
                             Select(wIs1, _mm256_add_epi32(row, _mm256_add_epi32(row, row)),
                                    Select(wIs2, _mm256_add_epi32(row, column), _mm256_set1_epi32(48)))};
    const __m256i more[3] = {_mm256_cmpgt_epi32(centres, one), _mm256_cmpgt_epi32(centres, _mm256_set1_epi32(2)),
                             _mm256_cmpgt_epi32(centres, _mm256_set1_epi32(3))};
    __m256i inside[4] = {_mm256_set1_epi32(-1), more[0], more[1], more[2]};
    const auto edge = [&](__m256i xa, __m256i ya, __m256i xb, __m256i yb) {
        const __m256i a = _mm256_sub_epi32(ya, yb), b = _mm256_sub_epi32(xb, xa);
        // A centre on an edge that is not top or left belongs to the
        // neighbour: e - 1 >= 0 there, e > -1 on the others (-1: the mask).
        const __m256i topLeft = _mm256_or_si256(_mm256_cmpgt_epi32(a, zero),
                                             _mm256_and_si256(_mm256_cmpeq_epi32(a, zero), _mm256_cmpgt_epi32(b, zero)));
        const __m256i ab = pack(a, b);
        const __m256i e = _mm256_madd_epi16(ab, pack(_mm256_sub_epi32(px0, xa), _mm256_sub_epi32(py0, ya)));
        inside[0] = _mm256_and_si256(inside[0], _mm256_cmpgt_epi32(e, topLeft));
        for (int j = 0; j < 3; ++j)
            inside[j + 1] =
                _mm256_and_si256(inside[j + 1], _mm256_cmpgt_epi32(_mm256_add_epi32(e, _mm256_madd_epi16(ab, step[j])), topLeft));
    };
    edge(Xb, Yb, Xc, Yc);
    edge(Xc, Yc, X0, Y0);
    edge(X0, Y0, Xb, Yb);
    return _mm256_or_si256(_mm256_or_si256(inside[0], inside[1]), _mm256_or_si256(inside[2], inside[3]));
}

void ClassifyEight(const Screen4* const corner[3][8], const LaneView& view, LaneBins* out) {
    __m256 x[3], y[3];
    for (int c = 0; c < 3; ++c) {
        const auto load = [&](int lane) {
            return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(&corner[c][lane]->x)),
                                        _mm_loadu_ps(&corner[c][lane + 4]->x), 1);
        };
        // Lanes n and n + 4 share a row; x and y of four rows, per half.
        const __m256 r0 = load(0), r1 = load(1), r2 = load(2), r3 = load(3);
        const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpacklo_ps(r2, r3);
        x[c] = _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(t0), _mm256_castps_pd(t1)));
        y[c] = _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(t0), _mm256_castps_pd(t1)));
    }
    // The same operations in the same order as the scalar area.
    const __m256 area = _mm256_sub_ps(_mm256_mul_ps(_mm256_sub_ps(x[1], x[0]), _mm256_sub_ps(y[2], y[0])),
                                   _mm256_mul_ps(_mm256_sub_ps(x[2], x[0]), _mm256_sub_ps(y[1], y[0])));
    const __m256 zero = _mm256_setzero_ps();
    const __m256 culled = _mm256_or_ps(_mm256_cmp_ps(area, zero, _CMP_EQ_OQ),
                                    _mm256_cmp_ps(_mm256_mul_ps(area, _mm256_set1_ps(view.cullSign)), zero, _CMP_LT_OQ));
    const __m256 inRange =
        _mm256_and_ps(_mm256_and_ps(_mm256_and_ps(InRange(x[0]), InRange(x[1])), _mm256_and_ps(InRange(x[2]), InRange(y[0]))),
                   _mm256_and_ps(InRange(y[1]), InRange(y[2])));
    // Valid only where inRange holds (no NaN), where min and max agree
    // with the scalar ones.
    const __m256 xmin = _mm256_min_ps(_mm256_min_ps(x[0], x[1]), x[2]), xmax = _mm256_max_ps(_mm256_max_ps(x[0], x[1]), x[2]);
    const __m256 ymin = _mm256_min_ps(_mm256_min_ps(y[0], y[1]), y[2]), ymax = _mm256_max_ps(_mm256_max_ps(y[0], y[1]), y[2]);
    const __m256 outside = _mm256_or_ps(
        _mm256_or_ps(_mm256_cmp_ps(ymax, _mm256_set1_ps(view.y0), _CMP_LT_OQ), _mm256_cmp_ps(ymin, _mm256_set1_ps(view.y1), _CMP_GE_OQ)),
        _mm256_or_ps(_mm256_cmp_ps(xmax, _mm256_set1_ps(view.x0), _CMP_LT_OQ), _mm256_cmp_ps(xmin, _mm256_set1_ps(view.x1), _CMP_GE_OQ)));

    const __m256i X0 = Snap(x[0]), X1 = Snap(x[1]), X2 = Snap(x[2]);
    const __m256i Y0 = Snap(y[0]), Y1 = Snap(y[1]), Y2 = Snap(y[2]);
    const __m256i sxMin = Min32(Min32(X0, X1), X2), sxMax = Max32(Max32(X0, X1), X2);
    const __m256i syMin = Min32(Min32(Y0, Y1), Y2), syMax = Max32(Max32(Y0, Y1), Y2);
    // Differences within 16 bits make the snapped area one exact madd:
    // (X1 - X0) * (Y2 - Y0) + (X0 - X2) * (Y1 - Y0).
    const __m256i limit = _mm256_set1_epi32(32767);
    const __m256i narrow = _mm256_andnot_si256(
        _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_sub_epi32(sxMax, sxMin), limit),
                     _mm256_cmpgt_epi32(_mm256_sub_epi32(syMax, syMin), limit)),
        _mm256_set1_epi32(-1));
    const __m256i low = _mm256_set1_epi32(0xFFFF);
    const __m256i dx = _mm256_or_si256(_mm256_and_si256(_mm256_sub_epi32(X1, X0), low), _mm256_slli_epi32(_mm256_sub_epi32(X0, X2), 16));
    const __m256i dy = _mm256_or_si256(_mm256_and_si256(_mm256_sub_epi32(Y2, Y0), low), _mm256_slli_epi32(_mm256_sub_epi32(Y1, Y0), 16));
    const __m256i fixed = _mm256_madd_epi16(dx, dy);
    const __m256i izero = _mm256_setzero_si256();
    const __m256i positive = _mm256_castps_si256(_mm256_cmp_ps(area, zero, _CMP_GT_OQ));
    const __m256i wrongSign =
        Select(positive, _mm256_xor_si256(_mm256_cmpgt_epi32(fixed, izero), _mm256_set1_epi32(-1)),
               _mm256_xor_si256(_mm256_cmpgt_epi32(izero, fixed), _mm256_set1_epi32(-1)));
    // Pixel centres at 16k + 8: the box's centres by arithmetic shifts.
    const __m256i eight = _mm256_set1_epi32(8);
    const __m256i cx0 = _mm256_sub_epi32(izero, _mm256_srai_epi32(_mm256_sub_epi32(eight, sxMin), 4));
    const __m256i cx1 = _mm256_srai_epi32(_mm256_sub_epi32(sxMax, eight), 4);
    const __m256i cy0 = _mm256_sub_epi32(izero, _mm256_srai_epi32(_mm256_sub_epi32(eight, syMin), 4));
    const __m256i cy1 = _mm256_srai_epi32(_mm256_sub_epi32(syMax, eight), 4);
    const __m256i noCentre = _mm256_or_si256(_mm256_cmpgt_epi32(cx0, cx1), _mm256_cmpgt_epi32(cy0, cy1));
    // At most four centres: spans clamped to 4 keep the product in 16 bits.
    const __m256i four = _mm256_set1_epi32(4), one = _mm256_set1_epi32(1);
    const __m256i w = _mm256_add_epi32(Min32(_mm256_sub_epi32(cx1, cx0), four), one);
    const __m256i h = _mm256_add_epi32(Min32(_mm256_sub_epi32(cy1, cy0), four), one);
    const __m256i centres = _mm256_mullo_epi16(w, h);
    const __m256i fewer = _mm256_cmpgt_epi32(_mm256_set1_epi32(5), centres);
    const __m256i hit = FewCentresHit(X0, Y0, X1, Y1, X2, Y2, positive, cx0, cy0, w, centres);

    const int skip = _mm256_movemask_ps(_mm256_or_ps(culled, _mm256_and_ps(inRange, outside)));
    const int bad = _mm256_movemask_ps(inRange) ^ 0xFF;
    const int empty = _mm256_movemask_ps(
        _mm256_castsi256_ps(_mm256_or_si256(_mm256_or_si256(wrongSign, noCentre), _mm256_andnot_si256(hit, fewer))));
    const int drawn = ~skip & ~bad & 0xFF;
    out->drawn = drawn;
    out->scalar = ~_mm256_movemask_ps(culled) & bad & 0xFF;
    out->check = drawn & ~_mm256_movemask_ps(_mm256_castsi256_ps(narrow));
    out->rows = drawn & ~out->check & ~empty;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out->top), cy0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out->bottom), cy1);
    _mm256_storeu_ps(out->area, area);
    _mm256_storeu_ps(out->xmin, xmin);
    _mm256_storeu_ps(out->xmax, xmax);
}

}  // namespace

void ClassifyEightAvx2(const Screen4* const corner[3][8], const LaneView& view, LaneBins* out) {
    ClassifyEight(corner, view, out);
}

}  // namespace raster

QUORREL_AVX2_END
#endif
