#pragma once
// The scene tree widget: a tree of TTreeNode items with the node walks the
// tree commands need. Captions are shown whole: the tree scrolls sideways
// when one is wider than the view.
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

    TTreeNode* Selected() const;
    // The node shown at the top of the view (the first node when not scrolled).
    TTreeNode* TopItem() const;
    TTreeNode* FirstNode() const;
    // Every node in tree order (depth first), from start (the first node when null).
    QList<TTreeNode*> NodesFrom(TTreeNode* start) const;
    int NodeCount() const;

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

private:
    int treeWidth_ = 144;
};
