// A redraw of an unchanged scene may reuse what the last render found in
// it; every kind of edit between two renders must still show, exactly as a
// first render of the edited scene shows it.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Stage.h"

namespace {

using stage::Stage;

// A scene frame (under a holder frame outside the camera's tree, so the
// scene itself can be moved from above) with: a red quad on a child frame,
// a frame used as a visual whose child shows a green quad, and an ambient
// light.
struct EditScene {
    Stage s{32, 32};
    RefPtr<IDirect3DRMFrame> holder, scene, red, shownFrame, shownChild, viaVisual;
    RefPtr<IDirect3DRMMeshBuilder> redQuad;
    RefPtr<IDirect3DRMLight> ambient;

    EditScene() {
        s.device->SetQuality(D3DRMRENDER_FLAT);
        s.rm->CreateFrame(nullptr, holder.Put());
        s.rm->CreateFrame(holder.Get(), scene.Put());
        ambient = s.Light(scene.Get(), D3DRMLIGHT_AMBIENT, 1, 1, 1);
        s.rm->CreateFrame(scene.Get(), red.Put());
        redQuad = s.Quad(-1, 0, 1, 1, 5);
        redQuad->SetColor(0xFFFF0000u);
        red->AddVisual(redQuad.Get());
        s.rm->CreateFrame(nullptr, shownFrame.Put());
        s.rm->CreateFrame(shownFrame.Get(), shownChild.Put());
        RefPtr<IDirect3DRMMeshBuilder> green = s.Quad(-1, -1, 1, 0, 5);
        green->SetColor(0xFF00FF00u);
        shownChild->AddVisual(green.Get());
        s.rm->CreateFrame(scene.Get(), viaVisual.Put());
        viaVisual->AddVisual(shownFrame.Get());
    }
    std::vector<std::uint32_t> Render() {
        EXPECT_EQ(s.viewport->Clear(), D3DRM_OK);
        EXPECT_EQ(s.viewport->Render(scene.Get()), D3DRM_OK);
        EXPECT_EQ(s.device->Update(), D3DRM_OK);
        std::vector<std::uint32_t> out;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) out.push_back(s.Pixel(x, y));
        return out;
    }
};

TEST(Redraw, EveryEditBetweenRendersShows) {
    const struct {
        const char* what;
        std::function<void(EditScene&)> edit;
    } edits[] = {
        {"a frame moves", [](EditScene& e) { e.red->SetPosition(nullptr, 0.5f, 0, 0); }},
        {"a frame is taken out", [](EditScene& e) { e.scene->DeleteChild(e.red.Get()); }},
        {"a child of a frame shown as a visual moves",
         [](EditScene& e) { e.shownChild->SetPosition(nullptr, -0.5f, 0, 0); }},
        {"a frame shown as a visual is taken out and destroyed",
         [](EditScene& e) {
             e.viaVisual->DeleteVisual(e.shownFrame.Get());
             e.shownChild.Reset();
             e.shownFrame.Reset();
         }},
        {"a mesh changes colour", [](EditScene& e) { e.redQuad->SetColor(0xFF0000FFu); }},
        {"a light changes colour", [](EditScene& e) { e.ambient->SetColorRGB(0.5f, 0.5f, 0.5f); }},
        {"the scene's parent moves", [](EditScene& e) { e.holder->SetPosition(nullptr, 0, 0.5f, 0); }},
    };
    for (const auto& c : edits) {
        SCOPED_TRACE(c.what);
        EditScene redrawn;
        const std::vector<std::uint32_t> before = redrawn.Render();
        c.edit(redrawn);
        const std::vector<std::uint32_t> after = redrawn.Render();
        EditScene fresh;
        c.edit(fresh);
        EXPECT_TRUE(after == fresh.Render());
        EXPECT_FALSE(after == before);
    }
}

}  // namespace
