// The step controller: what each keypad key does to the camera, the camera
// step, and the controller's table operations.
#include <cmath>
#include <vector>

#include "NavFixture.h"
#include "move/NavKeys.h"
#include "move/TSampleStepCtrl.h"

namespace {

constexpr float kDeg = 0.017453292f;

struct KeyCase {
    const char* what;
    std::uint16_t key;
    D3DVECTOR move;      // position change, in the camera's (= root's) axes
    D3DVECTOR dir, up;   // axes after the key
};

// The camera starts at the origin with root's axes; one key each.
const KeyCase kKeyCases[] = {
    {"Numpad 0 cruises forward", VK_NUMPAD0, {0, 0, 1}, {0, 0, 1}, {0, 1, 0}},
    {"Numpad . cruises back", VK_DECIMAL, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}},
    {"Numpad 3 slides +x", VK_NUMPAD3, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {"Numpad 1 slides -x", VK_NUMPAD1, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {"Numpad - slides up", VK_SUBTRACT, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}},
    {"Numpad + slides down", VK_ADD, {0, -1, 0}, {0, 0, 1}, {0, 1, 0}},
    // Left-handed turns: +angle about x takes +z towards -y.
    {"Numpad 8 pitches forward", VK_NUMPAD8, {0, 0, 0}, {0, -std::sin(kDeg), std::cos(kDeg)},
     {0, std::cos(kDeg), std::sin(kDeg)}},
    {"Numpad 2 pitches back", VK_NUMPAD2, {0, 0, 0}, {0, std::sin(kDeg), std::cos(kDeg)},
     {0, std::cos(kDeg), -std::sin(kDeg)}},
    {"Numpad 4 turns left", VK_NUMPAD4, {0, 0, 0}, {-std::sin(kDeg), 0, std::cos(kDeg)}, {0, 1, 0}},
    {"Numpad 6 turns right", VK_NUMPAD6, {0, 0, 0}, {std::sin(kDeg), 0, std::cos(kDeg)}, {0, 1, 0}},
    {"Numpad 7 banks left", VK_NUMPAD7, {0, 0, 0}, {0, 0, 1}, {-std::sin(kDeg), std::cos(kDeg), 0}},
    {"Numpad 9 banks right", VK_NUMPAD9, {0, 0, 0}, {0, 0, 1}, {std::sin(kDeg), std::cos(kDeg), 0}},
};

}  // namespace

TEST_F(NavTest, EachKeypadKeyMovesTheFrameInItsOwnAxes) {
    for (const KeyCase& c : kKeyCases) {
        ResetCamera();
        TSampleStepCtrl ctrl;
        ctrl.SetFrame(camera.Get());
        EXPECT_TRUE(Press(ctrl, c.key)) << c.what;
        ExpectNear(Position(), c.move, c.what);
        auto [dir, up] = Orientation();
        ExpectNear(dir, c.dir, c.what);
        ExpectNear(up, c.up, c.what);
    }
}

TEST_F(NavTest, MovesFollowTheFramesOwnAxesNotItsParents) {
    // Turned 90 degrees about y: the camera's +z is root's +x.
    camera->AddRotation(D3DRMCOMBINE_REPLACE, 0, 1, 0, 3.14159265f / 2);
    camera->SetPosition(root.Get(), 5, 0, 0);
    TSampleStepCtrl ctrl;
    ctrl.SetFrame(camera.Get());
    Press(ctrl, VK_NUMPAD0);
    ExpectNear(Position(), {6, 0, 0}, "cruise along the turned z axis");
    Press(ctrl, VK_NUMPAD3);
    ExpectNear(Position(), {6, 0, -1}, "slide along the turned x axis");
}

TEST_F(NavTest, KeysFireOnlyWithoutModifiersAndOnKeyDown) {
    TSampleStepCtrl ctrl;
    ctrl.SetFrame(camera.Get());
    const struct {
        const char* what;
        TShiftState shift;
        std::int32_t msg;
        std::uint32_t lParam;
    } kCases[] = {
        {"Shift", ssShift, WM_KEYDOWN, 1},
        {"Ctrl", ssCtrl, WM_KEYDOWN, 1},
        {"Alt", 0, WM_KEYDOWN, 1 | KF_ALTDOWN_LPARAM},
        {"key up", 0, WM_KEYUP, 1},
    };
    for (const auto& c : kCases)
        for (const TNavKey& k : kNavKeys) {
            TMessage m{c.msg, k.key, c.lParam, 0};
            for (auto& [name, r] : ctrl.Actions())
                EXPECT_FALSE(MatchBinding(*r, m, c.shift)) << c.what << " " << k.name;
        }
    // Keys of the main block with the same meaning do nothing either.
    EXPECT_FALSE(Press(ctrl, '0'));
    EXPECT_FALSE(Press(ctrl, 190));  // the main "." key
    ExpectNear(Position(), {0, 0, 0}, "nothing moved");
}

TEST_F(NavTest, CameraStepScalesAndReversesTheTranslationsOnly) {
    const struct {
        float speed;
        D3DVECTOR afterCruise;  // Numpad 0
        D3DVECTOR afterSlide;   // then Numpad 3
        D3DVECTOR afterUp;      // then Numpad -
    } kCases[] = {
        {2.5f, {0, 0, 2.5f}, {2.5f, 0, 2.5f}, {2.5f, 2.5f, 2.5f}},
        {-1.0f, {0, 0, -1}, {-1, 0, -1}, {-1, -1, -1}},
    };
    for (const auto& c : kCases) {
        ResetCamera();
        TSampleStepCtrl ctrl;
        ctrl.SetFrame(camera.Get());
        ctrl.SetSpeed(c.speed);
        Press(ctrl, VK_NUMPAD0);
        ExpectNear(Position(), c.afterCruise, "cruise");
        Press(ctrl, VK_NUMPAD3);
        ExpectNear(Position(), c.afterSlide, "slide");
        Press(ctrl, VK_SUBTRACT);
        ExpectNear(Position(), c.afterUp, "up");
        // The opposite keys take the same step back.
        Press(ctrl, VK_DECIMAL);
        Press(ctrl, VK_NUMPAD1);
        Press(ctrl, VK_ADD);
        ExpectNear(Position(), {0, 0, 0}, "back home");
        // Turns keep their degree, limits their first value.
        EXPECT_FLOAT_EQ(ctrl.Action("TurnR")->Step, kDeg);
        EXPECT_FLOAT_EQ(ctrl.Action("CruiseFwd")->Limit, 10.0f);
    }
}

TEST_F(NavTest, TableOperations) {
    TSampleStepCtrl ctrl;
    std::vector<std::string> names;
    for (auto& [name, r] : ctrl.Actions()) names.push_back(name);
    std::vector<std::string> table;
    for (const TNavKey& k : kNavKeys) table.push_back(k.name);
    EXPECT_EQ(names, table);

    // Attach hands the records over in table order; later actions are not.
    std::vector<TCtrl*> bound;
    ctrl.Attach([&](TCtrl* c) { bound.push_back(c); });
    ASSERT_EQ(bound.size(), 12u);
    EXPECT_EQ(bound.front(), ctrl.Action("CruiseFwd"));
    EXPECT_EQ(bound.back(), ctrl.Action("BankR"));

    // Redefining keeps the record and its frame; Limit follows the step.
    ctrl.SetFrame(camera.Get());
    TCtrl* cruise = ctrl.Action("CruiseFwd");
    ctrl.AddAction("CruiseFwd", 3, StepHSlide, WM_KEYDOWN, 'W', ssCtrl);
    EXPECT_EQ(ctrl.Action("CruiseFwd"), cruise);
    EXPECT_EQ(cruise->Frame, camera.Get());
    EXPECT_FLOAT_EQ(cruise->Limit, 30);
    EXPECT_EQ(cruise->Key, 'W');
    ctrl.AddAction("Extra", 1, StepCruise, WM_KEYDOWN, 'E', 0);
    EXPECT_EQ(ctrl.Action("Extra")->Frame, nullptr);
    EXPECT_EQ(bound.size(), 12u);

    ctrl.SetStep("Nowhere", 5);
    ctrl.SetLimit("CruiseBck", 7);
    EXPECT_FLOAT_EQ(ctrl.Action("CruiseBck")->Limit, 7);
    ctrl.SetStep("CruiseBck", 2);
    EXPECT_FLOAT_EQ(ctrl.Action("CruiseBck")->Limit, 7);
}

TEST_F(NavTest, ActionsNeedAFrameAndIgnoreMouseMoves) {
    TSampleStepCtrl ctrl;
    EXPECT_TRUE(Press(ctrl, VK_NUMPAD0));  // no frame yet: nothing to move, no crash
    StepCruise(nullptr);
    ctrl.SetFrame(camera.Get());
    ctrl.AddAction("Drag", 1, StepCruise, WM_MOUSEMOVE, 0, ssLeft);
    ctrl.SetFrame(camera.Get());
    StepCruise(ctrl.Action("Drag"));
    ExpectNear(Position(), {0, 0, 0}, "mouse move ignored");
    ctrl.AddAction("Click", 1, StepCruise, WM_LBUTTONDOWN, 0, ssLeft);
    ctrl.SetFrame(camera.Get());
    StepCruise(ctrl.Action("Click"));
    ExpectNear(Position(), {0, 0, 1}, "other mouse messages act");
}
