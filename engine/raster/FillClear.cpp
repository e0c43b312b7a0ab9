#include "engine/raster/FillClear.h"

#include <algorithm>
#include <bit>

namespace raster {

namespace {

// Sets n 32-bit words. On x86-64 a string store: for runs of a row's
// length the processor writes whole cache lines without first reading
// them, which halves the memory traffic of a clear (the block is drawn
// right after, so the lines are wanted in the cache, not streamed past it).
inline void SetWords(std::uint32_t* p, std::uint32_t value, std::size_t n) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    asm volatile("rep stosl" : "+D"(p), "+c"(n) : "a"(value) : "memory");
#else
    std::fill(p, p + n, value);
#endif
}

}  // namespace

void ClearRows(std::uint32_t* color, float* depth, std::ptrdiff_t pitch, int x0, int x1, int y0, int y1,
               std::uint32_t clearColor) {
    if (x0 >= x1) return;
    const auto n = static_cast<std::size_t>(x1 - x0);
    const std::uint32_t far = std::bit_cast<std::uint32_t>(1.0f);
    for (int y = y0; y < y1; ++y) {
        SetWords(color + y * pitch + x0, clearColor, n);
        SetWords(reinterpret_cast<std::uint32_t*>(depth + y * pitch + x0), far, n);
    }
}

}  // namespace raster
