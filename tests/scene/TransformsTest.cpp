/*
 * Tests the editor's transform arithmetic and the helpers that apply it. ScaleFactors,
 * TranslateOffset, RotationStep and DragRotation map a button or a pointer drag to a vector or an
 * axis-angle, and are checked against worked numbers. RotateVertices turns a mesh builder's
 * vertices and is compared with a frame rotation. DragInScreenPlane moves a frame so that its
 * projection follows the pointer, checked through the viewport that DragFixture sets up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "SceneFixtures.h"
#include "scene/Transforms.h"

namespace {

// Compares each component with an absolute tolerance, so a failure names both the label and the
// axis that differed.
void ExpectVector(D3DVECTOR v, D3DVECTOR e, const std::string& label, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, e.x, tol) << label;
    EXPECT_NEAR(v.y, e.y, tol) << label;
    EXPECT_NEAR(v.z, e.z, tol) << label;
}

TEST(TransformSteps, ScaleFactorsPerButton) {
    // Growing multiplies the chosen axis by k; shrinking gives 1/k there, about 0.909 for k = 1.1,
    // and 1 on the other axes.
    const float k = 1.1f, r = 1 / 1.1f;
    const struct {
        const char* name;
        TScaleAxis axis;
        bool shrink;
        D3DVECTOR factors;
    } kCases[] = {
        {"X*", TScaleAxis::X, false, {k, 1, 1}},  {"X/", TScaleAxis::X, true, {r, 1, 1}},
        {"Y*", TScaleAxis::Y, false, {1, k, 1}},  {"Y/", TScaleAxis::Y, true, {1, r, 1}},
        {"Z*", TScaleAxis::Z, false, {1, 1, k}},  {"Z/", TScaleAxis::Z, true, {1, 1, r}},
        {"All *", TScaleAxis::All, false, {k, k, k}}, {"All /", TScaleAxis::All, true, {r, r, r}},
    };
    for (const auto& c : kCases) {
        const auto f = ScaleFactors(c.axis, c.shrink, k);
        ASSERT_TRUE(f.has_value()) << c.name;
        ExpectVector(*f, c.factors, c.name);
    }
}

// Zero is accepted for growing and flattens one axis. Shrinking by zero, by negative zero, or by
// 1e-39 returns no value instead of an infinite factor. 1e-39 is below the smallest normal float,
// and 1e39 exceeds the float maximum of about 3.4e38.
TEST(TransformSteps, ScaleByZeroFlattensButNeverDivides) {
    const auto flat = ScaleFactors(TScaleAxis::Y, false, 0);
    ASSERT_TRUE(flat.has_value());
    ExpectVector(*flat, {1, 0, 1}, "Y* 0");
    for (TScaleAxis axis : {TScaleAxis::X, TScaleAxis::Y, TScaleAxis::Z, TScaleAxis::All}) {
        EXPECT_FALSE(ScaleFactors(axis, true, 0.0f).has_value());
        EXPECT_FALSE(ScaleFactors(axis, true, -0.0f).has_value());
        // Its inverse overflows a float.
        EXPECT_FALSE(ScaleFactors(axis, true, 1e-39f).has_value());
    }
}

TEST(TransformSteps, TranslateOffsetsAndRotationSteps) {
    const struct {
        TAxis axis;
        bool negative;
        D3DVECTOR unit;
    } kCases[] = {
        {TAxis::X, false, {1, 0, 0}}, {TAxis::X, true, {-1, 0, 0}}, {TAxis::Y, false, {0, 1, 0}},
        {TAxis::Y, true, {0, -1, 0}}, {TAxis::Z, false, {0, 0, 1}}, {TAxis::Z, true, {0, 0, -1}},
    };
    for (const auto& c : kCases) {
        const std::string label = std::to_string(int(c.axis)) + (c.negative ? "-" : "+");
        ExpectVector(TranslateOffset(c.axis, c.negative, 2.5f),
                     {c.unit.x * 2.5f, c.unit.y * 2.5f, c.unit.z * 2.5f}, label);
        // The axis stays positive; the sign goes into the angle.
        const TAxisAngle r = RotationStep(c.axis, c.negative, 90);
        ExpectVector(r.axis, {std::fabs(c.unit.x), std::fabs(c.unit.y), std::fabs(c.unit.z)}, label);
        // RotationStep takes degrees and gives radians: 90 becomes pi/2, about 1.5708, negated for
        // the negative button.
        EXPECT_NEAR(r.angle, (c.negative ? -1 : 1) * std::numbers::pi / 2, 1e-6) << label;
    }
}

TEST(TransformSteps, DragRotationAxisIsPerpendicularToTheDrag) {
    // Right by 30: about -y; up by 40: about +x; the angle is d / sqrt(50^2 + d^2).
    const struct {
        int dx, dy;
        D3DVECTOR axis;
        double angle;
    } kCases[] = {
        {30, 0, {0, -1, 0}, 30 / std::sqrt(2500.0 + 900)},
        {0, 40, {1, 0, 0}, 40 / std::sqrt(2500.0 + 1600)},
        {-3, 4, {0.8f, 0.6f, 0}, 5 / std::sqrt(2500.0 + 25)},
        // Never more than a radian, however far the pointer jumped.
        {100000, 0, {0, -1, 0}, 1.0},
    };
    for (const auto& c : kCases) {
        // The expected axes all equal (dy, -dx) divided by the drag length. For -3, 4 the length
        // is 5, the axis is (0.8, 0.6, 0), and the angle is 5/sqrt(2525), about 0.0995.
        const auto turn = DragRotation(c.dx, c.dy);
        ASSERT_TRUE(turn.has_value());
        const std::string label = std::to_string(c.dx) + "," + std::to_string(c.dy);
        ExpectVector(turn->axis, c.axis, label);
        EXPECT_NEAR(turn->angle, c.angle, 1e-6) << label;
        EXPECT_LE(turn->angle, 1.0f);
    }
    // A zero drag has no direction, so no turn is returned rather than a zero-length axis.
    EXPECT_FALSE(DragRotation(0, 0).has_value());
}

TEST(RotateVertices, QuarterTurnAboutZKeepsLengths) {
    auto rm = MakeRoot();
    auto b = MakeTriangle(rm.Get(), "T", {2, 0, 0}, {0, 3, 1}, {0, 0, 0});
    RotateVertices(b.Get(), {0, 0, 1}, static_cast<float>(std::numbers::pi / 2));
    D3DVECTOR v;
    // Left-handed, looking down +z: a positive turn takes +x to +y.
    b->GetVertex(0, &v);
    ExpectVector(v, {0, 2, 0}, "x axis", 1e-5f);
    b->GetVertex(1, &v);
    // A quarter turn about z maps (x, y) to (-y, x) and keeps z, so (0, 3, 1) becomes (-3, 0, 1).
    ExpectVector(v, {-3, 0, 1}, "off-axis", 1e-5f);
    // The origin stays finite where it is.
    b->GetVertex(2, &v);
    ExpectVector(v, {0, 0, 0}, "origin");
}

TEST(RotateVertices, TurnsTheWayAFrameRotationTurns) {
    auto rm = MakeRoot();
    const D3DVECTOR p{1, 2, 3}, axis{1, 1, 0};
    auto b = MakeTriangle(rm.Get(), "T", p, {0, 3, 1}, {5, 0, 0});
    // The axis (1, 1, 0) is not of unit length. Whatever RotateVertices does with it must match
    // what a frame rotation of 0.6 radians about the same axis does to p.
    RotateVertices(b.Get(), axis, 0.6f);
    auto frame = MakeFrame(rm.Get(), nullptr, nullptr);
    frame->AddRotation(D3DRMCOMBINE_REPLACE, axis.x, axis.y, axis.z, 0.6f);
    D3DVECTOR expected, v;
    frame->Transform(&expected, &p);
    b->GetVertex(0, &v);
    ExpectVector(v, expected, "same turn", 1e-5f);
}

TEST(RotateVertices, NothingForNullBuilderOrNoTurn) {
    RotateVertices(nullptr, {0, 0, 1}, 1);
    auto rm = MakeRoot();
    auto b = MakeTriangle(rm.Get(), "T", {1, 2, 3}, {0, 3, 1}, {5, 0, 0});
    // The test reads an unchanged Generation as proof that a zero axis with zero angle wrote no
    // vertex.
    const auto before = b->Generation();
    RotateVertices(b.Get(), {0, 0, 0}, 0);
    EXPECT_EQ(b->Generation(), before);
}

// A 64 x 64 view whose camera at (0, 0, -10) looks along +z at a scene
// frame that carries a transform of its own (as after Open Scene made a
// file's top frame the scene).
struct DragFixture {
    RefPtr<IDirect3DRM> rm = MakeRoot();
    RefPtr<IDirect3DRMFrame> root = MakeFrame(rm.Get(), nullptr, nullptr);
    RefPtr<IDirect3DRMFrame> camera = MakeFrame(rm.Get(), root.Get(), nullptr);
    RefPtr<IDirect3DRMFrame> scene = MakeFrame(rm.Get(), root.Get(), "Scene");
    RefPtr<IDirect3DRMFrame> frame = MakeFrame(rm.Get(), scene.Get(), "Box");
    RefPtr<IDirectDraw> dd;
    RefPtr<IDirectDrawClipper> clipper;
    RefPtr<IDirect3DRMDevice> device;
    RefPtr<IDirect3DRMViewport> viewport;
    DragFixture() {
        DirectDrawCreate(nullptr, dd.Put(), nullptr);
        dd->CreateClipper(0, clipper.Put(), nullptr);
        clipper->SetHWnd(0, 1);
        rm->CreateDeviceFromClipper(clipper.Get(), nullptr, 64, 64, device.Put());
        rm->CreateViewport(device.Get(), camera.Get(), 0, 0, 64, 64, viewport.Put());
        camera->SetPosition(root.Get(), 0, 0, -10);
        // The scene frame is rotated 0.7 radians about z, scaled by 2 and moved by (1, -1, 3). Its
        // local axes therefore differ from the world's, and a drag that ignored this transform
        // would move the box the wrong way.
        scene->AddRotation(D3DRMCOMBINE_REPLACE, 0, 0, 1, 0.7f);
        scene->AddScale(D3DRMCOMBINE_AFTER, 2, 2, 2);
        scene->AddTranslation(D3DRMCOMBINE_AFTER, 1, -1, 3);
        frame->SetPosition(scene.Get(), 0.5f, 0.25f, 1);
    }
    // Projects the frame's origin: Transform gives world coordinates, and the viewport gives
    // homogeneous screen coordinates that must be divided by w.
    D3DRMVECTOR4D Screen(IDirect3DRMFrame* of) {
        D3DVECTOR origin{}, world;
        of->Transform(&world, &origin);
        D3DRMVECTOR4D s;
        viewport->Transform(&s, &world);
        return s;
    }
};

TEST(DragInScreenPlane, MovesTheProjectionByThePixelsAtTheSameDepth) {
    // A frame below the scene frame, and the scene frame itself (selected
    // through its tree node).
    for (bool sceneItself : {false, true}) {
        DragFixture f;
        IDirect3DRMFrame* moved = sceneItself ? f.scene.Get() : f.frame.Get();
        const D3DRMVECTOR4D before = f.Screen(moved);
        ASSERT_EQ(DragInScreenPlane(f.viewport.Get(), moved, f.scene.Get(), 7, -5), D3DRM_OK);
        const D3DRMVECTOR4D after = f.Screen(moved);
        // After dividing by w, a drag of (7, -5) pixels must move the projection by exactly that
        // and leave the depth z/w unchanged, for the child frame and for the scene frame itself.
        EXPECT_NEAR(after.x / after.w - before.x / before.w, 7, 1e-3) << sceneItself;
        EXPECT_NEAR(after.y / after.w - before.y / before.w, -5, 1e-3) << sceneItself;
        EXPECT_NEAR(after.z / after.w, before.z / before.w, 1e-6) << sceneItself;
    }
}

TEST(DragInScreenPlane, NoMovementKeepsThePositionAndBadInputIsRefused) {
    DragFixture f;
    D3DVECTOR before, after;
    f.frame->GetPosition(f.scene.Get(), &before);
    // A zero drag still returns OK and leaves the position, read relative to the scene frame,
    // where it was; a null viewport or frame gets the bad-value code.
    ASSERT_EQ(DragInScreenPlane(f.viewport.Get(), f.frame.Get(), f.scene.Get(), 0, 0), D3DRM_OK);
    f.frame->GetPosition(f.scene.Get(), &after);
    ExpectVector(after, before, "d = 0", 1e-5f);
    EXPECT_EQ(DragInScreenPlane(nullptr, f.frame.Get(), f.scene.Get(), 1, 1), D3DRMERR_BADVALUE);
    EXPECT_EQ(DragInScreenPlane(f.viewport.Get(), nullptr, f.scene.Get(), 1, 1), D3DRMERR_BADVALUE);
}

}  // namespace
