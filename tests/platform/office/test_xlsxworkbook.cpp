// The workbook writer, read back through an independent reader of the
// package: cell kinds and values, Excel date serials, number formats kept in
// invariant notation, widths, bold titles, sheet names, the library's limits
// and the temp-then-rename save.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/office/XlsxWorkbook.h"
#include "support/QtPrinters.h"
#include "ZipRead.h"

using office_test::XlsxReader;

namespace {

// Gives each test its own temporary folder and points OSTRAK_HOME inside it, so that mapped
// Windows paths also land there and the real home is left alone.
class XlsxWorkbookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The old value has to be read before the variable is overwritten; TearDown puts it back
        // for the tests that follow in the same process.
        m_oldHome = qgetenv("OSTRAK_HOME");
        qputenv("OSTRAK_HOME", m_dir.filePath(QStringLiteral("home")).toUtf8());
        ResetFormatSettings();
    }
    void TearDown() override
    {
        qputenv("OSTRAK_HOME", m_oldHome);
        // One test switches the separators to the Spanish style. Resetting them here keeps that
        // from reaching other tests.
        ResetFormatSettings();
    }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // Lists the files left in the test's folder. Hidden ones are included so that a temporary file
    // with a leading dot would be noticed; subfolders such as home are not listed.
    QStringList Entries() const
    {
        return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_dir;
    QByteArray m_oldHome;
};

// Builds the moment in UTC, so neither the machine's time zone nor a daylight saving change can
// shift the expected serial.
QVariant Dt(int y, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, mi, s), Qt::UTC);
}

TEST_F(XlsxWorkbookTest, CellsReadBackWithTheirKindValueAndFormat)
{
    // An empty format passes none to SetCell. The last three fields are what the reader must find:
    // the cell type (n number, s text, b boolean), the raw value and the format.
    struct Case {
        const char* ref;
        QVariant value;
        QString format;
        QString type, read, readFormat;
    };
    // The stored value is independent of the format: -1234.5 stays so under "#,##0.00", and "007"
    // keeps its zeros because it is text. In serials a day is 1, so noon adds 0.5. From 28
    // February to 1 March 1900 the serial goes from 59 to 61, as 60 belongs to the day that never
    // existed.
    const QList<Case> cases = {
        {"A1", 42, {}, "n", "42", ""},
        {"B1", -1234.5, "#,##0.00", "n", "-1234.5", "#,##0.00"},
        {"C1", qlonglong(9007199254740), "0", "n", "9007199254740", "0"},
        {"D1", QStringLiteral("Año <5> & \"más\""), {}, "s", "Año <5> & \"más\"", ""},
        {"E1", QStringLiteral("007"), "@", "s", "007", "@"},
        {"F1", true, {}, "b", "1", ""},
        {"G1", false, {}, "b", "0", ""},
        // Dates become serial numbers with a date format.
        {"A2", QDate(2024, 1, 15), {}, "n", "45306", "yyyy-mm-dd"},
        {"B2", Dt(2024, 1, 15, 12), {}, "n", "45306.5", "yyyy-mm-dd hh:mm:ss"},
        {"C2", Dt(2024, 1, 15), "dd/mm/yyyy", "n", "45306", "dd/mm/yyyy"},
        // Around Excel's phantom 29 February 1900.
        {"D2", QDate(1900, 1, 1), {}, "n", "1", "yyyy-mm-dd"},
        {"E2", QDate(1900, 2, 28), {}, "n", "59", "yyyy-mm-dd"},
        {"F2", QDate(1900, 3, 1), {}, "n", "61", "yyyy-mm-dd"},
        // Excel has no day before 1900-01-01: the date is kept as text.
        {"G2", QDate(1899, 12, 31), {}, "s", "1899-12-31", ""},
    };
    {
        // The inner block destroys the workbook before the reader opens the file.
        TXlsxWorkbook wb(Path(QStringLiteral("cells.xlsx")));
        const int s = wb.AddSheet(QStringLiteral("Datos"));
        for (const Case& c : cases) {
            const QString ref = QString::fromLatin1(c.ref);
            // Rows and columns count from 1: "G2" gives column 7 and row 2. Only single-letter
            // columns work here, so the references in the table must stay within A to Z.
            const int col = ref[0].unicode() - 'A' + 1;
            const int row = ref.mid(1).toInt();
            wb.SetCell(s, row, col, c.value, c.format);
        }
        // Two different ways of having no value, a Null and an unset variant, go to A3 and B3.
        wb.SetCell(s, 3, 1, Null());
        wb.SetCell(s, 3, 2, QVariant());
        wb.Save();
    }
    XlsxReader x(Path(QStringLiteral("cells.xlsx")));
    ASSERT_TRUE(x.ok());
    ASSERT_EQ(x.sheets().size(), 1);
    EXPECT_EQ(x.sheets()[0].name, "Datos");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref);
        const auto cell = x.cell(0, QString::fromLatin1(c.ref));
        // The cell is an optional, so its presence is asserted before the fields are read.
        ASSERT_TRUE(cell.has_value());
        EXPECT_EQ(cell->type, c.type);
        EXPECT_EQ(cell->value, c.read);
        EXPECT_EQ(cell->format, c.readFormat);
    }
    // Null and Empty write no cell at all.
    EXPECT_FALSE(x.cell(0, QStringLiteral("A3")).has_value());
    EXPECT_FALSE(x.cell(0, QStringLiteral("B3")).has_value());
}

TEST_F(XlsxWorkbookTest, NumbersAndFormatsIgnoreTheRegionalSeparators)
{
    // Comma for decimals and point for thousands, the reverse of the file's notation. If the
    // writer used these settings for the number or its format, the values read back would change.
    FormatSettings.DecimalSeparator = QLatin1Char(',');
    FormatSettings.ThousandSeparator = QLatin1Char('.');
    {
        TXlsxWorkbook wb(Path(QStringLiteral("es.xlsx")));
        const int s = wb.AddSheet(QStringLiteral("Hoja"));
        wb.SetCell(s, 1, 1, 1234567.25, QStringLiteral("#,##0.00"));
        // A percent format only changes the display: the file must hold 0.5, not 50.
        wb.SetCell(s, 1, 2, 0.5, QStringLiteral("0.0%"));
        wb.Save();
    }
    XlsxReader x(Path(QStringLiteral("es.xlsx")));
    ASSERT_TRUE(x.ok());
    EXPECT_EQ(x.cell(0, QStringLiteral("A1"))->value, "1234567.25");
    EXPECT_EQ(x.cell(0, QStringLiteral("A1"))->format, "#,##0.00");
    EXPECT_EQ(x.cell(0, QStringLiteral("B1"))->value, "0.5");
    EXPECT_EQ(x.cell(0, QStringLiteral("B1"))->format, "0.0%");
}

TEST_F(XlsxWorkbookTest, TitlesAreBoldAndColumnsKeepWidthAndFormat)
{
    {
        TXlsxWorkbook wb(Path(QStringLiteral("layout.xlsx")));
        const int s = wb.AddSheet(QStringLiteral("Ostrak - QryEmpleados"));
        wb.SetTitleRow(s, 1, {QStringLiteral("Código"), QStringLiteral("Nombre")});
        // Column 2 has a title and a cell with shorter text, so the width read back can only come
        // from this call.
        wb.SetColumn(s, 2, 40);
        wb.SetColumn(s, 3, -1, QStringLiteral("0.000"));
        wb.SetCell(s, 2, 1, 7);
        wb.SetCell(s, 2, 2, QStringLiteral("Ana"));
        const int second = wb.AddSheet(QStringLiteral("Segunda"));
        wb.SetCell(second, 1, 1, QStringLiteral("otra"));
        wb.Save();
    }
    XlsxReader x(Path(QStringLiteral("layout.xlsx")));
    ASSERT_TRUE(x.ok());
    ASSERT_EQ(x.sheets().size(), 2);
    EXPECT_EQ(x.sheets()[0].name, "Ostrak - QryEmpleados");
    EXPECT_EQ(x.sheets()[1].name, "Segunda");
    EXPECT_TRUE(x.cell(0, QStringLiteral("A1"))->bold);
    EXPECT_EQ(x.cell(0, QStringLiteral("B1"))->value, "Nombre");
    EXPECT_TRUE(x.cell(0, QStringLiteral("B1"))->bold);
    // Bold belongs to the title row and must not carry over to the data below it.
    EXPECT_FALSE(x.cell(0, QStringLiteral("A2"))->bold);
    // Excel stores a width of n characters as n plus the cell padding.
    ASSERT_TRUE(x.sheets()[0].widths.contains(2));
    EXPECT_GE(x.sheets()[0].widths[2], 40.0);
    EXPECT_LT(x.sheets()[0].widths[2], 41.0);
    // Both sheets have an A1; this one shows that cells go to the sheet whose index was passed.
    EXPECT_EQ(x.cell(1, QStringLiteral("A1"))->value, "otra");
}

TEST_F(XlsxWorkbookTest, SheetNamesExcelRefusesAreNamedInTheError)
{
    // In order: an empty name, a bracket, a slash, a leading apostrophe, 32 characters where 31 is
    // the most, and a name that differs from an existing sheet only in case. The last is refused
    // only because "Datos" is added first.
    const QStringList bad = {QString(),
                             QStringLiteral("a[b"),
                             QStringLiteral("x/y"),
                             QStringLiteral("'Hoja"),
                             QString(32, QLatin1Char('n')),
                             QStringLiteral("datos")};
    TXlsxWorkbook wb(Path(QStringLiteral("names.xlsx")));
    wb.AddSheet(QStringLiteral("Datos"));
    for (const QString& name : bad) {
        SCOPED_TRACE(name.toStdString());
        try {
            wb.AddSheet(name);
            FAIL() << "accepted";
        } catch (const EInOutError& e) {
            // The message quotes the refused name, so an empty one must appear as two quotation
            // marks together.
            EXPECT_TRUE(e.Message().contains(QLatin1Char('"') + name + QLatin1Char('"')))
                << e.Message().toStdString();
        }
    }
    // A refused name must leave no sheet behind, so the count is still that of "Datos" alone.
    EXPECT_EQ(wb.SheetCount(), 1);
}

TEST_F(XlsxWorkbookTest, CellsBeyondTheLimitsRaiseTheLibraryTextAndTheRestIsKept)
{
    struct Case {
        int row, column;
        QVariant value;
        const char* text;
    };
    // Each case is one step outside a limit: 1048576 rows, 16384 columns, numbering from 1, and
    // 32767 characters in a cell.
    const QList<Case> cases = {
        {1048577, 1, 1, "out of range"},
        {1, 16385, 1, "out of range"},
        {0, 1, 1, "out of range"},
        {2, 1, QString(32768, QLatin1Char('x')), "32,767"},
    };
    {
        TXlsxWorkbook wb(Path(QStringLiteral("limits.xlsx")));
        const int s = wb.AddSheet(QStringLiteral("L"));
        for (const Case& c : cases) {
            try {
                wb.SetCell(s, c.row, c.column, c.value);
                // Unlike FAIL, ADD_FAILURE does not leave the test, so the remaining cases are
                // still tried.
                ADD_FAILURE() << "accepted row " << c.row << " column " << c.column;
            } catch (const EInOutError& e) {
                EXPECT_TRUE(e.Message().contains(QLatin1String(c.text))) << e.Message().toStdString();
            }
        }
        // The last cell that exists, XFD1048576, and just below it the longest text allowed. The
        // text goes to A2, where a longer one was refused, so a rejected write does not block the
        // cell.
        wb.SetCell(s, 1048576, 16384, QStringLiteral("último"));
        wb.SetCell(s, 2, 1, QString(32767, QLatin1Char('y')));
        wb.Save();
    }
    XlsxReader x(Path(QStringLiteral("limits.xlsx")));
    ASSERT_TRUE(x.ok());
    EXPECT_EQ(x.cell(0, QStringLiteral("XFD1048576"))->value, "último");
    EXPECT_EQ(x.cell(0, QStringLiteral("A2"))->value.size(), 32767);
    // Row 0 was neither moved to the first row nor written in any other way to A1.
    EXPECT_FALSE(x.cell(0, QStringLiteral("A1")).has_value());
}

TEST_F(XlsxWorkbookTest, SaveReplacesTheTargetOnlyWhenComplete)
{
    const QString target = Path(QStringLiteral("libro.xlsx"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents");
    }
    // A workbook dropped before saving touches nothing.
    {
        // Goes out of scope without Save, although it already has a sheet and a cell.
        TXlsxWorkbook wb(target);
        wb.SetCell(wb.AddSheet(QStringLiteral("A")), 1, 1, 1);
    }
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "old contents");
    }
    // A saved one replaces it, and leaves no temporary file behind.
    {
        TXlsxWorkbook wb(target);
        wb.SetCell(wb.AddSheet(QStringLiteral("A")), 1, 1, 5);
        wb.Save();
        // Save ends the writing: a later SetCell raises an error instead of being silently lost.
        EXPECT_THROW(wb.SetCell(0, 1, 1, 1), EInOutError);
    }
    EXPECT_EQ(XlsxReader(target).cell(0, QStringLiteral("A1"))->value, "5");
    // The listing includes hidden files, so exactly one entry means that no temporary file
    // remained, from this workbook or from the one dropped earlier.
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("libro.xlsx")});
}

TEST_F(XlsxWorkbookTest, AFolderThatCannotBeWrittenFailsTheSaveAndCreatesNothing)
{
    // A missing folder, and one even root cannot write to.
    const QStringList targets = {Path(QStringLiteral("missing/x.xlsx")),
                                 QStringLiteral("/proc/ostrak-x.xlsx")};
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        // Built outside the try: the constructor must accept both paths, and the error may come
        // only from Save.
        TXlsxWorkbook wb(target);
        wb.SetCell(wb.AddSheet(QStringLiteral("A")), 1, 1, 1);
        try {
            wb.Save();
            FAIL() << "saved";
        } catch (const EInOutError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String("Error creating output xlsx file")))
                << e.Message().toStdString();
        }
        // Neither target may exist after the failure, not even as an empty or partial file.
        EXPECT_FALSE(QFile::exists(target));
    }
    EXPECT_TRUE(Entries().isEmpty());
}

TEST_F(XlsxWorkbookTest, WindowsPathsAreMappedAndBadNamesRefusedBeforeWriting)
{
    const QString home = Path(QStringLiteral("home"));
    // The folder is created as "Temp" while the path below says "TEMP", so the mapping has to find
    // an existing folder regardless of case. Drive C: becomes the folder c under OSTRAK_HOME.
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/c/Temp")));
    {
        TXlsxWorkbook wb(QStringLiteral("C:\\TEMP\\Libro.xlsx"));
        wb.SetCell(wb.AddSheet(QStringLiteral("A")), 1, 1, QStringLiteral("mapeado"));
        wb.Save();
    }
    EXPECT_EQ(XlsxReader(home + QStringLiteral("/c/Temp/Libro.xlsx")).cell(0, QStringLiteral("A1"))->value,
              "mapeado");

    // An empty name, one of blanks only, a path that climbs above its drive, and a folder in place
    // of a file. The constructor must refuse all of them, before there is anything to save.
    const QStringList bad = {QString(), QStringLiteral("  "), QStringLiteral("C:\\..\\..\\fuera.xlsx"),
                             m_dir.path()};
    for (const QString& name : bad) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_THROW(TXlsxWorkbook wb(name), EInOutError);
    }
    // From home/c two steps up lead to this very folder, so a file that escaped through the ".."
    // path would show up next to home.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"home"});
}

// What a cell shows under its format, which the fitted widths are measured
// on: decimals, thousands groups, currency brackets, literal text, percent,
// dates and times by their codes, booleans and the longest line of a text.
TEST(ExcelShownText, ValuesAsTheSpreadsheetShowsThem)
{
    struct Case {
        QVariant value;
        const char* format;
        const char* shown;
    };
    // The codes depend on their context: mm is the month in dd/mm/yyyy but the minutes after hh.
    // The time 0.4375 is 0.4375 x 24 = 10.5 hours, hence 10:30. "#.##" shows no zero before the
    // point, a minus goes before the currency sign, and an empty format shows the same as General.
    const Case cases[] = {
        {1234.5, "0.00", "1234.50"},
        {1000.5, "#,##0.000", "1,000.500"},
        {1234567.891, "[$$] #,##0.00", "$ 1,234,567.89"},
        {-1000, "[$US$]#,##0", "-US$1,000"},
        {0.25, "0%", "25%"},
        {0.5, "#.##", ".5"},
        {7, "000", "007"},
        {42, "\"N.\" 0", "N. 42"},
        {1234.5, "", "1234.5"},
        {1234.5, "General", "1234.5"},
        {QDate(2020, 1, 5), "dd/mm/yyyy", "05/01/2020"},
        {QDateTime(QDate(2021, 2, 3), QTime(10, 30)), "dd/mm/yyyy hh:mm", "03/02/2021 10:30"},
        {QDateTime(QDate(2021, 2, 3), QTime(15, 7, 9)), "h:mm:ss AM/PM", "3:07:09 PM"},
        {QDate(2024, 9, 4), "d mmmm yyyy", "4 September 2024"},
        {QDate(2024, 9, 4), "ddd dd-mmm-yy", "Wed 04-Sep-24"},
        {QDate(2024, 1, 15), "", "2024-01-15"},
        {45306.0, "dd/mm/yyyy", "15/01/2024"},  // a serial under a date format
        {0.4375, "hh:mm", "10:30"},
        {true, "", "TRUE"},
        {QStringLiteral("uno\nlínea más larga\ndos"), "@", "línea más larga"},
        {QVariant::fromValue(nullptr), "0.00", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.value.toString().toStdString());
        EXPECT_EQ(ExcelShownText(c.value, QString::fromUtf8(c.format)), QString::fromUtf8(c.shown));
    }
    // Excel allows no column wider than 255, so a text of 1000 characters is cut to that width.
    EXPECT_DOUBLE_EQ(ExcelWidthOf(QString(1000, QLatin1Char('x'))), 255);
    // Titles are bold and take more room, so measuring them as plain text would make their columns
    // too narrow.
    EXPECT_GT(ExcelWidthOf(QStringLiteral("TITULO"), true), ExcelWidthOf(QStringLiteral("TITULO")));
}

// A fitted sheet: every column measured holds its widest cell, title or
// value, and a width the caller set stays where it is wider; a sheet not
// asked to fit keeps the default widths.
TEST_F(XlsxWorkbookTest, FittedColumnsHoldTheirWidestCell)
{
    {
        TXlsxWorkbook wb(Path(QStringLiteral("ajuste.xlsx")));
        const int s = wb.AddSheet(QStringLiteral("Datos"));
        wb.SetAutoFit(s);
        wb.SetTitleRow(s, 1,
                       {QStringLiteral("N"), QStringLiteral("Fecha"), QStringLiteral("Nombre"),
                        QStringLiteral("Valor")});
        // Two opposite cases: 40 is far wider than "Nombre" or "Ana" and must stay, while the 3 of
        // the next column is too narrow for its amounts and must grow.
        wb.SetColumn(s, 3, 40);
        wb.SetColumn(s, 4, 3, QStringLiteral("[$$] #,##0.00"));
        for (int r = 2; r < 5; ++r) {
            wb.SetCell(s, r, 1, r);
            wb.SetCell(s, r, 2, QDateTime(QDate(2021, 12, 30), QTime(23, 59)),
                       QStringLiteral("dd/mm/yyyy hh:mm"));
            wb.SetCell(s, r, 3, QStringLiteral("Ana"));
            // No format is passed, so the measuring has to use the column's. The widest is row 4:
            // 1234567.5 x 4 is shown as "$ 4,938,270.00".
            wb.SetCell(s, r, 4, 1234567.5 * r);  // the column's format
        }
        // The width can already be asked for before Save, and the short texts written since have
        // not reduced it.
        EXPECT_DOUBLE_EQ(wb.ColumnWidth(s, 3), 40);
        const int plain = wb.AddSheet(QStringLiteral("Sin ajuste"));
        wb.SetCell(plain, 1, 1, QStringLiteral("un texto bastante largo para la columna"));
        wb.Save();
    }
    XlsxReader x(Path(QStringLiteral("ajuste.xlsx")));
    ASSERT_TRUE(x.ok());
    const auto& w = x.sheets()[0].widths;
    ASSERT_TRUE(w.contains(1) && w.contains(2) && w.contains(3) && w.contains(4));
    EXPECT_GE(w[1], 8.43);  // "N" and "4": the default width at least
    // The date and time take 16 characters, so the width must be at least 17. The upper bound of
    // 25 catches a measure that is far too generous.
    EXPECT_GE(w[2], QStringLiteral("30/12/2021 23:59").size() + 1);
    EXPECT_LT(w[2], 25);
    EXPECT_GE(w[3], 40);  // the caller's wider width
    EXPECT_LT(w[3], 41);
    EXPECT_GE(w[4], QStringLiteral("$ 4,938,270.00").size() + 1);  // wider than the caller's 3
    // The long text in the second sheet would have widened its column; no stored width at all
    // means that fitting is set per sheet.
    EXPECT_TRUE(x.sheets()[1].widths.isEmpty());
}

TEST_F(XlsxWorkbookTest, LibreOfficeReadsTheSameValues)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // scripts/install-deps.sh installs LibreOffice: a read-back that skipped
    // where it is missing would prove nothing.
    ASSERT_FALSE(soffice.isEmpty()) << "soffice is not installed";
    {
        TXlsxWorkbook wb(Path(QStringLiteral("lo.xlsx")));
        const int s = wb.AddSheet(QStringLiteral("Datos"));
        wb.SetTitleRow(s, 1, {QStringLiteral("N"), QStringLiteral("T"), QStringLiteral("F")});
        // Number, text and date each have their own way of going wrong, and the date is given no
        // format in order to test the default one.
        wb.SetCell(s, 2, 1, 1234.5, QStringLiteral("0.00"));
        wb.SetCell(s, 2, 2, QStringLiteral("texto"));
        wb.SetCell(s, 2, 3, QDate(2024, 1, 15));
        wb.Save();
    }
    // The CSV filter writes raw values unless asked for the cells as shown
    // (its ninth option); a profile of its own keeps parallel runs apart.
    QProcess p;
    p.start(soffice, {QStringLiteral("--headless"),
                      QStringLiteral("-env:UserInstallation=file://") + Path(QStringLiteral("perfil")),
                      QStringLiteral("--convert-to"),
                      QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true"),
                      QStringLiteral("--outdir"), m_dir.path(), Path(QStringLiteral("lo.xlsx"))});
    // Waits up to two minutes, because the first start with a new profile has to create it. On a
    // timeout this returns false, and the exit code is not looked at.
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The converter names its output after the input, so lo.xlsx becomes lo.csv in the output
    // folder.
    QFile csv(Path(QStringLiteral("lo.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // Skipping empty parts drops the piece after the last line break, and trimmed() below removes
    // a carriage return if there is one.
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0].trimmed(), "N,T,F");
    // 1234.5 comes out as 1234.50 through its own format, and the date as 2024-01-15 through the
    // default one, so a second program understood both values and formats.
    EXPECT_EQ(lines[1].trimmed(), "1234.50,texto,2024-01-15");
}

}  // namespace
