// Binning's first steps for eight triangles at once, built for AVX2 and
// chosen at run time; the same steps as the four-lane build (BinLanesSteps.h).
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include "engine/raster/CpuFeatures.h"

// Everything up to QUORREL_AVX2_END, Lanes8's methods included, needs AVX2 at run time.
QUORREL_AVX2_BEGIN

#include <immintrin.h>

#include "engine/raster/BinLanes.h"

namespace raster {
namespace {

// The operations BinLanesSteps.h asks for, on eight lanes.
struct Lanes8 {
    using F = __m256;
    using I = __m256i;
    static constexpr int kLanes = 8;

    static F Set1(float v) { return _mm256_set1_ps(v); }
    static F Add(F a, F b) { return _mm256_add_ps(a, b); }
    static F Sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static F Mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static F Min(F a, F b) { return _mm256_min_ps(a, b); }
    static F Max(F a, F b) { return _mm256_max_ps(a, b); }
    static F And(F a, F b) { return _mm256_and_ps(a, b); }
    static F Or(F a, F b) { return _mm256_or_ps(a, b); }
    static F AndNot(F a, F b) { return _mm256_andnot_ps(a, b); }
    // Ordered quiet predicates: a NaN lane compares false, as in the SSE2 build, so both builds
    // agree lane by lane.
    static F CmpEq(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
    static F CmpLt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    static F CmpLe(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
    static F CmpGe(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
    static F CmpGt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    // Truncates toward zero, which is why SnapLanes adds a signed half first.
    static I Truncate(F a) { return _mm256_cvttps_epi32(a); }
    static I Bits(F a) { return _mm256_castps_si256(a); }
    // Bit n is lane n's sign bit, which a compare sets for true.
    static int Signs(F a) { return _mm256_movemask_ps(a); }
    static void Store(float* p, F a) { _mm256_storeu_ps(p, a); }

    static I Set1(int v) { return _mm256_set1_epi32(v); }
    static I Add(I a, I b) { return _mm256_add_epi32(a, b); }
    static I Sub(I a, I b) { return _mm256_sub_epi32(a, b); }
    static I And(I a, I b) { return _mm256_and_si256(a, b); }
    static I Or(I a, I b) { return _mm256_or_si256(a, b); }
    static I Xor(I a, I b) { return _mm256_xor_si256(a, b); }
    static I AndNot(I a, I b) { return _mm256_andnot_si256(a, b); }
    static I CmpEq(I a, I b) { return _mm256_cmpeq_epi32(a, b); }
    static I CmpGt(I a, I b) { return _mm256_cmpgt_epi32(a, b); }
    // AVX2 has these natively; the SSE2 build must select.
    static I Min(I a, I b) { return _mm256_min_epi32(a, b); }
    static I Max(I a, I b) { return _mm256_max_epi32(a, b); }
    static I ShiftLeft(I a, int n) { return _mm256_slli_epi32(a, n); }
    static I ShiftRight(I a, int n) { return _mm256_srai_epi32(a, n); }
    // Multiplies signed 16-bit halves and adds each pair: lane = lo * lo + hi * hi, exact in 32
    // bits.
    static I MaddPairs(I a, I b) { return _mm256_madd_epi16(a, b); }
    // Low 16 bits of each 16-bit product; the centre count (w and h up to 5) fits.
    static I MulLow16(I a, I b) { return _mm256_mullo_epi16(a, b); }
    static int Signs(I a) { return _mm256_movemask_ps(_mm256_castsi256_ps(a)); }
    static void Store(int* p, I a) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a); }
};

#include "engine/raster/BinLanesSteps.h"

void ClassifyEight(const Screen4* const corner[3][8], const LaneView& view, LaneBins* out) {
    __m256 x[3], y[3];
    for (int c = 0; c < 3; ++c) {
        // Four floats from x of lane n in the low half, of lane n + 4 in the high half.
        const auto load = [&](int lane) {
            return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(&corner[c][lane]->x)),
                                        _mm_loadu_ps(&corner[c][lane + 4]->x), 1);
        };
        // Lanes n and n + 4 share a row; x and y of four rows, per half.
        const __m256 r0 = load(0), r1 = load(1), r2 = load(2), r3 = load(3);
        // Per half, t0 is x0 x1 y0 y1 and t1 x2 x3 y2 y3; taking their low and high doubles gives
        // x and y of all eight lanes in order.
        const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpacklo_ps(r2, r3);
        x[c] = _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(t0), _mm256_castps_pd(t1)));
        y[c] = _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(t0), _mm256_castps_pd(t1)));
    }
    // Cleared here since the steps only OR bits in.
    out->drawn = out->scalar = out->check = out->rows = 0;
    // first is 0: one call covers all eight lanes.
    ClassifyLaneSteps<Lanes8>(x, y, view, 0, out);
}

}  // namespace

// The exported entry; ClassifyEight is local to this file.
void ClassifyEightAvx2(const Screen4* const corner[3][8], const LaneView& view, LaneBins* out) {
    ClassifyEight(corner, view, out);
}

}  // namespace raster

QUORREL_AVX2_END
#endif
