#include "engine/raster/FillWide.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>

#include "engine/raster/CpuFeatures.h"
#include "engine/raster/GouraudSpan.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUORREL_WIDE_FILL 1
#include <immintrin.h>
#endif

namespace raster {

namespace {

bool ProcessorHasWideFill() {
#if defined(QUORREL_WIDE_FILL)
    __builtin_cpu_init();  // may run before the library's own start-up has
    return CpuHasAvx2();
#else
    return false;
#endif
}

}  // namespace

std::atomic<bool> wideFillUsable{ProcessorHasWideFill()};

void EnableWideFill(bool enabled) {
    wideFillUsable.store(enabled && ProcessorHasWideFill(), std::memory_order_relaxed);
}

#if defined(QUORREL_WIDE_FILL)

QUORREL_AVX2_BEGIN

namespace {

// A row's run of covered centres, x from lo to hi (lo > hi: none).
struct Span {
    int y, lo, hi;
};

// The runs of the rows [by0, by1] the clip's band owns, rows without one
// left out; returns how many. e holds the edge values of the first row's
// centres 0..7 (moved on to the last row's), step their change per eight
// centres, down per row; kGroups groups of eight cover the box's width,
// so the row loop has no inner loop whose trip count could be missed.
template <int kGroups>
int FindSpans(const SmallTriangle& t, const Rect& clip, __m256i e[3], const __m256i step[3],
              const __m256i down[3], std::uint64_t widthMask, Span* spans) {
    int count = 0;
    for (int y = t.by0; y <= t.by1; ++y) {
        if (y > t.by0)
            for (int i = 0; i < 3; ++i) e[i] = _mm256_add_epi32(e[i], down[i]);
        if (!clip.OwnsRow(y)) continue;
        std::uint64_t outside = 0;
        __m256i e0 = e[0], e1 = e[1], e2 = e[2];
        for (int g = 0; g < kGroups; ++g) {
            // Inside when no edge value is negative: the sign of their OR.
            const __m256i any = _mm256_or_si256(_mm256_or_si256(e0, e1), e2);
            outside |= static_cast<std::uint64_t>(_mm256_movemask_ps(_mm256_castsi256_ps(any))) << (8 * g);
            e0 = _mm256_add_epi32(e0, step[0]);
            e1 = _mm256_add_epi32(e1, step[1]);
            e2 = _mm256_add_epi32(e2, step[2]);
        }
        const std::uint64_t covered = ~outside & widthMask;
        // Written either way, kept only when the row has a pixel. The bits
        // set besides make both counts branch-free (a count of zero bits is
        // a special case) and change neither end of a non-empty run.
        const int lo = std::countr_zero(covered | std::uint64_t{1} << 63);
        const int hi = 63 - std::countl_zero(covered | 1);
        spans[count] = {y, t.bx0 + lo, t.bx0 + hi};
        count += covered != 0;
    }
    return count;
}

// Eight pixels of a Gouraud row from the planes: a[q] holds quantity q
// (z, 1/w, r/w, g/w, b/w) at the row's first-corner column and d[q] its
// step per pixel, broadcast; cx the pixels' offsets from the first corner,
// o their rounding offsets. Only the lanes of inSpan are written; a whole
// group (all eight pixels inside the clip's columns, which the caller's
// rows own) loads its depth with one plain load, the others with a masked
// one that reads no pixel off the span.
[[gnu::always_inline]] inline void GouraudGroup8(std::uint32_t* c, float* z, __m256 cx, __m256i inSpan,
                                                 const __m256* a, const __m256* d, __m256 o, bool whole) {
    const __m256 one = _mm256_set1_ps(1.0f), k255 = _mm256_set1_ps(255.0f);
    const __m256i alpha = _mm256_set1_epi32(255);
    const __m256i byPixel = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9,
                                             13, 2, 6, 10, 14, 3, 7, 11, 15);
    const auto plane = [&](int q) { return _mm256_add_ps(a[q], _mm256_mul_ps(d[q], cx)); };
    const __m256 vz = plane(0);
    const __m256 stored = whole ? _mm256_loadu_ps(z) : _mm256_maskload_ps(z, inSpan);
    // Ordered compare: false for NaN, as z <= stored.
    const __m256 pass = _mm256_and_ps(_mm256_cmp_ps(vz, stored, _CMP_LE_OQ), _mm256_castsi256_ps(inSpan));
    const __m256i keep = _mm256_castps_si256(pass);
    _mm256_maskstore_ps(z, keep, vz);
    const __m256 w = _mm256_div_ps(one, plane(1));
    // Each channel to 0..255: clamped at 1 first (a NaN stays NaN, as
    // min takes its second operand then); below zero, NaN or beyond
    // int range the conversion gives a negative value, which the
    // saturating packs turn to 0, as the four-wide clamp does.
    const auto channel = [&](__m256 ch) {
        const __m256 clamped = _mm256_min_ps(one, _mm256_mul_ps(ch, w));
        return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(clamped, k255), o));
    };
    const __m256i bg = _mm256_packs_epi32(channel(plane(4)), channel(plane(3)));
    const __m256i ra = _mm256_packs_epi32(channel(plane(2)), alpha);
    // Bytes b0..b3 g0..g3 r0..r3 a a a a in each half, to b g r a a pixel.
    const __m256i rgb = _mm256_shuffle_epi8(_mm256_packus_epi16(bg, ra), byPixel);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(c), keep, rgb);
}

// The five quantities of a row at its first-corner column, broadcast: in
// one vector first (lane by lane the same multiply and add as one at a
// time, so the same bits).
[[gnu::always_inline]] inline void RowQuantities(__m256 at0, __m256 dy, float cy, __m256* a) {
    alignas(32) float at[8];
    _mm256_store_ps(at, _mm256_add_ps(at0, _mm256_mul_ps(dy, _mm256_set1_ps(cy))));
    for (int q = 0; q < 5; ++q) a[q] = _mm256_broadcast_ss(at + q);
}

// GouraudSpan eight pixels at a time; masked stores keep to the span
// [lo, hi], and only groups ending by rowEnd read past it.
void GouraudSpan8(std::uint32_t* crow, float* zrow, int lo, int hi, int rowEnd, const __m256* a, const __m256* d,
                  float cx0, const float* offsets) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 o = _mm256_load_ps(offsets);  // the lanes' rounding offsets
    // Centre offsets and the span's end are exact in float (multiples of
    // 1/16 well inside 2^24), so they step and compare exactly.
    __m256 cx = _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(lo), lane)), _mm256_set1_ps(cx0));
    const __m256 last = _mm256_set1_ps(static_cast<float>(hi) + cx0), eight = _mm256_set1_ps(8.0f);
    for (int x = lo; x <= hi; x += 8, cx = _mm256_add_ps(cx, eight)) {
        const __m256i inSpan = _mm256_castps_si256(_mm256_cmp_ps(cx, last, _CMP_LE_OQ));
        GouraudGroup8(crow + x, zrow + x, cx, inSpan, a, d, o, x + 8 <= rowEnd);
    }
}

// A corner's z and 1/w as they are (times one), and its colour times 1/w:
// z, 1/w, r, g, b in lanes 0..4 and zeros after. Loaded as vectors, the
// colour with a mask, as the attributes may end right after blue.
inline __m256 CornerQuantities(const ScreenVertex& p) {
    static_assert(offsetof(ScreenVertex, iw) == offsetof(ScreenVertex, z) + 4 && kAttrG == kAttrR + 1 &&
                  kAttrB == kAttrR + 2);
    const __m128 zw = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&p.z)));  // z, 1/w, 0, 0
    const __m128 rgb = _mm_maskload_ps(p.a + kAttrR, _mm_setr_epi32(-1, -1, -1, 0));     // r, g, b, 0
    const __m128 iw = _mm_shuffle_ps(zw, zw, _MM_SHUFFLE(1, 1, 1, 1));
    const __m256 values = _mm256_set_m128(_mm_movehl_ps(_mm_setzero_ps(), rgb), _mm_movelh_ps(zw, rgb));
    const __m256 factors = _mm256_set_m128(_mm_blend_ps(_mm_setzero_ps(), iw, 0b0001),
                                           _mm_blend_ps(_mm_set1_ps(1.0f), iw, 0b1100));
    return _mm256_mul_ps(values, factors);
}

}  // namespace

void FillSmallGouraudWide(const Surface& s, const Rect& clip, const SmallTriangle& t) {
    // Edge i (opposite corner i) at the box's first centre, relative to its
    // own start so 32 bits hold it; a centre on a right or bottom edge is
    // the neighbour's. The three edges side by side in lanes 0..2: a and b
    // from corners ia = i + 1 and ib = i + 2 (mod 3); a top or left edge
    // (a > 0, or a = 0 and b > 0) keeps its centres, any other loses them
    // (minus one).
    const __m128i cx = _mm_setr_epi32(t.x[0], t.x[1], t.x[2], 0), cy = _mm_setr_epi32(t.y[0], t.y[1], t.y[2], 0);
    const __m128i xa = _mm_shuffle_epi32(cx, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128i xb = _mm_shuffle_epi32(cx, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128i ya = _mm_shuffle_epi32(cy, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128i yb = _mm_shuffle_epi32(cy, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128i a = _mm_sub_epi32(ya, yb), b = _mm_sub_epi32(xb, xa), zero = _mm_setzero_si128();
    const __m128i topLeft =
        _mm_or_si128(_mm_cmpgt_epi32(a, zero), _mm_and_si128(_mm_cmpeq_epi32(a, zero), _mm_cmpgt_epi32(b, zero)));
    const __m128i px = _mm_set1_epi32(16 * t.bx0 + 8), py = _mm_set1_epi32(16 * t.by0 + 8);
    const __m128i at = _mm_add_epi32(
        _mm_add_epi32(_mm_mullo_epi32(a, _mm_sub_epi32(px, xa)), _mm_mullo_epi32(b, _mm_sub_epi32(py, ya))),
        _mm_andnot_si128(topLeft, _mm_set1_epi32(-1)));
    const __m256i at8 = _mm256_castsi128_si256(at), a16 = _mm256_castsi128_si256(_mm_slli_epi32(a, 4));
    const __m256i b16 = _mm256_castsi128_si256(_mm_slli_epi32(b, 4));
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i e[3], step[3], down[3];
    for (int i = 0; i < 3; ++i) {
        const __m256i which = _mm256_set1_epi32(i);
        const __m256i across = _mm256_permutevar8x32_epi32(a16, which);
        e[i] = _mm256_add_epi32(_mm256_permutevar8x32_epi32(at8, which), _mm256_mullo_epi32(across, lane));
        step[i] = _mm256_slli_epi32(across, 3);
        down[i] = _mm256_permutevar8x32_epi32(b16, which);
    }
    // First the rows' spans, then their pixels: neither loop keeps the
    // other's registers, and the second's trip count is the rows filled.
    Span spans[64];  // a small triangle's box is at most 64 rows high
    const int width = t.bx1 - t.bx0 + 1;
    const std::uint64_t widthMask = width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
    int count = 0;
    switch ((width + 7) >> 3) {
    case 1: count = FindSpans<1>(t, clip, e, step, down, widthMask, spans); break;
    case 2: count = FindSpans<2>(t, clip, e, step, down, widthMask, spans); break;
    case 3: count = FindSpans<3>(t, clip, e, step, down, widthMask, spans); break;
    case 4: count = FindSpans<4>(t, clip, e, step, down, widthMask, spans); break;
    case 5: count = FindSpans<5>(t, clip, e, step, down, widthMask, spans); break;
    case 6: count = FindSpans<6>(t, clip, e, step, down, widthMask, spans); break;
    case 7: count = FindSpans<7>(t, clip, e, step, down, widthMask, spans); break;
    default: count = FindSpans<8>(t, clip, e, step, down, widthMask, spans); break;
    }
    if (count == 0) return;
    // Planes of z, 1/w and colour/w, one quantity a lane, as the four-wide
    // fill works them out one by one.
    const ScreenVertex &p0 = *t.v[0], &p1 = *t.v[1], &p2 = *t.v[2];
    const float fx0 = static_cast<float>(t.x[0]) / 16, fy0 = static_cast<float>(t.y[0]) / 16;
    const float e1x = static_cast<float>(t.x[1] - t.x[0]) / 16, e1y = static_cast<float>(t.y[1] - t.y[0]) / 16;
    const float e2x = static_cast<float>(t.x[2] - t.x[0]) / 16, e2y = static_cast<float>(t.y[2] - t.y[0]) / 16;
    const std::int32_t area = (t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - (t.x[2] - t.x[0]) * (t.y[1] - t.y[0]);
    const float invArea = 256.0f / static_cast<float>(area);
    const __m256 q0 = CornerQuantities(p0);
    const __m256 d1 = _mm256_sub_ps(CornerQuantities(p1), q0), d2 = _mm256_sub_ps(CornerQuantities(p2), q0);
    const __m256 inv = _mm256_set1_ps(invArea);
    alignas(32) float stepX[8];
    _mm256_store_ps(stepX, _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(d1, _mm256_set1_ps(e2y)),
                                                       _mm256_mul_ps(d2, _mm256_set1_ps(e1y))), inv));
    const __m256 dy = _mm256_mul_ps(
        _mm256_sub_ps(_mm256_mul_ps(d2, _mm256_set1_ps(e1x)), _mm256_mul_ps(d1, _mm256_set1_ps(e2x))), inv);
    // Each quantity's step per pixel broadcast.
    __m256 dx[5];
    for (int q = 0; q < 5; ++q) dx[q] = _mm256_broadcast_ss(&stepX[q]);
    const float cx0 = 0.5f - fx0;
    std::uint32_t* const color = s.color;
    float* const depth = s.depth;
    const std::ptrdiff_t pitch = s.pitch;
    if (width <= 8) {
        // One group a row, at the box's left column: its offsets and
        // rounding phase are the triangle's, and the row's coverage is
        // the mask.
        const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
        const int x = t.bx0;
        const bool whole = x + 8 <= clip.x1;
        const __m256 cx =
            _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x), lane)), _mm256_set1_ps(cx0));
        for (int k = 0; k < count; ++k) {
            const int y = spans[k].y;
            const int covered = ((2 << (spans[k].hi - x)) - 1) & ~((1 << (spans[k].lo - x)) - 1);
            const __m256i inSpan = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(covered), bit), bit);
            __m256 a[5];
            RowQuantities(q0, dy, static_cast<float>(y) + 0.5f - fy0, a);
            GouraudGroup8(color + y * pitch + x, depth + y * pitch + x, cx, inSpan, a, dx,
                          _mm256_load_ps(t.dither->lanes[y & 3][x & 3]), whole);
        }
        return;
    }
    for (int k = 0; k < count; ++k) {
        const int y = spans[k].y, lo = spans[k].lo;
        __m256 a[5];
        RowQuantities(q0, dy, static_cast<float>(y) + 0.5f - fy0, a);
        GouraudSpan8(color + y * pitch, depth + y * pitch, lo, spans[k].hi, clip.x1, a, dx, cx0,
                     t.dither->lanes[y & 3][lo & 3]);
    }
}

bool FillSmallGouraudTriangle(const Surface& s, const Rect& clip, const ScreenVertex& v0, const ScreenVertex& v1,
                              const ScreenVertex& v2, const DitherLanes& dither) {
    // Snapped to 1/16 pixel as SnapSubpixel does, all six at once (the
    // positions are within the snapping range, so 32 bits hold them).
    const __m256 v = _mm256_setr_ps(v0.x, v1.x, v2.x, 0, v0.y, v1.y, v2.y, 0);
    const __m256 t = _mm256_mul_ps(v, _mm256_set1_ps(16.0f));
    const __m256 half = _mm256_blendv_ps(_mm256_set1_ps(-0.5f), _mm256_set1_ps(0.5f),
                                         _mm256_cmp_ps(t, _mm256_setzero_ps(), _CMP_GE_OQ));
    const __m256i q = _mm256_cvttps_epi32(_mm256_add_ps(t, half));
    alignas(32) std::int32_t snapped[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(snapped), q);
    SmallTriangle tri{{snapped[0], snapped[1], snapped[2]}, {snapped[4], snapped[5], snapped[6]}, 0, 0, 0, 0,
                      {&v0, &v1, &v2}, &dither};
    // The corners' least and greatest x and y in each half's lanes, with
    // the unused lane a copy of the first corner (selects, no branches:
    // where the corners lie is what the branch predictor cannot guess).
    const __m256i xy = _mm256_permutevar8x32_epi32(q, _mm256_setr_epi32(0, 1, 2, 0, 4, 5, 6, 4));
    const __m256i swapPairs = _mm256_shuffle_epi32(xy, _MM_SHUFFLE(1, 0, 3, 2));
    __m256i lows = _mm256_min_epi32(xy, swapPairs), highs = _mm256_max_epi32(xy, swapPairs);
    lows = _mm256_min_epi32(lows, _mm256_shuffle_epi32(lows, _MM_SHUFFLE(2, 3, 0, 1)));
    highs = _mm256_max_epi32(highs, _mm256_shuffle_epi32(highs, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128i low = _mm_unpacklo_epi32(_mm256_castsi256_si128(lows), _mm256_extracti128_si256(lows, 1));
    const __m128i high = _mm_unpacklo_epi32(_mm256_castsi256_si128(highs), _mm256_extracti128_si256(highs, 1));
    const __m128i extent = _mm_unpacklo_epi64(low, high);  // min x, min y, max x, max y
    const __m128i size = _mm_sub_epi32(_mm_unpackhi_epi64(extent, extent), extent);
    if (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(size, _mm_set1_epi32(kSmallExtent - 1)))) & 0b11)
        return false;
    const std::int32_t* x = tri.x;
    const std::int32_t* y = tri.y;
    if ((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]) <= 0) return true;  // snapped to nothing
    // The box of pixel centres (16 i + 8) inside the clip: the first centre
    // at or after the least corner, the last at or before the greatest.
    const __m128i eight = _mm_set1_epi32(8);
    const __m128i first = _mm_sub_epi32(_mm_setzero_si128(), _mm_srai_epi32(_mm_sub_epi32(eight, extent), 4));
    const __m128i last = _mm_srai_epi32(_mm_sub_epi32(extent, eight), 4);
    static_assert(offsetof(Rect, y0) == 4 && offsetof(Rect, x1) == 8 && offsetof(Rect, y1) == 12);
    const __m128i limits = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&clip.x0)),
                                         _mm_setr_epi32(0, 0, 1, 1));  // x0, y0, x1 - 1, y1 - 1
    const __m128i box = _mm_blend_epi32(_mm_max_epi32(first, limits), _mm_min_epi32(last, limits), 0b1100);
    alignas(16) std::int32_t b[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(b), box);
    tri.bx0 = b[0], tri.by0 = b[1], tri.bx1 = b[2], tri.by1 = b[3];
    if (tri.bx0 > tri.bx1 || tri.by0 > tri.by1) return true;
    Rect rows = clip;
    if (OwnedRows(&rows, &tri.by0, &tri.by1)) FillSmallGouraudWide(s, rows, tri);
    return true;
}

QUORREL_AVX2_END

#else

void FillSmallGouraudWide(const Surface&, const Rect&, const SmallTriangle&) {}
bool FillSmallGouraudTriangle(const Surface&, const Rect&, const ScreenVertex&, const ScreenVertex&,
                              const ScreenVertex&, const DitherLanes&) {
    return false;
}

#endif

}  // namespace raster
