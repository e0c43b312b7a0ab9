// What the renderer learns about a mesh once after a load (one colour for
// all faces, one material, corners that are their own normals) must see the
// whole mesh, not only its start.
#include <gtest/gtest.h>

#include "Stage.h"

namespace {

using stage::Stage;

// A quad in the plane z = 1 facing the camera, n x n cells, with a normal per
// vertex (each corner's normal index is its vertex index).
RefPtr<IDirect3DRMMeshBuilder> VertexNormalQuad(Stage& s, int n) {
    RefPtr<IDirect3DRMMeshBuilder> b;
    EXPECT_EQ(s.rm->CreateMeshBuilder(b.Put()), D3DRM_OK);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            b->AddVertex(-0.5f + static_cast<float>(i) / n, -0.5f + static_cast<float>(j) / n, 1);
            b->AddNormal(0, 0, -1);
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const DWORD a = static_cast<DWORD>(j * (n + 1) + i);
            const DWORD v[4] = {a, a + static_cast<DWORD>(n + 1), a + static_cast<DWORD>(n + 2), a + 1};
            EXPECT_EQ(b->AddFaceIndices(4, v, v, nullptr), D3DRM_OK);
        }
    return b;
}

TEST(MeshCache, OneOddFaceAtTheEndOfALargeMeshKeepsItsColour) {
    Stage s(256, 256);
    s.device->SetQuality(D3DRMRENDER_GOURAUD);
    s.device->SetDither(0);
    s.Light(s.root.Get(), D3DRMLIGHT_AMBIENT, 1, 1, 1);
    // 70 x 70 cells: more faces than any early part of the mesh scanned alone.
    constexpr int kCells = 70;
    RefPtr<IDirect3DRMMeshBuilder> quad = VertexNormalQuad(s, kCells);
    quad->SetColor(0xFFFFFFFFu);
    RefPtr<IDirect3DRMFace> last;
    ASSERT_EQ(quad->GetFace(kCells * kCells - 1, last.Put()), D3DRM_OK);
    ASSERT_EQ(last->SetColor(0xFFFF0000u), D3DRM_OK);
    s.Frame()->AddVisual(quad.Get());
    s.Render();
    // The last cell is the top right one; the faces around it stay white.
    EXPECT_EQ(s.Pixel(254, 1) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(s.Pixel(128, 128) & 0xFFFFFFu, 0xFFFFFFu);
}

}  // namespace
