#pragma once
// TTreeView: a tree of text nodes over a QTreeWidget, with TTreeNodes (the
// node list, reached through Items) and TTreeNode (one node).
//
// Nodes:
// - Each node has a text, a data pointer (not owned: free what it points to
//   in OnDeletion or in an override of Delete), an image index and a
//   selected-image index into Images (-1 or an index outside the list shows
//   no image; the selected image shows while the node is selected, the
//   image otherwise).
// - HasChildren is the flag that draws the expand button: a node may claim
//   children before it has any (they are added when it expands). Adding a
//   child sets the flag; a node that expands and still has no child loses it.
// - Items in tree order: Items()->Item(i) and GetFirstNode()/GetNext() walk
//   parents before their children, siblings in the order added.
// - A node lives until it is deleted (TTreeNode::Delete, DeleteChildren,
//   Items()->Clear() or the tree going away). Delete(node) runs for the node
//   and every node under it, children first, before they go; it fires
//   OnDeletion. While the tree itself is being destroyed only the base
//   Delete runs: a descendant clears the items in its own destructor.
//
// Expansion: expanding a node, by the user or by SetExpanded/Expand, first
// calls CanExpand, which fires OnExpanding; the handler may add children and
// may refuse (AllowExpansion false), in which case the node stays collapsed.
//
// Selection: Selected is the one current node (null for none). Setting it
// from code fires OnChange but not OnClick. Click (OnClick) fires when the
// left mouse button is released over the tree, after the press has selected
// the node under it. KeyDown runs OnKeyDown and then, unless the handler set
// Key to 0, the view's own handling of the key (arrows move the selection);
// a descendant that calls the inherited KeyDown first sees the node the key
// moved to.

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/MouseEvents.h"

class QTreeWidget;
class QTreeWidgetItem;
class QKeyEvent;
class TTreeView;
class TTreeNodes;

class TTreeNode {
public:
    TTreeNode(const TTreeNode&) = delete;
    TTreeNode& operator=(const TTreeNode&) = delete;

    TTreeView* TreeView() const { return m_tree; }
    TTreeNodes* Owner() const;

    QString Text() const;
    void SetText(const QString& text);
    void* Data() const { return m_data; }
    void SetData(void* data) { m_data = data; }
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    int SelectedIndex() const { return m_selectedIndex; }
    void SetSelectedIndex(int index);
    bool HasChildren() const { return m_hasChildren; }
    void SetHasChildren(bool value);

    TTreeNode* Parent() const;
    int Count() const;
    // EListError outside 0 .. Count()-1.
    TTreeNode* Item(int index) const;
    TTreeNode* getFirstChild() const;
    TTreeNode* GetLastChild() const;
    TTreeNode* getNextSibling() const;
    TTreeNode* getPrevSibling() const;
    // The next node in tree order (null after the last).
    TTreeNode* GetNext() const;
    // Position among the siblings; AbsoluteIndex: position in tree order.
    int Index() const;
    int AbsoluteIndex() const;
    // 0 for a top-level node.
    int Level() const;
    bool HasAsParent(const TTreeNode* node) const;

    bool Expanded() const;
    void SetExpanded(bool value);
    void Expand(bool recurse);
    void Collapse(bool recurse);
    bool Selected() const;
    void SetSelected(bool value);
    bool IsVisible() const;

    void Delete();
    void DeleteChildren();

    QTreeWidgetItem* Item() const { return m_item; }

private:
    friend class TTreeView;
    friend class TTreeNodes;
    friend class TTreeItem;
    explicit TTreeNode(TTreeView* tree) : m_tree(tree) {}
    void UpdateIcon();

    TTreeView* m_tree;
    QTreeWidgetItem* m_item = nullptr;
    void* m_data = nullptr;
    int m_imageIndex = -1;
    int m_selectedIndex = -1;
    bool m_hasChildren = false;
};

class TTreeNodes {
public:
    TTreeNodes(const TTreeNodes&) = delete;
    TTreeNodes& operator=(const TTreeNodes&) = delete;

    TTreeView* Owner() const { return m_tree; }
    // Every node, at any depth.
    int Count() const;
    // The node at position index in tree order; EListError outside.
    TTreeNode* Item(int index) const;
    TTreeNode* GetFirstNode() const;

    // A new last top-level node (Add: a new last sibling of sibling, or a
    // top-level node when sibling is null).
    TTreeNode* Add(TTreeNode* sibling, const QString& text);
    TTreeNode* AddObject(TTreeNode* sibling, const QString& text, void* data);
    // A new last child of parent (a top-level node when parent is null).
    TTreeNode* AddChild(TTreeNode* parent, const QString& text);
    TTreeNode* AddChildObject(TTreeNode* parent, const QString& text, void* data);
    void Delete(TTreeNode* node);
    void Clear();
    void BeginUpdate();
    void EndUpdate();

private:
    friend class TTreeView;
    explicit TTreeNodes(TTreeView* tree) : m_tree(tree) {}
    TTreeView* m_tree;
    int m_updateCount = 0;
};

using TTVExpandingEvent = std::function<void(TComponent* Sender, TTreeNode* Node, bool& AllowExpansion)>;
using TTVChangedEvent = std::function<void(TComponent* Sender, TTreeNode* Node)>;

class TTreeView : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(int Indent READ Indent WRITE SetIndent)
public:
    explicit TTreeView(TComponent* AOwner);
    ~TTreeView() override;

    TTreeNodes* Items() const { return m_items.get(); }
    TTreeNode* Selected() const;
    void SetSelected(TTreeNode* node);
    // Not owned; forgotten when the list goes.
    TImageList* Images() const { return m_images; }
    void SetImages(TImageList* images);
    int Indent() const;
    void SetIndent(int indent);
    void FullExpand();
    void FullCollapse();
    // The node shown at a point of the view's viewport, or null.
    TTreeNode* GetNodeAt(int x, int y) const;

    void Click() override;
    // Runs OnKeyDown, then (unless Key was set to 0) the view's handling.
    virtual void KeyDown(quint16& Key, TShiftState Shift);

    TTVExpandingEvent OnExpanding;
    TTVChangedEvent OnChange;
    TTVChangedEvent OnDeletion;
    std::function<void(TComponent* Sender, quint16& Key, TShiftState Shift)> OnKeyDown;

    QTreeWidget* Tree() const;
    // The node of a widget item of this tree (null for none).
    TTreeNode* NodeOf(QTreeWidgetItem* item) const;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    // Fires OnExpanding; false refuses the expansion.
    virtual bool CanExpand(TTreeNode* Node);
    // Fires OnDeletion; runs for every node before it goes.
    virtual void Delete(TTreeNode* Node);

private:
    friend class TTreeNode;
    friend class TTreeNodes;
    friend class TTreeWidget;
    TTreeNode* newNode(TTreeNode* parent, int position, const QString& text, void* data);
    void deleteNode(TTreeNode* node);
    void itemExpanded(QTreeWidgetItem* item);
    void expandNode(TTreeNode* node);
    void handleKey(QKeyEvent* event, const std::function<void()>& viewHandling);
    void refreshIcons();

    std::unique_ptr<TTreeNodes> m_items;
    TImageList* m_images = nullptr;
    std::function<void()> m_viewKeyHandling;
    bool m_expanding = false;
    bool m_destroying = false;
};
