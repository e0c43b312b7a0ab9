#include "forms/TTreeView.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QMouseEvent>
#include <QFocusEvent>
#include <QMimeData>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeWidgetItemIterator>
#include <algorithm>

#include "forms/TTreeNode.h"

namespace {
// The format of a dragged node: the data is empty, the form knows the node.
const char* kNodeFormat = "application/x-quorrel-tree-node";
}

TTreeView::TTreeView(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setIconSize(QSize(16, 16));
    // The one column is as wide as its widest caption, never cut short.
    setTextElideMode(Qt::ElideNone);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    SetTreeWidth(144);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);
}

TTreeNode* TTreeView::Selected() const { return static_cast<TTreeNode*>(currentItem()); }

TTreeNode* TTreeView::TopItem() const {
    if (QTreeWidgetItem* item = itemAt(QPoint(1, 1))) return static_cast<TTreeNode*>(item);
    return FirstNode();
}

TTreeNode* TTreeView::FirstNode() const {
    return topLevelItemCount() ? static_cast<TTreeNode*>(topLevelItem(0)) : nullptr;
}

QList<TTreeNode*> TTreeView::NodesFrom(TTreeNode* start) const {
    QList<TTreeNode*> nodes;
    if (!start) start = FirstNode();
    if (!start) return nodes;
    for (QTreeWidgetItemIterator it(start); *it; ++it) nodes.append(static_cast<TTreeNode*>(*it));
    return nodes;
}

int TTreeView::NodeCount() const {
    int n = 0;
    for (QTreeWidgetItemIterator it(const_cast<TTreeView*>(this)); *it; ++it) ++n;
    return n;
}

void TTreeView::focusInEvent(QFocusEvent* event) {
    if (currentItem()) {
        QTreeWidget::focusInEvent(event);
        return;
    }
    // The base class makes the first node current when focus arrives from
    // the keyboard, a closing menu or window activation; undo that before
    // anyone hears of it.
    QItemSelectionModel* selection = selectionModel();
    const bool blocked = selection->blockSignals(true);
    QTreeWidget::focusInEvent(event);
    if (selection->currentIndex().isValid())
        selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    selection->blockSignals(blocked);
    viewport()->update();
}

bool TTreeView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (trigger != NoEditTriggers && trigger != CurrentChanged && index.isValid() && OnEditing) {
        auto* node = static_cast<TTreeNode*>(itemFromIndex(index));
        if (node && !OnEditing(node)) return false;
    }
    return QTreeWidget::edit(index, trigger, event);
}

void TTreeView::SetTreeWidth(int width) {
    treeWidth_ = std::max(width, 0);
    setMaximumWidth(treeWidth_);
    updateGeometry();
}

QSize TTreeView::sizeHint() const { return {treeWidth_, QTreeWidget::sizeHint().height()}; }

TTreeNode* TTreeView::CaptionNodeAt(const QPoint& point) const {
    QTreeWidgetItem* item = itemAt(point);
    if (!item) return nullptr;
    const QRect row = visualItemRect(item);
    // Image, the gap the style leaves around it, then the text.
    const int width = iconSize().width() + 8 + fontMetrics().horizontalAdvance(item->text(0));
    if (point.x() < row.left() || point.x() > row.left() + width) return nullptr;
    return static_cast<TTreeNode*>(item);
}

void TTreeView::mousePressEvent(QMouseEvent* event) {
    if (OnMouseDown) OnMouseDown(event->modifiers());
    QTreeWidget::mousePressEvent(event);
}

void TTreeView::startDrag(Qt::DropActions) {
    TTreeNode* node = Selected();
    if (!node) return;
    if (OnStartDrag) OnStartDrag();
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setData(kNodeFormat, QByteArray());
    drag->setMimeData(mime);
    drag->setPixmap(node->icon(0).pixmap(iconSize()));
    drag->exec(Qt::CopyAction);
    // The drop may have rebuilt the tree: no node is touched from here on.
    if (OnEndDrag) OnEndDrag();
}

bool TTreeView::AcceptsDrop(QDropEvent* event) const {
    if (event->source() != this || !event->mimeData()->hasFormat(kNodeFormat)) return false;
    return OnDragOver && OnDragOver(event->position().toPoint());
}

void TTreeView::dragEnterEvent(QDragEnterEvent* event) {
    // Entering is always allowed for our own nodes; each position decides.
    if (event->source() == this && event->mimeData()->hasFormat(kNodeFormat)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TTreeView::dragMoveEvent(QDragMoveEvent* event) {
    // The base class scrolls and opens branches while the drag hovers; the
    // form alone decides whether the point takes the drop.
    QTreeWidget::dragMoveEvent(event);
    if (AcceptsDrop(event)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TTreeView::dropEvent(QDropEvent* event) {
    if (!AcceptsDrop(event)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (OnDragDrop) OnDragDrop(event->position().toPoint());
}
