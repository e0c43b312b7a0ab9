// The material dialog through the main window's selection seam: its states,
// the value mappings between controls and engine, conversion errors, the
// colour swatches, Escape, and the render that follows each change.
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <set>

#include "FormFixture.h"
#include "forms/FrmMaterial.h"

namespace {

QColor Rgb(D3DVALUE r, D3DVALUE g, D3DVALUE b) {
    return QColor(static_cast<int>(255 * r), static_cast<int>(255 * g), static_cast<int>(255 * b));
}

}  // namespace

class MaterialFormTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        MakeForm();
        dlg = dynamic_cast<TMaterialForm*>(form->MaterialForm);
        ASSERT_NE(dlg, nullptr);
        holder = NewFrame(form->IScene.Get(), "Holder");
        // Two faces, one each way round, so both show whichever way faces cull.
        mesh = NewBuilder("Mesh");
        const DWORD back[3] = {0, 2, 1};
        mesh->AddFaceIndices(3, back, nullptr, nullptr);
        holder->AddVisual(mesh.Get());
        form->IRM->CreateMaterial(20, material.Put());
        material->SetEmissive(0.5f, 0.25f, 1);
        material->SetSpecular(0.2f, 0.4f, 0.6f);
        mesh->SetMaterial(material.Get());
        mesh->GetFace(0, face.Put());
        dlg->show();
    }
    void TearDown() override {
        face = nullptr;
        FormTest::TearDown();
    }

    // Fills the main window's selection slots and renders: the redraw hands
    // the dialog its object, as after any command.
    void Select(IDirect3DRMFrame* frame, IDirect3DRMMeshBuilder* builder, IDirect3DRMFace* f) {
        form->ISelFrame.Assign(frame);
        form->ISelBuilder.Assign(builder);
        form->ISelFace.Assign(f);
        form->D3dView->Tick();
    }
    void SelectMesh() { Select(holder.Get(), mesh.Get(), nullptr); }

    // Names of the dialog's controls that are enabled.
    std::set<std::string> Enabled() const {
        const QWidget* controls[] = {
            dlg->gbEmissive, dlg->tbEmR,   dlg->tbEmG,   dlg->tbEmB,         dlg->laEmR,
            dlg->laEmG,      dlg->laEmB,   dlg->EmissiveShape, dlg->gbSpecular, dlg->tbSpR,
            dlg->tbSpG,      dlg->tbSpB,   dlg->laSpR,   dlg->laSpG,         dlg->laSpB,
            dlg->SpecularShape, dlg->laPower, dlg->edPower, dlg->laMatMode,  dlg->MatModeCombo,
            dlg->btnNew};
        std::set<std::string> out;
        for (const QWidget* w : controls)
            if (w->isEnabled()) out.insert(w->objectName().toStdString());
        return out;
    }
    static std::set<std::string> Editing() {
        return {"gbEmissive", "tbEmR",   "tbEmG", "tbEmB", "laEmR", "laEmG", "laEmB",
                "EmissiveShape", "gbSpecular", "tbSpR", "tbSpG", "tbSpB", "laSpR", "laSpG",
                "laSpB", "SpecularShape", "laPower", "edPower"};
    }
    void ExpectEmissive(D3DVALUE r, D3DVALUE g, D3DVALUE b) {
        D3DVALUE e[3];
        material->GetEmissive(&e[0], &e[1], &e[2]);
        EXPECT_FLOAT_EQ(e[0], r);
        EXPECT_FLOAT_EQ(e[1], g);
        EXPECT_FLOAT_EQ(e[2], b);
    }

    TMaterialForm* dlg = nullptr;
    RefPtr<IDirect3DRMFrame> holder;
    RefPtr<IDirect3DRMMeshBuilder> mesh;
    RefPtr<IDirect3DRMMaterial> material;
    RefPtr<IDirect3DRMFace> face;
};

TEST_F(MaterialFormTest, EachSelectionShowsItsCaptionAndEnabling) {
    RefPtr<IDirect3DRMMeshBuilder> bare = NewBuilder("Bare");
    RefPtr<IDirect3DRMFace> bareFace;
    bare->GetFace(0, bareFace.Put());
    RefPtr<IDirect3DRMMeshBuilder> empty;
    form->IRM->CreateMeshBuilder(empty.Put());
    const std::set<std::string> none, modeOnly{"laMatMode", "MatModeCombo"}, newOnly{"btnNew"};
    const struct {
        const char* name;
        IDirect3DRMFrame* frame;
        IDirect3DRMMeshBuilder* builder;
        IDirect3DRMFace* face;
        const char* caption;
        std::set<std::string> enabled;
    } kCases[] = {
        {"nothing", nullptr, nullptr, nullptr, "Material: No Selection", none},
        {"frame", holder.Get(), nullptr, nullptr, "Frame Material Mode", modeOnly},
        {"face with material", holder.Get(), mesh.Get(), face.Get(), "Face Material", Editing()},
        {"builder with material", holder.Get(), mesh.Get(), nullptr, "Builder Material", Editing()},
        {"face without material", nullptr, bare.Get(), bareFace.Get(), "Face Material", newOnly},
        {"builder without material", nullptr, bare.Get(), nullptr, "Builder Material", newOnly},
        {"builder without faces", holder.Get(), empty.Get(), nullptr, "Material: No Selection", none},
    };
    for (const auto& c : kCases) {
        Select(c.frame, c.builder, c.face);
        EXPECT_EQ(dlg->windowTitle().toStdString(), c.caption) << c.name;
        EXPECT_EQ(Enabled(), c.enabled) << c.name;
        // Showing the dialog again refreshes it by the same rules.
        dlg->hide();
        dlg->show();
        EXPECT_EQ(Enabled(), c.enabled) << c.name << ", shown again";
    }
    EXPECT_FALSE(form->Modified);
}

TEST_F(MaterialFormTest, ControlsShowTheEnginesValuesAndWriteThemBack) {
    // Component -> bar position, label, swatch byte; the bar's position
    // written back gives position / 255.
    const struct {
        D3DVALUE component;
        int bar;
        const char* label;
        int swatch;
    } kCases[] = {
        {0.5f, 127, "0.500", 127},  {128 / 255.0f, 128, "0.502", 128}, {1, 255, "1.000", 255},
        {0, 0, "0.000", 0},         {0.999f, 254, "0.999", 254},       {1.5f, 255, "1.500", 255},
        {-0.25f, 0, "-0.250", 0},
    };
    SelectMesh();
    for (const auto& c : kCases) {
        material->SetEmissive(0, 0, c.component);
        material->SetSpecular(c.component, 0, 0);
        form->D3dView->Tick();
        EXPECT_EQ(dlg->tbEmB->value(), c.bar) << c.component;
        EXPECT_EQ(dlg->laEmB->text().toStdString(), c.label) << c.component;
        EXPECT_EQ(dlg->ShapeColor(dlg->EmissiveShape).blue(), c.swatch) << c.component;
        EXPECT_EQ(dlg->tbSpR->value(), c.bar) << c.component;
        EXPECT_EQ(dlg->laSpR->text().toStdString(), c.label) << c.component;
        EXPECT_EQ(dlg->ShapeColor(dlg->SpecularShape).red(), c.swatch) << c.component;
    }
    EXPECT_EQ(dlg->edPower->text(), "20.000");

    dlg->tbEmR->setValue(128);
    D3DVALUE e[3];
    material->GetEmissive(&e[0], &e[1], &e[2]);
    EXPECT_FLOAT_EQ(e[0], 128 / 255.0f);
    EXPECT_EQ(dlg->laEmR->text(), "0.502");
    EXPECT_TRUE(form->Modified);
}

TEST_F(MaterialFormTest, ABarChangeWritesEverythingOnEveryFaceAndStaysLive) {
    SelectMesh();
    // A power typed but not applied survives the redraws of the view.
    dlg->edPower->selectAll();
    QTest::keyClicks(dlg->edPower, "7.25");
    form->D3dView->Tick();
    EXPECT_EQ(dlg->edPower->text(), "7.25");
    EXPECT_FLOAT_EQ(material->GetPower(), 20);

    // The bar applies the typed power too, and a fresh material reaches
    // every face of the builder.
    RefPtr<IDirect3DRMMaterial> fresh;
    form->IRM->CreateMaterial(1, fresh.Put());
    RefPtr<IDirect3DRMFace> second;
    mesh->GetFace(1, second.Put());
    second->SetMaterial(fresh.Get());
    dlg->tbSpG->setValue(51);
    EXPECT_FLOAT_EQ(material->GetPower(), 7.25f);
    D3DVALUE s[3];
    material->GetSpecular(&s[0], &s[1], &s[2]);
    EXPECT_FLOAT_EQ(s[1], 0.2f);
    // The other components were rewritten from their bars.
    ExpectEmissive(127 / 255.0f, 63 / 255.0f, 1);
    RefPtr<IDirect3DRMMaterial> onSecond;
    second->GetMaterial(onSecond.Put());
    EXPECT_EQ(onSecond.Get(), material.Get());
    EXPECT_EQ(dlg->edPower->text(), "7.250");
    EXPECT_TRUE(form->Modified);

    // The redraw handed the material back: the next change works as well.
    dlg->edPower->setText("3");
    QTest::keyClick(dlg->edPower, Qt::Key_Return);
    EXPECT_FLOAT_EQ(material->GetPower(), 3);
    EXPECT_EQ(dlg->Material.Get(), material.Get());
    EXPECT_TRUE(ui.asked.empty());
}

namespace {
// Counts the enabled-state changes of the widgets it watches.
class EnablingCounter : public QObject {
public:
    int changes = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange) ++changes;
        return false;
    }
};
}  // namespace

TEST_F(MaterialFormTest, RedrawsDoNotFeedBackIntoTheMaterial) {
    SelectMesh();
    // Values changed behind the dialog move its bars on the next redraw,
    // with a valid power text standing: 0.5 shows as 127, which written
    // back would give 0.498.
    material->SetEmissive(0.5f, 0.75f, 0.25f);
    material->SetSpecular(0.5f, 0.5f, 0.5f);
    for (int i = 0; i < 3; ++i) form->D3dView->Tick();
    dlg->hide();
    dlg->show();
    ExpectEmissive(0.5f, 0.75f, 0.25f);
    EXPECT_FLOAT_EQ(material->GetPower(), 20);
    EXPECT_EQ(dlg->tbEmG->value(), 191);
    EXPECT_FALSE(form->Modified);
    EXPECT_TRUE(ui.asked.empty());

    // Nor do they switch controls off and on again (the dialog would
    // flicker with every frame), in either state that has enabled controls.
    EnablingCounter counter;
    for (QWidget* w : dlg->findChildren<QWidget*>()) w->installEventFilter(&counter);
    for (int i = 0; i < 3; ++i) form->D3dView->Tick();
    EXPECT_EQ(counter.changes, 0) << "mesh";
    Select(holder.Get(), nullptr, nullptr);
    counter.changes = 0;
    for (int i = 0; i < 3; ++i) form->D3dView->Tick();
    EXPECT_EQ(counter.changes, 0) << "frame";
}

TEST_F(MaterialFormTest, PowerTextsAreNumbersWithAPointOrAConversionError) {
    const struct {
        const char* text;
        bool valid;
        D3DVALUE power;
    } kCases[] = {
        {"2.5", true, 2.5f},   {" 4 ", true, 4},      {"+3", true, 3},      {"1e2", true, 100},
        {"-0.5", true, -0.5f}, {".5", true, 0.5f},    {"1,5", false, 0},    {"abc", false, 0},
        {"", false, 0},        {"inf", false, 0},     {"nan", false, 0},    {"1e39", false, 0},
        {"--1", false, 0},     {"+-1", false, 0},     {"2.5x", false, 0},
    };
    SelectMesh();
    for (const auto& c : kCases) {
        form->SetDocument("Untitled", false);
        ui.asked.clear();
        const D3DVALUE before = material->GetPower();
        dlg->edPower->setText(c.text);
        QTest::keyClick(dlg->edPower, Qt::Key_Enter);
        if (c.valid) {
            EXPECT_FLOAT_EQ(material->GetPower(), c.power) << c.text;
            EXPECT_TRUE(ui.asked.empty()) << c.text;
            continue;
        }
        EXPECT_FLOAT_EQ(material->GetPower(), before) << c.text;
        EXPECT_FALSE(form->Modified) << c.text;
        const auto shown = ui.AskedOf(ScriptedUi::Kind::Exception);
        ASSERT_EQ(shown.size(), 1u) << c.text;
        EXPECT_EQ(shown[0].text, "'" + std::string(c.text) + "' is not a valid floating point value");
    }

    // A bar moved while the power text is bad changes nothing either and
    // goes back to the material's value; the text stays to be corrected.
    ui.asked.clear();
    material->SetEmissive(0.5f, 0.25f, 1);
    form->D3dView->Tick();
    dlg->edPower->setText("1,5");
    dlg->tbEmG->setValue(200);
    ExpectEmissive(0.5f, 0.25f, 1);
    EXPECT_EQ(dlg->tbEmG->value(), 63);
    EXPECT_EQ(dlg->edPower->text(), "1,5");
    EXPECT_EQ(ui.AskedOf(ScriptedUi::Kind::Exception).size(), 1u);
    EXPECT_FALSE(form->Modified);
}

TEST_F(MaterialFormTest, SwatchesPickAWholeColourGroup) {
    SelectMesh();
    // Cancel changes nothing; the dialog opened on the swatch's colour.
    ui.colorAnswers = {std::nullopt, 0x336699u};
    QTest::mouseClick(dlg->EmissiveShape, Qt::LeftButton);
    ASSERT_EQ(ui.AskedOf(ScriptedUi::Kind::Color).size(), 1u);
    EXPECT_EQ(ui.AskedOf(ScriptedUi::Kind::Color)[0].color, 0x7F3FFFu);
    EXPECT_FALSE(form->Modified);
    ExpectEmissive(0.5f, 0.25f, 1);

    QTest::mouseClick(dlg->EmissiveShape, Qt::RightButton);
    ExpectEmissive(0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f);
    EXPECT_EQ(dlg->ShapeColor(dlg->EmissiveShape), QColor(0x33, 0x66, 0x99));
    EXPECT_EQ(dlg->laEmB->text(), "0.600");
    EXPECT_TRUE(form->Modified);

    // The specular swatch: the same colour as the bars already show still
    // counts as a change.
    form->SetDocument("Untitled", false);
    ui.colorAnswers = {Rgb(0.2f, 0.4f, 0.6f).rgb() & 0xFFFFFFu};
    QTest::mouseClick(dlg->SpecularShape, Qt::LeftButton);
    EXPECT_TRUE(form->Modified);

    // Without a material the swatch is disabled and asks nothing.
    RefPtr<IDirect3DRMMeshBuilder> bare = NewBuilder("Bare");
    Select(nullptr, bare.Get(), nullptr);
    ui.asked.clear();
    QTest::mouseClick(dlg->EmissiveShape, Qt::LeftButton);
    EXPECT_TRUE(ui.asked.empty());
}

TEST_F(MaterialFormTest, NewGivesAMaterialToAMeshOrFaceWithoutOne) {
    RefPtr<IDirect3DRMMeshBuilder> bare = NewBuilder("Bare");
    const DWORD back[3] = {0, 2, 1};
    bare->AddFaceIndices(3, back, nullptr, nullptr);
    holder->AddVisual(bare.Get());
    Select(holder.Get(), bare.Get(), nullptr);
    ASSERT_EQ(Enabled(), std::set<std::string>{"btnNew"});
    QTest::mouseClick(dlg->btnNew, Qt::LeftButton);
    ASSERT_TRUE(dlg->Material);
    EXPECT_EQ(Enabled(), Editing());
    EXPECT_EQ(dlg->edPower->text(), "0.000");
    // Nothing reaches the mesh until the first change.
    RefPtr<IDirect3DRMMaterial> onFace;
    RefPtr<IDirect3DRMFace> f0, f1;
    bare->GetFace(0, f0.Put());
    bare->GetFace(1, f1.Put());
    f0->GetMaterial(onFace.Put());
    EXPECT_FALSE(onFace);
    EXPECT_FALSE(form->Modified);

    RefPtr<IDirect3DRMMaterial> created = dlg->Material;
    dlg->tbEmR->setValue(255);
    for (IDirect3DRMFace* f : {f0.Get(), f1.Get()}) {
        f->GetMaterial(onFace.Put());
        EXPECT_EQ(onFace.Get(), created.Get());
    }
    EXPECT_FLOAT_EQ(created->GetPower(), 0);
    EXPECT_EQ(Enabled(), Editing());
    EXPECT_TRUE(form->Modified);

    // A face's new material goes to that face alone, here with a power.
    RefPtr<IDirect3DRMMeshBuilder> other = NewBuilder("Other");
    other->AddFaceIndices(3, back, nullptr, nullptr);
    RefPtr<IDirect3DRMFace> g0, g1;
    other->GetFace(0, g0.Put());
    other->GetFace(1, g1.Put());
    Select(nullptr, other.Get(), g1.Get());
    EXPECT_EQ(dlg->windowTitle(), "Face Material");
    QTest::mouseClick(dlg->btnNew, Qt::LeftButton);
    created = dlg->Material;
    dlg->edPower->setText("5");
    QTest::keyClick(dlg->edPower, Qt::Key_Return);
    g1->GetMaterial(onFace.Put());
    EXPECT_EQ(onFace.Get(), created.Get());
    EXPECT_FLOAT_EQ(created->GetPower(), 5);
    g0->GetMaterial(onFace.Put());
    EXPECT_FALSE(onFace);
}

TEST_F(MaterialFormTest, FramesEditTheirMaterialMode) {
    holder->SetMaterialMode(D3DRMMATERIAL_FROMFRAME);
    Select(holder.Get(), nullptr, nullptr);
    EXPECT_EQ(dlg->MatModeCombo->currentIndex(), 2);
    EXPECT_FALSE(form->Modified);
    dlg->MatModeCombo->setFocus();
    QTest::keyClick(dlg->MatModeCombo, Qt::Key_Up);
    EXPECT_EQ(holder->GetMaterialMode(), D3DRMMATERIAL_FROMPARENT);
    EXPECT_EQ(dlg->MatModeCombo->currentText(), "FROMPARENT");
    EXPECT_TRUE(form->Modified);
    // New is never offered to a frame, and does nothing for one.
    dlg->btnNewClick();
    EXPECT_FALSE(dlg->Material);
}

TEST_F(MaterialFormTest, EscapeHidesFromAnywhereInTheDialog) {
    SelectMesh();
    QWidget* const kTargets[] = {dlg, dlg->edPower, dlg->tbEmG, dlg->tbSpB};
    for (QWidget* target : kTargets) {
        dlg->show();
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_FALSE(dlg->isVisible()) << target->objectName().toStdString();
    }
    Select(holder.Get(), nullptr, nullptr);
    dlg->show();
    QTest::keyClick(dlg->MatModeCombo, Qt::Key_Escape);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(form->Modified);
}

TEST_F(MaterialFormTest, ToolsMaterialOpensTheDialogOnTheCurrentSelection) {
    dlg->hide();
    SelectMesh();
    EXPECT_TRUE(TDesignForm::HasCommand(form->cmdMaterial));
    EXPECT_EQ(form->cmdMaterial->shortcut().toString(), "Ctrl+M");
    form->cmdMaterial->trigger();
    ASSERT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->isWindow());
    EXPECT_EQ(dlg->parentWidget(), form.get());
    EXPECT_EQ(dlg->windowType(), Qt::Dialog);
    EXPECT_EQ(dlg->windowTitle(), "Builder Material");
    EXPECT_EQ(dlg->tbEmR->value(), 127);
    EXPECT_EQ(dlg->edPower->text(), "20.000");
    // File > New hands the dialog nothing.
    form->cmdFileNewClick();
    EXPECT_EQ(dlg->windowTitle(), "Material: No Selection");
    EXPECT_FALSE(dlg->Material);
    // Closing the main window empties the scene: the dialog lets go of
    // its object and hides with the window.
    SelectMesh();
    ASSERT_EQ(dlg->SelObject, mesh.Get());
    form->close();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->SelObject, nullptr);
}

// An emissive colour on a black face with no specular light renders as
// exactly that colour, whatever lights the scene: the pixel must follow
// each bar at once.
TEST_F(MaterialFormTest, AnEmissiveChangeShowsInTheNextFrame) {
    RefPtr<IDirect3DRMMeshBuilder> wall;
    form->IRM->CreateMeshBuilder(wall.Put());
    const float s = 50;
    wall->AddVertex(-s, -s, 0);
    wall->AddVertex(s, -s, 0);
    wall->AddVertex(s, s, 0);
    wall->AddVertex(-s, s, 0);
    const DWORD front[4] = {0, 1, 2, 3}, back[4] = {3, 2, 1, 0};
    wall->AddFaceIndices(4, front, nullptr, nullptr);
    wall->AddFaceIndices(4, back, nullptr, nullptr);
    wall->SetColorRGB(0, 0, 0);
    wall->SetMaterial(material.Get());
    // A frame of its own: the fixture's small mesh would stand in front.
    RefPtr<IDirect3DRMFrame> far = NewFrame(form->IScene.Get(), "Far");
    far->SetPosition(form->IScene.Get(), 0, 0, 10);
    far->AddVisual(wall.Get());
    Select(far.Get(), wall.Get(), nullptr);

    auto centre = [&] {
        const QImage image = form->D3dView->PresentedImage();
        // Beside the centre, off the selected frame's axes the overlay draws.
        return QColor(image.pixel(image.width() / 2 + 9, image.height() / 2 + 7));
    };
    for (QSlider* bar : {dlg->tbSpR, dlg->tbSpG, dlg->tbSpB}) bar->setValue(0);
    const struct {
        int r, g, b;
    } kColours[] = {{200, 100, 50}, {0, 0, 0}, {255, 255, 255}, {1, 128, 254}};
    for (const auto& c : kColours) {
        dlg->tbEmR->setValue(c.r);
        dlg->tbEmG->setValue(c.g);
        dlg->tbEmB->setValue(c.b);
        // Exact up to the rounding of float colour to bytes.
        const QColor shown = centre();
        EXPECT_NEAR(shown.red(), c.r, 1) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(shown.green(), c.g, 1) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(shown.blue(), c.b, 1) << c.r << "," << c.g << "," << c.b;
    }
}
