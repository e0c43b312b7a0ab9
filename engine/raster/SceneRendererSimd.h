#pragma once
// Four points at a time through the renderer's transforms: lane by lane the
// very operations of TransformPoint and Outcode, in the same order (no fused
// multiply-add), so that every result is the same to the bit as one point's.
#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstdint>

#include "engine/Types.h"
#include "engine/raster/Mat4.h"
#include "engine/raster/Raster.h"

namespace raster::simd {

struct Four {
    __m128 x, y, z;
};

inline Four Gather(const D3DVECTOR* v, const std::uint32_t idx[4]) {
    return {_mm_setr_ps(v[idx[0]].x, v[idx[1]].x, v[idx[2]].x, v[idx[3]].x),
            _mm_setr_ps(v[idx[0]].y, v[idx[1]].y, v[idx[2]].y, v[idx[3]].y),
            _mm_setr_ps(v[idx[0]].z, v[idx[1]].z, v[idx[2]].z, v[idx[3]].z)};
}

// Component j of p * m: ((x * m0j + y * m1j) + z * m2j) + m3j.
inline __m128 Row(const Four& p, const Mat4& m, int j) {
    const __m128 s = _mm_add_ps(_mm_mul_ps(p.x, _mm_set1_ps(m.m[0][j])), _mm_mul_ps(p.y, _mm_set1_ps(m.m[1][j])));
    return _mm_add_ps(_mm_add_ps(s, _mm_mul_ps(p.z, _mm_set1_ps(m.m[2][j]))), _mm_set1_ps(m.m[3][j]));
}

inline __m128i Bit(__m128 mask, int bit) { return _mm_and_si128(_mm_castps_si128(mask), _mm_set1_epi32(bit)); }

// Outcode of each lane: !(z >= 0), !(z <= w), !(x >= -g), !(x <= g),
// !(y >= -g), !(y <= g), g the guard band times w.
inline __m128i OutcodeFour(__m128 x, __m128 y, __m128 z, __m128 w) {
    const __m128 g = _mm_mul_ps(_mm_set1_ps(kGuardBand), w);
    const __m128 minusG = _mm_xor_ps(g, _mm_set1_ps(-0.0f));
    __m128i code = _mm_or_si128(Bit(_mm_cmpnge_ps(z, _mm_setzero_ps()), 1), Bit(_mm_cmpnle_ps(z, w), 2));
    code = _mm_or_si128(code, Bit(_mm_cmpnge_ps(x, minusG), 4));
    code = _mm_or_si128(code, Bit(_mm_cmpnle_ps(x, g), 8));
    code = _mm_or_si128(code, Bit(_mm_cmpnge_ps(y, minusG), 16));
    return _mm_or_si128(code, Bit(_mm_cmpnle_ps(y, g), 32));
}

}  // namespace raster::simd
#endif
