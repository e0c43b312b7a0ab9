/*
 * Shared operations on MeshData, where faceStart marks each face's run of corners in cornerVertex
 * and optional cornerNormal, beside per-face colour, material and texture arrays and optional
 * per-vertex texture coordinates and colours. Append first pads its target with Normalize and
 * checks the source with Layout, then rebases corner indices and remaps tables. Builders call
 * Valid before work that reads every index, GrowBox for bounds, and FaceNormal for generated
 * normals.
 */
#include "engine/core/MeshOps.h"

#include <algorithm>
#include <cmath>

namespace meshops {

// Only pads or trims arrays. The per-face arrays are always brought to FaceCount, while an absent
// optional array stays absent. For example, 5 faces with 3 colours gain 2 default colours.
void Normalize(MeshData& d) {
    const std::size_t faces = d.FaceCount();
    if (d.faceColor.size() != faces) d.faceColor.resize(faces, kDefaultFaceColor);
    if (d.faceMaterial.size() != faces) d.faceMaterial.resize(faces, MeshData::kNoIndex);
    if (d.faceTexture.size() != faces) d.faceTexture.resize(faces, MeshData::kNoIndex);
    const std::size_t verts = d.positions.size();
    if (!d.texcoords.empty() && d.texcoords.size() != verts) d.texcoords.resize(verts);
    if (!d.vertexColors.empty() && d.vertexColors.size() != verts)
        d.vertexColors.resize(verts, kDefaultFaceColor);
    if (!d.cornerNormal.empty() && d.cornerNormal.size() != d.cornerVertex.size())
        d.cornerNormal.resize(d.cornerVertex.size(), MeshData::kNoIndex);
}

void Append(MeshData& dst, const MeshData& src, const qmath::Mat4* m) {
    // Normalizing dst first lines its per-face arrays up with its faces before new entries follow
    // them.
    Normalize(dst);
    // vBase and nBase shift every incoming index. For example, with 10 vertices already in dst,
    // source vertex 2 becomes 12.
    const auto vBase = static_cast<std::uint32_t>(dst.positions.size());
    const auto nBase = static_cast<std::uint32_t>(dst.normals.size());
    const std::size_t srcVerts = src.positions.size();

    dst.positions.reserve(vBase + srcVerts);
    if (m) {
        for (const D3DVECTOR& p : src.positions) dst.positions.push_back(qmath::TransformPoint(p, *m));
    } else {
        dst.positions.insert(dst.positions.end(), src.positions.begin(), src.positions.end());
    }
    // If either side has texture coordinates, dst is first sized to its own vertex count. One
    // entry per source vertex follows, defaulting where the source has none.
    if (!src.texcoords.empty() || !dst.texcoords.empty()) {
        dst.texcoords.resize(vBase);
        for (std::size_t i = 0; i < srcVerts; ++i)
            dst.texcoords.push_back(i < src.texcoords.size() ? src.texcoords[i] : TexCoord{});
    }
    if (!src.vertexColors.empty() || !dst.vertexColors.empty()) {
        dst.vertexColors.resize(vBase, kDefaultFaceColor);
        for (std::size_t i = 0; i < srcVerts; ++i)
            dst.vertexColors.push_back(i < src.vertexColors.size() ? src.vertexColors[i]
                                                                   : kDefaultFaceColor);
    }
    if (m) {
        // If m is singular, Inverse leaves the identity, so normals are only renormalized.
        qmath::Mat4 inv;
        qmath::Inverse(*m, &inv);
        for (const D3DVECTOR& n : src.normals) dst.normals.push_back(qmath::TransformNormal(n, inv));
    } else {
        dst.normals.insert(dst.normals.end(), src.normals.begin(), src.normals.end());
    }

    const std::uint32_t faces = src.FaceCount();
    // Vertices and normals are appended even with no faces or a broken layout; only face data is
    // skipped.
    if (faces == 0 || !Layout(src)) return;
    const bool srcNormals = !src.cornerNormal.empty();
    const auto cBase = static_cast<std::uint32_t>(dst.cornerVertex.size());
    // If only src has corner normals, dst's existing corners first get kNoIndex, keeping the
    // all-or-none rule.
    if (srcNormals && dst.cornerNormal.empty())
        dst.cornerNormal.assign(dst.cornerVertex.size(), MeshData::kNoIndex);
    const bool dstNormals = !dst.cornerNormal.empty();
    if (dst.faceStart.empty()) dst.faceStart.push_back(0);
    // src.faceStart need not start at 0, so first is subtracted. For example, src {0, 3, 7} gives
    // 7 corners, and with cBase 12, dst gains end offsets 15 and 19.
    const std::uint32_t first = src.faceStart[0], corners = src.faceStart[faces] - first;

    // Sized first, then written in place: these arrays run to millions.
    dst.cornerVertex.resize(cBase + corners);
    std::uint32_t* cv = dst.cornerVertex.data() + cBase;
    for (std::uint32_t c = 0; c < corners; ++c) cv[c] = src.cornerVertex[first + c] + vBase;
    // When dst has corner normals but src has none, the new corners keep kNoIndex from the resize.
    if (dstNormals) {
        dst.cornerNormal.resize(cBase + corners, MeshData::kNoIndex);
        if (srcNormals) {
            std::uint32_t* cn = dst.cornerNormal.data() + cBase;
            for (std::uint32_t c = 0; c < corners; ++c) {
                const std::uint32_t n = src.cornerNormal[first + c];
                // kNoIndex stays as is; every other normal index shifts by nBase.
                cn[c] = n == MeshData::kNoIndex ? n : n + nBase;
            }
        }
    }
    // dst's existing last faceStart entry already ends the previous face, so only the new faces'
    // end offsets are added.
    const std::size_t fBase = dst.faceStart.size();
    dst.faceStart.resize(fBase + faces);
    for (std::uint32_t f = 1; f <= faces; ++f) dst.faceStart[fBase + f - 1] = cBase + src.faceStart[f] - first;

    // Remap the source's material and texture tables into ours.
    std::vector<std::uint32_t> matMap(src.materials.size()), texMap(src.textures.size());
    for (std::size_t i = 0; i < src.materials.size(); ++i)
        matMap[i] = TableIndex(dst.materials, src.materials[i].Get());
    for (std::size_t i = 0; i < src.textures.size(); ++i)
        texMap[i] = TableIndex(dst.textures, src.textures[i].Get());
    const std::size_t oldFaces = dst.faceColor.size();
    dst.faceColor.resize(oldFaces + faces, kDefaultFaceColor);
    dst.faceMaterial.resize(oldFaces + faces, MeshData::kNoIndex);
    dst.faceTexture.resize(oldFaces + faces, MeshData::kNoIndex);
    // Faces beyond what src.faceColor holds keep the default colour.
    const std::size_t colours = std::min<std::size_t>(faces, src.faceColor.size());
    std::copy(src.faceColor.begin(), src.faceColor.begin() + colours, dst.faceColor.begin() + oldFaces);
    auto remap = [](const std::vector<std::uint32_t>& from, const std::vector<std::uint32_t>& map,
                    std::uint32_t* to, std::uint32_t count) {
        // With an empty map, faces keep kNoIndex. An index past the source table also becomes
        // kNoIndex, and faces past the end of from keep it from the resize.
        if (map.empty()) return;  // no table: every face stays without
        for (std::uint32_t f = 0; f < count && f < from.size(); ++f)
            to[f] = from[f] < map.size() ? map[from[f]] : MeshData::kNoIndex;
    };
    remap(src.faceMaterial, matMap, dst.faceMaterial.data() + oldFaces, faces);
    remap(src.faceTexture, texMap, dst.faceTexture.data() + oldFaces, faces);
}

// Checks one face: its corner range is ordered, lies inside cornerVertex, and names only existing
// vertices.
bool FaceValid(const MeshData& d, std::uint32_t f) {
    if (f >= d.FaceCount()) return false;
    const std::uint32_t begin = d.faceStart[f], end = d.faceStart[f + 1];
    if (begin > end || end > d.cornerVertex.size()) return false;
    for (std::uint32_t c = begin; c < end; ++c)
        if (d.cornerVertex[c] >= d.positions.size()) return false;
    return true;
}

// Cheaper than Valid, since it checks only the ends of faceStart and the length of cornerNormal.
// That is enough for Append's block copies to stay inside the source arrays.
bool Layout(const MeshData& d) {
    if (d.faceStart.empty()) return true;
    return d.faceStart.front() <= d.faceStart.back() && d.faceStart.back() <= d.cornerVertex.size() &&
           (d.cornerNormal.empty() || d.cornerNormal.size() >= d.cornerVertex.size());
}

void GrowBox(const MeshData& d, const qmath::Mat4* m, D3DRMBOX* box, bool* any) {
    if (d.positions.empty()) return;
    // Affine means the last column is (0, 0, 0, 1), so w is 1 and no divide is needed.
    const bool affine = !m || (m->m[0][3] == 0 && m->m[1][3] == 0 && m->m[2][3] == 0 && m->m[3][3] == 1);
    if (!affine) {
        // Projective matrices (never made by frames, but accepted by
        // AddTransform) take the general path with the divide.
        for (const D3DVECTOR& p : d.positions) {
            const D3DVECTOR q = qmath::TransformPoint(p, *m);
            // Points mapped to infinity or NaN, for example by w near zero, are skipped.
            if (!(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z))) continue;
            if (!*any) {
                // The first finite point seeds both corners of the box.
                box->min = box->max = q;
                *any = true;
            }
            box->min = {std::min(box->min.x, q.x), std::min(box->min.y, q.y), std::min(box->min.z, q.z)};
            box->max = {std::max(box->max.x, q.x), std::max(box->max.y, q.y), std::max(box->max.z, q.z)};
        }
        return;
    }
    // One pass with the running bounds in locals: no branches or stores in
    // the loop, so it runs at memory speed on millions of vertices.
    const qmath::Mat4 t = m ? *m : qmath::Mat4{};
    float x0 = INFINITY, y0 = INFINITY, z0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY, z1 = -INFINITY;
    // Existing bounds seed the running values only when any is set. Otherwise the infinities let
    // the first finite point set them.
    if (*any) {
        x0 = box->min.x, y0 = box->min.y, z0 = box->min.z;
        x1 = box->max.x, y1 = box->max.y, z1 = box->max.z;
    }
    const auto& a = t.m;
    std::size_t kept = 0;
    for (const D3DVECTOR& p : d.positions) {
        const float x = p.x * a[0][0] + p.y * a[1][0] + p.z * a[2][0] + a[3][0];
        const float y = p.x * a[0][1] + p.y * a[1][1] + p.z * a[2][1] + a[3][1];
        const float z = p.x * a[0][2] + p.y * a[1][2] + p.z * a[2][2] + a[3][2];
        // A point with a non-finite coordinate (x - x is NaN for NaN and
        // infinity) is left out as a whole; a select, not a branch.
        const bool finite = (x - x) == 0 && (y - y) == 0 && (z - z) == 0;
        kept += finite;
        x0 = finite ? std::min(x0, x) : x0, y0 = finite ? std::min(y0, y) : y0;
        z0 = finite ? std::min(z0, z) : z0;
        x1 = finite ? std::max(x1, x) : x1, y1 = finite ? std::max(y1, y) : y1;
        z1 = finite ? std::max(z1, z) : z1;
    }
    // With no finite point, box and any stay as they were.
    if (kept == 0) return;
    box->min = {x0, y0, z0};
    box->max = {x1, y1, z1};
    *any = true;
}

// Sums over each edge, wrapping from the last corner to the first; the result is not normalized.
// For example, the unit square (0,0), (1,0), (1,1), (0,1) at z = 0 gives (0, 0, 2), twice its
// area.
D3DVECTOR FaceNormal(const MeshData& d, std::uint32_t f) {
    D3DVECTOR n{};
    const std::uint32_t begin = d.faceStart[f], end = d.faceStart[f + 1];
    for (std::uint32_t c = begin; c < end; ++c) {
        const D3DVECTOR& a = d.positions[d.cornerVertex[c]];
        const D3DVECTOR& b = d.positions[d.cornerVertex[c + 1 < end ? c + 1 : begin]];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

// Full check: faceStart never decreases and ends within cornerVertex, and every corner names an
// existing vertex. Corner normals, if present, must cover every corner and name existing normals
// or kNoIndex.
bool Valid(const MeshData& d) {
    if (d.faceStart.empty()) return true;
    if (d.faceStart.back() > d.cornerVertex.size()) return false;
    for (std::size_t f = 0; f + 1 < d.faceStart.size(); ++f)
        if (d.faceStart[f] > d.faceStart[f + 1]) return false;
    for (std::uint32_t v : d.cornerVertex)
        if (v >= d.positions.size()) return false;
    if (!d.cornerNormal.empty()) {
        if (d.cornerNormal.size() < d.cornerVertex.size()) return false;
        for (std::uint32_t n : d.cornerNormal)
            if (n != MeshData::kNoIndex && n >= d.normals.size()) return false;
    }
    return true;
}

}  // namespace meshops
