// Rendering, picking and merged boxes see the same frames: a deep chain of
// frames used as visuals is drawn, picked and boxed alike, and all three
// stop at the same depth.
#include <gtest/gtest.h>

#include "Stage.h"

namespace {

using stage::Stage;

struct Seen {
    bool drawn, picked, boxed;
    DWORD pathLength;
    D3DRMBOX box;
};

// root / holder, then `links` frames each shown as a visual of the one
// before (no parent of their own), each moved 0.01 along x; the last shows a
// white quad 5 units ahead.
Seen ThroughChain(int links) {
    Stage s(32, 32);
    RefPtr<IDirect3DRMFrame> holder = s.Frame();
    RefPtr<IDirect3DRMFrame> last = holder;
    for (int i = 0; i < links; ++i) {
        RefPtr<IDirect3DRMFrame> link;
        EXPECT_EQ(s.rm->CreateFrame(nullptr, link.Put()), D3DRM_OK);
        EXPECT_EQ(link->SetPosition(nullptr, 0.01f, 0, 0), D3DRM_OK);
        EXPECT_EQ(last->AddVisual(link.Get()), D3DRM_OK);
        last = link;
    }
    RefPtr<IDirect3DRMMeshBuilder> quad = s.Quad(-1, -1, 1, 1, 5);
    quad->SetColor(0xFFFFFFFFu);
    EXPECT_EQ(last->AddVisual(quad.Get()), D3DRM_OK);
    s.device->SetQuality(D3DRMRENDER_UNLITFLAT);
    s.Render();

    Seen seen{};
    seen.drawn = s.Pixel(16, 16) == 0xFFFFFFFFu;
    RefPtr<IDirect3DRMPickedArray> picks;
    EXPECT_EQ(s.viewport->Pick(16, 16, picks.Put()), D3DRM_OK);
    seen.picked = picks->GetSize() == 1;
    if (seen.picked) {
        RefPtr<IDirect3DRMFrameArray> path;
        EXPECT_EQ(picks->GetPick(0, nullptr, path.Put(), nullptr), D3DRM_OK);
        seen.pathLength = path->GetSize();
    }
    RefPtr<IDirect3DRMMeshBuilder> merged;
    EXPECT_EQ(s.rm->CreateMeshBuilder(merged.Put()), D3DRM_OK);
    EXPECT_EQ(merged->AddFrame(holder.Get()), D3DRM_OK);
    EXPECT_EQ(merged->GetBox(&seen.box), D3DRM_OK);
    seen.boxed = seen.box.max.x > seen.box.min.x;
    return seen;
}

TEST(SceneWalk, DeepChainOfFramesAsVisualsIsDrawnPickedAndBoxedAlike) {
    const Seen seen = ThroughChain(40);
    EXPECT_TRUE(seen.drawn);
    ASSERT_TRUE(seen.picked);
    EXPECT_EQ(seen.pathLength, 42u);  // root, holder and every link
    ASSERT_TRUE(seen.boxed);
    EXPECT_NEAR(seen.box.min.x, -0.6f, 1e-4);
    EXPECT_NEAR(seen.box.max.x, 1.4f, 1e-4);
}

TEST(SceneWalk, ChainBeyondTheDepthLimitIsLeftOutByAll) {
    const Seen seen = ThroughChain(5000);
    EXPECT_FALSE(seen.drawn);
    EXPECT_FALSE(seen.picked);
    EXPECT_FALSE(seen.boxed);
}

}  // namespace
