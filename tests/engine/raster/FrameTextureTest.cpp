// A frame's texture reaches the faces it shows the way its colour does:
// under FROMFRAME it replaces the faces' textures, FROMPARENT frames below
// inherit it, FROMMESH frames go back to the faces' own.
#include <gtest/gtest.h>

#include "Stage.h"

namespace {

using stage::Stage;

constexpr std::uint32_t kFaceRed = 0xFFFF0000u, kFrameGreen = 0xFF00FF00u, kFrameBlue = 0xFF0000FFu;

RefPtr<IDirect3DRMTexture> Solid(std::uint32_t color) {
    return RefPtr<IDirect3DRMTexture>::Adopt(new IDirect3DRMTexture(stage::Checker(4, 4, 4, color, color)));
}

TEST(FrameTexture, FollowsTheFrameColourThroughMaterialModes) {
    // parent (under the root) holds holder, which shows a white quad whose
    // faces carry a red texture. Each case sets the two frames' modes and
    // textures; the centre pixel shows whose texture won.
    const struct {
        const char* name;
        D3DRMMATERIALMODE parentMode, holderMode;
        bool parentTexture, holderTexture;  // green on the parent, blue on the holder
        std::uint32_t expected;
    } kCases[] = {
        {"FROMMESH ignores the frame's texture", D3DRMMATERIAL_FROMMESH, D3DRMMATERIAL_FROMMESH, false, true,
         kFaceRed},
        {"FROMFRAME replaces the faces' texture", D3DRMMATERIAL_FROMMESH, D3DRMMATERIAL_FROMFRAME, false, true,
         kFrameBlue},
        {"FROMFRAME without a texture keeps the faces'", D3DRMMATERIAL_FROMMESH, D3DRMMATERIAL_FROMFRAME, false,
         false, kFaceRed},
        {"FROMPARENT inherits the parent's", D3DRMMATERIAL_FROMFRAME, D3DRMMATERIAL_FROMPARENT, true, true,
         kFrameGreen},
        {"FROMMESH below a FROMFRAME parent shows the faces'", D3DRMMATERIAL_FROMFRAME, D3DRMMATERIAL_FROMMESH,
         true, false, kFaceRed},
        {"the nearer FROMFRAME frame wins", D3DRMMATERIAL_FROMFRAME, D3DRMMATERIAL_FROMFRAME, true, true,
         kFrameBlue},
    };
    for (const auto& k : kCases) {
        Stage s(32, 32);
        RefPtr<IDirect3DRMFrame> parent = s.Frame();
        RefPtr<IDirect3DRMFrame> holder = s.Frame(parent.Get());
        RefPtr<IDirect3DRMMeshBuilder> quad = s.Quad(-1, -1, 1, 1, 2);
        quad->SetColor(0xFFFFFFFFu);
        ASSERT_EQ(quad->SetTexture(Solid(kFaceRed).Get()), D3DRM_OK);
        ASSERT_EQ(holder->AddVisual(quad.Get()), D3DRM_OK);
        ASSERT_EQ(parent->SetMaterialMode(k.parentMode), D3DRM_OK);
        ASSERT_EQ(holder->SetMaterialMode(k.holderMode), D3DRM_OK);
        if (k.parentTexture) {
            ASSERT_EQ(parent->SetTexture(Solid(kFrameGreen).Get()), D3DRM_OK);
        }
        if (k.holderTexture) {
            ASSERT_EQ(holder->SetTexture(Solid(kFrameBlue).Get()), D3DRM_OK);
        }
        s.device->SetQuality(D3DRMRENDER_UNLITFLAT);
        s.device->SetDither(0);
        s.Render();
        EXPECT_EQ(s.Pixel(16, 16), k.expected) << k.name;
    }
}

TEST(FrameTexture, IsModulatedByTheFrameColour) {
    Stage s(32, 32);
    RefPtr<IDirect3DRMFrame> holder = s.Frame();
    RefPtr<IDirect3DRMMeshBuilder> quad = s.Quad(-1, -1, 1, 1, 2);
    ASSERT_EQ(holder->AddVisual(quad.Get()), D3DRM_OK);
    ASSERT_EQ(holder->SetMaterialMode(D3DRMMATERIAL_FROMFRAME), D3DRM_OK);
    ASSERT_EQ(holder->SetColor(0xFF00FFFFu), D3DRM_OK);
    ASSERT_EQ(holder->SetTexture(Solid(0xFFFFFF00u).Get()), D3DRM_OK);
    s.device->SetQuality(D3DRMRENDER_UNLITFLAT);
    s.device->SetDither(0);
    s.Render();
    EXPECT_EQ(s.Pixel(16, 16), 0xFF00FF00u);  // cyan x yellow
}

}  // namespace
