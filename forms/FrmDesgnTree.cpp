// The scene tree: node binding and order, the selection slots it sets, the
// tree commands, and ViewRedraw, which publishes the selection after every
// rendered frame.
#include <QAction>
#include <QTreeWidgetItemIterator>

#include "d3dvcs/TD3dView.h"
#include "forms/FrmDesgn.h"
#include "forms/NumberText.h"
#include "forms/TSelectionSink.h"
#include "forms/TStatusBar.h"
#include "forms/TTreeNode.h"
#include "forms/TTreeView.h"
#include "scene/Clear.h"

namespace {

// Writes the three components with two decimals each, joined by separator. The box panels use " ;
// " for corners and " x " for the size.
QString Triple(const D3DVECTOR& v, const char* separator) {
    return FixedText(v.x, 2) + separator + FixedText(v.y, 2) + separator + FixedText(v.z, 2);
}

}  // namespace

// Walks from the selected node up through its parents and returns the first one that holds a
// frame, so a selected light or visual gives the frame it hangs in. Returns null when nothing is
// selected or no frame lies above.
TTreeNode* TDesignForm::SelectedFrameNode() const {
    for (auto* node = Tree ? Tree->Selected() : nullptr; node; node = node->ParentNode())
        if (IsFrame(node->Data())) return node;
    return nullptr;
}

// New nodes hang under the node selected at the time of the call, or at top level when none is
// selected. TreeChange is detached meanwhile, so inserting nodes does not republish the selection.
void TDesignForm::BuildTree(IDirect3DRMObject* object) {
    InsertNode = Tree->Selected();
    AttachTreeChange(false);
    Tree->setUpdatesEnabled(false);
    AddBranch(object);
    Tree->setUpdatesEnabled(true);
    AttachTreeChange(true);
}

void TDesignForm::AddBranch(IDirect3DRMObject* object) {
    // The view's ICamera, and everything under it, stays out of the tree.
    if (!object || object == D3dView->ICamera.Get()) return;
    // The branch is put together detached and joins the tree whole, so the
    // tree's model hears of one insertion rather than one per node.
    auto* node = new TTreeNode(object);
    TreeGetImageIndex(node);
    // Under a frame the order is its lights, then its visuals, then its child frames. Any element
    // the engine fails to return is skipped.
    if (auto* frame = dynamic_cast<IDirect3DRMFrame*>(object)) {
        RefPtr<IDirect3DRMLightArray> lights;
        RefPtr<IDirect3DRMVisualArray> visuals;
        RefPtr<IDirect3DRMFrameArray> children;
        if (SUCCEEDED(frame->GetLights(lights.Put())) && lights)
            for (DWORD i = 0; i < lights->GetSize(); ++i) {
                RefPtr<IDirect3DRMLight> light;
                if (FAILED(lights->GetElement(i, light.Put()))) continue;
                auto* leaf = new TTreeNode(light.Get());
                TreeGetImageIndex(leaf);
                node->addChild(leaf);
            }
        if (SUCCEEDED(frame->GetVisuals(visuals.Put())) && visuals)
            for (DWORD i = 0; i < visuals->GetSize(); ++i) {
                RefPtr<IDirect3DRMVisual> visual;
                if (FAILED(visuals->GetElement(i, visual.Put()))) continue;
                auto* leaf = new TTreeNode(visual.Get());
                TreeGetImageIndex(leaf);
                node->addChild(leaf);
            }
        if (SUCCEEDED(frame->GetChildren(children.Put())) && children) {
            // InsertNode points at this node for each child and is restored afterwards. Each child
            // branch therefore attaches here, while the caller still attaches this branch to its
            // own parent.
            TTreeNode* const saved = InsertNode;
            for (DWORD i = 0; i < children->GetSize(); ++i) {
                RefPtr<IDirect3DRMFrame> child;
                if (FAILED(children->GetElement(i, child.Put()))) continue;
                InsertNode = node;
                AddBranch(child.Get());
                InsertNode = saved;
            }
        }
    }
    if (InsertNode) InsertNode->addChild(node);
    else Tree->addTopLevelItem(node);
}

void TDesignForm::TreeGetImageIndex(TTreeNode* node) {
    if (node) node->Refresh();
}

void TDesignForm::SetSelBuilder(IDirect3DRMMeshBuilder* builder) {
    // A vertex index belongs to one builder. Switching builders drops it to 0 (none); reselecting
    // the same builder keeps it.
    if (builder != ISelBuilder.Get()) SelVertex = 0;
    ISelBuilder.Assign(builder);
}

// Republishes the selection from the node: the frame at or above it, the texture or the builder
// only when the node is one, and never a face.
void TDesignForm::TreeChange(TTreeNode* node) {
    IDirect3DRMObject* object = node ? node->Data() : nullptr;
    // Lights cannot be copied; any other node, or no node, enables Copy.
    if (HasCommand(cmdCopy)) cmdCopy->setEnabled(!IsLight(object));
    TTreeNode* frameNode = SelectedFrameNode();
    ISelFrame.Assign(frameNode ? dynamic_cast<IDirect3DRMFrame*>(frameNode->Data()) : nullptr);
    ISelTexture.Assign(IsTexture(object) ? dynamic_cast<IDirect3DRMTexture*>(object) : nullptr);
    if (IsBuilder(object)) {
        IPrevBuilder = ISelBuilder;
        IPrevFace = ISelFace;
        SetSelBuilder(dynamic_cast<IDirect3DRMMeshBuilder*>(object));
    } else {
        SetSelBuilder(nullptr);
    }
    ISelFace = nullptr;
    ViewRedraw(D3dView);
}

// Textures keep their names; any other node, or no node, may be edited.
bool TDesignForm::TreeEditing(TTreeNode* node) { return !(node && IsTexture(node->Data())); }

void TDesignForm::TreeEdited(TTreeNode* node, const QString& text) {
    if (!node || !node->Data()) return;
    // The text is written to the engine object first, so that TreeChange's redraw shows the new
    // name in the status bar.
    node->Data()->SetName(text.toStdString().c_str());
    TreeChange(node);
    ClipNode = nullptr;
}

void TDesignForm::ExpandClick() { Tree->expandAll(); }

void TDesignForm::CollapseClick() { Tree->collapseAll(); }

// The level comes from the menu caption, with ampersands removed: the number after the first
// blank. For example, "&Level 2" becomes "Level 2", so n is 2, and nodes whose Level() is below 2
// expand while deeper ones collapse. A caption without a blank or a number does nothing.
void TDesignForm::Level1Click(QAction* sender) {
    if (!sender) return;
    const QString caption = sender->text().remove('&');
    const int blank = caption.indexOf(' ');
    bool ok = false;
    const int n = blank < 0 ? 0 : caption.mid(blank + 1).toInt(&ok);
    if (!ok) return;
    TTreeNode* top = Tree->TopItem();
    const QList<TTreeNode*> nodes = Tree->NodesFrom(top);
    Tree->setUpdatesEnabled(false);
    for (TTreeNode* node : nodes) node->setExpanded(node->Level() < n);
    Tree->setUpdatesEnabled(true);
}

// Takes the first node holding the selected builder, expands every ancestor, scrolls to it and
// makes it current. When the builder sits under several frames, only the first node found is
// chosen.
void TDesignForm::FindSelected() {
    if (!ISelBuilder) return;
    IDirect3DRMObject* wanted = ISelBuilder.Get();
    for (TTreeNode* node : Tree->NodesFrom(nullptr)) {
        if (node->Data() != wanted) continue;
        for (QTreeWidgetItem* p = node->parent(); p; p = p->parent()) p->setExpanded(true);
        Tree->scrollToItem(node);
        Tree->setCurrentItem(node);
        return;
    }
}

void TDesignForm::RebuildTree() {
    Tree->setUpdatesEnabled(false);
    // TreeChange is detached while clearing, so dropping the selected node publishes nothing.
    // ClipNode pointed into the cleared tree, so it is dropped.
    AttachTreeChange(false);
    Tree->clear();
    Tree->setUpdatesEnabled(true);
    ClipNode = nullptr;
    BuildTree(IScene.Get());
    AttachTreeChange(true);
    Tree->expandAll();
}

void TDesignForm::ViewRedraw(TD3dView*) {
    StatBar->SetSimplePanel(false);

    IDirect3DRMObject* face = ISelFace.Get();
    IDirect3DRMObject* builder = ISelBuilder.Get();
    IDirect3DRMObject* frame = ISelFrame.Get();
    IDirect3DRMObject* texture = ISelTexture.Get();
    auto first = [](std::initializer_list<IDirect3DRMObject*> objects) -> IDirect3DRMObject* {
        for (IDirect3DRMObject* o : objects)
            if (o) return o;
        return nullptr;
    };
    // Each dialog gets the most specific selection it can edit. Material takes a face, then a
    // builder, then a frame; wrap takes only a face or a builder; texture also takes a selected
    // texture before a frame.
    if (MaterialForm) MaterialForm->SetObject(first({face, builder, frame}));
    if (WrapForm) WrapForm->SetObject(first({face, builder}));
    if (TextureForm) TextureForm->SetObject(first({face, builder, texture, frame}));

    if (TTreeNode* node = SelectedFrameNode(); node && node->Data()) {
        auto* f = static_cast<IDirect3DRMFrame*>(node->Data());
        RefPtr<IDirect3DRMFrame> parent;
        f->GetParent(parent.Put());
        D3DVECTOR world, local;
        f->GetPosition(D3dView->IRoot.Get(), &world);
        f->GetPosition(parent.Get(), &local);
        const float values[6] = {world.x, world.y, world.z, local.x, local.y, local.z};
        // values[i] goes to panel 1 + 2i. World X, Y and Z fill panels 1, 3 and 5, and the
        // position relative to the parent fills 7, 9 and 11.
        for (int i = 0; i < 6; ++i) StatBar->SetPanelText(1 + 2 * i, FixedText(values[i], 2));
    }

    TTreeNode* selected = Tree->Selected();
    StatBar->SetPanelText(12, selected ? QString::fromStdString(ObjectClassName(selected->Data()) +
                                                                " - " + ObjectName(selected->Data()))
                                       : QString());

    // The builder's box takes precedence over the frame's.
    IDirect3DRMObject* boxed = ISelBuilder ? static_cast<IDirect3DRMObject*>(ISelBuilder.Get()) : ISelFrame.Get();
    // The box is cached and is worked out again only when the boxed object changes or the scene's
    // change stamp moves. With nothing selected, the box is all zero.
    if (boxed != SelBox.of || SceneChangeStamp() != SelBox.stamp) {
        SelBox.box = D3DRMBOX{};
        if (ISelBuilder) ISelBuilder->GetBox(&SelBox.box);
        else if (ISelFrame) GetFrameBox(ISelFrame.Get(), &SelBox.box);
        SelBox.of = boxed;
        SelBox.stamp = SceneChangeStamp();  // after the box: working it out may move the stamp
    }
    const D3DRMBOX& box = SelBox.box;
    // Extent per axis: a box from (0, 0, 0) to (2, 1, 3) shows a size of 2, 1 and 3.
    D3DVECTOR size{box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
    BoxStat->SetPanelText(1, Triple(box.min, " ; "));
    BoxStat->SetPanelText(3, Triple(box.max, " ; "));
    BoxStat->SetPanelText(5, Triple(size, " x "));

    StatBar->update();
    BoxStat->update();
    D3dView->Update();

    if (Overlay) {
        Overlay->DrawSelectionAxes();
        Overlay->DrawSelectionOverlay();
    }
}
