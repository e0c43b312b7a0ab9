// The scene tree: order and images, selection slots, focus, wide captions,
// Level items, Find Selected, renaming, Rebuild Tree, the status panels.
#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QScrollBar>
#include <QSet>
#include <QTest>

#include "FormFixture.h"
#include "forms/TSelectionSink.h"
#include "forms/TreeImages.h"

namespace {

struct RecordingSink : TSelectionSink {
    IDirect3DRMObject* object = reinterpret_cast<IDirect3DRMObject*>(1);
    int calls = 0;
    void SetObject(IDirect3DRMObject* o) override {
        object = o;
        ++calls;
    }
};

}  // namespace

// IScene: lights Sun (directional) and Bulb (point), mesh Body, a plain
// mesh, a texture decal, child frame Arm with mesh Hand.
class SceneTreeTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        MakeForm();
        IDirect3DRMFrame* scene = form->IScene.Get();
        sun = NewLight(D3DRMLIGHT_DIRECTIONAL, "Sun");
        bulb = NewLight(D3DRMLIGHT_POINT, "Bulb");
        scene->AddLight(sun.Get());
        scene->AddLight(bulb.Get());
        body = NewBuilder("Body", 2);
        scene->AddVisual(body.Get());
        body->CreateMesh(plain.Put());
        plain->SetName("Plain");
        scene->AddVisual(plain.Get());
        arm = NewFrame(scene, "Arm");
        arm->SetPosition(scene, 1, 2.5f, -3);
        hand = NewBuilder("Hand", 0.5f);
        arm->AddVisual(hand.Get());
        form->RebuildTree();
    }
    RefPtr<IDirect3DRMLight> sun, bulb;
    RefPtr<IDirect3DRMMeshBuilder> body, hand;
    RefPtr<IDirect3DRMMesh> plain;
    RefPtr<IDirect3DRMFrame> arm;
};

TEST_F(SceneTreeTest, NodesComeInLightVisualChildOrderWithTheirImages) {
    QTreeWidgetItem* top = form->Tree->topLevelItem(0);
    EXPECT_EQ(Captions(top), (QStringList{"Sun", "Bulb", "Body", "Plain", "Arm"}));
    const int kImages[] = {tiDirectional, tiPoint, tiBuilder, tiUnknown, tiFrame};
    for (int i = 0; i < top->childCount(); ++i)
        EXPECT_EQ(static_cast<TTreeNode*>(top->child(i))->ImageIndex(), kImages[i]) << i;
    EXPECT_EQ(Captions(top->child(4)), QStringList{"Hand"});
    EXPECT_TRUE(top->isExpanded());  // Rebuild Tree expands everything
}

TEST_F(SceneTreeTest, EveryLightTypeHasItsImageAndCaptionsFollowTheEngine) {
    const struct {
        D3DRMLIGHTTYPE type;
        int image;
    } kLights[] = {{D3DRMLIGHT_AMBIENT, tiAmbient},       {D3DRMLIGHT_POINT, tiPoint},
                   {D3DRMLIGHT_SPOT, tiSpot},             {D3DRMLIGHT_DIRECTIONAL, tiDirectional},
                   {D3DRMLIGHT_PARALLELPOINT, tiParallelPoint}};
    TTreeNode* node = NodeNamed("Sun");
    for (const auto& l : kLights) {
        sun->SetType(l.type);
        form->TreeGetImageIndex(node);
        EXPECT_EQ(node->ImageIndex(), l.image) << l.type;
    }
    // A name set through the engine shows the next time the tree asks.
    sun->SetName("Moon");
    EXPECT_EQ(node->text(0), "Moon");
    // The camera is never shown, even when its parent's branch is built.
    form->Tree->clear();
    form->BuildTree(form->D3dView->IRoot.Get());
    for (TTreeNode* n : form->Tree->NodesFrom(nullptr))
        EXPECT_NE(n->Data(), form->D3dView->ICamera.Get());
    EXPECT_NE(NodeNamed("Arm"), nullptr);
}

TEST(TreeImagesTest, NineDistinctImages) {
    QSet<QByteArray> seen;
    for (int i = 0; i < kTreeImageCount; ++i) {
        const QImage image = DrawTreeImage(i);
        ASSERT_EQ(image.size(), QSize(16, 16));
        const QByteArray bytes(reinterpret_cast<const char*>(image.constBits()),
                               static_cast<int>(image.sizeInBytes()));
        seen.insert(bytes);
        EXPECT_FALSE(TreeImageIcon(i).isNull());
    }
    EXPECT_EQ(seen.size(), kTreeImageCount);
}

TEST_F(SceneTreeTest, SelectingNodesFillsTheSlots) {
    RefPtr<IDirect3DRMFace> face;
    body->GetFace(0, face.Put());

    form->Tree->setCurrentItem(NodeNamed("Body"));
    EXPECT_EQ(form->ISelBuilder.Get(), body.Get());
    EXPECT_EQ(form->ISelFrame.Get(), form->IScene.Get());

    // A face and vertex picked in the view, then another builder in the tree.
    form->ISelFace = face;
    form->SelVertex = 2;
    form->Tree->setCurrentItem(NodeNamed("Hand"));
    EXPECT_EQ(form->ISelBuilder.Get(), hand.Get());
    EXPECT_EQ(form->ISelFrame.Get(), arm.Get());
    EXPECT_EQ(form->IPrevBuilder.Get(), body.Get());
    EXPECT_EQ(form->IPrevFace.Get(), face.Get());
    EXPECT_FALSE(form->ISelFace);
    // The vertex index belonged to the other builder.
    EXPECT_EQ(form->SelVertex, 0);

    // Reselecting the same builder keeps the vertex.
    form->SelVertex = 1;
    form->TreeChange(NodeNamed("Hand"));
    EXPECT_EQ(form->SelVertex, 1);

    form->Tree->setCurrentItem(NodeNamed("Sun"));
    EXPECT_FALSE(form->ISelBuilder);
    EXPECT_EQ(form->ISelFrame.Get(), form->IScene.Get());
    EXPECT_FALSE(form->cmdCopy->isEnabled());  // a light cannot be copied
    form->Tree->setCurrentItem(NodeNamed("Arm"));
    EXPECT_EQ(form->ISelFrame.Get(), arm.Get());
    EXPECT_TRUE(form->cmdCopy->isEnabled());
}

// Focus that does not come from a click on a node (start-up, a menu
// closing, Tab, window activation) must not pick a node: that would run
// TreeChange on the first node and lose the selection.
TEST_F(SceneTreeTest, FocusNeverChangesTheSelection) {
    form->Tree->setCurrentItem(NodeNamed("Body"));
    form->RebuildTree();
    ASSERT_EQ(form->Tree->Selected(), nullptr);
    for (Qt::FocusReason reason : {Qt::TabFocusReason, Qt::PopupFocusReason,
                                   Qt::ActiveWindowFocusReason, Qt::MenuBarFocusReason,
                                   Qt::OtherFocusReason}) {
        QFocusEvent in(QEvent::FocusIn, reason);
        QApplication::sendEvent(form->Tree, &in);
        EXPECT_EQ(form->Tree->Selected(), nullptr) << reason;
    }
    EXPECT_EQ(form->ISelBuilder.Get(), body.Get());
    EXPECT_EQ(form->ISelFrame.Get(), form->IScene.Get());
    form->D3dView->Redraw();
    EXPECT_EQ(form->StatBar->PanelText(12), "");
    // Find Selected still finds the mesh, and focus keeps a current node.
    form->FindSelected();
    ASSERT_NE(form->Tree->Selected(), nullptr);
    EXPECT_EQ(form->Tree->Selected()->Data(), body.Get());
    QFocusEvent again(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(form->Tree, &again);
    EXPECT_EQ(form->Tree->Selected()->Data(), body.Get());
    // The keyboard still moves through the tree from nothing selected.
    form->RebuildTree();
    QTest::keyClick(form->Tree, Qt::Key_Down);
    ASSERT_NE(form->Tree->Selected(), nullptr);
    EXPECT_EQ(form->ISelFrame.Get(), form->IScene.Get());
}

TEST_F(SceneTreeTest, LongCaptionsScrollSidewaysInsteadOfBeingCut) {
    const QString name = "A_mesh_name_far_wider_than_the_tree_at_its_default_width";
    hand->SetName(name.toStdString().c_str());
    form->RebuildTree();
    QApplication::processEvents();
    ASSERT_EQ(form->Tree->TreeWidth(), 144);
    TTreeNode* node = NodeNamed(name);
    ASSERT_NE(node, nullptr);
    const int textWidth = form->Tree->fontMetrics().horizontalAdvance(name);
    EXPECT_GE(form->Tree->visualItemRect(node).width(), textWidth);
    EXPECT_GT(form->Tree->horizontalScrollBar()->maximum(), 0);
}

TEST_F(SceneTreeTest, LastStatusPanelShowsItsWholeText) {
    form->Tree->setCurrentItem(form->Tree->FirstNode());
    ASSERT_EQ(form->StatBar->PanelText(12), "Frame - The_Scene");
    TStatusBar* bar = form->StatBar;
    int start = 0;
    for (int i = 0; i < 12; ++i) start += bar->Panels[i].Width;
    ASSERT_GT(bar->width(), start + 200);
    const QRect last = bar->PanelRect(12);
    EXPECT_EQ(last.left(), start);
    EXPECT_EQ(last.right(), bar->width() - 1);
    // Ink beyond the panel's nominal 50 pixels: the text is not cut there.
    const QImage image = bar->grab().toImage();
    int ink = 0;
    for (int y = 4; y < image.height() - 3; ++y)  // inside the bevel
        for (int x = start + 60; x < image.width() - 4; ++x)
            if (qGray(image.pixel(x, y)) < 100) ++ink;
    EXPECT_GT(ink, 10);
    // In a bar too narrow for the others the last panel keeps its own width.
    bar->resize(100, bar->height());
    EXPECT_EQ(bar->PanelRect(12).width(), bar->Panels[12].Width);
}

TEST_F(SceneTreeTest, SlotsHoldTheirOwnReferences) {
    const ULONG before = hand->RefCount();
    form->Tree->setCurrentItem(NodeNamed("Hand"));
    EXPECT_EQ(hand->RefCount(), before + 1);
    form->Tree->setCurrentItem(NodeNamed("Arm"));
    EXPECT_EQ(hand->RefCount(), before);
}

TEST_F(SceneTreeTest, DialogsGetTheirTargetsAfterEveryRedraw) {
    RecordingSink material, texture, wrap;
    form->MaterialForm = &material;
    form->TextureForm = &texture;
    form->WrapForm = &wrap;
    auto decal = RefPtr<IDirect3DRMTexture>::Adopt(
        new IDirect3DRMTexture(std::make_shared<Image>(Image{2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}}), "t.bmp"));
    decal->SetName("Decal");
    arm->AddVisual(decal.Get());
    form->RebuildTree();

    form->Tree->setCurrentItem(NodeNamed("Decal"));
    EXPECT_EQ(texture.object, decal.Get());
    EXPECT_EQ(material.object, arm.Get());
    EXPECT_EQ(wrap.object, nullptr);
    form->Tree->setCurrentItem(NodeNamed("Arm"));
    EXPECT_EQ(texture.object, arm.Get());
    form->Tree->setCurrentItem(NodeNamed("Hand"));
    EXPECT_EQ(wrap.object, hand.Get());
    const int calls = texture.calls;
    form->D3dView->Tick();
    EXPECT_EQ(texture.calls, calls + 1);
    form->MaterialForm = form->TextureForm = form->WrapForm = nullptr;
}

TEST_F(SceneTreeTest, TexturesCannotBeRenamedFramesCanWithoutModifying) {
    auto decal = RefPtr<IDirect3DRMTexture>::Adopt(
        new IDirect3DRMTexture(std::make_shared<Image>(Image{2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}}), "t.bmp"));
    decal->SetName("Decal");
    arm->AddVisual(decal.Get());
    form->RebuildTree();
    EXPECT_FALSE(form->TreeEditing(NodeNamed("Decal")));
    EXPECT_TRUE(form->TreeEditing(NodeNamed("Arm")));

    // The edit arrives through the tree's model, as the editor delivers it.
    TTreeNode* node = NodeNamed("Arm");
    form->Tree->setCurrentItem(NodeNamed("Sun"));
    form->Tree->setCurrentItem(node);
    form->ISelFrame = nullptr;
    node->setData(0, Qt::EditRole, "Shoulder");
    EXPECT_EQ(ObjectName(arm.Get()), "Shoulder");
    EXPECT_EQ(node->text(0), "Shoulder");
    EXPECT_EQ(form->ISelFrame.Get(), arm.Get());
    EXPECT_FALSE(form->Modified);
}

TEST_F(SceneTreeTest, FindSelectedTakesTheFirstOccurrence) {
    form->FindSelected();  // nothing selected: nothing happens
    EXPECT_EQ(form->Tree->Selected(), nullptr);

    RefPtr<IDirect3DRMFrame> leg = NewFrame(arm.Get(), "Leg");
    leg->AddVisual(body.Get());  // Body is now shared by the scene and Leg
    form->RebuildTree();
    form->CollapseClick();
    form->SetSelBuilder(body.Get());
    form->FindSelected();
    TTreeNode* found = form->Tree->Selected();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Data(), body.Get());
    EXPECT_EQ(found->parent(), form->Tree->topLevelItem(0));
    EXPECT_EQ(form->ISelFrame.Get(), form->IScene.Get());  // TreeChange ran

    form->SetSelBuilder(hand.Get());
    form->FindSelected();
    EXPECT_EQ(form->Tree->Selected()->Data(), hand.Get());
    EXPECT_TRUE(form->Tree->Selected()->parent()->isExpanded());
}

TEST_F(SceneTreeTest, RebuildTreeKeepsSlotsAndSelectsNothing) {
    form->Tree->setCurrentItem(NodeNamed("Arm"));
    const QString position = form->StatBar->PanelText(1);
    form->RebuildTree();
    form->D3dView->Redraw();
    EXPECT_EQ(form->Tree->Selected(), nullptr);
    EXPECT_EQ(form->ISelFrame.Get(), arm.Get());
    for (TTreeNode* n : form->Tree->NodesFrom(nullptr))
        if (n->childCount()) {
            EXPECT_TRUE(n->isExpanded());
        }
    EXPECT_EQ(form->StatBar->PanelText(12), "");
    EXPECT_EQ(form->StatBar->PanelText(1), position);
    EXPECT_EQ(form->BoxStat->PanelText(5), "1.00 x 1.00 x 1.00");
}

TEST_F(SceneTreeTest, StatusPanelsShowPositionNameAndBox) {
    RefPtr<IDirect3DRMFrame> scene = form->IScene;
    scene->SetPosition(nullptr, 10, 0, 0);
    form->Tree->setCurrentItem(NodeNamed("Arm"));
    const struct {
        int panel;
        const char* text;
    } kPanels[] = {{1, "11.00"}, {3, "2.50"}, {5, "-3.00"}, {7, "1.00"},
                   {9, "2.50"},  {11, "-3.00"}, {12, "Frame - Arm"}};
    for (const auto& p : kPanels) EXPECT_EQ(form->StatBar->PanelText(p.panel), p.text) << p.panel;
    EXPECT_EQ(form->StatBar->PanelText(0), "Position: X");
    // A frame's box is its subtree's, in its own coordinates.
    EXPECT_EQ(form->BoxStat->PanelText(1), "-0.50 ; -0.50 ; -0.50");
    EXPECT_EQ(form->BoxStat->PanelText(3), "0.50 ; 0.50 ; 0.50");
    EXPECT_EQ(form->BoxStat->PanelText(5), "1.00 x 1.00 x 1.00");

    // The box is kept between redraws, and worked out again after any
    // change: here of a mesh shown by the selected frame.
    hand->Scale(3, 3, 3);
    form->D3dView->Redraw();
    EXPECT_EQ(form->BoxStat->PanelText(5), "3.00 x 3.00 x 3.00");

    form->Tree->setCurrentItem(NodeNamed("Body"));
    EXPECT_EQ(form->StatBar->PanelText(12), "Builder - Body");
    EXPECT_EQ(form->BoxStat->PanelText(1), "-2.00 ; -2.00 ; -2.00");
    EXPECT_EQ(form->BoxStat->PanelText(5), "4.00 x 4.00 x 4.00");
    body->Scale(0.5f, 0.5f, 0.5f);
    form->D3dView->Redraw();
    EXPECT_EQ(form->BoxStat->PanelText(5), "2.00 x 2.00 x 2.00");

    // Load commands switch the bar to one text; the next redraw ends that.
    form->StatBar->SetSimplePanel(true);
    form->D3dView->Redraw();
    EXPECT_FALSE(form->StatBar->SimplePanel());
}

class LevelTest : public FormTest {
protected:
    // A chain of frames F0 > F1 > ... > F6 under the scene, plus a sibling
    // chain so that the tree can be scrolled.
    void SetUp() override {
        FormTest::SetUp();
        MakeForm();
        RefPtr<IDirect3DRMFrame> parent = form->IScene;
        for (int i = 0; i < 7; ++i) parent = NewFrame(parent.Get(), ("F" + std::to_string(i)).c_str());
        form->RebuildTree();
    }
    void Level(int n) { form->Level1Click(form->popLevel[n - 1]); }
    int ExpandedDepth() {
        int depth = 0;
        for (QTreeWidgetItem* i = form->Tree->topLevelItem(0); i && i->isExpanded();
             i = i->childCount() ? i->child(0) : nullptr)
            ++depth;
        return depth;
    }
};

TEST_F(LevelTest, LevelNExpandsNLevels) {
    EXPECT_EQ(form->popLevel[0]->text(), "Level 1");
    Level(1);
    EXPECT_EQ(ExpandedDepth(), 1);
    Level(5);
    EXPECT_EQ(ExpandedDepth(), 5);
    EXPECT_FALSE(NodeNamed("F4")->isExpanded());
    Level(2);
    EXPECT_EQ(ExpandedDepth(), 2);
}

TEST_F(LevelTest, StartsAtTheTopVisibleNode) {
    // Many siblings so the view scrolls; the nodes above the top one keep
    // their state.
    for (int i = 0; i < 60; ++i) NewFrame(form->IScene.Get(), ("S" + std::to_string(i)).c_str());
    form->RebuildTree();
    form->Tree->resize(form->Tree->width(), 120);
    QApplication::processEvents();
    form->Tree->scrollToItem(NodeNamed("S40"), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    TTreeNode* top = form->Tree->TopItem();
    ASSERT_NE(top, nullptr);
    ASSERT_NE(top, form->Tree->FirstNode());
    Level(1);
    EXPECT_TRUE(form->Tree->topLevelItem(0)->isExpanded());
    EXPECT_TRUE(NodeNamed("F5")->isExpanded());  // above the top node: untouched
}

TEST_F(SceneTreeTest, F2EditsTheSelectedNodesCaption) {
    QApplication::setActiveWindow(form.get());
    form->Tree->setFocus();
    form->Tree->setCurrentItem(NodeNamed("Arm"));
    QTest::keyClick(form->Tree, Qt::Key_F2);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor, form->Tree);
    ASSERT_STREQ(editor->metaObject()->className(), "QExpandingLineEdit");
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "Elbow");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the delegate commits through a queued call
    EXPECT_EQ(ObjectName(arm.Get()), "Elbow");
    EXPECT_EQ(NodeNamed("Elbow"), form->Tree->Selected());
}
