/*
 * Shows a tree of owned nodes in a Qt tree view through a one-column model that keeps no rows of
 * its own: each model index carries the node's pointer, and text and images are asked of the
 * owner's handlers when the view wants them. Nodes change first and the view is told through the
 * model's insert, layout or reset signals, which have to stay paired. Inside an update the layout
 * signal stays open, so methods that hand indexes to the view close it first with
 * endPendingLayout. Expansion from code and from the user both pass through allowExpand. The end
 * draws and registers a strip of small images.
 */
#include "platform/ui/VirtualTrees.h"

#include "platform/core/SysUtils.h"
#include "platform/ui/Forms.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeView>

// Frees the subtree before the node's own data, so a child's data is destroyed while its parent's
// still exists. m_free runs just the destructor of the value; the raw memory came from operator
// new in AddChild and is given back separately.
TVirtualNode::~TVirtualNode()
{
    Children.clear();
    if (Data) {
        if (m_free)
            m_free(Data);
        ::operator delete(Data);
    }
}

// ---- model ----

class TVirtualTreeModel : public QAbstractItemModel {
public:
    explicit TVirtualTreeModel(TVirtualStringTree* tree) : m_tree(tree) {}

    // An invalid index stands for the hidden root, as Qt's models expect. NodeAt differs: it gives
    // null for one.
    PVirtualNode nodeOf(const QModelIndex& index) const
    {
        return index.isValid() ? static_cast<PVirtualNode>(index.internalPointer()) : m_tree->m_root.get();
    }
    // The reverse of nodeOf. Index doubles as the row, so it must equal the node's position in
    // Children: the third child of its parent has Index 2 and gets row 2.
    QModelIndex indexOf(PVirtualNode node) const
    {
        if (!node || node == m_tree->m_root.get())
            return {};
        return createIndex(node->Index, 0, node);
    }

    QModelIndex index(int row, int column, const QModelIndex& parent) const override
    {
        PVirtualNode p = nodeOf(parent);
        // Qt may probe rows that do not exist; with 3 children, rows 0 to 2 give an index and row
        // 3 gives an invalid one.
        if (column != 0 || row < 0 || row >= p->ChildCount())
            return {};
        return createIndex(row, 0, p->Children[size_t(row)].get());
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid())
            return {};
        return indexOf(nodeOf(child)->Parent);
    }
    int rowCount(const QModelIndex& parent) const override
    {
        if (parent.isValid() && parent.column() != 0)
            return 0;
        return nodeOf(parent)->ChildCount();
    }
    int columnCount(const QModelIndex&) const override { return 1; }
    bool hasChildren(const QModelIndex& parent) const override
    {
        if (parent.isValid() && parent.column() != 0)
            return false;
        PVirtualNode node = nodeOf(parent);
        // A marked node without children still answers true, which makes the view draw its
        // expander; that is what lets children be added on demand.
        return node->ChildCount() > 0 || (parent.isValid() && m_tree->HasChildren(node));
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        PVirtualNode node = nodeOf(index);
        if (role == Qt::DisplayRole)
            return m_tree->Text(node, index.column());
        if (role == Qt::DecorationRole) {
            TImageList* images = m_tree->Images();
            if (!images)
                return {};
            const int normal = m_tree->ImageIndex(node, ikNormal, index.column());
            // Both kinds are asked before either is checked, so the handler runs twice per
            // request. Without a valid normal image the row has no icon, even if the selected one
            // is valid.
            const int selected = m_tree->ImageIndex(node, ikSelected, index.column());
            if (normal < 0 || normal >= images->Count())
                return {};
            QIcon icon;
            icon.addPixmap(QPixmap::fromImage(images->GetImage(normal)), QIcon::Normal);
            if (selected >= 0 && selected < images->Count())
                icon.addPixmap(QPixmap::fromImage(images->GetImage(selected)), QIcon::Selected);
            return icon;
        }
        // Other roles get no value. The font and text colour the delegate sets therefore survive,
        // since the base delegate would replace them with values the model supplied.
        return {};
    }

    void emitLayoutAboutToBeChanged() { emit layoutAboutToBeChanged(); }
    void emitLayoutChanged() { emit layoutChanged(); }
    // Announces one row at the given position. It must come before the node enters Children, and
    // endInsert after, because the view compares its rows with rowCount.
    void beginInsert(PVirtualNode parent, int row) { beginInsertRows(indexOf(parent), row, row); }
    void endInsert() { endInsertRows(); }
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }

private:
    TVirtualStringTree* m_tree;
};

namespace {

// Paints a node's text in the font OnPaintText leaves on the canvas.
class TVirtualTreeDelegate : public QStyledItemDelegate {
public:
    TVirtualTreeDelegate(TVirtualStringTree* tree, QObject* parent)
        : QStyledItemDelegate(parent), m_tree(tree)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        if (m_tree->OnPaintText && index.isValid()) {
            PVirtualNode node = m_tree->NodeAt(index);
            TCanvas canvas(painter);
            // The canvas starts from the view's font, so a handler that changes just the colour or
            // style keeps the usual face and size. pointSize is -1 for a font sized in pixels, and
            // then the canvas keeps its own size.
            canvas.Font().SetName(option.font.family());
            if (option.font.pointSize() > 0)
                canvas.Font().SetSize(option.font.pointSize());
            SafeCall([&] { m_tree->OnPaintText(m_tree, &canvas, node, index.column(), ttNormal); }, m_tree);
            opt.font = canvas.Font().ToQFont();
            // The metrics must follow the font, or the text would be measured and shortened by the
            // widths of the old one.
            opt.fontMetrics = QFontMetrics(opt.font);
            opt.palette.setColor(QPalette::Text, ColorToQColor(canvas.Font().Color()));
        }
        QStyledItemDelegate::paint(painter, opt, index);
    }

private:
    TVirtualStringTree* m_tree;
};

// A single-column view without a header. The column is as wide as its contents and does not
// stretch, so long or deeply indented rows bring up the horizontal bar. Qt's expansion on
// double-click is off, leaving that gesture to DblClick.
class TVirtualTreeView : public QTreeView {
public:
    TVirtualTreeView()
    {
        setHeaderHidden(true);
        setUniformRowHeights(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setExpandsOnDoubleClick(false);
        setIconSize(QSize(16, 16));
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        header()->setStretchLastSection(false);
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        QTreeView::mouseDoubleClickEvent(event);
        if (event->button() == Qt::LeftButton) {
            const QModelIndex at = indexAt(event->position().toPoint());
            // NoUpdate moves the focus without touching the selection. It is done before DblClick
            // so that the handler finds the clicked node in FocusedNode; a double-click on empty
            // space keeps the old focus but still fires.
            if (at.isValid())
                selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
            if (m_tree)
                m_tree->DblClick();
        }
    }

public:
    TVirtualStringTree* m_tree = nullptr;
};

}  // namespace

// ---- the control ----

TVirtualStringTree::TVirtualStringTree(TComponent* AOwner)
    : TWinControl(AOwner, new TVirtualTreeView), m_root(std::make_unique<TVirtualNode>())
{
    // The root already exists here, which matters because setModel makes the view query the model,
    // and the model reads the root. The delegate belongs to the view; the model has no parent and
    // is deleted by the destructor.
    auto* view = static_cast<TVirtualTreeView*>(Widget());
    view->m_tree = this;
    m_model = new TVirtualTreeModel(this);
    view->setModel(m_model);
    view->setItemDelegate(new TVirtualTreeDelegate(this, view));
    connect(view, &QTreeView::expanded, this, [this](const QModelIndex& index) { viewExpanded(index); });
}

TVirtualStringTree::~TVirtualStringTree()
{
    // The view goes with the widget; the model must not outlive the nodes it
    // points into, nor the view reach nodes that are gone.
    if (auto* view = static_cast<TVirtualTreeView*>(View())) {
        view->m_tree = nullptr;
        view->setModel(nullptr);
    }
    // Runs before the members are destroyed, so the nodes are still there while the model goes.
    delete m_model;
}

// Null when the control has no tree view any more; the callers check for it and then do nothing or
// return a neutral value.
QTreeView* TVirtualStringTree::View() const
{
    return qobject_cast<QTreeView*>(Widget());
}

void TVirtualStringTree::setDataType(const std::type_info& type, int size, void (*init)(void*),
                                     void (*free)(void*), size_t)
{
    if (m_dataType && *m_dataType == type)
        return;
    // Existing nodes hold values of the old type, and GetNodeData<T> casts by the tree's current
    // type alone, so none may survive the change. Each node keeps its own m_free, so its data is
    // destroyed by the matching function. Setting the same type again keeps the nodes.
    if (m_total > 0)
        Clear();
    m_dataType = &type;
    m_dataSize = size;
    m_init = init;
    m_free = free;
}

PVirtualNode TVirtualStringTree::AddChild(PVirtualNode parent)
{
    if (!parent)
        parent = m_root.get();
    auto node = std::make_unique<TVirtualNode>();
    node->Parent = parent;
    // Taken before the node is appended: under a parent with 2 children it becomes 2, which is
    // also the row announced below.
    node->Index = parent->ChildCount();
    if (m_dataSize > 0) {
        node->Data = ::operator new(size_t(m_dataSize));
        m_init(node->Data);
        node->m_free = m_free;
    }
    // The raw pointer is kept because the unique_ptr is moved into Children. The node itself is on
    // the heap and does not move when that vector grows.
    PVirtualNode raw = node.get();
    if (m_updateCount > 0) {
        // Appending changes no row the view knows, so the layout change can
        // wait for the outermost EndUpdate.
        if (!m_layoutPending) {
            // The first append of a batch opens the layout change and later ones find the flag
            // set, so 1000 nodes cost one pair of signals.
            m_layoutPending = true;
            m_model->emitLayoutAboutToBeChanged();
        }
        parent->Children.push_back(std::move(node));
    } else {
        m_model->beginInsert(parent, raw->Index);
        parent->Children.push_back(std::move(node));
        m_model->endInsert();
    }
    ++m_total;
    return raw;
}

// Closes the layout change AddChild opened, if there is one. It may run in the middle of an
// update, when a method needs the view to know the new rows; the next AddChild then opens another.
// The flag is cleared before the signal so that a call made in response does not emit it again.
void TVirtualStringTree::endPendingLayout()
{
    if (m_layoutPending) {
        m_layoutPending = false;
        m_model->emitLayoutChanged();
    }
}

void TVirtualStringTree::Clear()
{
    // An open layout change must be finished before the reset starts, or the two signal pairs
    // would overlap. Node pointers held by callers are invalid afterwards; the update count is
    // unchanged.
    endPendingLayout();
    m_model->beginReset();
    m_root->Children.clear();
    m_total = 0;
    m_model->endReset();
}

void TVirtualStringTree::BeginUpdate()
{
    ++m_updateCount;
}

void TVirtualStringTree::EndUpdate()
{
    // An EndUpdate without its BeginUpdate is ignored, so the count never goes below zero.
    if (m_updateCount == 0)
        return;
    if (--m_updateCount == 0)
        endPendingLayout();
}

PVirtualNode TVirtualStringTree::NodeParent(PVirtualNode node) const
{
    // The hidden root itself also gives null, as its Parent is null.
    if (!node || node->Parent == m_root.get())
        return nullptr;
    return node->Parent;
}

// Counts the visible ancestors: 0 for a top-level node, 2 for a grandchild of one.
int TVirtualStringTree::GetNodeLevel(PVirtualNode node) const
{
    int level = 0;
    for (PVirtualNode p = NodeParent(node); p; p = NodeParent(p))
        ++level;
    return level;
}

PVirtualNode TVirtualStringTree::GetFirst() const
{
    return m_root->Children.empty() ? nullptr : m_root->Children.front().get();
}

PVirtualNode TVirtualStringTree::GetNext(PVirtualNode node) const
{
    if (!node)
        return nullptr;
    if (!node->Children.empty())
        return node->Children.front().get();
    // With no child to enter, climbs until an ancestor has a next sibling. For A with children A1
    // and A2, followed by B: from A2, Index 1 + 1 is not below 2, so it climbs to A, where 0 + 1
    // is below 2 and gives B. The loop stops at the root, which has no parent to look in.
    while (node && node != m_root.get()) {
        PVirtualNode parent = node->Parent;
        if (node->Index + 1 < parent->ChildCount())
            return parent->Children[size_t(node->Index + 1)].get();
        node = parent;
    }
    return nullptr;
}

QModelIndex TVirtualStringTree::IndexOf(PVirtualNode node) const
{
    return m_model->indexOf(node);
}

PVirtualNode TVirtualStringTree::NodeAt(const QModelIndex& index) const
{
    // Indexes of another model are refused, since their internal pointer would not be one of these
    // nodes.
    return index.isValid() && index.model() == m_model ? static_cast<PVirtualNode>(index.internalPointer())
                                                       : nullptr;
}

PVirtualNode TVirtualStringTree::FocusedNode() const
{
    QTreeView* view = View();
    return view ? NodeAt(view->selectionModel()->currentIndex()) : nullptr;
}

void TVirtualStringTree::SetFocusedNode(PVirtualNode node)
{
    if (QTreeView* view = View()) {
        endPendingLayout();
        // A null node gives an invalid index, which leaves no current node.
        view->selectionModel()->setCurrentIndex(IndexOf(node), QItemSelectionModel::NoUpdate);
    }
}

bool TVirtualStringTree::Selected(PVirtualNode node) const
{
    QTreeView* view = View();
    return view && node && view->selectionModel()->isSelected(IndexOf(node));
}

void TVirtualStringTree::SetSelected(PVirtualNode node, bool value)
{
    QTreeView* view = View();
    if (!view || !node)
        return;
    endPendingLayout();
    // Selecting replaces the previous selection; deselecting touches this node alone.
    view->selectionModel()->select(
        IndexOf(node), value ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Deselect);
}

bool TVirtualStringTree::Expanded(PVirtualNode node) const
{
    QTreeView* view = View();
    return view && node && view->isExpanded(IndexOf(node));
}

void TVirtualStringTree::SetHasChildren(PVirtualNode node, bool value)
{
    if (!node || node == m_root.get() || node->m_hasChildren == value)
        return;
    node->m_hasChildren = value;
    if (QTreeView* view = View()) {
        endPendingLayout();
        const QModelIndex index = IndexOf(node);
        // Nothing stored in the rows changed, but the expander depends on the mark, so the view is
        // told and repainted.
        emit m_model->dataChanged(index, index);
        view->viewport()->update();
    }
}

bool TVirtualStringTree::allowExpand(PVirtualNode node)
{
    // Stays true without a handler. A refusal returns early and keeps the HasChildren mark, so the
    // user can try again later.
    bool allowed = true;
    if (OnExpanding)
        SafeCall([&] { OnExpanding(this, node, allowed); }, this);
    if (!allowed)
        return false;
    // Counts the nodes directly, so children the handler added inside an update are seen even
    // before the view knows them. They are passed on below, before the caller opens the node.
    if (node->ChildCount() == 0) {
        SetHasChildren(node, false);
        return false;
    }
    endPendingLayout();
    return true;
}

void TVirtualStringTree::SetExpanded(PVirtualNode node, bool value)
{
    QTreeView* view = View();
    if (!view || !node || node == m_root.get())
        return;
    endPendingLayout();
    const QModelIndex index = IndexOf(node);
    if (!value) {
        view->setExpanded(index, false);
        return;
    }
    if (view->isExpanded(index) || !allowExpand(node))
        return;
    // setExpanded emits expanded at once, and the counter tells viewExpanded that OnExpanding has
    // already been asked. The index is built again because the handler may have changed the rows.
    ++m_expandingInCode;
    view->setExpanded(IndexOf(node), true);
    --m_expandingInCode;
}

// The user (or Qt on our behalf, for the parents ScrollIntoView opens)
// expanded a node: the event comes after the fact, so a refusal or a node
// that turns out empty closes it again.
void TVirtualStringTree::viewExpanded(const QModelIndex& index)
{
    PVirtualNode node = NodeAt(index);
    if (m_expandingInCode > 0 || !node)
        return;
    if (!allowExpand(node))
        if (QTreeView* view = View())
            view->collapse(IndexOf(node));
}

void TVirtualStringTree::FullCollapse(PVirtualNode node)
{
    QTreeView* view = View();
    if (!view)
        return;
    endPendingLayout();
    if (!node) {
        view->collapseAll();
        return;
    }
    // GetNext visits the subtree right after its top node, so the first node that is not deeper
    // marks its end: starting at level 1, nodes of level 2 and 3 are collapsed and the next one of
    // level 1 or 0 stops the loop.
    for (PVirtualNode n = node; n; n = GetNext(n)) {
        if (n != node && GetNodeLevel(n) <= GetNodeLevel(node))
            break;
        view->collapse(IndexOf(n));
    }
}

void TVirtualStringTree::ScrollIntoView(PVirtualNode node, bool center, bool horizontally)
{
    QTreeView* view = View();
    if (!view || !node)
        return;
    endPendingLayout();
    // Each parent that was closed fires OnExpanding through viewExpanded, and a refusal closes it
    // again. This comes before scrolling because a row under a closed parent has no place in the
    // view.
    for (PVirtualNode p = NodeParent(node); p; p = NodeParent(p))
        view->expand(IndexOf(p));
    const QModelIndex index = IndexOf(node);
    view->scrollTo(index, center ? QAbstractItemView::PositionAtCenter : QAbstractItemView::EnsureVisible);
    if (horizontally) {
        // Bring the start of the node's text (after indentation and image)
        // into view.
        const QRect r = view->visualRect(index);
        QScrollBar* bar = view->horizontalScrollBar();
        const int offset = bar->value();
        // visualRect is relative to the viewport, so the bar's value is added to get a position in
        // the whole content. Centred example: left 60 with the bar at 40 gives 100; a width of 100
        // in a viewport of 200 sets the bar to 100 + 50 - 100 = 50. Uncentred, the bar moves only
        // if an edge is outside, and then to the left edge.
        const int left = r.left() + offset;
        const int width = view->viewport()->width();
        if (center)
            bar->setValue(std::max(0, left + r.width() / 2 - width / 2));
        else if (r.left() < 0 || r.right() > width)
            bar->setValue(std::max(0, left));
    }
}

TImageList* TVirtualStringTree::Images() const
{
    return m_images.data();
}

void TVirtualStringTree::SetImages(TImageList* images)
{
    // A repaint is enough, because the model makes the icons from the current list whenever they
    // are asked for.
    m_images = images;
    if (QTreeView* view = View())
        view->viewport()->update();
}

void TVirtualStringTree::DblClick()
{
    if (OnDblClick)
        SafeCall([this] { OnDblClick(this); }, this);
}

QString TVirtualStringTree::Text(PVirtualNode node, int column)
{
    QString text;
    if (OnGetText && node)
        SafeCall([&] { OnGetText(this, node, column, ttNormal, text); }, this);
    return text;
}

int TVirtualStringTree::ImageIndex(PVirtualNode node, TVTImageKind kind, int column)
{
    // Stays -1, meaning no image, when there is no handler or it leaves the index alone.
    int index = -1;
    bool ghosted = false;
    if (OnGetImageIndex && node)
        SafeCall([&] { OnGetImageIndex(this, node, kind, column, ghosted, index); }, this);
    return index;
}

// ---- the "Hojas" strip ----

namespace {

QImage DrawHojas()
{
    const QColor olive(128, 128, 0);
    // Nine cells of 16 pixels give 144 x 16; cell i starts at x = i * 16.
    QImage strip(9 * 16, 16, QImage::Format_RGB32);
    strip.fill(olive);
    QPainter p(&strip);
    // Smoothed edges would mix with the olive background and leave pixels that no longer match the
    // mask colour.
    p.setRenderHint(QPainter::Antialiasing, false);
    auto folder = [&](int i, QColor body, bool open) {
        const int x = i * 16;
        p.setPen(QColor(64, 48, 0));
        p.setBrush(body.darker(115));
        p.drawRect(x + 1, 3, 6, 2);
        p.setBrush(body);
        if (open) {
            p.drawRect(x + 1, 5, 12, 8);
            p.setBrush(body.lighter(130));
            const QPoint flap[] = {{x + 3, 8}, {x + 15, 8}, {x + 13, 14}, {x + 1, 14}};
            p.drawPolygon(flap, 4);
        } else {
            // The outline adds a pixel to the right and below, so 13 x 9 from column 1, row 5 ends
            // at column 14, row 14, inside its cell.
            p.drawRect(x + 1, 5, 13, 9);
        }
    };
    auto leaf = [&](int i, QColor body) {
        const int x = i * 16;
        p.setPen(QColor(0, 64, 0));
        p.setBrush(body);
        const QPoint shape[] = {{x + 2, 13}, {x + 3, 6}, {x + 8, 2}, {x + 14, 2}, {x + 13, 8}, {x + 8, 13}};
        p.drawPolygon(shape, 6);
        p.drawLine(x + 2, 14, x + 11, 5);
    };
    folder(0, QColor(255, 208, 64), false);  // level 1
    folder(1, QColor(255, 208, 64), true);
    folder(2, QColor(96, 160, 255), false);  // level 2
    folder(3, QColor(96, 160, 255), true);
    folder(4, QColor(255, 128, 96), false);  // level 3
    leaf(5, QColor(64, 192, 64));            // levels 4 to 6
    leaf(6, QColor(192, 224, 64));
    leaf(7, QColor(224, 160, 32));
    p.setPen(QColor(0, 0, 128));  // a document, for plain entries
    p.setBrush(Qt::white);
    p.drawRect(8 * 16 + 3, 1, 9, 13);
    p.drawLine(8 * 16 + 5, 5, 8 * 16 + 10, 5);
    p.drawLine(8 * 16 + 5, 8, 8 * 16 + 10, 8);
    p.drawLine(8 * 16 + 5, 11, 8 * 16 + 10, 11);
    // Painting has to end before the image is returned, while the painter still exists.
    p.end();
    return strip;
}

}  // namespace

void RegisterHojasBitmap()
{
    // Further calls change nothing. The drawing function is registered rather than a finished
    // image.
    if (!BitmapRegistered(QStringLiteral("Hojas")))
        RegisterBitmap(QStringLiteral("Hojas"), DrawHojas);
}
