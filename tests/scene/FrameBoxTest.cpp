#include "scene/Clear.h"

#include <gtest/gtest.h>

#include <limits>

#include "SceneFixtures.h"

namespace {
void ExpectBox(const D3DRMBOX& box, D3DVECTOR lo, D3DVECTOR hi, const char* label) {
    EXPECT_NEAR(box.min.x, lo.x, 1e-5) << label;
    EXPECT_NEAR(box.min.y, lo.y, 1e-5) << label;
    EXPECT_NEAR(box.min.z, lo.z, 1e-5) << label;
    EXPECT_NEAR(box.max.x, hi.x, 1e-5) << label;
    EXPECT_NEAR(box.max.y, hi.y, 1e-5) << label;
    EXPECT_NEAR(box.max.z, hi.z, 1e-5) << label;
}
}  // namespace

TEST(GetFrameBox, ArgumentsAndEmptyFrame) {
    auto rm = MakeRoot();
    auto frame = MakeFrame(rm.Get(), nullptr, "f");
    D3DRMBOX box;
    EXPECT_EQ(GetFrameBox(nullptr, &box), D3DRMERR_BADVALUE);
    EXPECT_EQ(GetFrameBox(frame.Get(), nullptr), D3DRMERR_BADVALUE);
    box.min = {5, 5, 5};
    ASSERT_EQ(GetFrameBox(frame.Get(), &box), D3DRM_OK);
    ExpectBox(box, {0, 0, 0}, {0, 0, 0}, "empty");
}

// The box covers the frame's own visuals untransformed and the subtree's
// in the frame's coordinates, and agrees with what the engine's builder
// merge (AddFrame + GetBox) gives.
TEST(GetFrameBox, SubtreeInTheFramesOwnCoordinates) {
    auto rm = MakeRoot();
    auto top = MakeFrame(rm.Get(), nullptr, "top");
    auto frame = MakeFrame(rm.Get(), top.Get(), "frame");
    frame->AddTranslation(D3DRMCOMBINE_REPLACE, 100, 0, 0);  // not applied to its own box
    frame->AddVisual(MakeTriangle(rm.Get(), "a", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}).Get());
    auto child = MakeFrame(rm.Get(), frame.Get(), "child");
    child->AddScale(D3DRMCOMBINE_REPLACE, 2, 2, 2);
    child->AddTranslation(D3DRMCOMBINE_AFTER, 0, 0, 5);
    auto grand = MakeFrame(rm.Get(), child.Get(), "grand");
    // Quarter turn about +y: +z turns towards +x.
    grand->AddRotation(D3DRMCOMBINE_REPLACE, 0, 1, 0, 1.5707963f);
    grand->AddVisual(MakeTriangle(rm.Get(), "b", {0, 0, 1}, {0, 0, 2}, {0, 3, 1}).Get());
    RefPtr<IDirect3DRMMesh> mesh;
    MakeTriangle(rm.Get(), "c", {-1, -1, -1}, {-1, -1, 0}, {-1, 0, -1})->CreateMesh(mesh.Put());
    child->AddVisual(mesh.Get());

    D3DRMBOX box;
    ASSERT_EQ(GetFrameBox(frame.Get(), &box), D3DRM_OK);
    // b in grand: x 1..2, y 0..3 at z 0; in child scaled by 2 then +5 z:
    // x 2..4, y 0..6, z 5. c in child: x -1, y -1..0, z -1..0 -> x -2, y -2..0, z 3..5.
    ExpectBox(box, {-2, -2, 0}, {4, 6, 5}, "hand-computed");

    RefPtr<IDirect3DRMMeshBuilder> merged;
    rm->CreateMeshBuilder(merged.Put());
    merged->AddFrame(frame.Get());
    D3DRMBOX engineBox;
    merged->GetBox(&engineBox);
    ExpectBox(box, engineBox.min, engineBox.max, "engine merge");
}

// Vertices that are NaN or infinite, in their own coordinates or once a
// frame's scale takes them past the float range, are left out of the box.
TEST(GetFrameBox, NonFiniteVerticesAreLeftOut) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto rm = MakeRoot();
    auto frame = MakeFrame(rm.Get(), nullptr, "frame");
    frame->AddVisual(MakeTriangle(rm.Get(), "good", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}).Get());
    frame->AddVisual(MakeTriangle(rm.Get(), "nan", {nan, 0, 0}, {0, nan, 0}, {0, 0, 2}).Get());
    auto child = MakeFrame(rm.Get(), frame.Get(), "child");
    child->AddScale(D3DRMCOMBINE_REPLACE, 10, 10, 10);
    // 3e38 is finite but not once scaled by 10; -inf never is.
    child->AddVisual(MakeTriangle(rm.Get(), "huge", {3e38f, 0, 0}, {0, -inf, 0}, {0, 0, -0.5f}).Get());
    D3DRMBOX box;
    ASSERT_EQ(GetFrameBox(frame.Get(), &box), D3DRM_OK);
    ExpectBox(box, {0, 0, -5}, {1, 1, 2}, "finite part");

    auto onlyBad = MakeFrame(rm.Get(), nullptr, "only bad");
    onlyBad->AddVisual(MakeTriangle(rm.Get(), "inf", {inf, 0, 0}, {0, inf, 0}, {0, 0, -inf}).Get());
    ASSERT_EQ(GetFrameBox(onlyBad.Get(), &box), D3DRM_OK);
    ExpectBox(box, {0, 0, 0}, {0, 0, 0}, "nothing finite");
}
