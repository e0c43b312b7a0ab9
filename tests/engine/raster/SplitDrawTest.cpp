// Scenes of many meshes drawn as one run per thread and merged by depth:
// the frame must be the one a single thread draws, where later meshes win
// ties at equal depth, and depth states under which a merge by depth would
// differ must not be drawn that way.
#include <gtest/gtest.h>

#include <vector>

#include "Stage.h"
#include "engine/Direct3DDevice.h"
#include "engine/core/UsableCores.h"

namespace {

using stage::Stage;

constexpr int kWidth = 48, kHeight = 32;
constexpr D3DCOLOR kFirst = 0xFFFF0000u, kSecond = 0xFF0000FFu, kBehind = 0xFF00FF00u;

// 200 quads on frames of their own, in scene order: 100 in the first colour
// over a grid; then, in the second colour, the same 100 at the same places
// and depths (so each pair ties exactly), except that every fourth lies
// further away.
std::vector<std::uint32_t> RenderTies(int threads, DWORD lockedZFunc = 0) {
    Stage s(kWidth, kHeight);
    s.device->SetRenderThreads(threads);
    s.device->SetDither(0);
    s.Light(s.root.Get(), D3DRMLIGHT_AMBIENT, 1, 1, 1);
    if (lockedZFunc) {
        RefPtr<IDirect3DDevice> d3d;
        EXPECT_EQ(s.device->GetDirect3DDevice(d3d.Put()), D3DRM_OK);
        d3d->States().Set(D3DRENDERSTATE_ZFUNC, lockedZFunc);
        d3d->States().Override(D3DRENDERSTATE_ZFUNC, true);
    }
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 100; ++i) {
            RefPtr<IDirect3DRMFrame> f = s.Frame();
            RefPtr<IDirect3DRMMeshBuilder> q = s.Quad(-0.2f, -0.2f, 0.2f, 0.2f, 0);
            const bool behind = pass == 1 && i % 4 == 0;
            q->SetColor(pass == 0 ? kFirst : behind ? kBehind : kSecond);
            f->AddVisual(q.Get());
            f->SetPosition(nullptr, -2.2f + 0.45f * static_cast<float>(i % 10),
                           -1.5f + 0.33f * static_cast<float>(i / 10), behind ? 5.5f : 5.0f);
        }
    s.Render();
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) pixels.push_back(s.Pixel(x, y));
    return pixels;
}

int Count(const std::vector<std::uint32_t>& pixels, D3DCOLOR color) {
    int n = 0;
    for (std::uint32_t p : pixels) n += (p & 0xFFFFFFu) == (color & 0xFFFFFFu);
    return n;
}

TEST(SplitDraw, EqualDepthAcrossThreadsKeepsSceneOrder) {
    if (cores::Usable() < 2) GTEST_SKIP() << "one core: two threads run as one";
    const std::vector<std::uint32_t> one = RenderTies(1);
    // The second colour wins every tie; the first shows where the second's
    // copy went behind it.
    ASSERT_GT(Count(one, kSecond), 0);
    ASSERT_GT(Count(one, kFirst), 0);
    EXPECT_TRUE(RenderTies(2) == one);
}

// 120 quads, the first half near the top and the second near the bottom
// of a tall view, on its left in the first frame and on its right in the
// second: the second frame's clear must still reach every pixel the first
// drew, whichever thread drew or merged it.
std::vector<std::uint32_t> RenderMoved(int threads, bool twice) {
    constexpr int kTall = 128;
    Stage s(kWidth, kTall);
    s.device->SetRenderThreads(threads);
    s.Light(s.root.Get(), D3DRMLIGHT_AMBIENT, 1, 1, 1);
    std::vector<RefPtr<IDirect3DRMFrame>> frames;
    auto place = [&](float side) {
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const float row = static_cast<float>(i % 60 / 10) * 0.1f;
            frames[i]->SetPosition(nullptr, side * (0.6f + 0.1f * static_cast<float>(i % 10)),
                                   i < 60 ? 4.0f - row : -4.0f + row, 5.0f);
        }
    };
    for (int i = 0; i < 120; ++i) {
        frames.push_back(s.Frame());
        RefPtr<IDirect3DRMMeshBuilder> q = s.Quad(-0.15f, -0.15f, 0.15f, 0.15f, 0);
        q->SetColor(0xFF000000u | static_cast<D3DCOLOR>(i * 2654435761u & 0xFFFFFFu));
        frames.back()->AddVisual(q.Get());
    }
    if (twice) {
        place(-1);
        s.Render();
    }
    place(1);
    s.Render();
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < kTall; ++y)
        for (int x = 0; x < kWidth; ++x) pixels.push_back(s.Pixel(x, y));
    return pixels;
}

TEST(SplitDraw, SecondFrameClearsWhatTheFirstDrew) {
    if (cores::Usable() < 2) GTEST_SKIP() << "one core: two threads run as one";
    EXPECT_TRUE(RenderMoved(2, true) == RenderMoved(1, false));
}

// Under these tests a later run's pixel does not simply win by "<=": the
// threads must draw in scene order over one surface.
TEST(SplitDraw, OtherDepthTestsDrawAsOneThread) {
    if (cores::Usable() < 2) GTEST_SKIP() << "one core: two threads run as one";
    const struct {
        const char* name;
        DWORD zFunc;
    } kTests[] = {{"always", D3DCMP_ALWAYS}, {"less", D3DCMP_LESS}};
    for (const auto& test : kTests) {
        SCOPED_TRACE(test.name);
        const std::vector<std::uint32_t> one = RenderTies(1, test.zFunc);
        EXPECT_TRUE(RenderTies(2, test.zFunc) == one);
    }
}

}  // namespace
