#pragma once
// TDrawCalendar: a month calendar drawn on a grid of 7 columns and 7 rows,
// a heading row of day names (fixed) and six week rows. Column 0 shows the
// weekday StartOfWeek (0 = Sunday). FMonthOffset is 1 minus the column of
// day 1 in the first week row, so cell (c, r), r >= 1, holds the day
// FMonthOffset + c + (r - 1) * 7 when that lies within the month.
//
// The calendar date changes through CalendarDate, Day, Month, Year and the
// month and year steps; each change that takes effect lays the calendar out
// again (the current cell follows the day) and fires OnChange. Day, Month
// and Year ignore values below 1, a month above 12, a day past the month's
// end and an unchanged value. A year or month whose month has no such day
// (29 February into a common year, 31 into a 30-day month) keeps the
// month's last day instead.
//
// The current cell is a day of the month: SelectCell refuses empty cells,
// and every cell while ReadOnly, except when the calendar moves it itself.
// A click (or an arrow key) on a day makes it the calendar's Day.
//
// Painting: headings in HeaderFont, centred; a day in DateFont at the cell's
// top-left, framed by a small box (DateBox); rows 1 to 6 tinted by the
// column's colour (ColumnColor0..6, by column index, clNone for none). The
// canvas is left at TextFont for OnDrawCell.
//
// PasteBitmap, PasteIcon and PasteText mark a day cell of the month shown.
// Called while the calendar paints (from OnDrawCell) they draw at once;
// otherwise the mark is kept, the calendar repaints, and the mark shows in
// that paint only: the paint after it has it gone, as a repaint erases what
// was painted into a cell. They answer false for a date of another month.

#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>

#include <array>
#include <memory>

#include "platform/core/DateUtils.h"
#include "platform/ui/CustomGrid.h"

using TDayOfWeek = int;

enum class TCoordResults { crXIcon, crYIcon, crXText, crYText, crXColor, crYColor };
using enum TCoordResults;

class TDrawCalendar : public TCustomGrid {
    Q_OBJECT
    Q_PROPERTY(int Day READ Day WRITE SetDay STORED false)
    Q_PROPERTY(int Month READ Month WRITE SetMonth STORED false)
    Q_PROPERTY(int Year READ Year WRITE SetYear STORED false)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(int StartOfWeek READ StartOfWeek WRITE SetStartOfWeek)
    Q_PROPERTY(bool UseCurrentDate READ UseCurrentDate WRITE SetUseCurrentDate)
    Q_PROPERTY(bool DateBox READ DateBox WRITE SetDateBox)
    Q_PROPERTY(bool UseLongDayNames READ UseLongDayNames WRITE SetUseLongDayNames)
    Q_PROPERTY(int ColumnColor0 READ ColumnColor0 WRITE SetColumnColor0)
    Q_PROPERTY(int ColumnColor1 READ ColumnColor1 WRITE SetColumnColor1)
    Q_PROPERTY(int ColumnColor2 READ ColumnColor2 WRITE SetColumnColor2)
    Q_PROPERTY(int ColumnColor3 READ ColumnColor3 WRITE SetColumnColor3)
    Q_PROPERTY(int ColumnColor4 READ ColumnColor4 WRITE SetColumnColor4)
    Q_PROPERTY(int ColumnColor5 READ ColumnColor5 WRITE SetColumnColor5)
    Q_PROPERTY(int ColumnColor6 READ ColumnColor6 WRITE SetColumnColor6)
    Q_PROPERTY(double CalendarDate READ CalendarDate WRITE SetCalendarDate)
public:
    explicit TDrawCalendar(TComponent* AOwner);
    ~TDrawCalendar() override;

    // Stored with a form only while UseCurrentDate is off.
    TDateTime CalendarDate() const { return FDate; }
    bool IsDateStored() const { return !FUseCurrentDate; }
    void SetCalendarDate(TDateTime value);
    int Day() const { return GetDateElement(3); }
    void SetDay(int value) { SetDateElement(3, value); }
    int Month() const { return GetDateElement(2); }
    void SetMonth(int value) { SetDateElement(2, value); }
    int Year() const { return GetDateElement(1); }
    void SetYear(int value) { SetDateElement(1, value); }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    TDayOfWeek StartOfWeek() const { return FStartOfWeek; }
    void SetStartOfWeek(TDayOfWeek value);
    bool UseCurrentDate() const { return FUseCurrentDate; }
    void SetUseCurrentDate(bool value);
    bool DateBox() const { return FDateBox; }
    void SetDateBox(bool value);
    bool UseLongDayNames() const { return FLongDay; }
    void SetUseLongDayNames(bool value);
    TFont* HeaderFont() const { return FHeaderFont.get(); }
    void SetHeaderFont(const TFont& font);
    TFont* TextFont() const { return FTextFont.get(); }
    void SetTextFont(const TFont& font);
    TFont* DateFont() const { return FDateFont.get(); }
    void SetDateFont(const TFont& font);
    TColor ColumnColor(int column) const { return FColColors.at(size_t(column)); }
    void SetColumnColor(int column, TColor color);
    int MonthOffset() const { return FMonthOffset; }

    void NextMonth() { ChangeMonth(1); }
    void PrevMonth() { ChangeMonth(-1); }
    void NextYear();
    void PrevYear();
    virtual void UpdateCalendar();
    virtual int DaysPerMonth(int AYear, int AMonth) const;
    virtual int DaysThisMonth() const;
    virtual bool IsLeapYear(int AYear) const;
    // The text of a cell: a day name in row 0, a day number or nothing below.
    QString GetCellText(int ACol, int ARow) const;

    bool IsCurrentMonth(TDateTime ADate) const;
    int GetCoords(TDateTime ADate, TCoordResults AResult) const;
    TRect GetCoordsRect(TDateTime ADate) const;
    bool PasteBitmap(TDateTime ADate, const TBitmap& ABitmap);
    bool PasteIcon(TDateTime ADate, const QIcon& AIcon);
    bool PasteText(TDateTime ADate, const QString& AText);
    // The canvas background mode PasteText sets: text over the cell.
    bool TransparentText() const { return FTransparentText; }

    void Click() override;

    TNotifyEvent OnChange;

protected:
    bool SelectCell(int ACol, int ARow) override;
    void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override;
    void Paint() override;
    void Resize() override;
    virtual void Change();
    virtual int DayTextLength(const QString& text) const { return int(text.size()); }

private:
    struct Mark {
        enum Kind { Bitmap, Icon, Text };
        Kind kind = Bitmap;
        int x = 0;
        int y = 0;
        QImage image;
        QIcon icon;
        QString text;
    };

    int GetDateElement(int index) const;
    void SetDateElement(int index, int value);
    void ChangeMonth(int delta);
    bool FindDay(TDateTime ADate, int& col, int& row) const;
    void DrawMark(TCanvas* canvas, const Mark& mark);
    bool Paste(TDateTime ADate, Mark mark);

    TColor ColumnColor0() const { return FColColors[0]; }
    void SetColumnColor0(TColor c) { SetColumnColor(0, c); }
    TColor ColumnColor1() const { return FColColors[1]; }
    void SetColumnColor1(TColor c) { SetColumnColor(1, c); }
    TColor ColumnColor2() const { return FColColors[2]; }
    void SetColumnColor2(TColor c) { SetColumnColor(2, c); }
    TColor ColumnColor3() const { return FColColors[3]; }
    void SetColumnColor3(TColor c) { SetColumnColor(3, c); }
    TColor ColumnColor4() const { return FColColors[4]; }
    void SetColumnColor4(TColor c) { SetColumnColor(4, c); }
    TColor ColumnColor5() const { return FColColors[5]; }
    void SetColumnColor5(TColor c) { SetColumnColor(5, c); }
    TColor ColumnColor6() const { return FColColors[6]; }
    void SetColumnColor6(TColor c) { SetColumnColor(6, c); }

    TDateTime FDate = 0;
    int FMonthOffset = 0;
    bool FReadOnly = false;
    TDayOfWeek FStartOfWeek = 0;
    bool FUpdating = false;
    bool FUseCurrentDate = true;
    bool FDateBox = true;
    bool FLongDay = false;
    std::unique_ptr<TFont> FHeaderFont;
    std::unique_ptr<TFont> FTextFont;
    std::unique_ptr<TFont> FDateFont;
    std::array<TColor, 7> FColColors;
    bool FTransparentText = false;
    QList<Mark> FMarks;
};
