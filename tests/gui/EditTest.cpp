// The editing commands on a small scene: new frames and lights, Delete with
// its question, Copy / Cut / Paste with the menu enabling, moves that would
// make a cycle, and drag and drop in the tree.
#include <QPalette>
#include <QTest>
#include <cstring>

#include "EditFixture.h"
#include "forms/TreeImages.h"

namespace {

// Takes bits 16 to 23 of the value, which hold the red channel in the D3DCOLOR ARGB layout; for
// example, 0xFF804020 shifted right by 16 is 0xFF80, and masking with 0xff leaves 0x80, or 128.
int Red(D3DCOLOR color) { return static_cast<int>((color >> 16) & 0xff); }

}  // namespace

// A new item goes under the selected frame, or under the frame holding a selected visual or light.
// So selecting Hand puts the spot under Arm, and selecting Decal puts the light under The_Scene.
// The index then follows the engine's order within that parent.
TEST_F(EditTest, NewFrameAndLightsGoUnderTheSelectedFrameWhereTheEngineListsThem) {
    TDesignForm& f = *form;
    const struct {
        const char* select;
        QAction* command;
        const char* parent;
        const char* caption;
        int image;
        int index;  // lights come before visuals, child frames last
    } kCases[] = {
        {"Sun", f.cmdNewFrame, "The_Scene", "FRAME", tiFrame, 5},
        {"Hand", f.cmdNewSpot, "Arm", "SPOT", tiSpot, 0},
        {"Lamp", f.cmdNewAmbient, "Leg", "AMBIENT", tiAmbient, 1},
        {"Leg", f.cmdNewPoint, "Leg", "POINT", tiPoint, 2},
        {"Finger", f.cmdNewDirectional, "Finger", "DIRECTIONAL", tiDirectional, 0},
        {"Decal", f.cmdNewParallelpoint, "The_Scene", "PARALLELPOINT", tiParallelPoint, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.caption);
        // The command acts on the current selection, so each case selects its node first.
        Select(c.select);
        c.command->trigger();
        // The command leaves the new node selected, which is what the checks below read.
        auto* node = f.Tree->Selected();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->text(0), c.caption);
        EXPECT_EQ(node->ImageIndex(), c.image);
        EXPECT_EQ(node->ParentNode(), NodeNamed(c.parent));
        EXPECT_EQ(node->ParentNode()->indexOfChild(node), c.index);
        if (auto* light = dynamic_cast<IDirect3DRMLight*>(node->Data())) {
            // A tolerance of 1 allows rounding when the channel is converted to an 8-bit value.
            EXPECT_NEAR(Red(light->GetColor()), 128, 1);
            // Copy is enabled for frames and visuals but turns off while a light is selected.
            EXPECT_FALSE(f.cmdCopy->isEnabled());  // a light is selected
        } else {
            EXPECT_TRUE(f.cmdCopy->isEnabled());
        }
        ExpectMirrors();
    }
    // Adding frames and lights leaves the document unmodified here, even though the engine gained
    // objects.
    EXPECT_FALSE(f.Modified);
}

TEST_F(EditTest, CommandsWithoutWhatTheyNeedDoNothing) {
    TDesignForm& f = *form;
    // The description of the whole tree is taken as a snapshot, so any change made by the no-op
    // commands below would show as a difference.
    const QString before = DescribeNode(f.Tree->topLevelItem(0));
    EXPECT_FALSE(f.cmdPasteCopy->isEnabled());
    EXPECT_FALSE(f.cmdPasteRef->isEnabled());
    // No selected node: nothing to act on; empty clipboard: nothing to paste.
    for (QAction* a : {f.cmdNewFrame, f.cmdNewSpot, f.cmdDelete, f.cmdCopy, f.cmdCut}) a->trigger();
    Select("Leg");
    // The click handlers are called directly, bypassing the disabled actions, so the handlers
    // themselves must refuse when the clipboard is empty.
    f.cmdPasteCopyClick();
    f.cmdPasteRefClick();
    EXPECT_EQ(DescribeNode(f.Tree->topLevelItem(0)), before);
    EXPECT_TRUE(ui.asked.empty());
    // While a caption is edited the edit commands leave the keys to it.
    f.Tree->editItem(NodeNamed("Leg"));
    ASSERT_TRUE(f.Tree->IsEditing());
    for (QAction* a : {f.cmdDelete, f.cmdCopy, f.cmdCut}) a->trigger();
    EXPECT_TRUE(ui.asked.empty());
    EXPECT_EQ(f.ClipNode, nullptr);
    EXPECT_FALSE(NodeNamed("Leg")->Cut());
}

TEST_F(EditTest, DeleteAsksThenRemovesTheFrameWithEverythingBelowIt) {
    TDesignForm& f = *form;
    Select("Arm");
    // A Copy is made first so that the later checks can see Delete clear the clipboard and disable
    // both Paste commands.
    f.cmdCopy->trigger();
    ASSERT_TRUE(f.cmdPasteRef->isEnabled());
    // The first prompt is scripted to Cancel, so nothing may be removed and Modified must stay
    // false.
    ui.messageAnswers = {TMsgResult::Cancel};
    f.cmdDelete->trigger();
    ASSERT_EQ(ui.asked.size(), 1u);
    // The question text is the object's class, a dash and its caption.
    EXPECT_EQ(ui.asked[0].text, "Frame - Arm");
    EXPECT_EQ(ui.asked[0].caption, "Delete");
    EXPECT_EQ(ui.asked[0].buttons, TMsgButtons::OkCancel);
    EXPECT_EQ(ui.asked[0].icon, TMsgIcon::Question);
    EXPECT_NE(NodeNamed("Hand"), nullptr);
    EXPECT_FALSE(f.Modified);

    ui.messageAnswers = {TMsgResult::Ok};
    f.cmdDelete->trigger();
    // The fixture's own reference keeps arm alive after the delete. This lets the test confirm
    // that the frame was detached from its parent in the engine.
    RefPtr<IDirect3DRMFrame> parent;
    arm->GetParent(parent.Put());
    EXPECT_EQ(parent.Get(), nullptr);
    RefPtr<IDirect3DRMFrameArray> children;
    arm->GetChildren(children.Put());
    EXPECT_EQ(children->GetSize(), 0u);  // Finger left with the rest
    // The deleted frame's visual (Hand) and child frame (Finger) are gone from the tree along with
    // it.
    for (const char* gone : {"Arm", "Hand", "Finger"}) EXPECT_EQ(NodeNamed(gone), nullptr) << gone;
    EXPECT_EQ(f.Tree->Selected(), nullptr);
    // ISelFrame no longer points at the removed frame.
    EXPECT_FALSE(f.ISelFrame);
    EXPECT_EQ(f.ClipNode, nullptr);
    EXPECT_FALSE(f.cmdPasteCopy->isEnabled());
    EXPECT_FALSE(f.cmdPasteRef->isEnabled());
    EXPECT_TRUE(f.Modified);
    ExpectMirrors();
}

TEST_F(EditTest, DeletingOneOfTwoOccurrencesLeavesTheTreeInTheEngineOrder) {
    TDesignForm& f = *form;
    // The scene shows Body twice: [Body, Decal, Body].
    Select("Body");
    f.cmdCopy->trigger();
    Select("The_Scene");
    // Paste Reference adds the same Body visual to the scene frame again. It lands after Decal, so
    // two nodes share one object.
    f.cmdPasteRef->trigger();
    QTreeWidgetItem* top = f.Tree->topLevelItem(0);
    // Index 0 is Sun, a light, which is listed before the visuals; that is why the slice starts at
    // 1.
    ASSERT_EQ(Captions(top).mid(1, 3), (QStringList{"Body", "Decal", "Body"}));
    // The engine drops the first occurrence whichever node is deleted.
    f.Tree->setCurrentItem(top->child(3));
    ui.messageAnswers = {TMsgResult::Ok};
    f.cmdDelete->trigger();
    // Decal now comes first, which shows the tree was rebuilt from the engine rather than by
    // removing the clicked node.
    EXPECT_EQ(Captions(top).mid(1, 2), (QStringList{"Decal", "Body"}));
    ExpectMirrors();
}

TEST_F(EditTest, DeletingTheTopNodeEmptiesTheSceneAndKeepsItsNode) {
    TDesignForm& f = *form;
    Select("The_Scene");
    ui.messageAnswers = {TMsgResult::Ok};
    f.cmdDelete->trigger();
    ASSERT_EQ(f.Tree->topLevelItemCount(), 1);
    EXPECT_EQ(f.Tree->topLevelItem(0)->childCount(), 0);
    // The single remaining top item still holds the scene frame, so later commands have a parent
    // to work in.
    EXPECT_EQ(static_cast<TTreeNode*>(f.Tree->topLevelItem(0))->Data(), f.IScene.Get());
    ExpectMirrors();
    // New commands still have a frame to work in.
    Select("The_Scene");
    f.cmdNewFrame->trigger();
    ExpectMirrors();
}

TEST_F(EditTest, PasteOfAVisualSharesOrClonesIt) {
    TDesignForm& f = *form;
    const struct {
        const char* copy;
        QAction* paste;
        bool pasteCopyEnabled;
        const char* caption;
        bool sameObject;
    } kCases[] = {
        {"Body", f.cmdPasteRef, true, "Body", true},
        {"Body", f.cmdPasteCopy, true, "Body_clone", false},
        {"Decal", f.cmdPasteRef, false, "Decal", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.caption);
        Select(c.copy);
        IDirect3DRMObject* source = f.Tree->Selected()->Data();
        f.cmdCopy->trigger();
        // Per the cases, Paste Copy is offered for Body but not for Decal, while Paste Reference
        // is offered for both.
        EXPECT_EQ(f.cmdPasteCopy->isEnabled(), c.pasteCopyEnabled);
        EXPECT_TRUE(f.cmdPasteRef->isEnabled());
        Select("Leg");
        c.paste->trigger();
        TTreeNode* leg = NodeNamed("Leg");
        // Pasted visuals go after Leg's existing children, so the last child is the new node.
        auto* pasted = static_cast<TTreeNode*>(leg->child(leg->childCount() - 1));
        EXPECT_EQ(pasted->text(0), c.caption);
        // Paste Reference shares the source object. Paste Copy makes a distinct object of the same
        // class and adds "_clone" to its name.
        EXPECT_EQ(pasted->Data() == source, c.sameObject);
        EXPECT_EQ(ObjectClassName(pasted->Data()), ObjectClassName(source));
        ExpectMirrors();
    }
    EXPECT_TRUE(f.Modified);
}

TEST_F(EditTest, PasteOfAFrameMakesTheTargetACopy) {
    TDesignForm& f = *form;
    // A non-zero position makes the transform comparison below meaningful.
    arm->SetPosition(nullptr, 1, 2, 3);
    Select("Arm");
    f.cmdCopy->trigger();
    Select("Leg");
    f.cmdPasteCopy->trigger();
    EXPECT_EQ(ObjectName(leg.Get()), "Arm_clone");
    D3DRMMATRIX4D a, l;
    arm->GetTransform(a);
    leg->GetTransform(l);
    // The 4x4 transform matrices are compared byte for byte.
    EXPECT_EQ(std::memcmp(a, l, sizeof a), 0);
    // Leg keeps its own light Lamp in first place, then receives clones of Arm's visual and child
    // frame.
    EXPECT_EQ(ChildrenOf("Arm_clone"), (QStringList{"Lamp", "Hand_clone", "Finger_clone"}));
    EXPECT_EQ(ChildrenOf("Arm"), (QStringList{"Hand", "Finger"}));
    // A Paste Copy of a copied frame clears the clipboard.
    EXPECT_EQ(f.ClipNode, nullptr);
    EXPECT_TRUE(NodeNamed("Finger_clone")->isExpanded());
    ExpectMirrors();

    // Onto the frame itself or below it: nothing is copied.
    for (const char* target : {"Arm", "Finger"}) {
        Select("Arm");
        f.cmdCopy->trigger();
        // The engine is described here, not the tree, so a change made only in the engine would
        // also be caught.
        const QString before = DescribeEngine(f.IScene.Get(), nullptr);
        Select(target);
        f.cmdPasteCopy->trigger();
        EXPECT_EQ(DescribeEngine(f.IScene.Get(), nullptr), before) << target;
        ExpectMirrors();
    }
}

TEST_F(EditTest, CutMarksTheNodeAndPasteCopyMovesItAgainAndAgain) {
    TDesignForm& f = *form;
    Select("Hand");
    TTreeNode* hand = f.Tree->Selected();
    f.cmdCut->trigger();
    EXPECT_TRUE(hand->Cut());
    // A cut node is drawn with the palette's disabled text brush.
    EXPECT_EQ(hand->data(0, Qt::ForegroundRole).value<QBrush>(),
              QApplication::palette().brush(QPalette::Disabled, QPalette::Text));
    EXPECT_TRUE(f.cmdPasteCopy->isEnabled());
    // After Cut, only Paste Copy (a move) is offered; Paste Reference is disabled.
    EXPECT_FALSE(f.cmdPasteRef->isEnabled());

    for (const char* target : {"Leg", "Finger"}) {
        Select(target);
        // The same cut node can be moved again. It stays marked and stays in the clipboard after
        // each move.
        f.cmdPasteCopy->trigger();
        EXPECT_EQ(hand->ParentNode(), NodeNamed(target));
        EXPECT_TRUE(hand->Cut());
        EXPECT_EQ(f.ClipNode, hand);
        ExpectMirrors();
    }
    RefPtr<IDirect3DRMVisualArray> visuals;
    arm->GetVisuals(visuals.Put());
    // Hand was Arm's only visual, so Arm's engine visual list ends up empty.
    EXPECT_EQ(visuals->GetSize(), 0u);
    EXPECT_TRUE(f.Modified);

    // Cutting the node again takes the mark off and empties the clipboard.
    f.Tree->setCurrentItem(hand);
    f.cmdCut->trigger();
    EXPECT_FALSE(hand->Cut());
    EXPECT_EQ(f.ClipNode, nullptr);
    EXPECT_FALSE(f.cmdPasteCopy->isEnabled());
}

TEST_F(EditTest, CutAndPasteMovesLightsAndFramesWithTheirBranches) {
    TDesignForm& f = *form;
    Select("Lamp");
    f.cmdCut->trigger();
    Select("Arm");
    f.cmdPasteCopy->trigger();
    // The moved light goes first under Arm, ahead of its visuals and child frames.
    EXPECT_EQ(ChildrenOf("Arm"), (QStringList{"Lamp", "Hand", "Finger"}));
    EXPECT_TRUE(ChildrenOf("Leg").isEmpty());
    ExpectMirrors();

    Select("Finger");
    f.cmdCut->trigger();
    Select("Leg");
    f.cmdPasteCopy->trigger();
    EXPECT_EQ(ChildrenOf("Leg"), QStringList{"Finger"});
    EXPECT_EQ(ChildrenOf("Finger"), QStringList{"Body"});
    EXPECT_TRUE(NodeNamed("Finger")->isExpanded());  // the moved branch stays open
    ExpectMirrors();
}

TEST_F(EditTest, AFrameNeverMovesIntoItselfOrItsSubtree) {
    TDesignForm& f = *form;
    for (const char* target : {"Arm", "Finger", "Hand"}) {
        Select("Arm");
        // Cut is a toggle, so it runs only when Arm is not yet marked; otherwise the second pass
        // would unmark it.
        if (!NodeNamed("Arm")->Cut()) f.cmdCut->trigger();
        const QString before = DescribeNode(f.Tree->topLevelItem(0));
        // Hand is a visual under Arm, so this target resolves to Arm itself.
        Select(target);
        f.cmdPasteCopy->trigger();
        EXPECT_EQ(DescribeNode(f.Tree->topLevelItem(0)), before) << target;
        ExpectMirrors();
    }
    // Nor does the scene's frame move anywhere.
    Select("The_Scene");
    f.cmdCut->trigger();
    Select("Leg");
    f.cmdPasteCopy->trigger();
    ExpectMirrors();
    EXPECT_TRUE(ui.asked.empty());  // no failure prompt
    EXPECT_FALSE(f.Modified);
}

TEST_F(EditTest, MovingIntoTheSameParentKeepsTheEngineOrder) {
    TDesignForm& f = *form;
    // A frame already there stays where it is; a visual goes to the end.
    for (const char* moved : {"Arm", "Body"}) {
        Select(moved);
        f.cmdCut->trigger();
        Select("The_Scene");
        f.cmdPasteCopy->trigger();
        ExpectMirrors();
        // The moved node is reselected and Cut again to unmark it, so the next pass starts with an
        // empty clipboard.
        f.Tree->setCurrentItem(f.ClipNode);
        f.cmdCut->trigger();  // unmark
    }
    // Arm keeps its position among the frames, while Body moves to the end of the visuals, after
    // Decal.
    EXPECT_EQ(Captions(f.Tree->topLevelItem(0)), (QStringList{"Sun", "Decal", "Body", "Arm", "Leg"}));
}

class EditDragTest : public EditTest {
protected:
    QPoint CaptionPoint(const char* caption) {
        TTreeNode* node = NodeNamed(caption);
        const QRect r = form->Tree->visualItemRect(node);
        // A point 4 pixels inside the item's left edge, at its vertical centre, lies on the start
        // of the caption.
        return {r.left() + 4, r.center().y()};
    }
};

TEST_F(EditDragTest, DropsAreAcceptedOnFrameCaptionsOnly) {
    TDesignForm& f = *form;
    // The blank point is on Leg's row but at the far right of the viewport, past the caption.
    const QPoint blank(f.Tree->viewport()->width() - 2, CaptionPoint("Leg").y());
    const struct {
        QPoint point;
        bool accepted;
    } kCases[] = {{CaptionPoint("Leg"), true},    {CaptionPoint("The_Scene"), true},
                  {CaptionPoint("Lamp"), false},  {CaptionPoint("Body"), false},
                  {CaptionPoint("Decal"), false}, {blank, false}};
    // Only frames accept a drop (Leg, The_Scene); the light Lamp and the visuals Body and Decal
    // refuse it, as does the blank area.
    for (const auto& c : kCases) EXPECT_EQ(f.TreeDragOver(c.point), c.accepted) << c.point.y();
}

TEST_F(EditDragTest, CtrlDragCopiesAPlainDragReferences) {
    TDesignForm& f = *form;
    const struct {
        Qt::KeyboardModifiers modifiers;
        const char* caption;
        bool sameObject;
    } kCases[] = {{Qt::ControlModifier, "Hand_clone", false}, {Qt::NoModifier, "Hand", true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.caption);
        // The mouse-down on the node decides between copy and reference.
        const QPoint down = CaptionPoint("Hand");
        // The modifier held during the press on Hand is what later chooses a clone (Ctrl) or a
        // shared reference (no modifier).
        QTest::mousePress(f.Tree->viewport(), Qt::LeftButton, c.modifiers, down);
        QTest::mouseRelease(f.Tree->viewport(), Qt::LeftButton, c.modifiers, down);
        ASSERT_EQ(f.Tree->Selected(), NodeNamed("Hand"));
        // The drag is driven through the form's handlers directly rather than with real mouse
        // movement.
        f.TreeStartDrag();
        f.TreeDragDrop(CaptionPoint("Leg"));
        f.TreeEndDrag();
        TTreeNode* leg = NodeNamed("Leg");
        auto* pasted = static_cast<TTreeNode*>(leg->child(leg->childCount() - 1));
        EXPECT_EQ(pasted->text(0), c.caption);
        EXPECT_EQ(pasted->Data() == hand.Get(), c.sameObject);
        // Once a drag has dropped, nothing is left in the clipboard and both Paste commands are
        // disabled.
        EXPECT_EQ(f.ClipNode, nullptr);
        EXPECT_FALSE(f.cmdPasteCopy->isEnabled());
        EXPECT_FALSE(f.cmdPasteRef->isEnabled());
        ExpectMirrors();
    }
    // A drag ends an earlier Copy; a drop on a mesh pastes nothing.
    Select("Body");
    f.cmdCopy->trigger();
    f.TreeStartDrag();
    // Hand is a visual, not a frame, so the drop pastes nothing and Arm's children stay the same.
    f.TreeDragDrop(CaptionPoint("Hand"));
    f.TreeEndDrag();
    EXPECT_EQ(ChildrenOf("Arm"), (QStringList{"Hand", "Finger"}));
    EXPECT_FALSE(f.cmdPasteRef->isEnabled());
}

TEST_F(EditDragTest, AMouseDragInTheTreeStartsAndEndsADrag) {
    TDesignForm& f = *form;
    Select("Body");
    f.cmdCopy->trigger();
    ASSERT_TRUE(f.cmdPasteRef->isEnabled());
    // The platform here has no real drag: it ends at once, undropped.
    QWidget* viewport = f.Tree->viewport();
    const QPoint from = CaptionPoint("Hand");
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    // The pointer moves in 4-pixel steps up to (40, 80) from the start. This exceeds the drag
    // distance, so the tree starts a drag.
    for (int dx = 4; dx <= 40; dx += 4) QTest::mouseMove(viewport, from + QPoint(dx, 2 * dx));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, from + QPoint(40, 80));
    EXPECT_EQ(f.ClipNode, nullptr);
    EXPECT_FALSE(f.cmdPasteCopy->isEnabled());
    EXPECT_FALSE(f.cmdPasteRef->isEnabled());
    EXPECT_EQ(ChildrenOf("Arm"), (QStringList{"Hand", "Finger"}));  // no node moved
    ExpectMirrors();
}
