#pragma once
// TCustomGrid: the base of the grids that draw their cells themselves. It
// is a custom control (CustomControl.h) with ColCount columns and RowCount
// rows, the first FixedCols columns and FixedRows rows fixed (headings that
// are never current), every column DefaultColWidth wide and every row
// DefaultRowHeight high, separated by grid lines GridLineWidth wide. Cell
// (c, r) covers CellRect(c, r): left c * (DefaultColWidth + GridLineWidth),
// top r * (DefaultRowHeight + GridLineWidth), Right and Bottom exclusive.
// The grid does not scroll: cells beyond the control are not drawn.
//
// The current cell (Col, Row) is always a cell that is not fixed. Moving it
// goes through SelectCell, which may refuse (the default asks
// OnSelectCell); a refused move leaves the current cell where it was.
// Setting Col or Row, a left click on a cell and the arrow keys move it and
// then Click (OnClick), also when the move was refused, as the platform's
// grids do; MoveColRow moves it without clicking.
//
// Painting: each visible cell, row by row, gets its brush (clBtnFace for a
// fixed cell; clHighlight with the font in clHighlightText for the current
// cell when goDrawFocusSelected is on or the grid has no focus; Color
// otherwise), is filled with it and goes to DrawCell with its rectangle and
// state (gdFixed, gdSelected for the current cell, gdFocused when that cell
// has the focus); the default DrawCell fires OnDrawCell. A focused current
// cell without goDrawFocusSelected then gets the focus rectangle. The grid
// lines are clSilver.

#include <functional>

#include "platform/core/FlagSet.h"
#include "platform/ui/CustomControl.h"

enum class TGridOption {
    goFixedVertLine,
    goFixedHorzLine,
    goVertLine,
    goHorzLine,
    goRangeSelect,
    goDrawFocusSelected,
    goRowSizing,
    goColSizing,
    goRowMoving,
    goColMoving,
    goEditing,
    goTabs,
    goRowSelect,
    goAlwaysShowEditor,
    goThumbTracking
};
using TGridOptions = TFlagSet<TGridOption>;
using enum TGridOption;

enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
using enum TScrollStyle;

using TDrawCellEvent =
    std::function<void(TComponent* Sender, int ACol, int ARow, const TRect& Rect, TGridDrawState State)>;
using TSelectCellEvent = std::function<void(TComponent* Sender, int ACol, int ARow, bool& CanSelect)>;

class TCustomGrid : public TCustomControl {
    Q_OBJECT
    Q_PROPERTY(int ColCount READ ColCount WRITE SetColCount)
    Q_PROPERTY(int RowCount READ RowCount WRITE SetRowCount)
    Q_PROPERTY(int FixedCols READ FixedCols WRITE SetFixedCols)
    Q_PROPERTY(int FixedRows READ FixedRows WRITE SetFixedRows)
    Q_PROPERTY(int DefaultColWidth READ DefaultColWidth WRITE SetDefaultColWidth)
    Q_PROPERTY(int DefaultRowHeight READ DefaultRowHeight WRITE SetDefaultRowHeight)
    Q_PROPERTY(int GridLineWidth READ GridLineWidth WRITE SetGridLineWidth)
    Q_PROPERTY(int Col READ Col WRITE SetCol)
    Q_PROPERTY(int Row READ Row WRITE SetRow)
public:
    explicit TCustomGrid(TComponent* AOwner);
    ~TCustomGrid() override;

    int ColCount() const { return m_colCount; }
    void SetColCount(int count);
    int RowCount() const { return m_rowCount; }
    void SetRowCount(int count);
    // Raise EInvalidGridOperation when not below the column or row count.
    int FixedCols() const { return m_fixedCols; }
    void SetFixedCols(int count);
    int FixedRows() const { return m_fixedRows; }
    void SetFixedRows(int count);
    int DefaultColWidth() const { return m_defaultColWidth; }
    void SetDefaultColWidth(int width);
    int DefaultRowHeight() const { return m_defaultRowHeight; }
    void SetDefaultRowHeight(int height);
    int GridLineWidth() const { return m_gridLineWidth; }
    void SetGridLineWidth(int width);
    TGridOptions Options() const { return m_options; }
    void SetOptions(TGridOptions options);
    TScrollStyle ScrollBars() const { return m_scrollBars; }
    void SetScrollBars(TScrollStyle style) { m_scrollBars = style; }

    int Col() const { return m_col; }
    void SetCol(int col);
    int Row() const { return m_row; }
    void SetRow(int row);

    TRect CellRect(int ACol, int ARow) const;
    // The cell under a point of the control; -1 and -1 off the cells.
    void MouseToCell(int x, int y, int& ACol, int& ARow) const;

    TDrawCellEvent OnDrawCell;
    TSelectCellEvent OnSelectCell;

protected:
    virtual bool SelectCell(int ACol, int ARow);
    virtual void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState);
    // Moves the current cell through SelectCell, without Click; true when it
    // moved (or was there already).
    bool MoveColRow(int ACol, int ARow);
    // Moves through MoveColRow, then clicks.
    void FocusCell(int ACol, int ARow);

    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    bool KeyDown(TWordKey& key, TShiftState shift) override;
    void FocusIn() override { Invalidate(); }
    void FocusOut() override { Invalidate(); }

private:
    void clampCurrent();

    int m_colCount = 5;
    int m_rowCount = 5;
    int m_fixedCols = 1;
    int m_fixedRows = 1;
    int m_defaultColWidth = 64;
    int m_defaultRowHeight = 24;
    int m_gridLineWidth = 1;
    TGridOptions m_options{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
    TScrollStyle m_scrollBars = ssBoth;
    int m_col = 1;
    int m_row = 1;
    bool m_selecting = false;
};

OSTRAK_EXCEPTION(EInvalidGridOperation, Exception);
