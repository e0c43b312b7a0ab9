#pragma once
// What the renderer's mesh cache learns from reading a mesh's whole arrays:
// whether its corners can be drawn straight from its vertices, whether its
// faces share one material and one colour, and its bounding box. A large
// mesh is read once, in one pass split over the threads of the pool: right
// after a load this pass is most of what the first frame adds to a warm one.
#include <cstdint>

struct MeshData;

namespace raster {

struct MeshScan {
    // Every face up to the material list has the first face's material, and
    // faces past it (which have none) are allowed only when that is none too.
    bool oneMaterial = true;
    // Every corner's vertex is in range and, with normals, its normal index
    // equals its vertex index (and the normals cover the vertices).
    bool plainCorners = true;
    // Every face has the first face's colour (faces past the colour table
    // are white).
    bool oneColor = true;
    std::uint32_t firstMaterial = 0xFFFFFFFFu;
    std::uint32_t firstColor = 0xFFFFFFFFu;
    float boxMin[3] = {0, 0, 0}, boxMax[3] = {0, 0, 0};  // zero without vertices
};

// Reads the mesh on up to `threads` threads of the shared pool (one for a
// small mesh). Call it outside any job of the pool.
MeshScan ScanMesh(const MeshData& d, int threads);

}  // namespace raster
