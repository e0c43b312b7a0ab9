#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "SceneFixtures.h"
#include "scene/THeadlight.h"

namespace {

// A root frame with a camera and a scene frame below it, as the editor has.
struct HeadlightScene {
    RefPtr<IDirect3DRM> rm = MakeRoot();
    RefPtr<IDirect3DRMFrame> root = MakeFrame(rm.Get(), nullptr, nullptr);
    RefPtr<IDirect3DRMFrame> camera = MakeFrame(rm.Get(), root.Get(), nullptr);
    RefPtr<IDirect3DRMFrame> scene = MakeFrame(rm.Get(), root.Get(), "The_Scene");
    RefPtr<IDirect3DRMLight> ambient;
    HeadlightScene() {
        rm->CreateLightRGB(D3DRMLIGHT_AMBIENT, 0.5f, 0.5f, 0.5f, ambient.Put());
        root->AddLight(ambient.Get());
    }
    RefPtr<IDirect3DRMLight> Light(D3DRMLIGHTTYPE type) {
        RefPtr<IDirect3DRMLight> l;
        rm->CreateLightRGB(type, 1, 1, 1, l.Put());
        return l;
    }
};

TEST(Headlight, LightsOnlyScenesWithoutLightsOfTheirOwn) {
    const struct {
        const char* name;
        std::function<void(HeadlightScene&)> build;
        bool lit;
    } kCases[] = {
        {"empty scene", [](HeadlightScene&) {}, true},
        {"ambient lights only",
         [](HeadlightScene& s) { s.scene->AddLight(s.Light(D3DRMLIGHT_AMBIENT).Get()); }, true},
        {"point light three frames down",
         [](HeadlightScene& s) {
             auto a = MakeFrame(s.rm.Get(), s.scene.Get(), "A");
             auto b = MakeFrame(s.rm.Get(), a.Get(), "B");
             auto c = MakeFrame(s.rm.Get(), b.Get(), "C");
             c->AddLight(s.Light(D3DRMLIGHT_POINT).Get());
         },
         false},
        {"spot light in a frame shown as a visual",
         [](HeadlightScene& s) {
             auto shown = MakeFrame(s.rm.Get(), nullptr, "Shown");
             shown->AddLight(s.Light(D3DRMLIGHT_SPOT).Get());
             s.scene->AddVisual(shown.Get());
         },
         false},
        {"directional light beside the scene frame",
         [](HeadlightScene& s) {
             auto other = MakeFrame(s.rm.Get(), s.root.Get(), "Other");
             other->AddLight(s.Light(D3DRMLIGHT_DIRECTIONAL).Get());
         },
         false},
    };
    for (const auto& c : kCases) {
        HeadlightScene s;
        THeadlight headlight(s.rm.Get());
        c.build(s);
        headlight.Update(s.camera.Get());
        EXPECT_EQ(headlight.Lit(), c.lit) << c.name;
        EXPECT_EQ(headlight.Light()->OwnerFrame(), c.lit ? s.camera.Get() : nullptr) << c.name;
        headlight.SetEnabled(false);
        headlight.Update(s.camera.Get());
        EXPECT_FALSE(headlight.Lit()) << c.name << ", disabled";
    }
}

TEST(Headlight, FollowsLightsAddedAndRemovedAndStaysOffTheScene) {
    HeadlightScene s;
    THeadlight headlight(s.rm.Get());
    headlight.Update(s.camera.Get());
    ASSERT_TRUE(headlight.Lit());
    // Only the camera holds it: nothing below the scene frame changed.
    EXPECT_TRUE(s.scene->Lights().empty());
    ASSERT_EQ(s.camera->Lights().size(), 1u);
    EXPECT_EQ(s.camera->Lights()[0]->GetType(), D3DRMLIGHT_DIRECTIONAL);
    EXPECT_EQ(s.camera->Lights()[0]->GetColor(), 0xFFFFFFFFu);
    // An unchanged answer leaves the camera's lists alone.
    const std::uint64_t generation = s.camera->Generation();
    headlight.Update(s.camera.Get());
    EXPECT_EQ(s.camera->Generation(), generation);

    auto lamp = s.Light(D3DRMLIGHT_PARALLELPOINT);
    s.scene->AddLight(lamp.Get());
    headlight.Update(s.camera.Get());
    EXPECT_FALSE(headlight.Lit());
    EXPECT_TRUE(s.camera->Lights().empty());
    s.scene->DeleteLight(lamp.Get());
    headlight.Update(s.camera.Get());
    EXPECT_TRUE(headlight.Lit());

    // A light of the scene turned from ambient into a spot light, nothing
    // else changed, puts the headlight out; turned back, lights it again.
    auto glow = s.Light(D3DRMLIGHT_AMBIENT);
    s.scene->AddLight(glow.Get());
    headlight.Update(s.camera.Get());
    ASSERT_TRUE(headlight.Lit());
    glow->SetType(D3DRMLIGHT_SPOT);
    headlight.Update(s.camera.Get());
    EXPECT_FALSE(headlight.Lit());
    glow->SetType(D3DRMLIGHT_AMBIENT);
    headlight.Update(s.camera.Get());
    EXPECT_TRUE(headlight.Lit());
}

TEST(Headlight, DestroyingItTakesItOffTheCamera) {
    HeadlightScene s;
    {
        THeadlight headlight(s.rm.Get());
        headlight.Update(s.camera.Get());
        ASSERT_EQ(s.camera->Lights().size(), 1u);
    }
    EXPECT_TRUE(s.camera->Lights().empty());
}

// The colours of the pixels that are not background in a render of two
// faces turned differently towards the camera, under the grey ambient light.
std::set<std::uint32_t> RenderedColours(bool headlightEnabled) {
    HeadlightScene s;
    constexpr int kSize = 64;
    RefPtr<IDirectDraw> dd;
    RefPtr<IDirectDrawClipper> clipper;
    RefPtr<IDirect3DRMDevice> device;
    RefPtr<IDirect3DRMViewport> viewport;
    DirectDrawCreate(nullptr, dd.Put(), nullptr);
    dd->CreateClipper(0, clipper.Put(), nullptr);
    clipper->SetHWnd(0, 1);
    s.rm->CreateDeviceFromClipper(clipper.Get(), nullptr, kSize, kSize, device.Put());
    s.rm->CreateViewport(device.Get(), s.camera.Get(), 0, 0, kSize, kSize, viewport.Put());
    device->SetQuality(D3DRMRENDER_FLAT);
    const D3DCOLOR background = 0xFF0000FFu;
    s.root->SetSceneBackground(background);

    // A tent: two faces meeting at a ridge off the middle, so they turn to
    // the camera at different angles; each in both windings so that one
    // of them faces the camera whatever the culling.
    RefPtr<IDirect3DRMMeshBuilder> tent;
    s.rm->CreateMeshBuilder(tent.Put());
    tent->AddVertex(-1, -1, 5);
    tent->AddVertex(-0.75f, -1, 4);
    tent->AddVertex(1, -1, 5);
    tent->AddVertex(-1, 1, 5);
    tent->AddVertex(-0.75f, 1, 4);
    tent->AddVertex(1, 1, 5);
    const DWORD faces[][3] = {{0, 1, 4}, {0, 4, 1}, {0, 4, 3}, {0, 3, 4},
                              {1, 2, 5}, {1, 5, 2}, {1, 5, 4}, {1, 4, 5}};
    for (const auto& f : faces) tent->AddFaceIndices(3, f, nullptr, nullptr);
    s.scene->AddVisual(tent.Get());

    THeadlight headlight(s.rm.Get());
    headlight.SetEnabled(headlightEnabled);
    headlight.Update(s.camera.Get());
    s.rm->Tick(0);
    std::set<std::uint32_t> colours;
    for (int i = 0; i < kSize * kSize; ++i) {
        const std::uint32_t c = device->Pixels()[i] & 0xFFFFFFu;
        if (c != (background & 0xFFFFFFu)) colours.insert(c);
    }
    return colours;
}

TEST(Headlight, ShowsTheShapeOfALightlessMesh) {
    // Under the ambient light alone every face has the same colour: a
    // silhouette. The headlight lights the two faces by their angle.
    const std::set<std::uint32_t> flat = RenderedColours(false);
    ASSERT_EQ(flat.size(), 1u);
    const std::set<std::uint32_t> lit = RenderedColours(true);
    EXPECT_EQ(lit.size(), 2u);
    for (std::uint32_t c : lit) EXPECT_GT(c & 0xFF, *flat.begin() & 0xFF) << std::hex << c;
}

}  // namespace
