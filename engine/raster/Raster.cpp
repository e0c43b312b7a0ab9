#include "engine/raster/Raster.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/raster/FillCoverage.h"
#include "engine/raster/FillWide.h"
#include "engine/raster/Lighting.h"
#include "engine/raster/GouraudSpan.h"
#include "engine/raster/MipTexture.h"

namespace raster {

Rect Intersect(const Rect& a, const Rect& b) {
    Rect r = a;  // keeps a's band
    r.x0 = std::max(a.x0, b.x0);
    r.y0 = std::max(a.y0, b.y0);
    r.x1 = std::min(a.x1, b.x1);
    r.y1 = std::min(a.y1, b.y1);
    return r;
}

int AttrCount(const PixelState& ps) {
    if (ps.phongLights) return kMaxAttr;
    if (ps.texture) return kAttrV + 1;
    return kAttrB + 1;
}


namespace {

// 4 x 4 ordered-dither thresholds, (k + 0.5) / 16.
constexpr float kBayer[4][4] = {
    {0.5f / 16, 8.5f / 16, 2.5f / 16, 10.5f / 16},
    {12.5f / 16, 4.5f / 16, 14.5f / 16, 6.5f / 16},
    {3.5f / 16, 11.5f / 16, 1.5f / 16, 9.5f / 16},
    {15.5f / 16, 7.5f / 16, 13.5f / 16, 5.5f / 16},
};

// The same for the wide fill, and its table when there is no dithering.
constexpr float kNoDitherTable[4][4] = {
    {0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}};
constexpr DitherLanes kBayerLanes = SpreadDither(kBayer), kNoDitherLanes = SpreadDither(kNoDitherTable);

inline float Clamp01(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

// Signed distance of a homogeneous point from clip plane `plane` (>= 0 inside).
inline float PlaneDistance(const ClipVertex& v, int plane) {
    const float g = kGuardBand * v.w;
    switch (plane) {
    case 0: return v.z;
    case 1: return v.w - v.z;
    case 2: return v.x + g;
    case 3: return g - v.x;
    case 4: return v.y + g;
    default: return g - v.y;
    }
}

inline void Lerp(const ClipVertex& a, const ClipVertex& b, float t, int nattr, ClipVertex* out) {
    out->x = a.x + (b.x - a.x) * t;
    out->y = a.y + (b.y - a.y) * t;
    out->z = a.z + (b.z - a.z) * t;
    out->w = a.w + (b.w - a.w) * t;
    for (int k = 0; k < nattr; ++k) out->a[k] = a.a[k] + (b.a[k] - a.a[k]) * t;
}

// Sutherland-Hodgman against every plane in `planes` (bit i = plane i).
// Returns the vertex count left (0 when clipped away).
int ClipPolygon(ClipVertex* poly, int count, unsigned planes, int nattr) {
    ClipVertex tmp[12];
    for (int plane = 0; plane < 6 && count > 0; ++plane) {
        if (!(planes & (1u << plane))) continue;
        int n = 0;
        for (int i = 0; i < count; ++i) {
            const ClipVertex& a = poly[i];
            const ClipVertex& b = poly[(i + 1) % count];
            float da = PlaneDistance(a, plane), db = PlaneDistance(b, plane);
            if (da >= 0) tmp[n++] = a;
            if ((da >= 0) != (db >= 0) && n < 12) {
                Lerp(a, b, da / (da - db), nattr, &tmp[n++]);
            }
        }
        count = std::min(n, 9);
        std::copy(tmp, tmp + count, poly);
    }
    return count;
}

inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {  // b > 0
    std::int64_t q = a / b;
    if ((a % b != 0) && (a < 0)) --q;
    return q;
}
inline std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {  // b > 0
    return -FloorDiv(-a, b);
}

using Projected = ScreenVertex;

// Screen positions beyond this many pixels from the origin are refused before
// snapping: clipped vertices lie inside the guard band (plus rounding), and
// within this bound the 28.4 fixed-point edge products stay far from
// overflow and every float-to-integer conversion is defined.
inline bool FiniteVertex(const ClipVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// Whether a projected vertex can be snapped and interpolated: position inside
// the snapping range, finite depth and 1/w. NaN fails every comparison.
inline bool Snappable(const ScreenVertex& v) {
    return std::fabs(v.x) <= kSnapLimit && std::fabs(v.y) <= kSnapLimit && std::isfinite(v.z) &&
           std::isfinite(v.iw);
}

// Snappable for three corners at once: x, y, z and 1/w lie side by side,
// and a magnitude within FLT_MAX is a finite value.
inline bool AllSnappable(const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2) {
#if defined(__SSE2__)
    static_assert(offsetof(ScreenVertex, y) == 4 && offsetof(ScreenVertex, z) == 8 && offsetof(ScreenVertex, iw) == 12);
    const __m128 limit = _mm_setr_ps(kSnapLimit, kSnapLimit, FLT_MAX, FLT_MAX);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const auto within = [&](const ScreenVertex& v) {
        return _mm_cmple_ps(_mm_and_ps(_mm_loadu_ps(&v.x), magnitude), limit);
    };
    return _mm_movemask_ps(_mm_and_ps(_mm_and_ps(within(v0), within(v1)), within(v2))) == 0xF;
#else
    return Snappable(v0) && Snappable(v1) && Snappable(v2);
#endif
}

// Screen-space plane of one interpolated quantity: q(x, y) = q0 + dx * (x - x0) + dy * (y - y0).
struct Gradient {
    float dx, dy;
};

inline Gradient MakeGradient(float q0, float q1, float q2, float e1x, float e1y, float e2x,
                             float e2y, float invArea) {
    float d1 = q1 - q0, d2 = q2 - q0;
    return {(d1 * e2y - d2 * e1y) * invArea, (d2 * e1x - d1 * e2x) * invArea};
}

struct Fragment {
    const PixelState* ps;
    const float* color;  // constant colour for non-smooth primitives
};

// The bound one edge puts on the pixel centres of successive rows. The edge
// E(x, y) = a x + b y + c (28.4 units, c with the top-left bias) holds
// centre (i, j) where 16 a i + r(j) >= 0, r(j) = 8 a + b (16 j + 8) + c:
// for a > 0 that is i >= ceil(-r / 16a), for a < 0 i <= floor(r / -16a),
// for a = 0 all i or none. Row to row r grows by 16 b, so the quotient is
// kept with its remainder and stepped by the quotient and remainder of the
// step, which gives the same bound as dividing afresh.
//
// All three kinds step alike, without branches: the remainder m counts up
// by dr and wraps at A, carrying one into q (a lower bound keeps A - 1 - m
// instead of m, which turns its borrow into that carry; an edge with a = 0
// keeps r itself in m, with a wrap point it never reaches).
// Left unset until Start: narrow triangles, the most common, never use it.
struct RowBound {
    int kind;        // 1: lower bound, -1: upper bound, 0: all or nothing
    std::int64_t q;  // the bound (kind != 0)
    std::int64_t m;  // the remainder (see Start); kind 0: r itself
    std::int64_t A, dq, dr;

    void Start(std::int64_t a, std::int64_t b, std::int64_t c, int row) {
        const std::int64_t r = 8 * a + b * (16 * static_cast<std::int64_t>(row) + 8) + c;
        if (a > 0) {
            // -r = q A - m', 0 <= m' < A, kept as m = A - 1 - m'; -r steps by -16 b.
            kind = 1;
            A = 16 * a;
            q = CeilDiv(-r, A);
            m = A - 1 - (q * A + r);
            dq = FloorDiv(-16 * b, A);
            dr = -16 * b - dq * A;
        } else if (a < 0) {
            // r = q A + m, 0 <= m < A; r steps by 16 b.
            kind = -1;
            A = -16 * a;
            q = FloorDiv(r, A);
            m = r - q * A;
            dq = FloorDiv(16 * b, A);
            dr = 16 * b - dq * A;
        } else {
            kind = 0;
            q = 0;
            m = r;
            A = INT64_MAX;
            dq = 0;
            dr = 16 * b;
        }
    }
    void Step() {
        q += dq;
        m += dr;
        const bool wrap = m >= A;
        m -= wrap ? A : 0;
        q += wrap;
    }
    void Clamp(std::int64_t* lo, std::int64_t* hi) const {
        if (kind == 1)
            *lo = std::max(*lo, q);
        else if (kind == -1)
            *hi = std::min(*hi, q);
        else if (m < 0)
            *hi = *lo - 1;
    }
};

// Boxes narrower than this many pixel centres find each row's span by
// testing centres, wider ones by dividing.
constexpr int kNarrowBox = 8;

// Bit j set when the centre at x = lo + j of the row lies inside all three
// edges (values r[i] at x = 0, rising by 16 a per pixel), for j < N.
template <int N, class Edge>
unsigned CoveredCentres(const Edge* edges, const std::int64_t* r, std::int64_t lo) {
    std::int64_t e[3];
    for (int i = 0; i < 3; ++i) e[i] = 16 * edges[i].a * lo + r[i];
    unsigned covered = 0;
    for (int j = 0; j < N; ++j) {
        // Inside when no edge value is negative: the sign of their OR.
        const auto outside = static_cast<std::uint64_t>(e[0] | e[1] | e[2]) >> 63;
        covered |= static_cast<unsigned>(outside ^ 1u) << j;
        for (int i = 0; i < 3; ++i) e[i] += 16 * edges[i].a;
    }
    return covered;
}

template <bool kSmooth, bool kTex, bool kPhong>
void FillTriangle(const Surface& s, const Rect& clip, const PixelState& ps, const Projected& p0,
                  const Projected& p1, const Projected& p2, int) {
    // As AttrCount, known at compile time so the varying loops unroll.
    constexpr int nattr = kPhong ? kMaxAttr : (kTex ? kAttrV + 1 : kAttrB + 1);
    // 28.4 fixed point vertex positions (inputs lie inside the guard band).
    const std::int64_t X0 = SnapSubpixel(p0.x), Y0 = SnapSubpixel(p0.y);
    const std::int64_t X1 = SnapSubpixel(p1.x), Y1 = SnapSubpixel(p1.y);
    const std::int64_t X2 = SnapSubpixel(p2.x), Y2 = SnapSubpixel(p2.y);
    const std::int64_t area = (X1 - X0) * (Y2 - Y0) - (X2 - X0) * (Y1 - Y0);
    if (area <= 0) return;

    // Bounding box of pixel centres (16 px + 8) inside the triangle's box.
    const std::int64_t minX = std::min({X0, X1, X2}), maxX = std::max({X0, X1, X2});
    const std::int64_t minY = std::min({Y0, Y1, Y2}), maxY = std::max({Y0, Y1, Y2});
    // ceil((v - 8) / 16) and floor((v - 8) / 16) by arithmetic shifts.
    int bx0 = static_cast<int>(std::max<std::int64_t>(clip.x0, -((8 - minX) >> 4)));
    int bx1 = static_cast<int>(std::min<std::int64_t>(clip.x1 - 1, (maxX - 8) >> 4));
    int by0 = static_cast<int>(std::max<std::int64_t>(clip.y0, -((8 - minY) >> 4)));
    int by1 = static_cast<int>(std::min<std::int64_t>(clip.y1 - 1, (maxY - 8) >> 4));
    if (bx0 > bx1 || by0 > by1) return;
    Rect rows = clip;
    if (!OwnedRows(&rows, &by0, &by1)) return;
    // Small triangles test whole rows of centres in 32-bit lanes.
    const bool small = maxX - minX < kSmallExtent && maxY - minY < kSmallExtent;
    if constexpr (kSmooth && !kTex && !kPhong) {
        if (small && ps.zTest && ps.zWrite && ps.zFunc == D3DCMP_LESSEQUAL && ps.shades == 0 && WideFillEnabled()) {
            const auto i32 = [](std::int64_t v) { return static_cast<std::int32_t>(v); };
            const SmallTriangle t{{i32(X0), i32(X1), i32(X2)}, {i32(Y0), i32(Y1), i32(Y2)}, bx0, bx1, by0, by1,
                                  {&p0, &p1, &p2}, ps.dither ? &kBayerLanes : &kNoDitherLanes};
            FillSmallGouraudWide(s, rows, t);
            return;
        }
    }

    // Edge functions E(P) = A Px + B Py + C, positive inside; the edge
    // opposite vertex i weighs vertex i. Top-left rule: pixels exactly on a
    // top or left edge belong to the triangle, others' to the neighbour.
    struct Edge {
        std::int64_t a, b, c, bias;
    } edges[3];
    const std::int64_t xs[3] = {X0, X1, X2}, ys[3] = {Y0, Y1, Y2};
    for (int i = 0; i < 3; ++i) {
        int ia = (i + 1) % 3, ib = (i + 2) % 3;
        std::int64_t A = ys[ia] - ys[ib], B = xs[ib] - xs[ia];
        std::int64_t C = -(A * xs[ia] + B * ys[ia]);
        bool topLeft = A > 0 || (A == 0 && B > 0);
        edges[i] = {A, B, C, topLeft ? 0 : -1};
    }

    // Interpolation planes from the snapped positions.
    const float fx0 = static_cast<float>(X0) / 16, fy0 = static_cast<float>(Y0) / 16;
    const float e1x = static_cast<float>(X1 - X0) / 16, e1y = static_cast<float>(Y1 - Y0) / 16;
    const float e2x = static_cast<float>(X2 - X0) / 16, e2y = static_cast<float>(Y2 - Y0) / 16;
    const float invArea = 256.0f / static_cast<float>(area);
    const Gradient gz = MakeGradient(p0.z, p1.z, p2.z, e1x, e1y, e2x, e2y, invArea);
    const Gradient gw = MakeGradient(p0.iw, p1.iw, p2.iw, e1x, e1y, e2x, e2y, invArea);
    float a0[kMaxAttr];
    Gradient ga[kMaxAttr];
    if constexpr (kSmooth || kTex || kPhong) {
        for (int k = 0; k < nattr; ++k) {
            a0[k] = p0.a[k] * p0.iw;
            ga[k] = MakeGradient(a0[k], p1.a[k] * p1.iw, p2.a[k] * p2.iw, e1x, e1y, e2x, e2y,
                                 invArea);
        }
    }
    constexpr int firstVarying = kSmooth ? 0 : kAttrU;
    const bool constantFast = !kSmooth && !kTex && !kPhong && !ps.dither && ps.shades == 0;
    const std::uint32_t constantColor =
        constantFast ? PackColor(ps, p0.a[kAttrR], p0.a[kAttrG], p0.a[kAttrB], 0, 0) : 0;
    // The common case of a lit, untextured mesh: its own loop, with the
    // state's choices made once.
    const bool plainGouraud = kSmooth && !kTex && !kPhong && ps.zTest && ps.zWrite &&
                              ps.zFunc == D3DCMP_LESSEQUAL && ps.shades == 0;
    constexpr float kNoDither[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    const bool wantLod = kTex && ps.filter >= 2;
    const float texW = kTex ? static_cast<float>(ps.texture->Width()) : 0;
    const float texH = kTex ? static_cast<float>(ps.texture->Height()) : 0;

    const int boxWidth = bx1 - bx0 + 1;
    SmallEdges smallEdges;
    // Wide boxes find each row's span from the edges: the bound an edge
    // puts on x moves by a fixed rational step from row to row, walked
    // exactly in integers (no division per row).
    const bool narrow = !small && bx1 - bx0 < kNarrowBox;
    RowBound bounds[3];
    // Narrow boxes: each edge's value at x = 0 of the row's centres, stepped
    // row by row (exact integers).
    std::int64_t r[3];
    if (small) {
        const std::int64_t X = 16 * static_cast<std::int64_t>(bx0) + 8, Y = 16 * static_cast<std::int64_t>(by0) + 8;
        for (int i = 0; i < 3; ++i) {
            smallEdges.e[i] = static_cast<std::int32_t>(edges[i].a * X + edges[i].b * Y + edges[i].c + edges[i].bias);
            smallEdges.dx[i] = static_cast<std::int32_t>(16 * edges[i].a);
            smallEdges.dy[i] = static_cast<std::int32_t>(16 * edges[i].b);
        }
    } else if (!narrow) {
        for (int i = 0; i < 3; ++i) bounds[i].Start(edges[i].a, edges[i].b, edges[i].c + edges[i].bias, by0);
    } else {
        const std::int64_t Y = 16 * static_cast<std::int64_t>(by0) + 8;
        for (int i = 0; i < 3; ++i) r[i] = 8 * edges[i].a + edges[i].b * Y + edges[i].c + edges[i].bias;
    }
    for (int y = by0; y <= by1; ++y) {
        if (y > by0) {
            if (small)
                for (int i = 0; i < 3; ++i) smallEdges.e[i] += smallEdges.dy[i];
            else if (narrow)
                for (int i = 0; i < 3; ++i) r[i] += 16 * edges[i].b;
            else
                for (RowBound& b : bounds) b.Step();
        }
        if (!rows.OwnsRow(y)) continue;
        std::int64_t lo = bx0, hi = bx1;
        if (small) {
            const std::uint64_t covered = RowCoverage(smallEdges, boxWidth);
            if (covered == 0) continue;
            hi = lo + 63 - std::countl_zero(covered);
            lo += std::countr_zero(covered);
        } else if (narrow) {
            // Narrow boxes (most triangles of a dense mesh): test all of the
            // row's few centres, without branches (where a scan stops is
            // what the branch predictor cannot guess), and take the first
            // and last covered one (a convex triangle covers a run). The
            // specks of a very dense mesh, one or two wide, take fewer probes.
            unsigned covered = hi - lo < 2   ? CoveredCentres<2>(edges, r, lo)
                               : hi - lo < 4 ? CoveredCentres<4>(edges, r, lo)
                                             : CoveredCentres<kNarrowBox>(edges, r, lo);
            covered &= (2u << (hi - lo)) - 1;
            if (covered == 0) continue;
            hi = lo + 31 - std::countl_zero(covered);
            lo += std::countr_zero(covered);
        } else {
            for (const RowBound& b : bounds) b.Clamp(&lo, &hi);
        }
        if (lo > hi) continue;
        const float cy = static_cast<float>(y) + 0.5f - fy0;
        std::uint32_t* crow = s.color + static_cast<std::ptrdiff_t>(y) * s.pitch;
        float* zrow = s.depth + static_cast<std::ptrdiff_t>(y) * s.pitch;
        if constexpr (kSmooth && !kTex && !kPhong) {
            if (plainGouraud) {
                const auto at = [cy](float q0, const Gradient& g) { return q0 + g.dy * cy; };
                GouraudSpan(crow, zrow, static_cast<int>(lo), static_cast<int>(hi), s.width,
                            {at(p0.z, gz), at(p0.iw, gw), at(a0[kAttrR], ga[kAttrR]), at(a0[kAttrG], ga[kAttrG]),
                             at(a0[kAttrB], ga[kAttrB])},
                            {gz.dx, gw.dx, ga[kAttrR].dx, ga[kAttrG].dx, ga[kAttrB].dx}, 0.5f - fx0,
                            ps.dither ? kBayer[y & 3] : kNoDither);
                continue;
            }
        }
        const float cx = static_cast<float>(lo) + 0.5f - fx0;
        float z = p0.z + gz.dx * cx + gz.dy * cy;
        float iw = p0.iw + gw.dx * cx + gw.dy * cy;
        float av[kMaxAttr];
        if constexpr (kSmooth || kTex || kPhong) {
            for (int k = firstVarying; k < nattr; ++k) av[k] = a0[k] + ga[k].dx * cx + ga[k].dy * cy;
        }
        for (std::int64_t xi = lo; xi <= hi; ++xi) {
            const int x = static_cast<int>(xi);
            bool pass = !ps.zTest || DepthPasses(ps.zFunc, z, zrow[x]);
            if (pass) {
                if (ps.zWrite && ps.zTest) zrow[x] = z;
                if (constantFast) {
                    crow[x] = constantColor;
                } else {
                    float rgb[3];
                    float w = 1.0f;
                    if constexpr (kSmooth || kTex || kPhong) w = 1.0f / iw;
                    if constexpr (kSmooth) {
                        rgb[0] = av[kAttrR] * w;
                        rgb[1] = av[kAttrG] * w;
                        rgb[2] = av[kAttrB] * w;
                    } else {
                        rgb[0] = p0.a[kAttrR];
                        rgb[1] = p0.a[kAttrG];
                        rgb[2] = p0.a[kAttrB];
                    }
                    if constexpr (kPhong) {
                        const LightSet& ls = *ps.phongLights;
                        if (!ls.unlit) {
                            float n[3] = {av[kAttrNX] * w, av[kAttrNY] * w, av[kAttrNZ] * w};
                            float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                            if (len > 0) n[0] /= len, n[1] /= len, n[2] /= len;
                            float pos[3] = {av[kAttrPX] * w, av[kAttrPY] * w, av[kAttrPZ] * w};
                            static const MaterialParams kNone;
                            const MaterialParams& m = ps.material ? *ps.material : kNone;
                            float d[3], sp[3];
                            EvaluateLights(ls, m, n, pos, d, sp);
                            for (int k = 0; k < 3; ++k)
                                rgb[k] = m.emissive[k] + rgb[k] * d[k] + sp[k];
                        }
                    }
                    if constexpr (kTex) {
                        const float u = av[kAttrU] * w, v = av[kAttrV] * w;
                        float lod = 0;
                        if (wantLod) {
                            // d(U/W)/dx = (dU/dx - u dIW/dx) * w, exact for the
                            // perspective-correct coordinates.
                            float dudx = (ga[kAttrU].dx - u * gw.dx) * w * texW;
                            float dvdx = (ga[kAttrV].dx - v * gw.dx) * w * texH;
                            float dudy = (ga[kAttrU].dy - u * gw.dy) * w * texW;
                            float dvdy = (ga[kAttrV].dy - v * gw.dy) * w * texH;
                            float rho = std::max(dudx * dudx + dvdx * dvdx, dudy * dudy + dvdy * dvdy);
                            lod = rho > 1 ? 0.5f * std::log2(rho) : 0;
                        }
                        std::uint32_t texel;
                        if (ps.filter == 0 && ps.texture->NearestPow2(u, v, &texel)) {
                            rgb[0] *= static_cast<float>((texel >> 16) & 0xFF) * (1.0f / 255);
                            rgb[1] *= static_cast<float>((texel >> 8) & 0xFF) * (1.0f / 255);
                            rgb[2] *= static_cast<float>(texel & 0xFF) * (1.0f / 255);
                        } else {
                            float t[3];
                            ps.texture->Sample(u, v, lod, ps.filter, t);
                            rgb[0] *= t[0];
                            rgb[1] *= t[1];
                            rgb[2] *= t[2];
                        }
                    }
                    if (ps.shades == 0) {
                        // RGB: inline form of PackColor.
                        const float d = ps.dither ? kBayer[y & 3][x & 3] : 0.5f;
                        const auto channel = [d](float c) {
                            return static_cast<std::uint32_t>(Clamp01(c) * 255.0f + d);
                        };
                        std::uint32_t r = channel(rgb[0]), g = channel(rgb[1]), b = channel(rgb[2]);
                        r = r > 255 ? 255 : r, g = g > 255 ? 255 : g, b = b > 255 ? 255 : b;
                        crow[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
                    } else {
                        crow[x] = PackColor(ps, rgb[0], rgb[1], rgb[2], x, y);
                    }
                }
            }
            z += gz.dx;
            if constexpr (kSmooth || kTex || kPhong) {
                iw += gw.dx;
                for (int k = firstVarying; k < nattr; ++k) av[k] += ga[k].dx;
            }
        }
    }
}

using FillFn = void (*)(const Surface&, const Rect&, const PixelState&, const Projected&,
                        const Projected&, const Projected&, int);

FillFn SelectFill(const PixelState& ps) {
    const bool tex = ps.texture != nullptr;
    if (ps.phongLights) return tex ? FillTriangle<true, true, true> : FillTriangle<true, false, true>;
    if (ps.smooth) return tex ? FillTriangle<true, true, false> : FillTriangle<true, false, false>;
    return tex ? FillTriangle<false, true, false> : FillTriangle<false, false, false>;
}

}  // namespace

std::uint32_t PackColor(const PixelState& ps, float r, float g, float b, int x, int y) {
    const float d = ps.dither ? kBayer[y & 3][x & 3] : 0.5f;
    float c[3] = {Clamp01(r), Clamp01(g), Clamp01(b)};
    std::uint32_t out = 0xFF000000u;
    if (ps.shades >= 2) {
        // Ramp: the colour's brightness (its largest component) takes one of
        // `shades` levels; the hue stays.
        const float levels = static_cast<float>(ps.shades - 1);
        const float m = std::max({c[0], c[1], c[2]});
        if (m <= 0) return out;
        const float scale = Clamp01(std::floor(m * levels + d) / levels) / m;
        for (int k = 0; k < 3; ++k)
            out |= static_cast<std::uint32_t>(Clamp01(c[k] * scale) * 255.0f + 0.5f) << (16 - 8 * k);
    } else {
        for (int k = 0; k < 3; ++k) {
            float q = std::floor(c[k] * 255.0f + d);
            out |= static_cast<std::uint32_t>(q > 255 ? 255 : q) << (16 - 8 * k);
        }
    }
    return out;
}

bool DrawTriangleUnclipped(const Surface& s, const Rect& clip, const PixelState& ps, int cull,
                           const ClipVertex& v0, const ClipVertex& v1, const ClipVertex& v2) {
    const float iw0 = 1.0f / v0.w, iw1 = 1.0f / v1.w, iw2 = 1.0f / v2.w;
    return DrawTriangleScreen(s, clip, ps, cull, {v0.x * iw0, v0.y * iw0, v0.z * iw0, iw0, v0.a},
                              {v1.x * iw1, v1.y * iw1, v1.z * iw1, iw1, v1.a},
                              {v2.x * iw2, v2.y * iw2, v2.z * iw2, iw2, v2.a});
}

bool DrawTriangleScreen(const Surface& s, const Rect& clip, const PixelState& ps, int cull,
                        const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2) {
    if (!Snappable(v0) || !Snappable(v1) || !Snappable(v2)) return false;
    ScreenVertex p[3] = {v0, v1, v2};
    // Positive area: clockwise on the screen (y down), the front side.
    const float area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
    if (!(area != 0)) return false;
    if (cull == D3DCULL_CCW && area < 0) return false;
    if (cull == D3DCULL_CW && area > 0) return false;
    // Keep v0 first: it carries the constant colour of flat primitives.
    if (area < 0) std::swap(p[1], p[2]);
    SelectFill(ps)(s, clip, ps, p[0], p[1], p[2], AttrCount(ps));
    return true;
}

bool DrawClockwiseGouraud(const Surface& s, const Rect& clip, const PixelState& ps, const ScreenVertex& v0,
                          const ScreenVertex& v1, const ScreenVertex& v2) {
    if (!AllSnappable(v0, v1, v2)) return false;
    const bool plain = ps.zTest && ps.zWrite && ps.zFunc == D3DCMP_LESSEQUAL && ps.shades == 0;
    if (plain && WideFillEnabled() && FillSmallGouraudTriangle(s, clip, v0, v1, v2, ps.dither ? kBayerLanes : kNoDitherLanes))
        return true;
    FillTriangle<true, false, false>(s, clip, ps, v0, v1, v2, kAttrB + 1);
    return true;
}

bool DrawTriangle(const Surface& s, const Rect& clip, const PixelState& ps, int cull,
                  const ClipVertex& v0, const ClipVertex& v1, const ClipVertex& v2) {
    // Clipping cannot bring a non-finite corner back: interpolating towards
    // it gives NaN or infinity on every piece.
    if (!FiniteVertex(v0) || !FiniteVertex(v1) || !FiniteVertex(v2)) return false;
    const unsigned c0 = Outcode(v0.x, v0.y, v0.z, v0.w);
    const unsigned c1 = Outcode(v1.x, v1.y, v1.z, v1.w);
    const unsigned c2 = Outcode(v2.x, v2.y, v2.z, v2.w);
    if (c0 & c1 & c2) return false;
    if ((c0 | c1 | c2) == 0) return DrawTriangleUnclipped(s, clip, ps, cull, v0, v1, v2);
    ClipVertex poly[12] = {v0, v1, v2};
    const int nattr = AttrCount(ps);
    const int n = ClipPolygon(poly, 3, c0 | c1 | c2, nattr);
    // Flat primitives keep the first vertex's colour on every piece.
    if (!ps.smooth)
        for (int i = 0; i < n; ++i) std::copy(v0.a, v0.a + kAttrB + 1, poly[i].a);
    bool any = false;
    for (int i = 1; i + 1 < n; ++i)
        any |= DrawTriangleUnclipped(s, clip, ps, cull, poly[0], poly[i], poly[i + 1]);
    return any;
}

namespace {

// Shades one fragment of a line or point with colour rgb.
inline void PlotFragment(const Surface& s, const PixelState& ps, int x, int y, float z,
                         const float rgb[3]) {
    float& stored = s.depth[static_cast<std::ptrdiff_t>(y) * s.pitch + x];
    if (ps.zTest && !DepthPasses(ps.zFunc, z, stored)) return;
    if (ps.zTest && ps.zWrite) stored = z;
    s.color[static_cast<std::ptrdiff_t>(y) * s.pitch + x] = PackColor(ps, rgb[0], rgb[1], rgb[2], x, y);
}

}  // namespace

void DrawLine(const Surface& s, const Rect& clip, const PixelState& ps, const ClipVertex& v0,
              const ClipVertex& v1) {
    if (!FiniteVertex(v0) || !FiniteVertex(v1)) return;
    // Parametric clipping of the segment against the six planes.
    float t0 = 0, t1 = 1;
    for (int plane = 0; plane < 6; ++plane) {
        float d0 = PlaneDistance(v0, plane), d1 = PlaneDistance(v1, plane);
        if (d0 < 0 && d1 < 0) return;
        if (d0 < 0) t0 = std::max(t0, d0 / (d0 - d1));
        if (d1 < 0) t1 = std::min(t1, d0 / (d0 - d1));
    }
    if (t0 > t1) return;
    ClipVertex a, b;
    Lerp(v0, v1, t0, kAttrB + 1, &a);
    Lerp(v0, v1, t1, kAttrB + 1, &b);
    const float ax = a.x / a.w, ay = a.y / a.w, az = a.z / a.w;
    const float bx = b.x / b.w, by = b.y / b.w, bz = b.z / b.w;
    // A clipped end on the camera plane (w = 0) or past float range divides
    // to NaN or infinity; such a segment has no pixels to step through.
    if (!(std::fabs(ax) <= kSnapLimit && std::fabs(ay) <= kSnapLimit && std::fabs(bx) <= kSnapLimit &&
          std::fabs(by) <= kSnapLimit))
        return;
    const float dx = bx - ax, dy = by - ay;
    const int steps = static_cast<int>(std::ceil(std::max(std::fabs(dx), std::fabs(dy))));
    const float rgb[3] = {v0.a[kAttrR], v0.a[kAttrG], v0.a[kAttrB]};
    for (int i = 0; i <= steps; ++i) {
        const float t = steps ? static_cast<float>(i) / static_cast<float>(steps) : 0.0f;
        const int x = static_cast<int>(std::floor(ax + dx * t));
        const int y = static_cast<int>(std::floor(ay + dy * t));
        if (x < clip.x0 || x >= clip.x1 || y < clip.y0 || y >= clip.y1 || !clip.OwnsRow(y)) continue;
        // Lines sit a hair in front of the faces they outline.
        const float z = az + (bz - az) * t - 1e-5f;
        if (ps.smooth) {
            float c[3];
            for (int k = 0; k < 3; ++k) c[k] = a.a[k] + (b.a[k] - a.a[k]) * t;
            PlotFragment(s, ps, x, y, z, c);
        } else {
            PlotFragment(s, ps, x, y, z, rgb);
        }
    }
}

void DrawPoint(const Surface& s, const Rect& clip, const PixelState& ps, const ClipVertex& v) {
    if (!FiniteVertex(v) || Outcode(v.x, v.y, v.z, v.w) != 0) return;
    const float px = v.x / v.w, py = v.y / v.w;
    if (!(px >= static_cast<float>(clip.x0) && px < static_cast<float>(clip.x1) &&
          py >= static_cast<float>(clip.y0) && py < static_cast<float>(clip.y1)))
        return;
    if (!clip.OwnsRow(static_cast<int>(py))) return;
    PlotFragment(s, ps, static_cast<int>(px), static_cast<int>(py), v.z / v.w - 1e-5f, v.a);
}

}  // namespace raster
