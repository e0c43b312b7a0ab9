// Scenes of many meshes are drawn in batches and runs: the image must not
// depend on where the batches break or on the number of threads, and meshes
// must land in scene order (a later mesh at equal depth wins).
#include <gtest/gtest.h>

#include <vector>

#include "Stage.h"

namespace {

using stage::Stage;

struct Frame {
    std::vector<std::uint32_t> pixels;
    DWORD triangles = 0;
};

// 4,200 small quads, each on its own frame, overlapping at varying depths,
// every tenth behind the camera, with a large sphere (when asked) in the
// middle of the scene order; the first and the last quad cover the same spot
// at the same depth in different colours.
Frame RenderCrowd(int threads, D3DRMRENDERQUALITY quality, bool sphere) {
    Stage s(64, 48);
    s.device->SetQuality(quality);
    s.device->SetRenderThreads(threads);
    s.device->SetDither(0);
    s.Light(s.root.Get(), D3DRMLIGHT_AMBIENT, 0.6f, 0.6f, 0.6f);
    auto addQuad = [&](float x, float y, float z, D3DCOLOR color) {
        RefPtr<IDirect3DRMFrame> f = s.Frame();
        RefPtr<IDirect3DRMMeshBuilder> q = s.Quad(-0.3f, -0.3f, 0.3f, 0.3f, 0);
        q->SetColor(color);
        f->AddVisual(q.Get());
        f->SetPosition(nullptr, x, y, z);
    };
    addQuad(-1.5f, 1, 6, 0xFFFF0000u);
    for (int i = 1; i < 4199; ++i) {
        if (i == 2100 && sphere) {
            RefPtr<IDirect3DRMFrame> f = s.Frame();
            RefPtr<IDirect3DRMMeshBuilder> ball = s.Sphere(1.2f, 64, 32);  // over 2,000 vertices
            f->AddVisual(ball.Get());
            f->SetPosition(nullptr, 0.5f, -0.3f, 7);
        }
        const float x = static_cast<float>(i % 37) / 37.0f * 6 - 3;
        const float y = static_cast<float>(i % 23) / 23.0f * 4 - 2;
        addQuad(x, y, (i % 10 == 5 ? -1.0f : 1.0f) * (6.5f + static_cast<float>(i % 11) * 0.3f),
                0xFF000000u | static_cast<D3DCOLOR>(i * 2654435761u & 0xFFFFFFu));
    }
    addQuad(-1.5f, 1, 6, 0xFF00FF00u);
    s.Render();
    Frame out;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) out.pixels.push_back(s.Pixel(x, y));
    out.triangles = s.device->GetTrianglesDrawn();
    return out;
}

// Gouraud and flat shading take different paths on several threads, and a
// batch of small meshes alone is placed by the threads themselves.
TEST(ManyMeshes, BatchesAndThreadsDoNotChangeTheImage) {
    const struct {
        D3DRMRENDERQUALITY quality;
        bool sphere;
    } cases[] = {{D3DRMRENDER_GOURAUD, true}, {D3DRMRENDER_FLAT, true}, {D3DRMRENDER_FLAT, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << (c.sphere ? " with" : " without") << " sphere");
        const Frame one = RenderCrowd(1, c.quality, c.sphere), two = RenderCrowd(2, c.quality, c.sphere);
        EXPECT_TRUE(one.pixels == two.pixels);
        EXPECT_EQ(one.triangles, two.triangles);
        EXPECT_GT(one.triangles, 1000u);
        // The last quad, drawn over the first at the same depth, shows: the
        // ambient light makes its green 0.6 of full.
        const std::uint32_t spot = one.pixels[static_cast<std::size_t>(16) * 64 + 20];
        EXPECT_EQ(spot & 0xFF0000u, 0u);
        EXPECT_GT(spot & 0x00FF00u, 0x008000u);
    }
}

}  // namespace
