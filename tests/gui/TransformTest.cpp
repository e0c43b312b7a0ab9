// The transform panel and mouse manipulation: the step buttons on a vertex,
// a builder and a frame, From and Reset, conversion errors, dragging with
// Manip ticked (at scale factors 1 and 2), and the panel's captions.
#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <numbers>

#include "FormFixture.h"

namespace {

// Compares the three components one by one, each within tol, and tags any failure with label; a
// tol of 0 passes only when the floats are equal.
void ExpectVector(D3DVECTOR v, D3DVECTOR e, const std::string& label, float tol = 1e-4f) {
    EXPECT_NEAR(v.x, e.x, tol) << label;
    EXPECT_NEAR(v.y, e.y, tol) << label;
    EXPECT_NEAR(v.z, e.z, tol) << label;
}

// Reads the frame's 4x4 transform and checks all 16 entries against m within 1e-5, returning false
// at the first entry that is off.
bool SameMatrix(IDirect3DRMFrame* frame, const D3DRMMATRIX4D m) {
    D3DRMMATRIX4D t;
    frame->GetTransform(t);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(t[r][c] - m[r][c]) > 1e-5f) return false;
    return true;
}

// A scene frame "Box" at (0, 0, 5) with a builder "BoxMesh" of four
// vertices; the camera at the origin looks along +z. Ticks are counted.
class TransformTest : public FormTest {
protected:
    // Order matters: the form must exist before frames hang under its scene, and RebuildTree runs
    // after the visual is added so the tree sees the builder.
    void SetUp() override {
        FormTest::SetUp();
        MakeForm();
        box = NewFrame(form->IScene.Get(), "Box");
        box->SetPosition(form->IScene.Get(), 0, 0, 5);
        mesh = NewBuilder("BoxMesh");
        mesh->AddVertex(0.5f, 0.5f, 0.5f);
        box->AddVisual(mesh.Get());
        form->RebuildTree();
        // The existing redraw handler is captured by value and still called from the wrapper, so
        // counting ticks does not change what a redraw draws.
        auto redraw = form->D3dView->OnRedraw;
        form->D3dView->OnRedraw = [this, redraw](TD3dView* v) {
            ++ticks;
            if (redraw) redraw(v);
        };
        // Flushes events queued during setup; any ticks counted here are cleared again by Click
        // and MoveTo before a test measures them.
        QApplication::processEvents();
    }
    // Sets only the frame and leaves ISelBuilder as it is, which is why a test that wants the
    // frame alone clears the builder first.
    void SelectFrame() { form->ISelFrame = box; }
    void SelectBuilder() {
        SelectFrame();
        form->ISelBuilder = mesh;
    }
    // What a redraw's overlay does for a selected vertex.
    void SelectVertex(int index) {
        // Besides the index, the vertex's current position is copied into SelVertexPos, as a
        // redraw would leave it.
        SelectBuilder();
        form->SelVertex = index;
        mesh->GetVertex(index, &form->SelVertexPos);
    }
    // A snapshot of every builder vertex in index order, taken before and after a step so
    // positions can be compared.
    std::vector<D3DVECTOR> Vertices() {
        std::vector<D3DVECTOR> out(mesh->GetVertexCount());
        for (std::size_t i = 0; i < out.size(); ++i) mesh->GetVertex(DWORD(i), &out[i]);
        return out;
    }
    // Clears Modified and the tick count first, so the assertions after a click see only what that
    // click did.
    void Click(QToolButton* button) {
        form->Modified = false;
        ticks = 0;
        button->click();
    }
    // All twenty step buttons: eight for scale, six for position and six for rotation.
    std::vector<QToolButton*> StepButtons() {
        TDesignForm& f = *form;
        return {f.sbScalexMul, f.sbScalexDiv, f.sbScaleyMul, f.sbScaleyDiv,  f.sbScalezMul,
                f.sbScalezDiv, f.sbScaleAllMul, f.sbScaleAllDiv, f.sbPosxPlus, f.sbPosxMinus,
                f.sbPosyPlus,  f.sbPosyMinus, f.sbPoszPlus,  f.sbPoszMinus, f.sbRotxPlus,
                f.sbRotxMinus, f.sbRotyPlus,  f.sbRotyMinus, f.sbRotzPlus,  f.sbRotzMinus};
    }

    RefPtr<IDirect3DRMFrame> box;
    RefPtr<IDirect3DRMMeshBuilder> mesh;
    int ticks = 0;
};

// With no frame or builder selected, every step button still causes exactly one redraw and sets
// Modified, yet the box stays at (0, 0, 5).
TEST_F(TransformTest, StepButtonsWithNothingSelectedStillTickAndMarkModified) {
    for (QToolButton* b : StepButtons()) {
        Click(b);
        EXPECT_EQ(ticks, 1) << b->objectName().toStdString();
        EXPECT_TRUE(form->Modified) << b->objectName().toStdString();
    }
    D3DVECTOR p;
    box->GetPosition(form->IScene.Get(), &p);
    ExpectVector(p, {0, 0, 5}, "box untouched");
    // From and Reset need a frame.
    Click(form->sbReset);
    Click(form->sbFromCamera);
    // Each Click resets the counters, so these two checks cover only the From click; the Reset
    // click is checked just by taking no effect on the untouched state.
    EXPECT_EQ(ticks, 0);
    EXPECT_FALSE(form->Modified);
}

TEST_F(TransformTest, BuilderScalesAndTurnsItsVerticesAndLeavesTheFrame) {
    SelectBuilder();
    D3DRMMATRIX4D frameBefore;
    box->GetTransform(frameBefore);
    const auto v0 = Vertices();
    // With the default scale step, X/ divides each vertex's x by 1.1 and leaves y and z as they
    // were.
    Click(form->sbScalexDiv);
    auto v = Vertices();
    for (std::size_t i = 0; i < v.size(); ++i)
        ExpectVector(v[i], {v0[i].x / 1.1f, v0[i].y, v0[i].z}, "X/");
    // X* undoes X/, and All* followed by All/ cancel, so the vertices return to their starting
    // values within 1e-5.
    Click(form->sbScalexMul);
    Click(form->sbScaleAllMul);
    Click(form->sbScaleAllDiv);
    v = Vertices();
    for (std::size_t i = 0; i < v.size(); ++i) ExpectVector(v[i], v0[i], "restored", 1e-5f);

    Click(form->sbRotzPlus);  // 90 degrees
    v = Vertices();
    for (std::size_t i = 0; i < v.size(); ++i) {
        // Same as turning the point with a frame about its own z axis.
        RefPtr<IDirect3DRMFrame> probe = NewFrame(nullptr, "probe");
        // A fresh frame turned a quarter turn about z gives the expected point for each vertex
        // without repeating the form's arithmetic.
        probe->AddRotation(D3DRMCOMBINE_REPLACE, 0, 0, 1, float(std::numbers::pi / 2));
        D3DVECTOR expected;
        probe->Transform(&expected, &v0[i]);
        ExpectVector(v[i], expected, "quarter turn " + std::to_string(i));
    }
    // Builder steps change only vertices; the frame's matrix must match the copy taken before any
    // click.
    EXPECT_TRUE(SameMatrix(box.Get(), frameBefore));
    EXPECT_TRUE(form->Modified);
}

TEST_F(TransformTest, TranslateMovesTheVertexOrTheWholeBuilder) {
    const auto v0 = Vertices();
    SelectVertex(3);
    // With the default position step of 1, two X+ clicks move only vertex 3, by 2 along x.
    Click(form->sbPosxPlus);
    Click(form->sbPosxPlus);
    auto v = Vertices();
    ExpectVector(v[3], {v0[3].x + 2, v0[3].y, v0[3].z}, "vertex moved twice");
    for (int i = 0; i < 3; ++i) ExpectVector(v[i], v0[i], "others stay");

    // Index 0 stands for no vertex: the builder moves.
    SelectVertex(0);
    // The position step is read from edPos at click time, so Z- now moves by 0.5.
    form->edPos->setText("0.5");
    Click(form->sbPoszMinus);
    v = Vertices();
    ExpectVector(v[0], {v0[0].x, v0[0].y, v0[0].z - 0.5f}, "whole builder");
    ExpectVector(v[1], {v0[1].x, v0[1].y, v0[1].z - 0.5f}, "whole builder");
}

TEST_F(TransformTest, FrameMovesAlongSceneAxesButScalesAndTurnsInItsOwn) {
    SelectFrame();
    // A quarter turn about z before the step makes the frame's own axes differ from the scene's.
    box->AddRotation(D3DRMCOMBINE_BEFORE, 0, 0, 1, float(std::numbers::pi / 2));
    // Y+ still moves along the scene's y, so the position becomes (0, 1, 5) despite the turn.
    Click(form->sbPosyPlus);
    D3DVECTOR p;
    box->GetPosition(form->IScene.Get(), &p);
    ExpectVector(p, {0, 1, 5}, "Y+ along the scene's y");

    // Own axes: after the quarter turn the frame's x axis is the scene's y.
    const D3DVECTOR unitX{1, 0, 0}, origin{};
    Click(form->sbScalexMul);
    D3DVECTOR a, o;
    box->Transform(&a, &unitX);
    box->Transform(&o, &origin);
    // Subtracting the transformed origin removes the translation, leaving the image of the unit x
    // axis: 1.1 along the scene's y.
    ExpectVector({a.x - o.x, a.y - o.y, a.z - o.z}, {0, 1.1f, 0}, "X* in own axes");
    EXPECT_EQ(mesh->GetVertexCount(), 4);
    ExpectVector(Vertices()[3], {0.5f, 0.5f, 0.5f}, "builder untouched");
}

TEST_F(TransformTest, ResetAndFromCamera) {
    SelectFrame();
    box->AddRotation(D3DRMCOMBINE_BEFORE, 1, 0, 0, 0.3f);
    // Reset replaces the whole transform, including the rotation added above, with the identity.
    Click(form->sbReset);
    const D3DRMMATRIX4D identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    EXPECT_TRUE(SameMatrix(box.Get(), identity));
    EXPECT_TRUE(form->Modified);

    IDirect3DRMFrame* camera = form->Vport->GetCamera();
    // The camera is turned and moved relative to the view's root, so its matrix differs from the
    // identity the box now has.
    camera->AddRotation(D3DRMCOMBINE_BEFORE, 0, 1, 0, 0.4f);
    camera->SetPosition(form->D3dView->IRoot.Get(), 1, 2, -3);
    D3DRMMATRIX4D m;
    camera->GetTransform(m);
    // From copies the camera's transform onto the selected frame and redraws once.
    Click(form->sbFromCamera);
    EXPECT_TRUE(SameMatrix(box.Get(), m));
    EXPECT_EQ(ticks, 1);
}

TEST_F(TransformTest, BadStepsShowTheConversionErrorAndChangeNothing) {
    SelectBuilder();
    const auto v0 = Vertices();
    // Each case puts bad text into one step field and clicks a button that reads that field.
    const struct {
        QLineEdit* edit;
        QToolButton* button;
        const char* text;
    } kCases[] = {
        {form->edScale, form->sbScaleAllMul, "abc"},
        {form->edScale, form->sbScalexDiv, "1,5"},
        {form->edPos, form->sbPosxPlus, "inf"},
        {form->edPos, form->sbPosyMinus, "nan"},
        {form->edRot, form->sbRotxPlus, "1e39"},  // a number, but no float
        {form->edRot, form->sbRotzMinus, ""},
    };
    for (const auto& c : kCases) {
        const QString old = c.edit->text();
        c.edit->setText(c.text);
        Click(c.button);
        // The old text is restored right after the click so the next case starts from a valid
        // step.
        c.edit->setText(old);
        // The last Exception prompt recorded for this click must quote the text exactly.
        const auto shown = ui.AskedOf(ScriptedUi::Kind::Exception);
        ASSERT_FALSE(shown.empty()) << c.text;
        EXPECT_EQ(shown.back().text, std::string("'") + c.text + "' is not a valid floating point value");
        EXPECT_EQ(ticks, 0) << c.text;
        EXPECT_FALSE(form->Modified) << c.text;
    }
    const auto v = Vertices();
    // A tolerance of 0 demands the vertices are bit-for-bit what they were.
    for (std::size_t i = 0; i < v.size(); ++i) ExpectVector(v[i], v0[i], "unchanged", 0);
}

TEST_F(TransformTest, ShrinkingByZeroSaysWhyAndChangesNothing) {
    std::size_t asked = 0;
    // Each of these steps is refused for dividing, both for the builder and for the frame alone.
    for (const char* step : {"0", "-0", "1e-39"}) {  // the last one's inverse is no float
        form->edScale->setText(step);
        for (bool builder : {true, false}) {
            // Cleared because SelectFrame leaves a selected builder in place.
            form->ISelBuilder = nullptr;
            if (builder) SelectBuilder(); else SelectFrame();
            const auto v0 = Vertices();
            D3DRMMATRIX4D m;
            box->GetTransform(m);
            Click(builder ? form->sbScaleAllDiv : form->sbScalexDiv);
            const auto messages = ui.AskedOf(ScriptedUi::Kind::Message);
            // The count rises by one per refused click, so each click shows exactly one message,
            // captioned Scale.
            ASSERT_EQ(messages.size(), ++asked) << step;
            EXPECT_EQ(messages.back().caption, "Scale");
            EXPECT_FALSE(form->Modified) << step;
            EXPECT_TRUE(SameMatrix(box.Get(), m)) << step;
            const auto v = Vertices();
            for (std::size_t i = 0; i < v.size(); ++i) ExpectVector(v[i], v0[i], step, 0);
        }
    }
    // Multiplying by 0 flattens, which is a valid result.
    form->edScale->setText("0");
    SelectBuilder();
    // Y* with step 0 is accepted and sets every vertex's y to 0.
    Click(form->sbScaleyMul);
    for (const D3DVECTOR& v : Vertices()) EXPECT_EQ(v.y, 0.0f);
}

// Mouse manipulation through the view's own mouse events, so positions go
// through the conversion to device pixels.
class ManipTest : public TransformTest {
protected:
    // The builder is selected and Manip ticked; the view's scale factor converts logical points to
    // device pixels.
    void SetUp() override {
        TransformTest::SetUp();
        SelectBuilder();
        form->Manip->setChecked(true);
        dpr = form->D3dView->devicePixelRatioF();
    }
    // The state the mouse-down in the view leaves: the pointer position in
    // device pixels.
    void PressAt(QPoint logical) {
        // For example, logical x 100 at factor 2 gives 200; floor keeps the result from rounding
        // up at fractional factors.
        form->LastX = int(std::floor(logical.x() * dpr));
        form->LastY = int(std::floor(logical.y() * dpr));
    }
    void MoveTo(QPoint logical, Qt::MouseButtons buttons) {
        form->Modified = false;
        ticks = 0;
        // A move event carries NoButton as its trigger and the held buttons in the buttons field.
        QMouseEvent move(QEvent::MouseMove, QPointF(logical), form->D3dView->mapToGlobal(QPointF(logical)),
                         Qt::NoButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(form->D3dView, &move);
    }
    // The box's origin on the screen, in device pixels, and its depth.
    D3DRMVECTOR4D Projected() {
        D3DVECTOR origin{}, world;
        box->Transform(&world, &origin);
        D3DRMVECTOR4D s;
        form->Vport->IRMVport->Transform(&s, &world);
        return {s.x / s.w, s.y / s.w, s.z / s.w, 1};
    }
    // The frame's z axis in scene coordinates; (0, 0, 1) means no turn.
    D3DVECTOR Direction() {
        D3DVECTOR dir, up;
        box->GetOrientation(form->IScene.Get(), &dir, &up);
        return dir;
    }
    double dpr = 1;
};

TEST_F(ManipTest, ScaleFactorRightDragKeepsDepthAndOffsetFromThePointer) {
    const QPoint start(100, 80), end(130, 60);
    PressAt(start);
    const D3DRMVECTOR4D before = Projected();
    MoveTo(end, Qt::RightButton);
    const D3DRMVECTOR4D after = Projected();
    // Dragging (30, -20) logical moves the projected origin by (30, -20) times the factor, keeping
    // its depth.
    EXPECT_NEAR(after.x - before.x, (end.x() - start.x()) * dpr, 1e-2);
    EXPECT_NEAR(after.y - before.y, (end.y() - start.y()) * dpr, 1e-2);
    EXPECT_NEAR(after.z, before.z, 1e-6);
    // After the move LastX and LastY hold the end point in device pixels, ready for the next move.
    EXPECT_EQ(form->LastX, int(end.x() * dpr));
    EXPECT_EQ(form->LastY, int(end.y() * dpr));
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(form->Modified);
    ExpectVector(Direction(), {0, 0, 1}, "no turn");
}

TEST_F(ManipTest, ScaleFactorLeftDragTurnsOnceAndStops) {
    PressAt({100, 80});
    MoveTo({130, 80}, Qt::LeftButton | Qt::RightButton);  // left wins
    // At factor 1, d is 30 and angle is 30 / sqrt(3400), about 0.514, so |dir.x| is near 0.492 and
    // dir.z near 0.871.
    const double d = 30 * dpr, angle = d / std::sqrt(50 * 50 + d * d);
    // About the screen's vertical axis: the frame's z axis stays level.
    const D3DVECTOR dir = Direction();
    EXPECT_NEAR(std::fabs(dir.x), std::sin(angle), 1e-4);
    EXPECT_NEAR(dir.y, 0, 1e-5);
    EXPECT_NEAR(dir.z, std::cos(angle), 1e-4);
    D3DVECTOR p;
    box->GetPosition(form->IScene.Get(), &p);
    ExpectVector(p, {0, 0, 5}, "turns in place");
    EXPECT_TRUE(form->Modified);
    // The rotation was stopped: a later tick leaves the frame alone.
    D3DVECTOR axis;
    // Starting theta at 1 makes the check fail if GetRotation did not write a zero rotation rate.
    D3DVALUE theta = 1;
    box->GetRotation(form->IScene.Get(), &axis, &theta);
    EXPECT_EQ(theta, 0.0f);
}

// Each case below must leave the matrix, Modified and the tick count untouched.
TEST_F(ManipTest, MovesWithoutManipMovementOrLeftRightButtonDoNothing) {
    D3DRMMATRIX4D m;
    box->GetTransform(m);
    const struct {
        const char* name;
        bool manip;
        QPoint to;
        Qt::MouseButtons buttons;
    } kCases[] = {
        {"Manip off", false, {140, 90}, Qt::RightButton},
        {"no movement, left", true, {100, 80}, Qt::LeftButton},
        {"no movement, right", true, {100, 80}, Qt::RightButton},
        {"middle button", true, {140, 90}, Qt::MiddleButton},
        {"no button", true, {140, 90}, Qt::NoButton},
    };
    for (const auto& c : kCases) {
        // Manip is set per case, and LastX and LastY are re-pressed, so earlier cases leave no
        // state behind.
        form->Manip->setChecked(c.manip);
        PressAt({100, 80});
        MoveTo(c.to, c.buttons);
        EXPECT_TRUE(SameMatrix(box.Get(), m)) << c.name;
        EXPECT_FALSE(form->Modified) << c.name;
        EXPECT_EQ(ticks, 0) << c.name;
    }
}

// Open Scene makes a lone top frame the scene; when that frame has a
// transform of its own, a right-drag must still follow the pointer.
TEST_F(FormTest, ScaleFactorRightDragUnderATransformedSceneFrame) {
    // Top's matrix turns a quarter about z with scale 2 and a translation, so the scene frame
    // itself is transformed.
    WriteFile("turned.x", R"(xof 0302txt 0064
Frame Top {
  FrameTransformMatrix { 0,2,0,0, -2,0,0,0, 0,0,2,0, 1,-1,8,1;; }
  Frame Box {
    FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0.5,0.5,1,1;; }
    Mesh BoxMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }
  }
}
)");
    TDesignForm& f = MakeForm();
    f.OpenScene(Path("turned.x").toStdString());
    ASSERT_EQ(f.IScene->Name(), "Top");
    RefPtr<IDirect3DRMFrame> boxFrame = f.IScene->Children()[0];
    f.ISelFrame = boxFrame;
    f.Manip->setChecked(true);
    const double dpr = f.D3dView->devicePixelRatioF();
    auto projected = [&] {
        D3DVECTOR origin{}, world;
        boxFrame->Transform(&world, &origin);
        D3DRMVECTOR4D s;
        f.Vport->IRMVport->Transform(&s, &world);
        return D3DRMVECTOR4D{s.x / s.w, s.y / s.w, s.z / s.w, 1};
    };
    // The drag from (50, 50) to (60, 45) is (10, -5) logical, expected as (10, -5) times the
    // factor on screen.
    f.LastX = int(50 * dpr);
    f.LastY = int(50 * dpr);
    const D3DRMVECTOR4D before = projected();
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 45), f.D3dView->mapToGlobal(QPointF(60, 45)),
                     Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(f.D3dView, &move);
    const D3DRMVECTOR4D after = projected();
    EXPECT_NEAR(after.x - before.x, 10 * dpr, 1e-2);
    EXPECT_NEAR(after.y - before.y, -5 * dpr, 1e-2);
    EXPECT_NEAR(after.z, before.z, 1e-6);
}

// Walks the panel's children in creation order and checks each captioned widget is wide and tall
// enough and lies inside the panel.
TEST_F(FormTest, ScaleFactorPanelShowsEveryCaptionWholeInThePartsOrder) {
    TDesignForm& f = MakeForm();
    QWidget* previous = nullptr;
    for (QObject* child : f.paTransform->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w) continue;
        const std::string name = w->objectName().toStdString();
        QString text;
        if (auto* b = qobject_cast<QToolButton*>(w)) text = b->text();
        // The ampersand marks a keyboard shortcut and is not drawn, so it is removed before
        // measuring.
        if (auto* c = qobject_cast<QCheckBox*>(w)) text = c->text().remove('&');
        if (!text.isEmpty()) {
            // The 4 pixels leave a margin beyond the text's measured advance.
            EXPECT_LE(w->fontMetrics().horizontalAdvance(text) + 4, w->width()) << name;
            EXPECT_LE(w->sizeHint().width(), w->width()) << name;
            EXPECT_LE(w->sizeHint().height(), w->height()) << name;
        }
        EXPECT_LE(w->geometry().right(), f.paTransform->width() - 1) << name;
        // Created top to bottom, left before right; rows share at most a pixel.
        if (previous) {
            // geometry().right() is the last pixel column, so neighbours in a row may share that
            // one column.
            if (w->y() == previous->y())
                EXPECT_GE(w->x(), previous->geometry().right()) << name;
            else
                EXPECT_GE(w->y(), previous->geometry().bottom()) << name;
        }
        previous = w;
    }
    // The panel's minimum height must reach the bottom of the Manip box so it is not cut off.
    EXPECT_GE(f.paTransform->minimumHeight(), f.Manip->geometry().bottom());
}

}  // namespace
