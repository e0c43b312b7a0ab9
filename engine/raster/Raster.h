#pragma once
// The rasterizer core, on plain data: a colour and depth surface, vertices in
// homogeneous screen space and the pixel state. Everything is passed in; no
// globals. The scene renderer and the immediate-mode layer feed it.
//
// Homogeneous screen space is what IDirect3DRMViewport::Transform returns:
// x/w and y/w are device pixels (pixel (i, j) covers [i, i+1) x [j, j+1)),
// 0 <= z/w <= 1 between the front and back planes, w > 0 in front of the
// camera. Clipping keeps z in [0, w] and x, y inside a guard band far outside
// any surface, so the fixed-point edge functions never overflow.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "engine/Direct3DDevice.h"

namespace raster {

class MipTexture;
struct LightSet;
struct MaterialParams;

// Varyings carried from vertices to pixels, by slot.
enum : int {
    kAttrR = 0,
    kAttrG,
    kAttrB,
    kAttrU,
    kAttrV,
    kAttrNX,  // Phong: world-space normal
    kAttrNY,
    kAttrNZ,
    kAttrPX,  // Phong: world-space position
    kAttrPY,
    kAttrPZ,
    kMaxAttr
};

struct Surface {
    std::uint32_t* color = nullptr;  // 0xAARRGGBB
    float* depth = nullptr;          // same pitch as color, in pixels
    int width = 0;
    int height = 0;
    int pitch = 0;  // pixels per row
};

// Pixels that may be written: [x0, x1) x [y0, y1), always inside the surface.
// With bandCount > 1 only the rows of one band are written: row y belongs to
// band ((y >> bandShift) % bandCount), so threads can share a frame.
struct Rect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int bandShift = 4, bandCount = 1, bandIndex = 0;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    bool OwnsRow(int y) const {
        return bandCount <= 1 || ((y >> bandShift) % bandCount) == bandIndex;
    }
    // Whether any row of [ya, yb] belongs to this band.
    bool OwnsAnyRow(int ya, int yb) const {
        if (bandCount <= 1) return true;
        for (int block = ya >> bandShift; block <= (yb >> bandShift); ++block)
            if (block % bandCount == bandIndex) return true;
        return false;
    }
};
Rect Intersect(const Rect& a, const Rect& b);

// z comparison by the Direct3D function value (D3DCMPFUNC).
inline bool DepthPasses(int func, float incoming, float stored) {
    switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return incoming < stored;
    case D3DCMP_EQUAL: return incoming == stored;
    case D3DCMP_LESSEQUAL: return incoming <= stored;
    case D3DCMP_GREATER: return incoming > stored;
    case D3DCMP_NOTEQUAL: return incoming != stored;
    case D3DCMP_GREATEREQUAL: return incoming >= stored;
    default: return true;  // D3DCMP_ALWAYS and unknown values
    }
}

// Per-pixel shading of a triangle's fragments. Colours are in [0, 1]
// (values outside are clamped when packed).
struct PixelState {
    bool zTest = true;
    bool zWrite = true;
    int zFunc = D3DCMP_LESSEQUAL;
    // Colour varies across the primitive (Gouraud or Phong); otherwise the
    // first vertex's colour is used throughout.
    bool smooth = true;
    // Texture modulating the colour (null = none), sampled with filter
    // (D3DRMTEXTUREQUALITY 0..5).
    const MipTexture* texture = nullptr;
    int filter = 0;
    // Per-pixel lighting: the colour attributes hold the surface's base
    // colour, the normal and position attributes are interpolated and lit
    // with `lights`.
    const LightSet* phongLights = nullptr;
    // The material lit per pixel (Phong); null = no emissive or specular.
    const MaterialParams* material = nullptr;
    // Mono (ramp) colour model: the brightness of the colour is quantized to
    // `shades` levels, keeping its hue. 0 = RGB (8 bits per channel).
    int shades = 0;
    bool dither = false;
};

struct ClipVertex {
    float x = 0, y = 0, z = 0, w = 1;
    float a[kMaxAttr] = {};
};

// Counters of one draw pass (summed over threads by the caller).
struct RasterStats {
    std::uint64_t trianglesDrawn = 0;
};

// Number of attributes a pixel state needs interpolated.
int AttrCount(const PixelState& ps);

// A vertex already divided by w: pixel position, depth z/w, 1/w, and its
// attributes (not divided).
struct ScreenVertex {
    float x = 0, y = 0, z = 0, iw = 1;
    const float* a = nullptr;
};

// Culls a projected triangle by its winding and fills the pixels of `clip`
// it covers. The vertices must lie inside the guard band with 0 <= z <= 1;
// a vertex beyond twice the guard band, or with a position, depth or 1/w that
// is not finite, is refused whole. Returns false when culled, degenerate or
// refused.
bool DrawTriangleScreen(const Surface& s, const Rect& clip, const PixelState& ps, int cull,
                        const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2);

// Clips a triangle against the front, back and guard-band planes, culls it by
// its winding on screen and fills the pixels of `clip` it covers. Here and in
// DrawLine and DrawPoint, a primitive with a NaN or infinite coordinate in
// any corner, or one whose projection leaves the float range, draws nothing.
// Returns true when some part of it was rasterized (not culled or clipped away).
bool DrawTriangle(const Surface& s, const Rect& clip, const PixelState& ps, int cull,
                  const ClipVertex& v0, const ClipVertex& v1, const ClipVertex& v2);

// Same for a triangle already known to lie inside the guard band and between
// the planes (the caller checked the outcodes): skips clipping.
bool DrawTriangleUnclipped(const Surface& s, const Rect& clip, const PixelState& ps, int cull,
                           const ClipVertex& v0, const ClipVertex& v1, const ClipVertex& v2);

// A one-pixel line, clipped against the planes and `clip`, depth-tested.
void DrawLine(const Surface& s, const Rect& clip, const PixelState& ps, const ClipVertex& v0,
              const ClipVertex& v1);

// One pixel at the vertex, if it lies between the planes and inside `clip`.
void DrawPoint(const Surface& s, const Rect& clip, const PixelState& ps, const ClipVertex& v);

// Guard band half-extent in pixels; x/w and y/w beyond it are clipped.
constexpr float kGuardBand = 8192.0f;

// Outcode of a vertex against the clip planes (0 = inside all).
inline unsigned Outcode(float x, float y, float z, float w) {
    unsigned code = 0;
    if (!(z >= 0)) code |= 1;
    if (!(z <= w)) code |= 2;
    const float g = kGuardBand * w;
    if (!(x >= -g)) code |= 4;
    if (!(x <= g)) code |= 8;
    if (!(y >= -g)) code |= 16;
    if (!(y <= g)) code |= 32;
    return code;
}

// Screen positions beyond this many pixels from the origin are refused before
// snapping: clipped vertices lie inside the guard band (plus rounding), and
// within this bound the 28.4 fixed-point edge products stay far from
// overflow and every float-to-integer conversion is defined.
constexpr float kSnapLimit = 2 * kGuardBand;

// Rounds a pixel coordinate to 1/16 pixel, halves away from zero, without a
// library call. |v| <= kSnapLimit.
inline std::int64_t SnapSubpixel(float v) {
    const float t = v * 16.0f;
    return static_cast<std::int64_t>(t + (t >= 0 ? 0.5f : -0.5f));
}

// Whether a projected triangle certainly fills no pixel: snapped as the
// rasterizer snaps it, its area is zero or of the other sign than `area`
// (the unsnapped signed area), or its box holds no pixel centre, or none of
// the few centres in its box (up to four) passes its edge tests with the
// top-left rule. Most triangles of a dense mesh seen from afar are such
// slivers and specks; rejecting them here skips their setup. False when a
// corner is outside the snapping range (the rasterizer decides those).
inline bool SnapsToNothing(float x0, float y0, float x1, float y1, float x2, float y2, float area) {
    const auto inRange = [](float v) { return v >= -kSnapLimit && v <= kSnapLimit; };
    if (!(inRange(x0) && inRange(y0) && inRange(x1) && inRange(y1) && inRange(x2) && inRange(y2))) return false;
    std::int64_t xs[3] = {SnapSubpixel(x0), SnapSubpixel(x1), SnapSubpixel(x2)};
    std::int64_t ys[3] = {SnapSubpixel(y0), SnapSubpixel(y1), SnapSubpixel(y2)};
    const std::int64_t fixed = (xs[1] - xs[0]) * (ys[2] - ys[0]) - (xs[2] - xs[0]) * (ys[1] - ys[0]);
    if (area > 0 ? fixed <= 0 : fixed >= 0) return true;
    // The rasterizer takes the corners clockwise (positive area).
    if (area < 0) {
        std::swap(xs[1], xs[2]);
        std::swap(ys[1], ys[2]);
    }
    // Pixel centres sit at 16k + 8 in 1/16 pixels: [first, last] are the
    // indices of those inside the box, ceil((lo - 8) / 16) and
    // floor((hi - 8) / 16) by arithmetic shifts.
    const auto centres = [](const std::int64_t* v, std::int64_t* first, std::int64_t* last) {
        const std::int64_t lo = std::min(v[0], std::min(v[1], v[2])), hi = std::max(v[0], std::max(v[1], v[2]));
        *first = -((8 - lo) >> 4);
        *last = (hi - 8) >> 4;
    };
    std::int64_t cx0, cx1, cy0, cy1;
    centres(xs, &cx0, &cx1);
    centres(ys, &cy0, &cy1);
    if (cx0 > cx1 || cy0 > cy1) return true;
    if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > 4) return false;
    // The rasterizer's edge functions, positive inside, with its top-left
    // bias: a centre on a right or bottom edge belongs to the neighbour.
    std::int64_t ea[3], eb[3], ec[3];
    for (int i = 0; i < 3; ++i) {
        const int ia = (i + 1) % 3, ib = (i + 2) % 3;
        ea[i] = ys[ia] - ys[ib];
        eb[i] = xs[ib] - xs[ia];
        const bool topLeft = ea[i] > 0 || (ea[i] == 0 && eb[i] > 0);
        ec[i] = -(ea[i] * xs[ia] + eb[i] * ys[ia]) + (topLeft ? 0 : -1);
    }
    for (std::int64_t cy = cy0; cy <= cy1; ++cy)
        for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
            const std::int64_t px = 16 * cx + 8, py = 16 * cy + 8;
            if (ea[0] * px + eb[0] * py + ec[0] >= 0 && ea[1] * px + eb[1] * py + ec[1] >= 0 &&
                ea[2] * px + eb[2] * py + ec[2] >= 0)
                return false;
        }
    return true;
}

// Packs a colour for the surface with the pixel state's colour model.
std::uint32_t PackColor(const PixelState& ps, float r, float g, float b, int x, int y);

}  // namespace raster
