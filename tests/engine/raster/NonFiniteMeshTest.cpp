// Meshes whose vertices are NaN, infinite or near the float limit (a text
// file may spell them, a binary file carries any bit pattern): rendering,
// picking and boxes stay defined. Faces with a non-finite corner are not
// drawn or picked, and the rest of the mesh is drawn as if they were absent.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Stage.h"

namespace {

using stage::Stage;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A quad on the left of the view at z = 5, and two triangles (both windings)
// from a poisoned vertex near the middle to two corners far off to the right,
// so that only the poisoned corner could bring them on screen.
RefPtr<IDirect3DRMMeshBuilder> PoisonedMesh(Stage& s, float value, int axis, bool withPoisonedFaces) {
    RefPtr<IDirect3DRMMeshBuilder> b;
    EXPECT_EQ(s.rm->CreateMeshBuilder(b.Put()), D3DRM_OK);
    b->AddVertex(-2, -2, 5);
    b->AddVertex(-2, 2, 5);
    b->AddVertex(0, 2, 5);
    b->AddVertex(0, -2, 5);
    b->AddVertex(30, -1, 5);
    b->AddVertex(30, 1, 5);
    float p[3] = {1, 0, 5};
    p[axis] = value;
    b->AddVertex(p[0], p[1], p[2]);
    const DWORD quad[4] = {0, 1, 2, 3};
    EXPECT_EQ(b->AddFaceIndices(4, quad, nullptr, nullptr), D3DRM_OK);
    if (withPoisonedFaces) {
        const DWORD front[3] = {6, 4, 5}, back[3] = {6, 5, 4};
        EXPECT_EQ(b->AddFaceIndices(3, front, nullptr, nullptr), D3DRM_OK);
        EXPECT_EQ(b->AddFaceIndices(3, back, nullptr, nullptr), D3DRM_OK);
    }
    b->SetColorRGB(0.2f, 0.9f, 0.4f);
    b->GenerateNormals();
    return b;
}

std::vector<std::uint32_t> RenderMesh(IDirect3DRMMeshBuilder* mesh, DWORD quality) {
    Stage s;
    s.Light(s.root.Get(), D3DRMLIGHT_AMBIENT, 0.3f, 0.3f, 0.3f);
    s.Light(s.camera.Get(), D3DRMLIGHT_DIRECTIONAL, 0.8f, 0.8f, 0.8f);
    s.device->SetQuality(quality);
    s.root->AddVisual(mesh);
    s.Render();
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) pixels.push_back(s.Pixel(x, y));
    return pixels;
}

const struct {
    const char* name;
    DWORD quality;
} kModes[] = {
    {"unlit flat", D3DRMRENDER_UNLITFLAT},
    {"flat", D3DRMRENDER_FLAT},
    {"gouraud", D3DRMRENDER_GOURAUD},
    {"phong", D3DRMRENDER_PHONG},
    {"wireframe", D3DRMRENDER_WIREFRAME},
    {"points", D3DRMFILL_POINTS | D3DRMLIGHT_ON | D3DRMSHADE_GOURAUD},
};

const struct {
    const char* name;
    float value;
    bool finite;
} kPoisons[] = {
    {"nan", kNan, false},     {"+inf", kInf, false},   {"-inf", -kInf, false},
    {"3e38", 3e38f, true},    {"-3e38", -3e38f, true},
};

std::string Label(const char* poison, int axis) { return std::string(poison) + " in " + "xyz"[axis]; }

TEST(NonFiniteMesh, RendersAsIfTheFacesWithBadCornersWereAbsent) {
    Stage scratch;
    for (const auto& mode : kModes) {
        const std::vector<std::uint32_t> reference =
            RenderMesh(PoisonedMesh(scratch, 1, 0, false).Get(), mode.quality);
        for (const auto& poison : kPoisons)
            for (int axis = 0; axis < 3; ++axis) {
                SCOPED_TRACE(std::string(mode.name) + ", " + Label(poison.name, axis));
                const std::vector<std::uint32_t> image =
                    RenderMesh(PoisonedMesh(scratch, poison.value, axis, true).Get(), mode.quality);
                if (!poison.finite) {
                    EXPECT_TRUE(image == reference);
                } else {
                    // Huge but finite corners may legitimately reach the
                    // screen (a corner at x = -3e38 makes a band across
                    // rows 20..44); the quad stays as it was elsewhere.
                    for (int y : {8, 16, 48, 56}) {
                        const std::size_t at = static_cast<std::size_t>(y) * 64 + 20;
                        EXPECT_EQ(image[at], reference[at]) << y;
                    }
                }
            }
    }
}

// Normals and texture coordinates carry any bit pattern too: a drawn face
// with non-finite ones is shaded and textured without a fault, in every
// shading mode and texture filter, and still covers its pixels.
TEST(NonFiniteMesh, NonFiniteNormalsAndTextureCoordinatesStayDefined) {
    const float kValues[] = {kNan, kInf, -kInf, 3e38f};
    for (float bad : kValues) {
        for (DWORD quality : {D3DRMRENDER_FLAT, D3DRMRENDER_GOURAUD, D3DRMRENDER_PHONG}) {
            for (int filter = 0; filter <= static_cast<int>(D3DRMTEXTURE_LINEARMIPLINEAR); ++filter) {
                SCOPED_TRACE(std::to_string(bad) + ", quality " + std::to_string(quality) + ", filter " +
                             std::to_string(filter));
                Stage s;
                // Lighting a NaN normal may give black: the background differs.
                s.root->SetSceneBackground(0xFF203040u);
                s.Light(s.root.Get(), D3DRMLIGHT_AMBIENT, 0.5f, 0.5f, 0.5f);
                s.Light(s.camera.Get(), D3DRMLIGHT_POINT, 1, 1, 1);
                // One face, clockwise seen from the camera, half its normals bad.
                RefPtr<IDirect3DRMMeshBuilder> quad;
                ASSERT_EQ(s.rm->CreateMeshBuilder(quad.Put()), D3DRM_OK);
                quad->AddVertex(-1, -1, 4);
                quad->AddVertex(-1, 1, 4);
                quad->AddVertex(1, 1, 4);
                quad->AddVertex(1, -1, 4);
                quad->AddNormal(0, 0, -1);
                quad->AddNormal(bad, 0, bad);
                const DWORD corners[4] = {0, 1, 2, 3}, normals[4] = {1, 0, 1, 0};
                ASSERT_EQ(quad->AddFaceIndices(4, corners, normals, nullptr), D3DRM_OK);
                quad->SetTextureCoordinates(0, bad, 0);
                quad->SetTextureCoordinates(2, 0.5f, -bad);
                quad->SetTexture(RefPtr<IDirect3DRMTexture>::Adopt(
                                     new IDirect3DRMTexture(stage::Checker(16, 16, 4, 0xFFFFFFFFu, 0xFF2060C0u)))
                                     .Get());
                s.root->AddVisual(quad.Get());
                s.device->SetQuality(quality);
                s.device->SetTextureQuality(static_cast<D3DRMTEXTUREQUALITY>(filter));
                s.Render();
                int covered = 0;
                for (int y = 26; y < 38; ++y)
                    for (int x = 26; x < 38; ++x) covered += s.Pixel(x, y) != 0xFF203040u;
                EXPECT_EQ(covered, 12 * 12);
            }
        }
    }
}

TEST(NonFiniteMesh, PickFindsOnlyDrawableFacesAtFinitePoints) {
    for (const auto& poison : kPoisons)
        for (int axis = 0; axis < 3; ++axis) {
            SCOPED_TRACE(Label(poison.name, axis));
            Stage s;
            s.root->AddVisual(PoisonedMesh(s, poison.value, axis, true).Get());
            int quadHits = 0;
            for (int y = 4; y < 64; y += 8)
                for (int x = 4; x < 64; x += 8) {
                    RefPtr<IDirect3DRMPickedArray> picks;
                    ASSERT_EQ(s.viewport->Pick(x, y, picks.Put()), D3DRM_OK);
                    for (DWORD i = 0; i < picks->GetSize(); ++i) {
                        D3DRMPICKDESC desc;
                        ASSERT_EQ(picks->GetPick(i, nullptr, nullptr, &desc), D3DRM_OK);
                        EXPECT_TRUE(std::isfinite(desc.vPosition.x) && std::isfinite(desc.vPosition.y) &&
                                    std::isfinite(desc.vPosition.z));
                        if (!poison.finite) {
                            EXPECT_EQ(desc.ulFaceIdx, 0u) << x << "," << y;
                        }
                        quadHits += desc.ulFaceIdx == 0;
                    }
                }
            // The quad spans x 6..32, y 6..58 on screen: 3 x 6 grid points
            // (a huge finite face may share some of them).
            if (!poison.finite) {
                EXPECT_EQ(quadHits, 18);
            }
            EXPECT_GT(quadHits, 0);
        }
}

TEST(NonFiniteMesh, BoxesLeaveNonFiniteVerticesOut) {
    Stage s;
    for (const auto& poison : kPoisons)
        for (int axis = 0; axis < 3; ++axis) {
            SCOPED_TRACE(Label(poison.name, axis));
            RefPtr<IDirect3DRMMeshBuilder> b = PoisonedMesh(s, poison.value, axis, true);
            RefPtr<IDirect3DRMMesh> mesh;
            ASSERT_EQ(b->CreateMesh(mesh.Put()), D3DRM_OK);
            D3DRMBOX boxes[2];
            ASSERT_EQ(b->GetBox(&boxes[0]), D3DRM_OK);
            ASSERT_EQ(mesh->GetBox(&boxes[1]), D3DRM_OK);
            // The finite vertices span (-2,-2,5)-(30,2,5); a huge finite
            // corner widens its own axis.
            float lo[3] = {-2, -2, 5}, hi[3] = {30, 2, 5};
            if (poison.finite) {
                lo[axis] = std::min(lo[axis], poison.value);
                hi[axis] = std::max(hi[axis], poison.value);
            }
            for (const D3DRMBOX& box : boxes) {
                EXPECT_EQ(box.min.x, lo[0]);
                EXPECT_EQ(box.min.y, lo[1]);
                EXPECT_EQ(box.min.z, lo[2]);
                EXPECT_EQ(box.max.x, hi[0]);
                EXPECT_EQ(box.max.y, hi[1]);
                EXPECT_EQ(box.max.z, hi[2]);
            }
        }
    // No finite vertex at all: the empty box.
    RefPtr<IDirect3DRMMeshBuilder> b;
    ASSERT_EQ(s.rm->CreateMeshBuilder(b.Put()), D3DRM_OK);
    b->AddVertex(kNan, 0, 0);
    b->AddVertex(0, kInf, 0);
    D3DRMBOX box;
    ASSERT_EQ(b->GetBox(&box), D3DRM_OK);
    EXPECT_EQ(box.min.x, 0);
    EXPECT_EQ(box.max.y, 0);
    EXPECT_EQ(box.max.z, 0);
}

}  // namespace
