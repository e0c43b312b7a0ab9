#pragma once
// Plain value types, flags and helper functions of the retained-mode engine.
//
// Conventions used throughout the engine:
// - Coordinates are left-handed with y up; a camera looks along its own +z
//   axis with +y as its up vector.
// - Vectors are row vectors: a point p is transformed as p * M. A frame's
//   4 x 4 transform has the translation in its fourth row (m[3][0..2]).
// - A frame's transform maps its own coordinates into its parent's.
//   D3DRMCOMBINE_BEFORE applies the new transform in the frame's own axes
//   (new = T * old), D3DRMCOMBINE_AFTER in the parent's axes
//   (new = old * T), D3DRMCOMBINE_REPLACE discards the old one.
// - Angles are radians; rotations follow the left-handed rule: a positive
//   rotation about +y turns +z towards +x, about +x turns +y towards +z,
//   about +z turns +x towards +y.
// - A colour (D3DCOLOR) is 0xAARRGGBB.
#include <cstdint>

#include "engine/Result.h"

using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using BOOL = int;
using D3DVALUE = float;
using D3DCOLOR = std::uint32_t;

struct D3DVECTOR {
    D3DVALUE x = 0, y = 0, z = 0;
};

struct D3DRMVECTOR4D {
    D3DVALUE x = 0, y = 0, z = 0, w = 0;
};

// Axis-aligned box: minimum corner then maximum corner.
struct D3DRMBOX {
    D3DVECTOR min, max;
};

using D3DRMMATRIX4D = D3DVALUE[4][4];

struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};
};
inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}

enum D3DRMCOMBINETYPE : DWORD {
    D3DRMCOMBINE_REPLACE = 0,
    D3DRMCOMBINE_BEFORE = 1,
    D3DRMCOMBINE_AFTER = 2,
};

enum D3DRMLIGHTTYPE : DWORD {
    D3DRMLIGHT_AMBIENT = 0,
    D3DRMLIGHT_POINT = 1,
    D3DRMLIGHT_SPOT = 2,
    D3DRMLIGHT_DIRECTIONAL = 3,
    D3DRMLIGHT_PARALLELPOINT = 4,
};

enum D3DRMWRAPTYPE : DWORD {
    D3DRMWRAP_FLAT = 0,
    D3DRMWRAP_CYLINDER = 1,
    D3DRMWRAP_SPHERE = 2,
    D3DRMWRAP_CHROME = 3,
};

enum D3DRMPROJECTIONTYPE : DWORD {
    D3DRMPROJECTION_PERSPECTIVE = 0,
    D3DRMPROJECTION_ORTHOGRAPHIC = 1,
};

enum D3DRMMATERIALMODE : DWORD {
    D3DRMMATERIAL_FROMMESH = 0,
    D3DRMMATERIAL_FROMPARENT = 1,
    D3DRMMATERIAL_FROMFRAME = 2,
};

enum D3DRMCOLORSOURCE : DWORD {
    D3DRMCOLOR_FROMFACE = 0,
    D3DRMCOLOR_FROMVERTEX = 1,
};

// LookAt constraint: which turns are allowed (see IDirect3DRMFrame::LookAt).
enum D3DRMFRAMECONSTRAINT : DWORD {
    D3DRMCONSTRAIN_Z = 0,
    D3DRMCONSTRAIN_Y = 1,
    D3DRMCONSTRAIN_X = 2,
};

// Render quality: shade mode | light mode | fill mode.
using D3DRMRENDERQUALITY = DWORD;
constexpr DWORD D3DRMSHADE_FLAT = 0;
constexpr DWORD D3DRMSHADE_GOURAUD = 1;
constexpr DWORD D3DRMSHADE_PHONG = 2;
constexpr DWORD D3DRMSHADE_MASK = 7;
constexpr DWORD D3DRMLIGHT_OFF = 0;
constexpr DWORD D3DRMLIGHT_ON = 8;
constexpr DWORD D3DRMLIGHT_MASK = 56;
constexpr DWORD D3DRMFILL_POINTS = 0;
constexpr DWORD D3DRMFILL_WIREFRAME = 64;
constexpr DWORD D3DRMFILL_SOLID = 128;
constexpr DWORD D3DRMFILL_MASK = 448;
constexpr DWORD D3DRMRENDER_WIREFRAME = 64;
constexpr DWORD D3DRMRENDER_UNLITFLAT = 128;
constexpr DWORD D3DRMRENDER_FLAT = 136;
constexpr DWORD D3DRMRENDER_GOURAUD = 137;
constexpr DWORD D3DRMRENDER_PHONG = 138;

enum D3DRMTEXTUREQUALITY : DWORD {
    D3DRMTEXTURE_NEAREST = 0,
    D3DRMTEXTURE_LINEAR = 1,
    D3DRMTEXTURE_MIPNEAREST = 2,
    D3DRMTEXTURE_MIPLINEAR = 3,
    D3DRMTEXTURE_LINEARMIPNEAREST = 4,
    D3DRMTEXTURE_LINEARMIPLINEAR = 5,
};

constexpr DWORD D3DRMWIREFRAME_CULL = 1;
constexpr DWORD D3DRMWIREFRAME_HIDDENLINE = 2;

using D3DCOLORMODEL = DWORD;
constexpr D3DCOLORMODEL D3DCOLOR_MONO = 1;
constexpr D3DCOLORMODEL D3DCOLOR_RGB = 2;

// Load options.
using D3DRMLOADOPTIONS = DWORD;
constexpr DWORD D3DRMLOAD_FROMFILE = 0x00;
constexpr DWORD D3DRMLOAD_FROMRESOURCE = 0x01;
constexpr DWORD D3DRMLOAD_FROMMEMORY = 0x02;
constexpr DWORD D3DRMLOAD_FROMSTREAM = 0x04;
constexpr DWORD D3DRMLOAD_FROMURL = 0x08;
constexpr DWORD D3DRMLOAD_BYNAME = 0x10;
constexpr DWORD D3DRMLOAD_BYPOSITION = 0x20;
constexpr DWORD D3DRMLOAD_BYGUID = 0x40;
constexpr DWORD D3DRMLOAD_FIRST = 0x80;
constexpr DWORD D3DRMLOAD_INSTANCEBYREFERENCE = 0x100;
constexpr DWORD D3DRMLOAD_INSTANCEBYCOPYING = 0x200;

// With D3DRMLOAD_FROMMEMORY the source argument of Load points at this.
struct D3DRMLOADMEMORY {
    const void* lpMemory = nullptr;
    DWORD dSize = 0;
};

// X-file save format and options.
enum D3DRMXOFFORMAT : DWORD {
    D3DRMXOF_BINARY = 0,
    D3DRMXOF_COMPRESSED = 1,
    D3DRMXOF_TEXT = 2,
};
using D3DRMSAVEOPTIONS = DWORD;
constexpr DWORD D3DRMXOFSAVE_NORMALS = 1;
constexpr DWORD D3DRMXOFSAVE_TEXTURECOORDINATES = 2;
constexpr DWORD D3DRMXOFSAVE_MATERIALS = 4;
constexpr DWORD D3DRMXOFSAVE_TEXTURENAMES = 8;
constexpr DWORD D3DRMXOFSAVE_ALL = 15;
constexpr DWORD D3DRMXOFSAVE_TEMPLATES = 16;
constexpr DWORD D3DRMXOFSAVE_TEXTURETOPOLOGY = 32;

// Colour helpers: components are clamped to [0, 1]; alpha is 0xFF.
D3DCOLOR D3DRMCreateColorRGB(D3DVALUE red, D3DVALUE green, D3DVALUE blue);
D3DCOLOR D3DRMCreateColorRGBA(D3DVALUE red, D3DVALUE green, D3DVALUE blue, D3DVALUE alpha);
D3DVALUE D3DRMColorGetRed(D3DCOLOR color);
D3DVALUE D3DRMColorGetGreen(D3DCOLOR color);
D3DVALUE D3DRMColorGetBlue(D3DCOLOR color);
D3DVALUE D3DRMColorGetAlpha(D3DCOLOR color);

// Vector helpers: each writes into d and returns d (a null argument
// writes nothing).
D3DVECTOR* D3DRMVectorAdd(D3DVECTOR* d, const D3DVECTOR* a, const D3DVECTOR* b);
D3DVECTOR* D3DRMVectorSubtract(D3DVECTOR* d, const D3DVECTOR* a, const D3DVECTOR* b);
D3DVECTOR* D3DRMVectorCrossProduct(D3DVECTOR* d, const D3DVECTOR* a, const D3DVECTOR* b);
D3DVALUE D3DRMVectorDotProduct(const D3DVECTOR* a, const D3DVECTOR* b);
D3DVALUE D3DRMVectorModulus(const D3DVECTOR* v);
// Normalizes v in place; a zero vector becomes (1, 0, 0).
D3DVECTOR* D3DRMVectorNormalize(D3DVECTOR* v);
D3DVECTOR* D3DRMVectorScale(D3DVECTOR* d, const D3DVECTOR* s, D3DVALUE factor);
// Rotates v about axis by theta radians (axis need not be unit length) and
// returns the result as a unit vector (callers scale it by |v| themselves).
// A zero axis leaves the direction unchanged; a zero v gives (1, 0, 0).
D3DVECTOR* D3DRMVectorRotate(D3DVECTOR* r, const D3DVECTOR* v, const D3DVECTOR* axis,
                             D3DVALUE theta);
// The ray mirrored about the normal: 2 (n . ray) n - ray with n the unit
// normal; a ray pointing away from the surface stays pointing away.
D3DVECTOR* D3DRMVectorReflect(D3DVECTOR* d, const D3DVECTOR* ray, const D3DVECTOR* normal);
