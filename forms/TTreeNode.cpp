/*
 * Computes a node's caption and image lazily in data() by calling Refresh, which writes the
 * mutable caches, so the view always shows the engine's current name and kind. Caption edits are
 * not stored as text: setData passes them to the tree's OnEdited handler.
 */
#include "forms/TTreeNode.h"

#include <QApplication>
#include <QPalette>

#include "engine/Light.h"
#include "forms/TTreeView.h"
#include "forms/TreeImages.h"
#include "scene/Clear.h"

TTreeNode::TTreeNode(IDirect3DRMObject* object) : QTreeWidgetItem(UserType), object_(object) {
    // Editable so the view can start caption edits; TTreeView::edit can still refuse one through
    // OnEditing.
    setFlags(flags() | Qt::ItemIsEditable);
}

int TTreeNode::Level() const {
    int level = 0;
    for (QTreeWidgetItem* p = parent(); p; p = p->parent()) ++level;
    return level;
}

void TTreeNode::Refresh() const {
    if (!object_) return;
    const std::string cls = ObjectClassName(object_);
    // Kinds are matched by class name; any other class, or a light type not listed, keeps the
    // previous image index, which starts at 0.
    if (cls == "Light") {
        switch (static_cast<IDirect3DRMLight*>(object_)->GetType()) {
        case D3DRMLIGHT_AMBIENT: SetNodeImage(tiAmbient); break;
        case D3DRMLIGHT_POINT: SetNodeImage(tiPoint); break;
        case D3DRMLIGHT_SPOT: SetNodeImage(tiSpot); break;
        case D3DRMLIGHT_DIRECTIONAL: SetNodeImage(tiDirectional); break;
        case D3DRMLIGHT_PARALLELPOINT: SetNodeImage(tiParallelPoint); break;
        }
    } else if (cls == "Frame") {
        SetNodeImage(tiFrame);
    } else if (cls == "Builder") {
        SetNodeImage(tiBuilder);
    } else if (cls == "Texture") {
        SetNodeImage(tiTexture);
    }
    caption_ = QString::fromStdString(ObjectName(object_));
}

void TTreeNode::SetCut(bool cut) {
    if (cut_ == cut) return;
    cut_ = cut;
    emitDataChanged();
}

QVariant TTreeNode::data(int column, int role) const {
    if (column != 0) return QTreeWidgetItem::data(column, role);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        Refresh();
        return caption_;
    case Qt::DecorationRole:
        Refresh();
        // The disabled-mode 16-pixel pixmap matches the tree's icon size.
        if (cut_) return QIcon(TreeImageIcon(imageIndex_).pixmap(16, QIcon::Disabled));
        return TreeImageIcon(imageIndex_);
    case Qt::ForegroundRole:
        if (cut_) return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return QTreeWidgetItem::data(column, role);
    default: return QTreeWidgetItem::data(column, role);
    }
}

void TTreeNode::setData(int column, int role, const QVariant& value) {
    // The edited text never becomes the caption: the next Refresh reads ObjectName, so if OnEdited
    // does not rename the object, the old caption shows again.
    if (column == 0 && role == Qt::EditRole) {
        auto* tree = dynamic_cast<TTreeView*>(treeWidget());
        if (tree && tree->OnEdited) tree->OnEdited(this, value.toString());
        // The caption comes from the engine; tell the view it changed.
        QTreeWidgetItem::setData(column, Qt::UserRole + 1, value);
        return;
    }
    QTreeWidgetItem::setData(column, role, value);
}
