#pragma once
// The same scene drawn by Mesa's llvmpipe through EGL (surfaceless) and
// OpenGL ES 3: an offscreen colour + depth framebuffer, one directional light
// with ambient in the vertex shader (Gouraud, or flat with the provoking
// vertex), optionally a 256 x 256 nearest-filtered texture; or unlit, each
// vertex in its own paint.
#include <cstdint>
#include <vector>

#include "BenchMesh.h"

class GlesRenderer {
public:
    GlesRenderer() = default;
    ~GlesRenderer();
    // False (with a message on stderr) when no EGL/GLES context is available.
    bool Init(int width, int height);
    // Uploads the mesh into fresh buffers (the old ones are deleted).
    void Upload(const BenchMesh& mesh);
    // Row-vector matrix from world to the viewport's homogeneous screen
    // coordinates (x/w, y/w in pixels, z/w in 0..1).
    void SetScreenMatrix(const float m[4][4]);
    // Draws one frame (clear, draw, finish) and returns its time in ms.
    double Frame(bool flat, bool textured);
    // Draws one frame unlit, every vertex in its paint (BenchMesh::colors).
    double FrameUnlit();
    // The framebuffer, top row first, 0xAARRGGBB.
    std::vector<std::uint32_t> ReadPixels() const;
    const char* RendererName() const { return name_; }

private:
    double Draw(unsigned program);

    int width_ = 0, height_ = 0;
    void* display_ = nullptr;
    void* context_ = nullptr;
    unsigned fbo_ = 0, color_ = 0, depth_ = 0;
    unsigned programs_[4] = {0, 0, 0, 0};  // [flat][textured]
    unsigned unlit_ = 0;
    unsigned vbo_ = 0, ibo_ = 0, vao_ = 0, texture_ = 0;
    int indexCount_ = 0;
    float clip_[16] = {};  // column-major clip matrix
    const char* name_ = "";
};
