#pragma once
// A texture image with its mipmap chain (each level a box-filtered half of
// the one above, down to 1 x 1), sampled with repeat addressing by the six
// texture qualities.
#include <cstdint>
#include <vector>

struct Image;

namespace raster {

class MipTexture {
public:
    // Builds the chain from an image (an empty image gives one white texel).
    void Build(const Image& image);

    // Colour at (u, v) with each component in [0, 1]. lod is log2 of the
    // texels per pixel at level 0 (used by the mip filters only); filter is
    // a D3DRMTEXTUREQUALITY value.
    void Sample(float u, float v, float lod, int filter, float out[3]) const;

    // Nearest texel of level 0 for a power-of-two texture (the common case,
    // inlined into the pixel loop); false when the texture is not one.
    bool NearestPow2(float u, float v, std::uint32_t* texel) const {
        if (!pow2_) return false;
        const float fu = u * widthF_, fv = v * heightF_;
        if (!(fu > -1e9f && fu < 1e9f && fv > -1e9f && fv < 1e9f)) return false;
        // Floor, then repeat by masking (two's complement wraps negatives).
        int x = static_cast<int>(fu), y = static_cast<int>(fv);
        x -= fu < static_cast<float>(x);
        y -= fv < static_cast<float>(y);
        x &= maskX_;
        y &= maskY_;
        *texel = base_[static_cast<std::size_t>(y) * static_cast<std::size_t>(maskX_ + 1) + x];
        return true;
    }

    int Width() const { return levels_.empty() ? 0 : levels_[0].width; }
    int Height() const { return levels_.empty() ? 0 : levels_[0].height; }
    int LevelCount() const { return static_cast<int>(levels_.size()); }

private:
    struct Level {
        int width = 0, height = 0;
        std::vector<std::uint32_t> texels;
    };
    void Nearest(const Level& l, float u, float v, float out[3]) const;
    void Bilinear(const Level& l, float u, float v, float out[3]) const;
    std::vector<Level> levels_;
    bool pow2_ = false;
    int maskX_ = 0, maskY_ = 0;
    float widthF_ = 0, heightF_ = 0;
    const std::uint32_t* base_ = nullptr;
};

}  // namespace raster
