// Start-up, caption, the save prompt with New and Exit, tree width, help.
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTextBrowser>

#include "FormFixture.h"
#include "forms/HelpWindow.h"

namespace {
// Returns -1 when GetChildren yields no array, so that a failed query cannot be mistaken for zero
// children.
int ChildFrameCount(IDirect3DRMFrame* f) {
    RefPtr<IDirect3DRMFrameArray> a;
    f->GetChildren(a.Put());
    return a ? static_cast<int>(a->GetSize()) : -1;
}
// Compares only the RGB bytes of each pixel and ignores alpha.
bool AllPixelsAre(const QImage& image, QRgb color) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != (color & 0xFFFFFF)) return false;
    return true;
}
}  // namespace

// Without Default.x the form starts with an empty scene frame named The_Scene, shown as one top
// node with image index 1.
TEST_F(FormTest, StartsEmptyWithoutDefaultFile) {
    TDesignForm& f = MakeForm();
    EXPECT_EQ(f.windowTitle(), "Quorrel - Untitled");
    EXPECT_FALSE(f.Modified);
    ASSERT_EQ(f.Tree->topLevelItemCount(), 1);
    auto* top = static_cast<TTreeNode*>(f.Tree->topLevelItem(0));
    EXPECT_EQ(top->text(0), "The_Scene");
    EXPECT_EQ(top->ImageIndex(), 1);
    EXPECT_EQ(top->childCount(), 0);
    EXPECT_EQ(top->Data(), f.IScene.Get());
    // Nothing but the black background is rendered.
    f.D3dView->Redraw();
    const QImage shown = f.D3dView->PresentedImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.width(), f.D3dView->width());
    EXPECT_TRUE(AllPixelsAre(shown, qRgb(0, 0, 0)));
    // The viewport's back clipping plane is expected at 3333.
    EXPECT_FLOAT_EQ(f.Vport->IRMVport->GetBack(), 3333.0f);
}

// When the file holds a single top frame, that frame becomes IScene and the unnamed frame that
// held it stays as its parent.
TEST_F(FormTest, DefaultFileWithOneTopFrameBecomesTheScene) {
    WriteFile("Default.x", kOneFrameFile);
    TDesignForm& f = MakeForm();
    ASSERT_EQ(f.Tree->topLevelItemCount(), 1);
    auto* top = static_cast<TTreeNode*>(f.Tree->topLevelItem(0));
    EXPECT_EQ(top->text(0), "Box");
    // The top node starts collapsed.
    EXPECT_FALSE(top->isExpanded());
    EXPECT_EQ(Captions(top), QStringList{"BoxMesh"});
    EXPECT_EQ(ObjectName(f.IScene.Get()), "Box");
    // The unnamed frame that held it stays above it.
    RefPtr<IDirect3DRMFrame> holder;
    f.IScene->GetParent(holder.Put());
    ASSERT_TRUE(holder);
    EXPECT_EQ(ObjectName(holder.Get()), "");
    EXPECT_EQ(f.windowTitle(), "Quorrel - Untitled");
    // The camera was fitted: the mesh is in view.
    f.D3dView->Redraw();
    EXPECT_FALSE(AllPixelsAre(f.D3dView->PresentedImage(), qRgb(0, 0, 0)));
}

// With several top frames none of them becomes the scene; the unnamed holder is the scene and
// lists both frames.
TEST_F(FormTest, DefaultFileWithSeveralTopFramesKeepsTheUnnamedSceneFrame) {
    WriteFile("Default.x", kTwoFrameFile);
    TDesignForm& f = MakeForm();
    ASSERT_EQ(f.Tree->topLevelItemCount(), 1);
    QTreeWidgetItem* top = f.Tree->topLevelItem(0);
    EXPECT_EQ(top->text(0), "");
    EXPECT_EQ(Captions(top), (QStringList{"Left", "Right"}));
}

// Each case gives the file, the modified flag and the expected caption. Untitled never shows the
// mark, and only the name after the last slash, backslash or drive colon is shown.
TEST(Caption, FollowsNameAndModifiedFlag) {
    const struct {
        const char* name;
        const char* file;
        bool modified;
        const char* caption;
    } kCases[] = {
        {"untitled", "Untitled", false, "Quorrel - Untitled"},
        {"untitled modified shows no mark", "Untitled", true, "Quorrel - Untitled"},
        {"file part only", "/home/u/scenes/room.x", false, "Quorrel - room.x"},
        {"modified file", "/home/u/scenes/room.x", true, "Quorrel - room.x [Modified]"},
        {"windows path", "C:\\scenes\\hall.x", true, "Quorrel - hall.x [Modified]"},
        {"drive colon", "D:car.x", false, "Quorrel - car.x"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(TDesignForm::CaptionFor("Quorrel", c.file, c.modified), c.caption) << c.name;
}

// A 400-character path must yield a caption of at most 259 bytes that starts with an ellipsis and
// still ends with the file name and the mark.
TEST(Caption, NeverOverflowsAndKeepsTheMark) {
    const std::string longName = "/tmp/" + std::string(400, 'a') + "END.x";
    const std::string caption = TDesignForm::CaptionFor("Quorrel", longName, true);
    EXPECT_LE(caption.size(), 259u);
    EXPECT_EQ(caption.rfind("Quorrel - ...", 0), 0u);
    EXPECT_NE(caption.find("END.x [Modified]"), std::string::npos);
    // Multi-byte names are cut at a character boundary.
    std::string utf8 = "/";
    // 200 two-byte characters make 400 bytes, more than the limit, so the cut has to fall
    // somewhere inside them.
    for (int i = 0; i < 200; ++i) utf8 += "\xC3\xA9";  // é
    const QString shown = QString::fromStdString(TDesignForm::CaptionFor("Quorrel", utf8, false));
    // A replacement character would show that a multi-byte sequence was split.
    EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter));
}

// On an untitled document SetModified sets the flag but leaves the caption alone; once the
// document has a file name, Update shows the mark.
TEST_F(FormTest, SetModifiedMarksOnlyTitledDocuments) {
    TDesignForm& f = MakeForm();
    f.SetModified();
    EXPECT_TRUE(f.Modified);
    EXPECT_EQ(f.windowTitle(), "Quorrel - Untitled");
    f.SetDocument("/x/scene.x", false);
    f.Update();
    EXPECT_EQ(f.windowTitle(), "Quorrel - scene.x [Modified]");
}

class SavePromptTest : public FormTest {
protected:
    // A form whose scene holds one child frame and is modified.
    void Prepare() {
        MakeForm();
        child = NewFrame(form->IScene.Get(), "Child");
        form->RebuildTree();
        // The scene now holds one child and is modified, so New and Exit must prompt.
        form->SetModified();
    }
    RefPtr<IDirect3DRMFrame> child;
};

TEST_F(SavePromptTest, NewAnsweredNoDiscardsTheScene) {
    Prepare();
    ui.messageAnswers = {TMsgResult::No};
    // Answering No empties the scene, renames it to The_Scene, clears Modified and leaves the
    // tree's top node without children.
    form->cmdFileNewClick();
    ASSERT_EQ(ui.asked.size(), 1u);
    EXPECT_EQ(ui.asked[0].text, "Save changes to \"Untitled\"");
    EXPECT_EQ(ui.asked[0].caption, "Modified");
    EXPECT_EQ(ui.asked[0].buttons, TMsgButtons::YesNoCancel);
    EXPECT_EQ(ChildFrameCount(form->IScene.Get()), 0);
    EXPECT_EQ(ObjectName(form->IScene.Get()), "The_Scene");
    EXPECT_FALSE(form->Modified);
    EXPECT_EQ(form->Tree->topLevelItem(0)->childCount(), 0);
}

TEST_F(SavePromptTest, NewAnsweredCancelChangesNothing) {
    Prepare();
    ui.messageAnswers = {TMsgResult::Cancel};
    // RunCommand wraps the command; Cancel aborts it without reporting any exception.
    TDesignForm::RunCommand([&] { form->cmdFileNewClick(); });
    EXPECT_EQ(ChildFrameCount(form->IScene.Get()), 1);
    EXPECT_TRUE(form->Modified);
    EXPECT_TRUE(ui.AskedOf(ScriptedUi::Kind::Exception).empty());  // silent
}

// Yes on an untitled document opens Save As; when that dialog is cancelled the scene and the flag
// are kept.
TEST_F(SavePromptTest, YesOnUntitledAsksForAFileAndKeepsTheSceneWhenNotSaved) {
    Prepare();
    ui.messageAnswers = {TMsgResult::Yes};
    ui.fileAnswers = {std::nullopt};  // the Save As dialog is cancelled
    TDesignForm::RunCommand([&] { form->cmdFileNewClick(); });
    const auto saves = ui.AskedOf(ScriptedUi::Kind::SaveFile);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].caption, "Save Scene As");
    EXPECT_EQ(ChildFrameCount(form->IScene.Get()), 1);
    EXPECT_TRUE(form->Modified);
}

TEST_F(SavePromptTest, ExitAnsweredCancelKeepsTheWindowOpen) {
    Prepare();
    ui.messageAnswers = {TMsgResult::Cancel};
    // Cancel on Exit keeps the window, the scene and its child.
    form->cmdFileExitClick();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->IScene);
    EXPECT_EQ(ChildFrameCount(form->IScene.Get()), 1);
}

TEST_F(SavePromptTest, ExitAnsweredNoClosesAndEmptiesTheScene) {
    Prepare();
    ui.messageAnswers = {TMsgResult::No};
    // The local RefPtr keeps the old scene frame alive, so its children can still be counted after
    // Exit releases IScene.
    RefPtr<IDirect3DRMFrame> scene = form->IScene;
    form->cmdFileExitClick();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->IScene);
    EXPECT_EQ(ChildFrameCount(scene.Get()), 0);
    // Exit also removes the view's redraw handler.
    EXPECT_FALSE(form->D3dView->OnRedraw);
}

// A document that was never modified closes with no question asked.
TEST_F(FormTest, UnmodifiedDocumentIsNotPrompted) {
    MakeForm();
    form->cmdFileExitClick();
    EXPECT_TRUE(ui.asked.empty());
    EXPECT_FALSE(form->isVisible());
}

// New keeps the same scene frame object, renames it to The_Scene and leaves the camera's z
// position unchanged.
TEST_F(FormTest, NewKeepsTheSceneFrameAndTheCamera) {
    WriteFile("Default.x", kOneFrameFile);
    MakeForm();
    IDirect3DRMFrame* scene = form->IScene.Get();
    D3DVECTOR before, after;
    form->Vport->GetCamera()->GetPosition(nullptr, &before);
    form->cmdFileNewClick();
    form->Vport->GetCamera()->GetPosition(nullptr, &after);
    EXPECT_EQ(form->IScene.Get(), scene);
    EXPECT_EQ(ObjectName(scene), "The_Scene");
    EXPECT_FLOAT_EQ(before.z, after.z);
    EXPECT_EQ(form->Tree->topLevelItem(0)->text(0), "The_Scene");
}

TEST_F(FormTest, TreeWidthStaysBetweenZeroAndTheMaximum) {
    MakeForm();
    form->resize(600, 400);
    QApplication::processEvents();
    form->FormResize();
    // The maximum is the central widget's width less the transform panel's width and 14 more
    // pixels.
    EXPECT_EQ(form->MaxTreeWidth, form->centralWidget()->width() - form->paTransform->width() - 4 - 10);
    // Mouse-ups far past either end clamp the tree width to the range from 0 to MaxTreeWidth.
    form->paSplitMouseUp(5000);
    EXPECT_EQ(form->Tree->TreeWidth(), form->MaxTreeWidth);
    form->paSplitMouseUp(-5000);
    EXPECT_EQ(form->Tree->TreeWidth(), 0);
    // The offset is computed from the split's current x and the transform panel's width so that
    // the expected width is exactly 100.
    form->paSplitMouseUp(form->paTransform->width() + 100 - form->paSplit->x() + 2);
    EXPECT_EQ(form->Tree->TreeWidth(), 100);
    // Shrinking the window shrinks a wide tree.
    form->paSplitMouseUp(5000);
    // Shrinking the window lowers the maximum, and a tree wider than that is clamped to it.
    form->resize(300, 400);
    QApplication::processEvents();
    EXPECT_EQ(form->Tree->TreeWidth(), form->MaxTreeWidth);
}

TEST_F(FormTest, HelpOpensTheContextPages) {
    MakeForm();
    form->Contents1Click();
    // The contents command opens context 10 on contents.html.
    EXPECT_EQ(form->Help()->CurrentContext(), 10);
    EXPECT_TRUE(form->Help()->Browser()->source().toString().endsWith("contents.html"));
    // F1 opens the focused control's context.
    QApplication::setActiveWindow(form.get());
    form->edScale->setFocus();
    // With edScale focused the current context is 50, and F1 on the tree opens 100.
    EXPECT_EQ(form->CurrentHelpContext(), 50);
    form->Tree->setFocus();
    QTest::keyClick(form->Tree, Qt::Key_F1);
    EXPECT_EQ(form->Help()->CurrentContext(), 100);
    // Every context the window uses has its own page.
    QSet<int> contexts{30};
    for (QAction* a : form->findChildren<QAction*>())
        if (a->property("helpContext").isValid()) contexts << a->property("helpContext").toInt();
    for (int c : contexts) {
        const QString page = HelpWindow::PageOf(c);
        ASSERT_FALSE(page.isEmpty()) << c;
        EXPECT_TRUE(QFileInfo::exists(HelpWindow::HelpFolder() + "/" + page)) << c;
    }
}

// Checks each action's text, shortcut and help context against the table.
TEST_F(FormTest, MenuCaptionsShortcutsAndStartStates) {
    MakeForm();
    const struct {
        QAction* action;
        const char* caption;
        const char* shortcut;
        int help;
    } kItems[] = {
        {form->cmdOpenScene, "&Scene...", "Ctrl+O", 80},
        {form->cmdSaveScene, "&Scene", "Ctrl+S", 90},
        {form->cmdDelete, "&Delete", "Ctrl+Del", 100},
        {form->cmdCut, "Cu&t", "Shift+Del", 100},
        {form->cmdCopy, "&Copy", "Ctrl+Ins", 100},
        {form->cmdPasteRef, "P&aste reference", "Ctrl+Shift+Ins", 100},
        {form->cmdTexture, "Te&xture", "Ctrl+X", 160},
        {form->cmdColor, "&Color", "Ctrl+L", 120},
        {form->cmdCollapse, "&Collapse", "Ctrl+C", 130},
        {form->cmdFindSelected, "&Find Selected", "Ctrl+F", 130},
        {form->cmdLookFrom, "Look F&rom", "Ctrl+R", 70},
        {form->cmdProjection[7], "&8 Negative Z", "", 140},
        {form->cmdAbout, "&About", "", 200},
    };
    for (const auto& i : kItems) {
        EXPECT_EQ(i.action->text(), i.caption);
        EXPECT_EQ(i.action->shortcut().toString(), i.shortcut) << i.caption;
        EXPECT_EQ(i.action->property("helpContext").toInt(), i.help) << i.caption;
    }
    // Both paste commands start disabled on a new form.
    EXPECT_FALSE(form->cmdPasteCopy->isEnabled());
    EXPECT_FALSE(form->cmdPasteRef->isEnabled());
}
