// Scenes of many meshes on two threads, each owning a band of rows: every
// frame must be the single thread's, pixels and triangle count alike, while
// the camera moves (the bands follow the cost, meshes cross their edges and
// the near plane), while the camera stands still and meshes move under it
// (where each mesh lands is kept from frame to frame), and when most meshes
// reach every band (the renderer then draws runs of items instead, and later
// tries bands again). A scene whose faces all lie in a few rows is shared
// between the threads too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "Stage.h"
#include "engine/Device.h"
#include "engine/core/UsableCores.h"
#include "engine/raster/DeviceState.h"
#include "engine/raster/SceneRenderer.h"

namespace {

using stage::Stage;

constexpr int kWidth = 64, kHeight = 160;

// The same scene in two stages, one drawing on one thread, one on two.
struct Twins {
    Stage one{kWidth, kHeight}, two{kWidth, kHeight};
    std::vector<RefPtr<IDirect3DRMFrame>> frames[2];
    std::vector<RefPtr<IDirect3DRMMeshBuilder>> meshes[2];

    Twins(bool wide, DWORD quality) {
        two.device->SetRenderThreads(2);
        one.device->SetRenderThreads(1);
        std::mt19937 random(wide ? 7 : 3);
        std::uniform_real_distribution<float> unit(0, 1);
        for (Stage* s : {&one, &two}) {
            const int k = s == &one ? 0 : 1;
            random.seed(wide ? 7 : 3);
            s->device->SetQuality(quality);
            s->Light(s->root.Get(), D3DRMLIGHT_AMBIENT, 0.3f, 0.3f, 0.3f);
            RefPtr<IDirect3DRMFrame> lamp = s->Frame();
            s->Light(lamp.Get(), D3DRMLIGHT_DIRECTIONAL, 0.8f, 0.8f, 0.8f);
            for (int i = 0; i < 150; ++i) {
                RefPtr<IDirect3DRMFrame> f = s->Frame();
                const float size = wide ? 12.0f : 0.1f + 0.5f * unit(random);
                RefPtr<IDirect3DRMMeshBuilder> m =
                    i % 25 == 0 ? s->Sphere(0.6f, 8, 6) : s->Quad(-size, -size, size, size, 0, 2);
                m->SetColor(0xFF000000u | (static_cast<D3DCOLOR>(i) * 2654435761u & 0xFFFFFFu));
                f->AddVisual(m.Get());
                // Spheres near the eye cross the front plane.
                const float z = i % 25 == 0 ? 1.1f : 2 + 8 * unit(random);
                f->SetPosition(nullptr, 4 * unit(random) - 2, 12 * unit(random) - 6, z);
                f->SetOrientation(nullptr, unit(random) - 0.5f, unit(random) - 0.5f, 1, 0, 1, 0);
                frames[k].push_back(f);
                meshes[k].push_back(m);
            }
        }
    }

    // Renders both after moving their cameras alike (with `still`, only
    // every fourth frame, and every frame one mesh's frame and another mesh's
    // vertices jump to other rows); false on a difference.
    bool Frame(int n, bool still) {
        const int at = still ? n / 4 : n;
        for (int k = 0; k < 2; ++k) {
            Stage* s = k == 0 ? &one : &two;
            s->camera->SetPosition(nullptr, 0.3f * static_cast<float>(at % 7) - 1,
                                   0.4f * static_cast<float>(at % 11) - 2, -0.1f * static_cast<float>(at % 5));
            if (still) {
                const std::size_t i = static_cast<std::size_t>(n * 37 % 150);
                frames[k][i]->SetPosition(nullptr, 0, static_cast<float>(n * 53 % 120) / 10 - 6, 4);
                // Its vertices move, its frame does not: up, then back.
                meshes[k][static_cast<std::size_t>(n / 2 * 11 % 150)]->Translate(0, n % 2 ? -3.0f : 3.0f, 0);
            }
            s->Render();
        }
        EXPECT_EQ(two.device->GetTrianglesDrawn(), one.device->GetTrianglesDrawn()) << "frame " << n;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (two.Pixel(x, y) != one.Pixel(x, y)) {
                    ADD_FAILURE() << "frame " << n << " differs first at (" << x << ", " << y << ")";
                    return false;
                }
        return true;
    }
};

TEST(RowSplit, EveryFrameIsTheSingleThreads) {
    if (cores::Usable() < 2) GTEST_SKIP() << "one core: two threads run as one";
    const struct {
        const char* name;
        bool wide, still;
        DWORD quality;
    } kCases[] = {
        {"small meshes, flat", false, false, D3DRMRENDER_FLAT},
        {"small meshes, gouraud", false, false, D3DRMRENDER_GOURAUD},
        {"small meshes moving under a still camera", false, true, D3DRMRENDER_FLAT},
        // Every mesh reaches every band: drawn as runs of items, with bands
        // tried again now and then.
        {"meshes over the whole view", true, false, D3DRMRENDER_FLAT},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Twins twins(c.wide, c.quality);
        for (int n = 0; n < 40; ++n)
            if (!twins.Frame(n, c.still)) break;
    }
}

// Many meshes seen almost edge-on lie in one strip of rows, which no cut of
// the view into bands can share: the bands would leave one thread all the
// work (and, judged by time spread evenly over a band, moved their edge
// back and forth over the strip from frame to frame).
TEST(RowSplit, FacesInAFewRowsAreSharedByTheThreads) {
    if (cores::Usable() < 2) GTEST_SKIP() << "one core: two threads run as one";
    Stage s(kWidth, kHeight);
    s.device->SetRenderThreads(2);
    s.Light(s.root.Get(), D3DRMLIGHT_AMBIENT, 1, 1, 1);
    std::vector<RefPtr<IDirect3DRMFrame>> frames;
    for (int i = 0; i < 150; ++i) {
        RefPtr<IDirect3DRMFrame> f = s.Frame();
        RefPtr<IDirect3DRMMeshBuilder> m = s.Quad(-0.05f, -0.03f, 0.05f, 0.03f, 0);
        f->AddVisual(m.Get());
        // Four rows below the middle of the view, the middle of a strip.
        const float z = 3 + 0.01f * static_cast<float>(i);
        f->SetPosition(nullptr, 0.02f * static_cast<float>(i % 50) - 0.5f, -0.0625f * z, z);
        frames.push_back(f);
    }
    const raster::SceneRenderer& renderer = *s.device->State().renderer;
    // The split follows the processor time each strip took, so a frame whose
    // time was disturbed (the machine busy elsewhere) may leave one share
    // empty once; the fault this guards against left one empty every frame.
    int shared = 0;
    for (int n = 0; n < 12; ++n) {
        s.Render();
        if (n == 0) {
            int top = kHeight, bottom = -1;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    if (s.Pixel(x, y) != s.Pixel(0, 0)) top = std::min(top, y), bottom = std::max(bottom, y);
            ASSERT_GE(bottom, top) << "nothing drawn";
            ASSERT_EQ(top / 8, bottom / 8) << "rows " << top << " to " << bottom << " are not one strip";
        }
        if (n < 4) continue;
        const std::vector<std::uint64_t>& drawn = renderer.TrianglesByThread();
        ASSERT_EQ(drawn.size(), 2u);
        shared += drawn[0] > 0 && drawn[1] > 0;
    }
    EXPECT_GE(shared, 6) << "of 8 frames, both threads drew in only " << shared;
}

}  // namespace
