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

// DrawTriangleScreen for a triangle already known to be clockwise on the
// screen (positive area, as computed there) under an untextured Gouraud
// state without per-pixel lighting: only the refusal of vertices is kept.
bool DrawClockwiseGouraud(const Surface& s, const Rect& clip, const PixelState& ps, const ScreenVertex& v0,
                          const ScreenVertex& v1, const ScreenVertex& v2);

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

// Packs a colour for the surface with the pixel state's colour model.
std::uint32_t PackColor(const PixelState& ps, float r, float g, float b, int x, int y);

}  // namespace raster
