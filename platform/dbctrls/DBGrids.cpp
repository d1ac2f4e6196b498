/*
 * Shows a dataset as a Qt table and turns mouse and keyboard input into dataset moves, edits,
 * inserts and deletes. Records come from a TDataSetModel; GridModel puts the grid's own column
 * list over it, GridView passes input to TDBGrid, and GridDelegate sends painting back to
 * TDBGrid::PaintCell. The current record belongs to the dataset: a user move goes through
 * MoveToRow, and the model's currentRowChanged brings the view back in line through
 * CurrentRowFollows. The flag m_following marks index changes made by the grid itself, so they are
 * not taken for user moves. A change to the column list must sit between BeginReset and EndReset,
 * because the view asks for columns by position.
 */
#include "platform/dbctrls/DBGrids.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>

#include "platform/db/DataSetModel.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"

namespace {
TShiftState ShiftOfKey(const QKeyEvent* e)
{
    TShiftState s;
    if (e->modifiers() & Qt::ShiftModifier)
        s.Include(ssShift);
    if (e->modifiers() & Qt::AltModifier)
        s.Include(ssAlt);
    if (e->modifiers() & Qt::ControlModifier)
        s.Include(ssCtrl);
    return s;
}
}  // namespace

// ---- the Qt pieces ----

class TDBGrid::GridModel : public QAbstractTableModel {
public:
    GridModel(TDBGrid* grid, TDataSetModel* source)
        : QAbstractTableModel(grid), m_grid(grid), m_source(source)
    {
        // Rows match one to one but columns do not, so a change in the source is passed on as the
        // same rows across the full width of the grid. With no columns there is no valid last
        // index to name, and nothing is sent.
        connect(source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& a, const QModelIndex& b) {
                    if (columnCount() > 0)
                        emit dataChanged(index(a.row(), 0), index(b.row(), columnCount() - 1));
                });
    }

    // Builds the table from grid column to source column by comparing field pointers. With source
    // fields ID, NAME, CITY and grid columns CITY and an unknown name, the result is 2, -1. A
    // column without a field keeps its slot, so positions still match the column list.
    void Remap()
    {
        m_sourceColumns.clear();
        for (TColumn* c : m_grid->m_columns->m_items) {
            TField* f = c->Field();
            int found = -1;
            for (int i = 0; f && i < m_source->columnCount(); ++i)
                if (m_source->ColumnField(i) == f) {
                    found = i;
                    break;
                }
            m_sourceColumns << found;
        }
    }
    void BeginReset() { beginResetModel(); }
    // The map is rebuilt before endResetModel, because the view starts asking for counts and data
    // as soon as the reset ends.
    void EndReset()
    {
        Remap();
        endResetModel();
    }
    void Titles()
    {
        if (columnCount() > 0)
            emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    }
    // The marker in the vertical header depends on the dataset's current row, so a move of the
    // record has to announce the header as changed even though no cell did.
    void Indicator()
    {
        if (rowCount() > 0)
            emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
    }

    // Translates a cell to the source model. The row is kept; a column that is unmapped or out of
    // range gives an invalid index, which data and setData treat as an empty cell that takes no
    // value.
    QModelIndex SourceIndex(const QModelIndex& index) const
    {
        const int c = m_sourceColumns.value(index.column(), -1);
        return c < 0 ? QModelIndex() : m_source->index(index.row(), c);
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_source->rowCount();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_sourceColumns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const QModelIndex s = SourceIndex(index);
        return s.isValid() ? m_source->data(s, role) : QVariant();
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        const QModelIndex s = SourceIndex(index);
        return s.isValid() && m_source->setData(s, value, role);
    }
    // A column without a field stays enabled and selectable, so the cursor can still enter it.
    // Editing needs the source's consent and is then withdrawn if the grid, its options or the
    // column forbid it.
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        const QModelIndex s = SourceIndex(index);
        Qt::ItemFlags f = s.isValid() ? m_source->flags(s) : (Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        TColumn* col = m_grid->m_columns->Items(index.column());
        if (m_grid->m_readOnly || !m_grid->m_options.Contains(dgEditing) || (col && col->ReadOnly()))
            f &= ~Qt::ItemIsEditable;
        return f;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Vertical) {
            if (role == Qt::DisplayRole)
                return section == m_source->CurrentRow() ? QStringLiteral("\u25B6") : QString();
            return QVariant();
        }
        TColumn* col = m_grid->m_columns->Items(section);
        if (!col)
            return QVariant();
        switch (role) {
            case Qt::DisplayRole:
                return col->TitleText();
            case Qt::FontRole:
                return col->Title()->Font()->ToQFont();
            case Qt::ForegroundRole:
                return QBrush(ColorToQColor(col->Title()->Font()->Color()));
            default:
                return QVariant();
        }
    }

private:
    TDBGrid* m_grid;
    TDataSetModel* m_source;
    QList<int> m_sourceColumns;
};

// Bridges Qt's item views to the grid: cells are drawn by the grid instead of the Qt style, and
// columns with an ellipsis button get a compound editor.
class TDBGrid::GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(TDBGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        m_grid->PaintCell(painter, option.rect, index.row(), index.column(),
                          option.state & QStyle::State_HasFocus);
    }

    // Columns without the cbsEllipsis style get Qt's standard editor. The others get a box holding
    // a line edit and a button, and Qt then knows the box as the editor, which is why the two
    // methods below have to look inside it.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        TColumn* col = m_grid->Columns()->Items(index.column());
        if (!col || col->ButtonStyle() != cbsEllipsis)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* box = new QWidget(parent);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* edit = new QLineEdit(box);
        // setEditorData and setModelData find the line edit by this object name, so it must stay
        // the same in all three places.
        edit->setObjectName(QStringLiteral("edit"));
        auto* button = new QToolButton(box);
        button->setObjectName(QStringLiteral("ellipsis"));
        button->setText(QStringLiteral("..."));
        layout->addWidget(edit, 1);
        layout->addWidget(button);
        // The view gives focus to the box; the proxy passes it on to the line edit so typing works
        // at once.
        box->setFocusProxy(edit);
        // The delegate watches the box, not the edit inside it: Return in
        // the edit ends the editing itself.
        auto* self = const_cast<GridDelegate*>(this);
        // Commit comes before close, since closing lets the view dispose of the editor and the
        // text with it. The signals are emitted for the box, the widget the view knows.
        connect(edit, &QLineEdit::returnPressed, self, [self, box] {
            emit self->commitData(box);
            emit self->closeEditor(box, QAbstractItemDelegate::SubmitModelCache);
        });
        TDBGrid* grid = m_grid;
        connect(button, &QToolButton::clicked, grid,
                [grid] { SafeCall([grid] { grid->EditButtonClick(); }, grid); });
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* edit = editor->findChild<QLineEdit*>(QStringLiteral("edit")))
            edit->setText(index.data(Qt::EditRole).toString());
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    // An editor closed without a change writes nothing: writing would put
    // the record into edit.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // The editor may be a line edit itself or the box around one. An editor of another kind
        // has no text to compare and takes Qt's standard route.
        auto* edit = qobject_cast<QLineEdit*>(editor);
        if (!edit)
            edit = editor->findChild<QLineEdit*>(QStringLiteral("edit"));
        if (!edit) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        if (edit->text() != index.data(Qt::EditRole).toString())
            model->setData(index, edit->text(), Qt::EditRole);
    }

private:
    TDBGrid* m_grid;
};

class TDBGrid::GridView : public QTableView {
public:
    // Takes the address of the grid's m_self, not the grid, because the view is created as an
    // argument to the base constructor, before the grid's own constructor body runs. The grid's
    // destructor sets m_self to null, and from then on the filter and the key handler leave the
    // grid alone.
    explicit GridView(TDBGrid** grid) : m_grid(grid)
    {
        setMouseTracking(true);
        viewport()->setMouseTracking(true);
        horizontalHeader()->setMouseTracking(true);
        verticalHeader()->setMouseTracking(true);
        // Mouse events of a scroll area and its headers arrive at their viewports, so three
        // filters are needed to see presses on cells, titles and indicator.
        viewport()->installEventFilter(this);
        horizontalHeader()->viewport()->installEventFilter(this);
        verticalHeader()->viewport()->installEventFilter(this);
        // Keeps right presses coming as plain mouse events; the popup menu is opened from
        // TDBGrid::MouseDown.
        setContextMenuPolicy(Qt::PreventContextMenu);
        horizontalHeader()->setContextMenuPolicy(Qt::PreventContextMenu);
        // Rows share one fixed height, which RowHeight reports and VisibleRowCount divides by.
        verticalHeader()->setDefaultSectionSize(18);
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        verticalHeader()->setFixedWidth(12);
        horizontalHeader()->setHighlightSections(false);
        // Qt's selection is switched off because PaintCell works out the highlight from the
        // current record and the bookmark list.
        setSelectionMode(QAbstractItemView::NoSelection);
        setWordWrap(false);
    }

protected:
    // Sends mouse events from the three viewports to the grid's handlers. The result decides
    // whether Qt sees the event too: true swallows it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        TDBGrid* grid = *m_grid;
        if (!grid)
            return false;
        const QEvent::Type t = event->type();
        if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease && t != QEvent::MouseMove &&
            t != QEvent::MouseButtonDblClick)
            return false;
        auto* me = static_cast<QMouseEvent*>(event);
        // Positions are brought into the view's coordinates, so handlers get one system for cells
        // and headers. With the cell viewport at (12, 20), a press at (5, 3) inside it is reported
        // as (17, 23), which MouseCoord expects.
        const QPoint at = static_cast<QWidget*>(watched)->mapTo(this, me->position().toPoint());
        const bool onCells = watched == viewport();
        switch (t) {
            case QEvent::MouseMove:
                SafeCall([&] { grid->MouseMove(ShiftStateOf(me), at.x(), at.y()); }, grid);
                return false;
            case QEvent::MouseButtonPress:
                SafeCall([&] { grid->MouseDown(MouseButtonOf(me), ShiftStateOf(me), at.x(), at.y()); }, grid);
                // The grid moves the record itself; the header keeps its own
                // handling for sizing columns.
                return onCells || me->button() != Qt::LeftButton;
            case QEvent::MouseButtonRelease:
                SafeCall([&] { grid->MouseUp(MouseButtonOf(me), ShiftStateOf(me), at.x(), at.y()); }, grid);
                return onCells;
            case QEvent::MouseButtonDblClick:
                if (onCells) {
                    // The handler runs before the editor opens, so it sees the cell at rest.
                    // Double clicks on the headers go on to Qt.
                    SafeCall([&] { grid->DblClick(); }, grid);
                    if (grid->Options().Contains(dgEditing) && currentIndex().isValid())
                        edit(currentIndex());
                    return true;
                }
                return false;
            default:
                return false;
        }
    }

    // A key passes through fixed stages: KeyDown, KeyPress for printable text, the grid's own
    // keys, and last Qt's table handling. A stage that consumes the key ends the chain.
    void keyPressEvent(QKeyEvent* e) override
    {
        TDBGrid* grid = *m_grid;
        if (!grid) {
            QTableView::keyPressEvent(e);
            return;
        }
        TWordKey key = VirtualKeyOf(e->key());
        const TShiftState shift = ShiftOfKey(e);
        bool ok = SafeCall([&] { grid->KeyDown(key, shift); }, grid);
        // A handler consumes the key by setting it to zero. The second test is needed because a
        // key without a virtual code is zero from the start and must still go on to KeyPress and
        // Qt.
        if (!ok || (key == 0 && VirtualKeyOf(e->key()) != 0))
            return;
        QString text = e->text();
        if (!text.isEmpty() && text.at(0).isPrint()) {
            QChar ch = text.at(0);
            ok = SafeCall([&] { grid->KeyPress(ch); }, grid);
            if (!ok || ch.isNull())
                return;
            // A QKeyEvent's text is not changed in place; a replaced character travels on in a new
            // event with the same key and modifiers. If a handler turns a into A, the editor
            // opened by typing receives A.
            if (ch != text.at(0)) {
                QKeyEvent changed(e->type(), e->key(), e->modifiers(), QString(ch), e->isAutoRepeat(),
                                  e->count());
                QTableView::keyPressEvent(&changed);
                return;
            }
        }
        // The shift sets are compared for equality, so the key with Ctrl and Shift together does
        // not delete.
        if (key == 46 && shift == TShiftState(ssCtrl)) {
            SafeCall([&] { grid->DeleteWithConfirmation(); }, grid);
            return;
        }
        // Insert, Down on the last row and Tab out of the last cell add a
        // record when the grid and its dataset may (see GridAddsRecord).
        if (shift == TShiftState() && (key == 45 || key == 40 || key == 9) &&
            state() != QAbstractItemView::EditingState) {
            bool added = false;
            // When no record is added the key falls through to Qt, so Down and Tab still move the
            // cursor in the ordinary case.
            SafeCall([&] { added = grid->GridAddsRecord(key); }, grid);
            if (added)
                return;
        }
        // With an editor open this key goes to Qt and the record's state is left alone. With no
        // editor open it cancels the pending edit or insert of the whole record.
        if (key == 27 && state() != QAbstractItemView::EditingState) {
            if (TDataSet* ds = grid->DataSet(); ds && (ds->State() == dsEdit || ds->State() == dsInsert)) {
                SafeCall([&] { ds->Cancel(); }, grid);
                return;
            }
        }
        QTableView::keyPressEvent(e);
    }

private:
    TDBGrid** m_grid;
};

// ---- columns ----

TColumnTitle::TColumnTitle(std::function<void()> changed)
    : m_font(std::make_unique<TFont>()), m_changed(std::move(changed))
{
    m_font->OnChange = [this] {
        if (m_changed)
            m_changed();
    };
}

void TColumnTitle::SetCaption(const QString& caption)
{
    m_caption = caption;
    if (m_changed)
        m_changed();
}

TColumn::TColumn(TDBGrid* grid)
    : m_grid(grid),
      m_title(std::make_unique<TColumnTitle>([this] { m_grid->TitlesChanged(); })),
      m_font(std::make_unique<TFont>())
{
    m_font->OnChange = [this] { m_grid->Invalidate(); };
}

// The callbacks hold a raw pointer to this column and reach the grid through it, so they are cut
// before the title and fonts are destroyed.
TColumn::~TColumn()
{
    m_font->OnChange = nullptr;
    m_title->m_font->OnChange = nullptr;
    m_title->m_changed = nullptr;
}

// For changes that alter the mapping or the layout, such as field, width and visibility. Colour
// and font only need Invalidate, and title changes go to TitlesChanged.
void TColumn::Changed()
{
    m_grid->ColumnsChanged();
}

void TColumn::SetFieldName(const QString& name)
{
    m_fieldName = name;
    Changed();
}

// Looked up by name on each call and not kept, so the column survives a dataset that is closed,
// replaced or given new fields. Null without a dataset or a field name.
TField* TColumn::Field() const
{
    TDataSet* ds = m_grid->DataSet();
    return ds && !m_fieldName.isEmpty() ? ds->FindField(m_fieldName) : nullptr;
}

// Own caption first, then the field's display label, then the bare field name. A column on CUST_NO
// with no caption shows the field's label, and CUST_NO itself if the field can't be found.
QString TColumn::TitleText() const
{
    if (!m_title->Caption().isEmpty())
        return m_title->Caption();
    if (TField* f = Field())
        return f->DisplayLabel();
    return m_fieldName;
}

void TColumn::SetWidth(int width)
{
    m_width = width;
    Changed();
}

void TColumn::SetColor(TColor color)
{
    m_color = color;
    m_grid->Invalidate();
}

void TColumn::SetVisible(bool visible)
{
    m_visible = visible;
    Changed();
}

int TColumn::Index() const
{
    for (int i = 0; i < m_grid->Columns()->Count(); ++i)
        if (m_grid->Columns()->Items(i) == this)
            return i;
    return -1;
}

TDBGridColumns::~TDBGridColumns()
{
    qDeleteAll(m_items);
}

// Null for an index out of range; callers rely on this and test the result instead of the index.
TColumn* TDBGridColumns::Items(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

// The first Add to an automatic list throws the generated columns away: a grid showing five fields
// has one column afterwards, and pointers to the old five are dead. The list owns the new column;
// the caller gets a plain pointer to set up.
TColumn* TDBGridColumns::Add()
{
    if (m_state == TDBGridColumnsState::csDefault) {
        m_state = TDBGridColumnsState::csCustomized;
        m_grid->m_gridModel->BeginReset();
        qDeleteAll(m_items);
        m_items.clear();
        m_grid->m_gridModel->EndReset();
    }
    m_grid->m_gridModel->BeginReset();
    auto* c = new TColumn(m_grid);
    m_items << c;
    m_grid->m_gridModel->EndReset();
    m_grid->ColumnsChanged();
    return c;
}

// Ignores an index out of range. The state is not changed, so while it is csDefault the next
// DataReset generates the automatic columns again.
void TDBGridColumns::Delete(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    m_grid->m_gridModel->BeginReset();
    delete m_items.takeAt(index);
    m_grid->m_gridModel->EndReset();
    m_grid->ColumnsChanged();
}

void TDBGridColumns::Clear()
{
    m_grid->m_gridModel->BeginReset();
    qDeleteAll(m_items);
    m_items.clear();
    m_grid->m_gridModel->EndReset();
    m_grid->ColumnsChanged();
}

// Going to csDefault replaces the present columns with generated ones. Going to csCustomized keeps
// them as they are, as a starting point that a data reset no longer overwrites.
void TDBGridColumns::SetState(TDBGridColumnsState state)
{
    m_state = state;
    if (state == TDBGridColumnsState::csDefault) {
        m_grid->m_gridModel->BeginReset();
        RebuildColumns();
        m_grid->m_gridModel->EndReset();
        m_grid->ColumnsChanged();
    }
}

// Makes one column for each visible field, or none if the dataset is missing or closed. It sends
// no reset itself, so callers must put it between BeginReset and EndReset.
void TDBGridColumns::RebuildColumns()
{
    qDeleteAll(m_items);
    m_items.clear();
    TDataSet* ds = m_grid->DataSet();
    if (!ds || !ds->Active())
        return;
    const QFontMetrics fm(m_grid->Font()->ToQFont());
    for (TField* f : ds->Fields().List()) {
        if (!f->Visible())
            continue;
        auto* c = new TColumn(m_grid);
        // The members are set directly because the setters call ColumnsChanged, which would start
        // another reset inside the caller's.
        c->m_fieldName = f->FieldName();
        const int chars = qMax(f->DisplayWidth(), int(f->DisplayLabel().size()));
        // Wide enough for the longer of data and label, measured in zeros. With zeros 7 pixels
        // wide, a display width of 10 and the label Name give 10 * 7 + 4 = 74; a one-character
        // field would get 11 and is raised to 24.
        c->m_width = qMax(24, fm.horizontalAdvance(QLatin1Char('0')) * chars + 4);
        m_items << c;
    }
}

// ---- selected rows ----

bool TBookmarkList::CurrentRowSelected() const
{
    TDataSet* ds = m_grid->DataSet();
    return ds && ds->Active() && Find(ds->GetBookmark());
}

bool TBookmarkList::Find(const TBookmark& bookmark) const
{
    return !bookmark.isEmpty() && m_items.contains(bookmark);
}

// Adds or removes the dataset's current record, so the dataset must already stand on the wanted
// row. Asking for a state the record already has leaves the list unchanged.
void TBookmarkList::SetCurrentRowSelected(bool selected)
{
    TDataSet* ds = m_grid->DataSet();
    if (!ds || !ds->Active())
        return;
    const TBookmark b = ds->GetBookmark();
    if (b.isEmpty())
        return;
    const bool present = m_items.contains(b);
    if (selected && !present) {
        // The list is kept in dataset order, whatever the order of the clicks. With records 2, 5
        // and 9 selected, adding 7 stops at 9 and inserts at position 2.
        int at = 0;
        while (at < m_items.size() && ds->CompareBookmarks(m_items[at], b) < 0)
            ++at;
        m_items.insert(at, b);
    } else if (!selected && present) {
        m_items.removeAll(b);
    }
    m_grid->Invalidate();
}

void TBookmarkList::Clear()
{
    if (m_items.isEmpty())
        return;
    m_items.clear();
    m_grid->Invalidate();
}

// Deletes the selected records one by one. If a delete throws, the earlier ones stay deleted and
// the selection is already empty.
void TBookmarkList::Delete()
{
    TDataSet* ds = m_grid->DataSet();
    if (!ds)
        return;
    // Works on a copy and empties the list first, so it holds no bookmarks of deleted records when
    // the controls come back and repaint.
    const QList<TBookmark> items = m_items;
    m_items.clear();
    // Keeps bound controls from following each jump and delete. It must be matched by
    // EnableControls on both the normal path and the exception path.
    ds->DisableControls();
    try {
        // A bookmark that is no longer valid, for instance because its record has gone, is skipped
        // and the rest are still deleted.
        for (const TBookmark& b : items)
            if (ds->BookmarkValid(b)) {
                ds->GotoBookmark(b);
                ds->Delete();
            }
    } catch (...) {
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
}

// ---- the grid ----

TDBGrid::TDBGrid(TComponent* AOwner)
    : TWinControl(AOwner, new GridView(&m_self)),
      m_columns(std::make_unique<TDBGridColumns>(this)),
      m_selected(std::make_unique<TBookmarkList>(this)),
      m_font(std::make_unique<TFont>()),
      m_titleFont(std::make_unique<TFont>())
{
    // From here on the view's filter and key handler can reach the grid.
    m_self = this;
    m_options = {dgEditing,  dgTitles, dgIndicator,     dgColumnResize, dgColLines,
                 dgRowLines, dgTabs,   dgConfirmDelete, dgCancelOnExit};
    m_model = new TDataSetModel(this);
    m_gridModel = new GridModel(this, m_model);
    QTableView* v = View();
    // The model goes in before the connection to selectionModel below, because setModel gives the
    // view a new selection model and a connection to an earlier one would hear nothing.
    v->setModel(m_gridModel);
    v->setItemDelegate(new GridDelegate(this));
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { DataReset(); });
    connect(m_model, &TDataSetModel::currentRowChanged, this, [this](int row) { CurrentRowFollows(row); });
    connect(v->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                if (m_following || !current.isValid())
                    return;
                // After a reset the view picks its first cell by itself: the
                // record stays, the view follows it again.
                if (!previous.isValid()) {
                    // If the dataset stands on row 7 and the view has just picked row 0, the view
                    // is sent to row 7; treating row 0 as a user move would carry the record away.
                    const int row = m_model->CurrentRow();
                    if (row >= 0 && row != current.row()) {
                        m_following = true;
                        View()->setCurrentIndex(
                            m_gridModel->index(row, qBound(0, m_selectedCol, m_columns->Count() - 1)));
                        m_following = false;
                    }
                    return;
                }
                // The new column is stored before the event fires, so SelectedIndex and
                // SelectedField already give the new column inside OnColEnter.
                if (current.column() != m_selectedCol) {
                    m_selectedCol = current.column();
                    if (OnColEnter)
                        SafeCall([this] { OnColEnter(this); }, this);
                }
                MoveToRow(current.row());
            });
    m_font->OnChange = [this] {
        if (View())
            View()->setFont(m_font->ToQFont());
        Invalidate();
    };
    m_titleFont->OnChange = [this] {
        if (View())
            View()->horizontalHeader()->setFont(m_titleFont->ToQFont());
    };
    View()->setFont(m_font->ToQFont());
    ApplyOptions();
    SetBounds(0, 0, 320, 120);
}

// Teardown goes from the outside in. Input and font callbacks are cut first, then the view loses
// its model, then the model its data source. The columns go after that, since a reset from the
// model would still run DataReset, which uses them.
TDBGrid::~TDBGrid()
{
    m_self = nullptr;
    m_font->OnChange = nullptr;
    m_titleFont->OnChange = nullptr;
    if (QTableView* v = View())
        v->setModel(nullptr);
    m_model->SetDataSource(nullptr);
    m_columns.reset();
    SetPopupMenu(nullptr);
}

// Null when there is no widget, which is why callers test the result before use.
QTableView* TDBGrid::View() const
{
    return static_cast<QTableView*>(Widget());
}

TDataSource* TDBGrid::DataSource() const
{
    return m_model->DataSource();
}

// Moves the free notification from the old source to the new one, so Notification hears when the
// source in use is destroyed. Null disconnects the grid.
void TDBGrid::SetDataSource(TDataSource* source)
{
    if (TDataSource* old = m_model->DataSource())
        old->RemoveFreeNotification(this);
    if (source)
        source->FreeNotification(this);
    // The bookmarks belong to the old source's dataset and mean nothing in the next one.
    m_selected->m_items.clear();
    m_model->SetDataSource(source);
}

TDataSet* TDBGrid::DataSet() const
{
    TDataSource* s = m_model->DataSource();
    return s ? s->DataSet() : nullptr;
}

// Drops the pointers to a menu or data source that is being destroyed, so neither is used
// afterwards.
void TDBGrid::Notification(TComponent* component, TOperation operation)
{
    TWinControl::Notification(component, operation);
    if (operation != opRemove)
        return;
    if (component && component == m_popupMenu)
        m_popupMenu = nullptr;
    if (component && component == m_model->DataSource())
        m_model->SetDataSource(nullptr);
}

void TDBGrid::SetPopupMenu(TPopupMenu* menu)
{
    if (m_popupMenu)
        m_popupMenu->RemoveFreeNotification(this);
    m_popupMenu = menu;
    if (m_popupMenu)
        m_popupMenu->FreeNotification(this);
}

void TDBGrid::SetOptions(TDBGridOptions options)
{
    m_options = options;
    if (!options.Contains(dgMultiSelect))
        m_selected->m_items.clear();
    ApplyOptions();
}

// Pushes options and the read-only flag into the Qt widgets. It runs again after a change to
// either, and sets each property afresh instead of working out differences.
void TDBGrid::ApplyOptions()
{
    QTableView* v = View();
    if (!v)
        return;
    v->horizontalHeader()->setVisible(m_options.Contains(dgTitles));
    v->verticalHeader()->setVisible(m_options.Contains(dgIndicator));
    // QTableView has a single switch for grid lines, so either option turns on both directions.
    v->setShowGrid(m_options.Contains(dgColLines) || m_options.Contains(dgRowLines));
    v->horizontalHeader()->setSectionResizeMode(m_options.Contains(dgColumnResize) ? QHeaderView::Interactive
                                                                                   : QHeaderView::Fixed);
    v->setTabKeyNavigation(m_options.Contains(dgTabs));
    QAbstractItemView::EditTriggers triggers = QAbstractItemView::NoEditTriggers;
    // Double click is not among the triggers because GridView opens the editor for it after
    // DblClick has run.
    if (m_options.Contains(dgEditing) && !m_readOnly) {
        triggers = QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed;
        if (m_options.Contains(dgAlwaysShowEditor))
            triggers |= QAbstractItemView::SelectedClicked;
    }
    v->setEditTriggers(triggers);
    Invalidate();
}

void TDBGrid::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    ApplyOptions();
}

bool TDBGrid::TabStop() const
{
    return View() && (View()->focusPolicy() & Qt::TabFocus);
}

// ClickFocus leaves the grid out of the tab order but still lets a mouse click focus it.
void TDBGrid::SetTabStop(bool tabStop)
{
    if (View())
        View()->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

void TDBGrid::SetColor(TColor color)
{
    m_color = color;
    Invalidate();
}

int TDBGrid::SelectedIndex() const
{
    return m_selectedCol;
}

// An index out of range is ignored. The column is remembered even with no current row, and
// CurrentRowFollows applies it once there is one.
void TDBGrid::SetSelectedIndex(int index)
{
    if (index < 0 || index >= m_columns->Count())
        return;
    m_selectedCol = index;
    const int row = m_model->CurrentRow();
    if (row >= 0 && View()) {
        // The flag keeps the selection handler out, so setting the column from code neither fires
        // OnColEnter nor moves the record.
        m_following = true;
        View()->setCurrentIndex(m_gridModel->index(row, index));
        m_following = false;
    }
    Invalidate();
}

TField* TDBGrid::SelectedField() const
{
    TColumn* c = m_columns->Items(m_selectedCol);
    return c ? c->Field() : nullptr;
}

// Takes the first column that shows the field. A null field or one without a column leaves the
// selection as it was.
void TDBGrid::SetSelectedField(TField* field)
{
    for (int i = 0; field && i < m_columns->Count(); ++i)
        if (m_columns->Items(i)->Field() == field) {
            SetSelectedIndex(i);
            return;
        }
}

// Cells, titles and indicator are separate viewports, and each has to be told to repaint.
void TDBGrid::Invalidate()
{
    if (QTableView* v = View()) {
        v->viewport()->update();
        v->horizontalHeader()->viewport()->update();
        v->verticalHeader()->viewport()->update();
    }
}

// Brings the view in line with the column list: the reset remaps the fields, then widths and
// hidden flags are set again by position.
void TDBGrid::ColumnsChanged()
{
    QTableView* v = View();
    if (!v || !m_gridModel)
        return;
    m_gridModel->BeginReset();
    m_gridModel->EndReset();
    for (int i = 0; i < m_columns->Count(); ++i) {
        TColumn* c = m_columns->Items(i);
        v->setColumnWidth(i, c->Width());
        v->setColumnHidden(i, !c->Visible());
    }
    // A model reset clears the view's current index, so the cursor is put back on the dataset's
    // row.
    CurrentRowFollows(m_model->CurrentRow());
}

void TDBGrid::TitlesChanged()
{
    if (m_gridModel)
        m_gridModel->Titles();
    Invalidate();
}

// Automatic columns are generated again from the dataset's present fields. Customized ones stay,
// and the reset in ColumnsChanged looks their fields up afresh.
void TDBGrid::DataReset()
{
    if (m_columns->State() == TDBGridColumnsState::csDefault) {
        m_gridModel->BeginReset();
        m_columns->RebuildColumns();
        m_gridModel->EndReset();
    }
    ColumnsChanged();
}

// Moves the view's cursor to the dataset's row, keeping the selected column within the columns
// that exist. A row of -1 leaves the cursor alone but still updates the indicator.
void TDBGrid::CurrentRowFollows(int row)
{
    QTableView* v = View();
    if (!v)
        return;
    // Going from row 4 to row 7 gives 3. If either the old or the new row is missing, the distance
    // is 0.
    const int distance = m_lastRow >= 0 && row >= 0 ? row - m_lastRow : 0;
    m_lastRow = row;
    m_following = true;
    if (row >= 0 && m_columns->Count() > 0)
        v->setCurrentIndex(m_gridModel->index(row, qBound(0, m_selectedCol, m_columns->Count() - 1)));
    m_following = false;
    m_gridModel->Indicator();
    Scroll(distance);
}

// Reads the row from the model, not from Distance, so a call with 0 still brings the current
// record into view.
void TDBGrid::Scroll(int Distance)
{
    (void)Distance;
    const int row = m_model->CurrentRow();
    if (View() && row >= 0 && m_columns->Count() > 0)
        View()->scrollTo(m_gridModel->index(row, qBound(0, m_selectedCol, m_columns->Count() - 1)));
}

// Turns an absolute row into a relative dataset move: from row 3, a click on row 8 becomes
// MoveBy(5). The test against the current row makes a repeated call harmless and stops view and
// dataset from answering each other without end.
void TDBGrid::MoveToRow(int row)
{
    TDataSet* ds = DataSet();
    if (ds && ds->Active() && row != m_model->CurrentRow() && row >= 0 && row < ds->RecordCount())
        SafeCall([&] { ds->MoveBy(row - m_model->CurrentRow()); }, this);
}

int TDBGrid::RowHeight() const
{
    return View() ? View()->verticalHeader()->defaultSectionSize() : 18;
}

// Whole rows only: a viewport 100 pixels high with rows of 18 gives 5.
int TDBGrid::VisibleRowCount() const
{
    return View() ? View()->viewport()->height() / RowHeight() : 0;
}

// Takes view coordinates and gives a cell as the grid counts it: column 0 is the indicator and row
// 0 the titles when they are shown, and rows count from the first visible one. With both shown and
// row 10 at the top, the third data column on row 12 gives X = 3, Y = 12 - 10 + 1 = 3. A point
// outside the cells gives the default coordinate.
TGridCoord TDBGrid::MouseCoord(int X, int Y) const
{
    QTableView* v = View();
    TGridCoord c;
    if (!v)
        return c;
    const QRect vp = v->viewport()->geometry();
    const int ind = m_options.Contains(dgIndicator) ? 1 : 0;
    const int titles = m_options.Contains(dgTitles) ? 1 : 0;
    if (ind && X < vp.left() && X >= v->verticalHeader()->geometry().left())
        c.X = 0;
    else if (X >= vp.left()) {
        const int col = v->columnAt(X - vp.left());
        c.X = col < 0 ? -1 : col + ind;
    }
    if (titles && Y < vp.top() && Y >= v->horizontalHeader()->geometry().top())
        c.Y = 0;
    else if (Y >= vp.top()) {
        const int row = v->rowAt(Y - vp.top());
        // rowAt(0) is the first visible row, or -1 when there are no rows, which qMax turns into
        // 0.
        c.Y = row < 0 ? -1 : row - qMax(0, v->rowAt(0)) + titles;
    }
    if (c.X < 0 || c.Y < 0)
        return TGridCoord{};
    return c;
}

// The reverse of MouseCoord, with the same counting and also in view coordinates. Right and bottom
// are left plus width and top plus height, so they lie just past the cell.
TRect TDBGrid::CellRect(int ACol, int ARow) const
{
    QTableView* v = View();
    if (!v)
        return TRect{};
    const QRect vp = v->viewport()->geometry();
    const int ind = m_options.Contains(dgIndicator) ? 1 : 0;
    const int titles = m_options.Contains(dgTitles) ? 1 : 0;
    int left = 0, width = 0, top = 0, height = 0;
    if (ind && ACol == 0) {
        left = v->verticalHeader()->geometry().left();
        width = v->verticalHeader()->width();
    } else {
        const int col = ACol - ind;
        left = vp.left() + v->columnViewportPosition(col);
        width = v->columnWidth(col);
    }
    if (titles && ARow == 0) {
        top = v->horizontalHeader()->geometry().top();
        height = v->horizontalHeader()->height();
    } else {
        const int row = ARow - titles + qMax(0, v->rowAt(0));
        top = vp.top() + v->rowViewportPosition(row);
        height = v->rowHeight(row);
    }
    return TRect{left, top, left + width, top + height};
}

// Draws one cell: it sets up the canvas from the column, works out the state, picks the record to
// read and then calls the two drawing methods. Without a column or an open dataset it draws
// nothing.
void TDBGrid::PaintCell(QPainter* painter, const QRect& rect, int row, int column, bool focused)
{
    TColumn* col = m_columns->Items(column);
    TDataSet* ds = DataSet();
    if (!col || !ds || !ds->Active())
        return;
    TCanvas canvas(painter);
    canvas.Font().Assign(*col->Font());
    canvas.Brush().Color = col->Color();
    TGridDrawState state;
    const bool current = row == m_model->CurrentRow();
    if (current && (column == m_selectedCol || m_options.Contains(dgRowSelect)))
        state.Include(gdSelected);
    if (current && column == m_selectedCol && (focused || View()->hasFocus()))
        state.Include(gdFocused);
    // Fields give their text without a row argument, so the peek made for this row has to live
    // until both drawing calls are done. The row being edited gets no peek and is drawn from the
    // record as it stands in the dataset.
    std::unique_ptr<TDataSet::TRecordPeek> peek;
    const bool editingRow = current && (ds->State() == dsEdit || ds->State() == dsInsert);
    if (!editingRow) {
        if (row >= ds->RecordCount())
            return;
        peek = std::make_unique<TDataSet::TRecordPeek>(ds, row);
    }
    if (m_options.Contains(dgMultiSelect))
        for (const TBookmark& b : m_selected->m_items)
            if (ds->BookmarkRecNo(b) == row + 1) {
                state.Include(gdSelected);
                break;
            }
    // Comes after the multi-select loop, so current and marked rows get the same colours, and
    // replaces the column's own colours set above.
    if (state.Contains(gdSelected)) {
        canvas.Brush().Color = clHighlight;
        canvas.Font().SetColor(clHighlightText);
    }
    // Points to a local canvas, so it is valid only during the two drawing calls and is cleared on
    // both ways out.
    m_canvas = &canvas;
    m_drawingRecNo = row + 1;
    m_drawingCurrent = current;
    const TRect r = TRect::FromQRect(rect);
    try {
        // Default drawing comes first, so an OnDrawColumnCell handler paints over it and may draw
        // just the part it wants different.
        if (m_defaultDrawing)
            DefaultDrawColumnCell(r, column, col, state);
        DrawColumnCell(r, column, col, state);
    } catch (...) {
        m_canvas = nullptr;
        m_drawingRecNo = 0;
        // The exception ends here, because it must not travel through Qt's painting code.
        Application->HandleException(this);
        return;
    }
    m_canvas = nullptr;
    m_drawingRecNo = 0;
}

// Fills the cell and writes the field's text with the brush and font already in the canvas, which
// is why State is not looked at. A handler may call it while a cell is being drawn; at other times
// there is no canvas and it does nothing.
void TDBGrid::DefaultDrawColumnCell(const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State)
{
    (void)DataCol;
    (void)State;
    if (!m_canvas)
        return;
    m_canvas->FillRect(Rect);
    TField* f = Column ? Column->Field() : nullptr;
    if (!f)
        return;
    const QString text = f->DisplayText();
    const int y = Rect.Top + 2;
    // With a cell from 10 to 90 and text 30 wide, left alignment starts at 12, right at 90 - 3 -
    // 30 = 57 and centred at 10 + (80 - 30) / 2 = 35.
    int x = Rect.Left + 2;
    if (f->Alignment() == taRightJustify)
        x = Rect.Right - 3 - m_canvas->TextWidth(text);
    else if (f->Alignment() == taCenter)
        x = Rect.Left + (Rect.Width() - m_canvas->TextWidth(text)) / 2;
    m_canvas->TextRect(Rect, x, y, text);
}

void TDBGrid::DrawColumnCell(const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State)
{
    if (OnDrawColumnCell)
        OnDrawColumnCell(this, Rect, DataCol, Column, State);
}

// OnMouseDown fires for a press anywhere, titles and empty space included; the rest is for data
// cells.
void TDBGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseDown)
        OnMouseDown(this, Button, Shift, X, Y);
    const TGridCoord c = MouseCoord(X, Y);
    const int ind = m_options.Contains(dgIndicator) ? 1 : 0;
    const int titles = m_options.Contains(dgTitles) ? 1 : 0;
    if (c.X < ind || c.Y < titles)
        return;
    QTableView* v = View();
    const int row = c.Y - titles + qMax(0, v->rowAt(0));
    const int col = c.X - ind;
    // A right press opens the menu without moving the record, so the menu acts on the record that
    // was current before.
    if (Button == mbRight) {
        if (m_popupMenu) {
            m_popupMenu->SetPopupComponent(this);
            const QPoint global = v->mapToGlobal(QPoint(X, Y));
            m_popupMenu->Popup(global.x(), global.y());
        }
        return;
    }
    if (Button != mbLeft)
        return;
    v->setFocus(Qt::MouseFocusReason);
    const bool toggle = m_options.Contains(dgMultiSelect) && Shift.Contains(ssCtrl);
    if (m_options.Contains(dgMultiSelect) && !toggle)
        m_selected->Clear();
    // The index is set before m_selectedCol, because the selection handler compares with the old
    // column to decide on OnColEnter. The two lines after it cover the case where that handler
    // returned early; otherwise they change nothing.
    v->setCurrentIndex(m_gridModel->index(row, col));
    m_selectedCol = col;
    MoveToRow(row);
    // Must follow MoveToRow, since the bookmark list works on the dataset's current record.
    if (toggle)
        m_selected->SetCurrentRowSelected(!m_selected->CurrentRowSelected());
    if (m_options.Contains(dgAlwaysShowEditor) && v->currentIndex().isValid())
        v->edit(v->currentIndex());
}

// A title click is reported on release of the left button over the title row. With the indicator
// shown, X = 3 means column 2; the corner above the indicator is not a title.
void TDBGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (OnMouseUp)
        OnMouseUp(this, Button, Shift, X, Y);
    const TGridCoord c = MouseCoord(X, Y);
    const int ind = m_options.Contains(dgIndicator) ? 1 : 0;
    if (Button == mbLeft && m_options.Contains(dgTitles) && c.Y == 0 && c.X >= ind && OnTitleClick)
        if (TColumn* col = m_columns->Items(c.X - ind))
            OnTitleClick(col);
}

void TDBGrid::MouseMove(TShiftState Shift, int X, int Y)
{
    if (OnMouseMove)
        OnMouseMove(this, Shift, X, Y);
}

void TDBGrid::KeyDown(TWordKey& Key, TShiftState Shift)
{
    if (OnKeyDown)
        OnKeyDown(this, Key, Shift);
}

// Adding records needs a writable grid with dgEditing, a data source with AutoEdit, and an open
// dataset that can be modified.
bool TDBGrid::CanAddRecords() const
{
    TDataSource* source = DataSource();
    TDataSet* ds = DataSet();
    return !m_readOnly && m_options.Contains(dgEditing) && source && source->AutoEdit() && ds && ds->Active() &&
           ds->CanModify();
}

// Returns true only when a record was added, which tells the view to swallow the key.
bool TDBGrid::GridAddsRecord(TWordKey Key)
{
    if (!CanAddRecords())
        return false;
    TDataSet* ds = DataSet();
    // Only from a record at rest: a pending insert or edit is neither posted
    // nor doubled by these keys.
    if (ds->State() != dsBrowse)
        return false;
    if (Key == 45) {
        ds->Insert();
        return true;
    }
    // Tab counts only when it moves between cells and the cursor is in the last column.
    if (Key == 9 && (!m_options.Contains(dgTabs) || SelectedIndex() != m_columns->Count() - 1))
        return false;
    if (Key != 40 && Key != 9)
        return false;
    // Finds out whether this is the last record by stepping forward: Eof after Next means there
    // was nothing more. On record 2 of 3 it goes to 3, finds no Eof, steps back to 2 and gives the
    // key to Qt. An empty dataset counts as being at the end.
    bool ultimo = ds->IsEmpty();
    if (!ultimo) {
        // Hides the trial step from bound controls. They are enabled again before Append, so the
        // new record is shown.
        ds->DisableControls();
        try {
            ds->Next();
            ultimo = ds->Eof();
            if (!ultimo)
                ds->Prior();
        } catch (...) {
            ds->EnableControls();
            throw;
        }
        ds->EnableControls();
    }
    if (!ultimo)
        return false;
    ds->Append();
    // After Tab the cursor goes on in the first column of the new record; after Down it keeps its
    // column.
    if (Key == 9)
        SetSelectedIndex(0);
    return true;
}

void TDBGrid::KeyPress(QChar& Key)
{
    if (OnKeyPress)
        OnKeyPress(this, Key);
}

void TDBGrid::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void TDBGrid::EditButtonClick()
{
    if (OnEditButtonClick)
        OnEditButtonClick(this);
}

// Does nothing without a record to delete or the right to change it. The question is asked only
// with dgConfirmDelete set, and any answer but OK keeps the record.
void TDBGrid::DeleteWithConfirmation()
{
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty() || m_readOnly || !ds->CanModify())
        return;
    if (m_options.Contains(dgConfirmDelete) &&
        MessageDlg(QStringLiteral("Delete record?"), mtConfirmation, {mbOK, mbCancel}) != mrOk)
        return;
    ds->Delete();
}
