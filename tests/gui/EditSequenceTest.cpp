// Long random sequences of editing commands: after every command the tree
// shows exactly what the engine holds, the clipboard points at a node of the
// tree or at none, and no engine failure is ever reported.
#include <QSet>
#include <random>

#include "EditFixture.h"

namespace {

constexpr int kSteps = 2000;
// Above this many nodes the sequence deletes until the scene is small again
// (frame pastes double subtrees).
constexpr int kMaxNodes = 120;

enum class Step { NewFrame, NewLight, Delete, Copy, Cut, PasteCopy, PasteRef, Drag, Rebuild, Rename };
const char* kStepNames[] = {"NewFrame", "NewLight", "Delete", "Copy",    "Cut",
                            "PasteCopy", "PasteRef", "Drag",  "Rebuild", "Rename"};

}  // namespace

class EditSequenceTest : public EditTest, public ::testing::WithParamInterface<unsigned> {
protected:
    TTreeNode* RandomNode(std::mt19937& rng, bool allowNone) {
        const QList<TTreeNode*> nodes = form->Tree->NodesFrom(nullptr);
        std::uniform_int_distribution<int> pick(allowNone ? -1 : 0, nodes.size() - 1);
        const int i = pick(rng);
        return i < 0 ? nullptr : nodes[i];
    }

    void Run(Step step, std::mt19937& rng) {
        TDesignForm& f = *form;
        std::uniform_int_distribution<int> coin(0, 1);
        switch (step) {
        case Step::NewFrame: f.cmdNewFrame->trigger(); break;
        case Step::NewLight: {
            QAction* lights[] = {f.cmdNewAmbient, f.cmdNewPoint, f.cmdNewSpot, f.cmdNewDirectional,
                                 f.cmdNewParallelpoint};
            lights[std::uniform_int_distribution<int>(0, 4)(rng)]->trigger();
            break;
        }
        case Step::Delete:
            ui.messageAnswers.push_back(coin(rng) || big_ ? TMsgResult::Ok : TMsgResult::Cancel);
            f.cmdDelete->trigger();
            ui.messageAnswers.clear();
            break;
        case Step::Copy: f.cmdCopy->trigger(); break;
        case Step::Cut: f.cmdCut->trigger(); break;
        case Step::PasteCopy: f.cmdPasteCopy->trigger(); break;
        case Step::PasteRef: f.cmdPasteRef->trigger(); break;
        case Step::Drag: {
            // Mouse-down on the selected node (Ctrl or not), then a drop on
            // another node when the tree accepts it there.
            f.TreeMouseDown(coin(rng) ? Qt::ControlModifier : Qt::NoModifier);
            f.TreeStartDrag();
            if (TTreeNode* target = RandomNode(rng, false); target && IsFrame(target->Data())) {
                f.Tree->setCurrentItem(target);
                f.PasteInto();
            }
            f.TreeEndDrag();
            break;
        }
        case Step::Rebuild: f.cmdRebuildTree->trigger(); break;
        case Step::Rename:
            if (TTreeNode* node = f.Tree->Selected(); node && !IsTexture(node->Data()))
                f.TreeEdited(node, QString("N%1").arg(rng() % 100));
            break;
        }
    }

    void ExpectClipboardInTree(int step) {
        const QList<TTreeNode*> nodes = form->Tree->NodesFrom(nullptr);
        const QSet<TTreeNode*> live(nodes.begin(), nodes.end());
        EXPECT_TRUE(!form->ClipNode || live.contains(form->ClipNode)) << "step " << step;
        EXPECT_TRUE(!form->InsertNode || live.contains(form->InsertNode)) << "step " << step;
    }

    bool big_ = false;
};

TEST_P(EditSequenceTest, TreeMirrorsTheEngineAfterEveryCommand) {
    form->resize(320, 240);
    std::mt19937 rng(GetParam());
    // Weights of the steps, in the order of Step.
    std::discrete_distribution<int> pickStep({6, 4, 4, 6, 5, 7, 5, 5, 1, 2});
    for (int i = 0; i < kSteps; ++i) {
        big_ = form->Tree->NodeCount() > kMaxNodes;
        // A big scene is shrunk by deleting nodes below the top.
        form->Tree->setCurrentItem(RandomNode(rng, !big_));
        if (big_ && form->Tree->Selected() == form->Tree->FirstNode()) continue;
        const Step step = big_ ? Step::Delete : static_cast<Step>(pickStep(rng));
        Run(step, rng);
        SCOPED_TRACE(std::string("step ") + std::to_string(i) + " " +
                     kStepNames[static_cast<int>(step)]);
        ExpectMirrors();
        ExpectClipboardInTree(i);
        if (HasFailure()) return;
    }
    for (const std::string& caption : MessageCaptions()) EXPECT_EQ(caption, "Delete");
}

INSTANTIATE_TEST_SUITE_P(Seeds, EditSequenceTest, ::testing::Values(1u, 2u, 3u, 4u, 5u));
