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
};

}  // namespace raster
