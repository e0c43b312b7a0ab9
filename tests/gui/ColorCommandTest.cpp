// Tools > Color on each kind of selection, Options > Ambient Color and
// Options > Back Color: the colour the dialog opens on, what the engine holds
// afterwards, and what Cancel leaves alone.
#include <QAction>
#include <QFile>

#include "FormFixture.h"

namespace {

// kOld carries a full alpha byte, and the dialog is expected to receive only its low 24 bits,
// 0x336699.
constexpr D3DCOLOR kOld = 0xFF336699;
constexpr std::uint32_t kChosen = 0x00C08040;
// The dialog hands back kChosen with a zero alpha byte, and the engine is expected to store it
// with alpha 0xFF.
constexpr D3DCOLOR kChosenEngine = 0xFFC08040;

// Loads kOneFrameFile as Default.x, so the form starts with frame Box holding BoxMesh. It adds a
// point light under Box and counts redraws by wrapping the view's handler.
class ColorCommandTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        WriteFile("Default.x", kOneFrameFile);
        MakeForm();
        box = dynamic_cast<IDirect3DRMFrame*>(NodeNamed("Box")->Data());
        builder = dynamic_cast<IDirect3DRMMeshBuilder*>(NodeNamed("BoxMesh")->Data());
        ASSERT_TRUE(box && builder);
        // cmdNewPoint creates the light under the selected frame Box and selects the new node,
        // which is read back as lightNode.
        form->Tree->setCurrentItem(NodeNamed("Box"));
        form->cmdNewPoint->trigger();
        lightNode = form->Tree->Selected();
        light = dynamic_cast<IDirect3DRMLight*>(lightNode->Data());
        ASSERT_NE(light, nullptr);
        // Clears the flag so that creating the light does not count as a change made by a colour
        // command.
        form->Modified = false;
        // The wrapper calls the handler it captured, so the view keeps rendering while redraws are
        // counted.
        form->D3dView->OnRedraw = [this, redraw = form->D3dView->OnRedraw](TD3dView* v) {
            ++redraws;
            redraw(v);
        };
    }
    // Returns the colour of the builder's face at index, fetched into a RefPtr.
    D3DCOLOR FaceColor(DWORD index) {
        RefPtr<IDirect3DRMFace> face;
        builder->GetFace(index, face.Put());
        return face->GetColor();
    }

    // One kind of selection: how to select it (giving it the colour kOld),
    // how to read its colour back, and the builder's colour source after
    // the command.
    struct Target {
        const char* name;
        void (*select)(ColorCommandTest&);
        D3DCOLOR (*read)(ColorCommandTest&);
        // The colour source the builder must report after the command: FROMVERTEX for the vertex
        // target only.
        D3DRMCOLORSOURCE source;
    };
    static const Target kTargets[];

    // Cancel first (nothing changes, no render), then kChosen.
    void ColorTarget(const Target& target) {
        SCOPED_TRACE(target.name);
        // Clears the selection and resets the colour source, so that every target starts alike;
        // the face target's select switches the source to FROMVERTEX.
        form->Tree->setCurrentItem(nullptr);
        builder->SetColorSource(D3DRMCOLOR_FROMFACE);
        target.select(*this);
        // Empties the record so that index 0 is this command's question.
        ui.asked.clear();
        ui.colorAnswers = {std::nullopt};
        form->Modified = false;
        redraws = 0;
        form->cmdColor->trigger();
        ASSERT_EQ(ui.asked.size(), 1u);
        // The dialog opens on the target's current colour, kOld without its alpha byte.
        EXPECT_EQ(ui.asked[0].color, 0x336699u);
        EXPECT_EQ(target.read(*this), kOld);
        EXPECT_FALSE(form->Modified);
        // After Cancel there is no redraw and the document is not marked modified.
        EXPECT_EQ(redraws, 0);

        ui.colorAnswers = {kChosen};
        // The second run uses kChosen, which must reach the engine, set the colour source and mark
        // the document.
        form->cmdColor->trigger();
        EXPECT_EQ(target.read(*this), kChosenEngine);
        EXPECT_EQ(builder->GetColorSource(), target.source);
        EXPECT_TRUE(form->Modified);
        EXPECT_GT(redraws, 0);
    }

    IDirect3DRMFrame* box = nullptr;
    IDirect3DRMMeshBuilder* builder = nullptr;
    IDirect3DRMLight* light = nullptr;
    TTreeNode* lightNode = nullptr;
    int redraws = 0;
};

// Each select gives kOld to exactly the object its read function returns.
const ColorCommandTest::Target ColorCommandTest::kTargets[] = {
    {"vertex",
     [](ColorCommandTest& t) {
         t.form->Tree->setCurrentItem(t.NodeNamed("BoxMesh"));
         t.builder->SetVertexColor(2, kOld);
         // A selected vertex is more specific than the builder node, so the command colours vertex
         // 2.
         t.form->SelVertex = 2;
     },
     [](ColorCommandTest& t) { return t.builder->GetVertexColor(2); }, D3DRMCOLOR_FROMVERTEX},
    {"face",
     [](ColorCommandTest& t) {
         t.form->Tree->setCurrentItem(t.NodeNamed("BoxMesh"));
         // Starting from FROMVERTEX shows that the face command switches the source back to
         // FROMFACE.
         t.builder->SetColorSource(D3DRMCOLOR_FROMVERTEX);
         RefPtr<IDirect3DRMFace> face;
         t.builder->GetFace(3, face.Put());
         face->SetColor(kOld);
         t.form->ISelFace = face;
     },
     [](ColorCommandTest& t) { return t.FaceColor(3); }, D3DRMCOLOR_FROMFACE},
    // The first face's colour opens the dialog; the last face starts black.
    {"builder",
     [](ColorCommandTest& t) {
         t.form->Tree->setCurrentItem(t.NodeNamed("BoxMesh"));
         // Every face starts black except face 0, which gets kOld, so the dialog must open on the
         // first face's colour.
         t.builder->SetColor(0xFF000000);
         RefPtr<IDirect3DRMFace> first;
         t.builder->GetFace(0, first.Put());
         first->SetColor(kOld);
     },
     [](ColorCommandTest& t) { return t.FaceColor(0); }, D3DRMCOLOR_FROMFACE},
    {"light",
     [](ColorCommandTest& t) {
         t.form->Tree->setCurrentItem(t.lightNode);
         t.light->SetColor(kOld);
     },
     [](ColorCommandTest& t) { return t.light->GetColor(); }, D3DRMCOLOR_FROMFACE},
    {"frame",
     [](ColorCommandTest& t) {
         t.form->Tree->setCurrentItem(t.NodeNamed("Box"));
         t.box->SetColor(kOld);
     },
     [](ColorCommandTest& t) { return t.box->GetColor(); }, D3DRMCOLOR_FROMFACE},
};

}  // namespace

// Targets run one after another on the same form, each resetting the state it depends on.
TEST_F(ColorCommandTest, ColorReadsAndSetsTheMostSpecificSelection) {
    for (const Target& target : kTargets) ColorTarget(target);
    // The builder's colour covered every face, not only the first.
    EXPECT_EQ(FaceColor(7), kChosenEngine);
}

TEST_F(ColorCommandTest, ColorWithNothingSelectedAsksNothing) {
    // Clears the tree selection and the selected builder and face, so the command has nothing to
    // colour.
    form->Tree->setCurrentItem(nullptr);
    form->ISelBuilder = nullptr;
    form->ISelFace = nullptr;
    ui.colorAnswers = {kChosen};
    form->cmdColor->trigger();
    EXPECT_TRUE(ui.asked.empty());
    EXPECT_FALSE(form->Modified);
}

TEST_F(ColorCommandTest, ColorOnATextureNodeOpensOnBlackAndChangesNothingButTheDocument) {
    // A one-pixel PPM file, so that a texture can be loaded from disk.
    QFile ppm(Path("dot.ppm"));
    ASSERT_TRUE(ppm.open(QIODevice::WriteOnly));
    ppm.write("P3 1 1 255 200 100 50\n");
    ppm.close();
    RefPtr<IDirect3DRMTexture> texture;
    ASSERT_TRUE(SUCCEEDED(form->IRM->LoadTexture(Path("dot.ppm").toStdString().c_str(), texture.Put())));
    texture->SetName("Dot");
    box->AddVisual(texture.Get());
    // Rebuilds the tree so a node for the texture appears; selecting it must set ISelTexture.
    form->RebuildTree();
    form->Tree->setCurrentItem(NodeNamed("Dot"));
    ASSERT_EQ(form->ISelTexture.Get(), texture.Get());
    box->SetColor(kOld);
    light->SetColor(kOld);
    form->Modified = false;

    ui.colorAnswers = {kChosen};
    form->cmdColor->trigger();
    ASSERT_EQ(ui.asked.size(), 1u);
    // For a texture the dialog opens on black.
    EXPECT_EQ(ui.asked[0].color, 0u);
    EXPECT_EQ(box->GetColor(), kOld);
    EXPECT_EQ(light->GetColor(), kOld);
    // Neither the frame, the light nor face 0 takes the chosen colour.
    EXPECT_NE(FaceColor(0), kChosenEngine);
    // The document is still marked modified.
    EXPECT_TRUE(form->Modified);
}

TEST_F(ColorCommandTest, AmbientColorOpensOnTheAmbientLightAndKeepsTheDocument) {
    IDirect3DRMLight* ambient = form->D3dView->IAmbient.Get();
    ASSERT_NE(ambient, nullptr);
    // The answers are Cancel, then a colour, then the same colour again, to check what the dialog
    // reopens on.
    ui.colorAnswers = {std::nullopt, 0x00102030, 0x00102030};
    form->cmdSceneAmbient->trigger();
    ASSERT_EQ(ui.asked.size(), 1u);
    const std::uint32_t grey = ui.asked[0].color;
    EXPECT_NE(grey, 0u);
    // The dialog opens on a non-black grey: the red, green and blue bytes are equal.
    EXPECT_EQ(grey & 0xFF, (grey >> 8) & 0xFF);
    EXPECT_EQ(grey & 0xFF, (grey >> 16) & 0xFF);
    EXPECT_EQ(redraws, 0);

    form->cmdSceneAmbient->trigger();
    // Only the low 24 bits are compared, because the engine holds an alpha byte as well.
    EXPECT_EQ(ambient->GetColor() & 0xFFFFFF, 0x102030u);
    EXPECT_GT(redraws, 0);
    // The colour comes back into the dialog unchanged.
    form->cmdSceneAmbient->trigger();
    EXPECT_EQ(ui.asked[2].color, 0x102030u);
    // The ambient colour is not part of the document, so Modified stays false.
    EXPECT_FALSE(form->Modified);
}

TEST_F(ColorCommandTest, BackColorRecoloursTheViewAtOnceAndKeepsTheDocument) {
    ui.colorAnswers = {std::nullopt, 0x003366CC};
    form->cmdBackColor->trigger();
    ASSERT_EQ(ui.asked.size(), 1u);
    EXPECT_EQ(ui.asked[0].color, 0u);  // black at start
    // Cancel leaves the view's background black.
    EXPECT_EQ(form->D3dView->Color(), QColor(Qt::black));

    form->cmdBackColor->trigger();
    EXPECT_EQ(form->D3dView->Color(), QColor(0x33, 0x66, 0xCC));
    // A corner of the view holds no geometry: it shows the background.
    const QImage shown = form->D3dView->PresentedImage();
    // The two pixels just inside opposite corners hold no geometry and must show the new
    // background.
    EXPECT_EQ(shown.pixel(1, 1) & 0xFFFFFF, 0x3366CCu);
    EXPECT_EQ(shown.pixel(shown.width() - 2, shown.height() - 2) & 0xFFFFFF, 0x3366CCu);
    EXPECT_FALSE(form->Modified);
    // A background change neither marks the document nor puts a '*' in the title.
    EXPECT_FALSE(form->windowTitle().contains('*'));
}
