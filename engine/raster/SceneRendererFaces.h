#pragma once
// One thread's face stage: rasterizes the faces of the meshes of a batch
// into the rows of its band, as points, wire edges or solid fans. Each
// thread has its own FaceStage on its stack; all of them read the same
// vertex buffers and tables and write disjoint rows.
#include <cstdint>

#include "engine/raster/SceneRendererStages.h"

namespace raster {

class FaceStage {
public:
    FaceStage(const StageSettings& settings, const VertexBuffers& vertices, const MaterialParams* materials,
              const MipTexture* const* textures, const Surface& surface, const Rect& clip);

    // Draws every face of a mesh into the rows of the stage's clip bands.
    void Draw(const MeshJob& job);
    // Points the stage at the tables of another batch.
    void Rebind(const MaterialParams* materials, const MipTexture* const* textures) {
        materials_ = materials;
        textures_ = textures;
    }
    // Limits drawing to rows [block << shift, (block + 1) << shift) of the
    // surface; countClipped: this block counts the clipped triangles it draws.
    void SetBlock(int block, int shift, bool countClipped);
    // Draws one binned triangle of kind kReady into the current block.
    void DrawReady(const TriangleRef& ref);
    // Draws one binned triangle of kind kReadySmooth into the current block.
    void DrawReadySmooth(const TriangleRef& ref);
    // Draws one other binned triangle into the current block.
    void DrawBinned(const MeshJob& job, std::size_t face, std::uint32_t corner, bool clipped);
    // Triangles drawn so far (each counted by one thread only).
    std::uint64_t Drawn() const { return drawn_; }
    // The clip is this thread's band of whole rows of a view whose first
    // row is viewTop: a triangle counts where its first row in the view
    // lies, and a clipped one in the band holding the view's first row.
    void CountByRows(int viewTop) {
        byRows_ = true;
        viewTop_ = viewTop;
    }

private:
    // A band count no surface reaches: band b is then the one block b.
    static constexpr int kOneBlock = 1 << 24;

    void BeginMesh(const MeshJob& job);
    void BeginFace(std::size_t face);
    void PrepareFace();
    void FlatColor();
    // The attributes of corner k into out (after PrepareFace).
    void Corner(std::uint32_t k, float* out);
    void ToClip(std::uint32_t k, const float* attrs, ClipVertex* out) const;
    void DrawPoints();
    void DrawWire();
    void DrawSolid();
    void SolidTriangle(std::size_t p0, std::size_t p1, std::size_t p2, std::uint32_t i);
    void PlainTriangle(const Screen4& o0, const Screen4& o1, const Screen4& o2);
    void ClippedTriangle(std::uint32_t i);
    void DrawPlainMesh();

    const StageSettings& settings_;
    const VertexBuffers& vertices_;
    const MaterialParams* materials_;
    const MipTexture* const* textures_;
    const Surface& surface_;
    Rect clip_;
    float cx0_, cx1_, cy0_, cy1_;
    std::uint64_t drawn_ = 0;
    bool countClipped_ = false;
    bool byRows_ = false;
    int viewTop_ = 0;
    // top: the triangle's first row within the clip; firstRow: within the view.
    bool CountsAt(int top, int firstRow) const {
        return byRows_ ? firstRow >= clip_.y0 || clip_.y0 == viewTop_ : clip_.OwnsRow(top);
    }
    bool CountsClipped() const { return byRows_ ? clip_.y0 == viewTop_ : clip_.bandIndex == 0; }

    // The mesh being drawn.
    const MeshJob* job_ = nullptr;
    const MeshData* data_ = nullptr;
    const MeshCache* cache_ = nullptr;
    const std::uint32_t* corners_ = nullptr;
    bool vertexColors_ = false, hasTexcoords_ = false;
    bool flatPlain_ = false;  // flat, untextured, colour per face
    std::size_t plainFace_ = ~std::size_t{0};  // whose colour attrs_[0] holds

    // The face being drawn: corners [begin_, end_); its colour, material and
    // texture are worked out only once something of it is drawn.
    std::size_t face_ = 0;
    std::uint32_t begin_ = 0, end_ = 0;
    bool faceReady_ = false, flatReady_ = false;
    const MaterialParams* material_ = nullptr;
    float faceBase_[3] = {1, 1, 1}, flatColor_[3] = {0, 0, 0};
    PixelState ps_;
    PixelState readyPs_;        // for ready triangles: flat, untextured
    PixelState readySmoothPs_;  // for ready Gouraud triangles: untextured
    float attrs_[3][kMaxAttr] = {};
};

}  // namespace raster
