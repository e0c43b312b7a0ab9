// Work split across the renderer's threads: a dense mesh and a scene of many
// small meshes render and pick the same with two threads as with one. Also
// built into the ThreadSanitizer test executable, where it exercises every
// hand-off between the calling thread and the pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Stage.h"
#include "engine/Direct3DDevice.h"
#include "engine/core/UsableCores.h"

namespace {

using stage::Stage;

// With one core the pool has no worker: both runs would use one thread and
// the comparison could not fail.
bool OneCore() { return cores::Usable() < 2; }
constexpr const char* kOneCore = "one core: two render threads run as one, so the comparison cannot fail";

// A dense sphere (40,000 faces: enough for the vertex stage and picking to
// split) and a grid of 64 small quads, each in its own frame.
void BuildScene(Stage& s) {
    RefPtr<IDirect3DRMFrame> ballFrame = s.Frame();
    RefPtr<IDirect3DRMMeshBuilder> ball = s.Sphere(1.2f, 200, 200);
    ball->SetColor(0xFFE0A040u);
    ballFrame->AddVisual(ball.Get());
    ballFrame->SetPosition(nullptr, 0.6f, 0, 4);
    for (int i = 0; i < 64; ++i) {
        RefPtr<IDirect3DRMFrame> f = s.Frame();
        f->AddVisual(s.Quad(-0.1f, -0.1f, 0.1f, 0.1f, 0).Get());
        f->SetPosition(nullptr, -1.6f + 0.25f * static_cast<float>(i % 8),
                       -1.0f + 0.25f * static_cast<float>(i / 8), 5);
    }
    s.Light(s.root.Get(), D3DRMLIGHT_AMBIENT, 0.2f, 0.2f, 0.2f);
    RefPtr<IDirect3DRMFrame> lf = s.Frame();
    lf->SetOrientation(nullptr, 1, -1, 1, 0, 1, 0);
    s.Light(lf.Get(), D3DRMLIGHT_DIRECTIONAL, 1, 1, 1);
}

std::vector<std::uint32_t> Render(DWORD quality, int threads) {
    Stage s(96, 64);
    BuildScene(s);
    s.device->SetQuality(quality);
    s.device->SetRenderThreads(threads);
    s.Render();
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) pixels.push_back(s.Pixel(x, y));
    return pixels;
}

TEST(ThreadedRender, TwoThreadsDrawWhatOneDraws) {
    if (OneCore()) GTEST_SKIP() << kOneCore;
    const struct {
        const char* name;
        DWORD quality;
    } kModes[] = {
        {"gouraud", D3DRMRENDER_GOURAUD},
        {"unlit gouraud", D3DRMLIGHT_OFF | D3DRMFILL_SOLID | D3DRMSHADE_GOURAUD},
        {"phong", D3DRMRENDER_PHONG},
        {"wireframe", D3DRMRENDER_WIREFRAME},
    };
    for (const auto& mode : kModes) {
        SCOPED_TRACE(mode.name);
        const std::vector<std::uint32_t> one = Render(mode.quality, 1);
        EXPECT_TRUE(Render(mode.quality, 2) == one);
    }
}

// A clear only fills what the frames since the last clear may have drawn
// over: whatever happened between two frames, the second must show what a
// fresh device shows for the same scene.
TEST(ThreadedRender, SecondFrameMatchesAFreshDevice) {
    if (OneCore()) GTEST_SKIP() << kOneCore;
    struct Scene {
        RefPtr<IDirect3DRMFrame> big, small;
    };
    auto build = [](Stage& s) {
        Scene scene{s.Frame(), s.Frame()};
        scene.big->AddVisual(s.Quad(-1.5f, -1, 1.5f, 1, 0).Get());
        scene.big->SetPosition(nullptr, 0, 0, 3);
        scene.small->AddVisual(s.Quad(-0.2f, -0.2f, 0.2f, 0.2f, 0).Get());
        scene.small->SetPosition(nullptr, 1, 0.5f, 4);
        s.Light(s.root.Get(), D3DRMLIGHT_AMBIENT, 1, 1, 1);
        s.device->SetRenderThreads(2);
        s.device->SetQuality(D3DRMRENDER_GOURAUD);
        return scene;
    };
    auto pixels = [](Stage& s) {
        std::vector<std::uint32_t> p;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x) p.push_back(s.Pixel(x, y));
        return p;
    };
    using Step = void (*)(Stage&, Scene&);
    const struct {
        const char* name;
        Step between;  // after the first frame
        Step final;    // the scene both devices show at the end
    } kCases[] = {
        {"big quad moved away", [](Stage&, Scene&) {},
         [](Stage&, Scene& sc) { sc.big->SetPosition(nullptr, -2.5f, 1.5f, 3); }},
        {"big quad removed", [](Stage&, Scene&) {},
         [](Stage& s, Scene& sc) { s.root->DeleteChild(sc.big.Get()); }},
        {"everything removed, then the small quad back", [](Stage& s, Scene& sc) {
             s.root->DeleteChild(sc.big.Get());
             s.root->DeleteChild(sc.small.Get());
             s.Render();
             s.root->AddChild(sc.small.Get());
         },
         [](Stage& s, Scene& sc) { s.root->DeleteChild(sc.big.Get()); }},
        {"background changed", [](Stage&, Scene&) {},
         [](Stage& s, Scene& sc) {
             s.root->SetSceneBackground(0xFF203040u);
             sc.big->SetPosition(nullptr, 0.5f, 0, 3);
         }},
        {"surface written from outside", [](Stage& s, Scene&) { s.device->MutablePixels()[63 * 96 + 95] = 0xFFFFFFFFu; },
         [](Stage&, Scene&) {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Stage used(96, 64), fresh(96, 64);
        Scene a = build(used), b = build(fresh);
        used.Render();
        c.between(used, a);
        c.final(used, a);
        used.Render();
        c.final(fresh, b);
        fresh.Render();
        EXPECT_TRUE(pixels(used) == pixels(fresh));
    }
}

struct PickResult {
    DWORD count = 0;
    DWORD face = 0;
    D3DVECTOR position;
    bool operator==(const PickResult& o) const {
        return count == o.count && face == o.face && position.x == o.position.x &&
               position.y == o.position.y && position.z == o.position.z;
    }
};

std::vector<PickResult> PickGrid(int threads) {
    Stage s(96, 64);
    BuildScene(s);
    s.device->SetRenderThreads(threads);
    std::vector<PickResult> results;
    for (int y = 4; y < 64; y += 8)
        for (int x = 4; x < 96; x += 8) {
            RefPtr<IDirect3DRMPickedArray> picks;
            EXPECT_EQ(s.viewport->Pick(x, y, picks.Put()), D3DRM_OK);
            PickResult r;
            r.count = picks->GetSize();
            D3DRMPICKDESC desc;
            if (r.count > 0 && SUCCEEDED(picks->GetPick(0, nullptr, nullptr, &desc))) {
                r.face = desc.ulFaceIdx;
                r.position = desc.vPosition;
            }
            results.push_back(r);
        }
    return results;
}

TEST(ThreadedRender, TwoThreadsPickWhatOnePicks) {
    if (OneCore()) GTEST_SKIP() << kOneCore;
    const std::vector<PickResult> one = PickGrid(1);
    int hits = 0;
    for (const PickResult& r : one) hits += r.count > 0;
    EXPECT_GT(hits, 20);  // the grid crosses the sphere and the quads
    EXPECT_TRUE(PickGrid(2) == one);
}

}  // namespace

// Seen from inside a sphere with culling off, every triangle is a back face:
// two threads (which bin triangles in screen order) must draw them all
// as one thread does.
TEST(ThreadedRender, BackFacesWithoutCullingMatchOneThread) {
    if (OneCore()) GTEST_SKIP() << kOneCore;
    std::vector<std::uint32_t> images[2];
    for (int threads = 1; threads <= 2; ++threads) {
        Stage s(96, 64);
        RefPtr<IDirect3DRMMeshBuilder> ball = s.Sphere(3, 120, 120);
        s.Frame()->AddVisual(ball.Get());
        s.Light(s.root.Get(), D3DRMLIGHT_AMBIENT, 1, 1, 1);
        s.device->SetQuality(D3DRMRENDER_GOURAUD);
        s.device->SetRenderThreads(threads);
        RefPtr<IDirect3DDevice> d3d;
        ASSERT_EQ(s.device->GetDirect3DDevice(d3d.Put()), D3DRM_OK);
        d3d->States().Set(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        d3d->States().locked[D3DRENDERSTATE_CULLMODE] = true;  // as the setup dialog leaves it
        s.Render();
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x) images[threads - 1].push_back(s.Pixel(x, y));
    }
    EXPECT_EQ(std::count(images[0].begin(), images[0].end(), 0xFF000000u), 0) << "the sphere fills the view";
    EXPECT_TRUE(images[1] == images[0]);
}
