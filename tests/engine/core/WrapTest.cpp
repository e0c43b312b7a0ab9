// Texture wraps: the coordinates each wrap type gives on known vertices.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/Engine.h"

namespace {

struct Fixture {
    RefPtr<IDirect3DRM> rm;
    RefPtr<IDirect3DRMMeshBuilder> b;
    Fixture(const std::vector<D3DVECTOR>& verts) {
        Direct3DRMCreate(rm.Put());
        rm->CreateMeshBuilder(b.Put());
        for (const D3DVECTOR& v : verts) b->AddVertex(v.x, v.y, v.z);
    }
    RefPtr<IDirect3DRMWrap> Wrap(D3DRMWRAPTYPE type, D3DVECTOR dir = {0, 0, 1}, D3DVECTOR up = {0, 1, 0},
                                 float ou = 0, float ov = 0, float su = 1, float sv = 1,
                                 D3DVECTOR origin = {}) {
        RefPtr<IDirect3DRMWrap> w;
        EXPECT_EQ(rm->CreateWrap(type, nullptr, origin.x, origin.y, origin.z, dir.x, dir.y, dir.z,
                                 up.x, up.y, up.z, ou, ov, su, sv, w.Put()),
                  D3DRM_OK);
        return w;
    }
    TexCoord At(DWORD i) {
        TexCoord t;
        b->GetTextureCoordinates(i, &t.u, &t.v);
        return t;
    }
};

void ExpectUv(TexCoord t, float u, float v, const char* what) {
    EXPECT_NEAR(t.u, u, 1e-5f) << what;
    EXPECT_NEAR(t.v, v, 1e-5f) << what;
}

TEST(Wrap, EachTypeOnKnownVertices) {
    Fixture f({{0.5f, 0.25f, 3}, {0, 1, 7}, {1, 0, 0}, {0, 0, -2}, {2, 5, 3}});

    ASSERT_EQ(f.Wrap(D3DRMWRAP_FLAT)->Apply(f.b.Get()), D3DRM_OK);
    ExpectUv(f.At(0), 0.5f, 0.25f, "flat");
    ASSERT_EQ(f.Wrap(D3DRMWRAP_FLAT, {0, 0, 1}, {0, 1, 0}, 0.1f, 0.2f, 2, -1, {0.5f, 0, 0})->Apply(f.b.Get()),
              D3DRM_OK);
    ExpectUv(f.At(0), 0.1f, -0.05f, "flat with origin, offset and scale");
    // The program's default wrap looks down y with z as up: x' = -x, y' = z.
    ASSERT_EQ(f.Wrap(D3DRMWRAP_FLAT, {0, 1, 0}, {0, 0, 1})->Apply(f.b.Get()), D3DRM_OK);
    ExpectUv(f.At(4), -2, 3, "flat along y");

    ASSERT_EQ(f.Wrap(D3DRMWRAP_CYLINDER)->Apply(f.b.Get()), D3DRM_OK);
    ExpectUv(f.At(1), 0.25f, 7, "cylinder: a quarter turn from +x towards +y");
    ExpectUv(f.At(2), 0, 0, "cylinder on +x");

    ASSERT_EQ(f.Wrap(D3DRMWRAP_SPHERE)->Apply(f.b.Get()), D3DRM_OK);
    ExpectUv(f.At(2), 0, 0.5f, "sphere equator");
    ExpectUv(f.At(3), 0, 1, "sphere -z pole");
}

TEST(Wrap, ChromeReflectsTheViewAboutTheNormal) {
    // A quad facing -z (towards a viewer looking along +z) and a triangle in
    // the plane x = 5, edge-on to the viewer.
    Fixture f({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {5, 0, 0}, {5, 1, 0}, {5, 1, 1}});
    const DWORD front[] = {0, 1, 2, 3};
    const DWORD side[] = {4, 6, 5};
    f.b->AddFaceIndices(4, front, nullptr, nullptr);
    f.b->AddFaceIndices(3, side, nullptr, nullptr);
    ASSERT_EQ(f.Wrap(D3DRMWRAP_CHROME)->Apply(f.b.Get()), D3DRM_OK);
    // Straight back at the viewer: the -z pole.
    ExpectUv(f.At(0), 0, 1, "facing the viewer");
    // A grazing normal (+x) leaves the view ray as it is: the +z pole.
    D3DVECTOR n;
    RefPtr<IDirect3DRMFace> face;
    f.b->GetFace(1, face.Put());
    face->GetNormal(&n);
    ASSERT_NEAR(std::abs(n.x), 1, 1e-6f);
    ExpectUv(f.At(4), 0, 0, "grazing");
}

TEST(Wrap, FaceOnlyAndRelativeAndBadObjects) {
    Fixture f({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {3, 3, 0}});
    const DWORD tri[] = {0, 1, 2};
    RefPtr<IDirect3DRMFace> face;
    f.b->AddFaceIndices(3, tri, nullptr, face.Put());
    auto flat = f.Wrap(D3DRMWRAP_FLAT);
    ASSERT_EQ(flat->Apply(face.Get()), D3DRM_OK);
    ExpectUv(f.At(2), 1, 1, "face vertex");
    ExpectUv(f.At(3), 0, 0, "not on the face: untouched");

    // Relative to a frame: the vertices are taken through the frame's world
    // transform into the reference's (here world) coordinates.
    RefPtr<IDirect3DRMFrame> frame;
    f.rm->CreateFrame(nullptr, frame.Put());
    frame->AddTranslation(D3DRMCOMBINE_REPLACE, 10, 0, 0);
    ASSERT_EQ(flat->ApplyRelative(frame.Get(), f.b.Get()), D3DRM_OK);
    ExpectUv(f.At(3), 13, 3, "relative");

    // A reference frame moved by (0, 0, 1): relative coordinates go through it,
    // and once it is destroyed the wrap works in world coordinates.
    RefPtr<IDirect3DRMFrame> ref;
    f.rm->CreateFrame(nullptr, ref.Put());
    ref->AddTranslation(D3DRMCOMBINE_REPLACE, 1, 0, 0);
    RefPtr<IDirect3DRMWrap> withRef;
    ASSERT_EQ(f.rm->CreateWrap(D3DRMWRAP_FLAT, ref.Get(), 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 1,
                               withRef.Put()),
              D3DRM_OK);
    ASSERT_EQ(withRef->ApplyRelative(frame.Get(), f.b.Get()), D3DRM_OK);
    ExpectUv(f.At(3), 12, 3, "relative to a moved reference");
    ref = nullptr;
    ASSERT_EQ(withRef->ApplyRelative(frame.Get(), f.b.Get()), D3DRM_OK);
    ExpectUv(f.At(3), 13, 3, "reference gone");

    EXPECT_EQ(flat->Apply(frame.Get()), D3DRMERR_BADOBJECT);
    EXPECT_EQ(flat->Apply(nullptr), D3DRMERR_BADOBJECT);
    auto degenerate = f.Wrap(D3DRMWRAP_FLAT, {0, 1, 0}, {0, 2, 0});
    EXPECT_EQ(degenerate->Apply(f.b.Get()), D3DRMERR_BADVALUE);
    RefPtr<IDirect3DRMWrap> w;
    EXPECT_EQ(f.rm->CreateWrap(static_cast<D3DRMWRAPTYPE>(4), nullptr, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0,
                               1, 1, w.Put()),
              D3DRMERR_BADVALUE);
}

}  // namespace
