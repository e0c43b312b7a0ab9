/*
 * Keeps a texture as a chain of levels, each half the size of the one above (at least 1), down to
 * 1 x 1, and samples it with repeat addressing. Build must run first. It copies the image into
 * level 0, caches its size, masks and data pointer, and then box-filters each level from the
 * previous one. For filters 0 and 1, Sample does nearest or bilinear lookups on level 0 only.
 * Higher filters clamp the level of detail to the chain and either take the nearest level or blend
 * the two levels around it.
 */
#include "engine/raster/MipTexture.h"

#include <algorithm>
#include <cmath>

#include "engine/Image.h"

namespace raster {
namespace {

constexpr float kInv255 = 1.0f / 255.0f;

inline void Unpack(std::uint32_t c, float out[3]) {
    out[0] = static_cast<float>((c >> 16) & 0xFF) * kInv255;
    out[1] = static_cast<float>((c >> 8) & 0xFF) * kInv255;
    out[2] = static_cast<float>(c & 0xFF) * kInv255;
}

// Repeat addressing of an integer texel coordinate.
inline int Wrap(int i, int n) {
    // % keeps the sign of i, so -1 % 4 is -1, and adding n maps it to 3.
    int r = i % n;
    return r < 0 ? r + n : r;
}

// Floor that stays defined for huge or non-finite coordinates.
inline int SafeFloor(float f) {
    // The negated test also catches NaN, since casting an out-of-range float to int is undefined.
    if (!(f > -1e9f && f < 1e9f)) return 0;
    return static_cast<int>(std::floor(f));
}

}  // namespace

void MipTexture::Build(const Image& image) {
    levels_.clear();
    Level base;
    // An empty or short image becomes one white texel, so indexing by width and height stays
    // inside the texels.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < static_cast<std::size_t>(image.width) * image.height) {
        base.width = base.height = 1;
        base.texels.assign(1, 0xFFFFFFFFu);
    } else {
        base.width = image.width;
        base.height = image.height;
        base.texels = image.pixels;
    }
    levels_.push_back(std::move(base));
    const Level& top = levels_[0];
    // A power of two has one set bit, so w & (w - 1) is 0. For example, 64 & 63 = 0 but 48 & 47 =
    // 32.
    pow2_ = (top.width & (top.width - 1)) == 0 && (top.height & (top.height - 1)) == 0;
    maskX_ = top.width - 1;
    maskY_ = top.height - 1;
    widthF_ = static_cast<float>(top.width);
    heightF_ = static_cast<float>(top.height);
    base_ = top.texels.data();
    // Odd sizes round down. For example, 5 x 3 gives levels 5 x 3, 2 x 1 and 1 x 1.
    while (levels_.back().width > 1 || levels_.back().height > 1) {
        const Level& up = levels_.back();
        Level down;
        down.width = std::max(1, up.width / 2);
        down.height = std::max(1, up.height / 2);
        down.texels.resize(static_cast<std::size_t>(down.width) * down.height);
        for (int y = 0; y < down.height; ++y) {
            for (int x = 0; x < down.width; ++x) {
                unsigned sum[4] = {0, 0, 0, 0};
                int n = 0;
                for (int dy = 0; dy < 2; ++dy) {
                    for (int dx = 0; dx < 2; ++dx) {
                        // Clamping repeats the last column or row when the level above is 1 wide
                        // or tall, so n is 4 for every texel and the edge texel counts twice.
                        int sx = std::min(up.width - 1, x * 2 + dx);
                        int sy = std::min(up.height - 1, y * 2 + dy);
                        std::uint32_t c = up.texels[static_cast<std::size_t>(sy) * up.width + sx];
                        for (int k = 0; k < 4; ++k) sum[k] += (c >> (8 * k)) & 0xFF;
                        ++n;
                    }
                }
                std::uint32_t c = 0;
                // Each byte, alpha included, is averaged with rounding. For example, bytes 1, 2,
                // 2, 2 sum to 7, giving (7 + 2) / 4 = 2.
                for (int k = 0; k < 4; ++k) c |= ((sum[k] + n / 2) / n) << (8 * k);
                down.texels[static_cast<std::size_t>(y) * down.width + x] = c;
            }
        }
        levels_.push_back(std::move(down));
    }
}

void MipTexture::Nearest(const Level& l, float u, float v, float out[3]) const {
    int x = Wrap(SafeFloor(u * static_cast<float>(l.width)), l.width);
    int y = Wrap(SafeFloor(v * static_cast<float>(l.height)), l.height);
    Unpack(l.texels[static_cast<std::size_t>(y) * l.width + x], out);
}

void MipTexture::Bilinear(const Level& l, float u, float v, float out[3]) const {
    // The -0.5 puts texel centres at integer coordinates. A u at the centre of texel 0 gives fx =
    // 0 and tx = 0, so that texel alone is taken.
    float fx = u * static_cast<float>(l.width) - 0.5f;
    float fy = v * static_cast<float>(l.height) - 0.5f;
    int x0 = SafeFloor(fx), y0 = SafeFloor(fy);
    float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
    // When SafeFloor returns 0 for a huge or NaN coordinate, the fraction falls outside [0, 1],
    // and the first texel takes full weight.
    if (!(tx >= 0 && tx <= 1)) tx = 0;
    if (!(ty >= 0 && ty <= 1)) ty = 0;
    int xa = Wrap(x0, l.width), xb = Wrap(x0 + 1, l.width);
    int ya = Wrap(y0, l.height), yb = Wrap(y0 + 1, l.height);
    float c00[3], c10[3], c01[3], c11[3];
    Unpack(l.texels[static_cast<std::size_t>(ya) * l.width + xa], c00);
    Unpack(l.texels[static_cast<std::size_t>(ya) * l.width + xb], c10);
    Unpack(l.texels[static_cast<std::size_t>(yb) * l.width + xa], c01);
    Unpack(l.texels[static_cast<std::size_t>(yb) * l.width + xb], c11);
    for (int k = 0; k < 3; ++k) {
        float top = c00[k] + (c10[k] - c00[k]) * tx;
        float bottom = c01[k] + (c11[k] - c01[k]) * tx;
        out[k] = top + (bottom - top) * ty;
    }
}

void MipTexture::Sample(float u, float v, float lod, int filter, float out[3]) const {
    if (levels_.empty()) {
        out[0] = out[1] = out[2] = 1;
        return;
    }
    if (filter <= 1) {
        if (filter == 0)
            Nearest(levels_[0], u, v, out);
        else
            Bilinear(levels_[0], u, v, out);
        return;
    }
    const int last = static_cast<int>(levels_.size()) - 1;
    // The negated test also sends NaN to level 0.
    if (!(lod > 0)) lod = 0;
    if (lod > static_cast<float>(last)) lod = static_cast<float>(last);
    const bool linearTexel = filter == 3 || filter == 5;  // MIPLINEAR, LINEARMIPLINEAR
    const bool blendLevels = filter == 4 || filter == 5;  // LINEARMIP*
    auto fetch = [&](int level, float o[3]) {
        if (linearTexel)
            Bilinear(levels_[level], u, v, o);
        else
            Nearest(levels_[level], u, v, o);
    };
    if (!blendLevels) {
        // Rounds to the nearest level. For example, lod 1.6 selects level 2.
        fetch(std::min(last, static_cast<int>(lod + 0.5f)), out);
        return;
    }
    // For example, lod 2.25 blends levels 2 and 3 with t = 0.25. At the last level l1 equals l0,
    // so that level alone is used.
    int l0 = static_cast<int>(lod);
    int l1 = std::min(last, l0 + 1);
    float t = lod - static_cast<float>(l0);
    float a[3], b[3];
    fetch(l0, a);
    if (l1 == l0 || t <= 0) {
        out[0] = a[0], out[1] = a[1], out[2] = a[2];
        return;
    }
    fetch(l1, b);
    for (int k = 0; k < 3; ++k) out[k] = a[k] + (b[k] - a[k]) * t;
}

}  // namespace raster
