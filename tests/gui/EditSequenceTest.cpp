// Long random sequences of editing commands, with clicks in the view,
// transforms and colours in between: after every command the tree shows
// exactly what the engine holds, the clipboard points at a node of the tree
// or at none, a selected vertex is one of the selected builder's, and no
// engine failure is ever reported.
#include <QSet>
#include <QToolButton>
#include <optional>
#include <random>

#include "EditFixture.h"

namespace {

constexpr int kSteps = 2000;
// Above this many nodes the sequence deletes until the scene is small again
// (frame pastes double subtrees).
constexpr int kMaxNodes = 120;

enum class Step {
    NewFrame, NewLight, Delete, Copy, Cut, PasteCopy, PasteRef, Drag, Rebuild, Rename, LookAt, Pick, Transform, Color,
    OpenMesh
};
const char* kStepNames[] = {"NewFrame", "NewLight", "Delete", "Copy",   "Cut",  "PasteCopy", "PasteRef",
                            "Drag",     "Rebuild",  "Rename", "LookAt", "Pick", "Transform", "Color",
                            "OpenMesh"};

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
        case Step::LookAt: f.cmdLookAt->trigger(); break;
        case Step::Pick: {
            // Mostly on a point of a mesh in the tree (a second and third
            // click there select its face and vertex), else anywhere.
            QPoint at(static_cast<int>(rng() % static_cast<unsigned>(f.Vport->Width())),
                      static_cast<int>(rng() % static_cast<unsigned>(f.Vport->Height())));
            if (std::uniform_int_distribution<int>(0, 3)(rng) > 0) at = PointOnAMesh(rng).value_or(at);
            for (int clicks = std::uniform_int_distribution<int>(1, 3)(rng); clicks > 0; --clicks)
                f.VportMouseDown(f.Vport, coin(rng) ? TMouseButton::mbLeft : TMouseButton::mbRight, 0, at.x(),
                                 at.y());
            break;
        }
        case Step::Transform: {
            QToolButton* buttons[] = {f.sbScalexMul, f.sbScaleAllDiv, f.sbPosxPlus, f.sbPoszMinus,
                                      f.sbRotyPlus,  f.sbRotzMinus};
            buttons[std::uniform_int_distribution<int>(0, 5)(rng)]->click();
            break;
        }
        case Step::OpenMesh:
            ui.fileAnswers.push_back(Path("wedge.x").toStdString());
            f.cmdOpenMesh->trigger();
            ui.fileAnswers.clear();
            break;
        case Step::Color:
            ui.colorAnswers.push_back(static_cast<std::uint32_t>(rng() & 0xFFFFFFu));
            f.cmdColor->trigger();
            ui.colorAnswers.clear();
            break;
        }
    }

    // Where a point inside a random mesh of the tree shows in the view.
    std::optional<QPoint> PointOnAMesh(std::mt19937& rng) {
        QList<TTreeNode*> meshes;
        for (TTreeNode* node : form->Tree->NodesFrom(nullptr))
            if (node->parent() && IsBuilder(node->Data())) meshes.push_back(node);
        if (meshes.empty()) return std::nullopt;
        TTreeNode* node = meshes[static_cast<int>(rng() % static_cast<unsigned>(meshes.size()))];
        auto* builder = static_cast<IDirect3DRMMeshBuilder*>(node->Data());
        // Inside the triangle of its first three vertices (its first face in
        // every mesh here), a third of the time just inside a corner, where
        // a click can pick the vertex.
        std::uniform_real_distribution<float> share(0.1f, 0.45f);
        float weights[3] = {share(rng), share(rng), 0};
        weights[2] = 1 - weights[0] - weights[1];
        if (rng() % 3 == 0) {
            const unsigned corner = rng() % 3;
            for (unsigned k = 0; k < 3; ++k) weights[k] = k == corner ? 0.94f : 0.03f;
        }
        D3DVECTOR p{0, 0, 0};
        for (DWORD v = 0; v < std::min<DWORD>(3, builder->GetVertexCount()); ++v) {
            D3DVECTOR c{};
            builder->GetVertex(v, &c);
            p.x += weights[v] * c.x, p.y += weights[v] * c.y, p.z += weights[v] * c.z;
        }
        form->D3dView->SetDrawFrame(static_cast<IDirect3DRMFrame*>(static_cast<TTreeNode*>(node->parent())->Data()));
        int x = 0, y = 0;
        if (!form->Vport->ProjectPoint(p, x, y)) return std::nullopt;
        return QPoint(x, y);
    }

    void ExpectClipboardInTree(int step) {
        const QList<TTreeNode*> nodes = form->Tree->NodesFrom(nullptr);
        const QSet<TTreeNode*> live(nodes.begin(), nodes.end());
        EXPECT_TRUE(!form->ClipNode || live.contains(form->ClipNode)) << "step " << step;
        EXPECT_TRUE(!form->InsertNode || live.contains(form->InsertNode)) << "step " << step;
    }

    void ExpectVertexOfSelectedBuilder(int step) {
        if (form->SelVertex == 0) return;
        ASSERT_TRUE(form->ISelBuilder) << "step " << step;
        EXPECT_LT(static_cast<DWORD>(form->SelVertex), form->ISelBuilder->GetVertexCount()) << "step " << step;
    }

    bool big_ = false;
};

TEST_P(EditSequenceTest, TreeMirrorsTheEngineAfterEveryCommand) {
    form->resize(320, 240);
    std::mt19937 rng(GetParam());
    // Weights of the steps, in the order of Step.
    std::discrete_distribution<int> pickStep({6, 4, 4, 6, 5, 7, 5, 5, 1, 2, 2, 8, 4, 2, 3});
    WriteFile("wedge.x",
              "xof 0302txt 0032\nMesh Wedge {\n 4;\n -1;-1;0;, 1;-1;0;, 0;1;0;, 0;0;1;;\n"
              " 2;\n 3;0,2,1;, 3;0,1,3;;\n}\n");
    for (int i = 0; i < kSteps; ++i) {
        big_ = form->Tree->NodeCount() > kMaxNodes;
        const Step step = big_ ? Step::Delete : static_cast<Step>(pickStep(rng));
        // A pick starts from the selection the steps before left; a big
        // scene is shrunk by deleting nodes below the top.
        if (step != Step::Pick) form->Tree->setCurrentItem(RandomNode(rng, !big_));
        if (big_ && form->Tree->Selected() == form->Tree->FirstNode()) continue;
        Run(step, rng);
        SCOPED_TRACE(std::string("step ") + std::to_string(i) + " " +
                     kStepNames[static_cast<int>(step)]);
        ExpectMirrors();
        ExpectClipboardInTree(i);
        ExpectVertexOfSelectedBuilder(i);
        if (HasFailure()) return;
    }
    for (const std::string& caption : MessageCaptions()) EXPECT_EQ(caption, "Delete");
}

INSTANTIATE_TEST_SUITE_P(Seeds, EditSequenceTest, ::testing::Values(1u, 2u, 3u, 4u, 5u));
