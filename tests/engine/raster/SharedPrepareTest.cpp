// With many meshes, several threads make the meshes ready to draw from the
// second frame on (each mesh's cache found in the last frame); meshes with
// materials, textures, a frame's colour, a shared builder or an edit since
// the last frame must come out as they do on one thread, frame after frame.
#include <gtest/gtest.h>

#include <vector>

#include "Stage.h"

namespace {

using stage::Stage;

// Holds one stage full of quads, built the same way for any thread count so that two crowds can be
// compared pixel for pixel; quads keeps every builder made, in creation order, but not the frames.
struct Crowd {
    Stage s{64, 48};
    std::vector<RefPtr<IDirect3DRMMeshBuilder>> quads;

    Crowd(int threads, D3DRMRENDERQUALITY quality, bool sphere) {
        s.device->SetQuality(quality);
        s.device->SetRenderThreads(threads);
        s.device->SetDither(0);
        s.Light(s.root.Get(), D3DRMLIGHT_AMBIENT, 0.3f, 0.3f, 0.3f);
        RefPtr<IDirect3DRMFrame> sun = s.Frame();
        sun->SetOrientation(nullptr, 0.3f, -0.4f, 1, 0, 1, 0);
        s.Light(sun.Get(), D3DRMLIGHT_DIRECTIONAL, 0.8f, 0.8f, 0.8f);
        RefPtr<IDirect3DRMTexture> texture =
            RefPtr<IDirect3DRMTexture>::Adopt(new IDirect3DRMTexture(stage::Checker(4, 4, 2, 0xFF2040C0u, 0xFFC0C020u)));
        // Each frame with i % 50 == 49 (14 in all) reuses the previous builder instead of making
        // one, so quads ends with 686 builders and quads[123] and quads[400] both exist.
        for (int i = 0; i < 700; ++i) {
            RefPtr<IDirect3DRMFrame> f = s.Frame();
            // Positions cycle with different periods: i % 29 spreads x over -3 to 3, i % 17
            // spreads y over -2 to 2, and i % 13 sets depth from 6 to 8.4, so quads at different
            // depths overlap.
            f->SetPosition(nullptr, static_cast<float>(i % 29) / 29.0f * 6 - 3,
                           static_cast<float>(i % 17) / 17.0f * 4 - 2, 6 + static_cast<float>(i % 13) * 0.2f);
            if (i % 50 == 49) {
                f->AddVisual(quads.back().Get());  // the same builder on two frames
                continue;
            }
            RefPtr<IDirect3DRMMeshBuilder> q = s.Quad(-0.3f, -0.3f, 0.3f, 0.3f, 0, 1 + i % 3);
            q->SetColor(0xFF000000u | (static_cast<D3DCOLOR>(i) * 2654435761u & 0xFFFFFFu));
            // Materials, the texture and frame colours repeat every 3, 7 and 11 frames, so i = 21
            // gets a material and the texture, and i = 231 gets all three.
            if (i % 3 == 0) {
                RefPtr<IDirect3DRMMaterial> m;
                s.rm->CreateMaterial(static_cast<float>(i % 5) * 4, m.Put());
                m->SetEmissive(static_cast<float>(i % 4) * 0.1f, 0, static_cast<float>(i % 7) * 0.05f);
                m->SetSpecular(0.5f, 0.5f, 0.5f);
                q->SetMaterial(m.Get());
            }
            if (i % 7 == 0) q->SetTexture(texture.Get());
            if (i % 11 == 0) {
                f->SetMaterialMode(D3DRMMATERIAL_FROMFRAME);
                f->SetColorRGB(0.2f, 0.9f, static_cast<float>(i % 3) * 0.4f);
            }
            f->AddVisual(q.Get());
            quads.push_back(q);
            if (i == 350 && sphere) {
                RefPtr<IDirect3DRMFrame> g = s.Frame();
                g->SetPosition(nullptr, 0.5f, -0.3f, 7);
                g->AddVisual(s.Sphere(1.2f, 64, 32).Get());  // over 2,000 vertices
            }
        }
    }

    // Returns the 64 by 48 pixels row by row with the triangle count appended last, so one vector
    // comparison checks both and back() is the count.
    std::vector<std::uint32_t> Render() {
        s.Render();
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) pixels.push_back(s.Pixel(x, y));
        pixels.push_back(static_cast<std::uint32_t>(s.device->GetTrianglesDrawn()));
        return pixels;
    }
};

TEST(SharedPrepare, EveryFrameMatchesOneThread) {
    const struct {
        D3DRMRENDERQUALITY quality;
        bool sphere;
    } cases[] = {{D3DRMRENDER_GOURAUD, false}, {D3DRMRENDER_FLAT, false}, {D3DRMRENDER_GOURAUD, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << (c.sphere ? " with" : " without") << " sphere");
        // Each case builds a fresh pair that differs only in drawing on one thread or on two.
        Crowd one(1, c.quality, c.sphere), two(2, c.quality, c.sphere);
        // Frames 0 and 1 render unchanged; the edits come before frame 2 and the quality switch
        // before frame 3, each applied to both crowds alike so that they stay comparable.
        for (int frame = 0; frame < 4; ++frame) {
            SCOPED_TRACE(testing::Message() << "frame " << frame);
            if (frame == 2)
                for (Crowd* crowd : {&one, &two}) {
                    // An edit between frames: that mesh's cache is rebuilt.
                    crowd->quads[123]->SetColor(0xFFFFFFFFu);
                    crowd->quads[400]->Translate(0.1f, 0, 0);
                }
            // The picture must still match one thread after a change of quality between frames.
            if (frame == 3)
                for (Crowd* crowd : {&one, &two}) crowd->s.device->SetQuality(D3DRMRENDER_FLAT);
            const std::vector<std::uint32_t> a = one.Render(), b = two.Render();
            EXPECT_TRUE(a == b);
            // Rules out two matching but nearly empty pictures: each frame must draw more than 500
            // triangles.
            EXPECT_GT(a.back(), 500u);
        }
    }
}

}  // namespace
