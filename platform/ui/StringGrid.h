#pragma once
// TStringGrid: a grid of text cells over a QTableWidget it owns.
//
// Cells are addressed (column, row) from 0, as the platform does. With
// FixedRows 1 (the default) row 0 is the fixed title row: it shows as the
// grid's header, never scrolls and is not edited; rows 1.. are the data
// rows. FixedRows 0 makes every row a data row. Column widths are in pixels.
//
// Each column can be made read-only (ColumnEditable) and unselectable
// (ColumnSelectable): its cells then neither take the current cell nor
// start an editor. TopRow is the first data row shown at the top of the
// scrolled area; setting it scrolls that row to the top. EndEdit commits an
// open cell editor into its cell (as moving the focus away does), so code
// that reads Cells afterwards sees what the user typed.
//
// OnSetEditText runs after the user changed a cell (not for Cells writes).

#include <QList>
#include <QString>

#include <functional>

#include "platform/ui/Controls.h"

class QTableWidget;

class TStringGrid : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(int ColCount READ ColCount WRITE SetColCount)
    Q_PROPERTY(int RowCount READ RowCount WRITE SetRowCount)
    Q_PROPERTY(int FixedRows READ FixedRows WRITE SetFixedRows)
    Q_PROPERTY(int TopRow READ TopRow WRITE SetTopRow)
public:
    explicit TStringGrid(TComponent* AOwner);
    ~TStringGrid() override;

    int ColCount() const;
    void SetColCount(int count);
    // Rows counted with the fixed row.
    int RowCount() const;
    void SetRowCount(int count);
    int FixedRows() const { return m_fixedRows; }
    // 0 or 1.
    void SetFixedRows(int rows);

    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);
    int ColWidths(int col) const;
    void SetColWidths(int col, int width);

    bool ColumnEditable(int col) const;
    void SetColumnEditable(int col, bool editable);
    bool ColumnSelectable(int col) const;
    void SetColumnSelectable(int col, bool selectable);

    // The current cell; -1 when there is none.
    int Col() const;
    int Row() const;
    // Makes (col, row) current; false when that cell cannot be selected.
    bool SelectCell(int col, int row);

    int TopRow() const;
    void SetTopRow(int row);

    // Opens the editor on the current cell (when its column is editable).
    bool EditCurrentCell();
    bool Editing() const;
    void EndEdit();

    QTableWidget* Table() const;

    std::function<void(TStringGrid* Sender, int col, int row, const QString& value)> OnSetEditText;

private:
    void ApplyFlags(int col);
    int ToTableRow(int row) const { return row - m_fixedRows; }

    int m_fixedRows = 1;
    QList<bool> m_editable;
    QList<bool> m_selectable;
    bool m_filling = false;
};
