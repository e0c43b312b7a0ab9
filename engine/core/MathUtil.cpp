/*
 * Implements the out-of-line matrix routines for row vectors, where a point maps to p * M. Each
 * builder starts from Mat4's identity default and writes only the entries it needs. Inverse and
 * RotationMatrix return false on failure and leave the identity in out, so out is always defined.
 * TransformNormal expects a matrix produced by Inverse and falls back to its input when the result
 * cannot be normalized.
 */
#include "engine/core/MathUtil.h"

namespace qmath {

// r starts as the identity, but every entry is overwritten, so the result is the plain product:
// entry (i, j) is row i of a dotted with column j of b.
Mat4 Multiply(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                        a.m[i][3] * b.m[3][j];
    return r;
}

bool Inverse(const Mat4& a, Mat4* out) {
    // Gauss-Jordan elimination with partial pivoting, in double precision.
    double w[4][8];
    // Puts a and the identity side by side in a 4 x 8 array. After elimination, the right half
    // holds the inverse.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            w[i][j] = a.m[i][j];
            w[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        // Picks the row at or below c whose entry in column c has the largest magnitude, which
        // limits the growth of rounding error.
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(w[r][c]) > std::fabs(w[pivot][c])) pivot = r;
        // The negated test also rejects a NaN pivot. For example, Scaling(0, 1, 1) has an all-zero
        // column 0, so it is reported as singular.
        if (!(std::fabs(w[pivot][c]) > 1e-30)) {
            *out = Mat4{};
            return false;
        }
        if (pivot != c)
            for (int j = 0; j < 8; ++j) std::swap(w[c][j], w[pivot][j]);
        // Scales the pivot row so its pivot becomes 1. The loop below then clears column c in
        // every other row, both above and below.
        const double inv = 1.0 / w[c][c];
        for (int j = 0; j < 8; ++j) w[c][j] *= inv;
        for (int r = 0; r < 4; ++r) {
            // Rows that already have 0 in column c are left untouched.
            if (r == c || w[r][c] == 0.0) continue;
            const double f = w[r][c];
            for (int j = 0; j < 8; ++j) w[r][j] -= f * w[c][j];
        }
    }
    // Values are converted back to D3DVALUE only here, so every elimination step keeps double
    // precision.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out->m[i][j] = static_cast<D3DVALUE>(w[i][j + 4]);
    return true;
}

// Translation sits in row 3: (x, y, z, 1) * M adds (x, y, z) to the point.
Mat4 Translation(D3DVALUE x, D3DVALUE y, D3DVALUE z) {
    Mat4 r;
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

Mat4 Scaling(D3DVALUE x, D3DVALUE y, D3DVALUE z) {
    Mat4 r;
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    return r;
}

bool RotationMatrix(const D3DVECTOR& axis, D3DVALUE theta, Mat4* out) {
    D3DVECTOR n = axis;
    // Normalize fails for a zero or non-finite axis. In that case the identity is stored and false
    // is returned.
    if (!Normalize(&n)) {
        *out = Mat4{};
        return false;
    }
    // Rodrigues' formula written for row vectors with the left-handed sense:
    // about +y, +z turns towards +x.
    const double c = std::cos(static_cast<double>(theta));
    const double s = std::sin(static_cast<double>(theta));
    // Worked check: axis (0, 1, 0) with theta = pi/2 gives c = 0 and s = 1. Row 2 becomes (1, 0,
    // 0), so the +z row vector maps to +x, matching the stated sense.
    const double t = 1.0 - c;
    const double x = n.x, y = n.y, z = n.z;
    Mat4 r;
    r.m[0][0] = static_cast<D3DVALUE>(c + x * x * t);
    r.m[0][1] = static_cast<D3DVALUE>(x * y * t + z * s);
    r.m[0][2] = static_cast<D3DVALUE>(x * z * t - y * s);
    r.m[1][0] = static_cast<D3DVALUE>(x * y * t - z * s);
    r.m[1][1] = static_cast<D3DVALUE>(c + y * y * t);
    r.m[1][2] = static_cast<D3DVALUE>(y * z * t + x * s);
    r.m[2][0] = static_cast<D3DVALUE>(x * z * t + y * s);
    r.m[2][1] = static_cast<D3DVALUE>(y * z * t - x * s);
    r.m[2][2] = static_cast<D3DVALUE>(c + z * z * t);
    *out = r;
    return true;
}

// Only the upper 3 x 3 of inverse is read, so translation never affects normals.
D3DVECTOR TransformNormal(const D3DVECTOR& n, const Mat4& inverse) {
    // n * (M^-1)^T: row i of the result is the dot of n with row i of M^-1.
    const auto& m = inverse.m;
    D3DVECTOR r{n.x * m[0][0] + n.y * m[0][1] + n.z * m[0][2],
                n.x * m[1][0] + n.y * m[1][1] + n.z * m[1][2],
                n.x * m[2][0] + n.y * m[2][1] + n.z * m[2][2]};
    // If the result is zero or not finite, n is returned exactly as given.
    if (!Normalize(&r)) return n;
    return r;
}

}  // namespace qmath
