// File > Open (mesh, frame, texture, scene) and File > Save (mesh, frame,
// scene): the dialogs asked, what reaches the engine and the tree, the
// document and caption, the failure messages, and save → open round trips.
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QRadioButton>
#include <QTimer>
#include <sys/mount.h>
#include <sched.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>

#include "FormFixture.h"
#include "forms/FrmSave.h"
#include "forms/QtUi.h"

namespace {

DWORD CountOf(IDirect3DRMFrameArray* a) { return a ? a->GetSize() : 0; }

int VisualCount(IDirect3DRMFrame* f) {
    RefPtr<IDirect3DRMVisualArray> a;
    f->GetVisuals(a.Put());
    return a ? static_cast<int>(a->GetSize()) : -1;
}

RefPtr<IDirect3DRMVisual> VisualAt(IDirect3DRMFrame* f, DWORD i) {
    RefPtr<IDirect3DRMVisualArray> a;
    RefPtr<IDirect3DRMVisual> v;
    if (SUCCEEDED(f->GetVisuals(a.Put())) && a) a->GetElement(i, v.Put());
    return v;
}

// The tree below node as text: each node's class and caption, children in
// brackets, so two trees compare as strings. withPlaces adds each frame's
// position in its parent.
std::string Shape(QTreeWidgetItem* item, bool withPlaces = false) {
    auto* node = static_cast<TTreeNode*>(item);
    std::string out = ObjectClassName(node->Data()) + ":" + node->text(0).toStdString();
    if (auto* frame = dynamic_cast<IDirect3DRMFrame*>(node->Data()); frame && withPlaces) {
        RefPtr<IDirect3DRMFrame> parent;
        frame->GetParent(parent.Put());
        D3DVECTOR p;
        frame->GetPosition(parent.Get(), &p);
        out += QString("@%1,%2,%3").arg(p.x, 0, 'f', 3).arg(p.y, 0, 'f', 3).arg(p.z, 0, 'f', 3).toStdString();
    }
    if (item->childCount() == 0) return out;
    out += "[";
    for (int i = 0; i < item->childCount(); ++i) out += (i ? " " : "") + Shape(item->child(i), withPlaces);
    return out + "]";
}

int VertexCountOfFile(IDirect3DRM* rm, const QString& path) {
    RefPtr<IDirect3DRMMeshBuilder> b;
    rm->CreateMeshBuilder(b.Put());
    if (FAILED(b->Load(path.toStdString().c_str(), nullptr, D3DRMLOAD_FROMFILE, nullptr, nullptr)))
        return -1;
    return static_cast<int>(b->GetVertexCount());
}

QByteArray Head(const QString& path, int n) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

std::string SearchPath(IDirect3DRM* rm) {
    DWORD size = 0;
    rm->GetSearchPath(&size, nullptr);
    std::string path(size, '\0');
    rm->GetSearchPath(&size, path.data());
    return path;
}

const char* kBadFile = "xof 0302txt 0064\nFrame Broken {\n  Mesh { 3; 0;0;0;, 1;0;0;\n";

}  // namespace

class LoadSaveTest : public FormTest {
protected:
    // Runs a command that may show the save-options dialog; the user
    // confirms it (ok) or cancels it once it shows. Returns whether it
    // showed.
    bool WithSaveForm(bool ok, const std::function<void()>& command) {
        bool shown = false;
        QTimer::singleShot(0, form->SaveForm, [&] {
            if (!form->SaveForm->isVisible()) return;
            shown = true;
            ok ? form->SaveForm->btnOkClick() : form->SaveForm->btnCancelClick();
        });
        TDesignForm::RunCommand(command);
        QCoreApplication::processEvents();  // a timer whose dialog never came
        return shown;
    }
    void SelectTop() { form->Tree->setCurrentItem(form->Tree->FirstNode()); }
    std::string StatusText() const { return form->StatBar->SimpleText().toStdString(); }
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const auto& q : ui.AskedOf(ScriptedUi::Kind::Message)) out.push_back(q.text);
        return out;
    }
};

TEST_F(LoadSaveTest, OpenMeshNamesBuilderAndNodeAfterTheFile) {
    const struct {
        const char* file;
        const char* name;
    } cases[] = {{"ship.x", "ship"}, {"readme", "readme"}, {"my.model.x", "my.model"}};
    MakeForm();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        WriteFile(c.file, kOneFrameFile);
        SelectTop();
        ui.fileAnswers = {Path(c.file).toStdString()};
        form->cmdOpenMeshClick();
        TTreeNode* node = form->Tree->Selected();
        ASSERT_TRUE(node);
        EXPECT_EQ(node->text(0).toStdString(), c.name);
        EXPECT_EQ(ObjectName(node->Data()), c.name);
        EXPECT_TRUE(IsBuilder(node->Data()));
        EXPECT_EQ(node->ParentNode(), form->Tree->FirstNode());
        EXPECT_TRUE(node->ParentNode()->isExpanded());
        EXPECT_EQ(VisualAt(form->IScene.Get(), VisualCount(form->IScene.Get()) - 1).Get(), node->Data());
    }
    const auto opens = ui.AskedOf(ScriptedUi::Kind::OpenFile);
    EXPECT_EQ(opens[0].caption, "Open Mesh");
    EXPECT_EQ(opens[0].request.filter, "X files (*.x)|*.x");
    EXPECT_EQ(opens[0].request.defaultExt, "*.x");
    EXPECT_EQ(opens[0].request.fileName, "");
    EXPECT_TRUE(form->Modified);
    EXPECT_EQ(StatusText(), "");
}

// A texture named in a file is found beside the file, as a bitmap of the
// same base name: "wood.ppm" loads "wood.BMP" from the file's folder.
TEST_F(LoadSaveTest, TexturesAreFoundBesideTheFileAsBitmapOrPpm) {
    const char* mesh = R"(xof 0302txt 0064
Mesh Plank {
  3; 0;0;0;, 1;0;0;, 0;1;0;;
  1; 3;0,1,2;;
  MeshMaterialList { 1; 1; 0;;
    Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { "wood.ppm"; } }
  }
  MeshTextureCoords { 3; 0;0;, 1;0;, 0;1;; }
}
)";
    MakeForm();
    ASSERT_TRUE(QDir(Path("")).mkpath("models"));
    WriteFile("models/plank.x", mesh);
    const std::string searchPath = SearchPath(form->IRM);
    ASSERT_TRUE(QFile::copy(QUORREL_SOURCE_DIR "/samples/Textures/brick.bmp", Path("models/wood.BMP")));
    SelectTop();
    ui.fileAnswers = {Path("models/plank.x").toStdString()};
    form->cmdOpenMeshClick();
    ASSERT_TRUE(Messages().empty()) << Messages()[0];
    auto* builder = static_cast<IDirect3DRMMeshBuilder*>(form->Tree->Selected()->Data());
    RefPtr<IDirect3DRMFace> face;
    ASSERT_EQ(builder->GetFace(0, face.Put()), D3DRM_OK);
    RefPtr<IDirect3DRMTexture> texture;
    face->GetTexture(texture.Put());
    ASSERT_TRUE(texture);
    EXPECT_NE(ObjectName(texture.Get()).find("wood.BMP"), std::string::npos) << ObjectName(texture.Get());
    // The file's folders joined the search path for that load only.
    EXPECT_EQ(SearchPath(form->IRM), searchPath);
}

// Mesh, Frame and Texture need a frame at or above the selection; a
// cancelled dialog changes nothing and leaves no status text.
TEST_F(LoadSaveTest, OpenIntoFrameNeedsAFrameNodeAndCancelChangesNothing) {
    MakeForm();
    const struct {
        const char* name;
        void (TDesignForm::*command)();
    } commands[] = {{"mesh", &TDesignForm::cmdOpenMeshClick},
                    {"frame", &TDesignForm::cmdOpenFrameClick},
                    {"texture", &TDesignForm::cmdOpenTextureClick}};
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        ui.asked.clear();
        form->Tree->setCurrentItem(nullptr);
        (form.get()->*c.command)();
        EXPECT_TRUE(ui.asked.empty());
        SelectTop();
        ui.fileAnswers = {std::nullopt};
        (form.get()->*c.command)();
        EXPECT_EQ(ui.asked.size(), 1u);
        EXPECT_EQ(VisualCount(form->IScene.Get()), 0);
        EXPECT_EQ(form->Tree->FirstNode()->childCount(), 0);
        EXPECT_FALSE(form->StatBar->SimplePanel() && !form->StatBar->SimpleText().isEmpty());
        EXPECT_FALSE(form->Modified);
    }
}

TEST_F(LoadSaveTest, FailedOpensNameTheErrorAndChangeNothing) {
    MakeForm();
    WriteFile("bad.x", kBadFile);
    WriteFile("bad.bmp", "not an image");
    const struct {
        const char* name;
        void (TDesignForm::*command)();
        const char* file;
        const char* prefix;
    } cases[] = {{"mesh", &TDesignForm::cmdOpenMeshClick, "bad.x", "Could't load mesh\nHRESULT = D3DRMERR_"},
                 {"frame", &TDesignForm::cmdOpenFrameClick, "bad.x", "Could't load frame\nHRESULT = D3DRMERR_"},
                 {"texture", &TDesignForm::cmdOpenTextureClick, "bad.bmp", "Could't load texture"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.asked.clear();
        SelectTop();
        ui.fileAnswers = {Path(c.file).toStdString()};
        ui.messageAnswers = {TMsgResult::No};  // Open Frame's question
        TDesignForm::RunCommand([&] { (form.get()->*c.command)(); });
        const auto messages = ui.AskedOf(ScriptedUi::Kind::Message);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().caption, "Load error");
        EXPECT_EQ(messages.back().text.rfind(c.prefix, 0), 0u) << messages.back().text;
        EXPECT_LT(form->LastResult, 0);
        EXPECT_EQ(VisualCount(form->IScene.Get()), 0);
        EXPECT_EQ(form->Tree->FirstNode()->childCount(), 0);
        EXPECT_FALSE(form->Modified);
        EXPECT_EQ(StatusText(), "");
    }
    // The reader's reason (where the file broke) follows the result's name.
    ui.asked.clear();
    ui.fileAnswers = {Path("bad.x").toStdString()};
    form->cmdOpenMeshClick();
    EXPECT_NE(Messages().at(0).find("line"), std::string::npos) << Messages().at(0);
}

// The status text shows while a file loads: the Open Frame question and a
// load error come up under it; afterwards it is gone.
TEST_F(LoadSaveTest, StatusTextShowsWhileAFileLoads) {
    struct StatusUi : ScriptedUi {
        TDesignForm* form = nullptr;
        std::vector<std::string> statusAtMessage;
        TMsgResult MessageBox(const std::string& text, const std::string& caption, TMsgButtons buttons,
                              TMsgIcon icon) override {
            const TStatusBar* bar = form->StatBar;
            statusAtMessage.push_back(bar->SimplePanel() ? bar->SimpleText().toStdString() : "");
            return ScriptedUi::MessageBox(text, caption, buttons, icon);
        }
    } statusUi;
    MakeForm();
    statusUi.form = form.get();
    TUi* previous = SetUi(&statusUi);
    WriteFile("box.x", kOneFrameFile);
    WriteFile("bad.x", kBadFile);
    SelectTop();
    statusUi.fileAnswers = {Path("box.x").toStdString(), Path("bad.x").toStdString()};
    statusUi.messageAnswers = {TMsgResult::Yes, TMsgResult::No};  // reference; do not save
    form->cmdOpenFrameClick();
    form->cmdOpenSceneClick();
    SetUi(previous);
    // The save prompt of Open Scene comes before its status text.
    EXPECT_EQ(statusUi.statusAtMessage,
              std::vector<std::string>({"Opening Frame...", "", "Opening Scene..."}));
    EXPECT_EQ(StatusText(), "");
}

// Yes shares objects whose names the scene already has; No copies them.
// Either way the whole file lands below the selected frame.
TEST_F(LoadSaveTest, OpenFrameAnswerChoosesReferenceOrCopy) {
    WriteFile("box.x", kOneFrameFile);
    for (const TMsgResult answer : {TMsgResult::Yes, TMsgResult::No}) {
        SCOPED_TRACE(answer == TMsgResult::Yes ? "reference" : "copy");
        MakeForm();
        ui.asked.clear();
        for (int i = 0; i < 2; ++i) {
            SelectTop();
            ui.fileAnswers = {Path("box.x").toStdString()};
            ui.messageAnswers = {answer};
            form->cmdOpenFrameClick();
        }
        const auto questions = ui.AskedOf(ScriptedUi::Kind::Message);
        ASSERT_EQ(questions.size(), 2u);
        EXPECT_EQ(questions[0].caption, "Open frame option");
        EXPECT_EQ(questions[0].text,
                  "The file may contain objects with names used in this scene.\n Do you want to "
                  "load them as reference?");
        EXPECT_EQ(questions[0].buttons, TMsgButtons::YesNo);
        RefPtr<IDirect3DRMFrameArray> boxes;
        form->IScene->GetChildren(boxes.Put());
        ASSERT_EQ(CountOf(boxes.Get()), 2u);
        RefPtr<IDirect3DRMFrame> first, second;
        boxes->GetElement(0, first.Put());
        boxes->GetElement(1, second.Put());
        const bool shared = VisualAt(first.Get(), 0).Get() == VisualAt(second.Get(), 0).Get();
        EXPECT_EQ(shared, answer == TMsgResult::Yes);
        EXPECT_EQ(Captions(form->Tree->FirstNode()), QStringList({"Box", "Box"}));
        EXPECT_TRUE(form->Modified);
        form.reset();
    }
}

TEST_F(LoadSaveTest, OpenSceneAsksToSaveFirstThenNamesTheDocument) {
    WriteFile("one.x", kOneFrameFile);
    MakeForm();
    NewFrame(form->IScene.Get(), "Old");
    form->RebuildTree();
    form->SetModified();
    RefPtr<IDirect3DRMFrame> sceneFrame = form->IScene;

    ui.fileAnswers = {Path("one.x").toStdString()};
    ui.messageAnswers = {TMsgResult::Cancel};
    TDesignForm::RunCommand([&] { form->cmdOpenSceneClick(); });
    EXPECT_EQ(Captions(form->Tree->FirstNode()), QStringList({"Old"}));
    EXPECT_TRUE(form->Modified);

    D3DVECTOR cameraBefore, cameraAfter;
    form->D3dView->ICamera->GetPosition(nullptr, &cameraBefore);
    ui.asked.clear();
    ui.fileAnswers = {Path("one.x").toStdString()};
    ui.messageAnswers = {TMsgResult::No};
    TDesignForm::RunCommand([&] { form->cmdOpenSceneClick(); });
    ASSERT_EQ(ui.asked.size(), 2u);
    EXPECT_EQ(ui.asked[0].caption, "Open Scene");  // the file first, then the prompt
    EXPECT_EQ(ui.asked[1].caption, "Modified");
    EXPECT_EQ(ObjectName(form->IScene.Get()), "Box");
    EXPECT_EQ(Shape(form->Tree->FirstNode()), "Frame:Box[Builder:BoxMesh]");
    EXPECT_EQ(form->windowTitle(), "Quorrel - one.x");
    EXPECT_EQ(form->FileName, Path("one.x").toStdString());
    EXPECT_FALSE(form->Modified);
    // The frame that received the load stays, unnamed, above the new scene.
    RefPtr<IDirect3DRMFrame> parent;
    form->IScene->GetParent(parent.Put());
    EXPECT_EQ(parent.Get(), sceneFrame.Get());
    EXPECT_EQ(ObjectName(parent.Get()), "");
    // The camera was fitted to the loaded box, which lies along +z.
    form->D3dView->ICamera->GetPosition(nullptr, &cameraAfter);
    EXPECT_NE(cameraAfter.z, cameraBefore.z);
}

TEST_F(LoadSaveTest, OpenSceneWithSeveralTopFramesKeepsTheUnnamedSceneFrame) {
    WriteFile("two.x", kTwoFrameFile);
    MakeForm();
    ui.fileAnswers = {Path("two.x").toStdString()};
    form->cmdOpenSceneClick();
    EXPECT_EQ(Shape(form->Tree->FirstNode()),
              "Frame:[Frame:Left[Builder:LeftMesh] Frame:Right[Builder:RightMesh]]");
    EXPECT_EQ(form->windowTitle(), "Quorrel - two.x");
}

// Open Scene promotes "Box", placed at z = 5, to the scene frame; New keeps
// that frame object, so the next file must not open shifted by its placement.
TEST_F(LoadSaveTest, NextSceneDoesNotInheritAPromotedFramesPlacement) {
    WriteFile("one.x", kOneFrameFile);
    WriteFile("two.x", kTwoFrameFile);
    MakeForm();
    ui.fileAnswers = {Path("one.x").toStdString()};
    form->cmdOpenSceneClick();
    ASSERT_EQ(ObjectName(form->IScene.Get()), "Box");
    ui.fileAnswers = {Path("two.x").toStdString()};
    form->cmdOpenSceneClick();
    D3DVECTOR position{1, 1, 1};
    form->IScene->GetPosition(nullptr, &position);
    EXPECT_EQ(position.x, 0.0f);
    EXPECT_EQ(position.y, 0.0f);
    EXPECT_EQ(position.z, 0.0f);
}

TEST_F(LoadSaveTest, FailedOpenSceneLeavesTheEmptyUntitledScene) {
    WriteFile("bad.x", kBadFile);
    MakeForm();
    ui.fileAnswers = {Path("bad.x").toStdString()};
    std::string behindTheMessage;
    ui.onMessage = [&](const ScriptedUi::Question&) { behindTheMessage = Shape(form->Tree->FirstNode()); };
    form->cmdOpenSceneClick();
    EXPECT_EQ(behindTheMessage, "Frame:The_Scene");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].rfind("Could't load scene\nHRESULT = D3DRMERR_", 0), 0u) << Messages()[0];
    EXPECT_EQ(Shape(form->Tree->FirstNode()), "Frame:The_Scene");
    EXPECT_EQ(form->windowTitle(), "Quorrel - Untitled");
    EXPECT_FALSE(form->Modified);
    EXPECT_EQ(StatusText(), "");
}

TEST_F(LoadSaveTest, OpenTextureAddsADecalNodeUnderTheFrame) {
    MakeForm();
    const QString brick = QUORREL_SOURCE_DIR "/samples/Textures/brick.bmp";
    SelectTop();
    ui.fileAnswers = {brick.toStdString()};
    form->cmdOpenTextureClick();
    const auto opens = ui.AskedOf(ScriptedUi::Kind::OpenFile);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].caption, "Open Texture");
    EXPECT_EQ(opens[0].request.filter, "Texture files (*.ppm; *.bmp)|*.ppm; *.bmp");
    TTreeNode* node = form->Tree->Selected();
    ASSERT_TRUE(node);
    EXPECT_TRUE(IsTexture(node->Data()));
    // Captions mirror engine names: the engine names a texture after its file.
    EXPECT_EQ(node->text(0).toStdString(), ObjectName(node->Data()));
    EXPECT_EQ(node->ParentNode(), form->Tree->FirstNode());
    EXPECT_EQ(VisualAt(form->IScene.Get(), 0).Get(), node->Data());
    EXPECT_TRUE(form->Modified);
    EXPECT_TRUE(Messages().empty());
}

// Save Scene As, then Open Scene of what was written: the same tree. The
// scene is written as text even when Binary is chosen.
TEST_F(LoadSaveTest, SavedSampleReopensWithTheSameTree) {
    MakeForm();
    ui.fileAnswers = {QUORREL_SOURCE_DIR "/samples/Default.x"};
    form->cmdOpenSceneClick();
    ASSERT_TRUE(Messages().empty()) << Messages()[0];
    const std::string before = Shape(form->Tree->FirstNode(), true);
    ASSERT_GT(form->Tree->NodeCount(), 3);
    form->SetModified();

    form->SaveForm->Binary->setChecked(true);
    ui.fileAnswers = {Path("saved.x").toStdString()};
    EXPECT_TRUE(WithSaveForm(true, [&] { form->cmdSaveSceneAsClick(); }));
    ASSERT_TRUE(Messages().empty()) << Messages()[0];
    EXPECT_EQ(form->windowTitle(), "Quorrel - saved.x");
    EXPECT_FALSE(form->Modified);
    EXPECT_EQ(Head(Path("saved.x"), 16), "xof 0302txt 0064");
    EXPECT_EQ(StatusText(), "");

    ui.fileAnswers = {Path("saved.x").toStdString()};
    form->cmdOpenSceneClick();
    ASSERT_TRUE(Messages().empty()) << Messages()[0];
    EXPECT_EQ(Shape(form->Tree->FirstNode(), true), before);
}

TEST_F(LoadSaveTest, FailedOrCancelledSceneSaveKeepsTheDocument) {
    MakeForm();
    NewFrame(form->IScene.Get(), "Child");
    form->RebuildTree();
    const std::string target = Path("missing/scene.x").toStdString();
    form->SetDocument(target, true);
    const QString caption = form->windowTitle();

    // Options cancelled: nothing written, nothing said.
    EXPECT_TRUE(WithSaveForm(false, [&] { form->cmdSaveSceneClick(); }));
    EXPECT_TRUE(ui.asked.empty());

    // The folder does not exist: the error names the path and the reason.
    EXPECT_TRUE(WithSaveForm(true, [&] { form->cmdSaveSceneClick(); }));
    ASSERT_EQ(Messages().size(), 1u);
    const auto box = ui.AskedOf(ScriptedUi::Kind::Message)[0];
    EXPECT_EQ(box.caption, "Save error");
    EXPECT_EQ(box.text.rfind("Could't save scene\nHRESULT = D3DRMERR_", 0), 0u) << box.text;
    EXPECT_NE(box.text.find(target), std::string::npos) << box.text;
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(target)));
    EXPECT_EQ(form->windowTitle(), caption);
    EXPECT_TRUE(form->Modified);
    EXPECT_EQ(StatusText(), "");

    // New answered Yes whose save fails: the scene stays.
    ui.asked.clear();
    ui.messageAnswers = {TMsgResult::Yes};
    WithSaveForm(true, [&] { form->cmdFileNewClick(); });
    EXPECT_EQ(Captions(form->Tree->FirstNode()), QStringList({"Child"}));
    EXPECT_TRUE(form->Modified);
}

// A save that cannot keep something says what, after writing the rest.
TEST_F(LoadSaveTest, SceneSaveListsWhatTheFileLeavesOut) {
    MakeForm();
    RefPtr<IDirect3DRMFrame> unnamed = NewFrame(form->IScene.Get(), "");
    unnamed->AddLight(NewLight(D3DRMLIGHT_POINT, "Lamp").Get());
    ui.fileAnswers = {Path("lamp.x").toStdString()};
    EXPECT_TRUE(WithSaveForm(true, [&] { form->cmdSaveSceneAsClick(); }));
    EXPECT_TRUE(QFileInfo::exists(Path("lamp.x")));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("Lamp"), std::string::npos) << Messages()[0];
    EXPECT_FALSE(form->Modified);
}

// A frame node saves one builder merging the meshes of the frame and all
// below it; a builder node saves that builder alone, in the chosen format.
TEST_F(LoadSaveTest, SaveMeshMergesAFrameOrSavesOneBuilder) {
    MakeForm();
    RefPtr<IDirect3DRMFrame> outer = NewFrame(form->IScene.Get(), "Outer");
    RefPtr<IDirect3DRMFrame> inner = NewFrame(outer.Get(), "Inner");
    outer->AddVisual(NewBuilder("OuterMesh").Get());
    inner->AddVisual(NewBuilder("InnerMesh", 2).Get());
    form->RebuildTree();
    const struct {
        const char* node;
        bool binary;
        int vertices;
        const char* head;
    } cases[] = {{"Outer", false, 6, "xof 0302txt "}, {"InnerMesh", true, 3, "xof 0302bin "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        ui.asked.clear();
        form->Tree->setCurrentItem(NodeNamed(c.node));
        (c.binary ? form->SaveForm->Binary : form->SaveForm->Text)->setChecked(true);
        const QString file = Path(QString(c.node) + ".x");
        ui.fileAnswers = {file.toStdString()};
        EXPECT_TRUE(WithSaveForm(true, [&] { form->cmdSaveMeshClick(); }));
        const auto saves = ui.AskedOf(ScriptedUi::Kind::SaveFile);
        ASSERT_EQ(saves.size(), 1u);
        EXPECT_EQ(saves[0].caption, "Save Mesh");
        EXPECT_EQ(saves[0].request.fileName, c.node);
        EXPECT_TRUE(Messages().empty()) << Messages()[0];
        EXPECT_EQ(Head(file, 12), c.head);
        EXPECT_EQ(VertexCountOfFile(form->IRM, file), c.vertices);
        EXPECT_FALSE(form->StatBar->SimplePanel());  // the selection shows again
    }
    EXPECT_FALSE(form->Modified);
}

TEST_F(LoadSaveTest, SaveFrameWritesTextAndRefusesBinary) {
    MakeForm();
    RefPtr<IDirect3DRMFrame> frame = NewFrame(form->IScene.Get(), "Part");
    frame->AddVisual(NewBuilder("PartMesh").Get());
    form->RebuildTree();
    form->Tree->setCurrentItem(NodeNamed("PartMesh"));  // a visual: its frame is saved

    form->SaveForm->Binary->setChecked(true);
    ui.fileAnswers = {Path("bin.x").toStdString()};
    EXPECT_TRUE(WithSaveForm(true, [&] { form->cmdSaveFrameClick(); }));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].rfind("Could't save frame\nHRESULT = D3DRMERR_NOTDONEYET", 0), 0u)
        << Messages()[0];
    EXPECT_FALSE(QFileInfo::exists(Path("bin.x")));
    EXPECT_EQ(ui.AskedOf(ScriptedUi::Kind::SaveFile)[0].request.fileName, "PartMesh");

    ui.asked.clear();
    form->SaveForm->Text->setChecked(true);
    ui.fileAnswers = {Path("part.x").toStdString()};
    EXPECT_TRUE(WithSaveForm(true, [&] { form->cmdSaveFrameClick(); }));
    EXPECT_TRUE(Messages().empty()) << Messages()[0];
    EXPECT_FALSE(form->Modified);

    // Opened as a frame into an empty scene, it gives the same branch.
    ui.messageAnswers = {TMsgResult::No};
    ui.fileAnswers = {Path("part.x").toStdString()};
    form->cmdFileNewClick();
    SelectTop();
    form->cmdOpenFrameClick();
    EXPECT_EQ(Shape(form->Tree->FirstNode()), "Frame:The_Scene[Frame:Part[Builder:PartMesh]]");
}

// Every save that cannot write names the path and the reason, and an old
// file stays as it was: into a missing folder, and (when this test may
// mount a private read-only file system) over an existing file.
TEST_F(LoadSaveTest, FailedSavesNameThePathAndKeepTheOldFile) {
    MakeForm();
    RefPtr<IDirect3DRMFrame> frame = NewFrame(form->IScene.Get(), "Part");
    frame->AddVisual(NewBuilder("PartMesh").Get());
    form->RebuildTree();

    std::vector<std::string> targets = {Path("missing/out.x").toStdString()};
    const QByteArray old = "xof 0302txt 0064\nthe old file\n";
    const std::string fs = Path("ro").toStdString();
    QDir().mkpath(QString::fromStdString(fs));
    if (unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        mount("tmpfs", fs.c_str(), "tmpfs", 0, "size=64k") == 0) {
        WriteFile("ro/out.x", old.constData());
        if (mount(nullptr, fs.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k") == 0)
            targets.push_back(fs + "/out.x");
    } else {
        std::cerr << "read-only case skipped: cannot mount a private tmpfs (needs root): "
                  << std::strerror(errno) << "\n";
    }

    const struct {
        const char* name;
        const char* select;
        void (TDesignForm::*command)();
        const char* prefix;
    } cases[] = {{"mesh", "PartMesh", &TDesignForm::cmdSaveMeshClick, "Could't save mesh\nHRESULT = "},
                 {"frame", "Part", &TDesignForm::cmdSaveFrameClick, "Could't save frame\nHRESULT = "},
                 {"scene", "Part", &TDesignForm::cmdSaveSceneAsClick, "Could't save scene\nHRESULT = "}};
    for (const std::string& target : targets)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " to " + target);
            ui.asked.clear();
            form->SetDocument("Untitled", true);
            form->Tree->setCurrentItem(NodeNamed(c.select));
            ui.fileAnswers = {target};
            EXPECT_TRUE(WithSaveForm(true, [&] { (form.get()->*c.command)(); }));
            const auto boxes = ui.AskedOf(ScriptedUi::Kind::Message);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].caption, "Save error");
            EXPECT_EQ(boxes[0].text.rfind(c.prefix, 0), 0u) << boxes[0].text;
            EXPECT_NE(boxes[0].text.find(target), std::string::npos) << boxes[0].text;
            EXPECT_TRUE(form->Modified);
            // The status bar shows the selection again, not an empty text.
            QCoreApplication::processEvents();
            EXPECT_FALSE(form->StatBar->SimplePanel());
            EXPECT_NE(form->StatBar->PanelText(12).toStdString().find(c.select), std::string::npos);
            const QString path = QString::fromStdString(target);
            if (target.starts_with(fs)) {
                EXPECT_NE(boxes[0].text.find(std::strerror(EROFS)), std::string::npos) << boxes[0].text;
                EXPECT_EQ(Head(path, 1000), old);
            } else {
                EXPECT_FALSE(QFileInfo::exists(path));
            }
        }
    if (targets.size() > 1) umount2(fs.c_str(), MNT_DETACH);
}

// The Qt file dialogs: the next dialog opens in the folder of the last file
// chosen, and "(*.ppm; *.bmp)" becomes patterns Qt matches.
TEST(FileDialogs, RememberTheLastFolderAndUseQtPatterns) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("models"));
    const QString chosen = dir.filePath("models/one.x");
    QFile file(chosen);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    auto onDialog = [](const std::function<void(QFileDialog*)>& act) {
        QTimer::singleShot(0, [act] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            act(dialog);
            if (dialog->isVisible()) dialog->reject();
        });
    };
    QtUi qtUi;
    TFileRequest first;
    first.title = "Open Mesh";
    first.filter = "X files (*.x)|*.x";
    onDialog([&](QFileDialog* d) {
        d->selectFile(chosen);
        static_cast<QDialog*>(d)->accept();  // as the Open button does
    });
    ASSERT_TRUE(qtUi.OpenFile(first));
    EXPECT_EQ(first.fileName, chosen.toStdString());

    TFileRequest second;
    second.title = "Open Texture";
    second.filter = "Texture files (*.ppm; *.bmp)|*.ppm; *.bmp";
    second.defaultExt = "*.bmp; *.ppm";
    QString folder, suffix = "unset";
    QStringList filters;
    onDialog([&](QFileDialog* d) {
        folder = d->directory().absolutePath();
        filters = d->nameFilters();
        suffix = d->defaultSuffix();
    });
    EXPECT_FALSE(qtUi.OpenFile(second));
    EXPECT_EQ(folder, dir.filePath("models"));
    EXPECT_EQ(filters, QStringList({"Texture files (*.ppm *.bmp)"}));
    EXPECT_EQ(suffix, "");  // a name without an extension opens as typed

    // Saving completes a typed name with the default extension.
    TFileRequest save;
    save.filter = "X files (*.x)|*.x";
    save.defaultExt = "*.x";
    onDialog([&](QFileDialog* d) { suffix = d->defaultSuffix(); });
    EXPECT_FALSE(qtUi.SaveFile(save));
    EXPECT_EQ(suffix, "x");
}
