// Keypad navigation in the main window (the step controller on the view's
// camera, the camera step box) and the View menu's camera commands.
#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <cmath>

#include "FormFixture.h"
#include "move/NavKeys.h"
#include "move/TSampleFlyCtrl.h"

namespace {

struct Vec {
    float x, y, z;
};

float Dot(D3DVECTOR a, D3DVECTOR b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(D3DVECTOR a) { return std::sqrt(Dot(a, a)); }
D3DVECTOR Sub(D3DVECTOR a, D3DVECTOR b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

void ExpectNear(D3DVECTOR a, Vec b, const std::string& what, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

}  // namespace

class NavFormTest : public FormTest {
protected:
    IDirect3DRMFrame* Camera() { return form->Vport->GetCamera(); }
    IDirect3DRMFrame* Root() { return form->D3dView->IRoot.Get(); }
    void ResetCamera() {
        Camera()->SetPosition(Root(), 0, 0, 0);
        Camera()->SetOrientation(Root(), 0, 0, 1, 0, 1, 0);
    }
    D3DVECTOR CameraPosition() {
        D3DVECTOR p{};
        Camera()->GetPosition(Root(), &p);
        return p;
    }
    std::pair<D3DVECTOR, D3DVECTOR> CameraAxes() {
        D3DVECTOR d{}, u{};
        Camera()->GetOrientation(Root(), &d, &u);
        return {d, u};
    }
    // Counts the view's renders (every Tick and Redraw ends in OnRedraw).
    int* CountRenders() {
        auto inner = form->D3dView->OnRedraw;
        form->D3dView->OnRedraw = [this, inner](TD3dView* v) {
            ++renders_;
            if (inner) inner(v);
        };
        return &renders_;
    }
    void LeaveCameraStep(const QString& text) {
        form->edCameraStep->setFocus();
        form->edCameraStep->setText(text);
        form->Tree->setFocus(Qt::TabFocusReason);
    }
    void Select(const QString& caption) {
        TTreeNode* node = NodeNamed(caption);
        ASSERT_NE(node, nullptr) << caption.toStdString();
        form->Tree->setCurrentItem(node);
    }

private:
    int renders_ = 0;
};

TEST_F(NavFormTest, KeypadKeysOnTheViewMoveTheCameraAndRenderOnce) {
    MakeForm();
    int* renders = CountRenders();
    const struct {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        Vec position;
    } kCases[] = {
        {"Numpad 0", Qt::Key_0, Qt::KeypadModifier, {0, 0, 1}},
        {"Numpad . (a period on this layout)", Qt::Key_Period, Qt::KeypadModifier, {0, 0, -1}},
        {"Numpad , (a comma on German layouts)", Qt::Key_Comma, Qt::KeypadModifier, {0, 0, -1}},
        {"Numpad 3", Qt::Key_3, Qt::KeypadModifier, {1, 0, 0}},
        {"Numpad -", Qt::Key_Minus, Qt::KeypadModifier, {0, 1, 0}},
        {"Numpad +", Qt::Key_Plus, Qt::KeypadModifier, {0, -1, 0}},
        {"Shift+Numpad 0", Qt::Key_0, Qt::KeypadModifier | Qt::ShiftModifier, {0, 0, 0}},
        {"Ctrl+Numpad 0", Qt::Key_0, Qt::KeypadModifier | Qt::ControlModifier, {0, 0, 0}},
        {"the main 0", Qt::Key_0, Qt::NoModifier, {0, 0, 0}},
    };
    for (const auto& c : kCases) {
        ResetCamera();
        *renders = 0;
        QTest::keyClick(form->D3dView, c.key, c.mods);
        ExpectNear(CameraPosition(), c.position, c.what);
        const bool moved = c.position.x != 0 || c.position.y != 0 || c.position.z != 0;
        EXPECT_EQ(*renders, moved ? 1 : 0) << c.what;
    }
    // Turns: Numpad 6 turns right by one degree about the camera's y axis.
    ResetCamera();
    QTest::keyClick(form->D3dView, Qt::Key_6, Qt::KeypadModifier);
    ExpectNear(CameraAxes().first, {std::sin(kOneDegree), 0, std::cos(kOneDegree)}, "turned", 1e-5f);
    // Camera moves do not mark the document modified.
    EXPECT_FALSE(form->Modified);
}

TEST_F(NavFormTest, AutoRepeatRepeatsTheStep) {
    MakeForm();
    ResetCamera();
    QTest::keyPress(form->D3dView, Qt::Key_0, Qt::KeypadModifier);
    for (int i = 0; i < 3; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_0, Qt::KeypadModifier, "0", true);
        QApplication::sendEvent(form->D3dView, &repeat);
    }
    QTest::keyRelease(form->D3dView, Qt::Key_0, Qt::KeypadModifier);
    ExpectNear(CameraPosition(), {0, 0, 4}, "one press and three repeats");
}

TEST_F(NavFormTest, TheStillViewRunsNoIdleLoop) {
    MakeForm();
    QTest::keyClick(form->D3dView, Qt::Key_0, Qt::KeypadModifier);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->D3dView->IdleHandlerInstalled());
    EXPECT_FALSE(form->D3dView->IdleRunning());
}

// The fly controller moves the camera in the engine's ticks: the view's
// idle loop runs while the camera flies and stops once it stands still.
TEST_F(NavFormTest, FlyingRunsTheIdleLoopOnlyWhileTheCameraMoves) {
    MakeForm();
    TD3dView* view = form->D3dView;
    // A scene big enough that Stay does not hold the camera back.
    RefPtr<IDirect3DRMFrame> box = NewFrame(form->IScene.Get(), "Box");
    box->AddVisual(NewBuilder("BoxMesh", 1000).Get());
    for (TCtrl* c : QList<TCtrl*>(view->Bindings)) view->RemoveBinding(c);
    TSampleFlyCtrl fly;
    fly.Attach([view](TCtrl* c) { view->AddBinding(c); });
    fly.SetFrame(Camera());
    view->FastLoop = true;
    view->SetIdleHandlerInstalled(true);
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ResetCamera();

    QTest::keyPress(view, Qt::Key_0, Qt::KeypadModifier);
    QTest::qWait(50);
    EXPECT_TRUE(view->IdleRunning()) << "flying";
    const float flown = CameraPosition().z;
    EXPECT_GT(flown, 1) << "the ticks of the idle loop moved the camera";
    QTest::keyRelease(view, Qt::Key_0, Qt::KeypadModifier);
    QTest::qWait(50);
    EXPECT_FALSE(view->IdleRunning()) << "stopped: no more ticks";
    const float stopped = CameraPosition().z;
    QTest::qWait(30);
    EXPECT_FLOAT_EQ(CameraPosition().z, stopped);

    view->SetIdleHandlerInstalled(false);
    fly.SetFrame(nullptr);
    for (auto& [name, c] : fly.Actions()) view->RemoveBinding(c.get());
}

TEST_F(NavFormTest, CameraStepBox) {
    MakeForm();
    // Focus moves, and so the box's exit, need an active window.
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_EQ(form->edCameraStep->text(), "1");
    LeaveCameraStep("2.5");
    ResetCamera();
    QTest::keyClick(form->D3dView, Qt::Key_0, Qt::KeypadModifier);
    ExpectNear(CameraPosition(), {0, 0, 2.5f}, "cruise 2.5");
    QTest::keyClick(form->D3dView, Qt::Key_3, Qt::KeypadModifier);
    ExpectNear(CameraPosition(), {2.5f, 0, 2.5f}, "slide 2.5");
    QTest::keyClick(form->D3dView, Qt::Key_4, Qt::KeypadModifier);
    ExpectNear(CameraAxes().first, {-std::sin(kOneDegree), 0, std::cos(kOneDegree)}, "turn 1 degree",
               1e-5f);

    // Not numbers: the conversion error, and the step stays 2.5.
    for (const char* text : {"2,5", "", "abc", "inf"}) {
        ui.asked.clear();
        LeaveCameraStep(text);
        ASSERT_EQ(ui.asked.size(), 1u) << text;
        EXPECT_EQ(ui.asked[0].kind, ScriptedUi::Kind::Exception);
        EXPECT_EQ(ui.asked[0].text, "'" + std::string(text) + "' is not a valid floating point value");
        EXPECT_FLOAT_EQ(form->StepCtrl->Action("CruiseFwd")->Step, 2.5f) << text;
    }
    // Blanks around and a sign are fine; a negative step reverses.
    LeaveCameraStep(" -1.5 ");
    EXPECT_FLOAT_EQ(form->StepCtrl->Action("CruiseFwd")->Step, -1.5f);
    EXPECT_FLOAT_EQ(form->StepCtrl->Action("HSlideR")->Step, 1.5f);
}

TEST_F(NavFormTest, ViewCommandsWithoutAFrameDoNothing) {
    MakeForm();
    form->Tree->setCurrentItem(nullptr);
    ResetCamera();
    Camera()->SetPosition(Root(), 3, 4, 5);
    int* renders = CountRenders();
    form->cmdLookAt->trigger();
    form->cmdLookFrom->trigger();
    for (QAction* a : form->cmdProjection) a->trigger();
    ExpectNear(CameraPosition(), {3, 4, 5}, "camera unmoved");
    EXPECT_EQ(*renders, 0);
    EXPECT_TRUE(ui.asked.empty());
}

TEST_F(NavFormTest, PositiveZFitsTheCameraFourRootThreeAway) {
    MakeForm();
    RefPtr<IDirect3DRMFrame> cube = NewFrame(form->IScene.Get(), "Cube");
    RefPtr<IDirect3DRMMeshBuilder> b;
    form->IRM->CreateMeshBuilder(b.Put());
    b->AddVertex(-1, -1, -1);
    b->AddVertex(1, 1, 1);
    b->AddVertex(1, -1, -1);
    const DWORD face[3] = {0, 1, 2};
    b->AddFaceIndices(3, face, nullptr, nullptr);
    cube->AddVisual(b.Get());
    form->RebuildTree();
    Select("Cube");
    IDirect3DRMViewport* vp = form->Vport->IRMVport.Get();
    vp->SetFront(1);
    vp->SetField(0.5f);
    int* renders = CountRenders();
    form->cmdProjection[3]->trigger();  // "&4 Positive Z"
    ExpectNear(CameraPosition(), {0, 0, 4 * std::sqrt(3.0f)}, "4 root 3 on +z");
    auto [dir, up] = CameraAxes();
    ExpectNear(dir, {0, 0, -1}, "looking along -z");
    ExpectNear(up, {0, -1, 0}, "up is -y");
    EXPECT_EQ(*renders, 1);
    EXPECT_FALSE(form->Modified);
}

TEST_F(NavFormTest, ProjectionTakesTheDirectionFromTheCaption) {
    MakeForm();
    RefPtr<IDirect3DRMFrame> cube = NewFrame(form->IScene.Get(), "Cube");
    cube->AddVisual(NewBuilder("CubeMesh").Get());
    form->RebuildTree();
    Select("CubeMesh");  // a visual: its frame above is used
    const struct {
        int item;
        Vec dir;
    } kCases[] = {{1, {-1, 0, 0}}, {2, {0, -1, 0}}, {5, {1, 0, 0}}, {6, {0, 1, 0}}, {7, {0, 0, 1}}};
    for (const auto& c : kCases) {
        form->cmdProjection[c.item]->trigger();
        ExpectNear(CameraAxes().first, c.dir, form->cmdProjection[c.item]->text().toStdString());
    }
    // A caption without a digit after the mark: direction 0 repositions the
    // camera onto the box's axis of view without turning it.
    ResetCamera();
    QAction odd("&X Somewhere");
    form->Projection(&odd);
    ExpectNear(CameraAxes().first, {0, 0, 1}, "orientation kept");
    // A sender that is not a menu item does nothing.
    Camera()->SetPosition(Root(), 9, 9, 9);
    form->Projection(form->Tree);
    ExpectNear(CameraPosition(), {9, 9, 9}, "not moved");
}

TEST_F(NavFormTest, LookFromTakesTheFramesPlaceWithoutAdvancingMotion) {
    MakeForm();
    RefPtr<IDirect3DRMFrame> eye = NewFrame(form->IScene.Get(), "Eye");
    eye->AddRotation(D3DRMCOMBINE_REPLACE, 0, 1, 0, 3.14159265f / 2);
    eye->SetPosition(Root(), 1, 2, 3);
    RefPtr<IDirect3DRMFrame> mover = NewFrame(form->IScene.Get(), "Mover");
    mover->SetVelocity(Root(), 1, 0, 0, 0);
    form->RebuildTree();
    Select("Eye");
    form->cmdLookFrom->trigger();
    ExpectNear(CameraPosition(), {1, 2, 3}, "the frame's position");
    ExpectNear(CameraAxes().first, {1, 0, 0}, "the frame's direction");
    ExpectNear(CameraAxes().second, {0, 1, 0}, "the frame's up");
    D3DVECTOR p{};
    mover->GetPosition(Root(), &p);
    ExpectNear(p, {0, 0, 0}, "motion not advanced");
    mover->SetVelocity(Root(), 0, 0, 0, 0);
}

// After Open Scene has made a single top frame with a transform of its own
// the scene frame, the commands still place the camera in world terms: Look
// At turns it onto the target with no roll against the scene frame's axes,
// Positive Z sees the transformed box.
TEST_F(NavFormTest, CommandsFollowAPromotedSceneFramesTransform) {
    WriteFile("turned.x", R"(xof 0302txt 0064
Frame Top {
  FrameTransformMatrix { 0,1,0,0, -1,0,0,0, 0,0,1,0, 10,0,0,1;; }
  Mesh TopMesh { 3; -1;-1;-1;, 1;1;1;, 1;-1;-1;; 1; 3;0,1,2;; }
  Frame Target {
    FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,4,0,1;; }
  }
}
)");
    MakeForm();
    form->OpenScene(Path("turned.x").toStdString());
    ASSERT_EQ(ObjectName(form->IScene.Get()), "Top");

    // Target sits 4 along Top's y, which is world -x: at (6, 0, 0).
    ResetCamera();
    Camera()->SetPosition(Root(), 6, 0, -10);
    Select("Target");
    form->cmdLookAt->trigger();
    auto [dir, up] = CameraAxes();
    ExpectNear(dir, {0, 0, 1}, "looks at the target");
    Camera()->SetPosition(Root(), 0, 3, -10);
    form->cmdLookAt->trigger();
    std::tie(dir, up) = CameraAxes();
    const D3DVECTOR toTarget = Sub({6, 0, 0}, {0, 3, -10});
    EXPECT_NEAR(Dot(dir, toTarget) / Length(toTarget), 1, 1e-4) << "looks at the target";
    // No roll against the scene frame: the camera's x axis lies across
    // Top's y axis (world -x), and its up leans the same way.
    const D3DVECTOR sceneY{-1, 0, 0};
    const D3DVECTOR right{up.y * dir.z - up.z * dir.y, up.z * dir.x - up.x * dir.z,
                          up.x * dir.y - up.y * dir.x};
    EXPECT_NEAR(Dot(right, sceneY), 0, 1e-4);
    EXPECT_GT(Dot(up, sceneY), 0);

    // Top's box, (-1,-1,-1)-(1,1,1) in its own axes, is centred at (10,0,0).
    Select("Top");
    form->cmdProjection[3]->trigger();
    const D3DVECTOR p = CameraPosition();
    EXPECT_NEAR(p.x, 10, 1e-3);
    EXPECT_NEAR(p.y, 0, 1e-3);
    EXPECT_GT(p.z, 1);
}
