// The Direct3D setup dialog on the main window's live device: each page's
// controls and what they change, Cancel after every kind of change, Save
// into the settings file, the forced render states and the driver switch.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <sys/mount.h>
#include <sched.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>

#include "FormFixture.h"
#include "dxenum/DXEnum.h"
#include "engine/Device.h"
#include "engine/Direct3DDevice.h"
#include "engine/Viewport.h"
#include "forms/FrmSetup.h"

namespace {

// Everything Cancel must put back, read from the device and its viewport.
struct LiveState {
    // Each field is filled from a getter on the device or its viewport, so a restore is checked
    // against exactly what the dialog can write and nothing it cannot.
    BOOL dither;
    DWORD shades, quality;
    D3DRMTEXTUREQUALITY texture;
    D3DRMPROJECTIONTYPE projection;
    BOOL uniform;
    float back, front, field, plane[4];
    IDirect3DRMFrame* camera;

    // The plane starts as zeros in the brace list and is then filled by GetPlane, which writes the
    // four values in left, right, bottom, top order.
    static LiveState Of(IDirect3DRMDevice* d, IDirect3DRMViewport* v) {
        LiveState s{d->GetDither(), d->GetShades(), d->GetQuality(), d->GetTextureQuality(),
                    v->GetProjection(), v->GetUniformScaling(), v->GetBack(), v->GetFront(),
                    v->GetField(), {}, v->Camera()};
        v->GetPlane(&s.plane[0], &s.plane[1], &s.plane[2], &s.plane[3]);
        return s;
    }
    // Floats are compared exactly, not within a tolerance, because Cancel must put back the very
    // same values rather than nearby ones; the camera is compared by pointer identity.
    bool operator==(const LiveState& o) const {
        return dither == o.dither && shades == o.shades && quality == o.quality && texture == o.texture &&
               projection == o.projection && uniform == o.uniform && back == o.back && front == o.front &&
               field == o.field && std::equal(plane, plane + 4, o.plane) && camera == o.camera;
    }
};

// setCurrentIndex alone does not emit activated, which is the user-pick signal, so it is emitted
// here by hand. A failed ASSERT returns only from this helper, not from the calling test, so the
// caller goes on with the combo unchanged.
void Choose(QComboBox* combo, const char* text) {
    const int row = combo->findText(text);
    ASSERT_GE(row, 0) << text;
    combo->setCurrentIndex(row);
    emit combo->activated(row);
}

// selectAll before typing makes the keys replace the current text instead of being added to it;
// Return then applies the edit.
void TypeAndEnter(QLineEdit* edit, const char* text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Collects the item texts in row order, so comparisons with QStringList also check the order of
// the list.
QStringList Rows(const QListWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
    return rows;
}

}  // namespace

class SetupTest : public FormTest {
protected:
    TSetupForm* setup = nullptr;

    // The form is created on first use only, so a test may set device state after MakeForm and
    // before this. View and SettingsPath are set before show() because activation reads them, and
    // the settings file lands in the test's own folder. The final ASSERT confirms that showing the
    // dialog took hold of the device.
    void Open() {
        if (!form) MakeForm();
        setup = form->SetupForm;
        setup->View = form->D3dView;
        setup->SettingsPath = Path("quorrel.ini");
        setup->show();
        ASSERT_TRUE(setup->IRMDevice);
    }
    // These read through the main window's own view and viewport on every call, so after a driver
    // switch they return the new device.
    IDirect3DRMDevice* Device() const { return form->D3dView->IRMDevice.Get(); }
    IDirect3DRMViewport* Viewport() const { return form->Vport->IRMVport.Get(); }
    LiveState Live() const { return LiveState::Of(Device(), Viewport()); }
    // The caption of the selected tab, used to tell which page activation opens on.
    QString Page() const { return setup->PageControl->tabText(setup->PageControl->currentIndex()); }
};

// The quality and texture quality are set before Open so that activation has to read them from the
// device into the combos.
TEST_F(SetupTest, ActivationShowsTheDeviceAndDisablesOkAndSave) {
    MakeForm();
    Device()->SetQuality(D3DRMRENDER_GOURAUD);
    Device()->SetTextureQuality(D3DRMTEXTURE_MIPLINEAR);
    Open();
    EXPECT_EQ(setup->windowTitle(), "Direct3D Options Setup");
    EXPECT_EQ(setup->IRMDevice.Get(), Device());
    // Activation opens on the device page, whose tab names the device with its numbers in it.
    EXPECT_EQ(Page(), "RM Device 1[1]");
    EXPECT_FALSE(setup->btnOk->isEnabled());
    EXPECT_FALSE(setup->btnSave->isEnabled());
    EXPECT_EQ(setup->laWidth->text().toUInt(), Device()->GetWidth());
    EXPECT_EQ(setup->laHeight->text().toUInt(), Device()->GetHeight());
    EXPECT_EQ(setup->laVports->text(), "1");
    EXPECT_TRUE(setup->cbCull->isChecked());
    EXPECT_FALSE(setup->cbCull->isEnabled());
    EXPECT_TRUE(setup->rbRGB->isChecked());
    EXPECT_EQ(setup->cbDither->isChecked(), Device()->GetDither() != 0);
    EXPECT_EQ(setup->laShd->text().toUInt(), Device()->GetShades());
    EXPECT_EQ(setup->QualityCombo->currentText(), "GOURAUD");
    EXPECT_EQ(setup->ShadeCombo->currentText(), "GOURAUD");
    EXPECT_EQ(setup->LightCombo->currentText(), "ON");
    EXPECT_EQ(setup->FillCombo->currentText(), "SOLID");
    EXPECT_EQ(setup->TextureCombo->currentText(), "MIPLINEAR");
    EXPECT_EQ(Rows(setup->lbVports), QStringList{"NONAME_0"});
    // Viewport values are shown with two decimals.
    EXPECT_EQ(setup->edBack->text(), "3333.00");
    // Hiding lets go of the device.
    setup->btnOkClick();
    EXPECT_FALSE(setup->isVisible());
    EXPECT_FALSE(setup->IRMDevice);
    EXPECT_FALSE(setup->ID3DDevice);
    EXPECT_TRUE(setup->SavedVports.empty());
}

// Each case sets a raw quality value, picks one row in one combo, and states the value written and
// what all four combos show afterwards. The rows show that a pick changes only its own combo's
// part: 129 with Light ON gives 137, while a fill pick on 137 gives 73 or 9 and leaves Shade and
// Light as they were.
TEST_F(SetupTest, QualityCombosWriteTheirPartOfTheQuality) {
    const struct {
        DWORD before;
        // A pointer to member lets one table name any of the four combos on the dialog.
        QComboBox* TSetupForm::*combo;
        const char* row;
        DWORD after;
        const char *quality, *shade, *light, *fill;  // shown afterwards
    } kCases[] = {
        {129, &TSetupForm::LightCombo, "ON", 137, "GOURAUD", "GOURAUD", "ON", "SOLID"},
        {136, &TSetupForm::ShadeCombo, "PHONG", 138, "PHONG", "PHONG", "ON", "SOLID"},
        {137, &TSetupForm::FillCombo, "WIREFRAME", 73, "UNKNOWN", "GOURAUD", "ON", "WIREFRAME"},
        {137, &TSetupForm::FillCombo, "POINTS", 9, "UNKNOWN", "GOURAUD", "ON", "POINTS"},
        {138, &TSetupForm::QualityCombo, "UNLITFLAT", 128, "UNLITFLAT", "FLAT", "OFF", "SOLID"},
        {128, &TSetupForm::QualityCombo, "WIREFRAME", 64, "WIREFRAME", "FLAT", "OFF", "WIREFRAME"},
        {129, &TSetupForm::QualityCombo, "UNKNOWN", 129, "UNKNOWN", "GOURAUD", "OFF", "SOLID"},
        {129, &TSetupForm::ShadeCombo, "UNKNOWN", 129, "UNKNOWN", "GOURAUD", "OFF", "SOLID"},
    };
    MakeForm();
    for (const auto& k : kCases) {
        SCOPED_TRACE(std::string(k.row) + " on " + std::to_string(k.before));
        Device()->SetQuality(k.before);
        Open();
        // For this value the Quality combo has no matching row and shows UNKNOWN, and the light
        // part reads OFF before any pick.
        if (k.before == 129) {
            EXPECT_EQ(setup->QualityCombo->currentText(), "UNKNOWN");
            EXPECT_EQ(setup->LightCombo->currentText(), "OFF");
        }
        // The last two cases show that picking UNKNOWN in Quality or Shade leaves 129 unchanged.
        Choose(setup->*k.combo, k.row);
        EXPECT_EQ(Device()->GetQuality(), k.after);
        EXPECT_EQ(setup->QualityCombo->currentText(), k.quality);
        EXPECT_EQ(setup->ShadeCombo->currentText(), k.shade);
        EXPECT_EQ(setup->LightCombo->currentText(), k.light);
        EXPECT_EQ(setup->FillCombo->currentText(), k.fill);
        EXPECT_TRUE(setup->btnOk->isEnabled());
        EXPECT_TRUE(setup->btnSave->isEnabled());
        // OK after each case keeps the value and releases the device, so the next Open takes its
        // snapshot from the value just written.
        setup->btnOkClick();
        EXPECT_EQ(Device()->GetQuality(), k.after);  // OK keeps it
    }
}

TEST_F(SetupTest, DitherTextureAndShades) {
    Open();
    // Dither is set on the device after activation, so the checkbox click is expected to leave the
    // device's dither off.
    Device()->SetDither(1);
    setup->cbDither->click();
    EXPECT_FALSE(Device()->GetDither());
    Choose(setup->TextureCombo, "LINEARMIPNEAREST");
    EXPECT_EQ(Device()->GetTextureQuality(), D3DRMTEXTURE_LINEARMIPNEAREST);
    // UNKNOWN has no texture quality of its own, so picking it leaves the last one in place.
    Choose(setup->TextureCombo, "UNKNOWN");
    EXPECT_EQ(Device()->GetTextureQuality(), D3DRMTEXTURE_LINEARMIPNEAREST);

    // From the table, Up doubles the shades up to 4096 and stays there, and Down halves them but
    // never below 2. So 5 goes to 2, 256 goes to 128, and 3 stays at 3.
    const struct {
        DWORD before;
        bool up;
        DWORD after;
    } kShades[] = {{256, true, 512}, {4096, true, 4096}, {2, false, 2}, {3, false, 3},
                   {4, false, 2},    {5, false, 2},      {256, false, 128}};
    for (const auto& k : kShades) {
        Device()->SetShades(k.before);
        // RefreshAll is called after setting the shades on the device directly, so the dialog
        // reads the new count before the button uses it.
        setup->RefreshAll();
        (k.up ? setup->udShadesUp : setup->udShadesDown)->click();
        EXPECT_EQ(Device()->GetShades(), k.after) << k.before << (k.up ? " up" : " down");
        EXPECT_EQ(setup->laShd->text().toUInt(), k.after);
    }
}

TEST_F(SetupTest, ViewportEditsApplyOnEnter) {
    Open();
    IDirect3DRMViewport* v = Viewport();
    setup->PageControl->setCurrentWidget(setup->tsRMViewports);
    const float front = v->GetFront();
    // A Return with the edit untouched writes nothing and leaves OK disabled.
    QTest::keyClick(setup->edFront, Qt::Key_Return);  // nothing typed: nothing happens
    EXPECT_EQ(v->GetFront(), front);
    EXPECT_FALSE(setup->btnOk->isEnabled());

    TypeAndEnter(setup->edFront, "10");
    EXPECT_FLOAT_EQ(v->GetFront(), 10.0f);
    EXPECT_EQ(setup->edFront->text(), "10.00");
    EXPECT_TRUE(setup->btnSave->isEnabled());
    // The dialog still shows after Enter, which shows that Return in an edit applies that edit and
    // does not act as a default button.
    EXPECT_TRUE(setup->isVisible());  // Enter does not press a button
    // Spaces around a number are accepted.
    TypeAndEnter(setup->edBack, " 500.5 ");
    EXPECT_FLOAT_EQ(v->GetBack(), 500.5f);
    TypeAndEnter(setup->edField, "0.25");
    EXPECT_FLOAT_EQ(v->GetField(), 0.25f);
    // Setting the field rewrites the plane to plus and minus the field, so left reads -0.25.
    EXPECT_EQ(setup->edLeft->text(), "-0.25");  // the field sets the plane

    setup->edLeft->setText("-1");
    setup->edRight->setText("2");
    setup->edBottom->setText("-3");
    setup->edTop->setText("4e0");
    // One Enter, from the keypad here, applies all four plane edits together; "4e0" shows that an
    // exponent is accepted and is shown again as "4.00".
    QTest::keyClick(setup->edTop, Qt::Key_Enter);
    D3DVALUE l, r, b, t;
    v->GetPlane(&l, &r, &b, &t);
    EXPECT_EQ((std::vector<float>{l, r, b, t}), (std::vector<float>{-1, 2, -3, 4}));
    EXPECT_EQ(setup->edTop->text(), "4.00");

    // A bad number is shown as a conversion error; the viewport keeps its
    // value and the edit shows it again.
    TypeAndEnter(setup->edBack, "12,5");
    // A comma is not taken as a decimal point. The scripted UI records the error instead of
    // showing it, and the edit goes back to the viewport's value.
    ASSERT_EQ(ui.AskedOf(ScriptedUi::Kind::Exception).size(), 1u);
    EXPECT_EQ(ui.asked.back().text, "'12,5' is not a valid floating point value");
    EXPECT_FLOAT_EQ(v->GetBack(), 500.5f);
    EXPECT_EQ(setup->edBack->text(), "500.50");
    setup->edLeft->setText("left");
    QTest::keyClick(setup->edLeft, Qt::Key_Return);
    EXPECT_EQ(ui.asked.back().text, "'left' is not a valid floating point value");
    EXPECT_EQ(setup->edLeft->text(), "-1.00");

    // Orthographic projection and the uniform-scaling toggle are independent: toggling scaling
    // leaves the projection as it is.
    setup->rbOrthographic->click();
    EXPECT_EQ(v->GetProjection(), D3DRMPROJECTION_ORTHOGRAPHIC);
    const BOOL uniform = v->GetUniformScaling();
    setup->cbScale->click();
    EXPECT_EQ(v->GetUniformScaling() != 0, !uniform);
    EXPECT_EQ(v->GetProjection(), D3DRMPROJECTION_ORTHOGRAPHIC);
    setup->rbPerspective->click();
    EXPECT_EQ(v->GetProjection(), D3DRMPROJECTION_PERSPECTIVE);
}

// Cancel after each kind of change puts back exactly the state of
// activation; Escape is Cancel, the close box keeps the change as OK does.
TEST_F(SetupTest, CancelRestoresEveryKindOfChange) {
    // Each entry changes the live state through the dialog only, so the snapshot taken before Open
    // is what Cancel and Escape must bring back.
    const struct {
        const char* name;
        std::function<void(TSetupForm*)> change;
    } kChanges[] = {
        {"dither", [](TSetupForm* s) { s->cbDither->click(); }},
        {"shades", [](TSetupForm* s) { s->udShadesDown->click(); }},
        {"quality", [](TSetupForm* s) { Choose(s->QualityCombo, "WIREFRAME"); }},
        {"light", [](TSetupForm* s) { Choose(s->LightCombo, "OFF"); }},
        {"texture", [](TSetupForm* s) { Choose(s->TextureCombo, "LINEARMIPLINEAR"); }},
        {"projection", [](TSetupForm* s) { s->rbOrthographic->click(); }},
        {"uniform scaling", [](TSetupForm* s) { s->cbScale->click(); }},
        // Front beyond the old back and back below the old front: restoring
        // must work whichever plane comes first.
        {"front past back", [](TSetupForm* s) { TypeAndEnter(s->edFront, "5000"); }},
        {"back before front", [](TSetupForm* s) {
             // Front is moved to 50 first so that the back of 2 falls in front of it.
             TypeAndEnter(s->edFront, "50");
             TypeAndEnter(s->edBack, "2");
         }},
        {"field", [](TSetupForm* s) { TypeAndEnter(s->edField, "2.5"); }},
        {"plane", [](TSetupForm* s) {
             s->edLeft->setText("-3");
             QTest::keyClick(s->edLeft, Qt::Key_Return);
         }},
        {"everything", [](TSetupForm* s) {
             s->cbDither->click();
             Choose(s->QualityCombo, "PHONG");
             s->rbOrthographic->click();
             TypeAndEnter(s->edBack, "9");
             TypeAndEnter(s->edFront, "20");
         }},
    };
    // Set once before the loop, so every snapshot holds a front plane of 1.5.
    MakeForm();
    Viewport()->SetFront(1.5f);
    for (const auto& k : kChanges) {
        for (const char* how : {"Cancel", "Escape"}) {
            SCOPED_TRACE(std::string(k.name) + " then " + how);
            // The snapshot is taken before Open, so it matches what activation records.
            const LiveState before = Live();
            Open();
            k.change(setup);
            // This guards against a change that does nothing, which would make the restore check
            // pass without testing anything.
            ASSERT_FALSE(Live() == before);
            if (std::string(how) == "Cancel") setup->btnCancel->click();
            else QTest::keyClick(setup, Qt::Key_Escape);
            EXPECT_FALSE(setup->isVisible());
            EXPECT_TRUE(Live() == before);
        }
        const LiveState before = Live();
        Open();
        k.change(setup);
        const LiveState changed = Live();
        // close() acts as the window's close box, which hides the dialog but keeps the change, as
        // OK does.
        setup->close();
        EXPECT_FALSE(setup->isVisible());
        EXPECT_TRUE(Live() == changed) << k.name << ": the close box keeps the change";
        Open();  // and back, for the next case
        // Cancel here restores the changed state that this Open recorded and lets go of the
        // device; the fields are then written back one by one so the next case starts from the
        // original state. The camera is not reset because no change touches it.
        setup->btnCancelClick();
        Device()->SetDither(before.dither);
        Device()->SetShades(before.shades);
        Device()->SetQuality(before.quality);
        Device()->SetTextureQuality(before.texture);
        Viewport()->SetProjection(before.projection);
        Viewport()->SetUniformScaling(before.uniform);
        Viewport()->SetBack(before.back);
        Viewport()->SetFront(before.front);
        Viewport()->SetField(before.field);
        Viewport()->SetPlane(before.plane[0], before.plane[1], before.plane[2], before.plane[3]);
    }
}

// Every device setting is fixed before Open, so the expected file can state exact values.
TEST_F(SetupTest, SaveWritesTheSettingsAndBecomesWhatCancelRestores) {
    MakeForm();
    Device()->SetDither(1);
    Device()->SetShades(16);
    Device()->SetQuality(D3DRMRENDER_GOURAUD);
    Device()->SetTextureQuality(D3DRMTEXTURE_LINEAR);
    // A named second viewport gets a section; a one-character name does not.
    RefPtr<IDirect3DRMViewport> named, shortName;
    // A second and a third viewport are made on the same device and camera. The named one gets
    // values that show up in its section, including the plane written from a field of 0.5.
    form->IRM->CreateViewport(Device(), form->D3dView->ICamera.Get(), 0, 0, 10, 10, named.Put());
    named->SetName("Side");
    named->SetBack(100);
    named->SetFront(1);
    named->SetField(0.5f);
    named->SetUniformScaling(1);
    named->SetProjection(D3DRMPROJECTION_PERSPECTIVE);
    form->IRM->CreateViewport(Device(), form->D3dView->ICamera.Get(), 0, 0, 10, 10, shortName.Put());
    shortName->SetName("S");
    Open();
    EXPECT_EQ(Rows(setup->lbVports), (QStringList{"NONAME_0", "Side", "S"}));
    // Lines already in the file that are not written again stay.
    WriteFile("quorrel.ini", "[Other]\nKeep=yes\n[D3DRMDevice]\nDither=0\n");
    setup->lbRS->addItem("D3DRENDERSTATE_CULLMODE=1");

    // Two clicks leave dither on but mark the dialog changed, which enables Save.
    setup->cbDither->click();  // off
    setup->cbDither->click();  // on again
    setup->btnSaveClick();
    EXPECT_TRUE(ui.asked.empty());
    EXPECT_FALSE(setup->btnSave->isEnabled());
    EXPECT_TRUE(setup->btnOk->isEnabled());
    QFile file(Path("quorrel.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(file.readAll());
    // NONAME_0 and "S" get no sections here. The render-state list is written last, under its own
    // heading.
    const QString expected =
        "[Other]\nKeep=yes\n[D3DRMDevice]\nDither=1\nShades=16\nQuality=137\nTexQuality=1\n"
        "[Side]\nProjection=0\nUniform=1\nFront=1\nBack=100\nField=0.5\nLeft=-0.5\nRight=0.5\n"
        "Bottom=-0.5\nTop=0.5\n[RenderStates]\nD3DRENDERSTATE_CULLMODE=1\n";
    EXPECT_EQ(text, expected);

    // After Save, Cancel returns to the saved state.
    Choose(setup->QualityCombo, "FLAT");
    setup->btnCancelClick();
    EXPECT_EQ(Device()->GetQuality(), D3DRMRENDER_GOURAUD);
    EXPECT_TRUE(Device()->GetDither());
    // The test's references to the extra viewports are dropped before the fixture tears down the
    // form.
    named = nullptr;
    shortName = nullptr;
}

// Save into a folder that cannot be written names the path and the reason;
// a read-only file system (when this test may mount one) and a missing
// folder.
TEST_F(SetupTest, SaveFailureNamesThePathAndTheReason) {
    // A path in a folder that does not exist always fails; the read-only case is added below only
    // if the mount succeeds.
    std::vector<std::pair<std::string, std::string>> targets = {
        {Path("missing/quorrel.ini").toStdString(), "No such file or directory"}};
    const std::string fs = Path("ro").toStdString();
    QDir().mkpath(QString::fromStdString(fs));
    // A private mount namespace, with root made recursively private, keeps the read-only tmpfs
    // from being seen outside this process. All three calls need privileges, so any failure skips
    // that case and prints errno.
    if (unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        mount("tmpfs", fs.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0) {
        targets.push_back({fs + "/quorrel.ini", "Read-only file system"});
    } else {
        std::cerr << "read-only case skipped: cannot mount a private tmpfs (needs root): "
                  << std::strerror(errno) << "\n";
    }
    Open();
    for (const auto& [path, reason] : targets) {
        SCOPED_TRACE(path);
        ui.asked.clear();
        setup->SettingsPath = QString::fromStdString(path);
        // Each failing Save must raise exactly one message naming the path and the system's reason
        // text, and must leave no file behind.
        setup->btnSaveClick();
        ASSERT_EQ(ui.asked.size(), 1u);
        const std::string& text = ui.asked[0].text;
        EXPECT_NE(text.find("cannot save " + path), std::string::npos) << text;
        EXPECT_NE(text.find(reason), std::string::npos) << text;
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path)));
    }
    // Unmounting only if the read-only target was added, since only then was anything mounted.
    if (targets.size() > 1) umount(fs.c_str());
}

TEST_F(SetupTest, RenderStateListAddReplaceRemoveDelete) {
    Open();
    // Picking a type clears the value combo, so no value from another type carries over.
    const auto chooseType = [&](const char* type) {
        Choose(setup->RSTypeCombo, type);
        EXPECT_EQ(setup->RSValCombo->currentIndex(), -1);
    };
    // Add with no type chosen does nothing.
    setup->btnAdd->click();  // no type chosen yet
    EXPECT_EQ(setup->lbRS->count(), 0);
    chooseType("D3DRENDERSTATE_CULLMODE=22");
    EXPECT_EQ(setup->RSValCombo->count(), 3);
    // With a type and no value, Add removes that type's line; here there is none, so the list
    // stays empty.
    setup->btnAdd->click();  // no value: nothing to remove, nothing added
    EXPECT_EQ(setup->lbRS->count(), 0);
    Choose(setup->RSValCombo, "D3DCULL_NONE=1");
    setup->btnAdd->click();
    // Adding the same type again replaces its line rather than adding a second one, so the list
    // keeps one line per type.
    Choose(setup->RSValCombo, "D3DCULL_CW=2");
    setup->btnAdd->click();
    chooseType("D3DRENDERSTATE_ZFUNC=23");
    // A value row's text may carry a "(def)" mark, but only the number after "=" goes into the
    // line.
    Choose(setup->RSValCombo, "D3DCMP_LESSEQUAL(def)=4");
    setup->btnAdd->click();
    EXPECT_EQ(Rows(setup->lbRS), (QStringList{"D3DRENDERSTATE_CULLMODE=2", "D3DRENDERSTATE_ZFUNC=4"}));
    chooseType("D3DRENDERSTATE_CULLMODE=22");
    setup->btnAdd->click();  // a type without a value removes its line
    EXPECT_EQ(Rows(setup->lbRS), QStringList{"D3DRENDERSTATE_ZFUNC=4"});
    // Delete with no row selected does nothing.
    setup->lbRS->clearSelection();
    setup->btnDelete->click();
    EXPECT_EQ(setup->lbRS->count(), 1);
    setup->lbRS->setCurrentRow(0);
    setup->btnDelete->click();
    EXPECT_EQ(setup->lbRS->count(), 0);
    // The list lasts for the run, across showings of the dialog.
    setup->lbRS->addItem("D3DRENDERSTATE_ZENABLE=1");
    setup->btnOkClick();
    Open();
    EXPECT_EQ(Rows(setup->lbRS), QStringList{"D3DRENDERSTATE_ZENABLE=1"});
    setup->lbRS->clear();
}

// Execute forces the listed states, locked, in list order, and renders: a
// face turned away from the camera shows once culling is off. Two mirrored
// triangles side by side: whichever way the engine winds front faces, one
// of them is culled by default.
TEST_F(SetupTest, ExecuteForcesTheListOntoTheDevice) {
    MakeForm();
    // Unlit rendering lets the white faces show without any light in the scene.
    Device()->SetQuality(D3DRMRENDER_UNLITFLAT);
    RefPtr<IDirect3DRMFrame> holder = NewFrame(form->D3dView->ICamera.Get(), "Holder");
    holder->SetPosition(form->D3dView->ICamera.Get(), 0, 0, 10);
    const D3DVECTOR centres[2] = {{-2, 0, 0}, {2, 0, 0}};
    for (int i = 0; i < 2; ++i) {
        RefPtr<IDirect3DRMMeshBuilder> b;
        form->IRM->CreateMeshBuilder(b.Put());
        // s flips which base vertex is on the left, so the two triangles have opposite windings.
        const float x = centres[i].x, s = i == 0 ? 1.0f : -1.0f;
        b->AddVertex(x - s, -1, 0);
        b->AddVertex(x + s, -1, 0);
        b->AddVertex(x, 1, 0);
        const DWORD face[3] = {0, 1, 2};
        b->AddFaceIndices(3, face, nullptr, nullptr);
        b->SetColor(0xFFFFFFFFu);
        holder->AddVisual(b.Get());
    }
    // Renders, projects the triangle's centre to the screen through the holder and the viewport,
    // divides by w, and tests that pixel against opaque black. Pitch is in bytes, so it is divided
    // by 4 for a row of 32-bit pixels.
    const auto shown = [&](int i) {
        form->D3dView->Redraw();
        D3DVECTOR world;
        holder->Transform(&world, &centres[i]);
        D3DRMVECTOR4D screen;
        EXPECT_EQ(Viewport()->Transform(&screen, &world), D3DRM_OK);
        const int x = static_cast<int>(screen.x / screen.w), y = static_cast<int>(screen.y / screen.w);
        return Device()->Pixels()[y * (Device()->Pitch() / 4) + x] != 0xFF000000u;
    };
    // Only one of the two triangles draws under the default cull mode, whichever winding the
    // engine treats as front.
    ASSERT_NE(shown(0), shown(1));  // one of them faces away

    Open();
    setup->lbRS->addItem("D3DRENDERSTATE_CULLMODE=1");
    setup->lbRS->addItem("D3DRENDERSTATE_ZFUNC=8");
    // Execute writes each line's value for its state and locks it, so CULLMODE 1 reads back as
    // D3DCULL_NONE and ZFUNC 8 as D3DCMP_ALWAYS.
    setup->btnExec->click();
    RefPtr<IDirect3DDevice> d3d;
    ASSERT_EQ(Device()->GetDirect3DDevice(d3d.Put()), D3DRM_OK);
    EXPECT_EQ(d3d->States().Get(D3DRENDERSTATE_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
    EXPECT_EQ(d3d->States().Get(D3DRENDERSTATE_ZFUNC), static_cast<DWORD>(D3DCMP_ALWAYS));
    EXPECT_TRUE(d3d->States().locked[D3DRENDERSTATE_CULLMODE]);
    // After OK both triangles draw, so the forced states outlast the dialog.
    setup->btnOkClick();
    EXPECT_TRUE(shown(0));
    EXPECT_TRUE(shown(1));
    // The list lasts for the run, so it is cleared here to keep it out of later tests.
    setup->lbRS->clear();
}

TEST_F(SetupTest, CullNoneForcesCullingOffOnEachNewDevice) {
    MakeForm();
    form->D3dView->CullNone = true;
    // Each software driver gets a new device, and each one must come up with culling off and
    // locked.
    for (int driver = 0; driver < SoftwareDriverCount(); ++driver) {
        const GUID guid = GetSoftwareDriver(driver).guid;
        form->D3dView->CreateDevice(&guid);
        RefPtr<IDirect3DDevice> d3d;
        ASSERT_EQ(Device()->GetDirect3DDevice(d3d.Put()), D3DRM_OK);
        EXPECT_EQ(d3d->States().Get(D3DRENDERSTATE_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
        EXPECT_TRUE(d3d->States().locked[D3DRENDERSTATE_CULLMODE]);
    }
}

TEST_F(SetupTest, DriversListMarksTheCurrentColourModel) {
    Open();
    setup->PageControl->setCurrentWidget(setup->tsDrivers);
    ASSERT_EQ(setup->lbDrivers->count(), SoftwareDriverCount());
    for (int i = 0; i < SoftwareDriverCount(); ++i) {
        const SoftwareDriver& drv = GetSoftwareDriver(i);
        const QString name = drv.name;
        // Only drivers with the RGB colour model carry " [Current]", which matches the RGB device
        // of a fresh form.
        EXPECT_EQ(setup->lbDrivers->item(i)->text(),
                  drv.colorModel == D3DCOLOR_RGB ? name + " [Current]" : name);
    }
    EXPECT_EQ(setup->lbDrivers->currentRow(), 0);
    // The memo shows the selected driver's description, then its GUID, then the colour model under
    // a heading and indented by a tab, and then its capabilities, CULLNONE among them.
    const QStringList memo = setup->DriversMemo->toPlainText().split('\n');
    ASSERT_GE(memo.size(), 4);
    EXPECT_EQ(memo[0], GetSoftwareDriver(0).description);
    EXPECT_EQ(memo[1].toStdString(), GuidToString(GetSoftwareDriver(0).guid));
    EXPECT_EQ(memo[2], "Color Model:");
    EXPECT_EQ(memo[3], "\tD3DCOLOR_RGB");
    EXPECT_TRUE(memo.contains("\tCULLNONE"));
    EXPECT_TRUE(setup->DriversMemo->isReadOnly());
}

// Arrow keys pick a driver, Enter switches the view to it: a new device on
// that driver with the old device's settings and viewport settings, a new
// snapshot, OK and Save disabled. Double-click switches back.
TEST_F(SetupTest, SwitchingToTheMonoDriverAndBackKeepsTheSettings) {
    MakeForm();
    // The test needs a second driver with the mono colour model to switch to.
    ASSERT_GE(SoftwareDriverCount(), 2);
    ASSERT_EQ(GetSoftwareDriver(1).colorModel, D3DCOLOR_MONO);
    Device()->SetQuality(D3DRMRENDER_GOURAUD);
    Device()->SetShades(64);
    Viewport()->SetBack(77);
    Open();
    // Dither is toggled and a render state forced before the switch, to check that both carry over
    // to the new device.
    setup->cbDither->click();
    const BOOL dither = Device()->GetDither();
    setup->lbRS->addItem("D3DRENDERSTATE_CULLMODE=1");
    setup->btnExecClick();
    const auto cullForced = [&] {
        RefPtr<IDirect3DDevice> d3d;
        Device()->GetDirect3DDevice(d3d.Put());
        return d3d && d3d->States().Get(D3DRENDERSTATE_CULLMODE) == D3DCULL_NONE &&
               d3d->States().locked[D3DRENDERSTATE_CULLMODE];
    };
    ASSERT_TRUE(cullForced());
    setup->PageControl->setCurrentWidget(setup->tsDrivers);
    setup->lbDrivers->setFocus();
    // The arrow key moves the selection, and the memo follows it to driver 1; only Return
    // switches.
    QTest::keyClick(setup->lbDrivers, Qt::Key_Down);
    EXPECT_EQ(setup->DriversMemo->toPlainText().split('\n').value(3), "\tD3DCOLOR_MONO");
    QTest::keyClick(setup->lbDrivers, Qt::Key_Return);

    // The switch builds a new device on driver 1. The dialog holds that new device, takes a fresh
    // snapshot and disables OK and Save, while quality, shades, dither, back plane and the forced
    // cull state are carried across.
    ASSERT_EQ(Device()->Driver(), 1);
    EXPECT_EQ(setup->IRMDevice.Get(), Device());
    EXPECT_TRUE(setup->isVisible());
    EXPECT_FALSE(setup->btnOk->isEnabled());
    EXPECT_FALSE(setup->btnSave->isEnabled());
    EXPECT_TRUE(setup->rbMono->isChecked());
    EXPECT_EQ(setup->lbDrivers->item(1)->text().endsWith(" [Current]"), true);
    EXPECT_EQ(setup->lbDrivers->item(0)->text().endsWith(" [Current]"), false);
    EXPECT_EQ(Device()->GetQuality(), static_cast<DWORD>(D3DRMRENDER_GOURAUD));
    EXPECT_EQ(Device()->GetShades(), 64u);
    EXPECT_EQ(Device()->GetDither(), dither);
    EXPECT_FLOAT_EQ(Viewport()->GetBack(), 77);
    EXPECT_EQ(setup->edBack->text(), "77.00");
    EXPECT_EQ(setup->ShadeCombo->currentText(), "GOURAUD");
    EXPECT_TRUE(cullForced());

    setup->lbDrivers->setCurrentRow(0);
    // A double-click switches too, here back to driver 0, and again carries the settings and
    // forced states across.
    emit setup->lbDrivers->itemDoubleClicked(setup->lbDrivers->item(0));
    EXPECT_EQ(Device()->Driver(), 0);
    EXPECT_TRUE(cullForced());
    EXPECT_EQ(Device()->GetShades(), 64u);
    EXPECT_FLOAT_EQ(Viewport()->GetBack(), 77);
    // Cancel now restores the new device's own state at the switch.
    setup->btnCancelClick();
    EXPECT_EQ(Device()->GetDither(), dither);
    EXPECT_TRUE(ui.asked.empty());
}

TEST_F(SetupTest, SwitchWithoutADriverGuidDoesNothingAndSaysSo) {
    Open();
    IDirect3DRMDevice* before = Device();
    // The memo is filled with text that has no GUID line; with it, the double-click handler
    // reports instead of switching.
    setup->DriversMemo->setPlainText("No driver\nnot a GUID");
    setup->lbDriversDblClick();
    EXPECT_EQ(Device(), before);
    EXPECT_EQ(setup->IRMDevice.Get(), before);
    ASSERT_EQ(ui.asked.size(), 1u);
    EXPECT_EQ(ui.asked[0].text, "No driver is selected to switch to.");
}

TEST_F(SetupTest, OptionsMenuOpensTheDialogModallyOnTheView) {
    MakeForm();
    bool shown = false;
    // The zero-delay timer runs inside the modal loop that the menu command starts. It checks the
    // dialog from inside that loop and presses OK so that trigger() can return.
    QTimer::singleShot(0, form->SetupForm, [&] {
        shown = form->SetupForm->isVisible() && form->SetupForm->isModal();
        EXPECT_EQ(form->SetupForm->View, form->D3dView);
        EXPECT_TRUE(form->SetupForm->IRMDevice);
        form->SetupForm->btnOkClick();
    });
    form->cmdDirect3D->trigger();
    EXPECT_TRUE(shown);
    // After the modal run ends with OK, the dialog no longer holds the device.
    EXPECT_FALSE(form->SetupForm->IRMDevice);
}
