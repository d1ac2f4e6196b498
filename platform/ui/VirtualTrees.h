#pragma once
// TVirtualStringTree: a tree whose nodes hold data of one fixed type and
// nothing else. What a node shows (its text, its image, the font of its
// text) is asked of the owner through events every time it is drawn.
//
// Nodes:
// - AddChild(parent) appends a node under parent (under the hidden root for
//   a null parent) and returns it; its data is a default-made value of the
//   node data type. GetNodeData gives that data; a node lives until Clear or
//   the tree goes, and its data is destroyed with it.
// - SetNodeDataType<T>() sets the node data type (NodeDataSize becomes
//   sizeof(T)); changing the type while nodes exist clears them first.
//   GetNodeData<T>(node) gives null when T is not the data type.
// - Parent is the hidden root for a top-level node; NodeParent gives null
//   there. GetFirst/GetNext (and the ...Initialized forms, every node being
//   initialised when it is added) walk the tree in order, parents first.
// - BeginUpdate/EndUpdate nest; nodes added in between reach the view at
//   the outermost EndUpdate, so loading many nodes costs one relayout. Clear
//   reaches the view at once, in or out of an update.
//
// Children on demand: SetHasChildren marks a node as having children before
// any is added, so the view offers to expand it. Expanding a node (the user's
// click or key, SetExpanded from code, ScrollIntoView opening the parents)
// first fires OnExpanding, whose handler may add the children or refuse
// (Allowed false: the node stays collapsed). A node that still has no child
// afterwards loses its HasChildren mark and stays collapsed.
//
// Focus and selection: FocusedNode is the current node (null for none);
// SetFocusedNode does not select. Selected/SetSelected select one node at a
// time. ScrollIntoView expands the node's parents and scrolls it to the
// centre when asked (horizontally too). FullCollapse collapses the subtree
// of a node, or the whole tree for null.
//
// Events (plain handlers; the view calls them through SafeCall):
// OnGetText (column 0 only: the tree has one column), OnGetImageIndex for
// the normal and the selected image kinds (an index of Images, -1 for none),
// OnPaintText before a node's text is painted (the canvas's font is the one
// the text is painted in) and OnDblClick (a double-click of the left button,
// after the view has made the clicked node the focused one).

#include "platform/ui/Controls.h"
#include "platform/ui/Graphics.h"

#include <QModelIndex>
#include <QString>

#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

class QTreeView;
class TVirtualStringTree;

struct TVirtualNode {
    TVirtualNode* Parent = nullptr;
    int Index = 0;  // position among the parent's children
    std::vector<std::unique_ptr<TVirtualNode>> Children;
    void* Data = nullptr;
    ~TVirtualNode();
    int ChildCount() const { return int(Children.size()); }

private:
    friend class TVirtualStringTree;
    void (*m_free)(void*) = nullptr;
    bool m_hasChildren = false;
};
using PVirtualNode = TVirtualNode*;

enum class TVSTTextType { ttNormal, ttStatic };
enum class TVTImageKind { ikNormal, ikSelected, ikState, ikOverlay };
using enum TVSTTextType;
using enum TVTImageKind;

using TVSTGetTextEvent = std::function<void(TVirtualStringTree* Sender, PVirtualNode Node, int Column,
                                            TVSTTextType TextType, QString& CellText)>;
using TVTGetImageEvent = std::function<void(TVirtualStringTree* Sender, PVirtualNode Node, TVTImageKind Kind,
                                            int Column, bool& Ghosted, int& ImageIndex)>;
using TVTChangingEvent = std::function<void(TVirtualStringTree* Sender, PVirtualNode Node, bool& Allowed)>;
using TVTPaintText = std::function<void(TVirtualStringTree* Sender, TCanvas* TargetCanvas, PVirtualNode Node,
                                        int Column, TVSTTextType TextType)>;

class TVirtualStringTree : public TWinControl {
    Q_OBJECT
public:
    explicit TVirtualStringTree(TComponent* AOwner);
    ~TVirtualStringTree() override;

    template <class T>
    void SetNodeDataType()
    {
        setDataType(
            typeid(T), int(sizeof(T)), [](void* p) { new (p) T(); },
            [](void* p) { static_cast<T*>(p)->~T(); }, alignof(T));
    }
    int NodeDataSize() const { return m_dataSize; }
    void* GetNodeData(PVirtualNode node) const { return node ? node->Data : nullptr; }
    template <class T>
    T* GetNodeData(PVirtualNode node) const
    {
        return node && m_dataType && *m_dataType == typeid(T) ? static_cast<T*>(node->Data) : nullptr;
    }

    PVirtualNode RootNode() const { return m_root.get(); }
    PVirtualNode AddChild(PVirtualNode parent);
    void Clear();
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return m_updateCount; }

    int RootNodeCount() const { return m_root->ChildCount(); }
    int ChildCount(PVirtualNode node) const { return node ? node->ChildCount() : RootNodeCount(); }
    // True when the node has children or is marked as having some.
    bool HasChildren(PVirtualNode node) const
    {
        return ChildCount(node) > 0 || (node && node->m_hasChildren);
    }
    void SetHasChildren(PVirtualNode node, bool value);
    int TotalCount() const { return m_total; }
    PVirtualNode NodeParent(PVirtualNode node) const;
    int GetNodeLevel(PVirtualNode node) const;
    PVirtualNode GetFirst() const;
    PVirtualNode GetNext(PVirtualNode node) const;
    PVirtualNode GetFirstInitialized() const { return GetFirst(); }
    PVirtualNode GetNextInitialized(PVirtualNode node) const { return GetNext(node); }

    PVirtualNode FocusedNode() const;
    void SetFocusedNode(PVirtualNode node);
    bool Selected(PVirtualNode node) const;
    void SetSelected(PVirtualNode node, bool value);
    bool Expanded(PVirtualNode node) const;
    void SetExpanded(PVirtualNode node, bool value);
    void FullCollapse(PVirtualNode node = nullptr);
    void ScrollIntoView(PVirtualNode node, bool center, bool horizontally = false);

    // Not owned; forgotten when the list goes.
    TImageList* Images() const;
    void SetImages(TImageList* images);

    // Fires OnDblClick, as the view does on a double-click.
    void DblClick();

    TNotifyEvent OnDblClick;
    TVSTGetTextEvent OnGetText;
    TVTGetImageEvent OnGetImageIndex;
    TVTPaintText OnPaintText;
    TVTChangingEvent OnExpanding;

    QTreeView* View() const;
    QModelIndex IndexOf(PVirtualNode node) const;
    PVirtualNode NodeAt(const QModelIndex& index) const;
    // The node's text and image index as the events give them.
    QString Text(PVirtualNode node, int column = 0);
    int ImageIndex(PVirtualNode node, TVTImageKind kind, int column = 0);

private:
    friend class TVirtualTreeModel;
    void setDataType(const std::type_info& type, int size, void (*init)(void*), void (*free)(void*),
                     size_t align);
    void endPendingLayout();
    // Asks OnExpanding; true when the node may open and has children then.
    bool allowExpand(PVirtualNode node);
    void viewExpanded(const QModelIndex& index);

    class TVirtualTreeModel* m_model = nullptr;
    std::unique_ptr<TVirtualNode> m_root;
    const std::type_info* m_dataType = nullptr;
    int m_dataSize = 0;
    size_t m_dataAlign = alignof(std::max_align_t);
    void (*m_init)(void*) = nullptr;
    void (*m_free)(void*) = nullptr;
    int m_updateCount = 0;
    bool m_layoutPending = false;
    int m_total = 0;
    int m_expandingInCode = 0;
    QPointer<TImageList> m_images;
};

// The "Hojas" strip of the organisation trees: nine 16 x 16 images side by
// side on olive (the mask colour), registered as a named bitmap on first call.
void RegisterHojasBitmap();
