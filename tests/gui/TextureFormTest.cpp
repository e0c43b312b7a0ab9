// The texture dialog: the number mappings, states and captions along the
// selection, editing, bad numbers, open / reload / remove, the colour pick,
// the keys, and what its edits do to the render.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "FormFixture.h"
#include "error/Exceptions.h"
#include "forms/FrmTexture.h"
#include "forms/FrmTextureValues.h"
#include "forms/HelpWindow.h"
#include "forms/NumberText.h"

using namespace texture_values;

namespace {

// Passes a component through the engine's own colour packing and takes back the red byte, bits 16
// to 23.
int EngineByte(float component) { return static_cast<int>(D3DRMCreateColorRGB(component, 0, 0) >> 16 & 0xFF); }
// Puts a byte in the red position and reads it back as the engine's float component.
float EngineComponent(int byte) { return D3DRMColorGetRed(static_cast<D3DCOLOR>(byte) << 16); }

}  // namespace

// Through the engine's own 8-bit colours: every bar position comes back as
// itself, every byte shows as itself, and a picked colour settles after one
// pick, so refreshes and repeated picks never move a bar.
TEST(TextureValues, BarsAndBytesSurviveTheEnginesColours) {
    // Every bar position must survive bar to component, to engine byte, back to component and back
    // to bar.
    for (int p = 0; p <= kBarMax; ++p)
        ASSERT_EQ(BarOfComponent(EngineComponent(EngineByte(ComponentOfBar(p)))), p) << p;
    // Every byte read as a component must give back the same byte. Its bar must store a byte
    // within 1 of it, and that stored byte must map to the same bar again, so a second pick of the
    // shown colour moves nothing.
    for (int b = 0; b <= 255; ++b) {
        ASSERT_EQ(ByteOfComponent(EngineComponent(b)), b) << b;
        const int bar = BarOfByte(b);
        const int stored = EngineByte(ComponentOfBar(bar));
        ASSERT_LE(std::abs(stored - b), 1) << b;
        ASSERT_EQ(BarOfByte(stored), bar) << b;
        ASSERT_EQ(BarOfComponent(EngineComponent(stored)), bar) << b;
    }
    // Sample positions: bar 40 stores byte 51, shown as "0.200"; bar 100 stores 128, shown as
    // "0.502", which is 128/255 rounded to three places.
    const struct {
        int bar, byte;
        const char* label;
    } kShown[] = {{0, 0, "0.000"},     {40, 51, "0.200"},  {80, 102, "0.400"},
                  {100, 128, "0.502"}, {150, 191, "0.749"}, {200, 255, "1.000"}};
    for (const auto& c : kShown) {
        EXPECT_EQ(EngineByte(ComponentOfBar(c.bar)), c.byte) << c.bar;
        EXPECT_EQ(FixedText(EngineComponent(c.byte), 3), c.label) << c.bar;
    }
    // Components outside 0 to 1 are clamped to the ends of the bar.
    EXPECT_EQ(BarOfComponent(-1), 0);
    EXPECT_EQ(BarOfComponent(2), kBarMax);
}

TEST(TextureValues, TypedNumbers) {
    const struct {
        const char* text;
        bool integer;
        // NaN marks a case that must throw EConvertError with the message built below, naming the
        // kind of value expected.
        double value;  // NaN: a conversion error
    } kCases[] = {
        {"12", true, 12},       {" -3 ", true, -3},     {"+7", true, 7},       {"x", true, NAN},
        {"", true, NAN},        {"1.5", true, NAN},     {"2 3", true, NAN},    {"99999999999", true, NAN},
        {"+-1", true, NAN},     {"2.5", false, 2.5},    {" .5", false, 0.5},   {"-1e2", false, -100},
        {"1,5", false, NAN},    {"inf", false, NAN},    {"nan", false, NAN},   {"", false, NAN},
        {"1e", false, NAN},     {"--1", false, NAN},
    };
    for (const auto& c : kCases) {
        const QString text = c.text;
        if (std::isnan(c.value)) {
            const std::string message = "'" + std::string(c.text) + "' is not a valid " +
                                        (c.integer ? "integer" : "floating point") + " value";
            try {
                c.integer ? StrToInt(text) : StrToFloat(text);
                ADD_FAILURE() << c.text << " converted";
            } catch (const EConvertError& e) {
                EXPECT_EQ(e.what(), message);
            }
        } else if (c.integer) {
            EXPECT_EQ(StrToInt(text), c.value) << c.text;
        } else {
            EXPECT_DOUBLE_EQ(StrToFloat(text), c.value) << c.text;
        }
    }
    EXPECT_EQ(FixedText(2.5, 3), "2.500");
    // A value that rounds to zero is shown without a minus sign.
    EXPECT_EQ(FixedText(-0.0001, 3), "0.000");
}

namespace {

// A 2 x 2 binary PPM of one colour.
QByteArray Ppm(std::uint32_t rgb) {
    // Header: binary P6, 2 by 2 pixels, maximum 255. The four pixels follow, each as red, green
    // and blue bytes taken from rgb.
    QByteArray data("P6\n2 2\n255\n");
    for (int i = 0; i < 4; ++i) {
        data += char(rgb >> 16 & 0xFF);
        data += char(rgb >> 8 & 0xFF);
        data += char(rgb & 0xFF);
    }
    return data;
}

class TextureFormTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        MakeForm();
        // The cast checks that the main window's texture form is this dialog type; the ASSERT
        // stops SetUp if it is not.
        dialog = dynamic_cast<TTextureForm*>(form->TextureForm);
        ASSERT_NE(dialog, nullptr);
        // A quad facing the camera, 5 units ahead, textured corner to
        // corner, under a frame of its own.
        quadFrame = NewFrame(form->IScene.Get(), "Quad");
        quadFrame->SetPosition(form->IScene.Get(), 0, 0, 5);
        form->IRM->CreateMeshBuilder(quad.Put());
        quad->SetName("QuadMesh");
        const float corners[4][2] = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
        for (int i = 0; i < 4; ++i) {
            // Left corners get u 0 and right corners u 1; bottom corners get v 1 and top corners v
            // 0, so the image fills the quad upright.
            quad->AddVertex(corners[i][0], corners[i][1], 0);
            quad->SetTextureCoordinates(i, corners[i][0] < 0 ? 0.f : 1.f, corners[i][1] < 0 ? 1.f : 0.f);
        }
        // The same four corners are added in both windings, so one face draws whichever side the
        // engine treats as front. Face 0 and face 1 are the two faces the tests check.
        const DWORD front[4] = {0, 3, 2, 1}, back[4] = {0, 1, 2, 3};
        quad->AddFaceIndices(4, front, nullptr, nullptr);
        quad->AddFaceIndices(4, back, nullptr, nullptr);
        quadFrame->AddVisual(quad.Get());
        // The tree is rebuilt so that the new frame and mesh appear as nodes that Select can find
        // by name.
        form->RebuildTree();
    }
    void WritePpm(const QString& name, std::uint32_t rgb) {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Ppm(rgb));
    }
    RefPtr<IDirect3DRMTexture> LoadTexture(const QString& name) {
        RefPtr<IDirect3DRMTexture> t;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value; on failure the returned pointer is empty.
        EXPECT_EQ(form->IRM->LoadTexture(Path(name).toStdString().c_str(), t.Put()), D3DRM_OK);
        return t;
    }
    void Select(const char* node) {
        ASSERT_NE(NodeNamed(node), nullptr) << node;
        // Changing the tree's current item is what hands the selection to the dialog.
        form->Tree->setCurrentItem(NodeNamed(node));
    }
    void ShowDialog() {
        // Showing goes through the Tools menu command, so the tests use the same path as the user.
        form->cmdTexture->trigger();
        ASSERT_TRUE(dialog->isVisible());
    }
    RefPtr<IDirect3DRMTexture> FaceTexture(int index = 0) {
        RefPtr<IDirect3DRMFace> face;
        quad->GetFace(index, face.Put());
        RefPtr<IDirect3DRMTexture> t;
        // Returns an empty pointer when the face has no texture.
        face->GetTexture(t.Put());
        return t;
    }
    void Enter(QLineEdit* edit, const QString& text) {
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // The rendered colour at the view's centre, offset by (dx, dy) pixels.
    // Near the view's centre, off the selected frame's axes that the
    // overlay draws through it.
    QRgb CentrePixel(int dx = 9, int dy = 7) {
        // Redraws before reading so the image reflects the latest edits; (9, 7) keeps the sample
        // off the axes drawn through the centre.
        form->D3dView->Redraw();
        const QImage image = form->D3dView->PresentedImage();
        return image.pixel(image.width() / 2 + dx, image.height() / 2 + dy);
    }
    // True when the given channel is the only non-zero one; 0 is red, 1 green, 2 blue.
    static bool Only(QRgb pixel, int channel) {
        const int c[3] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
        for (int i = 0; i < 3; ++i)
            if ((i == channel) != (c[i] > 0)) return false;
        return true;
    }
    // Within the device's dithering of rgb.
    static bool Near(QRgb pixel, std::uint32_t rgb) {
        return std::abs(qRed(pixel) - int(rgb >> 16 & 0xFF)) <= 1 &&
               std::abs(qGreen(pixel) - int(rgb >> 8 & 0xFF)) <= 1 && std::abs(qBlue(pixel) - int(rgb & 0xFF)) <= 1;
    }
    // The untextured quad renders as a non-black grey, so equal, non-zero channels mark a face
    // with no texture.
    static bool Grey(QRgb pixel) {
        return qRed(pixel) > 0 && qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel);
    }

    TTextureForm* dialog = nullptr;
    RefPtr<IDirect3DRMFrame> quadFrame;
    RefPtr<IDirect3DRMMeshBuilder> quad;
};

}  // namespace

TEST_F(TextureFormTest, CaptionsAndEnablingFollowTheSelection) {
    WritePpm("red.ppm", 0xFF0000);
    RefPtr<IDirect3DRMTexture> red = LoadTexture("red.ppm");
    RefPtr<IDirect3DRMMeshBuilder> empty;
    form->IRM->CreateMeshBuilder(empty.Put());
    RefPtr<IDirect3DRMLight> light = NewLight(D3DRMLIGHT_POINT, "Lamp");
    RefPtr<IDirect3DRMFace> face;
    quad->GetFace(1, face.Put());
    ShowDialog();
    // OpenOnly: only Open is usable. All: every control and button. AllButButtons: editing without
    // Open, Reload or Remove, which is the case for a texture selected on its own.
    enum Enabled { OpenOnly, All, AllButButtons };
    const struct {
        const char* what;
        IDirect3DRMObject* object;
        bool textured;
        const char* caption;
        Enabled enabled;
    } kCases[] = {
        {"nothing", nullptr, false, "Texture: No Selection", OpenOnly},
        {"a light", light.Get(), false, "Texture: No Selection", OpenOnly},
        {"a builder without faces", empty.Get(), false, "Texture: No Selection", OpenOnly},
        {"an untextured builder", quad.Get(), false, "Builder Texture", OpenOnly},
        {"a textured builder", quad.Get(), true, "Builder Texture", All},
        {"a textured face", face.Get(), true, "Face Texture", All},
        {"an untextured frame", quadFrame.Get(), false, "Frame Texture", OpenOnly},
        {"a textured frame", quadFrame.Get(), true, "Frame Texture", All},
        {"a texture", red.Get(), true, "Texture Properties", AllButButtons},
    };
    // Both the mesh and the frame are textured or cleared together, so each case knows what the
    // dialog should find.
    for (const auto& c : kCases) {
        quad->SetTexture(c.textured ? red.Get() : nullptr);
        quadFrame->SetTexture(c.textured ? red.Get() : nullptr);
        dialog->SetObject(c.object);
        EXPECT_EQ(dialog->windowTitle(), c.caption) << c.what;
        EXPECT_EQ(dialog->Texture.Get(), c.textured ? red.Get() : nullptr) << c.what;
        const bool editing = c.enabled != OpenOnly;
        for (QWidget* w : QList<QWidget*>{dialog->edColors, dialog->edShades, dialog->cbScaled,
                                          dialog->cbTransparent, dialog->edOriginX, dialog->edWidth,
                                          dialog->tbRed, dialog->tbBlue, dialog->Shape, dialog->laTexPath})
            EXPECT_EQ(w->isEnabled(), editing) << c.what << " " << w->objectName().toStdString();
        EXPECT_EQ(dialog->btnOpen->isEnabled(), c.enabled != AllButButtons) << c.what;
        EXPECT_EQ(dialog->btnReload->isEnabled(), c.enabled == All) << c.what;
        EXPECT_EQ(dialog->btnRemove->isEnabled(), c.enabled == All) << c.what;
    }
    // With nothing selected Open asks for no file.
    dialog->SetObject(nullptr);
    // With no selection there is nothing to put a file on, so no file dialog is asked for.
    dialog->btnOpen->click();
    EXPECT_TRUE(ui.asked.empty());
}

// The main window's redraw hands over the face, else the builder, else the
// texture, else the frame.
TEST_F(TextureFormTest, RedrawHandsOverTheSelection) {
    WritePpm("red.ppm", 0xFF0000);
    RefPtr<IDirect3DRMTexture> red = LoadTexture("red.ppm");
    red->SetName("Red");
    // Adding the texture as a visual of the frame gives it a tree node named "Red".
    quadFrame->AddVisual(red.Get());
    form->RebuildTree();
    ShowDialog();
    Select("Quad");
    EXPECT_EQ(dialog->SelObject, quadFrame.Get());
    Select("QuadMesh");
    EXPECT_EQ(dialog->SelObject, quad.Get());
    Select("Red");
    EXPECT_EQ(dialog->SelObject, red.Get());
    EXPECT_EQ(dialog->windowTitle(), "Texture Properties");
    // A new file drops the selection, and the dialog goes back to "No Selection".
    form->cmdFileNew->trigger();
    EXPECT_EQ(dialog->SelObject, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Texture: No Selection");
}

TEST_F(TextureFormTest, ControlsShowTheTexturesSettings) {
    WritePpm("red.ppm", 0xFF0000);
    RefPtr<IDirect3DRMTexture> red = LoadTexture("red.ppm");
    red->SetColors(12);
    red->SetShades(4);
    red->SetDecalOrigin(3, -2);
    red->SetDecalScale(0);
    red->SetDecalSize(2.5f, 1.25f);
    red->SetDecalTransparency(1);
    // 0x33, 0x66 and 0x99 are bytes 51, 102 and 153, which show below as bars 40, 80 and 120.
    red->SetDecalTransparentColor(0xFF336699u);
    quad->SetTexture(red.Get());
    Select("QuadMesh");
    // Hidden, the dialog holds the texture but fills nothing; showing it does.
    EXPECT_EQ(dialog->Texture.Get(), red.Get());
    // While hidden, the dialog has the texture but leaves its edits empty; showing it fills them.
    EXPECT_EQ(dialog->edColors->text(), "");
    ShowDialog();
    EXPECT_EQ(dialog->edColors->text(), "12");
    EXPECT_EQ(dialog->edShades->text(), "4");
    EXPECT_EQ(dialog->edOriginX->text(), "3");
    EXPECT_EQ(dialog->edOriginY->text(), "-2");
    EXPECT_FALSE(dialog->cbScaled->isChecked());
    EXPECT_TRUE(dialog->cbTransparent->isChecked());
    EXPECT_EQ(dialog->edWidth->text(), "2.500");
    EXPECT_EQ(dialog->edHeight->text(), "1.250");
    EXPECT_EQ(dialog->tbRed->value(), 40);
    EXPECT_EQ(dialog->tbGreen->value(), 80);
    EXPECT_EQ(dialog->tbBlue->value(), 120);
    EXPECT_EQ(dialog->laR->text(), "0.200");
    EXPECT_EQ(dialog->laG->text(), "0.400");
    EXPECT_EQ(dialog->laB->text(), "0.600");
    EXPECT_EQ(dialog->SwatchColor(), 0x336699u);
    EXPECT_EQ(dialog->laTexPath->text(), Path("red.ppm"));
    EXPECT_EQ(dialog->laTexPath->toolTip(), Path("red.ppm"));
    // Filling the controls must end with the Updating flag cleared and must not mark the document
    // modified.
    EXPECT_FALSE(dialog->Updating);
    EXPECT_FALSE(form->Modified);
}

TEST_F(TextureFormTest, EditsWriteTheTextureAndRender) {
    WritePpm("red.ppm", 0xFF0000);
    RefPtr<IDirect3DRMTexture> red = LoadTexture("red.ppm");
    quad->SetTexture(red.Get());
    Select("QuadMesh");
    ShowDialog();
    Enter(dialog->edWidth, "2.5");
    D3DVALUE w = 0, h = 0;
    red->GetDecalSize(&w, &h);
    // Only the edited width changes; the height stays 1.0.
    EXPECT_EQ(w, 2.5f);
    EXPECT_EQ(h, 1.0f);
    EXPECT_TRUE(form->Modified);
    EXPECT_EQ(dialog->edWidth->text(), "2.500");

    Enter(dialog->edColors, "24");
    dialog->cbScaled->click();
    // Green bar 150 stores byte 191, as in the table above, and the other two bars stay at 0.
    dialog->tbGreen->setValue(150);
    EXPECT_EQ(red->GetColors(), 24u);
    EXPECT_EQ(red->GetDecalScale(), 0u);
    EXPECT_EQ(red->GetDecalTransparentColor(), 0xFF00BF00u);
    // The refresh after each change puts the bar back where it was.
    EXPECT_EQ(dialog->tbGreen->value(), 150);
    EXPECT_EQ(dialog->laG->text(), "0.749");
    // The same texture stays on every face.
    EXPECT_EQ(FaceTexture(0).Get(), red.Get());
    EXPECT_EQ(FaceTexture(1).Get(), red.Get());
    EXPECT_EQ(dialog->Texture.Get(), red.Get());
}

TEST_F(TextureFormTest, BadNumberReportsAndChangesNothing) {
    WritePpm("red.ppm", 0xFF0000);
    RefPtr<IDirect3DRMTexture> red = LoadTexture("red.ppm");
    quad->SetTexture(red.Get());
    Select("QuadMesh");
    ShowDialog();
    // The generation number shows whether anything at all was written to the texture.
    const std::uint64_t before = red->Generation();
    const struct {
        QLineEdit* edit;
        const char* message;
        const char* refreshed;
    } kCases[] = {
        {dialog->edColors, "'a' is not a valid integer value", "8"},
        {dialog->edShades, "'a' is not a valid integer value", "16"},
        {dialog->edOriginX, "'a' is not a valid integer value", "0"},
        {dialog->edOriginY, "'a' is not a valid integer value", "0"},
        {dialog->edWidth, "'a' is not a valid floating point value", "1.000"},
        {dialog->edHeight, "'a' is not a valid floating point value", "1.000"},
    };
    for (const auto& c : kCases) {
        ui.asked.clear();
        // A good number before the bad one is not written either.
        dialog->edColors->setText("99");
        Enter(c.edit, "a");
        const auto shown = ui.AskedOf(ScriptedUi::Kind::Exception);
        ASSERT_EQ(shown.size(), 1u) << c.message;
        EXPECT_EQ(shown[0].text, c.message);
        EXPECT_EQ(red->Generation(), before) << c.message;
        EXPECT_EQ(red->GetColors(), 8u);
        EXPECT_FALSE(form->Modified);
        // The next refresh shows the texture's values again.
        form->D3dView->Redraw();
        EXPECT_EQ(c.edit->text(), c.refreshed);
        EXPECT_EQ(dialog->edColors->text(), "8");
    }
}

TEST_F(TextureFormTest, OpenPutsTheFileOnTheSelectionAndAFailureTakesItAway) {
    WritePpm("red.ppm", 0xFF0000);
    RefPtr<IDirect3DRMTexture> old = LoadTexture("red.ppm");
    quad->SetTexture(old.Get());
    Select("QuadMesh");
    ShowDialog();
    const QRgb before = CentrePixel();
    EXPECT_TRUE(Only(before, 0)) << std::hex << before;

    WritePpm("green.ppm", 0x00FF00);
    // The scripted file dialog answers in order: the green file for this click and a missing file
    // for the next.
    ui.fileAnswers = {Path("green.ppm").toStdString(), Path("missing.ppm").toStdString()};
    dialog->btnOpen->click();
    const auto asked = ui.AskedOf(ScriptedUi::Kind::OpenFile);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, "Open Texture");
    EXPECT_EQ(asked[0].request.filter, "Texture files (*.ppm; *.bmp)|*.ppm; *.bmp");
    ASSERT_TRUE(FaceTexture(0));
    EXPECT_NE(FaceTexture(0).Get(), old.Get());
    // One new texture object is put on both faces.
    EXPECT_EQ(FaceTexture(1).Get(), FaceTexture(0).Get());
    EXPECT_EQ(dialog->laTexPath->text(), Path("green.ppm"));
    EXPECT_TRUE(form->Modified);
    EXPECT_TRUE(Only(CentrePixel(), 1)) << std::hex << CentrePixel();

    dialog->btnOpen->click();
    const auto boxes = ui.AskedOf(ScriptedUi::Kind::Message);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Could't load texture");
    EXPECT_EQ(boxes[0].caption, "Load error");
    EXPECT_EQ(boxes[0].icon, TMsgIcon::Warning);
    // A failed load removes the texture from the selection altogether rather than keeping the old
    // one, so the quad renders grey.
    EXPECT_FALSE(FaceTexture(0));
    EXPECT_FALSE(FaceTexture(1));
    EXPECT_EQ(dialog->windowTitle(), "Builder Texture");
    EXPECT_FALSE(dialog->edColors->isEnabled());
    EXPECT_TRUE(dialog->btnOpen->isEnabled());
    EXPECT_TRUE(Grey(CentrePixel())) << std::hex << CentrePixel();
}

TEST_F(TextureFormTest, ReloadReadsTheFileAgainWithTheDialogsValues) {
    WritePpm("wood.ppm", 0xFF0000);
    Select("QuadMesh");
    ShowDialog();
    ui.fileAnswers = {Path("wood.ppm").toStdString()};
    dialog->btnOpen->click();
    RefPtr<IDirect3DRMTexture> first = FaceTexture();
    ASSERT_TRUE(first);
    Enter(dialog->edShades, "4");
    ASSERT_EQ(first->GetShades(), 4u);

    WritePpm("wood.ppm", 0x0000FF);
    // Reload reads the typed colours value even though it was never entered.
    dialog->edColors->setText("32");  // typed, not entered: Reload writes it too
    dialog->btnReload->click();
    RefPtr<IDirect3DRMTexture> second = FaceTexture();
    ASSERT_TRUE(second);
    // Reload makes a new texture object that keeps the dialog's shades of 4 and shows the file's
    // new blue content.
    EXPECT_NE(second.Get(), first.Get());
    EXPECT_EQ(second->GetShades(), 4u);
    EXPECT_EQ(second->GetColors(), 32u);
    EXPECT_TRUE(Only(CentrePixel(), 2)) << std::hex << CentrePixel();

    // A file that is gone: the selection keeps its texture and the dialog
    // shows it.
    QFile::remove(Path("wood.ppm"));
    // When the file is gone, Reload reports it and keeps the current texture on the selection and
    // in the dialog.
    dialog->btnReload->click();
    const auto boxes = ui.AskedOf(ScriptedUi::Kind::Message);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Could't reload texture");
    EXPECT_EQ(boxes[0].caption, "Load error");
    EXPECT_EQ(FaceTexture().Get(), second.Get());
    EXPECT_EQ(dialog->Texture.Get(), second.Get());
    EXPECT_TRUE(dialog->btnRemove->isEnabled());
}

TEST_F(TextureFormTest, RemoveLeavesTheFaceWithoutTexture) {
    WritePpm("red.ppm", 0xFF0000);
    RefPtr<IDirect3DRMTexture> red = LoadTexture("red.ppm");
    quad->SetTexture(red.Get());
    RefPtr<IDirect3DRMFace> face;
    quad->GetFace(0, face.Put());
    // The face is set as the selection directly; the redraw below hands it to the dialog.
    form->ISelFace = face;
    ShowDialog();
    form->D3dView->Redraw();
    ASSERT_EQ(dialog->windowTitle(), "Face Texture");
    ASSERT_EQ(dialog->SelObject, face.Get());
    dialog->btnRemove->click();
    // Only the selected face loses its texture; face 1 keeps the red one.
    EXPECT_FALSE(FaceTexture(0));
    EXPECT_EQ(FaceTexture(1).Get(), red.Get());
    EXPECT_EQ(dialog->windowTitle(), "Face Texture");
    EXPECT_EQ(dialog->Texture.Get(), nullptr);
    EXPECT_FALSE(dialog->btnRemove->isEnabled());
    EXPECT_FALSE(dialog->edWidth->isEnabled());
    EXPECT_TRUE(dialog->btnOpen->isEnabled());
    EXPECT_TRUE(form->Modified);
}

// A picked colour goes onto the bars; the stored colour may be a step away
// from the pick, and from then on picking the swatch's colour changes nothing.
TEST_F(TextureFormTest, PickedColoursSettleAndNeverDrift) {
    WritePpm("red.ppm", 0xFF0000);
    RefPtr<IDirect3DRMTexture> red = LoadTexture("red.ppm");
    quad->SetTexture(red.Get());
    Select("QuadMesh");
    ShowDialog();
    const struct {
        std::uint32_t picked, stored;
        int bar;
    } kCases[] = {{0x336699, 0x336699, 40}, {0xFFFFFF, 0xFFFFFF, 200}, {0x020202, 0x030303, 2}};
    for (const auto& c : kCases) {
        // The first pick uses the case's colour and the next two pick the swatch's current colour.
        // Every pick opens the colour dialog on the swatch colour and must leave the stored colour
        // and the red bar unchanged.
        for (int pick = 0; pick < 3; ++pick) {
            const std::uint32_t swatch = dialog->SwatchColor();
            ui.colorAnswers = {pick == 0 ? c.picked : swatch};
            QTest::mouseClick(dialog->Shape, Qt::LeftButton);
            EXPECT_EQ(ui.asked.back().color, swatch) << std::hex << c.picked;
            EXPECT_EQ(red->GetDecalTransparentColor(), 0xFF000000u | c.stored) << std::hex << c.picked;
            EXPECT_EQ(dialog->SwatchColor(), c.stored) << std::hex << c.picked;
            EXPECT_EQ(dialog->tbRed->value(), c.bar);
        }
        // Cancel changes nothing.
        ui.colorAnswers = {std::nullopt};
        const std::uint64_t generation = red->Generation();
        QTest::mouseClick(dialog->Shape, Qt::LeftButton);
        EXPECT_EQ(red->Generation(), generation);
    }
}

TEST_F(TextureFormTest, ToolsTextureShowsAWindowInFrontThatEscapeHides) {
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(form->cmdTexture->shortcut().toString(), "Ctrl+X");
    EXPECT_EQ(form->cmdTexture->property("helpContext").toInt(), 160);
    ShowDialog();
    EXPECT_TRUE(dialog->isWindow());
    EXPECT_EQ(dialog->windowType(), Qt::Dialog);
    EXPECT_FALSE(dialog->isModal());
    // The dialog is a non-modal window parented to the main window; Escape in any of its edits
    // hides it.
    EXPECT_EQ(dialog->parentWidget(), form.get());
    dialog->edHeight->setFocus();
    QTest::keyClick(dialog->edHeight, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    form->cmdTexture->trigger();
    // F1 inside the dialog opens help at the context of the menu command that shows it.
    QTest::keyClick(dialog->tbRed, Qt::Key_F1);
    EXPECT_EQ(form->Help()->CurrentContext(), 160);
}

// The dialog's mnemonics are its own: the main window's (Alt+M of its Manip
// box, Alt+O of its Options menu) do not compete with them.
TEST_F(TextureFormTest, MnemonicsReachTheDialogsButtons) {
    WritePpm("red.ppm", 0xFF0000);
    quad->SetTexture(LoadTexture("red.ppm").Get());
    Select("QuadMesh");
    ShowDialog();
    QApplication::setActiveWindow(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    dialog->edColors->setFocus();
    // Alt+M is expected to reach the dialog's button that removes the texture, and not the main
    // window's Manip box.
    QTest::keyClick(dialog->edColors, Qt::Key_M, Qt::AltModifier);
    // A mnemonic clicks its button after a short press animation.
    for (int i = 0; i < 50 && FaceTexture(); ++i) QTest::qWait(20);
    EXPECT_FALSE(FaceTexture());
    EXPECT_FALSE(form->Manip->isChecked());
}

// A frame texture replaces the faces' textures under the frame's material
// mode and is not shown under the mesh's.
TEST_F(TextureFormTest, FrameTextureShowsUnderTheFramesMaterialMode) {
    WritePpm("red.ppm", 0xFF0000);
    WritePpm("green.ppm", 0x00FF00);
    quad->SetTexture(LoadTexture("red.ppm").Get());
    Select("Quad");
    ShowDialog();
    ASSERT_EQ(dialog->windowTitle(), "Frame Texture");
    ui.fileAnswers = {Path("green.ppm").toStdString()};
    dialog->btnOpen->click();
    RefPtr<IDirect3DRMTexture> onFrame;
    quadFrame->GetTexture(onFrame.Put());
    ASSERT_TRUE(onFrame);
    EXPECT_EQ(dialog->windowTitle(), "Frame Texture");
    EXPECT_TRUE(dialog->btnRemove->isEnabled());
    // Under the default material mode the faces' own red texture shows, even with green on the
    // frame.
    EXPECT_TRUE(Only(CentrePixel(), 0)) << std::hex << CentrePixel();

    quadFrame->SetMaterialMode(D3DRMMATERIAL_FROMFRAME);
    EXPECT_TRUE(Only(CentrePixel(), 1)) << std::hex << CentrePixel();
    // Without a texture of its own the frame leaves the faces' textures.
    dialog->btnRemove->click();
    EXPECT_FALSE(dialog->btnRemove->isEnabled());
    // With the frame's texture removed, even FROMFRAME shows the faces' red again.
    EXPECT_TRUE(Only(CentrePixel(), 0)) << std::hex << CentrePixel();
}

// A decal's transparent colour set through the swatch matches its texels
// exactly, so with transparency on they are not drawn.
TEST_F(TextureFormTest, DecalTransparencyByTheSwatchClearsMatchingTexels) {
    WritePpm("decal.ppm", 0x336699);
    RefPtr<IDirect3DRMFrame> holder = NewFrame(form->IScene.Get(), "Holder");
    holder->SetPosition(form->IScene.Get(), 0, 0, 4);
    RefPtr<IDirect3DRMTexture> decal = LoadTexture("decal.ppm");
    decal->SetName("Decal");
    holder->AddVisual(decal.Get());
    // The quad is taken away so that only the decal sits at the centre of the view.
    quadFrame->DeleteVisual(quad.Get());
    form->RebuildTree();
    Select("Decal");
    ShowDialog();
    ASSERT_EQ(dialog->windowTitle(), "Texture Properties");
    EXPECT_TRUE(Near(CentrePixel(2, 2), 0x336699)) << std::hex << CentrePixel(2, 2);

    ui.colorAnswers = {0x336699};
    QTest::mouseClick(dialog->Shape, Qt::LeftButton);
    // Setting the transparent colour alone changes nothing on screen; the texels go only once
    // transparency is turned on.
    EXPECT_TRUE(Near(CentrePixel(2, 2), 0x336699)) << std::hex << CentrePixel(2, 2);
    dialog->cbTransparent->click();
    EXPECT_TRUE(decal->GetDecalTransparency());
    // The texels match the colour exactly, so none of them are drawn and the sample reads black.
    EXPECT_EQ(CentrePixel(2, 2) & 0xFFFFFFu, 0u);
    EXPECT_EQ(dialog->SelObject, decal.Get());
}
