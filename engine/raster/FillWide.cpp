#include "engine/raster/FillWide.h"

#include <atomic>
#include <bit>

#include "engine/raster/GouraudSpan.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUORREL_WIDE_FILL 1
#include <immintrin.h>
#endif

namespace raster {

namespace {

std::atomic<bool> wideFillOn{true};

bool CpuHasAvx2() {
#if defined(QUORREL_WIDE_FILL)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

}  // namespace

bool WideFillEnabled() { return CpuHasAvx2() && wideFillOn.load(std::memory_order_relaxed); }

void EnableWideFill(bool enabled) { wideFillOn.store(enabled, std::memory_order_relaxed); }

#if defined(QUORREL_WIDE_FILL)

// Everything below, lambdas included, is compiled for AVX2 (without FMA,
// so no multiply-add is fused) and only called when the processor has it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace {

constexpr float kNoDither[4] = {0.5f, 0.5f, 0.5f, 0.5f};

// Bit j set when centre j of the row (j < width) lies inside all three
// edges; e holds the edge values of the row's centres 0..7.
inline std::uint64_t RowCoverage8(const __m256i e[3], const __m256i step[3],
                                                                    int width) {
    __m256i e0 = e[0], e1 = e[1], e2 = e[2];
    std::uint64_t covered = 0;
    for (int j = 0; j < width; j += 8) {
        const __m256i any = _mm256_or_si256(_mm256_or_si256(e0, e1), e2);
        const unsigned outside = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(any)));
        covered |= static_cast<std::uint64_t>(outside ^ 0xFFu) << j;
        e0 = _mm256_add_epi32(e0, step[0]);
        e1 = _mm256_add_epi32(e1, step[1]);
        e2 = _mm256_add_epi32(e2, step[2]);
    }
    return width >= 64 ? covered : covered & ((std::uint64_t{1} << width) - 1);
}

// GouraudSpan eight pixels at a time: z, 1/w, r/w, g/w and b/w step
// together in one register's first five lanes (lane by lane the additions
// of the four-wide loop), and eight steps are transposed into one register
// per quantity. The last few pixels of the span go to GouraudSpan.
void GouraudSpan8(std::uint32_t* crow, float* zrow, int lo, int hi, int rowEnd,
                                                  SpanStart v, const SpanStep& d, const float* dither) {
    int x = lo;
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), k255 = _mm256_set1_ps(255.0f);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256 q = _mm256_setr_ps(v.z, v.iw, v.r, v.g, v.b, 0, 0, 0);
    const __m256 dq = _mm256_setr_ps(d.z, d.iw, d.r, d.g, d.b, 0, 0, 0);
    const float o0 = dither[x & 3], o1 = dither[(x + 1) & 3], o2 = dither[(x + 2) & 3], o3 = dither[(x + 3) & 3];
    const __m256 o = _mm256_setr_ps(o0, o1, o2, o3, o0, o1, o2, o3);
    for (; x <= hi && x + 7 < rowEnd; x += 8) {
        __m256 s[8];
        s[0] = q;
        for (int k = 1; k < 8; ++k) s[k] = _mm256_add_ps(s[k - 1], dq);
        q = _mm256_add_ps(s[7], dq);
        // Within each 128-bit half, a 4 x 4 transpose of four steps: the
        // low halves give z, 1/w, r, g of four pixels, the high halves b.
        const auto transpose = [](const __m256* t, __m256* out) {
            const __m256 lo01 = _mm256_unpacklo_ps(t[0], t[1]), hi01 = _mm256_unpackhi_ps(t[0], t[1]);
            const __m256 lo23 = _mm256_unpacklo_ps(t[2], t[3]), hi23 = _mm256_unpackhi_ps(t[2], t[3]);
            out[0] = _mm256_shuffle_ps(lo01, lo23, 0x44);
            out[1] = _mm256_shuffle_ps(lo01, lo23, 0xEE);
            out[2] = _mm256_shuffle_ps(hi01, hi23, 0x44);
            out[3] = _mm256_shuffle_ps(hi01, hi23, 0xEE);
        };
        __m256 a[4], c[4];
        transpose(s, a);
        transpose(s + 4, c);
        const __m256 vz = _mm256_permute2f128_ps(a[0], c[0], 0x20);
        const __m256 stored = _mm256_loadu_ps(zrow + x);
        const __m256 inSpan = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(hi - x + 1), lane));
        // Ordered compare: false for NaN, as z <= stored.
        const __m256 pass = _mm256_and_ps(_mm256_cmp_ps(vz, stored, _CMP_LE_OQ), inSpan);
        if (_mm256_movemask_ps(pass) == 0) continue;
        _mm256_storeu_ps(zrow + x, _mm256_blendv_ps(stored, vz, pass));
        const __m256 viw = _mm256_permute2f128_ps(a[1], c[1], 0x20);
        const __m256 vr = _mm256_permute2f128_ps(a[2], c[2], 0x20);
        const __m256 vg = _mm256_permute2f128_ps(a[3], c[3], 0x20);
        const __m256 vb = _mm256_permute2f128_ps(a[0], c[0], 0x31);
        const __m256 w = _mm256_div_ps(one, viw);
        const auto pack = [&](__m256 ch) {
            const __m256 clamped = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(ch, w), zero), one);
            return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(clamped, k255), o));
        };
        const __m256i rgb =
            _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(pack(vr), 16), _mm256_slli_epi32(pack(vg), 8)),
                            _mm256_or_si256(pack(vb), alpha));
        const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(crow + x));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(crow + x),
                            _mm256_blendv_epi8(old, rgb, _mm256_castps_si256(pass)));
    }
    if (x > hi) return;
    alignas(32) float rest[8];
    _mm256_store_ps(rest, q);
    GouraudSpan(crow, zrow, x, hi, rowEnd, {rest[0], rest[1], rest[2], rest[3], rest[4]}, d, dither);
}

}  // namespace

void FillSmallGouraudWide(const Surface& s, const Rect& clip, const SmallGouraud& t) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i e[3], step[3], down[3];
    for (int i = 0; i < 3; ++i) {
        e[i] = _mm256_add_epi32(_mm256_set1_epi32(t.edges.e[i]),
                                _mm256_mullo_epi32(_mm256_set1_epi32(t.edges.dx[i]), lane));
        step[i] = _mm256_set1_epi32(8 * t.edges.dx[i]);
        down[i] = _mm256_set1_epi32(t.edges.dy[i]);
    }
    const SpanStep d{t.z.dx, t.iw.dx, t.r.dx, t.g.dx, t.b.dx};
    for (int y = t.by0; y <= t.by1; ++y) {
        if (y > t.by0)
            for (int i = 0; i < 3; ++i) e[i] = _mm256_add_epi32(e[i], down[i]);
        if (!clip.OwnsRow(y)) continue;
        const std::uint64_t covered = RowCoverage8(e, step, t.width);
        if (covered == 0) continue;
        const int lo = t.bx0 + std::countr_zero(covered);
        const int hi = t.bx0 + 63 - std::countl_zero(covered);
        // The plane at the row's first pixel, as the general fill has it.
        const float cy = static_cast<float>(y) + 0.5f - t.fy0;
        const float cx = static_cast<float>(lo) + 0.5f - t.fx0;
        const auto at = [cx, cy](const PlaneCoeffs& p) { return p.q0 + p.dx * cx + p.dy * cy; };
        std::uint32_t* crow = s.color + static_cast<std::ptrdiff_t>(y) * s.pitch;
        float* zrow = s.depth + static_cast<std::ptrdiff_t>(y) * s.pitch;
        GouraudSpan8(crow, zrow, lo, hi, s.width, {at(t.z), at(t.iw), at(t.r), at(t.g), at(t.b)}, d,
                     t.dither ? t.dither[y & 3] : kNoDither);
    }
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else

void FillSmallGouraudWide(const Surface&, const Rect&, const SmallGouraud&) {}

#endif

}  // namespace raster
