#pragma once
// Small conversions shared by the renderer's stages.
#include <cmath>

#include "engine/Types.h"

namespace raster {

constexpr float kInv255 = 1.0f / 255.0f;

// The red, green and blue bytes of an engine colour as floats in [0, 1].
inline void ColorToFloat(D3DCOLOR c, float out[3]) {
    out[0] = static_cast<float>((c >> 16) & 0xFF) * kInv255;
    out[1] = static_cast<float>((c >> 8) & 0xFF) * kInv255;
    out[2] = static_cast<float>(c & 0xFF) * kInv255;
}

// floor(f) as an int, clamped to +-1e8 so that no float (NaN included)
// reaches an out-of-range conversion.
inline int FloorToInt(float f) {
    if (!(f > -1e8f)) return -100000000;
    if (!(f < 1e8f)) return 100000000;
    return static_cast<int>(std::floor(f));
}

}  // namespace raster
