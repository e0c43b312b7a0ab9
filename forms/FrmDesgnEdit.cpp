// The editing commands: New Frame, New Light, Delete, Cut, Copy, Paste copy,
// Paste reference and drag and drop of tree nodes. Each changes the engine
// hierarchy, then brings the affected frame nodes in line with it, so the
// tree always shows what the engine holds, in the engine's order.
#include <QAction>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "d3dvcs/TD3dView.h"
#include "error/ReportFailure.h"
#include "error/TUi.h"
#include "forms/FrmDesgn.h"
#include "forms/TSelectionSink.h"
#include "forms/TTreeNode.h"
#include "forms/TTreeView.h"
#include "scene/Clear.h"

namespace {

const char* kEditSource = ".\\FRMDESGN\\_Edit";

const char* LightName(D3DRMLIGHTTYPE type) {
    switch (type) {
    case D3DRMLIGHT_AMBIENT: return "AMBIENT";
    case D3DRMLIGHT_POINT: return "POINT";
    case D3DRMLIGHT_SPOT: return "SPOT";
    case D3DRMLIGHT_DIRECTIONAL: return "DIRECTIONAL";
    case D3DRMLIGHT_PARALLELPOINT: return "PARALLELPOINT";
    }
    return "";
}

IDirect3DRMFrame* FrameOf(const TTreeNode* node) {
    return node ? dynamic_cast<IDirect3DRMFrame*>(node->Data()) : nullptr;
}

bool IsInSubtree(const QTreeWidgetItem* item, const QTreeWidgetItem* root) {
    for (; item; item = item->parent())
        if (item == root) return true;
    return false;
}

// One expected child of a frame's node: the object, and whether it is a
// branch (a child frame) rather than a leaf (a light or a visual).
struct Slot {
    IDirect3DRMObject* object;
    bool branch;
};

template <typename Array, typename Element>
void AppendSlots(Array* array, bool branch, IDirect3DRMObject* skip, std::vector<Slot>& out) {
    if (!array) return;
    for (DWORD i = 0; i < array->GetSize(); ++i) {
        RefPtr<Element> element;
        if (FAILED(array->GetElement(i, element.Put())) || !element) continue;
        // The frame keeps the object alive; the slot only names it.
        if (element.Get() != skip) out.push_back({element.Get(), branch});
    }
}

}  // namespace

void TDesignForm::EnablePaste(bool copy, bool reference) {
    cmdPasteCopy->setEnabled(copy);
    cmdPasteRef->setEnabled(reference);
}

void TDesignForm::cmdNewFrameClick() {
    TTreeNode* parent = SelectedFrameNode();
    if (!parent || !IRM) return;
    RefPtr<IDirect3DRMFrame> frame;
    IRM->CreateFrame(FrameOf(parent), frame.Put());
    if (!frame) return;
    frame->SetName("FRAME");
    SyncFrameNode(parent);
    SelectNewNode(parent, frame.Get());
    D3dView->Tick();
}

void TDesignForm::NewLightClick(D3DRMLIGHTTYPE type) {
    TTreeNode* parent = SelectedFrameNode();
    if (!parent || !IRM) return;
    RefPtr<IDirect3DRMLight> light;
    IRM->CreateLightRGB(type, 0.5f, 0.5f, 0.5f, light.Put());
    if (!light) return;
    light->SetName(LightName(type));
    FrameOf(parent)->AddLight(light.Get());
    SyncFrameNode(parent);
    SelectNewNode(parent, light.Get());
    D3dView->Tick();
}

TTreeNode* TDesignForm::NewestChildFor(TTreeNode* frameNode, IDirect3DRMObject* object) {
    // The newest occurrence: the engine appends, and so does the sync.
    for (int i = frameNode->childCount() - 1; i >= 0; --i)
        if (auto* node = static_cast<TTreeNode*>(frameNode->child(i)); node->Data() == object) return node;
    return nullptr;
}

void TDesignForm::SelectNewNode(TTreeNode* frameNode, IDirect3DRMObject* object) {
    if (TTreeNode* node = NewestChildFor(frameNode, object)) {
        Tree->scrollToItem(node);
        Tree->setCurrentItem(node);
    }
}

void TDesignForm::cmdDeleteClick() {
    if (Tree->IsEditing()) return;
    TTreeNode* node = Tree->Selected();
    if (!node) return;
    const std::string text = ObjectClassName(node->Data()) + " - " + ObjectName(node->Data());
    if (Ui().MessageBox(text, "Delete", TMsgButtons::OkCancel, TMsgIcon::Question) != TMsgResult::Ok)
        return;
    EnablePaste(false, false);
    for (TSelectionSink* sink : {MaterialForm, WrapForm, TextureForm})
        if (sink) sink->SetObject(nullptr);
    DeleteNode(node);
    D3dView->Tick();
    SetModified();
}

void TDesignForm::DeleteNode(TTreeNode* node) {
    if (!node) return;
    SelVertex = 0;
    ClipNode = nullptr;
    ISelFrame = nullptr;
    ISelBuilder = nullptr;
    ISelFace = nullptr;
    ISelTexture = nullptr;

    IDirect3DRMObject* object = node->Data();
    TTreeNode* parentNode = node->ParentNode();
    IDirect3DRMFrame* parent = FrameOf(parentNode);
    AttachTreeChange(false);
    Tree->setUpdatesEnabled(false);
    // Nodes go before their objects: a node whose object has left the
    // hierarchy must never be asked for its caption, not even by the view
    // while it takes the node out.
    if (!parentNode) {
        // The top node stands for the scene frame, which the document keeps:
        // deleting it empties the scene, and the node stays to show it.
        while (node->childCount() > 0) DeleteTreeNode(static_cast<TTreeNode*>(node->child(0)));
        if (auto* frame = FrameOf(node)) ClearFrame(frame);
        SyncFrameNode(node);
    } else {
        DeleteTreeNode(node);
        if (IsFrame(object)) {
            auto* frame = static_cast<IDirect3DRMFrame*>(object);
            ClearFrame(frame);
            if (parent) parent->DeleteChild(frame);
        } else if (IsVisual(object)) {
            if (parent) parent->DeleteVisual(dynamic_cast<IDirect3DRMVisual*>(object));
        } else if (IsLight(object)) {
            if (parent) parent->DeleteLight(static_cast<IDirect3DRMLight*>(object));
        }
        // A visual held twice loses its first occurrence, whichever node
        // was deleted: the sync puts the remaining node where the engine has it.
        SyncFrameNode(parentNode);
    }
    Tree->setCurrentItem(nullptr);
    Tree->clearSelection();
    Tree->setUpdatesEnabled(true);
    AttachTreeChange(true);
}

void TDesignForm::DeleteTreeNode(TTreeNode* node) {
    if (IsInSubtree(ClipNode, node)) ClipNode = nullptr;
    if (IsInSubtree(InsertNode, node)) InsertNode = nullptr;
    delete node;
}

void TDesignForm::cmdCopyClick() {
    if (Tree->IsEditing()) return;
    TTreeNode* node = Tree->Selected();
    if (!node) return;
    ClipIsCut = false;
    ClipNode = node;
    EnablePaste(!IsTexture(node->Data()), true);
}

void TDesignForm::cmdCutClick() {
    if (Tree->IsEditing()) return;
    TTreeNode* node = Tree->Selected();
    if (!node) return;
    node->SetCut(!node->Cut());
    ClipIsCut = node->Cut();
    ClipNode = ClipIsCut ? node : nullptr;
    EnablePaste(ClipIsCut, false);
}

void TDesignForm::cmdPasteCopyClick() {
    if (Tree->IsEditing()) return;
    PasteDeep = true;
    if (ClipIsCut) PasteMove();
    else PasteInto();
}

void TDesignForm::cmdPasteRefClick() {
    if (Tree->IsEditing()) return;
    PasteDeep = false;
    PasteInto();
}

void TDesignForm::PasteMove() {
    if (!ClipNode) return;
    TTreeNode* target = SelectedFrameNode();
    if (!target) return;
    IDirect3DRMFrame* destination = FrameOf(target);
    IDirect3DRMObject* source = ClipNode->Data();
    TTreeNode* oldParent = ClipNode->ParentNode();

    if (IsFrame(source)) {
        auto* frame = static_cast<IDirect3DRMFrame*>(source);
        // A frame never moves into itself or below itself; the engine would
        // refuse too, but that is no failure worth a prompt.
        if (!IsOutside(destination, frame)) return;
        if (const HRESULT hr = destination->AddChild(frame); FAILED(hr)) {
            ReportFailure(kEditSource, 61, hr, "IDstFrame->AddChild(Isf)");
            return;
        }
    } else if (IsLight(source)) {
        if (const HRESULT hr = destination->AddLight(static_cast<IDirect3DRMLight*>(source));
            FAILED(hr)) {
            ReportFailure(kEditSource, 66, hr, "IDstFrame->AddLight(Ilt)");
            return;
        }
    } else if (IsVisual(source) && FrameOf(oldParent)) {
        auto* visual = dynamic_cast<IDirect3DRMVisual*>(source);
        if (const HRESULT hr = destination->AddVisual(visual); FAILED(hr)) {
            ReportFailure(kEditSource, 74, hr, "IDstFrame->AddVisual(Ivi)");
            return;
        }
        if (const HRESULT hr = FrameOf(oldParent)->DeleteVisual(visual); FAILED(hr)) {
            // The visual is in both frames now; the tree shows it so.
            SyncFrameNode(target);
            ReportFailure(kEditSource, 75, hr, "Isf->DeleteVisual(Ivi)");
            return;
        }
    } else {
        return;  // nothing the engine could move
    }

    MoveNode(ClipNode, target, target->childCount());
    SyncFrameNode(target);
    if (oldParent != target) SyncFrameNode(oldParent);
    D3dView->Tick();
    SetModified();
}

void TDesignForm::PasteInto() {
    if (!ClipNode) return;
    TTreeNode* target = SelectedFrameNode();
    if (!target) return;
    IDirect3DRMFrame* destination = FrameOf(target);
    IDirect3DRMObject* source = ClipNode->Data();

    if (ObjectClassName(source) == "Frame") {
        // One tick below renders the copy: a scene holding large meshes
        // would take twice as long with a second one here.
        CopyFrame(destination, static_cast<IDirect3DRMFrame*>(source), PasteDeep);
        RebuildTree();
    } else if (IsVisual(source)) {
        auto* visual = dynamic_cast<IDirect3DRMVisual*>(source);
        if (!PasteDeep) {
            if (const HRESULT hr = destination->AddVisual(visual); FAILED(hr)) {
                ReportFailure(kEditSource, 101, hr, "IDstFrame->AddVisual(Ivis)");
                return;
            }
            SyncFrameNode(target);
        } else if (IsBuilder(source)) {
            RefPtr<IDirect3DRMObject> clone;
            RefPtr<IDirect3DRMVisual> copy;
            if (SUCCEEDED(visual->Clone(clone.Put())) && clone &&
                SUCCEEDED(clone->QueryInterface(copy.Put()))) {
                copy->SetName((ObjectName(source) + "_clone").c_str());
                destination->AddVisual(copy.Get());
                SyncFrameNode(target);
            }
        }
    }
    D3dView->Tick();
    SetModified();
}

void TDesignForm::TreeMouseDown(Qt::KeyboardModifiers modifiers) {
    PasteDeep = modifiers.testFlag(Qt::ControlModifier);
}

void TDesignForm::TreeStartDrag() {
    ClipIsCut = false;
    ClipNode = Tree->Selected();
}

bool TDesignForm::TreeDragOver(const QPoint& point) {
    TTreeNode* node = Tree->CaptionNodeAt(point);
    return node && IsFrame(node->Data());
}

void TDesignForm::TreeDragDrop(const QPoint& point) {
    TTreeNode* node = Tree->CaptionNodeAt(point);
    if (!node || !IsFrame(node->Data())) return;
    Tree->setCurrentItem(node);
    PasteInto();
}

void TDesignForm::TreeEndDrag() {
    ClipNode = nullptr;
    EnablePaste(false, false);
}

void TDesignForm::MoveNode(TTreeNode* node, TTreeNode* parent, int index) {
    QTreeWidgetItem* oldParent = node->parent();
    if (!oldParent || !parent) return;
    // Taking a node out makes the view forget its subtree's expansion and
    // may move the current node: keep both, with no selection logic running.
    std::vector<QTreeWidgetItem*> expanded;
    for (QTreeWidgetItemIterator it(node); *it && IsInSubtree(*it, node); ++it)
        if ((*it)->isExpanded()) expanded.push_back(*it);
    QTreeWidgetItem* current = Tree->currentItem();
    const bool attached = static_cast<bool>(treeChange_);
    AttachTreeChange(false);
    oldParent->takeChild(oldParent->indexOfChild(node));
    if (oldParent == parent) index = std::min(index, parent->childCount());
    parent->insertChild(index, node);
    for (QTreeWidgetItem* item : expanded) item->setExpanded(true);
    if (Tree->currentItem() != current) Tree->setCurrentItem(current);
    AttachTreeChange(attached);
}

void TDesignForm::SyncFrameNode(TTreeNode* node) {
    IDirect3DRMFrame* frame = FrameOf(node);
    if (!frame) return;
    std::vector<Slot> expected;
    IDirect3DRMObject* camera = D3dView->ICamera.Get();
    RefPtr<IDirect3DRMLightArray> lights;
    RefPtr<IDirect3DRMVisualArray> visuals;
    RefPtr<IDirect3DRMFrameArray> children;
    if (SUCCEEDED(frame->GetLights(lights.Put())))
        AppendSlots<IDirect3DRMLightArray, IDirect3DRMLight>(lights.Get(), false, camera, expected);
    if (SUCCEEDED(frame->GetVisuals(visuals.Put())))
        AppendSlots<IDirect3DRMVisualArray, IDirect3DRMVisual>(visuals.Get(), false, camera, expected);
    if (SUCCEEDED(frame->GetChildren(children.Put())))
        AppendSlots<IDirect3DRMFrameArray, IDirect3DRMFrame>(children.Get(), true, camera, expected);

    // Each slot takes the first unused node that stands for its object; a
    // slot without one gets a new node (a branch is built whole).
    std::unordered_map<IDirect3DRMObject*, std::vector<TTreeNode*>> free;
    for (int i = node->childCount() - 1; i >= 0; --i) {
        auto* child = static_cast<TTreeNode*>(node->child(i));
        free[child->Data()].push_back(child);  // back() is the first in order
    }
    std::vector<TTreeNode*> wanted;
    wanted.reserve(expected.size());
    for (const Slot& slot : expected) {
        auto found = free.find(slot.object);
        if (found != free.end() && !found->second.empty()) {
            wanted.push_back(found->second.back());
            found->second.pop_back();
            continue;
        }
        if (slot.branch) {
            TTreeNode* const saved = InsertNode;
            InsertNode = node;
            AddBranch(slot.object);
            InsertNode = saved;
            wanted.push_back(static_cast<TTreeNode*>(node->child(node->childCount() - 1)));
        } else {
            auto* leaf = new TTreeNode(slot.object);
            TreeGetImageIndex(leaf);
            node->addChild(leaf);
            wanted.push_back(leaf);
        }
    }
    for (auto& [object, left] : free)
        for (TTreeNode* stale : left) DeleteTreeNode(stale);
    for (int i = 0; i < static_cast<int>(wanted.size()); ++i)
        if (node->child(i) != wanted[i]) MoveNode(wanted[i], node, i);
}
