/*
 * Keeps a grid of equally sized cells, draws it and moves its current cell by mouse, keyboard or
 * property. Moves meet in MoveColRow, which checks the range, asks SelectCell and only then stores
 * the new position; FocusCell adds the Click. Changes to the counts bypass SelectCell and pull the
 * current cell back into range through clampCurrent. CellRect and MouseToCell use the same cell
 * pitch (size plus line width), so drawing and hit testing have to be changed together.
 */
#include "platform/ui/CustomGrid.h"

#include <QWidget>

#include <algorithm>

TCustomGrid::TCustomGrid(TComponent* AOwner) : TCustomControl(AOwner)
{
    SetColor(clWindow);
    SetTabStop(true);
    SetBounds(0, 0, 320, 120);
}

TCustomGrid::~TCustomGrid() = default;

void TCustomGrid::SetColCount(int count)
{
    // At least one column stays, and at least one that is not fixed. With one fixed column, a
    // count of 1 lowers m_fixedCols to 0 and the current column becomes 0.
    if (count < 1)
        count = 1;
    if (m_fixedCols >= count)
        m_fixedCols = count - 1;
    m_colCount = count;
    clampCurrent();
    Invalidate();
}

void TCustomGrid::SetRowCount(int count)
{
    if (count < 1)
        count = 1;
    if (m_fixedRows >= count)
        m_fixedRows = count - 1;
    m_rowCount = count;
    clampCurrent();
    Invalidate();
}

void TCustomGrid::SetFixedCols(int count)
{
    // The fixed count must stay below the column count; otherwise clampCurrent would call
    // std::clamp with a lower bound above the upper one, which is undefined.
    if (count < 0 || count >= m_colCount)
        throw EInvalidGridOperation(QStringLiteral("Fixed column count must be less than column count"));
    m_fixedCols = count;
    clampCurrent();
    Invalidate();
}

void TCustomGrid::SetFixedRows(int count)
{
    if (count < 0 || count >= m_rowCount)
        throw EInvalidGridOperation(QStringLiteral("Fixed row count must be less than row count"));
    m_fixedRows = count;
    clampCurrent();
    Invalidate();
}

void TCustomGrid::SetDefaultColWidth(int width)
{
    m_defaultColWidth = std::max(0, width);
    Invalidate();
}

void TCustomGrid::SetDefaultRowHeight(int height)
{
    m_defaultRowHeight = std::max(0, height);
    Invalidate();
}

void TCustomGrid::SetGridLineWidth(int width)
{
    m_gridLineWidth = std::max(0, width);
    Invalidate();
}

void TCustomGrid::SetOptions(TGridOptions options)
{
    m_options = options;
    Invalidate();
}

// Moves the current cell to the nearest allowed one without asking SelectCell and without a Click.
void TCustomGrid::clampCurrent()
{
    m_col = std::clamp(m_col, m_fixedCols, m_colCount - 1);
    m_row = std::clamp(m_row, m_fixedRows, m_rowCount - 1);
}

void TCustomGrid::SetCol(int col)
{
    // Setting the present column does nothing, not even a Click. A fixed or missing column raises
    // EInvalidGridOperation in MoveColRow.
    if (col != m_col)
        FocusCell(col, m_row);
}

void TCustomGrid::SetRow(int row)
{
    if (row != m_row)
        FocusCell(m_col, row);
}

TRect TCustomGrid::CellRect(int ACol, int ARow) const
{
    if (ACol < 0 || ARow < 0 || ACol >= m_colCount || ARow >= m_rowCount)
        return {};
    // With the default sizes, cell (2, 1) starts at 2 * 65 = 130 and 1 * 25 = 25 and ends at 194
    // and 49; the pixel left over in each direction is the grid line.
    const int left = ACol * (m_defaultColWidth + m_gridLineWidth);
    const int top = ARow * (m_defaultRowHeight + m_gridLineWidth);
    return {left, top, left + m_defaultColWidth, top + m_defaultRowHeight};
}

void TCustomGrid::MouseToCell(int x, int y, int& ACol, int& ARow) const
{
    ACol = -1;
    ARow = -1;
    const int w = m_defaultColWidth + m_gridLineWidth;
    const int h = m_defaultRowHeight + m_gridLineWidth;
    // The test for a zero pitch also guards the divisions below, as cell size and line width may
    // both be 0.
    if (x < 0 || y < 0 || w <= 0 || h <= 0)
        return;
    // A grid line counts as part of the cell before it: at a pitch of 65, x = 129 gives column 1
    // and x = 130 gives column 2.
    const int c = x / w;
    const int r = y / h;
    if (c < m_colCount && r < m_rowCount) {
        ACol = c;
        ARow = r;
    }
}

bool TCustomGrid::SelectCell(int ACol, int ARow)
{
    bool canSelect = true;
    if (OnSelectCell)
        OnSelectCell(this, ACol, ARow, canSelect);
    return canSelect;
}

void TCustomGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState)
{
    if (OnDrawCell)
        OnDrawCell(this, ACol, ARow, ARect, AState);
}

bool TCustomGrid::MoveColRow(int ACol, int ARow)
{
    if (ACol < m_fixedCols || ARow < m_fixedRows || ACol >= m_colCount || ARow >= m_rowCount)
        throw EInvalidGridOperation(QStringLiteral("Grid index out of range"));
    // Staying on the same cell succeeds without asking SelectCell or repainting.
    if (ACol == m_col && ARow == m_row)
        return true;
    if (!SelectCell(ACol, ARow))
        return false;
    m_col = ACol;
    m_row = ARow;
    Invalidate();
    return true;
}

void TCustomGrid::FocusCell(int ACol, int ARow)
{
    // The result is ignored on purpose of the Click, which follows a refused move too; an
    // exception from the move skips it.
    MoveColRow(ACol, ARow);
    Click();
}

void TCustomGrid::Paint()
{
    TCanvas* canvas = Canvas();
    const int width = ClientWidth();
    const int height = ClientHeight();
    canvas->Brush().Style = bsSolid;
    canvas->Brush().Color = clSilver;
    // The silver ground shows through between the cells as grid lines and also fills the area
    // beyond the last cell.
    canvas->FillRect(Rect(0, 0, width, height));
    const bool focused = Focused();
    for (int r = 0; r < m_rowCount; ++r) {
        for (int c = 0; c < m_colCount; ++c) {
            const TRect where = CellRect(c, r);
            if (where.Left >= width || where.Top >= height)
                continue;
            TGridDrawState state;
            const bool fixed = c < m_fixedCols || r < m_fixedRows;
            if (fixed)
                state.Include(gdFixed);
            else if (c == m_col && r == m_row) {
                state.Include(gdSelected);
                if (focused)
                    state.Include(gdFocused);
            }
            // Font, brush and pen are set anew for each cell, because DrawCell may have changed
            // them for the one before.
            canvas->Font().Assign(*Font());
            canvas->Brush().Style = bsSolid;
            canvas->Pen().Color = clBlack;
            canvas->Pen().Width = 1;
            canvas->Pen().Style = psSolid;
            if (fixed) {
                canvas->Brush().Color = clBtnFace;
            } else if (state.Contains(gdSelected) &&
                       (!state.Contains(gdFocused) || m_options.Contains(goDrawFocusSelected) ||
                        m_options.Contains(goRowSelect))) {
                canvas->Brush().Color = clHighlight;
                canvas->Font().SetColor(clHighlightText);
            } else {
                canvas->Brush().Color = Color();
            }
            canvas->FillRect(where);
            DrawCell(c, r, where, state);
            if (state.Contains(gdFocused) && !m_options.Contains(goDrawFocusSelected))
                canvas->DrawFocusRect(where);
        }
    }
}

void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft) {
        if (Widget() && !Focused() && TabStop())
            SetFocus();
        int c = -1;
        int r = -1;
        MouseToCell(x, y, c, r);
        // Off the cells both values are -1, which is below any fixed count, so such a click moves
        // nothing and starts no selection.
        if (c >= m_fixedCols && r >= m_fixedRows) {
            MoveColRow(c, r);
            // Set after a refused move as well, so the release still clicks; an exception from
            // MoveColRow leaves it unset.
            m_selecting = true;
        }
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void TCustomGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    // Read before OnMouseUp runs and the flag is cleared, so Click comes last. The place of the
    // release is not checked.
    const bool clicked = m_selecting && button == mbLeft;
    if (button == mbLeft)
        m_selecting = false;
    TCustomControl::MouseUp(button, shift, x, y);
    if (clicked)
        Click();
}

bool TCustomGrid::KeyDown(TWordKey& key, TShiftState shift)
{
    // OnKeyDown comes first and may take the key by setting it to 0, or replace it: the switch
    // below sees the changed code.
    if (TCustomControl::KeyDown(key, shift))
        return true;
    int c = m_col;
    int r = m_row;
    switch (key) {
        case VK_LEFT:
            --c;
            break;
        case VK_RIGHT:
            ++c;
            break;
        case VK_UP:
            --r;
            break;
        case VK_DOWN:
            ++r;
            break;
        default:
            return false;
    }
    // An arrow key at the edge of the movable cells neither moves nor clicks, but still counts as
    // taken and does not go on to the parent.
    if (c >= m_fixedCols && c < m_colCount && r >= m_fixedRows && r < m_rowCount)
        FocusCell(c, r);
    return true;
}
