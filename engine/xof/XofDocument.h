#pragma once
// What the reader makes of an X file before any engine object exists: plain
// frames, meshes and materials with their names, in file order. Mesh
// geometry is already laid out as the engine's MeshData so that it moves
// into a mesh builder without a copy.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Material.h"
#include "engine/MeshData.h"
#include "engine/Texture.h"
#include "engine/xof/XofCommon.h"

namespace xof {

struct XofMaterial {
    std::string name;
    float faceColor[4] = {1, 1, 1, 1};
    float power = 0;
    float specular[3] = {0, 0, 0};
    float emissive[3] = {0, 0, 0};
    bool hasTexture = false;
    std::string texture;  // as written in the file
};

// One entry of a mesh's material list: a material of the document, or a
// reference by name resolved when engine objects are made.
struct XofMaterialSlot {
    int material = -1;
    std::string reference;
};

struct XofMesh {
    std::string name;
    // positions, faceStart, cornerVertex; normals and cornerNormal (when the
    // file has MeshNormals); texcoords; vertexColors; faceMaterial (indices
    // into `materials`, or empty without a material list). The engine tables
    // (materials, textures) and faceColor / faceTexture are left to the
    // materializer.
    MeshData geometry;
    std::vector<XofMaterialSlot> materials;
    std::uint64_t triangles = 0;  // after fan triangulation
};

struct XofChild {
    enum Kind : std::uint8_t { Frame, Mesh, Reference } kind;
    std::uint32_t index;  // into frames, meshes or references
};

struct XofFrame {
    std::string name;
    int parent = -1;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<XofChild> children;
};

struct XofDocument {
    XofHeader header;
    std::vector<XofFrame> frames;
    std::vector<XofMesh> meshes;
    std::vector<int> meshFrame;  // the frame a mesh is written in, -1 at the top
    std::vector<XofMaterial> materials;
    std::vector<std::string> references;
    std::vector<XofChild> top;  // top-level frames, meshes and references
    std::vector<std::string> warnings;
};

// Reads a whole X file into doc. Raise XofFailure (D3DRMERR_FILENOTFOUND,
// D3DRMERR_BADFILE) with a message naming the line or offset.
void ReadXofFile(const std::string& path, XofDocument& doc);
void ReadXofMemory(const void* data, std::size_t size, XofDocument& doc);

}  // namespace xof
