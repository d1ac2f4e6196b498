// The calendar grid: layout, arithmetic, the date setters with OnChange,
// selection rules, coordinates of a day, pastes, the painted cells at a few
// key pixels and a PNG of a calendar with coloured columns.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>

#include "controls/DrawCale.h"
#include "controls/ZDrawCalendarNew.h"
#include "platform/core/SysUtils.h"
#include "platform/ui/Forms.h"

namespace {

// Each test gets its own form and calendar. Only the form is deleted at the end, because the
// calendars are created with it as owner.
class Calendar : public ::testing::Test {
protected:
    // The format settings are reset before the calendar exists, so the expected day names do not
    // depend on what an earlier test left behind. OnChange is connected last, so anything fired
    // during construction would not be counted.
    void SetUp() override
    {
        ResetFormatSettings();
        form = TForm::Create<TForm>(nullptr);
        form->SetBounds(0, 0, 620, 380);
        cal = new TDrawCalendar(form);
        cal->SetParent(form);
        cal->OnChange = [this](TComponent*) { ++changes; };
    }
    void TearDown() override { delete form; }

    // Mouse, key and paint tests call this after setting the bounds. The window is made active so
    // that key events reach the calendar, and the pending events are processed so that the first
    // paint is over before a test starts counting.
    void show()
    {
        form->Show();
        QApplication::setActiveWindow(form->Widget());
        QApplication::processEvents();
    }
    // A grab makes the widget paint, so each call is one full repaint. The paste tests rely on
    // this to tell the next paint from the one after it. RGB32 drops the alpha channel, so pixels
    // compare directly with opaque colours.
    QImage render() const { return cal->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Built from the three separate getters and not from CalendarDate, without zero padding: 31
    // March gives "2024-3-31".
    QString date() const
    {
        return QStringLiteral("%1-%2-%3").arg(cal->Year()).arg(cal->Month()).arg(cal->Day());
    }
    // Valid only while cells are 84 by 50. One pixel of grid line follows each cell, so the step
    // is 85 across and 51 down: cell (1, 2) gives the point (127, 127).
    QPoint cellCentre(int c, int r) const { return QPoint(c * 85 + 42, r * 51 + 25); }

    TForm* form = nullptr;
    TDrawCalendar* cal = nullptr;
    // Counts OnChange calls. Tests set it back to 0 after their preparation, since SetCalendarDate
    // fires the event too.
    int changes = 0;
};

// Some of the colours compared, such as clBtnFace and clHighlight, are system colours. They must
// be resolved to real RGB values before they can be matched with a pixel.
QColor qc(TColor c)
{
    return ColorToQColor(ColorToRGB(c));
}

}  // namespace

TEST_F(Calendar, ConstructionDefaults)
{
    EXPECT_EQ(cal->ColCount(), 7);
    EXPECT_EQ(cal->RowCount(), 7);
    EXPECT_EQ(cal->FixedCols(), 0);
    EXPECT_EQ(cal->FixedRows(), 1);
    EXPECT_EQ(cal->DefaultColWidth(), 84);
    EXPECT_EQ(cal->DefaultRowHeight(), 50);
    EXPECT_TRUE(cal->DateBox());
    EXPECT_FALSE(cal->UseLongDayNames());
    // These two go together: while the calendar follows the current date there is no date worth
    // storing. Setting a day by hand later turns both round.
    EXPECT_TRUE(cal->UseCurrentDate());
    EXPECT_FALSE(cal->IsDateStored());
    EXPECT_EQ(cal->HeaderFont()->Size(), 12);
    EXPECT_EQ(cal->DateFont()->Color(), clRed);
    EXPECT_EQ(cal->DateFont()->Name(), QStringLiteral("Times New Roman"));
    EXPECT_EQ(cal->TextFont()->Color(), clBlue);
    EXPECT_EQ(cal->ScrollBars(), ssNone);
    EXPECT_FALSE(cal->Options().Contains(goRangeSelect));
    EXPECT_TRUE(cal->Options().Contains(goDrawFocusSelected));
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(cal->ColumnColor(c), clNone);
    EXPECT_EQ(cal->CalendarDate(), Date());
    EXPECT_EQ(changes, 0);

    // The second class shares the grid behaviour but starts with a different date font.
    auto* other = new TZDrawCalendarNew(form);
    EXPECT_EQ(other->ClassName(), QStringLiteral("TZDrawCalendarNew"));
    EXPECT_EQ(other->DateFont()->Name(), QStringLiteral("Arial"));
}

// The offset is 1 minus the column of day 1, so it runs from -5 to 1. A cell then holds day offset
// + column + 7 * (row - 1), with row 0 left for the headings. For 15 June 2024 that is -5 + 6 + 14
// = 15. Results below 1 or above the length of the month are empty cells.
TEST_F(Calendar, LayoutPutsDayOneUnderItsWeekday)
{
    // The start of the week counts from 0 for Sunday, so 1 is Monday and 4 is Thursday. The offset
    // depends on the month and this start, not on the day: both June rows expect -5.
    struct Case {
        int y, m, d, startOfWeek;
        int offset, col, row;
    } cases[] = {
        {2024, 6, 1, 0, -5, 6, 1},   // Saturday, the day before the week starts: last column
        {2024, 6, 15, 0, -5, 6, 3},  // the current cell follows the day
        {2024, 9, 1, 0, 1, 0, 1},    // Sunday starts the month in column 0
        {2024, 9, 1, 1, -5, 6, 1},   // with Monday first, Sunday is the last column
        {2024, 9, 30, 1, -5, 0, 6},  // Monday 30th opens the sixth week row
        {2024, 2, 29, 4, 1, 0, 5},   // Thursday first: 1 February 2024 is a Thursday, so is the 29th
    };
    for (const Case& c : cases) {
        // The start of the week stays set from one case to the next, so each case sets its own
        // before the date is checked.
        cal->SetStartOfWeek(c.startOfWeek);
        cal->SetCalendarDate(EncodeDate(c.y, c.m, c.d));
        EXPECT_EQ(cal->MonthOffset(), c.offset) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(cal->Col(), c.col) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(cal->Row(), c.row) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(cal->GetCellText(c.col, c.row), QString::number(c.d));
    }
    // The last case left Thursday as the first column, so Sunday is put back before the headings
    // are read.
    cal->SetStartOfWeek(0);
    cal->SetCalendarDate(EncodeDate(2024, 6, 15));
    EXPECT_EQ(cal->GetCellText(0, 0), QStringLiteral("dom"));
    EXPECT_EQ(cal->GetCellText(6, 0), QStringLiteral("sáb"));
    // The formula gives -5 + 5 + 0 = 0 here, one short of the first day.
    EXPECT_EQ(cal->GetCellText(5, 1), QString()) << "before day 1";
    // The sixth week row is needed in June 2024: -5 + 0 + 35 = 30. The next cell would be 31,
    // which June does not have.
    EXPECT_EQ(cal->GetCellText(0, 6), QStringLiteral("30"));
    EXPECT_EQ(cal->GetCellText(1, 6), QString()) << "after the last day";
    // Long names and a Monday start are changed with no new date set, so the headings must follow
    // both settings by themselves.
    cal->SetUseLongDayNames(true);
    cal->SetStartOfWeek(1);
    EXPECT_EQ(cal->GetCellText(0, 0), QStringLiteral("lunes"));
    EXPECT_EQ(cal->GetCellText(6, 0), QStringLiteral("domingo"));
}

TEST_F(Calendar, Arithmetic)
{
    // The century years are the edge cases: 1900 and 2100 divide by 100 but not by 400 and are
    // common years, while 2000 divides by 400 and is a leap year.
    struct {
        int year;
        bool leap;
    } years[] = {{1900, false}, {2000, true}, {2023, false}, {2024, true}, {2100, false}};
    for (const auto& y : years)
        EXPECT_EQ(cal->IsLeapYear(y.year), y.leap) << y.year;
    EXPECT_EQ(cal->DaysPerMonth(2024, 2), 29);
    EXPECT_EQ(cal->DaysPerMonth(2023, 2), 28);
    EXPECT_EQ(cal->DaysPerMonth(2023, 4), 30);
    EXPECT_EQ(cal->DaysPerMonth(2023, 12), 31);
    // DaysThisMonth takes no arguments and works from the calendar's own date, so November has to
    // be selected first.
    cal->SetCalendarDate(EncodeDate(2023, 11, 5));
    EXPECT_EQ(cal->DaysThisMonth(), 30);
}

TEST_F(Calendar, SettersIgnoreBadOrEqualValuesAndFireOnChangeOtherwise)
{
    cal->SetCalendarDate(EncodeDate(2024, 3, 31));
    EXPECT_EQ(changes, 1) << "CalendarDate fires OnChange";
    changes = 0;
    EXPECT_TRUE(cal->UseCurrentDate()) << "CalendarDate leaves UseCurrentDate";

    // The first four values are out of range and the last two equal the current day and month. All
    // six must leave the date alone and stay silent, which is why the count is checked once after
    // the whole run.
    cal->SetDay(32);
    cal->SetMonth(13);
    cal->SetDay(0);
    cal->SetYear(-1);
    cal->SetDay(31);
    cal->SetMonth(3);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(date(), QStringLiteral("2024-3-31"));

    // A valid day set through SetDay fixes the date: the calendar stops following today and the
    // date becomes one to store. SetCalendarDate above did not do that.
    cal->SetDay(10);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(date(), QStringLiteral("2024-3-10"));
    EXPECT_FALSE(cal->UseCurrentDate());
    EXPECT_TRUE(cal->IsDateStored());

    // A month or year without the day keeps the month's last day.
    cal->SetCalendarDate(EncodeDate(2024, 3, 31));
    // April has 30 days, so day 31 is brought down to 30 instead of running over into May.
    cal->SetMonth(4);
    EXPECT_EQ(date(), QStringLiteral("2024-4-30"));
    cal->SetCalendarDate(EncodeDate(2024, 2, 29));
    changes = 0;
    // Going from 29 February to a common year changes both year and day, yet SetYear reports it as
    // one change.
    cal->SetYear(2025);
    EXPECT_EQ(date(), QStringLiteral("2025-2-28"));
    EXPECT_EQ(changes, 1);

    // The operations are held as member pointers so that one loop can run them all. The rows cover
    // shortened months, the turn of the year in both directions and leap days. NextYear and
    // PrevYear from 29 February expect two OnChange calls, although SetYear makes the same move
    // with one. From 30 June the day survives and one call is expected.
    struct Step {
        int y, m, d;
        void (TDrawCalendar::*op)();
        const char* expected;
        int changes;
    } steps[] = {
        {2024, 1, 31, &TDrawCalendar::NextMonth, "2024-2-29", 1},
        {2023, 1, 31, &TDrawCalendar::NextMonth, "2023-2-28", 1},
        {2024, 3, 31, &TDrawCalendar::PrevMonth, "2024-2-29", 1},
        {2023, 3, 31, &TDrawCalendar::PrevMonth, "2023-2-28", 1},
        {2023, 12, 15, &TDrawCalendar::NextMonth, "2024-1-15", 1},
        {2024, 1, 15, &TDrawCalendar::PrevMonth, "2023-12-15", 1},
        {2024, 2, 29, &TDrawCalendar::NextYear, "2025-2-28", 2},
        {2024, 2, 29, &TDrawCalendar::PrevYear, "2023-2-28", 2},
        {2023, 6, 30, &TDrawCalendar::NextYear, "2024-6-30", 1},
    };
    for (const Step& s : steps) {
        cal->SetCalendarDate(EncodeDate(s.y, s.m, s.d));
        // Setting the starting date has just fired OnChange, so the count is cleared before the
        // operation under test.
        changes = 0;
        (cal->*s.op)();
        EXPECT_EQ(date(), QString::fromLatin1(s.expected)) << s.y << "-" << s.m << "-" << s.d;
        EXPECT_EQ(changes, s.changes) << s.expected;
    }

    changes = 0;
    cal->SetStartOfWeek(3);
    EXPECT_EQ(changes, 0) << "StartOfWeek lays out again without OnChange";
    // Turning this on again brings the calendar back to today, but silently: code that listens to
    // OnChange is not told about this move.
    cal->SetUseCurrentDate(true);
    EXPECT_EQ(cal->CalendarDate(), Date());
    EXPECT_EQ(changes, 0);
    // Year, month and day are packed into one number, 15 June 2024 becoming 20240615, so one
    // comparison shows that all three getters moved together with the date.
    EXPECT_EQ(cal->Year() * 10000 + cal->Month() * 100 + cal->Day(),
              YearOf(Date()) * 10000 + MonthOf(Date()) * 100 + DayOf(Date()));
}

TEST_F(Calendar, ClicksSelectDaysButNotEmptyCellsOrAReadOnlyCalendar)
{
    // Seven cells plus six grid lines in each direction, 594 by 356, keep the cells at 84 by 50.
    // With another size cellCentre would point at the wrong cells.
    cal->SetBounds(0, 0, 7 * 84 + 6, 7 * 50 + 6);
    cal->SetCalendarDate(EncodeDate(2024, 6, 15));
    show();
    QWidget* w = cal->Widget();
    changes = 0;

    QTest::mouseClick(w, Qt::LeftButton, {}, cellCentre(1, 2));  // Monday 3rd
    EXPECT_EQ(date(), QStringLiteral("2024-6-3"));
    EXPECT_EQ(cal->Col(), 1);
    EXPECT_EQ(cal->Row(), 2);
    EXPECT_EQ(changes, 1);

    // In June 2024 this cell works out as day -5. The selection must be refused as a whole: both
    // the date and the current column stay where they were.
    QTest::mouseClick(w, Qt::LeftButton, {}, cellCentre(0, 1));  // before day 1
    EXPECT_EQ(date(), QStringLiteral("2024-6-3"));
    EXPECT_EQ(cal->Col(), 1);
    QTest::mouseClick(w, Qt::LeftButton, {}, cellCentre(3, 0));  // heading row
    EXPECT_EQ(cal->Row(), 2);
    // Still 1 after three clicks: only the first one chose a day.
    EXPECT_EQ(changes, 1);

    QTest::keyClick(w, Qt::Key_Right);
    EXPECT_EQ(date(), QStringLiteral("2024-6-4")) << "the arrow keys move the day";

    // The cell clicked here, column 4 and row 4, is that of 20 June. The same day is then set from
    // code and reaches that very cell, so the refusal comes from the read-only state and not from
    // the cell.
    cal->SetReadOnly(true);
    QTest::mouseClick(w, Qt::LeftButton, {}, cellCentre(4, 4));
    EXPECT_EQ(date(), QStringLiteral("2024-6-4")) << "a read-only calendar refuses clicks";
    cal->SetCalendarDate(EncodeDate(2024, 6, 20));
    EXPECT_EQ(cal->Col(), 4) << "but follows a date set from code";
    EXPECT_EQ(cal->Row(), 4);
}

TEST_F(Calendar, CoordinatesOfADay)
{
    cal->SetCalendarDate(EncodeDate(2024, 6, 15));  // 15th: column 6, row 3
    const TDateTime d = EncodeDate(2024, 6, 15);
    // Three points of the cell, each split into x and y. The colour point is the cell's top-left
    // corner, (510, 153). The icon point lies 2 pixels in from the right edge and 1 below the top,
    // (592, 154). The text point is 2 pixels from the left and 8 above the bottom, (512, 195).
    struct {
        TCoordResults kind;
        int value;
    } kinds[] = {
        {crXIcon, 6 * 85 + 84 - 2}, {crYIcon, 3 * 51 + 1}, {crXText, 6 * 85 + 2},
        {crYText, 3 * 51 + 50 - 8}, {crXColor, 6 * 85},    {crYColor, 3 * 51},
    };
    for (const auto& k : kinds)
        EXPECT_EQ(cal->GetCoords(d, k.kind), k.value) << int(k.kind);
    EXPECT_EQ(cal->GetCoords(EncodeDate(2023, 6, 15), crXColor), 0) << "another year";
    // 15 July 2024 is a Monday, yet the answer is column 6, the place of 15 June in the month
    // shown. Callers therefore need IsCurrentMonth first, which compares both month and year.
    EXPECT_EQ(cal->GetCoords(EncodeDate(2024, 7, 15), crXColor), 6 * 85)
        << "the month is the caller's to check";
    // The rectangle covers the cell without its grid lines: 510 + 84 = 594 and 153 + 50 = 203. A
    // day of another year gives an empty rectangle instead.
    EXPECT_EQ(cal->GetCoordsRect(d), Rect(510, 153, 594, 203));
    EXPECT_EQ(cal->GetCoordsRect(EncodeDate(2020, 1, 1)), TRect());
    EXPECT_TRUE(cal->IsCurrentMonth(EncodeDate(2024, 6, 1)));
    EXPECT_FALSE(cal->IsCurrentMonth(EncodeDate(2024, 7, 1)));
    EXPECT_FALSE(cal->IsCurrentMonth(EncodeDate(2023, 6, 1)));

    auto* other = new TZDrawCalendarNew(form);
    other->SetCalendarDate(d);
    for (const auto& k : kinds)
        EXPECT_EQ(other->GetCoords(d, k.kind), k.value) << "second class " << int(k.kind);

    // A resize shares the size out over seven columns and rows.
    cal->SetBounds(0, 0, 7 * 60 + 6, 7 * 30 + 6);
    // Six grid lines are taken off before dividing: (426 - 6) / 7 = 60 and (216 - 6) / 7 = 30. The
    // coordinates then follow the new step of 61.
    EXPECT_EQ(cal->DefaultColWidth(), 60);
    EXPECT_EQ(cal->DefaultRowHeight(), 30);
    EXPECT_EQ(cal->GetCoords(d, crXColor), 6 * 61);
}

TEST_F(Calendar, CellsPaintTheirColoursNumbersAndBoxes)
{
    cal->SetBounds(0, 0, 7 * 84 + 6, 7 * 50 + 6);
    cal->SetCalendarDate(EncodeDate(2024, 6, 15));
    cal->SetColumnColor(0, clYellow);
    cal->SetColumnColor(3, clAqua);
    // The handler runs once for each cell, headings and empty cells included, so one paint means 7
    // * 7 = 49 calls. The flag stays true only if the canvas had the blue text font in every one
    // of them.
    int drawn = 0;
    bool textFontForHandler = true;
    cal->OnDrawCell = [&](TComponent*, int, int, const TRect&, TGridDrawState) {
        ++drawn;
        textFontForHandler = textFontForHandler && cal->Canvas()->Font().Color() == clBlue;
    };
    show();
    // Showing the form has painted already, so the count restarts to cover the single paint made
    // by the grab.
    drawn = 0;
    const QImage img = render();
    EXPECT_EQ(drawn, 49);
    EXPECT_TRUE(textFontForHandler) << "the canvas is left at the text font";

    // Column 0 fills x from 0 to 83, which makes x = 84 the first vertical line. Row 1 ends at y =
    // 100, so this point is not on a horizontal line.
    EXPECT_EQ(img.pixelColor(84, 100), qc(clSilver)) << "grid line";
    // The colour samples are taken near the bottom right corner of a cell, clear of the day number
    // and its box at the top left.
    EXPECT_EQ(img.pixelColor(80, 51 + 45), qc(clYellow)) << "an empty cell of a coloured column";
    EXPECT_EQ(img.pixelColor(80, 51 * 2 + 45), qc(clYellow)) << "a day cell of a coloured column";
    EXPECT_EQ(img.pixelColor(3 * 85 + 80, 51 * 2 + 45), qc(clAqua));
    EXPECT_EQ(img.pixelColor(80, 20), qc(clBtnFace)) << "the heading row is not tinted";
    EXPECT_EQ(img.pixelColor(6 * 85 + 80, 3 * 51 + 45), qc(clHighlight)) << "the current day";
    EXPECT_EQ(img.pixelColor(1 * 85 + 80, 51 * 2 + 45), qc(clWindow)) << "a plain day";

    // The date box: a line under the number and one up its right side.
    const QFontMetrics fm(cal->DateFont()->ToQFont(), cal->Widget());
    // The box size comes from the date font itself, measured for the calendar's widget, so the
    // checks do not depend on which font the system supplies. The cell examined is 3 June, with
    // its corner at (85, 102).
    const int h = fm.height();
    const int bw = 2 * fm.horizontalAdvance(QLatin1Char('N'));
    const int top = 2 * 51;
    EXPECT_EQ(img.pixelColor(85 + 1, top + h), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(85 + bw, top + h - 2), QColor(Qt::black));
    // Counts reddish pixels inside the box. The limits allow for smoothed edges, and a white
    // background is left out because its green is too high.
    int red = 0;
    for (int y = top; y < top + h; ++y)
        for (int x = 85; x < 85 + bw; ++x)
            red += img.pixelColor(x, y).red() > 150 && img.pixelColor(x, y).green() < 100 ? 1 : 0;
    EXPECT_GT(red, 3) << "the day number in the red date font";

    cal->SetDateBox(false);
    EXPECT_NE(render().pixelColor(85 + 1, top + h), QColor(Qt::black));

    // A PNG of the calendar with coloured columns.
    const QString png = QDir::current().absoluteFilePath(QStringLiteral("drawcale_columns.png"));
    // The image saved is the one taken before the date boxes were turned off. PNG is lossless, so
    // the exact yellow can be checked after reading it back.
    ASSERT_TRUE(img.save(png));
    const QImage back(png);
    EXPECT_EQ(back.size(), QSize(594, 356));
    EXPECT_EQ(back.pixelColor(80, 51 + 45), qc(clYellow));
}

TEST_F(Calendar, PastesShowInTheNextPaintOnly)
{
    cal->SetBounds(0, 0, 7 * 84 + 6, 7 * 50 + 6);
    cal->SetCalendarDate(EncodeDate(2024, 6, 15));
    show();
    const TDateTime second = EncodeDate(2024, 6, 2);  // column 0, row 2
    // A green that no cell uses, so finding it at the sample point can only mean that the paste
    // was drawn.
    QImage square(10, 10, QImage::Format_RGB32);
    square.fill(QColor(0, 200, 0));
    TBitmap bitmap;
    bitmap.SetImage(square);

    EXPECT_FALSE(cal->PasteBitmap(EncodeDate(2024, 7, 2), bitmap)) << "another month";
    EXPECT_TRUE(cal->PasteBitmap(second, bitmap));
    // A bitmap hangs to the left of the icon point, by its own width of 10: 82 - 10 = 72. The
    // sample is taken in its middle, at (77, 108).
    const int x = cal->GetCoords(second, crXIcon) - 10;
    const int y = cal->GetCoords(second, crYIcon);
    QImage img = render();
    EXPECT_EQ(img.pixelColor(x + 5, y + 5), QColor(0, 200, 0)) << "top-right corner near the cell's";
    img = render();
    EXPECT_NE(img.pixelColor(x + 5, y + 5), QColor(0, 200, 0)) << "the next repaint erased it";

    QPixmap iconImage(16, 16);
    iconImage.fill(QColor(200, 0, 200));
    EXPECT_TRUE(cal->PasteIcon(second, QIcon(iconImage)));
    img = render();
    // An icon begins at x = 82 and the cell ends at x = 83, so just two columns of the icon lie
    // inside the cell. That is why the sample is a single pixel from its corner.
    EXPECT_EQ(img.pixelColor(cal->GetCoords(second, crXIcon) + 1, y + 1), QColor(200, 0, 200))
        << "the icon starts at the icon point itself";

    // PasteText: transparent background even when refused.
    TDrawCalendar* fresh = new TDrawCalendar(form);
    // A new calendar is used because the flag must be seen off first. The refused paste then turns
    // it on all the same, so the flag changes before the month is checked.
    EXPECT_FALSE(fresh->TransparentText());
    fresh->SetCalendarDate(EncodeDate(2024, 6, 15));
    EXPECT_FALSE(fresh->PasteText(EncodeDate(2024, 8, 1), QStringLiteral("x")));
    EXPECT_TRUE(fresh->TransparentText());

    // This blue is slightly darker than the default clBlue, so the comparison of the control's
    // font below cannot pass by accident with an unchanged colour.
    cal->TextFont()->SetColor(RGB(0, 0, 250));
    EXPECT_TRUE(cal->PasteText(second, QStringLiteral("Fiesta")));
    EXPECT_EQ(cal->Font()->Color(), RGB(0, 0, 250)) << "the control's font became the text font";
    img = render();
    const int tx = cal->GetCoords(second, crXText);
    // The scanned area starts at 144 - 7 = 137 and is 14 pixels high, which keeps it inside the
    // cell, whose last line is 151.
    const int ty = cal->GetCoords(second, crYText) - 7;  // font size 8
    int blue = 0;
    for (int yy = ty; yy < ty + 14; ++yy)
        for (int xx = tx; xx < tx + 40; ++xx)
            blue += img.pixelColor(xx, yy).blue() > 150 && img.pixelColor(xx, yy).red() < 100 ? 1 : 0;
    EXPECT_GT(blue, 5);
    // This point is in the same band as the text but to its right. A filled text background would
    // show here.
    EXPECT_EQ(img.pixelColor(tx + 60, ty + 2), qc(clWindow)) << "transparent: the cell shows around the text";

    // From OnDrawCell the marks are drawn in every paint.
    cal->OnDrawCell = [&](TComponent*, int c, int r, const TRect&, TGridDrawState) {
        // The handler is called for every cell, so it must pick the one it marks; otherwise the
        // bitmap would be pasted 49 times in each paint.
        if (c == 0 && r == 2)
            cal->PasteBitmap(second, bitmap);
    };
    // Two paints in a row both show the mark, whereas the second paint lost it when the paste came
    // from outside the handler.
    EXPECT_EQ(render().pixelColor(x + 5, y + 5), QColor(0, 200, 0));
    EXPECT_EQ(render().pixelColor(x + 5, y + 5), QColor(0, 200, 0));
}
