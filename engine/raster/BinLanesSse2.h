/*
 * Four-lane SSE2 classification: Lanes4 maps the operations of BinLanesSteps.h onto 128-bit
 * intrinsics, and ClassifyFour transposes the corners of four triangles into x and y vectors and
 * runs the shared steps on lanes first to first + 3. ClassifyEightSse2 calls it for lanes 0 and 4
 * after clearing the masks, since each call ORs its bits in shifted by first.
 */
#pragma once
// Binning's first steps (see BinLanes.h) for four lanes with SSE2.
#include <emmintrin.h>
#include <xmmintrin.h>

#include "engine/raster/BinLanes.h"

namespace raster {
namespace {

// The operations BinLanesSteps.h asks for, on four lanes. SSE2 has no
// 32-bit min, max or less-than on integers: compares and selects do them.
struct Lanes4 {
    using F = __m128;
    using I = __m128i;
    static constexpr int kLanes = 4;

    static F Set1(float v) { return _mm_set1_ps(v); }
    static F Add(F a, F b) { return _mm_add_ps(a, b); }
    static F Sub(F a, F b) { return _mm_sub_ps(a, b); }
    static F Mul(F a, F b) { return _mm_mul_ps(a, b); }
    static F Min(F a, F b) { return _mm_min_ps(a, b); }
    static F Max(F a, F b) { return _mm_max_ps(a, b); }
    static F And(F a, F b) { return _mm_and_ps(a, b); }
    static F Or(F a, F b) { return _mm_or_ps(a, b); }
    static F AndNot(F a, F b) { return _mm_andnot_ps(a, b); }
    // A NaN lane compares false in every compare used here, as in the AVX2 build.
    static F CmpEq(F a, F b) { return _mm_cmpeq_ps(a, b); }
    static F CmpLt(F a, F b) { return _mm_cmplt_ps(a, b); }
    static F CmpLe(F a, F b) { return _mm_cmple_ps(a, b); }
    static F CmpGe(F a, F b) { return _mm_cmpge_ps(a, b); }
    static F CmpGt(F a, F b) { return _mm_cmpgt_ps(a, b); }
    static I Truncate(F a) { return _mm_cvttps_epi32(a); }
    static I Bits(F a) { return _mm_castps_si128(a); }
    static int Signs(F a) { return _mm_movemask_ps(a); }
    static void Store(float* p, F a) { _mm_storeu_ps(p, a); }

    static I Set1(int v) { return _mm_set1_epi32(v); }
    static I Add(I a, I b) { return _mm_add_epi32(a, b); }
    static I Sub(I a, I b) { return _mm_sub_epi32(a, b); }
    static I And(I a, I b) { return _mm_and_si128(a, b); }
    static I Or(I a, I b) { return _mm_or_si128(a, b); }
    static I Xor(I a, I b) { return _mm_xor_si128(a, b); }
    static I AndNot(I a, I b) { return _mm_andnot_si128(a, b); }
    static I CmpEq(I a, I b) { return _mm_cmpeq_epi32(a, b); }
    static I CmpGt(I a, I b) { return _mm_cmpgt_epi32(a, b); }
    // Where a < b the mask keeps a, else b. Example: a 3, b 5 gives 3.
    static I Min(I a, I b) { return Pick(_mm_cmplt_epi32(a, b), a, b); }
    static I Max(I a, I b) { return Pick(_mm_cmpgt_epi32(a, b), a, b); }
    static I ShiftLeft(I a, int n) { return _mm_slli_epi32(a, n); }
    static I ShiftRight(I a, int n) { return _mm_srai_epi32(a, n); }
    // Pairs of signed 16-bit products summed into each 32-bit lane.
    static I MaddPairs(I a, I b) { return _mm_madd_epi16(a, b); }
    static I MulLow16(I a, I b) { return _mm_mullo_epi16(a, b); }
    static int Signs(I a) { return _mm_movemask_ps(_mm_castsi128_ps(a)); }
    static void Store(int* p, I a) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a); }

private:
    // Bitwise select: the mask lanes must be all ones or all zeros, as compares give.
    static I Pick(I mask, I a, I b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }
};

#include "engine/raster/BinLanesSteps.h"

// Lanes first .. first + 3 of `out`.
void ClassifyFour(const Screen4* const corner[3][8], int first, const LaneView& view, LaneBins* out) {
    __m128 x[3], y[3];
    for (int c = 0; c < 3; ++c) {
        // Corner c of lanes first to first + 3.
        const Screen4* const* lane = corner[c] + first;
        __m128 r0 = _mm_loadu_ps(&lane[0]->x), r1 = _mm_loadu_ps(&lane[1]->x);
        __m128 r2 = _mm_loadu_ps(&lane[2]->x), r3 = _mm_loadu_ps(&lane[3]->x);
        // Rows of (x, y, ...) become r0 holding the four x and r1 the four y; r2 and r3 go unused.
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        x[c] = r0, y[c] = r1;
    }
    // first shifts the mask bits and offsets the stored arrays.
    ClassifyLaneSteps<Lanes4>(x, y, view, first, out);
}

}  // namespace

}  // namespace raster
