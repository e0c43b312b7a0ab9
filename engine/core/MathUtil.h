#pragma once
// Small vector and 4 x 4 matrix routines shared by the object model. Row
// vectors: a point p maps to p * M, translation in row 3 (see engine/Types.h).
#include <cmath>
#include <cstring>

#include "engine/Types.h"

namespace qmath {

struct Mat4 {
    D3DVALUE m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static Mat4 From(const D3DRMMATRIX4D src) {
        Mat4 r;
        std::memcpy(r.m, src, sizeof r.m);
        return r;
    }
    // From 16 values in row order.
    static Mat4 From(const D3DVALUE* rowMajor) {
        Mat4 r;
        std::memcpy(r.m, rowMajor, sizeof r.m);
        return r;
    }
    void CopyTo(D3DRMMATRIX4D dst) const { std::memcpy(dst, m, sizeof m); }
};

inline D3DVECTOR Add(const D3DVECTOR& a, const D3DVECTOR& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline D3DVECTOR Sub(const D3DVECTOR& a, const D3DVECTOR& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline D3DVECTOR Scale(const D3DVECTOR& a, D3DVALUE s) { return {a.x * s, a.y * s, a.z * s}; }
inline D3DVALUE Dot(const D3DVECTOR& a, const D3DVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline D3DVECTOR Cross(const D3DVECTOR& a, const D3DVECTOR& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline D3DVALUE Length(const D3DVECTOR& a) { return std::sqrt(Dot(a, a)); }
// Unit vector along a; false (and a unchanged) when a is zero or not finite.
inline bool Normalize(D3DVECTOR* a) {
    const D3DVALUE len = Length(*a);
    if (!(len > 1e-30f) || !std::isfinite(len)) return false;
    *a = Scale(*a, 1.0f / len);
    return true;
}

// a then b: p * (a * b) = (p * a) * b.
Mat4 Multiply(const Mat4& a, const Mat4& b);
inline Mat4 operator*(const Mat4& a, const Mat4& b) { return Multiply(a, b); }
// General inverse; false when the matrix is singular (out is then identity).
bool Inverse(const Mat4& a, Mat4* out);
Mat4 Translation(D3DVALUE x, D3DVALUE y, D3DVALUE z);
Mat4 Scaling(D3DVALUE x, D3DVALUE y, D3DVALUE z);
// Rotation by theta radians about axis (any length), left-handed rule (see
// engine/Types.h). False when the axis is zero.
bool RotationMatrix(const D3DVECTOR& axis, D3DVALUE theta, Mat4* out);

inline D3DVECTOR TransformPoint(const D3DVECTOR& p, const Mat4& a) {
    const auto& m = a.m;
    D3DVECTOR r{p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
                p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
                p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
    const D3DVALUE w = p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3];
    if (w != 1.0f && w != 0.0f) r = Scale(r, 1.0f / w);
    return r;
}
inline D3DVECTOR TransformDirection(const D3DVECTOR& d, const Mat4& a) {
    const auto& m = a.m;
    return {d.x * m[0][0] + d.y * m[1][0] + d.z * m[2][0],
            d.x * m[0][1] + d.y * m[1][1] + d.z * m[2][1],
            d.x * m[0][2] + d.y * m[1][2] + d.z * m[2][2]};
}
// Normals go through the inverse transpose of the linear part; the result
// is unit length (or unchanged direction when degenerate).
D3DVECTOR TransformNormal(const D3DVECTOR& n, const Mat4& inverse);

}  // namespace qmath
