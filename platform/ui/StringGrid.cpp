/*
 * Keeps a grid of text cells in a QTableWidget, with the optional title row stored in the
 * horizontal header instead of the table. Callers' row numbers include that title row, so methods
 * add or subtract m_fixedRows to convert. The per-column settings in m_editable and m_selectable
 * become item flags in ApplyFlags, which has to run again when cells are added. m_filling marks
 * changes made by the code, so that the itemChanged handler passes over them.
 */
#include "platform/ui/StringGrid.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

#include "platform/core/Exceptions.h"
#include "platform/ui/Forms.h"

namespace {

// The table with its editor commit reachable.
class TGridTable : public QTableWidget {
public:
    using QTableWidget::QTableWidget;
    // commitData has to come before closeEditor, which by itself would discard what was typed.
    // NoHint keeps the view from opening an editor on another cell.
    void CommitEditor()
    {
        if (state() != QAbstractItemView::EditingState)
            return;
        if (QWidget* editor = indexWidget(currentIndex())) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
};

TGridTable* GridOf(const TStringGrid* g)
{
    return static_cast<TGridTable*>(g->Widget());
}

}  // namespace

TStringGrid::TStringGrid(TComponent* AOwner) : TWinControl(AOwner, new TGridTable)
{
    QTableWidget* t = Table();
    t->verticalHeader()->hide();
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setSelectionBehavior(QAbstractItemView::SelectItems);
    t->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                       QAbstractItemView::AnyKeyPressed);
    t->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    t->horizontalHeader()->setSectionsClickable(false);
    t->horizontalHeader()->setHighlightSections(false);
    // Columns come first, since SetRowCount creates cells for the columns that exist at that time.
    SetColCount(5);
    SetRowCount(5);
    QObject::connect(t, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_filling || !OnSetEditText)
            return;
        // With the title row on, table row 0 is reported as row 1. The values are copied out first
        // because the handler may change the grid, even this item.
        const int col = item->column();
        const int row = item->row() + m_fixedRows;
        const QString text = item->text();
        SafeCall([&] { OnSetEditText(this, col, row, text); }, this);
    });
    SetBounds(0, 0, 320, 120);
}

TStringGrid::~TStringGrid() = default;

QTableWidget* TStringGrid::Table() const
{
    return GridOf(this);
}

int TStringGrid::ColCount() const
{
    return Table()->columnCount();
}

// Shrinking forgets the settings of the dropped columns: going from 5 to 3 and back to 5 leaves
// columns 3 and 4 editable and selectable again. New columns get a header item, which SetFixedRows
// and SetCells rely on, but no cells; SetCells makes those on demand.
void TStringGrid::SetColCount(int count)
{
    count = qMax(0, count);
    const int old = ColCount();
    Table()->setColumnCount(count);
    m_editable.resize(count);
    m_selectable.resize(count);
    for (int c = old; c < count; ++c) {
        m_editable[c] = true;
        m_selectable[c] = true;
        Table()->setHorizontalHeaderItem(c, new QTableWidgetItem);
        ApplyFlags(c);
    }
}

int TStringGrid::RowCount() const
{
    return Table()->rowCount() + m_fixedRows;
}

void TStringGrid::SetRowCount(int count)
{
    const int old = Table()->rowCount();
    // With the title row on, a count of 5 gives 4 table rows; 0 and 1 both give none, and
    // RowCount() is then 1.
    const int rows = qMax(0, count - m_fixedRows);
    Table()->setRowCount(rows);
    m_filling = true;
    for (int r = old; r < rows; ++r)
        for (int c = 0; c < ColCount(); ++c)
            if (!Table()->item(r, c))
                Table()->setItem(r, c, new QTableWidgetItem);
    m_filling = false;
    for (int c = 0; c < ColCount(); ++c)
        ApplyFlags(c);
}

void TStringGrid::SetFixedRows(int rows)
{
    rows = qBound(0, rows, 1);
    if (rows == m_fixedRows)
        return;
    // Cells() picks header or table by m_fixedRows, so total and titles are read before it
    // changes. With 5 rows in all, turning the title row off takes the table from 4 rows to 5, and
    // turning it on goes back to 4.
    const int total = RowCount();
    QStringList titles;
    for (int c = 0; c < ColCount(); ++c)
        titles << Cells(c, 0);
    m_fixedRows = rows;
    Table()->horizontalHeader()->setVisible(rows == 1);
    if (rows == 1) {
        // The first data row becomes the title row.
        for (int c = 0; c < ColCount(); ++c)
            Table()->horizontalHeaderItem(c)->setText(titles.value(c));
        Table()->removeRow(0);
    } else {
        Table()->insertRow(0);
        m_filling = true;
        for (int c = 0; c < ColCount(); ++c)
            Table()->setItem(0, c, new QTableWidgetItem(titles.value(c)));
        m_filling = false;
    }
    // SetRowCount works out the table rows from the new m_fixedRows and gives an inserted row its
    // column flags.
    SetRowCount(total);
}

QString TStringGrid::Cells(int col, int row) const
{
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
        return QString();
    if (row < m_fixedRows) {
        const QTableWidgetItem* h = Table()->horizontalHeaderItem(col);
        return h ? h->text() : QString();
    }
    const QTableWidgetItem* item = Table()->item(ToTableRow(row), col);
    return item ? item->text() : QString();
}

void TStringGrid::SetCells(int col, int row, const QString& text)
{
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
        throw EInvalidOperation(QStringLiteral("Grid index out of range"));
    if (row < m_fixedRows) {
        Table()->horizontalHeaderItem(col)->setText(text);
        return;
    }
    m_filling = true;
    QTableWidgetItem* item = Table()->item(ToTableRow(row), col);
    if (!item) {
        item = new QTableWidgetItem;
        Table()->setItem(ToTableRow(row), col, item);
        ApplyFlags(col);
    }
    item->setText(text);
    m_filling = false;
}

int TStringGrid::ColWidths(int col) const
{
    return Table()->columnWidth(col);
}

void TStringGrid::SetColWidths(int col, int width)
{
    Table()->setColumnWidth(col, width);
}

bool TStringGrid::ColumnEditable(int col) const
{
    return m_editable.value(col, false);
}

void TStringGrid::SetColumnEditable(int col, bool editable)
{
    if (col < 0 || col >= ColCount())
        return;
    m_editable[col] = editable;
    ApplyFlags(col);
}

bool TStringGrid::ColumnSelectable(int col) const
{
    return m_selectable.value(col, false);
}

void TStringGrid::SetColumnSelectable(int col, bool selectable)
{
    if (col < 0 || col >= ColCount())
        return;
    m_selectable[col] = selectable;
    ApplyFlags(col);
}

// A column that is not selectable is not editable either, whatever m_editable says; that entry is
// kept for when the column becomes selectable again.
void TStringGrid::ApplyFlags(int col)
{
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (m_selectable.value(col)) {
        flags |= Qt::ItemIsSelectable;
        if (m_editable.value(col))
            flags |= Qt::ItemIsEditable;
    }
    // setFlags raises itemChanged. The old value is put back instead of false, because SetCells
    // calls this while filling and still has its own text to set.
    const bool was = m_filling;
    m_filling = true;
    for (int r = 0; r < Table()->rowCount(); ++r)
        if (QTableWidgetItem* item = Table()->item(r, col))
            item->setFlags(flags);
    m_filling = was;
}

int TStringGrid::Col() const
{
    return Table()->currentColumn();
}

int TStringGrid::Row() const
{
    const int r = Table()->currentRow();
    // Without this check, no current cell (-1) would come out as 0, the title row.
    return r < 0 ? -1 : r + m_fixedRows;
}

bool TStringGrid::SelectCell(int col, int row)
{
    if (col < 0 || col >= ColCount() || row < m_fixedRows || row >= RowCount() || !ColumnSelectable(col))
        return false;
    Table()->setCurrentCell(ToTableRow(row), col);
    return true;
}

int TStringGrid::TopRow() const
{
    // rowAt(0) is the row at the top edge of the viewport, or -1 if there is none. The scroll bar
    // then serves, as ScrollPerItem makes its value count rows and not pixels.
    const int r = Table()->rowAt(0);
    if (r >= 0)
        return r + m_fixedRows;
    return Table()->verticalScrollBar()->value() + m_fixedRows;
}

void TStringGrid::SetTopRow(int row)
{
    const int r = ToTableRow(row);
    if (r < 0 || r >= Table()->rowCount())
        return;
    Table()->verticalScrollBar()->setValue(r);
}

bool TStringGrid::EditCurrentCell()
{
    QTableWidgetItem* item = Table()->currentItem();
    if (!item || !(item->flags() & Qt::ItemIsEditable))
        return false;
    Table()->editItem(item);
    // editItem returns nothing, so the view's state tells whether an editor opened.
    return Editing();
}

bool TStringGrid::Editing() const
{
    return GridOf(this)->IsEditing();
}

void TStringGrid::EndEdit()
{
    GridOf(this)->CommitEditor();
}
