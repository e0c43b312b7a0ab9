#pragma once
// The data the scene renderer's mesh stages share: the settings of one
// render, the per-pair results of the vertex stage, and one mesh made ready
// to draw. Meshes are made ready in batches and handed to the thread pool a
// run of small meshes at a time (each thread transforms them itself and
// draws them into its own rows), or one large mesh at a time (its pairs
// shared out, then its faces drawn by every thread into its own rows), so
// the pool is not woken once per mesh.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/raster/Lighting.h"
#include "engine/raster/Mat4.h"
#include "engine/raster/Raster.h"

struct MeshData;

namespace raster {

struct MeshCache;

struct Clip4 {
    float x, y, z, w;  // homogeneous screen coordinates
};
struct Screen4 {
    float x, y, z, iw;  // divided, valid when the outcode is 0
};

// What every mesh of one render is drawn with.
struct StageSettings {
    PixelState basePixel;
    int cull = D3DCULL_CCW;
    DWORD fillMode = 0;
    bool lit = true;
    bool flat = false;     // one colour per face
    bool phong = false;    // lit per pixel
    bool pairLit = false;  // lit per vertex pair (Gouraud)
    bool cullWire = false;
};

// Results of the vertex stage, per vertex pair of a mesh.
struct VertexBuffers {
    std::vector<Clip4> clip;
    std::vector<Screen4> screen;
    std::vector<std::uint8_t> codes;
    std::vector<float> light;  // Gouraud: diffuse rgb, specular rgb
    std::vector<float> world;  // Phong: world normal, world position

    // Grows (never shrinks) to hold `pairs` pairs.
    void Reserve(std::size_t pairs, const StageSettings& settings);
};

// One mesh, placed and lit, with its place in the batch's tables.
struct MeshJob {
    const MeshData* data = nullptr;
    const MeshCache* cache = nullptr;
    Mat4 world, mvp;
    float normalMatrix[3][3] = {};
    const LightSet* lights = nullptr;
    std::size_t materialBase = 0;   // its materials, then the default one
    std::size_t materialCount = 0;  // not counting the default
    std::size_t textureBase = 0;    // its textures, by the mesh's index
    bool fromFrame = false;         // the frame's colour (and texture) replace the faces'
    float frameColor[3] = {1, 1, 1};
    const MipTexture* frameTexture = nullptr;

    const MaterialParams& Material(const MaterialParams* table, std::uint32_t index) const {
        return table[materialBase + (index < materialCount ? index : materialCount)];
    }
};

// A model-space normal through the normal matrix, made unit length.
void TransformNormal(const float nm[3][3], const D3DVECTOR& n, float out[3]);

// Transforms (and for Gouraud and Phong, lights) pairs [from, to) of one
// mesh into the buffers.
void RunVertexStage(const MeshJob& job, const StageSettings& settings, const MaterialParams* materials,
                    VertexBuffers& out, std::size_t from, std::size_t to);

}  // namespace raster
