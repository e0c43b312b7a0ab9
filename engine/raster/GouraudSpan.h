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

// `dither` holds the row's four rounding offsets, by x & 3.
inline void GouraudSpan(std::uint32_t* crow, float* zrow, int lo, int hi, SpanStart v, const SpanStep& d,
                        const float* dither) {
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
    for (; x + 3 <= hi; x += 4) {
        alignas(16) float z[4], iw[4], r[4], g[4], b[4], off[4];
        for (int i = 0; i < 4; ++i) {
            z[i] = v.z, iw[i] = v.iw, r[i] = v.r, g[i] = v.g, b[i] = v.b;
            off[i] = dither[(x + i) & 3];
            v.z += d.z, v.iw += d.iw, v.r += d.r, v.g += d.g, v.b += d.b;
        }
        const __m128 vz = _mm_load_ps(z);
        const __m128 stored = _mm_loadu_ps(zrow + x);
        const __m128 pass = _mm_cmple_ps(vz, stored);  // false for NaN, as z <= stored
        const int mask = _mm_movemask_ps(pass);
        if (mask == 0) continue;
        _mm_storeu_ps(zrow + x, _mm_or_ps(_mm_and_ps(pass, vz), _mm_andnot_ps(pass, stored)));
        const __m128 w = _mm_div_ps(one, _mm_load_ps(iw));
        const __m128 o = _mm_load_ps(off);
        const auto pack = [&](const float* c) {
            const __m128 clamped = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_load_ps(c), w), zero), one);
            return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(clamped, k255), o));
        };
        const __m128i rgb = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(pack(r), 16), _mm_slli_epi32(pack(g), 8)),
                                         _mm_or_si128(pack(b), alpha));
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(crow + x));
        const __m128i keep = _mm_castps_si128(pass);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(crow + x),
                         _mm_or_si128(_mm_and_si128(keep, rgb), _mm_andnot_si128(keep, old)));
    }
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
