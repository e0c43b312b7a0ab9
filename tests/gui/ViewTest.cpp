// The 3D view and its viewport: event translation and bindings, mouse
// routing, on-demand and idle rendering, driver and settings across device
// re-creation, device failure, projection, motion test, and a screen scale
// factor of 2.
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "d3dvcs/QtInput.h"
#include "d3dvcs/TD3dView.h"
#include "d3dvcs/TVport.h"
#include "engine/Direct3D.h"
#include "engine/Direct3DDevice.h"
#include "engine/Engine.h"
#include "error/ScriptedUi.h"

namespace {

// Each case is a Qt key plus modifiers and the code VirtualKeyOf must give for it. The keypad
// modifier moves digits into their own range: keypad 0 gives 96 against 48, so keypad 8 and 9 give
// 104 and 105. Keypad arrows keep the plain arrow codes, and Key_unknown gives 0.
TEST(QtInput, VirtualKeyCodes) {
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        // Shifted symbols map to the key that types them: Key_Exclam with Shift gives 49, the code
        // next after 48 for Key_0. The main keyboard's minus (189) and the keypad's minus (109)
        // stay apart.
        int vk;
    } kCases[] = {
        {Qt::Key_A, Qt::NoModifier, 65},          {Qt::Key_Z, Qt::ShiftModifier, 90},
        {Qt::Key_0, Qt::NoModifier, 48},          {Qt::Key_Exclam, Qt::ShiftModifier, 49},
        {Qt::Key_0, Qt::KeypadModifier, 96},      {Qt::Key_8, Qt::KeypadModifier, 104},
        {Qt::Key_9, Qt::KeypadModifier, 105},     {Qt::Key_Asterisk, Qt::KeypadModifier, 106},
        {Qt::Key_Plus, Qt::KeypadModifier, 107},  {Qt::Key_Minus, Qt::KeypadModifier, 109},
        {Qt::Key_Period, Qt::KeypadModifier, 110}, {Qt::Key_Slash, Qt::KeypadModifier, 111},
        {Qt::Key_Up, Qt::KeypadModifier, 38},     {Qt::Key_Left, Qt::NoModifier, 37},
        {Qt::Key_PageDown, Qt::NoModifier, 34},   {Qt::Key_F1, Qt::NoModifier, 112},
        {Qt::Key_F12, Qt::NoModifier, 123},       {Qt::Key_Escape, Qt::NoModifier, 27},
        {Qt::Key_Minus, Qt::NoModifier, 189},     {Qt::Key_Enter, Qt::KeypadModifier, 13},
        {Qt::Key_Space, Qt::NoModifier, 32},      {Qt::Key_unknown, Qt::NoModifier, 0},
    };
    // The key is streamed on failure so the failing case can be told apart.
    for (const auto& c : kCases) EXPECT_EQ(VirtualKeyOf(c.key, c.mods), c.vk) << c.key;
}

TEST(QtInput, MouseMessagesAndShiftStates) {
    // Buttons outside the left, middle and right set have no message number and give 0, as
    // BackButton shows.
    EXPECT_EQ(MouseMessageNumber(QEvent::MouseMove, Qt::NoButton), WM_MOUSEMOVE);
    EXPECT_EQ(MouseMessageNumber(QEvent::MouseButtonPress, Qt::LeftButton), WM_LBUTTONDOWN);
    EXPECT_EQ(MouseMessageNumber(QEvent::MouseButtonRelease, Qt::RightButton), WM_RBUTTONUP);
    EXPECT_EQ(MouseMessageNumber(QEvent::MouseButtonDblClick, Qt::RightButton), WM_RBUTTONDBLCLK);
    EXPECT_EQ(MouseMessageNumber(QEvent::MouseButtonPress, Qt::BackButton), 0);
    // MouseKeyFlags packs modifiers and buttons into one flag word, and MouseShiftState turns that
    // word back into shift-state bits.
    const std::uint32_t flags = MouseKeyFlags(Qt::ShiftModifier | Qt::ControlModifier,
                                              Qt::LeftButton | Qt::MiddleButton);
    EXPECT_EQ(flags, MK_SHIFT | MK_CONTROL | MK_LBUTTON | MK_MBUTTON);
    // The true second argument adds ssAlt, which is not in the flag word.
    EXPECT_EQ(MouseShiftState(flags, true), ssShift | ssCtrl | ssLeft | ssMiddle | ssAlt);
    // The true flag gives ssCtrl, and the Alt bit in the key lParam gives ssAlt. The false flag
    // adds nothing.
    EXPECT_EQ(KeyShiftState(false, true, KF_ALTDOWN_LPARAM), ssCtrl | ssAlt);
}

// Counts every Action a binding runs. Bindings built by KeyBinding point at CountAction, and SetUp
// zeroes the count.
int gActions = 0;
void CountAction(TCtrl*) { ++gActions; }

// Each test starts with a shown 320x240 view, a TVport and a device on the default driver.
// OnRedraw counts redraws. Events are processed before both counters go back to zero, so the first
// paint's redraw is not counted in any test.
class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = std::make_unique<TD3dView>();
        view->resize(320, 240);
        vport = new TVport(view.get());
        view->CreateDevice(nullptr);
        view->OnRedraw = [this](TD3dView*) { ++redraws; };
        view->show();
        QApplication::processEvents();
        gActions = 0;
        redraws = 0;
    }
    // Builds a WM_KEYDOWN binding for one key code and one exact shift state, whose action bumps
    // gActions.
    TCtrl KeyBinding(int vk, TShiftState shift = 0) {
        TCtrl c;
        c.Msg = WM_KEYDOWN;
        c.Key = static_cast<std::uint16_t>(vk);
        c.Shift = shift;
        c.Action = CountAction;
        return c;
    }
    std::unique_ptr<TD3dView> view;
    TVport* vport = nullptr;
    int redraws = 0;
};

TEST_F(ViewTest, ConstructionMakesTheEngineObjects) {
    ASSERT_TRUE(view->IRM && view->IRoot && view->ICamera && view->IAmbient && view->IRMDevice);
    RefPtr<IDirect3DRMFrame> parent;
    view->ICamera->GetParent(parent.Put());
    EXPECT_EQ(parent.Get(), view->IRoot.Get());
    EXPECT_EQ(view->IAmbient->GetColor(), D3DRMCreateColorRGB(0.5f, 0.5f, 0.5f));
    // Drawing starts from the root frame unless a caller changes DrawFrame.
    EXPECT_EQ(view->DrawFrame, view->IRoot.Get());
    // The viewport fills the view; the device is at least as large.
    EXPECT_EQ(vport->Width(), 320);
    EXPECT_EQ(vport->Height(), 240);
    EXPECT_EQ(static_cast<int>(vport->IRMVport->GetWidth()), 320);
    // The device may be allocated larger than the view, so only a lower bound is checked.
    EXPECT_GE(static_cast<int>(view->IRMDevice->GetWidth()), 320);
}

TEST_F(ViewTest, KeyBindingsRunThenOneTick) {
    // Two bindings share key 104 and no shift. The third needs ssShift, so a plain press must skip
    // it.
    TCtrl up = KeyBinding(104), alsoUp = KeyBinding(104), shifted = KeyBinding(104, ssShift);
    view->AddBinding(&up);
    view->AddBinding(&alsoUp);
    view->AddBinding(&shifted);
    const auto presents = view->IRMDevice->PresentCount();
    QTest::keyClick(view.get(), Qt::Key_8, Qt::KeypadModifier);
    // Both unshifted bindings run for one press, so matching does not stop at the first hit. The
    // press still costs only one redraw and at least one present.
    EXPECT_EQ(gActions, 2);
    EXPECT_EQ(redraws, 1);
    EXPECT_GT(view->IRMDevice->PresentCount(), presents);

    QTest::keyClick(view.get(), Qt::Key_8, Qt::KeypadModifier | Qt::ShiftModifier);
    // With Shift only the shifted binding runs, so the count goes from 2 to 3.
    EXPECT_EQ(gActions, 3);

    // While being dragged no binding runs; an unmatched key renders nothing.
    view->Dragging = true;
    QTest::keyClick(view.get(), Qt::Key_8, Qt::KeypadModifier);
    view->Dragging = false;
    QTest::keyClick(view.get(), Qt::Key_7, Qt::KeypadModifier);
    // Neither the press while Dragging nor the unmatched keypad 7 runs an action. The redraw count
    // stays at 2: one from each earlier matched press.
    EXPECT_EQ(gActions, 3);
    EXPECT_EQ(redraws, 2);
}

// The keypad's decimal key gives "." or "," depending on the layout; a
// binding on it must fire either way.
TEST_F(ViewTest, KeypadDecimalKeyFiresWhateverTheLayoutPrints) {
    // The binding is on key code 110, the keypad decimal code that both layouts below must reach.
    TCtrl decimal = KeyBinding(110);
    view->AddBinding(&decimal);
    const struct {
        const char* layout;
        Qt::Key key;
        const char* text;
    } kLayouts[] = {{"US", Qt::Key_Period, "."}, {"German", Qt::Key_Comma, ","}};
    for (const auto& l : kLayouts) {
        gActions = 0;
        // Only the Qt key, the keypad modifier and the text are given, with no native data, as a
        // plain synthetic event.
        QKeyEvent press(QEvent::KeyPress, l.key, Qt::KeypadModifier, l.text);
        QApplication::sendEvent(view.get(), &press);
        EXPECT_EQ(gActions, 1) << l.layout;
    }
    // Known only by its X keysym (KP_Separator), without the keypad modifier.
    QKeyEvent bySym(QEvent::KeyPress, Qt::Key_Comma, Qt::NoModifier, 91, 0xffac, 0, ",");
    EXPECT_EQ(KeyMessage(bySym).WParam, 110u);
    // The main keyboard's comma stays the comma key.
    QKeyEvent comma(QEvent::KeyPress, Qt::Key_Comma, Qt::NoModifier, ",");
    // KeyMessage gives 188 for this comma, a code apart from the keypad decimal's 110.
    EXPECT_EQ(KeyMessage(comma).WParam, 188u);
}

TEST_F(ViewTest, MouseGoesToTheViewportNotTheBindings) {
    TCtrl click;
    click.Msg = WM_LBUTTONDOWN;
    click.Shift = ssLeft;
    click.Action = CountAction;
    view->AddBinding(&click);
    int downs = 0, lastX = -1, lastY = -1;
    // The handler also checks that a left press arrives as mbLeft with ssLeft in the shift state.
    vport->OnMouseDown = [&](TVport*, TMouseButton b, TShiftState s, int x, int y) {
        ++downs;
        lastX = x;
        lastY = y;
        EXPECT_EQ(b, TMouseButton::mbLeft);
        EXPECT_EQ(s, ssLeft);
    };
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(lastX, 30);
    EXPECT_EQ(lastY, 40);
    // The viewport took the click, so the WM_LBUTTONDOWN binding did not run.
    EXPECT_EQ(gActions, 0);

    // Outside the viewport the bindings see the message, with its position.
    vport->AlignClient = false;
    vport->SetBounds(100, 100, 50, 50);
    // The point 10,20 lies outside the viewport, so the binding runs. Its LastMessage carries the
    // position in view coordinates.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
    EXPECT_EQ(gActions, 1);
    EXPECT_EQ(click.LastMessage.Msg, WM_LBUTTONDOWN);
    EXPECT_EQ(click.LastMessage.LParam, MakeLParam(10, 20));
    // The point 110,120 falls inside the moved viewport. The handler gets 10,20 because positions
    // are relative to the viewport's corner: 110-100 and 120-100.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(110, 120));
    EXPECT_EQ(downs, 2);
    EXPECT_EQ(lastX, 10);
    EXPECT_EQ(lastY, 20);
}

// Nothing presents while the event loop idles for 100 ms. Only calls such as Tick produce a frame.
TEST_F(ViewTest, RendersOnlyOnDemand) {
    const auto presents = view->IRMDevice->PresentCount();
    QTest::qWait(100);
    EXPECT_EQ(view->IRMDevice->PresentCount(), presents);
    EXPECT_EQ(redraws, 0);
    view->Tick();
    EXPECT_EQ(redraws, 1);
    // Tick with a step of 0 is a redraw: nothing moves.
    RefPtr<IDirect3DRMFrame> f;
    view->IRM->CreateFrame(view->IRoot.Get(), f.Put());
    // The frame moves at one unit along x per tick unit, relative to the root.
    f->SetVelocity(view->IRoot.Get(), 1, 0, 0, 0);
    // With RMTickValue 0 the scene is drawn but not advanced. With RMTickValue 1 the next Tick
    // moves x from 0 to 1.
    view->RMTickValue = 0;
    view->Tick();
    D3DVECTOR p;
    f->GetPosition(view->IRoot.Get(), &p);
    EXPECT_EQ(p.x, 0.0f);
    view->RMTickValue = 1;
    view->Tick();
    f->GetPosition(view->IRoot.Get(), &p);
    EXPECT_EQ(p.x, 1.0f);
}

// A view nobody can see yet moves its scene but renders nothing (a big
// scene's first render is the costly one); showing it renders once.
TEST(ViewHidden, MovesWithoutRenderingUntilShown) {
    // The view is never shown before the first checks, so the render on show can be told apart
    // from Tick.
    TD3dView view;
    view.resize(64, 48);
    TVport* vport = new TVport(&view);
    (void)vport;
    view.CreateDevice(nullptr);
    RefPtr<IDirect3DRMFrame> f;
    view.IRM->CreateFrame(view.IRoot.Get(), f.Put());
    f->SetVelocity(view.IRoot.Get(), 1, 0, 0, 0);
    const auto drawnBefore = view.IRMDevice->PresentCount();
    // Tick advances the frame to x=1, while PresentCount proves nothing was drawn.
    view.Tick();
    D3DVECTOR p;
    f->GetPosition(view.IRoot.Get(), &p);
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(view.IRMDevice->PresentCount(), drawnBefore);
    view.show();
    // Waiting for exposure lets the show-time render happen before the present count is compared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_GT(view.IRMDevice->PresentCount(), drawnBefore);
    f->GetPosition(view.IRoot.Get(), &p);
    EXPECT_EQ(p.x, 1.0f);  // the render on show moves nothing
}

// A view with no device still reports through OnRedraw. Tick and Redraw each call it once and
// Paint does not, which gives 2.
TEST_F(ViewTest, WithoutDeviceTickOnlyCallsOnRedraw) {
    TD3dView bare;
    int calls = 0;
    bare.OnRedraw = [&](TD3dView*) { ++calls; };
    EXPECT_FALSE(bare.IRMDevice);
    bare.Tick();
    bare.Redraw();
    bare.Paint();
    EXPECT_EQ(calls, 2);
}

// Back distance, field and projection set on the viewport must reappear after CreateDevice builds
// the device again.
TEST_F(ViewTest, ViewportSettingsSurviveDeviceRecreation) {
    IDirect3DRMViewport* first = vport->IRMVport.Get();
    first->SetBack(123);
    first->SetField(0.7f);
    first->SetProjection(D3DRMPROJECTION_ORTHOGRAPHIC);
    view->CreateDevice(nullptr);
    ASSERT_TRUE(vport->IRMVport);
    IDirect3DRMViewport* second = vport->IRMVport.Get();
    EXPECT_FLOAT_EQ(second->GetBack(), 123);
    EXPECT_FLOAT_EQ(second->GetField(), 0.7f);
    EXPECT_EQ(second->GetProjection(), D3DRMPROJECTION_ORTHOGRAPHIC);
    // Settings records the viewport it last applied to, here the one in use after re-creation.
    EXPECT_EQ(vport->Settings.Viewport, second);
    // A fresh record applies nothing: the engine's defaults stay.
    TVportData fresh;
    RefPtr<IDirect3DRMViewport> other;
    view->IRM->CreateViewport(view->IRMDevice.Get(), view->ICamera.Get(), 0, 0, 10, 10, other.Put());
    fresh.ApplyTo(other.Get());
    EXPECT_FLOAT_EQ(other->GetBack(), 100);
}

TEST_F(ViewTest, ProjectPointGivesPixelsOrZero) {
    // The camera sits at the origin looking along +z.
    int x = -1, y = -1;
    // A point straight ahead lands at the centre of the 320x240 view, 160,120, within a pixel of
    // rounding.
    ASSERT_TRUE(vport->ProjectPoint(D3DVECTOR{0, 0, 10}, x, y));
    EXPECT_NEAR(x, 160, 1);
    EXPECT_NEAR(y, 120, 1);
    const float front = vport->IRMVport->GetFront(), back = vport->IRMVport->GetBack();
    const struct {
        const char* name;
        D3DVECTOR p;
    } kHidden[] = {{"behind the camera", {0, 0, -5}},
                   {"on the front plane", {0, 0, front}},
                   {"beyond the back plane", {0, 0, back * 2}}};
    // Each hidden case yields 0,0: behind the camera, on the front plane itself, and past the back
    // plane.
    for (const auto& c : kHidden) {
        vport->ProjectPoint(c.p, x, y);
        EXPECT_EQ(x, 0) << c.name;
        EXPECT_EQ(y, 0) << c.name;
    }
    // Drawing: a line to an unprojectable point draws nothing.
    view->Redraw();
    // Moving the pen to an unprojectable point leaves it at the null position. A line between two
    // visible points moves it away.
    vport->MoveTo3D(0, 0, -5);
    EXPECT_TRUE(vport->PenPos().isNull());
    vport->Line3D(D3DVECTOR{-1, 0, 10}, D3DVECTOR{1, 0, 10});
    EXPECT_FALSE(vport->PenPos().isNull());
}

TEST_F(ViewTest, OverlaysLandOnThePresentedImage) {
    view->SetColor(Qt::black);
    // The overlay is drawn inside OnRedraw with the viewport's canvas, a 3-pixel green line
    // through the view's centre at depth 10.
    view->OnRedraw = [this](TD3dView*) {
        QPainter* p = vport->GetCanvas();
        ASSERT_NE(p, nullptr);
        p->setPen(QPen(Qt::green, 3));
        vport->Line3D(D3DVECTOR{-1, 0, 10}, D3DVECTOR{1, 0, 10});
    };
    view->Redraw();
    EXPECT_TRUE(view->GdiFlipped);
    const QImage shown = view->PresentedImage();
    // The line spans x from -1 to 1 at z=10, so it covers the centre pixel. The pixel 60 rows up
    // keeps the black fill, showing the overlay reached the presented image and not only the
    // render.
    EXPECT_EQ(QColor(shown.pixel(160, 120)), QColor(Qt::green));
    EXPECT_EQ(QColor(shown.pixel(160, 60)), QColor(Qt::black));
}

TEST_F(ViewTest, IsMovingLooksAtVelocitySumsAndRotation) {
    RefPtr<IDirect3DRMFrame> a, b;
    view->IRM->CreateFrame(view->IRoot.Get(), a.Put());
    view->IRM->CreateFrame(a.Get(), b.Put());
    EXPECT_FALSE(view->IsMoving(view->IRoot.Get()));
    // Velocity 1 on x and -1 on y counts as still because the components add up to zero. 1 on x
    // alone counts as moving.
    b->SetVelocity(view->IRoot.Get(), 1, -1, 0, 0);
    EXPECT_FALSE(view->IsMoving(view->IRoot.Get()));
    b->SetVelocity(view->IRoot.Get(), 1, 0, 0, 0);
    EXPECT_TRUE(view->IsMoving(view->IRoot.Get()));
    b->SetVelocity(view->IRoot.Get(), 0, 0, 0, 0);
    // A rotation with a nonzero rate counts as motion even with zero velocity.
    b->SetRotation(view->IRoot.Get(), 0, 1, 0, 0.1f);
    EXPECT_TRUE(view->IsMoving(view->IRoot.Get()));
    // Only frames below the one passed are tested, so b's own rotation does not count for b.
    EXPECT_FALSE(view->IsMoving(b.Get()));  // the frame itself is not tested
}

// Growing past the device (a larger or high-DPI screen, a stretched
// window) makes a new device: on the same driver, with the same settings,
// forced states and viewport settings.
TEST_F(ViewTest, GrowingPastTheDeviceKeepsDriverAndSettings) {
    // Two software drivers are needed so that keeping driver index 1 differs from falling back to
    // the first.
    ASSERT_GE(SoftwareDriverCount(), 2);
    const GUID second = GetSoftwareDriver(1).guid;
    view->CreateDevice(&second);
    ASSERT_EQ(view->IRMDevice->Driver(), 1);
    IDirect3DRMDevice* device = view->IRMDevice.Get();
    device->SetQuality(D3DRMRENDER_GOURAUD);
    device->SetShades(8);
    device->SetDither(0);
    device->SetTextureQuality(D3DRMTEXTURE_LINEAR);
    device->SetBufferCount(2);
    device->SetRenderThreads(1);
    {
        RefPtr<IDirect3DDevice> d3d;
        ASSERT_TRUE(SUCCEEDED(device->GetDirect3DDevice(d3d.Put())));
        // CULLMODE is set and then locked by Override. The grown device must carry both the value
        // and the lock.
        d3d->States().Set(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        d3d->States().Override(D3DRENDERSTATE_CULLMODE, true);
    }
    vport->IRMVport->SetBack(77);
    const int oldWidth = static_cast<int>(device->GetWidth());

    // Growing 40 pixels past the device's width forces a new device, unlike the smaller resize
    // tested below.
    view->resize(oldWidth + 40, 100);
    QApplication::processEvents();
    ASSERT_TRUE(view->IRMDevice);
    IDirect3DRMDevice* grown = view->IRMDevice.Get();
    EXPECT_GE(static_cast<int>(grown->GetWidth()), oldWidth + 40);
    EXPECT_EQ(grown->Driver(), 1);
    EXPECT_EQ(grown->GetQuality(), D3DRMRENDER_GOURAUD);
    EXPECT_EQ(grown->GetShades(), 8u);
    EXPECT_FALSE(grown->GetDither());
    EXPECT_EQ(grown->GetTextureQuality(), D3DRMTEXTURE_LINEAR);
    EXPECT_EQ(grown->GetBufferCount(), 2u);
    EXPECT_EQ(grown->RenderThreads(), 1);
    RefPtr<IDirect3DDevice> d3d;
    ASSERT_TRUE(SUCCEEDED(grown->GetDirect3DDevice(d3d.Put())));
    EXPECT_EQ(d3d->States().Get(D3DRENDERSTATE_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
    // Still locked: a later set does not undo the forced state.
    d3d->States().Set(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
    EXPECT_EQ(d3d->States().Get(D3DRENDERSTATE_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
    ASSERT_TRUE(vport->IRMVport);
    EXPECT_FLOAT_EQ(vport->IRMVport->GetBack(), 77);
    // The viewport is rebuilt on the new device at the new view width, with the back distance 77
    // kept.
    EXPECT_EQ(static_cast<int>(vport->IRMVport->GetWidth()), oldWidth + 40);
}

// With FastLoop the idle calls stop while nothing moves; the next input
// must start them again, or a scene set moving is never drawn.
TEST_F(ViewTest, IdleRenderingWakesOnInputAfterItStopped) {
    // Idle calls depend on the application being active, so platforms that cannot activate skip
    // the test.
    QApplication::setActiveWindow(view.get());
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        GTEST_SKIP() << "the platform does not activate the application";
    view->FastLoop = true;
    view->SetIdleHandlerInstalled(true);
    // With nothing moving, FastLoop stops the idle calls within a second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->IdleRunning(); }, 1000));
    RefPtr<IDirect3DRMFrame> mover;
    view->IRM->CreateFrame(view->IRoot.Get(), mover.Put());
    mover->SetVelocity(view->IRoot.Get(), 1, 0, 0, 0);
    const int before = redraws;
    // A key press must restart the idle calls, so the moving frame then gets more than two redraws
    // on its own.
    QTest::keyClick(view.get(), Qt::Key_Space);
    EXPECT_TRUE(view->IdleRunning());
    EXPECT_TRUE(QTest::qWaitFor([&] { return redraws > before + 2; }, 1000));
    // Still again: the calls stop once more, and a paint wakes them.
    mover->SetVelocity(view->IRoot.Get(), 0, 0, 0, 0);
    // Stopping the frame lets the idle calls stop again. A repaint alone must then restart them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->IdleRunning(); }, 1000));
    view->repaint();
    EXPECT_TRUE(view->IdleRunning());
    // The handler is removed so later tests do not keep running idle calls.
    view->SetIdleHandlerInstalled(false);
}

// Shrinking to 200x100 stays within the device, so the device object is kept. Only the viewport
// takes the new size, and at least one redraw follows.
TEST_F(ViewTest, ResizeReconfiguresTheViewportAndKeepsTheDevice) {
    IDirect3DRMDevice* device = view->IRMDevice.Get();
    view->resize(200, 100);
    QApplication::processEvents();
    EXPECT_EQ(view->IRMDevice.Get(), device);
    EXPECT_EQ(static_cast<int>(vport->IRMVport->GetWidth()), 200);
    EXPECT_EQ(static_cast<int>(vport->IRMVport->GetHeight()), 100);
    EXPECT_GE(redraws, 1);
}

// Run by the gui_tests_scale2 test with QT_SCALE_FACTOR=2.
TEST_F(ViewTest, ScaleFactorTwoWorksInDevicePixels) {
    // Sizes here are in device pixels, double the logical 320x240, so the test only makes sense at
    // ratio 2.
    if (view->PixelRatio() != 2.0) GTEST_SKIP() << "needs QT_SCALE_FACTOR=2";
    EXPECT_EQ(vport->Width(), 640);
    EXPECT_EQ(static_cast<int>(vport->IRMVport->GetWidth()), 640);
    int gotX = -1, gotY = -1;
    vport->OnMouseDown = [&](TVport*, TMouseButton, TShiftState, int x, int y) {
        gotX = x;
        gotY = y;
    };
    // A logical click at 30,40 reaches the handler as 60,80 device pixels.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
    EXPECT_EQ(gotX, 60);
    EXPECT_EQ(gotY, 80);
    view->Redraw();
    EXPECT_EQ(view->PresentedImage().size(), QSize(640, 480));
    // The projected centre is the centre of the device-pixel viewport.
    int x = 0, y = 0;
    // The centre of a 640x480 viewport is 320,240, again within a pixel.
    vport->ProjectPoint(D3DVECTOR{0, 0, 10}, x, y);
    EXPECT_NEAR(x, 320, 1);
    EXPECT_NEAR(y, 240, 1);
}

}  // namespace

namespace {
// The scripted UI is installed before the base SetUp, so prompts raised while the first device is
// created already go to it. TearDown puts back the previous UI.
class ViewFailureTest : public ViewTest {
protected:
    void SetUp() override {
        previous = SetUi(&ui);
        ViewTest::SetUp();
    }
    void TearDown() override { SetUi(previous); }
    ScriptedUi ui;
    TUi* previous = nullptr;
};

TEST_F(ViewFailureTest, AfterBothDevicesFailedOnlyAnOwnerTriesAgain) {
    // Wider than any device the engine makes: both attempts fail.
    view->resize(9000, 100);
    QApplication::processEvents();
    ASSERT_FALSE(view->IRMDevice);
    EXPECT_TRUE(view->DeviceFailed());
    EXPECT_FALSE(vport->IRMVport);
    const std::size_t asked = ui.asked.size();
    // The first prompt is the device error box and the second the failure prompt, captioned
    // "HRESULT Failure".
    ASSERT_EQ(asked, 2u);  // the "Device error" box, then the failure prompt
    EXPECT_EQ(ui.asked[1].caption, "HRESULT Failure");
    // Showing and resizing again neither retries nor prompts.
    view->hide();
    view->show();
    view->resize(9100, 100);
    QApplication::processEvents();
    EXPECT_EQ(ui.asked.size(), asked);
    EXPECT_FALSE(view->IRMDevice);
    // An owner's call does, and brings the viewport back.
    view->resize(320, 240);
    view->CreateDevice(nullptr);
    EXPECT_TRUE(view->IRMDevice);
    EXPECT_TRUE(vport->IRMVport);
    EXPECT_FALSE(view->DeviceFailed());
}

TEST_F(ViewFailureTest, UnknownDriverFallsBackToTheDefault) {
    view->Color();
    GUID bogus;
    bogus.Data1 = 0x12345678;
    // The scripted Ok answers the device error box, after which the default driver is tried.
    ui.messageAnswers = {TMsgResult::Ok};
    view->CreateDevice(&bogus);
    ASSERT_EQ(ui.asked.size(), 1u);
    EXPECT_EQ(ui.asked[0].caption, "Device error");
    // rfind with start 0 is a starts-with test on the message text. The second check only needs
    // the fallback line somewhere in it.
    EXPECT_EQ(ui.asked[0].text.rfind("Could't create device\nHRESULT = ", 0), 0u);
    EXPECT_NE(ui.asked[0].text.find("\nTrying to use default driver!"), std::string::npos);
    // The fallback to the default driver succeeds, so both the device and the viewport exist after
    // a single prompt.
    EXPECT_TRUE(view->IRMDevice);
    EXPECT_TRUE(vport->IRMVport);
}
}  // namespace
