#pragma once
// The scene tree widget: a tree of TTreeNode items with the node walks the
// tree commands need. Captions are shown whole: the tree scrolls sideways
// when one is wider than the view.
//
// Nodes are dragged only inside the tree, and a drop never moves nodes by
// itself: the tree reports the drag's start, every position, the drop and
// the end, and the form decides what each one does.
#include <QTreeWidget>
#include <functional>

class TTreeNode;

class TTreeView : public QTreeWidget {
    Q_OBJECT
public:
    // The user finished editing a node's caption.
    using TEditedEvent = std::function<void(TTreeNode* node, const QString& text)>;
    // Asked before a caption edit starts; false refuses it.
    using TEditingEvent = std::function<bool(TTreeNode* node)>;

    explicit TTreeView(QWidget* parent = nullptr);

    TEditedEvent OnEdited;
    TEditingEvent OnEditing;
    // A mouse button went down on the tree (any button).
    std::function<void(Qt::KeyboardModifiers modifiers)> OnMouseDown;
    // Drag events; points are in the viewport's coordinates.
    std::function<void()> OnStartDrag;
    std::function<bool(const QPoint& point)> OnDragOver;  // false refuses the drop there
    std::function<void(const QPoint& point)> OnDragDrop;
    std::function<void()> OnEndDrag;

    TTreeNode* Selected() const;
    // The node shown at the top of the view (the first node when not scrolled).
    TTreeNode* TopItem() const;
    TTreeNode* FirstNode() const;
    // Every node in tree order (depth first), from start (the first node when null).
    QList<TTreeNode*> NodesFrom(TTreeNode* start) const;
    int NodeCount() const;
    // The node whose caption (image and text) is under point, in the
    // viewport's coordinates; null over blank space, indentation or the
    // room right of a caption.
    TTreeNode* CaptionNodeAt(const QPoint& point) const;
    // True while a caption is being edited.
    bool IsEditing() const { return state() == EditingState; }

    // The tree's width in the window's layout (it gives up room only when
    // the window is too narrow even for it).
    int TreeWidth() const { return treeWidth_; }
    void SetTreeWidth(int width);
    QSize sizeHint() const override;

protected:
    // Focus never changes the current node: the item view would make the
    // first node current when it gains focus without one.
    void focusInEvent(QFocusEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // A drag event that carries one of this tree's nodes and whose point the
    // form accepts.
    bool AcceptsDrop(QDropEvent* event) const;

    int treeWidth_ = 144;
};
