#include "engine/xof/FourTriangles.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace xof {

#ifdef __SSE2__
namespace {

// True when the 16 values at p are four faces "3, a, b, c" with every index
// below `limit` (which is over 3); q receives them.
bool FourTriangles(const char* p, std::uint32_t limit, __m128i q[4]) {
    const __m128i three = _mm_cvtsi32_si128(3);
    const __m128i countLane = _mm_set_epi32(0, 0, 0, -1);
    // Unsigned v < limit as a signed compare with the top bits flipped; the
    // count lanes (3) pass it too.
    const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i below = _mm_set1_epi32(static_cast<int>(limit ^ 0x80000000u));
    __m128i ok = _mm_set1_epi32(-1);
    for (int i = 0; i < 4; ++i) {
        q[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        ok = _mm_and_si128(ok, _mm_cmplt_epi32(_mm_xor_si128(q[i], flip), below));
        const __m128i notThree = _mm_andnot_si128(_mm_cmpeq_epi32(q[i], three), countLane);
        ok = _mm_andnot_si128(notThree, ok);
    }
    return _mm_movemask_epi8(ok) == 0xFFFF;
}

}  // namespace

bool TrianglesByFour(const char* p, std::uint32_t nv, std::uint32_t* out, std::uint32_t* starts,
                     std::size_t corners) {
    __m128i q[4];
    if (nv <= 3 || !FourTriangles(p, nv, q)) return false;
    for (int i = 0; i < 4; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i), _mm_srli_si128(q[i], 4));
    const __m128i base = _mm_set1_epi32(static_cast<int>(corners));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(starts), _mm_add_epi32(base, _mm_set_epi32(12, 9, 6, 3)));
    return true;
}

bool NormalTrianglesByFour(const char* p, std::uint32_t nn, const MeshData& g, std::uint32_t f,
                           std::uint32_t* cornerNormal) {
    const std::uint32_t* s = g.faceStart.data() + f;
    if (nn <= 3 || s[1] - s[0] != 3 || s[2] - s[1] != 3 || s[3] - s[2] != 3 || s[4] - s[3] != 3) return false;
    __m128i q[4];
    if (!FourTriangles(p, nn, q)) return false;
    std::uint32_t* out = cornerNormal + s[0];
    for (int i = 0; i < 3; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i), _mm_srli_si128(q[i], 4));
    std::memcpy(out + 9, p + 52, 12);  // the last face exactly: it may end the array
    return true;
}

#else

bool TrianglesByFour(const char*, std::uint32_t, std::uint32_t*, std::uint32_t*, std::size_t) { return false; }

bool NormalTrianglesByFour(const char*, std::uint32_t, const MeshData&, std::uint32_t, std::uint32_t*) {
    return false;
}

#endif

}  // namespace xof
