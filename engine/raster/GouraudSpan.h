#pragma once
// One row of a Gouraud-shaded, untextured triangle with the usual depth
// state (test less-or-equal, write) and 8-bit colour: the inner loop of most
// frames. Depth, 1/w and colour/w step across the row by repeated addition,
// as the general fill loop does, so both give the same bits; where SSE2 is
// available four pixels are then tested, divided and packed at once.
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace raster {

struct SpanStart {
    float z, iw, r, g, b;  // at the row's first pixel
};
struct SpanStep {
    float z, iw, r, g, b;  // per pixel to the right
};

// `dither` holds the row's four rounding offsets, by x & 3. Pixels up to
// rowEnd (exclusive) may be read and written back unchanged: the row's last
// few pixels then take one masked group instead of the scalar loop, whose
// varying trip count the branch predictor misses.
inline void GouraudSpan(std::uint32_t* crow, float* zrow, int lo, int hi, int rowEnd, SpanStart v,
                        const SpanStep& d, const float* dither) {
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
    // z, 1/w, r/w and g/w step together in one register (lane by lane the
    // same additions as the scalar loop); four pixels' worth are then
    // transposed into one register per quantity. Blue steps on its own.
    __m128 zwrg = _mm_setr_ps(v.z, v.iw, v.r, v.g);
    const __m128 dzwrg = _mm_setr_ps(d.z, d.iw, d.r, d.g);
    // x moves by whole groups, so each lane keeps its rounding offset.
    const __m128 o = _mm_setr_ps(dither[x & 3], dither[(x + 1) & 3], dither[(x + 2) & 3], dither[(x + 3) & 3]);
    const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
    for (; x <= hi && x + 3 < rowEnd; x += 4) {
        // Lanes past hi are worked out but never stored.
        const __m128 inSpan = _mm_castsi128_ps(_mm_cmplt_epi32(lane, _mm_set1_epi32(hi - x + 1)));
        __m128 vz = zwrg;
        __m128 viw = _mm_add_ps(vz, dzwrg);
        __m128 vr = _mm_add_ps(viw, dzwrg);
        __m128 vg = _mm_add_ps(vr, dzwrg);
        zwrg = _mm_add_ps(vg, dzwrg);
        _MM_TRANSPOSE4_PS(vz, viw, vr, vg);
        const float b0 = v.b, b1 = b0 + d.b, b2 = b1 + d.b, b3 = b2 + d.b;
        v.b = b3 + d.b;
        const __m128 vb = _mm_setr_ps(b0, b1, b2, b3);
        const __m128 stored = _mm_loadu_ps(zrow + x);
        const __m128 pass = _mm_and_ps(_mm_cmple_ps(vz, stored), inSpan);  // false for NaN, as z <= stored
        const int mask = _mm_movemask_ps(pass);
        if (mask == 0) continue;
        _mm_storeu_ps(zrow + x, _mm_or_ps(_mm_and_ps(pass, vz), _mm_andnot_ps(pass, stored)));
        const __m128 w = _mm_div_ps(one, viw);
        const auto pack = [&](__m128 c) {
            const __m128 clamped = _mm_min_ps(_mm_max_ps(_mm_mul_ps(c, w), zero), one);
            return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, k255), o));
        };
        const __m128i rgb = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(pack(vr), 16), _mm_slli_epi32(pack(vg), 8)),
                                         _mm_or_si128(pack(vb), alpha));
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(crow + x));
        const __m128i keep = _mm_castps_si128(pass);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(crow + x),
                         _mm_or_si128(_mm_and_si128(keep, rgb), _mm_andnot_si128(keep, old)));
    }
    alignas(16) float rest[4];
    _mm_store_ps(rest, zwrg);
    v.z = rest[0], v.iw = rest[1], v.r = rest[2], v.g = rest[3];
#else
    (void)rowEnd;  // the scalar loop touches the span only
#endif
    for (; x <= hi; ++x) {
        if (v.z <= zrow[x]) {
            zrow[x] = v.z;
            const float w = 1.0f / v.iw;
            const float offset = dither[x & 3];
            crow[x] = 0xFF000000u | (channel(v.r * w, offset) << 16) | (channel(v.g * w, offset) << 8) |
                      channel(v.b * w, offset);
        }
        v.z += d.z, v.iw += d.iw, v.r += d.r, v.g += d.g, v.b += d.b;
    }
}

}  // namespace raster
