#pragma once
// Which pixel centres of a row a small triangle covers. Relative to a point
// inside the triangle's box, the 28.4 edge functions of a triangle less than
// 64 pixels across stay within a few million, so 32-bit lanes hold them
// exactly and a whole row is tested a group of centres at a time, without
// a branch on where the triangle starts or ends in the row. Also which rows
// of a band a triangle drawn block by block fills.
#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/raster/Raster.h"

namespace raster {

// Triangles whose snapped box is narrower and shorter than this (in 1/16
// pixels) take the row masks: at most 64 centres a row.
constexpr std::int64_t kSmallExtent = 16 * 64;

struct SmallEdges {
    std::int32_t e[3];   // at the row's first centre, top-left bias included
    std::int32_t dx[3];  // per centre to the right
    std::int32_t dy[3];  // per row down
};

// Bit j set when centre j of the row (j < width <= 64) is inside all three
// edges: no edge value negative.
inline std::uint64_t RowCoverage(const SmallEdges& s, int width) {
    std::uint64_t covered = 0;
#if defined(__SSE2__)
    const auto ramp = [](std::int32_t d) { return _mm_setr_epi32(0, d, 2 * d, 3 * d); };
    __m128i e0 = _mm_add_epi32(_mm_set1_epi32(s.e[0]), ramp(s.dx[0]));
    __m128i e1 = _mm_add_epi32(_mm_set1_epi32(s.e[1]), ramp(s.dx[1]));
    __m128i e2 = _mm_add_epi32(_mm_set1_epi32(s.e[2]), ramp(s.dx[2]));
    const __m128i d0 = _mm_set1_epi32(4 * s.dx[0]), d1 = _mm_set1_epi32(4 * s.dx[1]),
                  d2 = _mm_set1_epi32(4 * s.dx[2]);
    for (int j = 0; j < width; j += 4) {
        const __m128i any = _mm_or_si128(_mm_or_si128(e0, e1), e2);
        const unsigned outside = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(any)));
        covered |= static_cast<std::uint64_t>(outside ^ 0xFu) << j;
        e0 = _mm_add_epi32(e0, d0);
        e1 = _mm_add_epi32(e1, d1);
        e2 = _mm_add_epi32(e2, d2);
    }
#else
    std::int32_t e[3] = {s.e[0], s.e[1], s.e[2]};
    for (int j = 0; j < width; ++j) {
        const auto outside = static_cast<std::uint32_t>(e[0] | e[1] | e[2]) >> 31;
        covered |= static_cast<std::uint64_t>(outside ^ 1u) << j;
        for (int i = 0; i < 3; ++i) e[i] += s.dx[i];
    }
#endif
    return width >= 64 ? covered : covered & ((std::uint64_t{1} << width) - 1);
}

// Narrows [*first, *last] to the rows the clip's band owns when they lie
// in one of its blocks (a binned triangle drawn block by block), and then
// drops the band from *rows, as every row left is owned. False when the
// band owns none of them.
inline bool OwnedRows(Rect* rows, int* first, int* last) {
    if (rows->bandCount <= 1) return true;
    const int firstBlock = *first >> rows->bandShift, lastBlock = *last >> rows->bandShift;
    if (lastBlock - firstBlock >= rows->bandCount) return true;
    // The band's next block from firstBlock, without dividing when there
    // are more bands than blocks (block by block drawing, the common case).
    const int n = rows->bandCount;
    const int phase = firstBlock < n ? firstBlock : firstBlock % n;
    const int ahead = rows->bandIndex - phase + (rows->bandIndex < phase ? n : 0);
    const int block = firstBlock + ahead;
    if (block > lastBlock) return false;
    *first = std::max(*first, block << rows->bandShift);
    *last = std::min(*last, ((block + 1) << rows->bandShift) - 1);
    rows->bandCount = 1;
    return true;
}

}  // namespace raster
