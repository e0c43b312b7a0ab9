#pragma once
// The data the scene renderer's mesh stages share: the settings of one
// render, the per-pair results of the vertex stage, one mesh made ready to
// draw and a binned triangle. Meshes are drawn in batches, so the thread
// pool is woken a few times per batch rather than per mesh: the batch's
// pairs are transformed, its triangles binned by the rows they touch, and
// the bins drawn (see SceneRenderer::BinTriangles).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/raster/Lighting.h"
#include "engine/raster/Mat4.h"
#include "engine/raster/Raster.h"

struct MeshData;

namespace raster {

struct MeshCache;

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

// Results of the vertex stage, per vertex pair of the batch. Homogeneous
// coordinates are not kept: the few corners that need clipping transform
// their vertex again, exactly as the stage did.
struct VertexBuffers {
    std::vector<Screen4> screen;
    std::vector<std::uint8_t> codes;
    std::vector<float> light;  // Gouraud: diffuse rgb, specular rgb (not for smoothReady meshes)
    std::vector<float> world;  // Phong: world normal, world position
    std::vector<float> flat;   // flat shading: rgb per face of the batch (ready triangles)
    std::vector<float> color;  // Gouraud: rgb per pair of meshes whose triangles are ready

    // Grows (never shrinks) to hold `pairs` pairs and `faces` faces;
    // `light` only when some mesh lit per pair is not smoothReady (a large
    // ready mesh then never touches memory it does not need).
    void Reserve(std::size_t pairs, std::size_t faces, const StageSettings& settings, bool unready);
};

// One mesh, placed and lit, with its place in the batch's tables.
struct MeshJob {
    const MeshData* data = nullptr;
    const MeshCache* cache = nullptr;
    Mat4 world, mvp;
    float normalMatrix[3][3] = {};
    const LightSet* lights = nullptr;
    std::size_t pairCount = 0, faceCount = 0;  // as in its cache
    std::size_t pairBase = 0;       // its first pair in the batch's VertexBuffers
    std::size_t faceBase = 0;       // its first face in the batch's numbering
    std::size_t materialBase = 0;   // its materials, then the default one
    std::size_t materialCount = 0;  // not counting the default
    std::size_t textureBase = 0;    // its textures, by the mesh's index
    bool ownMaterials = false;      // materialBase is still relative to its preparing thread's table
    bool culled = false;            // wholly outside the view: nothing of it is drawn
    bool fromFrame = false;         // the frame's colour (and texture) replace the faces'
    float frameColor[3] = {1, 1, 1};
    const MipTexture* frameTexture = nullptr;
    // Gouraud, one material, one colour, no texture and no vertex colours:
    // each pair's colour (`readyBase`, lit) is final after the vertex
    // stage, so its triangles are binned ready.
    bool smoothReady = false;
    float readyBase[3] = {1, 1, 1};

    const MaterialParams& Material(const MaterialParams* table, std::uint32_t index) const {
        return table[materialBase + (index < materialCount ? index : materialCount)];
    }
};

// A model-space normal through the normal matrix, made unit length.
void TransformNormal(const float nm[3][3], const D3DVECTOR& n, float out[3]);

// A triangle of a face's fan, binned for drawing. A flat, untextured
// triangle inside every clip plane is binned `ready`: its corners' pairs and
// its face's colour are resolved, so drawing it reads no mesh data (the
// meshes' scattered arrays are then read once per frame, not twice); so is
// a Gouraud triangle of a smoothReady mesh (kReadySmooth, its pairs in
// clockwise screen order, its colours per pair in VertexBuffers::color).
// Any other names the mesh (index in the
// batch), the face, and the corner after the fan's first (the triangle is
// corners first, corner, corner + 1).
struct TriangleRef {
    enum Kind : std::uint32_t { kFace, kClipped, kReady, kReadySmooth };
    Kind kind;
    std::uint32_t job, face, corner;  // kReady: the three pairs in the batch's buffers
    std::uint32_t color;              // kReady: the face's colour in VertexBuffers::flat
};

// The texture a face is drawn with, if any.
const MipTexture* FaceTexture(const MeshJob& job, const MipTexture* const* textures, std::size_t face);
// Whether the mesh's faces take their colours from its vertices.
bool UsesVertexColors(const MeshJob& job);
// Flat shading: the colour of a whole face, lit at its first corner with the
// face's own normal (the cache's face normals must be filled when lit).
void FlatFaceColor(const MeshJob& job, const StageSettings& settings, const MaterialParams* materials,
                   std::size_t face, float out[3]);

// Transforms (and for Gouraud and Phong, lights) pairs [from, to) of one
// mesh into the buffers.
void RunVertexStage(const MeshJob& job, const StageSettings& settings, const MaterialParams* materials,
                    VertexBuffers& out, std::size_t from, std::size_t to);

}  // namespace raster
