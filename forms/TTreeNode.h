#pragma once
// A node of the scene tree. It stands for one engine object (a frame, a
// light or a visual) without holding a reference: the object lives in the
// engine hierarchy, and the node must go before the object leaves it.
//
// The node's caption and image are read from the engine whenever the view
// asks for them, so a name changed through the engine shows on the next
// repaint. A node marked by Cut is drawn dimmed (its cut style).
#include <QTreeWidgetItem>

class IDirect3DRMObject;

class TTreeNode : public QTreeWidgetItem {
public:
    explicit TTreeNode(IDirect3DRMObject* object);

    IDirect3DRMObject* Data() const { return object_; }
    int ImageIndex() const { return imageIndex_; }
    void SetNodeImage(int index) const { imageIndex_ = index; }
    // The node's image by the object's kind and its caption from the
    // object's name; a node without an object keeps both.
    void Refresh() const;
    QString Caption() const { return caption_; }
    // Depth in the tree: 0 for a top-level node.
    int Level() const;
    TTreeNode* ParentNode() const { return static_cast<TTreeNode*>(parent()); }
    bool Cut() const { return cut_; }
    void SetCut(bool cut);

    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant& value) override;

private:
    IDirect3DRMObject* object_;
    mutable int imageIndex_ = 0;
    mutable QString caption_;
    bool cut_ = false;
};
