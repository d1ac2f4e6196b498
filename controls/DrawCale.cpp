/*
 * Lays out one month on a seven-by-seven grid and draws day numbers, headings and pasted marks.
 * FDate holds the date; UpdateCalendar derives FMonthOffset from it and from FStartOfWeek, and
 * GetCellText turns that offset into the text that painting, selection, clicks and FindDay rely
 * on. Code that changes FDate or FStartOfWeek must therefore call UpdateCalendar before a cell is
 * read. Pasted marks get their pixel position when pasted and either go straight to the canvas or
 * wait in FMarks for the next Paint.
 */
#include "controls/DrawCale.h"

#include <QPixmap>

#include "platform/core/SysUtils.h"

TDrawCalendar::TDrawCalendar(TComponent* AOwner)
    : TCustomGrid(AOwner),
      FHeaderFont(std::make_unique<TFont>()),
      FTextFont(std::make_unique<TFont>()),
      FDateFont(std::make_unique<TFont>())
{
    // The array has no initial value of its own, so without this fill the columns would start with
    // undefined tints.
    FColColors.fill(clNone);
    FHeaderFont->SetSize(12);
    FDateFont->SetColor(clRed);
    FDateFont->SetName(QStringLiteral("Times New Roman"));
    FTextFont->SetColor(clBlue);
    // The handlers are attached after the fonts have their starting values, so the setup above
    // does not trigger repaints.
    for (TFont* f : {FHeaderFont.get(), FTextFont.get(), FDateFont.get()})
        f->OnChange = [this] { Invalidate(); };
    SetFixedCols(0);
    SetFixedRows(1);
    SetColCount(7);
    SetRowCount(7);
    SetScrollBars(ssNone);
    TGridOptions options = Options();
    options.Exclude(goRangeSelect);
    options.Include(goDrawFocusSelected);
    SetOptions(options);
    // The grid already has its seven columns and rows and FDate is set before UpdateCalendar runs,
    // because it decodes the date and moves the current cell.
    FDate = Date();
    UpdateCalendar();
    SetDefaultColWidth(84);
    SetDefaultRowHeight(50);
}

// The font handlers capture this. Clearing them first keeps a font from calling Invalidate on a
// calendar that is being torn down.
TDrawCalendar::~TDrawCalendar()
{
    for (TFont* f : {FHeaderFont.get(), FTextFont.get(), FDateFont.get()})
        f->OnChange = nullptr;
}

// ---- layout and text ----

void TDrawCalendar::UpdateCalendar()
{
    // SelectCell lets the move below through in read-only mode while this flag is set. The local
    // guard clears it on an exception too; otherwise user selection would stay open.
    FUpdating = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{FUpdating};
    int y = 0;
    int m = 0;
    int d = 0;
    DecodeDate(FDate, y, m, d);
    const TDateTime first = EncodeDate(y, m, 1);
    // DayOfWeek counts from 1 for Sunday, so w is one more than the column of day 1, wrapped to 0
    // for the last column. With weeks starting on Sunday, a month starting on Wednesday gives w =
    // 4 and an offset of -2, and column 3 then yields -2 + 3 = 1.
    const int w = (DayOfWeek(first) - FStartOfWeek + 7) % 7;
    FMonthOffset = 2 - w;
    // w = 0 means day 1 falls in the last column. An offset of 2 would lose day 1 from the first
    // row; -5 gives -5 + 6 = 1 in column 6.
    if (FMonthOffset == 2)
        FMonthOffset = -5;
    // Inverts the formula of GetCellText. With an offset of -2, day 15 gives 17, hence column 3
    // and row 3, and that cell reads -2 + 3 + 14 = 15. The offset is at most 1, so the difference
    // is never negative.
    MoveColRow((d - FMonthOffset) % 7, (d - FMonthOffset) / 7 + 1);
    Invalidate();
}

QString TDrawCalendar::GetCellText(int ACol, int ARow) const
{
    if (ARow == 0) {
        // Day names are indexed from Sunday = 0. With weeks starting on Monday (1), column 6 gives
        // 7 % 7 = 0, Sunday.
        const int day = (ACol + FStartOfWeek) % 7;
        return FLongDay ? FormatSettings.LongDayNames.at(size_t(day))
                        : FormatSettings.ShortDayNames.at(size_t(day));
    }
    const int day = FMonthOffset + ACol + (ARow - 1) * 7;
    if (day < 1 || day > DaysThisMonth())
        return QString();
    return QString::number(day);
}

// ---- arithmetic ----

bool TDrawCalendar::IsLeapYear(int AYear) const
{
    return AYear % 4 == 0 && (AYear % 100 != 0 || AYear % 400 == 0);
}

// AMonth must be 1 to 12, since it indexes the table unchecked. DaysThisMonth, the setters and the
// month steps all take their lengths from here.
int TDrawCalendar::DaysPerMonth(int AYear, int AMonth) const
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int result = days[AMonth - 1];
    if (AMonth == 2 && IsLeapYear(AYear))
        ++result;
    return result;
}

int TDrawCalendar::DaysThisMonth() const
{
    int y = 0;
    int m = 0;
    int d = 0;
    DecodeDate(FDate, y, m, d);
    return DaysPerMonth(y, m);
}

// The index selects 1 for year, 2 for month and 3 for day; another index gives -1. SetDateElement
// uses the same numbering.
int TDrawCalendar::GetDateElement(int index) const
{
    int y = 0;
    int m = 0;
    int d = 0;
    DecodeDate(FDate, y, m, d);
    switch (index) {
        case 1:
            return y;
        case 2:
            return m;
        case 3:
            return d;
        default:
            return -1;
    }
}

// Replaces one part of the date and rebuilds it whole. Refused and unchanged values return before
// FDate is touched, so they cause neither a new layout nor an OnChange call.
void TDrawCalendar::SetDateElement(int index, int value)
{
    if (value < 1)
        return;
    int y = 0;
    int m = 0;
    int d = 0;
    DecodeDate(FDate, y, m, d);
    switch (index) {
        case 1:
            if (value == y)
                return;
            y = value;
            break;
        case 2:
            if (value > 12 || value == m)
                return;
            m = value;
            break;
        case 3:
            if (value > DaysThisMonth() || value == d)
                return;
            d = value;
            break;
        default:
            return;
    }
    // 29 February into a common year, or a day past the end of the new
    // month, keeps that month's last day instead of failing.
    d = std::min(d, DaysPerMonth(y, m));
    FDate = EncodeDate(y, m, d);
    // A date picked by hand ends the follow-today mode, which also makes IsDateStored true.
    FUseCurrentDate = false;
    UpdateCalendar();
    Change();
}

// The new date is not compared with the old one, so OnChange fires even when both are equal.
void TDrawCalendar::SetCalendarDate(TDateTime value)
{
    FDate = value;
    UpdateCalendar();
    Change();
}

// Steps over the month's edge by day arithmetic, so December and January roll the year without a
// special case. From 31 January, delta 1 goes to 31 January + 1 = 1 February, and the day is then
// cut to 28 or 29. Delta counts days past the edge, not months, so it is meant to be 1 or -1.
void TDrawCalendar::ChangeMonth(int delta)
{
    int y = 0;
    int m = 0;
    int d = 0;
    DecodeDate(FDate, y, m, d);
    TDateTime reached = delta > 0 ? EncodeDate(y, m, DaysPerMonth(y, m)) : EncodeDate(y, m, 1);
    reached += delta;
    int ny = 0;
    int nm = 0;
    int nd = 0;
    DecodeDate(reached, ny, nm, nd);
    const int last = DaysPerMonth(ny, nm);
    SetCalendarDate(EncodeDate(ny, nm, d < last ? d : last));
}

// From 29 February the day is first set to 28. That is a change of its own, so OnChange fires
// twice for this step, the first time with the old year.
void TDrawCalendar::NextYear()
{
    if (IsLeapYear(Year()) && Month() == 2 && Day() == 29)
        SetDay(28);
    SetYear(Year() + 1);
}

void TDrawCalendar::PrevYear()
{
    if (IsLeapYear(Year()) && Month() == 2 && Day() == 29)
        SetDay(28);
    SetYear(Year() - 1);
}

void TDrawCalendar::Change()
{
    if (OnChange)
        OnChange(this);
}

// ---- properties ----

void TDrawCalendar::SetStartOfWeek(TDayOfWeek value)
{
    // Brings any integer into 0 to 6, negatives included: -1 becomes 6 and 8 becomes 1.
    value = ((value % 7) + 7) % 7;
    if (value == FStartOfWeek)
        return;
    FStartOfWeek = value;
    UpdateCalendar();
}

void TDrawCalendar::SetUseCurrentDate(bool value)
{
    if (value == FUseCurrentDate)
        return;
    FUseCurrentDate = value;
    // Switching on jumps to today without firing OnChange; switching off keeps the date shown.
    if (value) {
        FDate = Date();
        UpdateCalendar();
    }
}

void TDrawCalendar::SetDateBox(bool value)
{
    if (value == FDateBox)
        return;
    FDateBox = value;
    Invalidate();
}

void TDrawCalendar::SetUseLongDayNames(bool value)
{
    if (value == FLongDay)
        return;
    FLongDay = value;
    Invalidate();
}

// The values are copied into the calendar's own font object, so its repaint handler and pointers
// obtained from HeaderFont stay valid. The other two font setters work the same way.
void TDrawCalendar::SetHeaderFont(const TFont& font)
{
    FHeaderFont->Assign(font);
    Invalidate();
}

void TDrawCalendar::SetTextFont(const TFont& font)
{
    FTextFont->Assign(font);
    Invalidate();
}

void TDrawCalendar::SetDateFont(const TFont& font)
{
    FDateFont->Assign(font);
    Invalidate();
}

void TDrawCalendar::SetColumnColor(int column, TColor color)
{
    if (column < 0 || column > 6)
        throw EInvalidGridOperation(QStringLiteral("Column index out of range (%1)").arg(column));
    FColColors[size_t(column)] = color;
    Invalidate();
}

// ---- selection, click and size ----

bool TDrawCalendar::SelectCell(int ACol, int ARow)
{
    if ((FReadOnly && !FUpdating) || GetCellText(ACol, ARow).isEmpty())
        return false;
    return TCustomGrid::SelectCell(ACol, ARow);
}

// A day name would convert to 0, which SetDay ignores, and the day already current is ignored as
// well, so OnChange fires only for a different day.
void TDrawCalendar::Click()
{
    TCustomGrid::Click();
    const QString text = GetCellText(Col(), Row());
    if (!text.isEmpty())
        SetDay(text.toInt());
}

void TDrawCalendar::Resize()
{
    // Seven cells share the space left by the six lines between them. A client width of 594 with
    // 1-pixel lines gives 588 / 7 = 84; a remainder of up to 6 pixels stays unused.
    SetDefaultColWidth((ClientWidth() - 6 * GridLineWidth()) / 7);
    SetDefaultRowHeight((ClientHeight() - 6 * GridLineWidth()) / 7);
}

// ---- painting ----

void TDrawCalendar::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState)
{
    TCanvas* canvas = Canvas();
    const QString text = GetCellText(ACol, ARow);
    const TColor columnColor = FColColors[size_t(ACol)];
    if (ARow >= 1 && columnColor != clNone)
        canvas->Brush().Color = columnColor;
    if (ARow == 0) {
        canvas->Font().Assign(*FHeaderFont);
        const int x = ARect.Left + (ARect.Right - ARect.Left - canvas->TextWidth(text)) / 2;
        const int y = ARect.Top + (ARect.Bottom - ARect.Top - canvas->TextHeight(text)) / 2;
        canvas->TextRect(ARect, x, y, text);
    } else if (!text.isEmpty()) {
        canvas->Font().Assign(*FDateFont);
        canvas->TextRect(ARect, ARect.Left + 3, ARect.Top, text);
        // The width of two letters N stands in for the room two digits need. The lines form the
        // bottom and right sides of the box; the cell's own edges serve as the other two.
        if (FDateBox) {
            const int h = canvas->TextHeight(QStringLiteral("N"));
            const int w = canvas->TextWidth(QStringLiteral("N"));
            canvas->MoveTo(ARect.Left, ARect.Top + h);
            canvas->LineTo(ARect.Left + 2 * w, ARect.Top + h);
            canvas->LineTo(ARect.Left + 2 * w, ARect.Top - 1);
        }
    } else if (columnColor != clNone) {
        // An empty cell draws no text, so its column tint has to be filled in explicitly.
        canvas->FillRect(ARect);
    }
    canvas->Font().Assign(*FTextFont);
    TCustomGrid::DrawCell(ACol, ARow, ARect, AState);
}

// The grid paints its cells first, so the waiting marks land on top of them.
void TDrawCalendar::Paint()
{
    TCustomGrid::Paint();
    // Marks pasted since the last paint show in this one only.
    const QList<Mark> marks = std::move(FMarks);
    // A moved-from list has no guaranteed content, so it is emptied explicitly before new marks
    // can be added.
    FMarks.clear();
    for (const Mark& mark : marks)
        DrawMark(Canvas(), mark);
}

void TDrawCalendar::DrawMark(TCanvas* canvas, const Mark& mark)
{
    switch (mark.kind) {
        case Mark::Bitmap:
            canvas->Draw(mark.x, mark.y, mark.image);
            break;
        case Mark::Icon: {
            const QList<QSize> sizes = mark.icon.availableSizes();
            // Some icons report no fixed sizes; those are drawn at 32 by 32.
            const QSize size = sizes.isEmpty() ? QSize(32, 32) : sizes.first();
            canvas->Draw(mark.x, mark.y, mark.icon.pixmap(size).toImage());
            break;
        }
        case Mark::Text: {
            // The canvas is shared with the rest of the painting, so the brush style is put back
            // after the text.
            const TBrushStyle style = canvas->Brush().Style;
            if (FTransparentText)
                canvas->Brush().Style = bsClear;
            canvas->TextOut(mark.x, mark.y, mark.text);
            canvas->Brush().Style = style;
            break;
        }
    }
}

// ---- coordinates and pastes ----

bool TDrawCalendar::IsCurrentMonth(TDateTime ADate) const
{
    try {
        int y = 0;
        int m = 0;
        int d = 0;
        DecodeDate(ADate, y, m, d);
        return m == Month() && y == Year();
    } catch (...) {
        return false;
    }
}

// Searches the week rows for the cell whose number equals the day of ADate, and requires the year
// to match. The month is not compared here; Paste checks it through IsCurrentMonth. When nothing
// matches, col and row keep their values.
bool TDrawCalendar::FindDay(TDateTime ADate, int& col, int& row) const
{
    int y = 0;
    int m = 0;
    int d = 0;
    DecodeDate(ADate, y, m, d);
    for (int r = 1; r <= 6; ++r) {
        for (int c = 0; c <= 6; ++c) {
            const QString text = GetCellText(c, r);
            const int length = DayTextLength(text);
            if ((length == 1 || length == 2) && text.toInt() == d && Year() == y) {
                col = c;
                row = r;
                return true;
            }
        }
    }
    return false;
}

// Positions assume cells of equal size, the heading row included, separated by 1-pixel lines. With
// cells of 84 by 50, a day in column 3, row 2 has its left edge at 3 * 85 = 255 and its top at 2 *
// 51 = 102. A result of 0 means not found or failed, but is also the true crXColor of column 0.
int TDrawCalendar::GetCoords(TDateTime ADate, TCoordResults AResult) const
{
    try {
        int c = 0;
        int r = 0;
        if (!FindDay(ADate, c, r))
            return 0;
        const int W = DefaultColWidth();
        const int H = DefaultRowHeight();
        switch (AResult) {
            case crXIcon:
                return c * (W + 1) + W - 2;
            case crYIcon:
                return r * (H + 1) + 1;
            case crXText:
                return c * (W + 1) + 2;
            case crYText:
                return r * (H + 1) + H - 8;
            case crXColor:
                return c * (W + 1);
            case crYColor:
                return r * (H + 1);
        }
        return 0;
    } catch (...) {
        return 0;
    }
}

TRect TDrawCalendar::GetCoordsRect(TDateTime ADate) const
{
    TRect result;
    try {
        int c = 0;
        int r = 0;
        if (FindDay(ADate, c, r)) {
            result = CellRect(c, r);
            // The size comes from the default column width and row height, not from the far edges
            // CellRect returned. A date that is not found leaves the rectangle as constructed.
            result.Right = result.Left + DefaultColWidth();
            result.Bottom = result.Top + DefaultRowHeight();
        }
    } catch (...) {
    }
    return result;
}

bool TDrawCalendar::Paste(TDateTime ADate, Mark mark)
{
    if (!IsCurrentMonth(ADate))
        return false;
    // A canvas is taken as the sign that painting is under way.
    if (TCanvas* canvas = Canvas()) {
        // Called while the calendar paints (OnDrawCell): draw now.
        DrawMark(canvas, mark);
        return true;
    }
    FMarks.append(std::move(mark));
    Invalidate();
    return true;
}

bool TDrawCalendar::PasteBitmap(TDateTime ADate, const TBitmap& ABitmap)
{
    try {
        Mark mark;
        mark.kind = Mark::Bitmap;
        mark.image = ABitmap.ToImage();
        // Subtracting the width aligns the picture's right edge 2 pixels inside the cell: with
        // crXIcon at 337, a 16-pixel bitmap starts at 321.
        mark.x = GetCoords(ADate, crXIcon) - ABitmap.Width();
        mark.y = GetCoords(ADate, crYIcon);
        return Paste(ADate, std::move(mark));
    } catch (...) {
        return false;
    }
}

bool TDrawCalendar::PasteIcon(TDateTime ADate, const QIcon& AIcon)
{
    try {
        Mark mark;
        mark.kind = Mark::Icon;
        mark.icon = AIcon;
        mark.x = GetCoords(ADate, crXIcon);
        mark.y = GetCoords(ADate, crYIcon);
        return Paste(ADate, std::move(mark));
    } catch (...) {
        return false;
    }
}

bool TDrawCalendar::PasteText(TDateTime ADate, const QString& AText)
{
    try {
        FTransparentText = true;
        // Checked here as well as in Paste, so a refused date leaves the control's font alone.
        if (!IsCurrentMonth(ADate))
            return false;
        const int size = Font()->Size();
        // The offset raises the text according to the font size read above. In cells 50 high, row
        // 1 has crYText = 51 + 50 - 8 = 93, so size 8 puts the text at 86 and size 14, with offset
        // 16, at 77. Sizes outside 1 to 22 keep an offset of 1.
        int offset = 1;
        if (size >= 1 && size <= 7)
            offset = 3;
        else if (size == 8)
            offset = 7;
        else if (size == 9)
            offset = 8;
        else if (size == 10 || size == 11)
            offset = 9;
        else if (size == 12)
            offset = 12;
        else if (size >= 13 && size <= 22)
            offset = size + 2;
        Font()->Assign(*FTextFont);
        Mark mark;
        mark.kind = Mark::Text;
        mark.text = AText;
        mark.x = GetCoords(ADate, crXText);
        mark.y = GetCoords(ADate, crYText) - offset;
        return Paste(ADate, std::move(mark));
    } catch (...) {
        return false;
    }
}
