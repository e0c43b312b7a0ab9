#pragma once
// Clearing a block of rows of the colour and depth buffers just before the
// block is drawn.
#include <cstddef>
#include <cstdint>

namespace raster {

// Sets columns [x0, x1) of rows [y0, y1) to `color` and depth 1.
void ClearRows(std::uint32_t* color, float* depth, std::ptrdiff_t pitch, int x0, int x1, int y0, int y1,
               std::uint32_t clearColor);

}  // namespace raster
