// The wrap dialog: its states as the selection changes, New and Apply with
// the values each edit box stands for, refused numbers and axes, a face's
// wrap kept across reselection, and a wrap change seen in the render.
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "FormFixture.h"
#include "forms/FrmWrap.h"
#include "forms/HelpWindow.h"
#include "scene/Wraps.h"

namespace {

class WrapFormTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        WriteFile("Default.x", kOneFrameFile);
        MakeForm();
        dialog = dynamic_cast<TWrapForm*>(form->WrapForm);
        ASSERT_NE(dialog, nullptr);
        builder = dynamic_cast<IDirect3DRMMeshBuilder*>(NodeNamed("BoxMesh")->Data());
        ASSERT_NE(builder, nullptr);
    }
    void OpenDialog() {
        form->cmdWrap->trigger();
        ASSERT_TRUE(dialog->isVisible());
    }
    void SelectBuilderWithWrap() {
        form->Tree->setCurrentItem(NodeNamed("BoxMesh"));
        dialog->btnNew->click();
        ASSERT_NE(dialog->Wrap, nullptr);
    }
    QList<QWidget*> EnabledControls() const {
        QList<QWidget*> on;
        for (QWidget* w : dialog->findChildren<QWidget*>())
            if (w->isEnabled() && !w->objectName().isEmpty() && !w->objectName().startsWith("qt_"))
                on << w;
        return on;
    }
    // Types text into every edit box (empty entries keep the box's text),
    // then presses Apply.
    void ApplyTexts(const std::vector<std::pair<QLineEdit*, QString>>& texts) {
        for (const auto& [edit, text] : texts) edit->setText(text);
        dialog->btnReApply->click();
    }

    TWrapForm* dialog = nullptr;
    IDirect3DRMMeshBuilder* builder = nullptr;
};

TEST_F(WrapFormTest, StatesFollowTheSelection) {
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->windowType(), Qt::Dialog);
    EXPECT_EQ(dialog->parentWidget(), form.get());
    EXPECT_EQ(form->cmdWrap->shortcut().toString(), "Ctrl+W");

    form->Tree->setCurrentItem(NodeNamed("Box"));
    OpenDialog();
    EXPECT_EQ(dialog->windowTitle(), "Wrap: No Selection");
    EXPECT_TRUE(EnabledControls().isEmpty());

    // A builder without wrap: only New.
    form->Tree->setCurrentItem(NodeNamed("BoxMesh"));
    EXPECT_EQ(dialog->windowTitle(), "Builder Wrap");
    EXPECT_EQ(EnabledControls(), QList<QWidget*>{dialog->btnNew});
    EXPECT_FALSE(form->Modified);

    // New: a default flat wrap, applied, shown, everything but New enabled.
    dialog->btnNew->click();
    TAppData* record = GetTAppData(builder);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->Wrap, nullptr);
    EXPECT_EQ(dialog->Wrap, record->Wrap.get());
    EXPECT_EQ(record->Wrap->IObject, builder);
    EXPECT_TRUE(record->Wrap->IWrap);
    EXPECT_TRUE(form->Modified);
    const QStringList shown = {dialog->edOX->text(), dialog->edOY->text(), dialog->edOZ->text(),
                               dialog->edZX->text(), dialog->edZY->text(), dialog->edZZ->text(),
                               dialog->edYX->text(), dialog->edYY->text(), dialog->edYZ->text(),
                               dialog->edTX->text(), dialog->edTY->text(), dialog->edSX->text(),
                               dialog->edSY->text()};
    EXPECT_EQ(shown, QStringList({"0.00", "0.00", "0.00", "0.00", "1.00", "0.00", "0.00", "0.00",
                                  "1.00", "0.00", "0.00", "1.00", "1.00"}));
    EXPECT_EQ(dialog->TypeCombo->currentText(), "FLAT");
    EXPECT_FALSE(dialog->btnNew->isEnabled());
    EXPECT_TRUE(dialog->btnReApply->isEnabled());
    EXPECT_TRUE(dialog->edSY->isEnabled());
    EXPECT_TRUE(dialog->TypeCombo->isEnabled());

    // A light: no selection again.
    form->cmdNewPoint->trigger();
    EXPECT_EQ(dialog->windowTitle(), "Wrap: No Selection");
    EXPECT_TRUE(EnabledControls().isEmpty());

    // F1 and Escape reach the dialog from inside an edit box: F1 opens its
    // topic, Escape hides it.
    form->Tree->setCurrentItem(NodeNamed("BoxMesh"));
    QTest::keyClick(dialog->edOY, Qt::Key_F1);
    EXPECT_EQ(form->Help()->CurrentContext(), 170);
    EXPECT_TRUE(dialog->isVisible());
    QTest::keyClick(dialog->edOY, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());

    // Hidden, it keeps its controls; showing it again catches up.
    form->Tree->setCurrentItem(NodeNamed("Box"));
    form->Tree->setCurrentItem(NodeNamed("BoxMesh"));
    dialog->edOX->setText("stale");
    OpenDialog();
    EXPECT_EQ(dialog->windowTitle(), "Builder Wrap");
    EXPECT_EQ(dialog->edOX->text(), "0.00");

    // Deleting the wrapped builder leaves the dialog with no selection.
    ui.messageAnswers = {TMsgResult::Ok};
    form->cmdDelete->trigger();
    EXPECT_EQ(dialog->windowTitle(), "Wrap: No Selection");
    EXPECT_EQ(dialog->SelObject, nullptr);
    EXPECT_TRUE(ui.AskedOf(ScriptedUi::Kind::Exception).empty());
}

TEST_F(WrapFormTest, EachEditBoxStoresItsMemberAndApplies) {
    OpenDialog();
    SelectBuilderWithWrap();
    const struct {
        QLineEdit* edit;
        float TWrap::*member;
    } fields[] = {{dialog->edOX, &TWrap::ox}, {dialog->edOY, &TWrap::oy}, {dialog->edOZ, &TWrap::oz},
                  {dialog->edZX, &TWrap::dx}, {dialog->edZY, &TWrap::dy}, {dialog->edZZ, &TWrap::dz},
                  {dialog->edYX, &TWrap::ux}, {dialog->edYY, &TWrap::uy}, {dialog->edYZ, &TWrap::uz},
                  {dialog->edTX, &TWrap::ou}, {dialog->edTY, &TWrap::ov}, {dialog->edSX, &TWrap::su},
                  {dialog->edSY, &TWrap::sv}};
    // Distinct values, so that a box wired to the wrong member shows; the
    // axes stay usable (direction near +y, up near +z).
    const char* typed[] = {"0.25", "-1.5", "2", "0.5", "3", "-0.75", "0.125", " -0.5", "4e0",
                           "+0.3", "-2.25", "1.75", ".5"};
    const float stored[] = {0.25f, -1.5f, 2, 0.5f, 3, -0.75f, 0.125f, -0.5f, 4, 0.3f, -2.25f, 1.75f, 0.5f};
    const char* shown[] = {"0.25", "-1.50", "2.00", "0.50", "3.00", "-0.75", "0.13", "-0.50",
                           "4.00", "0.30", "-2.25", "1.75", "0.50"};
    for (std::size_t i = 0; i < std::size(fields); ++i) fields[i].edit->setText(typed[i]);
    dialog->TypeCombo->setCurrentIndex(D3DRMWRAP_SPHERE);
    dialog->btnReApply->click();

    TWrap* wrap = GetTAppData(builder)->Wrap.get();
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        SCOPED_TRACE(fields[i].edit->objectName().toStdString());
        EXPECT_FLOAT_EQ(wrap->*fields[i].member, stored[i]);
        EXPECT_EQ(fields[i].edit->text(), shown[i]);
    }
    EXPECT_EQ(wrap->type, D3DRMWRAP_SPHERE);
    // A new engine wrap was made from the values.
    ASSERT_TRUE(wrap->IWrap);
    const IDirect3DRMWrap::Params& p = wrap->IWrap->GetParams();
    EXPECT_EQ(p.type, D3DRMWRAP_SPHERE);
    EXPECT_FLOAT_EQ(p.direction.y, 3);
    EXPECT_FLOAT_EQ(p.up.z, 4);
    EXPECT_FLOAT_EQ(p.sv, 0.5f);
    EXPECT_TRUE(ui.asked.empty());
}

TEST_F(WrapFormTest, ABadNumberKeepsTheValuesBeforeItAndDoesNotApply) {
    OpenDialog();
    SelectBuilderWithWrap();
    form->Modified = false;
    dialog->TypeCombo->setCurrentIndex(D3DRMWRAP_CHROME);
    ApplyTexts({{dialog->edOX, "2"}, {dialog->edZY, "1,5"}, {dialog->edZZ, "7"}});

    const auto shown = ui.AskedOf(ScriptedUi::Kind::Exception);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "'1,5' is not a valid floating point value");
    TWrap* wrap = GetTAppData(builder)->Wrap.get();
    EXPECT_EQ(wrap->ox, 2);
    EXPECT_EQ(wrap->dy, 1);
    EXPECT_EQ(wrap->dz, 0);
    EXPECT_EQ(wrap->type, D3DRMWRAP_FLAT);
    // The engine wrap is still the one made from the old values.
    ASSERT_TRUE(wrap->IWrap);
    EXPECT_EQ(wrap->IWrap->GetParams().origin.x, 0);
    // The view was updated anyway and the dialog shows the stored values.
    EXPECT_TRUE(form->Modified);
    EXPECT_EQ(dialog->edZY->text(), "1.00");
    EXPECT_EQ(dialog->edOX->text(), "2.00");
}

TEST_F(WrapFormTest, AxesNoWrapCanBeMadeFromAreRefusedWithAMessage) {
    OpenDialog();
    SelectBuilderWithWrap();
    const struct {
        const char* name;
        const char *zx, *zy, *zz, *yx, *yy, *yz;
        const char* message;
    } cases[] = {
        {"zero z-axis", "0", "0", "0", "0", "0", "1", "The Z-axis must not be zero."},
        {"tiny z-axis", "1e-30", "0", "0", "0", "0", "1", "The Z-axis must not be zero."},
        {"zero y-axis", "0", "1", "0", "0", "0", "0", "The Y-axis must not be zero."},
        {"parallel", "0", "1", "0", "0", "-3", "0", "The Y-axis must not be parallel to the Z-axis."},
        {"nearly parallel", "0", "1", "0", "1e-9", "1", "0",
         "The Y-axis must not be parallel to the Z-axis."},
        {"overflow", "1e39", "1", "0", "0", "0", "1", "Every value of the wrap must be a finite number."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.asked.clear();
        TWrap* wrap = GetTAppData(builder)->Wrap.get();
        const TWrap old = [&] { TWrap w; w.TakeValues(*wrap); return w; }();
        ApplyTexts({{dialog->edOX, "5"}, {dialog->edZX, c.zx}, {dialog->edZY, c.zy},
                    {dialog->edZZ, c.zz}, {dialog->edYX, c.yx}, {dialog->edYY, c.yy},
                    {dialog->edYZ, c.yz}});
        ASSERT_EQ(ui.asked.size(), 1u);
        EXPECT_EQ(ui.asked[0].kind, ScriptedUi::Kind::Message);
        EXPECT_EQ(ui.asked[0].text, c.message);
        EXPECT_EQ(ui.asked[0].caption, "Wrap Properties");
        // Nothing stored, nothing applied, the dialog shows the record again.
        EXPECT_EQ(wrap->ox, old.ox);
        EXPECT_EQ(wrap->dx, old.dx);
        EXPECT_EQ(wrap->uy, old.uy);
        EXPECT_EQ(wrap->IWrap->GetParams().origin.x, 0);
        EXPECT_EQ(dialog->edOX->text(), "0.00");
    }
    // A record read from a file may hold a type the list does not have:
    // nothing is selected then, and Apply asks for one.
    GetTAppData(builder)->Wrap->type = 7;
    form->D3dView->Tick();
    EXPECT_EQ(dialog->TypeCombo->currentIndex(), -1);
    ui.asked.clear();
    dialog->btnReApply->click();
    ASSERT_EQ(ui.asked.size(), 1u);
    EXPECT_EQ(ui.asked[0].text, "Choose the type of the wrap: FLAT, CYLINDER, SPHERE or CHROME.");
    GetTAppData(builder)->Wrap->type = D3DRMWRAP_FLAT;

    // A bad number after degenerate axes does not store them either.
    ui.asked.clear();
    ApplyTexts({{dialog->edZX, "0"}, {dialog->edZY, "0"}, {dialog->edZZ, "0"}, {dialog->edYX, "x"}});
    EXPECT_EQ(ui.AskedOf(ScriptedUi::Kind::Exception).size(), 1u);
    EXPECT_EQ(GetTAppData(builder)->Wrap->dy, 1);
}

TEST_F(WrapFormTest, AFacesWrapSurvivesReleaseAndReselection) {
    OpenDialog();
    form->Tree->setCurrentItem(NodeNamed("BoxMesh"));
    {
        RefPtr<IDirect3DRMFace> face;
        ASSERT_TRUE(SUCCEEDED(builder->GetFace(2, face.Put())));
        form->ISelFace = face;
    }
    form->D3dView->Tick();
    EXPECT_EQ(dialog->windowTitle(), "Face Wrap");
    dialog->btnNew->click();
    ASSERT_NE(dialog->Wrap, nullptr);
    ApplyTexts({{dialog->edTX, "0.5"}});
    TWrap* record = dialog->Wrap;

    // Nothing holds the face any more; the builder shows without wrap.
    form->ISelFace = nullptr;
    form->D3dView->Tick();
    EXPECT_EQ(dialog->windowTitle(), "Builder Wrap");
    EXPECT_EQ(dialog->Wrap, nullptr);

    RefPtr<IDirect3DRMFace> again;
    ASSERT_TRUE(SUCCEEDED(builder->GetFace(2, again.Put())));
    form->ISelFace = again;
    form->D3dView->Tick();
    EXPECT_EQ(dialog->windowTitle(), "Face Wrap");
    EXPECT_EQ(dialog->Wrap, record);
    EXPECT_EQ(dialog->edTX->text(), "0.50");
    EXPECT_EQ(record->IObject, again.Get());
    EXPECT_TRUE(dialog->btnReApply->isEnabled());
    EXPECT_TRUE(ui.asked.empty());
}

// A quad facing the camera, textured with a 2 x 1 image: red on the left
// half of the texture, blue on the right.
const char* kQuadFile = R"(xof 0302txt 0064
Frame Quad {
  Mesh QuadMesh {
    4; -1;-1;0;, 1;-1;0;, 1;1;0;, -1;1;0;;
    4; 3;0,1,2;, 3;0,2,3;, 3;0,2,1;, 3;0,3,2;;
    MeshMaterialList { 1; 4; 0,0,0,0;;
      Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { "halves.ppm"; } }
    }
    MeshTextureCoords { 4; 0;0;, 0;0;, 0;0;, 0;0;; }
  }
}
)";

// Along a row just below the middle of the view (clear of the selected
// frame's x axis, drawn along the middle): is the lit quad redder than blue
// at a quarter and at three quarters of its width?
std::pair<bool, bool> RedderAtQuarters(const QImage& image) {
    const int y = image.height() / 2 + 6;
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) != 0) {
            if (first < 0) first = x;
            last = x;
        }
    EXPECT_GT(last - first, 8);
    const auto redder = [&](int x) { return qRed(image.pixel(x, y)) > qBlue(image.pixel(x, y)); };
    return {redder(first + (last - first) / 4), redder(last - (last - first) / 4)};
}

TEST_F(FormTest, AWrapChangeShowsInTheRender) {
    QFile ppm(Path("halves.ppm"));
    ASSERT_TRUE(ppm.open(QIODevice::WriteOnly));
    ppm.write("P3 2 1 255 255 0 0 0 0 255\n");
    ppm.close();
    WriteFile("Default.x", kQuadFile);
    MakeForm();
    auto* dialog = dynamic_cast<TWrapForm*>(form->WrapForm);
    form->cmdWrap->trigger();
    form->Tree->setCurrentItem(NodeNamed("QuadMesh"));
    dialog->btnNew->click();
    // Straight at the quad, from 3 in front of it.
    form->D3dView->ICamera->SetPosition(form->D3dView->IRoot.Get(), 0, 0, -3);
    form->D3dView->ICamera->SetOrientation(form->D3dView->IRoot.Get(), 0, 0, 1, 0, 1, 0);

    // A flat wrap along the view: u runs with x across the quad, 0 to 1.
    const auto apply = [&](const char* su) {
        const std::pair<QLineEdit*, const char*> texts[] = {
            {dialog->edZX, "0"}, {dialog->edZY, "0"}, {dialog->edZZ, "1"}, {dialog->edYX, "0"},
            {dialog->edYY, "1"}, {dialog->edYZ, "0"}, {dialog->edTX, "0.5"}, {dialog->edSX, su}};
        for (const auto& [edit, text] : texts) edit->setText(text);
        dialog->btnReApply->click();
        form->D3dView->Redraw();
        return RedderAtQuarters(form->D3dView->PresentedImage());
    };
    const auto [leftRed, rightRed] = apply("0.5");
    EXPECT_NE(leftRed, rightRed);
    // The mirrored scale swaps the halves.
    EXPECT_EQ(apply("-0.5"), std::make_pair(rightRed, leftRed));
    EXPECT_TRUE(ui.asked.empty());
}

}  // namespace
