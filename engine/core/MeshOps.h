#pragma once
// Operations on MeshData shared by mesh builders, faces, meshes and wraps.
#include "engine/MeshData.h"
#include "engine/core/MathUtil.h"

namespace meshops {

constexpr D3DCOLOR kDefaultFaceColor = 0xFFFFFFFFu;

// Makes the per-face arrays as long as the face count (white faces, no
// material, no texture), and the per-vertex arrays that exist as long as
// the vertex list. Loaders may leave them short; readers go through this.
void Normalize(MeshData& d);

// Appends src to dst, transforming positions (and normals) by m when given.
// Materials and textures are shared and merged into dst's tables. The faces
// of a src whose Layout is broken are left out; out-of-range indices are
// copied as they are (offset), for readers to refuse.
void Append(MeshData& dst, const MeshData& src, const qmath::Mat4* m);

// Grows box by every position of d (transformed by m when given) whose
// coordinates are all finite after the transform; the others are left out.
// `any` tells whether box already holds a point.
void GrowBox(const MeshData& d, const qmath::Mat4* m, D3DRMBOX* box, bool* any);

// Index of item in table, appending it when new; kNoIndex for null.
template <class T>
std::uint32_t TableIndex(std::vector<RefPtr<T>>& table, T* item) {
    if (!item) return MeshData::kNoIndex;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].Get() == item) return static_cast<std::uint32_t>(i);
    table.emplace_back(item);
    return static_cast<std::uint32_t>(table.size() - 1);
}

// Plane normal of face f by Newell's method: unnormalized, its length is
// twice the face's area. Points out of the face's front (clockwise) side.
D3DVECTOR FaceNormal(const MeshData& d, std::uint32_t f);

// True when every face range and corner index of d lies within its arrays.
bool Valid(const MeshData& d);
// True when face f exists and its corners and vertex indices are in range
// (normal indices are checked where they are read).
bool FaceValid(const MeshData& d, std::uint32_t f);
// The cheap part of Valid: the corner arrays cover the face ranges (face
// starts not checked for order, indices not checked against the vertex
// list). Enough for copying; readers of positions by index need Valid.
bool Layout(const MeshData& d);

}  // namespace meshops
