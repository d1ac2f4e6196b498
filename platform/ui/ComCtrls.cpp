/*
 * Keeps nodes in step with a QTreeWidget that holds the real structure: parentage, order, text and
 * expansion are read from the widget items, while a node adds the data pointer, the image indexes
 * and the has-children flag. Each item owns its node, so deleting the item ends the node. Nodes
 * are made and removed through newNode and deleteNode of the view. Expansion runs through
 * itemExpanded when the widget starts it and through expandNode when code does; both ask CanExpand
 * and share m_expanding, so one doesn't answer the other. Keys pass through KeyDown before the
 * widget handles them.
 */
#include "platform/ui/ComCtrls.h"

#include "platform/ui/GridTypes.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QTreeWidget>

#include "platform/core/Classes.h"
#include "platform/ui/Forms.h"

// A widget item that carries its node; the node goes with the item.
class TTreeItem : public QTreeWidgetItem {
public:
    // Links both ways: the node learns its item here, and the TTreeNode methods that read or
    // change the tree rely on that pointer.
    explicit TTreeItem(TTreeNode* node) : m_node(node) { node->m_item = this; }
    ~TTreeItem() override = default;
    TTreeNode* node() const { return m_node.get(); }

private:
    std::unique_ptr<TTreeNode> m_node;
};

// Hands key presses and left-button releases to the owning view; once detached it behaves as a
// plain tree widget.
class TTreeWidget : public QTreeWidget {
public:
    explicit TTreeWidget(TTreeView* owner) : m_owner(owner) {}
    void detach() { m_owner = nullptr; }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (!m_owner) {
            QTreeWidget::keyPressEvent(e);
            return;
        }
        m_owner->handleKey(e, [this, e] { QTreeWidget::keyPressEvent(e); });
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // The base class handles the release first, so a Click handler sees the widget's state
        // after it.
        QTreeWidget::mouseReleaseEvent(e);
        if (m_owner && e->button() == Qt::LeftButton) {
            TTreeView* owner = m_owner;
            SafeCall([owner] { owner->Click(); }, owner);
        }
    }

private:
    TTreeView* m_owner;
};

namespace {

// The cast is unchecked and holds because newNode puts only TTreeItem objects into the tree. A
// null item gives a null node, so callers can pass the result of parent() or currentItem()
// straight in.
TTreeNode* nodeOfItem(QTreeWidgetItem* item)
{
    return item ? static_cast<TTreeItem*>(item)->node() : nullptr;
}

// The platform's virtual-key number of a Qt key; the keypad's plus and
// minus (expand and collapse) as VK_ADD and VK_SUBTRACT, other keys without
// a number as their Qt code.
quint16 virtualKeyOf(const QKeyEvent* e)
{
    const int k = e->key();
    if (k == Qt::Key_Plus)
        return 107;
    if (k == Qt::Key_Minus)
        return 109;
    const TWordKey vk = VirtualKeyOf(k);
    return vk ? quint16(vk) : quint16(k & 0xFFFF);
}

[[noreturn]] void indexError(int index)
{
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

}  // namespace

// ---- TTreeNode ----

TTreeNodes* TTreeNode::Owner() const
{
    return m_tree->Items();
}

QString TTreeNode::Text() const
{
    return m_item->text(0);
}

void TTreeNode::SetText(const QString& text)
{
    m_item->setText(0, text);
}

void TTreeNode::SetImageIndex(int index)
{
    m_imageIndex = index;
    UpdateIcon();
}

void TTreeNode::SetSelectedIndex(int index)
{
    m_selectedIndex = index;
    UpdateIcon();
}

// Rebuilds the icon from the current image list, so it has to run again whenever an index or the
// list changes. With 5 images, ImageIndex 2 and SelectedIndex 7 show image 2 in both states. With
// ImageIndex -1 the icon stays empty, which clears the old one even if SelectedIndex is valid.
void TTreeNode::UpdateIcon()
{
    TImageList* images = m_tree->Images();
    QIcon icon;
    if (images && m_imageIndex >= 0 && m_imageIndex < images->Count()) {
        icon.addPixmap(QPixmap::fromImage(images->GetImage(m_imageIndex)), QIcon::Normal);
        const int sel =
            m_selectedIndex >= 0 && m_selectedIndex < images->Count() ? m_selectedIndex : m_imageIndex;
        icon.addPixmap(QPixmap::fromImage(images->GetImage(sel)), QIcon::Selected);
    }
    m_item->setIcon(0, icon);
}

void TTreeNode::SetHasChildren(bool value)
{
    m_hasChildren = value;
    // Neither policy looks at the real number of child items, so code that adds or removes
    // children has to keep the flag up to date itself.
    m_item->setChildIndicatorPolicy(value ? QTreeWidgetItem::ShowIndicator
                                          : QTreeWidgetItem::DontShowIndicator);
}

TTreeNode* TTreeNode::Parent() const
{
    return nodeOfItem(m_item->parent());
}

int TTreeNode::Count() const
{
    return m_item->childCount();
}

TTreeNode* TTreeNode::Item(int index) const
{
    if (index < 0 || index >= Count())
        indexError(index);
    return nodeOfItem(m_item->child(index));
}

TTreeNode* TTreeNode::getFirstChild() const
{
    return Count() > 0 ? nodeOfItem(m_item->child(0)) : nullptr;
}

TTreeNode* TTreeNode::GetLastChild() const
{
    return Count() > 0 ? nodeOfItem(m_item->child(Count() - 1)) : nullptr;
}

TTreeNode* TTreeNode::getNextSibling() const
{
    // Qt reports no parent for a top-level item, so its siblings have to be looked up in the
    // widget instead.
    QTreeWidgetItem* p = m_item->parent();
    if (p) {
        const int i = p->indexOfChild(m_item);
        return i + 1 < p->childCount() ? nodeOfItem(p->child(i + 1)) : nullptr;
    }
    QTreeWidget* w = m_tree->Tree();
    const int i = w->indexOfTopLevelItem(m_item);
    return i + 1 < w->topLevelItemCount() ? nodeOfItem(w->topLevelItem(i + 1)) : nullptr;
}

TTreeNode* TTreeNode::getPrevSibling() const
{
    const int i = Index();
    if (i <= 0)
        return nullptr;
    QTreeWidgetItem* p = m_item->parent();
    return nodeOfItem(p ? p->child(i - 1) : m_tree->Tree()->topLevelItem(i - 1));
}

// Steps depth-first without a stack: the first child, else the next sibling of this node or of its
// nearest ancestor that has one. In a tree of A with children A1 and A2, followed by B, A leads to
// A1 and A1 to A2; A2 has no next sibling, so the loop climbs to A and returns B.
TTreeNode* TTreeNode::GetNext() const
{
    if (TTreeNode* child = getFirstChild())
        return child;
    for (const TTreeNode* n = this; n; n = n->Parent())
        if (TTreeNode* s = n->getNextSibling())
            return s;
    return nullptr;
}

int TTreeNode::Index() const
{
    QTreeWidgetItem* p = m_item->parent();
    return p ? p->indexOfChild(m_item) : m_tree->Tree()->indexOfTopLevelItem(m_item);
}

// Found by walking from the first node, so the cost grows with the position. In a tree of A with
// child A1, followed by B, the index of B is 2.
int TTreeNode::AbsoluteIndex() const
{
    int i = 0;
    for (TTreeNode* n = m_tree->Items()->GetFirstNode(); n; n = n->GetNext(), ++i)
        if (n == this)
            return i;
    return -1;
}

int TTreeNode::Level() const
{
    int level = 0;
    for (QTreeWidgetItem* p = m_item->parent(); p; p = p->parent())
        ++level;
    return level;
}

bool TTreeNode::HasAsParent(const TTreeNode* node) const
{
    for (TTreeNode* p = Parent(); p; p = p->Parent())
        if (p == node)
            return true;
    return false;
}

bool TTreeNode::Expanded() const
{
    return m_item->isExpanded();
}

void TTreeNode::SetExpanded(bool value)
{
    // Only expanding needs the consent of CanExpand, so collapsing goes straight to the item.
    if (value)
        m_tree->expandNode(this);
    else
        m_item->setExpanded(false);
}

void TTreeNode::Expand(bool recurse)
{
    SetExpanded(true);
    // Count() is read after this node has been expanded and again on each pass, so children that
    // an OnExpanding handler has just added are included. The loop also runs when the expansion
    // was refused.
    if (recurse)
        for (int i = 0; i < Count(); ++i)
            Item(i)->Expand(true);
}

void TTreeNode::Collapse(bool recurse)
{
    SetExpanded(false);
    if (recurse)
        for (int i = 0; i < Count(); ++i)
            Item(i)->Collapse(true);
}

bool TTreeNode::Selected() const
{
    return m_tree->Selected() == this;
}

void TTreeNode::SetSelected(bool value)
{
    // Clearing acts only when this node is the current one, so SetSelected(false) on another node
    // leaves the selection alone.
    if (value)
        m_tree->SetSelected(this);
    else if (Selected())
        m_tree->SetSelected(nullptr);
}

// Judges by expansion alone: a node scrolled out of view still counts as visible if all its
// ancestors are expanded.
bool TTreeNode::IsVisible() const
{
    for (TTreeNode* p = Parent(); p; p = p->Parent())
        if (!p->Expanded())
            return false;
    return true;
}

void TTreeNode::Delete()
{
    m_tree->deleteNode(this);
}

void TTreeNode::DeleteChildren()
{
    // Working from the end leaves the positions of the remaining children unchanged.
    while (Count() > 0)
        m_tree->deleteNode(Item(Count() - 1));
    // Needed for a node that claims children but has none: the loop doesn't run then, and
    // deleteNode clears the flag only after removing a last child.
    SetHasChildren(false);
}

// ---- TTreeNodes ----

int TTreeNodes::Count() const
{
    int count = 0;
    for (TTreeNode* n = GetFirstNode(); n; n = n->GetNext())
        ++count;
    return count;
}

// Each call walks from the first node, so a loop over Item(i) takes quadratic time; GetFirstNode
// with GetNext visits the same order in one pass.
TTreeNode* TTreeNodes::Item(int index) const
{
    if (index >= 0) {
        int i = 0;
        for (TTreeNode* n = GetFirstNode(); n; n = n->GetNext(), ++i)
            if (i == index)
                return n;
    }
    // Reached by a negative index and by one past the last node. indexError never returns, so no
    // return value is needed.
    indexError(index);
}

TTreeNode* TTreeNodes::GetFirstNode() const
{
    QTreeWidget* w = m_tree->Tree();
    return w->topLevelItemCount() > 0 ? nodeOfItem(w->topLevelItem(0)) : nullptr;
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const QString& text)
{
    return AddObject(sibling, text, nullptr);
}

TTreeNode* TTreeNodes::AddObject(TTreeNode* sibling, const QString& text, void* data)
{
    return m_tree->newNode(sibling ? sibling->Parent() : nullptr, -1, text, data);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const QString& text)
{
    return AddChildObject(parent, text, nullptr);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, const QString& text, void* data)
{
    return m_tree->newNode(parent, -1, text, data);
}

void TTreeNodes::Delete(TTreeNode* node)
{
    if (node)
        m_tree->deleteNode(node);
}

void TTreeNodes::Clear()
{
    QTreeWidget* w = m_tree->Tree();
    while (w->topLevelItemCount() > 0)
        m_tree->deleteNode(nodeOfItem(w->topLevelItem(w->topLevelItemCount() - 1)));
}

// Calls nest: painting stops at the first BeginUpdate and resumes at the EndUpdate that brings the
// count back to 0. An EndUpdate without a matching BeginUpdate is ignored.
void TTreeNodes::BeginUpdate()
{
    if (m_updateCount++ == 0)
        m_tree->Tree()->setUpdatesEnabled(false);
}

void TTreeNodes::EndUpdate()
{
    if (m_updateCount > 0 && --m_updateCount == 0)
        m_tree->Tree()->setUpdatesEnabled(true);
}

// ---- TTreeView ----

TTreeView::TTreeView(TComponent* AOwner)
    : TWinControl(AOwner, new TTreeWidget(this)), m_items(new TTreeNodes(this))
{
    QTreeWidget* w = Tree();
    w->setColumnCount(1);
    w->setHeaderHidden(true);
    w->setSelectionMode(QAbstractItemView::SingleSelection);
    w->setIndentation(19);
    w->header()->setStretchLastSection(true);
    // An expansion made by expandNode also raises this signal, but itemExpanded returns at once
    // while m_expanding is set.
    connect(w, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { SafeCall([this, item] { itemExpanded(item); }, this); });
    connect(w, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
        if (m_destroying)
            return;
        SafeCall(
            [this, current] {
                if (OnChange)
                    OnChange(this, nodeOfItem(current));
            },
            this);
    });
}

TTreeView::~TTreeView()
{
    // The nodes are cleared here, while m_items and the widget still exist, because deleteNode
    // uses both. Detaching and blocking signals come first, so removing items can't send events or
    // selection changes to a view that is going away.
    m_destroying = true;
    if (auto* w = static_cast<TTreeWidget*>(Tree())) {
        w->detach();
        w->blockSignals(true);
        m_items->Clear();
    }
}

QTreeWidget* TTreeView::Tree() const
{
    return static_cast<QTreeWidget*>(Widget());
}

TTreeNode* TTreeView::NodeOf(QTreeWidgetItem* item) const
{
    // The check of the owning widget keeps the unchecked cast in nodeOfItem away from items of
    // other trees.
    return item && item->treeWidget() == Tree() ? nodeOfItem(item) : nullptr;
}

TTreeNode* TTreeView::Selected() const
{
    return nodeOfItem(Tree()->currentItem());
}

void TTreeView::SetSelected(TTreeNode* node)
{
    QTreeWidget* w = Tree();
    if (!node) {
        // Qt keeps the current item and the selection apart, so both are cleared.
        w->setCurrentItem(nullptr);
        w->clearSelection();
        return;
    }
    w->setCurrentItem(node->m_item);
    node->m_item->setSelected(true);
}

void TTreeView::SetImages(TImageList* images)
{
    if (m_images == images)
        return;
    // Withdrawn before the pointer changes, so the tree is registered only with the list it
    // currently uses.
    if (m_images)
        m_images->RemoveFreeNotification(this);
    m_images = images;
    if (m_images) {
        m_images->FreeNotification(this);
        Tree()->setIconSize(QSize(m_images->Width(), m_images->Height()));
    }
    refreshIcons();
}

void TTreeView::refreshIcons()
{
    for (TTreeNode* n = m_items->GetFirstNode(); n; n = n->GetNext())
        n->UpdateIcon();
}

void TTreeView::Notification(TComponent* component, TOperation operation)
{
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == m_images) {
        // Cleared before the icons are refreshed, so UpdateIcon sets empty icons and doesn't read
        // from the list being removed.
        m_images = nullptr;
        if (!m_destroying && Widget())
            refreshIcons();
    }
}

int TTreeView::Indent() const
{
    return Tree()->indentation();
}

void TTreeView::SetIndent(int indent)
{
    Tree()->setIndentation(indent);
}

void TTreeView::FullExpand()
{
    for (TTreeNode* n = m_items->GetFirstNode(); n; n = n->getNextSibling())
        n->Expand(true);
}

void TTreeView::FullCollapse()
{
    for (TTreeNode* n = m_items->GetFirstNode(); n; n = n->getNextSibling())
        n->Collapse(true);
}

TTreeNode* TTreeView::GetNodeAt(int x, int y) const
{
    return nodeOfItem(Tree()->itemAt(x, y));
}

void TTreeView::Click()
{
    TWinControl::Click();
}

void TTreeView::KeyDown(quint16& Key, TShiftState Shift)
{
    if (OnKeyDown)
        OnKeyDown(this, Key, Shift);
    if (Key != 0 && m_viewKeyHandling) {
        // Moved out and cleared before it runs, so a second call of KeyDown for the same key can't
        // repeat the view's handling. When KeyDown is called from code, outside handleKey, nothing
        // is stored and only OnKeyDown runs.
        auto handling = std::move(m_viewKeyHandling);
        m_viewKeyHandling = nullptr;
        handling();
    }
}

// Leaves the widget's own key handling in a member for KeyDown to pick up, as KeyDown has no
// parameter for it. The final reset matters when Key was set to 0 or an override skipped the
// inherited KeyDown: the stored function refers to an event that is valid only during this key
// press.
void TTreeView::handleKey(QKeyEvent* event, const std::function<void()>& viewHandling)
{
    m_viewKeyHandling = viewHandling;
    SafeCall(
        [this, event] {
            quint16 key = virtualKeyOf(event);
            KeyDown(key, ShiftStateOfKey(event));
        },
        this);
    m_viewKeyHandling = nullptr;
}

bool TTreeView::CanExpand(TTreeNode* Node)
{
    // Expansion is allowed unless a handler changes this, so a tree without OnExpanding expands
    // freely.
    bool allow = true;
    if (OnExpanding)
        OnExpanding(this, Node, allow);
    return allow;
}

void TTreeView::Delete(TTreeNode* Node)
{
    if (OnDeletion)
        OnDeletion(this, Node);
}

TTreeNode* TTreeView::newNode(TTreeNode* parent, int position, const QString& text, void* data)
{
    auto* node = new TTreeNode(this);
    auto* item = new TTreeItem(node);
    item->setText(0, text);
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    node->m_data = data;
    // The invisible root stands in as parent of the top-level items, so both levels share the same
    // insertion code.
    QTreeWidgetItem* p = parent ? parent->m_item : Tree()->invisibleRootItem();
    // With 3 children, -1 and 4 append, while 0 to 3 insert at that position.
    if (position < 0 || position > p->childCount())
        p->addChild(item);
    else
        p->insertChild(position, item);
    if (parent && !parent->m_hasChildren)
        parent->SetHasChildren(true);
    return node;
}

void TTreeView::deleteNode(TTreeNode* node)
{
    // Children first, so that a handler still finds each node's parent.
    while (node->Count() > 0)
        deleteNode(node->Item(node->Count() - 1));
    // The qualified call skips virtual dispatch and runs the base version directly.
    if (m_destroying)
        TTreeView::Delete(node);
    else
        Delete(node);
    // Has to be read before the delete, which takes the node along with its item.
    TTreeNode* parent = node->Parent();
    delete node->m_item;  // the item owns the node
    if (parent && parent->Count() == 0)
        parent->SetHasChildren(false);
}

// Qt has already expanded the item when this runs, so a refusal, a node still without children or
// an exception is undone by collapsing it again.
void TTreeView::itemExpanded(QTreeWidgetItem* item)
{
    if (m_expanding)
        return;
    TTreeNode* node = nodeOfItem(item);
    if (!node)
        return;
    m_expanding = true;
    bool allow = false;
    try {
        allow = CanExpand(node);
    } catch (...) {
        m_expanding = false;
        item->setExpanded(false);
        throw;
    }
    // An allowed node that is still empty loses its expand button; a refused one keeps it and can
    // be tried again.
    if (!allow || node->Count() == 0) {
        if (allow)
            node->SetHasChildren(false);
        item->setExpanded(false);
    }
    m_expanding = false;
}

// Asks CanExpand before touching the widget, unlike itemExpanded, so a refusal or an exception
// leaves nothing to collapse. A node already expanded isn't asked about again.
void TTreeView::expandNode(TTreeNode* node)
{
    if (node->m_item->isExpanded() || m_expanding)
        return;
    // Stays set across setExpanded(true) below, whose signal would otherwise make itemExpanded ask
    // CanExpand a second time.
    m_expanding = true;
    bool allow = false;
    try {
        allow = CanExpand(node);
    } catch (...) {
        m_expanding = false;
        throw;
    }
    if (allow) {
        if (node->Count() == 0)
            node->SetHasChildren(false);
        else
            node->m_item->setExpanded(true);
    }
    m_expanding = false;
}
