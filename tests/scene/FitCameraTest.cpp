#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SceneFixtures.h"
#include "scene/Clear.h"

namespace {

// A 64 x 64 device with one viewport whose camera hangs below a root frame.
struct ViewFixture {
    RefPtr<IDirect3DRM> rm = MakeRoot();
    RefPtr<IDirect3DRMFrame> root = MakeFrame(rm.Get(), nullptr, nullptr);
    RefPtr<IDirect3DRMFrame> camera = MakeFrame(rm.Get(), root.Get(), nullptr);
    RefPtr<IDirectDraw> dd;
    RefPtr<IDirectDrawClipper> clipper;
    RefPtr<IDirect3DRMDevice> device;
    RefPtr<IDirect3DRMViewport> viewport;
    ViewFixture() {
        DirectDrawCreate(nullptr, dd.Put(), nullptr);
        dd->CreateClipper(0, clipper.Put(), nullptr);
        clipper->SetHWnd(0, 1);
        rm->CreateDeviceFromClipper(clipper.Get(), nullptr, 64, 64, device.Put());
        rm->CreateViewport(device.Get(), camera.Get(), 0, 0, 64, 64, viewport.Put());
    }
    D3DVECTOR Position() {
        D3DVECTOR p;
        camera->GetPosition(root.Get(), &p);
        return p;
    }
    D3DVECTOR Direction() {
        D3DVECTOR dir, up;
        camera->GetOrientation(root.Get(), &dir, &up);
        return dir;
    }
};

void ExpectVector(D3DVECTOR v, D3DVECTOR e, const std::string& label) {
    EXPECT_NEAR(v.x, e.x, 1e-3) << label;
    EXPECT_NEAR(v.y, e.y, 1e-3) << label;
    EXPECT_NEAR(v.z, e.z, 1e-3) << label;
}

}  // namespace

// Box (0,0,0)-(4,2,4): size 6, centre (2,1,2); front 1, field 0.5 give
// distance 6, so the camera ends 12 units behind the centre on its view axis.
TEST(FitCameraToBox, EachDirectionLooksAtTheCentreFromDistancePlusSize) {
    const D3DVECTOR lo{0, 0, 0}, hi{4, 2, 4};
    const float k = 1.0f / 6.0f;
    const struct {
        int direction;
        D3DVECTOR view;  // unit view direction
    } kCases[] = {
        {1, {-4 * k, -2 * k, -4 * k}}, {2, {-1, 0, 0}}, {3, {0, -1, 0}}, {4, {0, 0, -1}},
        {5, {4 * k, 2 * k, 4 * k}},    {6, {1, 0, 0}},  {7, {0, 1, 0}},  {8, {0, 0, 1}},
    };
    for (const auto& c : kCases) {
        ViewFixture v;
        ASSERT_TRUE(v.viewport) << "no viewport";
        FitCameraToBox(&lo, &hi, v.viewport.Get(), c.direction);
        const std::string label = "direction " + std::to_string(c.direction);
        ExpectVector(v.Direction(), c.view, label);
        ExpectVector(v.Position(),
                     {2 - 12 * c.view.x, 1 - 12 * c.view.y, 2 - 12 * c.view.z}, label);
        EXPECT_FLOAT_EQ(v.viewport->GetBack(), 100.0f) << label;  // 2 * 6 + 6 fits
    }
}

TEST(FitCameraToBox, ZeroBoxOrthographicAndBackPlane) {
    {
        // Zero size counts as 1 (distance 1); direction 0 keeps the orientation.
        ViewFixture v;
        const D3DVECTOR p{1, 2, 3};
        FitCameraToBox(&p, &p, v.viewport.Get(), 0);
        ExpectVector(v.Direction(), {0, 0, 1}, "kept");
        ExpectVector(v.Position(), {1, 2, 1}, "zero box");
    }
    {
        // A big box raises the back plane to 2 * size + distance.
        ViewFixture v;
        const D3DVECTOR lo{0, 0, 0}, hi{100, 0, 0};
        FitCameraToBox(&lo, &hi, v.viewport.Get(), 9);  // above 8: not oriented
        EXPECT_FLOAT_EQ(v.viewport->GetBack(), 300.0f);
        ExpectVector(v.Position(), {50, 0, -200}, "big box");
    }
    {
        ViewFixture v;
        v.viewport->SetProjection(D3DRMPROJECTION_ORTHOGRAPHIC);
        const D3DVECTOR lo{0, 0, 0}, hi{3, 4, 0};
        FitCameraToBox(&lo, &hi, v.viewport.Get(), 4);
        EXPECT_FLOAT_EQ(v.viewport->GetField(), 2.5f);
    }
}

TEST(FitCameraToBox, MissingPiecesStopEarly) {
    ViewFixture v;
    const D3DVECTOR lo{0, 0, 0}, hi{1, 1, 1};
    FitCameraToBox(nullptr, &hi, v.viewport.Get(), 1);
    FitCameraToBox(&lo, &hi, nullptr, 1);
    ExpectVector(v.Position(), {0, 0, 0}, "untouched");
    // A camera without a parent: the planes change, the camera does not move.
    v.root->DeleteChild(v.camera.Get());
    const D3DVECTOR big{200, 0, 0};
    FitCameraToBox(&lo, &big, v.viewport.Get(), 1);
    EXPECT_GT(v.viewport->GetBack(), 100.0f);
    D3DVECTOR p;
    v.camera->GetPosition(nullptr, &p);
    ExpectVector(p, {0, 0, 0}, "no parent");
}

// FitCamera takes the frame's box into world coordinates first.
TEST(FitCamera, UsesTheFramesWorldBox) {
    ViewFixture v;
    auto frame = MakeFrame(v.rm.Get(), v.root.Get(), "f");
    frame->AddTranslation(D3DRMCOMBINE_REPLACE, 10, 0, 0);
    frame->AddVisual(MakeTriangle(v.rm.Get(), "t", {0, 0, 0}, {4, 0, 0}, {0, 3, 0}).Get());
    FitCamera(frame.Get(), v.viewport.Get(), 8);
    // World box (10,0,0)-(14,3,0): size 5, centre (12,1.5,0), looking +z.
    ExpectVector(v.Position(), {12, 1.5f, -10}, "fit");
    FitCamera(nullptr, v.viewport.Get(), 8);
    FitCamera(frame.Get(), nullptr, 8);
    ExpectVector(v.Position(), {12, 1.5f, -10}, "unchanged");
}

// A box that is not finite, or so large that the camera's distance or the
// back plane leaves the float range, is refused and changes nothing; a
// large box that fits is fitted.
TEST(FitCameraToBox, BoxesOutsideFloatRangeAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        D3DVECTOR lo, hi;
        HRESULT result;
    } kCases[] = {
        {"nan corner", {nan, 0, 0}, {1, 1, 1}, D3DRMERR_BADVALUE},
        {"infinite corner", {0, 0, 0}, {1, inf, 1}, D3DRMERR_BADVALUE},
        {"diagonal past float range", {-3e38f, 0, 0}, {3e38f, 0, 0}, D3DRMERR_BADVALUE},
        {"centre plus distance past float range", {3e38f, 0, 0}, {3.2e38f, 0, 0}, D3DRMERR_BADVALUE},
        {"large but fits", {0, 0, 0}, {1e30f, 0, 0}, D3DRM_OK},
    };
    for (const auto& c : kCases) {
        ViewFixture v;
        v.viewport->SetProjection(D3DRMPROJECTION_ORTHOGRAPHIC);
        EXPECT_EQ(FitCameraToBox(&c.lo, &c.hi, v.viewport.Get(), 1), c.result) << c.name;
        const D3DVECTOR p = v.Position();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << c.name;
        EXPECT_TRUE(std::isfinite(v.viewport->GetBack())) << c.name;
        if (c.result != D3DRM_OK) {
            ExpectVector(p, {0, 0, 0}, c.name);
            EXPECT_EQ(v.viewport->GetBack(), 100.0f) << c.name;
            EXPECT_EQ(v.viewport->GetField(), 0.5f) << c.name;
        } else {
            EXPECT_FLOAT_EQ(v.viewport->GetBack(), 3e30f) << c.name;
            EXPECT_FLOAT_EQ(p.x, 2.5e30f) << c.name;  // 2e30 behind the centre 5e29, looking along -x
        }
    }
}

// Vertices outside the float range do not move the fit: the camera ends
// where the finite vertices alone would put it.
TEST(FitCamera, IgnoresNonFiniteVertices) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    ViewFixture v;
    auto frame = MakeFrame(v.rm.Get(), v.root.Get(), "f");
    frame->AddVisual(MakeTriangle(v.rm.Get(), "t", {0, 0, 0}, {4, 0, 0}, {0, 3, 0}).Get());
    frame->AddVisual(MakeTriangle(v.rm.Get(), "bad", {nan, 0, 0}, {0, inf, 0}, {0, 0, -inf}).Get());
    EXPECT_EQ(FitCamera(frame.Get(), v.viewport.Get(), 8), D3DRM_OK);
    // Box (0,0,0)-(4,3,0): size 5, centre (2,1.5,0), looking +z.
    ExpectVector(v.Position(), {2, 1.5f, -10}, "fit");
    EXPECT_EQ(FitCamera(nullptr, v.viewport.Get(), 8), D3DRMERR_BADVALUE);
}
