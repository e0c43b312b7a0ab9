// Colour and vector helpers of engine/Types.h.
#include <algorithm>
#include <cmath>

#include "engine/Types.h"
#include "engine/core/MathUtil.h"

namespace {

// Maps 0..1 to a byte, rounding to nearest and clamping outside that range. For example, 0.5 gives
// 127.5 + 0.5, which truncates to 128, and -3 gives 0.
DWORD ColorByte(D3DVALUE v) {
    // NaN compares false everywhere, so it ends at 0.
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<DWORD>(v * 255.0f + 0.5f);
}

}  // namespace

D3DCOLOR D3DRMCreateColorRGB(D3DVALUE red, D3DVALUE green, D3DVALUE blue) {
    // An alpha of 1.0 makes the top byte 0xFF, which means fully opaque.
    return D3DRMCreateColorRGBA(red, green, blue, 1.0f);
}

D3DCOLOR D3DRMCreateColorRGBA(D3DVALUE red, D3DVALUE green, D3DVALUE blue, D3DVALUE alpha) {
    // Packs as ARGB: alpha in the top byte, then red, green and blue. For example, (1, 0.5, 0, 1)
    // gives 0xFF << 24 | 0xFF << 16 | 0x80 << 8 | 0, which is 0xFFFF8000.
    return (ColorByte(alpha) << 24) | (ColorByte(red) << 16) | (ColorByte(green) << 8) |
           ColorByte(blue);
}

// The inverse of the packing gives only byte steps, so it does not return the exact input. A red
// of 0.5 packs to 128 and reads back as 128/255, about 0.502.
D3DVALUE D3DRMColorGetRed(D3DCOLOR color) { return ((color >> 16) & 0xFF) / 255.0f; }
D3DVALUE D3DRMColorGetGreen(D3DCOLOR color) { return ((color >> 8) & 0xFF) / 255.0f; }
D3DVALUE D3DRMColorGetBlue(D3DCOLOR color) { return (color & 0xFF) / 255.0f; }
D3DVALUE D3DRMColorGetAlpha(D3DCOLOR color) { return ((color >> 24) & 0xFF) / 255.0f; }

D3DVECTOR* D3DRMVectorAdd(D3DVECTOR* d, const D3DVECTOR* a, const D3DVECTOR* b) {
    // When any pointer is null, the vector functions write nothing and return d unchanged, which
    // may be null.
    if (!d || !a || !b) return d;
    *d = D3DVECTOR{a->x + b->x, a->y + b->y, a->z + b->z};
    return d;
}

D3DVECTOR* D3DRMVectorSubtract(D3DVECTOR* d, const D3DVECTOR* a, const D3DVECTOR* b) {
    if (!d || !a || !b) return d;
    *d = D3DVECTOR{a->x - b->x, a->y - b->y, a->z - b->z};
    return d;
}

D3DVECTOR* D3DRMVectorCrossProduct(D3DVECTOR* d, const D3DVECTOR* a, const D3DVECTOR* b) {
    if (!d || !a || !b) return d;
    *d = qmath::Cross(*a, *b);
    return d;
}

D3DVALUE D3DRMVectorDotProduct(const D3DVECTOR* a, const D3DVECTOR* b) {
    if (!a || !b) return 0;
    return qmath::Dot(*a, *b);
}

D3DVALUE D3DRMVectorModulus(const D3DVECTOR* v) { return v ? qmath::Length(*v) : 0; }

D3DVECTOR* D3DRMVectorNormalize(D3DVECTOR* v) {
    if (!v) return v;
    const D3DVALUE len = qmath::Length(*v);
    // A zero, NaN or infinite length cannot be divided by. The vector becomes the unit x axis
    // instead, so {0,0,0} comes out as {1,0,0}.
    if (!(len > 0.0f) || !std::isfinite(len)) {
        *v = D3DVECTOR{1, 0, 0};
        return v;
    }
    *v = qmath::Scale(*v, 1.0f / len);
    return v;
}

D3DVECTOR* D3DRMVectorScale(D3DVECTOR* d, const D3DVECTOR* s, D3DVALUE factor) {
    if (!d || !s) return d;
    *d = qmath::Scale(*s, factor);
    return d;
}

D3DVECTOR* D3DRMVectorRotate(D3DVECTOR* r, const D3DVECTOR* v, const D3DVECTOR* axis,
                             D3DVALUE theta) {
    if (!r || !v || !axis) return r;
    qmath::Mat4 m;
    D3DVECTOR result = *v;
    // If RotationMatrix fails, v is kept unrotated. The result is normalized in both cases, so the
    // returned vector always has unit length or is {1,0,0}.
    if (qmath::RotationMatrix(*axis, theta, &m)) result = qmath::TransformDirection(*v, m);
    *r = result;
    return D3DRMVectorNormalize(r);
}

D3DVECTOR* D3DRMVectorReflect(D3DVECTOR* d, const D3DVECTOR* ray, const D3DVECTOR* normal) {
    if (!d || !ray || !normal) return d;
    // r = 2 (n . ray) n - ray: the ray mirrored about the normal, pointing away
    // from the surface when ray points away from it too.
    D3DVECTOR n = *normal;
    // Normalizing the normal keeps the reflection the same length as the ray. For example, n =
    // (0,1,0) and ray = (1,1,0) give k = 2 and d = (-1,1,0).
    D3DRMVectorNormalize(&n);
    const D3DVALUE k = 2.0f * qmath::Dot(n, *ray);
    *d = D3DVECTOR{k * n.x - ray->x, k * n.y - ray->y, k * n.z - ray->z};
    return d;
}
