#pragma once
// One row of a Gouraud-shaded, untextured triangle with the usual depth
// state (test less-or-equal, write) and 8-bit colour: the inner loop of most
// frames. Each pixel's depth, 1/w and colour/w come from the row's planes,
// q = at + dx * cx with cx the centre's offset from the first vertex. That
// offset is exact in float and the evaluation is one multiply and one add
// (never fused), so a pixel gets the same bits however many pixels are
// worked at once and wherever a group starts.
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace raster {

struct RowPlanes {
    float z, iw, r, g, b;  // at the first vertex's column (cx = 0)
};
struct SpanStep {
    float z, iw, r, g, b;  // per pixel to the right
};

// Pixel x's offset from the first vertex is x + cx0, cx0 = 0.5 - x0.
inline float PlaneAt(float at, float dx, float cx) { return at + dx * cx; }

// `dither` holds the row's four rounding offsets, by x & 3. Pixels up to
// rowEnd (exclusive) may be read and written back unchanged: the row's last
// few pixels then take one masked group instead of the scalar loop, whose
// varying trip count the branch predictor misses.
inline void GouraudSpan(std::uint32_t* crow, float* zrow, int lo, int hi, int rowEnd, const RowPlanes& at,
                        const SpanStep& d, float cx0, const float* dither) {
    const auto channel = [](float c, float offset) {
        // Clamp to [0, 1] with NaN to 0, as two selects (max and min).
        const float above = c > 0 ? c : 0.0f;
        const float clamped = above < 1 ? above : 1.0f;
        return static_cast<std::uint32_t>(clamped * 255.0f + offset);  // at most 255
    };
    int x = lo;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), k255 = _mm_set1_ps(255.0f);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
    const __m128 offset = _mm_set1_ps(cx0);
    // x moves by whole groups, so each lane keeps its rounding offset.
    const __m128 o = _mm_setr_ps(dither[x & 3], dither[(x + 1) & 3], dither[(x + 2) & 3], dither[(x + 3) & 3]);
    for (; x <= hi && x + 3 < rowEnd; x += 4) {
        // Lanes past hi are worked out but never stored.
        const __m128i xs = _mm_add_epi32(_mm_set1_epi32(x), lane);
        const __m128 inSpan = _mm_castsi128_ps(_mm_cmplt_epi32(xs, _mm_set1_epi32(hi + 1)));
        const __m128 cx = _mm_add_ps(_mm_cvtepi32_ps(xs), offset);
        const auto plane = [cx](float q, float dx) {
            return _mm_add_ps(_mm_set1_ps(q), _mm_mul_ps(_mm_set1_ps(dx), cx));
        };
        const __m128 vz = plane(at.z, d.z);
        const __m128 stored = _mm_loadu_ps(zrow + x);
        const __m128 pass = _mm_and_ps(_mm_cmple_ps(vz, stored), inSpan);  // false for NaN, as z <= stored
        if (_mm_movemask_ps(pass) == 0) continue;
        _mm_storeu_ps(zrow + x, _mm_or_ps(_mm_and_ps(pass, vz), _mm_andnot_ps(pass, stored)));
        const __m128 w = _mm_div_ps(one, plane(at.iw, d.iw));
        const auto pack = [&](__m128 c) {
            const __m128 clamped = _mm_min_ps(_mm_max_ps(_mm_mul_ps(c, w), zero), one);
            return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, k255), o));
        };
        const __m128i rgb = _mm_or_si128(
            _mm_or_si128(_mm_slli_epi32(pack(plane(at.r, d.r)), 16), _mm_slli_epi32(pack(plane(at.g, d.g)), 8)),
            _mm_or_si128(pack(plane(at.b, d.b)), alpha));
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(crow + x));
        const __m128i keep = _mm_castps_si128(pass);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(crow + x),
                         _mm_or_si128(_mm_and_si128(keep, rgb), _mm_andnot_si128(keep, old)));
    }
#else
    (void)rowEnd;  // the scalar loop touches the span only
#endif
    for (; x <= hi; ++x) {
        const float cx = static_cast<float>(x) + cx0;
        const float z = PlaneAt(at.z, d.z, cx);
        if (z <= zrow[x]) {
            zrow[x] = z;
            const float w = 1.0f / PlaneAt(at.iw, d.iw, cx);
            const float offset = dither[x & 3];
            crow[x] = 0xFF000000u | (channel(PlaneAt(at.r, d.r, cx) * w, offset) << 16) |
                      (channel(PlaneAt(at.g, d.g, cx) * w, offset) << 8) | channel(PlaneAt(at.b, d.b, cx) * w, offset);
        }
    }
}

}  // namespace raster
