// Texture wraps: texture coordinates from a flat, cylindrical, spherical or
// chrome projection.
#include "engine/Wrap.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/Face.h"
#include "engine/Frame.h"
#include "engine/MeshBuilder.h"
#include "engine/core/MathUtil.h"
#include "engine/core/MeshOps.h"

using qmath::Mat4;

// Registers ReferenceDestroyed so reference_ becomes null if the frame dies first; the destructor
// unregisters, or the frame would later write into a freed wrap.
IDirect3DRMWrap::IDirect3DRMWrap(const Params& params, IDirect3DRMFrame* reference)
    : params_(params), reference_(reference) {
    if (reference_) reference_->AddDestroyCallback(ReferenceDestroyed, this);
}

IDirect3DRMWrap::~IDirect3DRMWrap() {
    if (reference_) reference_->DeleteDestroyCallback(ReferenceDestroyed, this);
}

void IDirect3DRMWrap::ReferenceDestroyed(IDirect3DRMObject*, void* wrap) {
    static_cast<IDirect3DRMWrap*>(wrap)->reference_ = nullptr;
}

// The copy shares parameters and reference frame; its constructor registers its own destroy
// callback.
HRESULT IDirect3DRMWrap::Clone(IDirect3DRMObject** out) {
    if (!out) return D3DRMERR_BADVALUE;
    *out = new IDirect3DRMWrap(params_, reference_);
    return D3DRM_OK;
}

namespace {

struct Axes {
    D3DVECTOR x, y, z;
};

// z is the unit direction, x the unit cross of up and z, y the cross of z and x. Fails on a zero
// direction or an up parallel to it. Example: direction (0, 0, 1), up (0, 1, 0) gives x (1, 0, 0),
// y (0, 1, 0).
bool MakeAxes(const IDirect3DRMWrap::Params& p, Axes* a) {
    a->z = p.direction;
    if (!qmath::Normalize(&a->z)) return false;
    a->x = qmath::Cross(p.up, a->z);
    if (!qmath::Normalize(&a->x)) return false;
    a->y = qmath::Cross(a->z, a->x);
    return true;
}

// Dot products give basis coordinates since the axes are orthonormal.
D3DVECTOR InAxes(const D3DVECTOR& v, const Axes& a) {
    return {qmath::Dot(v, a.x), qmath::Dot(v, a.y), qmath::Dot(v, a.z)};
}

// Angle about +z in [0, 1) turns, and angle from +z in [0, 1] half turns.
D3DVALUE Azimuth(const D3DVECTOR& q) {
    // Points on the axis get 0. Example: q (0, -1, z) has atan2 -pi/2, shifted to 3pi/2, giving
    // 0.75.
    if (q.x == 0 && q.y == 0) return 0;
    double a = std::atan2(static_cast<double>(q.y), static_cast<double>(q.x));
    if (a < 0) a += 2 * std::numbers::pi;
    return static_cast<D3DVALUE>(a / (2 * std::numbers::pi));
}

D3DVALUE Polar(const D3DVECTOR& q) {
    const double len = qmath::Length(q);
    // Also catches a NaN length; the clamp keeps rounding inside acos's domain. Example: q (1, 0,
    // 0) gives pi/2, so 0.5.
    if (!(len > 0)) return 0;
    const double c = std::clamp(q.z / len, -1.0, 1.0);
    return static_cast<D3DVALUE>(std::acos(c) / std::numbers::pi);
}

// Per-vertex normals: the corner normals of each vertex summed, or where a
// vertex has none, the plane normals of its faces.
std::vector<D3DVECTOR> VertexNormals(const MeshData& d) {
    std::vector<D3DVECTOR> sums(d.positions.size());
    std::vector<bool> fromCorners(d.positions.size(), false);
    // Corners with an out-of-range or zero-length normal add nothing and leave the vertex to face
    // normals.
    for (std::uint32_t c = 0; c < d.cornerNormal.size() && c < d.cornerVertex.size(); ++c) {
        const std::uint32_t n = d.cornerNormal[c];
        if (n >= d.normals.size()) continue;
        D3DVECTOR unit = d.normals[n];
        if (!qmath::Normalize(&unit)) continue;
        sums[d.cornerVertex[c]] = qmath::Add(sums[d.cornerVertex[c]], unit);
        fromCorners[d.cornerVertex[c]] = true;
    }
    // Face normals, unweighted, go only to vertices with no corner normal.
    for (std::uint32_t f = 0; f < d.FaceCount(); ++f) {
        const D3DVECTOR n = meshops::FaceNormal(d, f);
        for (std::uint32_t c = d.faceStart[f]; c < d.faceStart[f + 1]; ++c)
            if (!fromCorners[d.cornerVertex[c]])
                sums[d.cornerVertex[c]] = qmath::Add(sums[d.cornerVertex[c]], n);
    }
    for (D3DVECTOR& n : sums) qmath::Normalize(&n);
    return sums;
}

}  // namespace

HRESULT IDirect3DRMWrap::Apply(IDirect3DRMObject* object) { return ApplyRelative(nullptr, object); }

HRESULT IDirect3DRMWrap::ApplyRelative(IDirect3DRMFrame* frame, IDirect3DRMObject* object) {
    IDirect3DRMMeshBuilder* builder = nullptr;
    // A face limits the wrap to its corners' vertices; a mesh builder takes all; anything else is
    // D3DRMERR_BADOBJECT.
    IDirect3DRMFace* face = dynamic_cast<IDirect3DRMFace*>(object);
    if (face)
        builder = face->Builder();
    else
        builder = dynamic_cast<IDirect3DRMMeshBuilder*>(object);
    if (!builder) return D3DRMERR_BADOBJECT;
    Axes axes;
    // Bad types and degenerate axes fail before any coordinate is written.
    if (params_.type > D3DRMWRAP_CHROME || !MakeAxes(params_, &axes)) return D3DRMERR_BADVALUE;

    // Object coordinates to the reference frame's: through the world when a
    // frame is given, unchanged otherwise.
    Mat4 toRef;
    const bool relative = frame != nullptr;
    if (relative) {
        Mat4 frameWorld, refWorld, refInverse;
        frame->WorldMatrix(frameWorld.m);
        if (reference_) reference_->WorldMatrix(refWorld.m);
        if (!qmath::Inverse(refWorld, &refInverse)) return D3DRMERR_BADVALUE;
        // Composes the object frame's world matrix with the inverse of the reference's, taking
        // points into reference coordinates.
        toRef = qmath::Multiply(frameWorld, refInverse);
    }
    Mat4 toRefInverse;
    if (relative) qmath::Inverse(toRef, &toRefInverse);

    MeshData& d = builder->MutableData();
    if (!meshops::Valid(d)) return D3DRMERR_BADOBJECT;
    std::vector<std::uint32_t> targets;
    if (face) {
        if (face->Index() >= d.FaceCount()) return D3DRMERR_BADOBJECT;
        // One entry per corner: a vertex used twice is written twice alike.
        for (std::uint32_t c = d.faceStart[face->Index()]; c < d.faceStart[face->Index() + 1]; ++c)
            targets.push_back(d.cornerVertex[c]);
    }
    const std::size_t count = face ? targets.size() : d.positions.size();
    std::vector<D3DVECTOR> normals;
    // Computed from the whole mesh before texcoords change.
    if (params_.type == D3DRMWRAP_CHROME) normals = VertexNormals(d);
    // The viewer looks along the reference frame's +z.
    const D3DVECTOR view = InAxes(D3DVECTOR{0, 0, 1}, axes);
    // Keeps texcoords indexable by every vertex.
    if (d.texcoords.size() != d.positions.size()) d.texcoords.resize(d.positions.size());

    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t v = face ? targets[i] : static_cast<std::uint32_t>(i);
        D3DVECTOR p = d.positions[v];
        if (relative) p = qmath::TransformPoint(p, toRef);
        // Flat takes q's x and y, the cylinder its azimuth and height along the direction, the
        // sphere both angles.
        const D3DVECTOR q = InAxes(qmath::Sub(p, params_.origin), axes);
        D3DVALUE u = 0, w = 0;
        switch (params_.type) {
            case D3DRMWRAP_FLAT:
                u = q.x;
                w = q.y;
                break;
            case D3DRMWRAP_CYLINDER:
                u = Azimuth(q);
                w = q.z;
                break;
            case D3DRMWRAP_SPHERE:
                u = Azimuth(q);
                w = Polar(q);
                break;
            case D3DRMWRAP_CHROME: {
                D3DVECTOR n = normals[v];
                if (relative) n = qmath::TransformNormal(n, toRefInverse);
                n = InAxes(n, axes);
                // The view ray mirrored about the normal.
                const D3DVALUE k = 2 * qmath::Dot(view, n);
                const D3DVECTOR r = qmath::Sub(view, qmath::Scale(n, k));
                u = Azimuth(r);
                w = Polar(r);
                break;
            }
            default: return D3DRMERR_BADVALUE;
        }
        // Example: flat q.x 2, su 0.5, ou 0.25 gives u 1.25.
        d.texcoords[v] = TexCoord{u * params_.su + params_.ou, w * params_.sv + params_.ov};
    }
    builder->Changed();
    return D3DRM_OK;
}
