// Viewports: defaults, validation, Transform / InverseTransform, picking.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Stage.h"

namespace {

using stage::Stage;

TEST(Viewport, DefaultsAndValidation) {
    Stage s;
    IDirect3DRMViewport* vp = s.viewport.Get();
    EXPECT_EQ(vp->GetFront(), 1.0f);
    EXPECT_EQ(vp->GetBack(), 100.0f);
    EXPECT_EQ(vp->GetField(), 0.5f);
    EXPECT_EQ(vp->GetProjection(), D3DRMPROJECTION_PERSPECTIVE);
    EXPECT_EQ(vp->GetUniformScaling(), 1);
    D3DVALUE l, r, b, t;
    ASSERT_EQ(vp->GetPlane(&l, &r, &b, &t), D3DRM_OK);
    EXPECT_EQ(l, -0.5f);
    EXPECT_EQ(t, 0.5f);

    EXPECT_EQ(vp->SetFront(0), D3DRMERR_BADVALUE);
    EXPECT_EQ(vp->SetFront(std::numeric_limits<float>::infinity()), D3DRMERR_BADVALUE);
    EXPECT_EQ(vp->SetBack(-1), D3DRMERR_BADVALUE);
    EXPECT_EQ(vp->SetBack(std::numeric_limits<float>::quiet_NaN()), D3DRMERR_BADVALUE);
    EXPECT_EQ(vp->SetField(-1), D3DRMERR_BADVALUE);
    EXPECT_EQ(vp->SetPlane(1, -1, -1, 1), D3DRMERR_BADVALUE);
    EXPECT_EQ(vp->SetProjection(static_cast<D3DRMPROJECTIONTYPE>(7)), D3DRMERR_BADVALUE);
    EXPECT_EQ(vp->Configure(64, 0, 10, 10), D3DRMERR_BADVALUE);
    EXPECT_EQ(vp->Configure(0, 0, 0, 10), D3DRMERR_BADVALUE);
    EXPECT_EQ(vp->Configure(0, 0, 0x80000000u, 10), D3DRMERR_BADVALUE);
    EXPECT_EQ(vp->Configure(8, 4, 20, 30), D3DRM_OK);
    EXPECT_EQ(vp->GetX(), 8);
    EXPECT_EQ(vp->GetHeight(), 30u);
    // Failed setters change nothing.
    EXPECT_EQ(vp->GetFront(), 1.0f);
    EXPECT_EQ(vp->GetBack(), 100.0f);

    RefPtr<IDirect3DRMDevice> dev;
    ASSERT_EQ(vp->GetDevice(dev.Put()), D3DRM_OK);
    EXPECT_EQ(dev.Get(), s.device.Get());
}

TEST(Viewport, TransformMapsFieldFrontAndBack) {
    Stage s(64, 32);  // uniform scaling: the height (32) spans 2 * field
    const struct {
        D3DVECTOR p;
        float x, y, z;  // expected x/w, y/w, z/w
    } kCases[] = {
        {{0, 0, 1}, 32, 16, 0},            // centre of the front plane
        {{0, 0, 100}, 32, 16, 1},          // centre of the back plane
        {{0.5f, 0.5f, 1}, 48, 0, 0},       // field: half the height up, y grows down
        {{-1, -0.5f, 2}, 16, 24, 100.0f / 99.0f * 0.5f},
    };
    for (const auto& k : kCases) {
        D3DRMVECTOR4D h;
        ASSERT_EQ(s.viewport->Transform(&h, &k.p), D3DRM_OK);
        EXPECT_NEAR(h.x / h.w, k.x, 1e-4) << k.p.x << "," << k.p.y << "," << k.p.z;
        EXPECT_NEAR(h.y / h.w, k.y, 1e-4);
        EXPECT_NEAR(h.z / h.w, k.z, 1e-5);
        EXPECT_NEAR(h.w, k.p.z, 1e-5);  // w is the distance along the view axis
    }
    // Orthographic: the field is half the extent in world units.
    ASSERT_EQ(s.viewport->SetProjection(D3DRMPROJECTION_ORTHOGRAPHIC), D3DRM_OK);
    ASSERT_EQ(s.viewport->SetField(2), D3DRM_OK);
    D3DVECTOR p{2, 1, 50};
    D3DRMVECTOR4D h;
    ASSERT_EQ(s.viewport->Transform(&h, &p), D3DRM_OK);
    EXPECT_NEAR(h.x / h.w, 32 + 8 * 2, 1e-4);
    EXPECT_NEAR(h.y / h.w, 16 - 8, 1e-4);
    EXPECT_NEAR(h.z / h.w, 49.0f / 99.0f, 1e-5);
}

TEST(Viewport, TransformRoundTrips) {
    const struct {
        const char* name;
        D3DRMPROJECTIONTYPE projection;
        BOOL uniform;
        float plane[4];
        LONG x, y;
    } kSetups[] = {
        {"perspective", D3DRMPROJECTION_PERSPECTIVE, 1, {-0.5f, 0.5f, -0.5f, 0.5f}, 0, 0},
        {"orthographic", D3DRMPROJECTION_ORTHOGRAPHIC, 1, {-3, 3, -3, 3}, 0, 0},
        {"stretched offset plane", D3DRMPROJECTION_PERSPECTIVE, 0, {-0.2f, 0.9f, -0.4f, 0.1f}, 10, 5},
    };
    const D3DVECTOR kPoints[] = {{0, 0, 5}, {1.5f, -2, 7}, {-3, 4, 50}, {0.01f, 0.02f, 1.5f}};
    for (const auto& setup : kSetups) {
        Stage s(80, 60);
        ASSERT_EQ(s.viewport->Configure(setup.x, setup.y, 60, 50), D3DRM_OK);
        ASSERT_EQ(s.viewport->SetProjection(setup.projection), D3DRM_OK);
        ASSERT_EQ(s.viewport->SetUniformScaling(setup.uniform), D3DRM_OK);
        ASSERT_EQ(s.viewport->SetPlane(setup.plane[0], setup.plane[1], setup.plane[2], setup.plane[3]), D3DRM_OK);
        // A turned, moved camera.
        ASSERT_EQ(s.camera->SetPosition(nullptr, 1, 2, -3), D3DRM_OK);
        ASSERT_EQ(s.camera->AddRotation(D3DRMCOMBINE_BEFORE, 0, 1, 0, 0.3f), D3DRM_OK);
        for (const D3DVECTOR& p : kPoints) {
            D3DRMVECTOR4D h;
            D3DVECTOR back;
            ASSERT_EQ(s.viewport->Transform(&h, &p), D3DRM_OK);
            ASSERT_EQ(s.viewport->InverseTransform(&back, &h), D3DRM_OK);
            EXPECT_NEAR(back.x, p.x, 1e-3) << setup.name;
            EXPECT_NEAR(back.y, p.y, 1e-3) << setup.name;
            EXPECT_NEAR(back.z, p.z, 1e-3) << setup.name;
            // The divided form (x/w, y/w, z/w, 1) names the same point.
            D3DRMVECTOR4D d{h.x / h.w, h.y / h.w, h.z / h.w, 1};
            ASSERT_EQ(s.viewport->InverseTransform(&back, &d), D3DRM_OK);
            EXPECT_NEAR(back.z, p.z, 1e-2) << setup.name;
        }
    }
}

// A remembered front / back pair is put back with two calls, in whichever
// order, whatever pair the viewport holds meanwhile.
TEST(Viewport, FrontAndBackRestoreInEitherOrder) {
    const struct {
        const char* name;
        float heldFront, heldBack, front, back;
    } kCases[] = {
        {"both below the held front", 50, 100, 10, 20},
        {"both beyond the held back", 1, 5, 50, 100},
        {"front at the held back", 10, 20, 20, 30},
        {"back at the held front", 20, 30, 10, 20},
        {"unchanged", 1, 100, 1, 100},
    };
    for (const auto& k : kCases) {
        for (bool frontFirst : {true, false}) {
            SCOPED_TRACE(std::string(k.name) + (frontFirst ? ", front first" : ", back first"));
            Stage s;
            IDirect3DRMViewport* vp = s.viewport.Get();
            ASSERT_EQ(vp->SetBack(k.heldBack), D3DRM_OK);
            ASSERT_EQ(vp->SetFront(k.heldFront), D3DRM_OK);
            if (frontFirst) {
                EXPECT_EQ(vp->SetFront(k.front), D3DRM_OK);
                EXPECT_EQ(vp->SetBack(k.back), D3DRM_OK);
            } else {
                EXPECT_EQ(vp->SetBack(k.back), D3DRM_OK);
                EXPECT_EQ(vp->SetFront(k.front), D3DRM_OK);
            }
            EXPECT_EQ(vp->GetFront(), k.front);
            EXPECT_EQ(vp->GetBack(), k.back);
            // The restored pair projects: the front plane maps to z/w = 0.
            const D3DVECTOR p{0, 0, k.front};
            D3DRMVECTOR4D h;
            ASSERT_EQ(vp->Transform(&h, &p), D3DRM_OK);
            EXPECT_NEAR(h.z / h.w, 0, 1e-5);
        }
    }
}

// While front >= back (half-way through a restore) the viewport shows and
// picks nothing; once the pair is in order again it works as before.
TEST(Viewport, PlanesOutOfOrderProjectNothing) {
    Stage s;
    s.root->AddVisual(s.Quad(-5, -5, 5, 5, 15).Get());
    s.device->SetQuality(D3DRMRENDER_UNLITFLAT);  // white, no lights needed
    IDirect3DRMViewport* vp = s.viewport.Get();
    const D3DVECTOR centre{0, 0, 15};
    for (float back : {12.0f, 10.0f}) {  // behind the front plane, then on it
        SCOPED_TRACE(back);
        ASSERT_EQ(vp->SetFront(10), D3DRM_OK);
        ASSERT_EQ(vp->SetBack(back), D3DRM_OK);
        ASSERT_EQ(vp->SetFront(back == 10 ? 10.0f : 13.0f), D3DRM_OK);
        ASSERT_EQ(vp->Clear(), D3DRM_OK);
        EXPECT_EQ(vp->Render(s.root.Get()), D3DRMERR_BADVALUE);
        EXPECT_EQ(s.Pixel(32, 32), 0xFF000000u);
        D3DRMVECTOR4D h;
        EXPECT_EQ(vp->Transform(&h, &centre), D3DRMERR_BADVALUE);
        D3DVECTOR p;
        const D3DRMVECTOR4D screen{32, 32, 0.5f, 1};
        EXPECT_EQ(vp->InverseTransform(&p, &screen), D3DRMERR_BADVALUE);
        RefPtr<IDirect3DRMPickedArray> picks;
        ASSERT_EQ(vp->Pick(32, 32, picks.Put()), D3DRM_OK);
        EXPECT_EQ(picks->GetSize(), 0u);
    }
    ASSERT_EQ(vp->SetBack(20), D3DRM_OK);
    s.Render();
    EXPECT_EQ(s.Pixel(32, 32), 0xFFFFFFFFu);
    RefPtr<IDirect3DRMPickedArray> picks;
    ASSERT_EQ(vp->Pick(32, 32, picks.Put()), D3DRM_OK);
    EXPECT_EQ(picks->GetSize(), 1u);
}

TEST(Viewport, PickReturnsVisualsNearestFirstWithPathAndFace) {
    Stage s;
    // Two frames along the view axis: a far quad of 2 x 2 cells under
    // root/far, and a near small quad under root/holder/near.
    RefPtr<IDirect3DRMFrame> far = s.Frame();
    RefPtr<IDirect3DRMFrame> holder = s.Frame();
    RefPtr<IDirect3DRMFrame> nearFrame = s.Frame(holder.Get());
    RefPtr<IDirect3DRMMeshBuilder> farQuad = s.Quad(-2, -2, 2, 2, 10, 2);
    RefPtr<IDirect3DRMMeshBuilder> nearQuad = s.Quad(-0.2f, -0.2f, 0.2f, 0.2f, 0);
    ASSERT_EQ(far->AddVisual(farQuad.Get()), D3DRM_OK);
    ASSERT_EQ(nearFrame->AddVisual(nearQuad.Get()), D3DRM_OK);
    ASSERT_EQ(nearFrame->SetPosition(nullptr, 0, 0, 5), D3DRM_OK);

    const struct {
        const char* name;
        LONG x, y;
        int count;
        DWORD farFace;  // face of the far quad hit
    } kCases[] = {
        // Pixel (31, 32) lies just left of and below the centre: cell (0, 0).
        {"both, near first", 31, 32, 2, 0},
        // The far quad spans 12.8 pixels each side of the centre.
        {"far only, upper right cell", 40, 24, 1, 3},
        {"nothing", 1, 1, 0, 0},
        {"outside the viewport", 70, 5, 0, 0},
    };
    for (const auto& k : kCases) {
        RefPtr<IDirect3DRMPickedArray> picks;
        ASSERT_EQ(s.viewport->Pick(k.x, k.y, picks.Put()), D3DRM_OK) << k.name;
        ASSERT_EQ(static_cast<int>(picks->GetSize()), k.count) << k.name;
        if (k.count == 0) continue;
        RefPtr<IDirect3DRMVisual> v;
        RefPtr<IDirect3DRMFrameArray> path;
        D3DRMPICKDESC desc;
        ASSERT_EQ(picks->GetPick(static_cast<DWORD>(k.count - 1), v.Put(), path.Put(), &desc), D3DRM_OK);
        EXPECT_EQ(v.Get(), static_cast<IDirect3DRMVisual*>(farQuad.Get())) << k.name;
        EXPECT_EQ(desc.ulFaceIdx, k.farFace) << k.name;
        EXPECT_NEAR(desc.vPosition.z, 10, 1e-3) << k.name;
        ASSERT_EQ(path->GetSize(), 2u);
        EXPECT_EQ(path->Items()[0].Get(), s.root.Get());
        EXPECT_EQ(path->Items()[1].Get(), far.Get());
        if (k.count == 2) {
            ASSERT_EQ(picks->GetPick(0, v.Put(), path.Put(), &desc), D3DRM_OK);
            EXPECT_EQ(v.Get(), static_cast<IDirect3DRMVisual*>(nearQuad.Get()));
            ASSERT_EQ(path->GetSize(), 3u);
            EXPECT_EQ(path->Items()[1].Get(), holder.Get());
            EXPECT_EQ(path->Items()[2].Get(), nearFrame.Get());
            EXPECT_NEAR(desc.vPosition.z, 5, 1e-3);
        }
    }
    // Beyond the back plane nothing is picked.
    ASSERT_EQ(s.viewport->SetBack(8), D3DRM_OK);
    RefPtr<IDirect3DRMPickedArray> picks;
    ASSERT_EQ(s.viewport->Pick(40, 24, picks.Put()), D3DRM_OK);
    EXPECT_EQ(picks->GetSize(), 0u);
}

TEST(Viewport, ViewportLargerThanTheDeviceDrawsOnlyInside) {
    // A viewport hanging over the device's right and bottom edges renders
    // its visible part; pixels outside it stay untouched, and the sanitizer
    // build catches any write past the surface.
    Stage s(32, 32);
    ASSERT_EQ(s.viewport->Configure(16, 16, 64, 64), D3DRM_OK);
    RefPtr<IDirect3DRMFrame> f = s.Frame();
    RefPtr<IDirect3DRMMeshBuilder> q = s.Quad(-10, -10, 10, 10, 2);
    q->SetColor(0xFFFFFFFFu);
    f->AddVisual(q.Get());
    s.device->SetQuality(D3DRMRENDER_UNLITFLAT);
    s.root->SetSceneBackgroundRGB(1, 0, 0);
    s.Render();
    EXPECT_EQ(s.Pixel(15, 15), 0xFF000000u);  // outside the viewport: untouched
    EXPECT_EQ(s.Pixel(16, 16), 0xFFFFFFFFu);
    EXPECT_EQ(s.Pixel(31, 31), 0xFFFFFFFFu);
}

TEST(Viewport, PickAgreesWithRenderedFaces) {
    // Every pixel the renderer covers with the sphere is picked on the
    // sphere, and the picked face's colour is the pixel's colour.
    Stage s(32, 32);
    RefPtr<IDirect3DRMFrame> f = s.Frame();
    RefPtr<IDirect3DRMMeshBuilder> ball = s.Sphere(1, 8, 6);
    for (int i = 0; i < ball->GetFaceCount(); ++i) {
        RefPtr<IDirect3DRMFace> face;
        ASSERT_EQ(ball->GetFace(static_cast<DWORD>(i), face.Put()), D3DRM_OK);
        face->SetColor(0xFF000000u | static_cast<D3DCOLOR>((i * 5 + 10) << 16) | static_cast<D3DCOLOR>(i * 3));
    }
    ASSERT_EQ(f->AddVisual(ball.Get()), D3DRM_OK);
    ASSERT_EQ(f->SetPosition(nullptr, 0, 0, 4), D3DRM_OK);
    s.device->SetQuality(D3DRMRENDER_UNLITFLAT);
    s.device->SetDither(0);
    s.Render();
    int covered = 0, agreeing = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const std::uint32_t px = s.Pixel(x, y);
            if (px == 0xFF000000u) continue;
            ++covered;
            RefPtr<IDirect3DRMPickedArray> picks;
            ASSERT_EQ(s.viewport->Pick(x, y, picks.Put()), D3DRM_OK);
            ASSERT_GE(picks->GetSize(), 1u) << x << "," << y;
            D3DRMPICKDESC desc;
            ASSERT_EQ(picks->GetPick(0, nullptr, nullptr, &desc), D3DRM_OK);
            RefPtr<IDirect3DRMFace> face;
            ASSERT_EQ(ball->GetFace(desc.ulFaceIdx, face.Put()), D3DRM_OK);
            agreeing += face->GetColor() == px;
        }
    EXPECT_GT(covered, 150);
    // Pixels on edges between faces may go either way; nearly all agree.
    EXPECT_GE(agreeing, covered * 9 / 10);
}

}  // namespace
