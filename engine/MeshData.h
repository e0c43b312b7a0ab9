#pragma once
// The geometry of a mesh builder or mesh, stored compactly so that meshes of
// millions of faces stay cheap: faces are index ranges, per-face attributes
// are parallel arrays, and materials and textures are small tables that
// faces refer to by index.
#include <cstdint>
#include <vector>

#include "engine/Material.h"
#include "engine/Object.h"
#include "engine/Texture.h"

struct TexCoord {
    D3DVALUE u = 0, v = 0;
};

struct MeshData {
    // Per vertex. texcoords and vertexColors are either empty or as long as
    // positions.
    std::vector<D3DVECTOR> positions;
    std::vector<TexCoord> texcoords;
    std::vector<D3DCOLOR> vertexColors;
    // Normals are their own list; each face corner names one (or none).
    std::vector<D3DVECTOR> normals;

    // Face f uses corners [faceStart[f], faceStart[f + 1]); faceStart has
    // faceCount + 1 entries (or is empty when there are no faces).
    std::vector<std::uint32_t> faceStart;
    std::vector<std::uint32_t> cornerVertex;
    // As long as cornerVertex, or empty when the mesh has no normals.
    // kNoIndex marks a corner without a normal.
    std::vector<std::uint32_t> cornerNormal;

    // Per face: colour, and indices into the tables below (kNoIndex = none).
    std::vector<D3DCOLOR> faceColor;
    std::vector<std::uint32_t> faceMaterial;
    std::vector<std::uint32_t> faceTexture;
    std::vector<RefPtr<IDirect3DRMMaterial>> materials;
    std::vector<RefPtr<IDirect3DRMTexture>> textures;

    D3DRMCOLORSOURCE colorSource = D3DRMCOLOR_FROMFACE;

    static constexpr std::uint32_t kNoIndex = 0xFFFFFFFFu;

    std::uint32_t FaceCount() const {
        return faceStart.empty() ? 0 : static_cast<std::uint32_t>(faceStart.size() - 1);
    }
    std::uint32_t FaceVertexCount(std::uint32_t face) const {
        return faceStart[face + 1] - faceStart[face];
    }
};
