// The fly controller: speeds that build up to a limit and stop on release,
// the Stay and Shake callbacks it hangs on its frame.
#include <cmath>

#include "NavFixture.h"
#include "error/ScriptedUi.h"
#include "move/FrameCallbacks.h"
#include "move/NavKeys.h"
#include "move/TSampleFlyCtrl.h"

namespace {

D3DVECTOR Velocity(IDirect3DRMFrame* f) {
    D3DVECTOR v{};
    f->GetVelocity(f, &v, 0);
    return v;
}

float AngularSpeed(IDirect3DRMFrame* f, D3DVECTOR* axis = nullptr) {
    D3DVECTOR a{};
    D3DVALUE theta = 0;
    f->GetRotation(f, &a, &theta);
    if (axis) *axis = a;
    return theta;
}

// Shake's clock, in days, set by the tests.
double gNow = 0;
double TestNow() { return gNow; }

// Shake on a clock that stands still, so that it never nudges.
void StillShakeClock() {
    ShakeState() = TShakeState{};
    ShakeState().Now = TestNow;
}

}  // namespace

TEST_F(NavTest, FlyTableIsASetAndAStopActionPerKey) {
    TSampleFlyCtrl ctrl;
    ASSERT_EQ(ctrl.Actions().size(), 24u);
    EXPECT_EQ(ctrl.Actions()[0].first, "SetCruiseFwd");
    EXPECT_EQ(ctrl.Actions()[1].first, "StpCruiseFwd");
    EXPECT_EQ(ctrl.Actions()[23].first, "StpBankR");
    const TCtrl* stop = ctrl.Action("StpTurnL");
    EXPECT_EQ(stop->Msg, WM_KEYUP);
    EXPECT_EQ(stop->Step, 0);
    EXPECT_EQ(stop->Limit, 0);
    EXPECT_FLOAT_EQ(ctrl.Action("SetCruiseBck")->Limit, -10);
}

TEST_F(NavTest, FlySpeedGrowsToTheLimitAndStopsOnRelease) {
    TSampleFlyCtrl ctrl;
    ctrl.SetFrame(camera.Get());
    for (int i = 0; i < 10; ++i) Press(ctrl, VK_NUMPAD0);
    EXPECT_FLOAT_EQ(Velocity(camera.Get()).z, 10);
    Press(ctrl, VK_NUMPAD0);
    EXPECT_FLOAT_EQ(Velocity(camera.Get()).z, 10) << "an eleventh press changes nothing";
    // Only the magnitude is limited: at full speed the opposite key does not brake.
    Press(ctrl, VK_DECIMAL);
    EXPECT_FLOAT_EQ(Velocity(camera.Get()).z, 10);
    // Other components build up on their own.
    Press(ctrl, VK_NUMPAD1);
    ExpectNear(Velocity(camera.Get()), {-1, 0, 10}, "slide added");
    // Releasing any translation key stops all translation.
    Press(ctrl, VK_SUBTRACT, 0, WM_KEYUP);
    ExpectNear(Velocity(camera.Get()), {0, 0, 0}, "stopped");
}

TEST_F(NavTest, FlyVelocityIsInTheFramesOwnAxes) {
    camera->AddRotation(D3DRMCOMBINE_REPLACE, 0, 1, 0, 3.14159265f / 2);
    AddBox(root.Get(), {-100, -100, -100}, {100, 100, 100});
    TSampleFlyCtrl ctrl;
    ctrl.SetFrame(camera.Get());
    StillShakeClock();
    Press(ctrl, VK_NUMPAD0);
    Press(ctrl, VK_NUMPAD0);
    rm->Move(1);
    ExpectNear(Position(), {2, 0, 0}, "flew along the turned z axis");
    ctrl.SetFrame(nullptr);
    ShakeState() = TShakeState{};
}

TEST_F(NavTest, FlyTurnsShareOneAxisAndStopOnRelease) {
    TSampleFlyCtrl ctrl;
    ctrl.SetFrame(camera.Get());
    for (int i = 0; i < 12; ++i) Press(ctrl, VK_NUMPAD6);
    EXPECT_NEAR(AngularSpeed(camera.Get()), 10 * kOneDegree, 1e-5) << "limited to 10 degrees a tick";
    // At the limit a pitch changes nothing, not even the axis.
    Press(ctrl, VK_NUMPAD2);
    D3DVECTOR axis{};
    EXPECT_NEAR(AngularSpeed(camera.Get(), &axis), 10 * kOneDegree, 1e-5);
    ExpectNear(axis, {0, 1, 0}, "still the turn axis");
    Press(ctrl, VK_NUMPAD4, 0, WM_KEYUP);
    EXPECT_EQ(AngularSpeed(camera.Get()), 0);
    Press(ctrl, VK_NUMPAD8);
    EXPECT_NEAR(AngularSpeed(camera.Get(), &axis), kOneDegree, 1e-6);
    ExpectNear(axis, {1, 0, 0}, "pitch axis");
    // A bank while pitching keeps the speed, adds its step and takes its axis.
    Press(ctrl, VK_NUMPAD7);
    EXPECT_NEAR(AngularSpeed(camera.Get(), &axis), 2 * kOneDegree, 1e-6);
    ExpectNear(axis, {0, 0, 1}, "bank axis takes over");
}

TEST_F(NavTest, StayPullsTheFrameBackOntoTheScenesBox) {
    AddBox(root.Get(), {-2, -1, 0}, {2, 1, 4});
    const struct {
        D3DVECTOR from, to;
    } kCases[] = {
        {{0, 0, 2}, {0, 0, 2}},      // inside: unchanged
        {{5, 0, 2}, {2, 0, 2}},      // one axis out
        {{-9, 7, -3}, {-2, 1, 0}},   // out on every axis, below and above
        {{0, 0, 4}, {0, 0, 4}},      // on the surface
    };
    for (const auto& c : kCases) {
        camera->SetPosition(root.Get(), c.from.x, c.from.y, c.from.z);
        Stay(camera.Get(), nullptr, 1);
        ExpectNear(Position(), c.to, "clamped");
    }
}

TEST_F(NavTest, StayWithoutABoxLeavesThePositionAlone) {
    // An empty scene, and a scene holding only a builder without vertices.
    RefPtr<IDirect3DRMMeshBuilder> empty;
    rm->CreateMeshBuilder(empty.Put());
    for (bool withEmptyBuilder : {false, true}) {
        if (withEmptyBuilder) root->AddVisual(empty.Get());
        camera->SetPosition(root.Get(), 7, -3, 12);
        Stay(camera.Get(), nullptr, 1);
        ExpectNear(Position(), {7, -3, 12}, withEmptyBuilder ? "empty builder" : "empty scene");
    }
}

TEST_F(NavTest, AFlyingFrameIsPulledBackAtTheNextTick) {
    AddBox(root.Get(), {-1, -1, -1}, {1, 1, 3});
    StillShakeClock();
    TSampleFlyCtrl ctrl;
    ctrl.SetFrame(camera.Get());
    for (int i = 0; i < 5; ++i) Press(ctrl, VK_NUMPAD0);
    rm->Move(1);
    ExpectNear(Position(), {0, 0, 3}, "on the box surface");

    // A new frame takes the callbacks; the old one flies free.
    RefPtr<IDirect3DRMFrame> other;
    rm->CreateFrame(root.Get(), other.Put());
    ctrl.SetFrame(other.Get());
    camera->SetPosition(root.Get(), 0, 0, 50);
    camera->SetVelocity(root.Get(), 0, 0, 0, 0);
    other->SetPosition(root.Get(), 0, 0, 50);
    rm->Move(1);
    ExpectNear(Position(), {0, 0, 50}, "old frame no longer held");
    D3DVECTOR p{};
    other->GetPosition(root.Get(), &p);
    ExpectNear(p, {0, 0, 3}, "new frame held");
    ctrl.SetFrame(nullptr);
    ShakeState() = TShakeState{};
}

TEST_F(NavTest, ShakeNudgesOnlyWhenTheMillisecondsPartReachesTen) {
    TShakeState& s = ShakeState();
    s = TShakeState{};
    s.Now = TestNow;
    constexpr double kMs = 1.0 / 86400000.0;
    gNow = 1000.5;
    const struct {
        double afterMs;  // since the previous call
        float y;         // camera's y after the call
    } kCalls[] = {
        {0, 0},        // first call: starts the clock, nothing elapsed
        {20, 0.5f},    // up
        {25, 0},       // down again
        {5, 0},        // under 10 ms: stays
        {1005, 0},     // a whole second plus 5 ms: stays
        {1010, 0.5f},  // a second and 10 ms: moves
    };
    for (const auto& c : kCalls) {
        gNow += c.afterMs * kMs;
        Shake(camera.Get(), nullptr, 1);
        EXPECT_NEAR(Position().y, c.y, 1e-5) << "after " << c.afterMs << " ms";
    }
    s = TShakeState{};
}

TEST_F(NavTest, FlyCallbackFailuresAreReportedAndStopTheChange) {
    ScriptedUi ui;
    TUi* previous = SetUi(&ui);
    RefPtr<IDirect3DRMFrame> a, b;
    rm->CreateFrame(root.Get(), a.Put());
    rm->CreateFrame(root.Get(), b.Put());
    TSampleFlyCtrl ctrl;
    ctrl.SetFrame(a.Get());
    EXPECT_TRUE(ui.asked.empty());

    const struct {
        D3DRMFRAMEMOVECALLBACK removed;  // taken off the old frame behind the controller's back
        const char* message;
    } kCases[] = {
        {Stay, "D3dMove (256): "},
        {Shake, "D3dMove (257): "},
    };
    for (const auto& c : kCases) {
        ui.asked.clear();
        ASSERT_TRUE(SUCCEEDED(a->DeleteMoveCallback(c.removed, nullptr)));
        ctrl.SetFrame(b.Get());
        ASSERT_EQ(ui.asked.size(), 1u) << c.message;
        EXPECT_EQ(ui.asked[0].text.rfind(c.message, 0), 0u) << ui.asked[0].text;
        EXPECT_EQ(ctrl.Frame(), a.Get()) << "nothing changed";
        EXPECT_EQ(ctrl.Action("SetCruiseFwd")->Frame, a.Get());
        a->AddMoveCallback(c.removed, nullptr);
    }
    ctrl.SetFrame(nullptr);
    SetUi(previous);
}
