#pragma once
// Matrix helpers for the renderer, in the engine's row-vector convention:
// a point p transforms as p * M, translation in the fourth row.
#include <cmath>

#include "engine/core/MathUtil.h"

namespace raster {

// The engine's one matrix type; the renderer adds homogeneous helpers.
using Mat4 = qmath::Mat4;
using qmath::Inverse;

// (x, y, z, 1) * m.
inline void TransformPoint(const Mat4& m, const float p[3], float out[4]) {
    for (int j = 0; j < 4; ++j)
        out[j] = p[0] * m.m[0][j] + p[1] * m.m[1][j] + p[2] * m.m[2][j] + m.m[3][j];
}
// (x, y, z, w) * m.
inline void TransformVector4(const Mat4& m, const float p[4], float out[4]) {
    for (int j = 0; j < 4; ++j)
        out[j] = p[0] * m.m[0][j] + p[1] * m.m[1][j] + p[2] * m.m[2][j] + p[3] * m.m[3][j];
}

// The first row's cofactors of the upper 3 x 3, and its determinant.
inline void UpperCofactors(const Mat4& m, float& c00, float& c01, float& c02) {
    const float (*a)[4] = m.m;
    c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
}
inline float UpperDeterminant(const Mat4& m) {
    float c00, c01, c02;
    UpperCofactors(m, c00, c01, c02);
    return m.m[0][0] * c00 + m.m[0][1] * c01 + m.m[0][2] * c02;
}

// The matrix that carries normals: the inverse transpose of the upper 3 x 3.
// Falls back to the 3 x 3 itself when singular.
inline void NormalMatrix(const Mat4& m, float out[3][3]) {
    const float (*a)[4] = m.m;
    float c00, c01, c02;
    UpperCofactors(m, c00, c01, c02);
    const float det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    if (std::fabs(det) < 1e-30f) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) out[i][j] = a[i][j];
        return;
    }
    // Rows of the cofactor matrix; for row vectors n' = n * (M^-1)^T = n * cof(M) / det.
    const float inv = 1.0f / det;
    out[0][0] = c00 * inv;
    out[0][1] = c01 * inv;
    out[0][2] = c02 * inv;
    out[1][0] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * inv;
    out[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * inv;
    out[1][2] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * inv;
    out[2][0] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * inv;
    out[2][1] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * inv;
    out[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * inv;
}

}  // namespace raster
