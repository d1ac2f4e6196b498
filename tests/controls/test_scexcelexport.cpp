// The Excel export read back from the file it writes: sheet name, titles,
// typed values, number and date formats in invariant notation, widths, the
// blocks of 20 rows; the checks and their order, the registry's versions and
// limits, column letters, the row limit with the handlers put back, the save
// dialog, the shell opening the file, and the wait form.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTimer>

#include "controls/ExportFixture.h"
#include "controls/UGnEspera.h"
#include "controls/scExcelExport.h"
#include "platform/core/Variants.h"
#include "platform/office/PythonReaders.h"
#include "platform/office/ZipRead.h"
#include "platform/ui/Dialogs.h"
#include "support/QtPrinters.h"

using export_test::ExportTest;
using office_test::XlsxReader;

namespace {

// A valid variant that reads as null. Being a QVariant, it can also stand beside the salary in the
// conditional expression of MakeEmployees.
QVariant Null()
{
    return QVariant::fromValue(nullptr);
}

// 25 employees: every field kind the export treats apart.
TClientDataSet* MakeEmployees(TComponent* owner, int records = 25)
{
    auto* ds = new TClientDataSet(owner);
    ds->SetName(QStringLiteral("CdsEmple"));
    ds->FieldDefs().Add("COD_EMPL", ftInteger);
    ds->FieldDefs().Add("NOM_EMPL", ftString, 40);
    ds->FieldDefs().Add("SAL_BASI", ftFloat);
    ds->FieldDefs().Add("VLR_BONO", ftCurrency);
    ds->FieldDefs().Add("FEC_INGR", ftDate);
    ds->FieldDefs().Add("FEC_MODI", ftDateTime);
    ds->FieldDefs().Add("OBS_EMPL", ftMemo);
    ds->FieldDefs().Add("NUM_HIJO", ftSmallint);
    ds->FieldDefs().Add("COD_RESP", ftFloat);
    ds->CreateDataSet();
    // Gives the salary three decimals, which the tests expect back as the cell format of column C.
    qobject_cast<TFloatField*>(ds->FieldByName("SAL_BASI"))->SetDisplayFormat(QStringLiteral("#,##0.000"));
    ds->FieldByName("NOM_EMPL")->SetDisplayLabel(QStringLiteral("Nombre"));
    // Record i lands on sheet row i + 1, below the titles, so record 25 is row 26. The number is
    // also the day of January 2020 in FEC_INGR, so more than 31 records would give invalid dates.
    for (int i = 1; i <= records; ++i) {
        // Record 5 holds a memo longer than the 30,000 characters the export keeps, to be found in
        // G6. The blanks around the other memos and the names must be gone from the sheet.
        const QString memo = i == 5 ? QString(31000, QLatin1Char('x')) : QStringLiteral("  nota %1  ").arg(i);
        // The null salary of record 3 is the cell C4 that the tests expect to be missing.
        ds->AppendRecord({i, QStringLiteral("  Empleado %1  ").arg(i), i == 3 ? Null() : QVariant(1000.5 * i),
                          10.25 * i, QDate(2020, 1, i), QDateTime(QDate(2021, 2, 3), QTime(10, 30), Qt::UTC),
                          memo, i % 3, 7000000 + i});
    }
    ds->First();
    return ds;
}

// Exports the 25 employees with all nine fields chosen. The dataset and the exporter are both
// owned by one component, so deleting it frees them, and this is done before the base fixture
// tears down. The file name is left blank, so a test that wants no save dialog must set one.
class ExcelExport : public ExportTest {
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        owner = new TComponent(nullptr);
        ds = MakeEmployees(owner);
        ex = new TscExcelExport(owner);
        ex->SetDataSet(ds);
        // Off by default here, so the shell log stays empty unless a test asks for the file to be
        // opened.
        ex->SetShowExcelAfterExport(false);
        for (const char* f : {"COD_EMPL", "NOM_EMPL", "SAL_BASI", "VLR_BONO", "FEC_INGR", "FEC_MODI",
                              "OBS_EMPL", "NUM_HIJO", "COD_RESP"})
            ex->Campos()->Add(QString::fromLatin1(f));
    }
    void TearDown() override
    {
        delete owner;
        ExportTest::TearDown();
    }

    TComponent* owner = nullptr;
    TClientDataSet* ds = nullptr;
    TscExcelExport* ex = nullptr;
};

TEST_F(ExcelExport, SheetHoldsTitlesTypedValuesFormatsAndWidths)
{
    ex->SetFileName(Out("emple.xlsx"));
    ex->ExportDataSet(ds->RecordCount(), QStringLiteral("$"));

    XlsxReader x(Out("emple.xlsx"));
    ASSERT_TRUE(x.ok());
    ASSERT_EQ(x.sheets().size(), 1);
    EXPECT_EQ(x.sheets()[0].name, QStringLiteral("Ostrak - CdsEmple"));

    // The type is "s" for text and "n" for a number; dates are numbers too, told apart only by
    // their format.
    struct Case {
        const char* ref;
        QString type, value, format;
    };
    // Dates are stored as day serials with the time as a fraction of a day: 10:30 is 10.5 / 24 =
    // 0.4375, which gives 44230.4375 in F2.
    const QList<Case> cases = {
        // Titles: display labels, no format.
        {"A1", "s", "COD_EMPL", ""},
        {"B1", "s", "Nombre", ""},
        {"I1", "s", "COD_RESP", ""},
        {"A2", "n", "1", "0"},
        {"B2", "s", "Empleado 1", "@"},
        {"C2", "n", "1000.5", "#,##0.000"},
        {"D2", "n", "10.25", "[$$] #,##0.00"},
        {"E2", "n", "43831", "dd/mm/yyyy"},             // 2020-01-01
        {"F2", "n", "44230.4375", "dd/mm/yyyy hh:mm"},  // 2021-02-03 10:30
        {"G2", "s", "nota 1", "@"},
        {"H2", "n", "1", "0"},
        // An identifier float gets "0", not the decimal format.
        {"I2", "n", "7000001", "0"},
        {"B26", "s", "Empleado 25", "@"},
        {"E26", "n", "43855", "dd/mm/yyyy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref);
        const auto cell = x.cell(0, QString::fromLatin1(c.ref));
        ASSERT_TRUE(cell.has_value());
        EXPECT_EQ(cell->type, c.type);
        EXPECT_EQ(cell->value, c.value);
        EXPECT_EQ(cell->format, c.format);
    }
    // Null writes no cell; nothing below the last record.
    EXPECT_FALSE(x.cell(0, QStringLiteral("C4")).has_value());
    // The 25 records fill rows 2 to 26, so row 27 has to be empty.
    EXPECT_FALSE(x.cell(0, QStringLiteral("A27")).has_value());
    // The memo is cut at 30,000 characters.
    EXPECT_EQ(x.cell(0, QStringLiteral("G6"))->value.size(), 30000);
    // A 40-character text keeps 41 per record: wider than 30, so that width.
    ASSERT_TRUE(x.sheets()[0].widths.contains(2));
    EXPECT_GE(x.sheets()[0].widths[2], 41.0);
    EXPECT_LT(x.sheets()[0].widths[2], 42.0);
    // Every column is fitted: COD_EMPL is as wide as its title at least.
    ASSERT_TRUE(x.sheets()[0].widths.contains(1));
    EXPECT_GE(x.sheets()[0].widths[1], 9.0);
    EXPECT_LT(x.sheets()[0].widths[1], 15.0);

    // Blocks hold 20 rows and start below the titles: rows 2 to 21 first, then the 5 records left
    // in rows 22 to 26.
    EXPECT_EQ(ex->RangesWritten(), (QStringList{"A2:I21", "A22:I26"}));
    EXPECT_EQ(ex->SavedFileName(), Out("emple.xlsx"));
    EXPECT_TRUE(ShellLog().isEmpty());
    EXPECT_EQ(FrmEspera, nullptr);
}

// The record count passed in bounds the formats, not the data. With 10, rows 2 to 11 are
// formatted, while A12 still receives the value of record 11 but no format. The sheet title is
// trimmed of its blanks.
TEST_F(ExcelExport, FormatsCoverTheCountedRowsAndTheSheetTakesItsTitle)
{
    ex->SetFileName(Out("corto.xlsx"));
    ex->SetWorkSheetTitle(QStringLiteral("  Nómina  "));
    ex->Campos()->Clear();
    ex->Campos()->Add(QStringLiteral("COD_EMPL"));
    ex->ExportDataSet(10, QStringLiteral("$"));
    XlsxReader x(Out("corto.xlsx"));
    ASSERT_TRUE(x.ok());
    EXPECT_EQ(x.sheets()[0].name, QStringLiteral("Nómina"));
    EXPECT_EQ(x.cell(0, QStringLiteral("A11"))->format, QStringLiteral("0"));
    EXPECT_EQ(x.cell(0, QStringLiteral("A12"))->format, QString());
    EXPECT_EQ(x.cell(0, QStringLiteral("A12"))->value, QStringLiteral("11"));
}

TEST_F(ExcelExport, FormatsStayInvariantWhateverTheRegionalSeparators)
{
    // A region with comma decimals, dashes in dates and three currency decimals. Only the number
    // of decimals may reach the workbook, as D2 shows; the separators in cell formats stay the
    // invariant ones.
    FormatSettings.DecimalSeparator = u',';
    FormatSettings.ThousandSeparator = u'.';
    FormatSettings.CurrencyDecimals = 3;
    FormatSettings.ShortDateFormat = QStringLiteral("dd-mm-yyyy");
    FormatSettings.DateSeparator = u'-';
    // Covers three conversions at once: the regional dash becomes "/", the minutes "nn" become
    // "mm", and "AMPM" becomes "AM/PM".
    qobject_cast<TDateTimeField*>(ds->FieldByName("FEC_MODI"))
        ->SetDisplayFormat(QStringLiteral("yyyy-mm-dd hh:nn AMPM"));
    ex->SetFileName(Out("euro.xlsx"));
    ex->ExportDataSet(ds->RecordCount(), QStringLiteral("€"));

    XlsxReader x(Out("euro.xlsx"));
    ASSERT_TRUE(x.ok());
    EXPECT_EQ(x.cell(0, QStringLiteral("C2"))->format, QStringLiteral("#,##0.000"));
    // The field's currency: the caller's symbol in Excel's brackets.
    EXPECT_EQ(x.cell(0, QStringLiteral("D2"))->format, QStringLiteral("[$€] #,##0.000"));
    EXPECT_EQ(x.cell(0, QStringLiteral("E2"))->format, QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(x.cell(0, QStringLiteral("F2"))->format, QStringLiteral("yyyy/mm/dd hh:mm AM/PM"));
}

TEST_F(ExcelExport, ChecksComeInOrderAndWriteNothing)
{
    // Has a binary field and a plain one, so it can serve both the failing case, where both are
    // chosen, and the export at the end, where only the plain one is.
    auto* blob = new TClientDataSet(owner);
    blob->FieldDefs().Add("FOTO", ftBlob);
    blob->FieldDefs().Add("COD_EMPL", ftInteger);
    blob->CreateDataSet();
    blob->AppendRecord({QByteArray("x"), 1});
    // Breaks two rules at once, having no records and a binary field, so the message received
    // tells which check comes first.
    auto* empty = new TClientDataSet(owner);
    empty->FieldDefs().Add("FOTO", ftBlob);
    empty->CreateDataSet();

    struct Case {
        const char* name;
        TDataSet* dataSet;
        QStringList fields;
        QString message;
    };
    const QList<Case> cases = {
        {"no dataset", nullptr, {"COD_EMPL"}, "Propiedad Dataset no ha sido asignada."},
        {"no fields", ds, {}, "Los campos a Exportar no han sido asignados."},
        // Empty comes before the binary field.
        {"no records", empty, {"FOTO"}, "La consulta no contiene registros para exportar."},
        {"binary field",
         blob,
         {"COD_EMPL", "FOTO"},
         "La consulta tiene campos Binarios los cuales no pueden ser exportados a MS Excel.\rValide por "
         "favor."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new exporter for each case, so no dataset or field list is carried over from the case
        // before.
        TscExcelExport e;
        e.SetDataSet(c.dataSet);
        e.Campos()->Assign(c.fields);
        // Blank file name: a check that fails never reaches the dialog.
        try {
            e.ExportDataSet(5, QStringLiteral("$"));
            ADD_FAILURE() << "no error";
        } catch (const Exception& err) {
            EXPECT_EQ(err.Message(), c.message);
        }
    }
    // Covers all four cases: none of them got as far as asking for a file or writing one.
    EXPECT_TRUE(TDialogService::Instance().Shown().isEmpty());
    EXPECT_TRUE(OutFiles().isEmpty());

    // A blob field not chosen does not stop the export.
    TscExcelExport e;
    e.SetDataSet(blob);
    e.SetShowExcelAfterExport(false);
    e.SetFileName(Out("sin_foto.xlsx"));
    e.Campos()->Add(QStringLiteral("COD_EMPL"));
    e.ExportDataSet();
    EXPECT_EQ(OutFiles(), QStringList{"sin_foto.xlsx"});
}

// The limits follow the highest version found. The pair "16.0" and "9.0" must give 16, which a
// comparison as text would get wrong, since "9" sorts after "1". With no key at all the version is
// 99, with the limits of the newest format.
TEST_F(ExcelExport, RegistryGivesVersionAndLimits)
{
    struct Case {
        QStringList keys;
        int version, rows, cols, chars;
    };
    const QList<Case> cases = {
        {{}, 99, 1048576, 16384, 99999},
        {{"8.0"}, 8, 65536, 256, 910},
        {{"9.0"}, 9, 65536, 256, 99999},
        {{"11.0"}, 11, 65536, 256, 910},
        {{"12.0"}, 12, 1048576, 16384, 99999},
        {{"8.0", "14.0"}, 14, 1048576, 16384, 99999},
        {{"16.0", "9.0"}, 16, 1048576, 16384, 99999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.join(QLatin1Char(',')).toStdString());
        {
            TRegistry reg;
            // Removes the keys of the previous case, which would otherwise still count: after
            // "12.0", for one, a lower version could not win.
            reg.DeleteKey(QStringLiteral("\\Software\\Microsoft"));
        }
        for (const QString& k : c.keys)
            SetOfficeKey(k);
        TscExcelExport e;
        EXPECT_EQ(e.GetRegistryExcelVersion(), c.version);
        // Works from the version that GetRegistryExcelVersion has just read, so the two calls must
        // come in this order.
        e.InitRestrictions();
        EXPECT_EQ(e.Restrictions().MaxNumRows, c.rows);
        EXPECT_EQ(e.Restrictions().MaxNumCols, c.cols);
        EXPECT_EQ(e.Restrictions().MaxStringLength, c.chars);
    }
}

// Letters count in base 26 without a zero, so the interesting numbers are those around a carry: 26
// is Z and 27 is AA, 702 (26 * 26 + 26) is ZZ and 703 is AAA. 16384, or XFD, is the last column
// allowed without an Office key.
TEST_F(ExcelExport, ColumnLettersUpToTheVersionsLastColumn)
{
    TscExcelExport e;
    e.GetRegistryExcelVersion();
    e.InitRestrictions();
    const QList<std::pair<int, const char*>> letters = {{1, "A"},    {26, "Z"},    {27, "AA"},
                                                        {52, "AZ"},  {53, "BA"},   {256, "IV"},
                                                        {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
    for (const auto& [n, s] : letters)
        EXPECT_EQ(e.GetColumnCharacters(n), QString::fromLatin1(s)) << n;
    // One past the last column raises an error instead of giving letters the sheet does not have.
    EXPECT_THROW(e.GetColumnCharacters(16385), EMaxColumnsReached);

    SetOfficeKey(QStringLiteral("11.0"));
    // The same exporter reads the registry again, so its limit drops from 16384 to 256 columns;
    // 256 is 9 * 26 + 22, hence IV.
    e.GetRegistryExcelVersion();
    e.InitRestrictions();
    EXPECT_EQ(e.GetColumnCharacters(256), QStringLiteral("IV"));
    try {
        e.GetColumnCharacters(257);
        ADD_FAILURE() << "no error";
    } catch (const EMaxColumnsReached& err) {
        EXPECT_EQ(err.Message(), QStringLiteral("El número máximo de columnas (256) ha sido alcanzado."));
    }
}

// 257 fields are one more than version 11 allows. The error raised for the column letters reaches
// the caller with the export's own prefix in front, and no file is left behind.
TEST_F(ExcelExport, TooManyColumnsForTheVersionEndsTheExportWithThePrefix)
{
    SetOfficeKey(QStringLiteral("11.0"));
    auto* wide = new TClientDataSet(owner);
    for (int i = 1; i <= 257; ++i)
        wide->FieldDefs().Add(QStringLiteral("C%1").arg(i), ftInteger);
    wide->CreateDataSet();
    // One record with no values is enough to pass the check for an empty dataset, so the export
    // goes on to the column limit.
    wide->Append();
    wide->Post();
    TscExcelExport e;
    e.SetDataSet(wide);
    e.SetFileName(Out("ancho.xlsx"));
    for (int i = 1; i <= 257; ++i)
        e.Campos()->Add(QStringLiteral("C%1").arg(i));
    try {
        e.ExportDataSet();
        ADD_FAILURE() << "no error";
    } catch (const Exception& err) {
        EXPECT_EQ(err.Message(),
                  QStringLiteral("Se produjo un error durante la exportación: El número máximo de "
                                 "columnas (256) ha sido alcanzado."));
    }
    EXPECT_TRUE(OutFiles().isEmpty());
}

TEST_F(ExcelExport, RowLimitRaisesWritesNothingAndPutsTheHandlersBack)
{
    SetOfficeKey(QStringLiteral("11.0"));
    auto* big = new TClientDataSet(owner);
    big->SetName(QStringLiteral("CdsGrande"));
    big->FieldDefs().Add("N", ftInteger);
    big->CreateDataSet();
    // Filled before the handlers are set below, so that the appends do not add to the counters.
    for (int i = 1; i <= 65536; ++i)
        big->AppendRecord({i});
    int before = 0, after = 0;
    big->BeforeScroll = [&](TDataSet*) { ++before; };
    big->AfterScroll = [&](TDataSet*) { ++after; };

    TscExcelExport e;
    e.SetDataSet(big);
    e.SetShowExcelAfterExport(false);
    e.SetFileName(Out("grande.xlsx"));
    e.Campos()->Add(QStringLiteral("N"));
    // 65,536 records and a title row do not fit a 65,536-row sheet.
    try {
        e.ExportDataSet();
        ADD_FAILURE() << "no error";
    } catch (const Exception& err) {
        EXPECT_EQ(err.Message(),
                  QStringLiteral("Se produjo un error durante la exportación: Se ha sobrepasado la "
                                 "cantidad de registros permitidos para la versión de Excel."));
    }
    EXPECT_TRUE(OutFiles().isEmpty());
    EXPECT_EQ(FrmEspera, nullptr);
    // The export walks the dataset without firing the caller's scroll handlers, and that holds for
    // a failed export as well.
    EXPECT_EQ(before, 0);
    EXPECT_EQ(after, 0);
    EXPECT_FALSE(big->ControlsDisabled());
    // A single move fires each handler once, which shows that both were put back after the error.
    big->First();
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);

    // One record fewer fills the sheet to its last row.
    big->SetFilter(QStringLiteral("N < 65536"));
    // Leaves 65,535 records, which with the title row make exactly 65,536 rows.
    big->SetFiltered(true);
    // Read after filtering, so that any scroll caused by the filter is not blamed on the export.
    const int beforeSecond = before;
    e.ExportDataSet();
    // 65,535 records are 3,276 full blocks of 20 and one of 15. The full ones take 65,520 rows
    // from row 2, so the last block starts at row 65522 and ends at 65536.
    EXPECT_EQ(e.RangesWritten().last(), QStringLiteral("A65522:A65536"));
    XlsxReader x(Out("grande.xlsx"));
    ASSERT_TRUE(x.ok());
    EXPECT_EQ(x.cell(0, QStringLiteral("A65536"))->value, QStringLiteral("65535"));
    EXPECT_EQ(before, beforeSecond);  // set aside again for the whole export
    big->First();
    EXPECT_EQ(before, beforeSecond + 1);
}

TEST_F(ExcelExport, BlankFileNameAsksAndCancelWritesAndShowsNothing)
{
    auto& service = TDialogService::Instance();
    // The dialog service answers from what the test has prepared, so the answer must be given
    // before the export asks.
    service.ExpectCancel(TDialogKind::SaveFile);
    ex->ExportDataSet();
    ASSERT_EQ(service.Shown().size(), 1);
    const TDialogRequest shown = service.Shown().first();
    EXPECT_EQ(shown.Kind, TDialogKind::SaveFile);
    EXPECT_EQ(shown.Caption, QStringLiteral("Guardar Como"));
    EXPECT_EQ(shown.Filter, QStringLiteral("Libro de Excel (*.xlsx)|*.xlsx"));
    EXPECT_EQ(shown.DefaultExt, QStringLiteral("xlsx"));
    EXPECT_TRUE(OutFiles().isEmpty());
    EXPECT_TRUE(ShellLog().isEmpty());

    // Accepted: the workbook goes to the chosen file and, asked for, is opened.
    ex->SetShowExcelAfterExport(true);
    // The name has no extension on purpose: the file must come out as "elegido.xlsx", completed
    // with the default extension.
    service.ExpectSaveFile(Out("elegido"));
    ex->ExportDataSet();
    EXPECT_EQ(OutFiles(), QStringList{"elegido.xlsx"});
    // The chosen name is used for this export only and is not stored in the property, which stays
    // blank.
    EXPECT_EQ(ex->FileName(), QString());
    const auto log = ShellLog();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].Call.contains(Out("elegido.xlsx"))) << log[0].Call.toStdString();
    // ShellExecute reports success with a value above 32.
    EXPECT_GT(log[0].Result, 32);
}

// The form exists only during the export, so it has to be observed from within. A timer with no
// interval fires whenever the export lets events through, and the test fails if it never does so
// while the form is up.
TEST_F(ExcelExport, WaitFormShowsWhileTheExportRuns)
{
    QString seen;
    bool visible = false;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (FrmEspera) {
            seen = FrmEspera->Label1->Caption();
            // Once true it stays true, so a tick that finds the form hidden does not undo an
            // earlier sighting.
            visible = visible || FrmEspera->Visible();
        }
    });
    watch.start();
    ex->SetFileName(Out("espera.xlsx"));
    ex->ExportDataSet();
    watch.stop();
    // Not the caption the form is created with, which the layout test below expects to be "espere
    // un momento por favor": the export puts its own text there.
    EXPECT_EQ(seen, QStringLiteral("Exportando a Excel, espere por favor."));
    EXPECT_TRUE(visible);
    EXPECT_EQ(FrmEspera, nullptr);
}

// Creating the form sets the global FrmEspera and freeing it clears it again; the export tests use
// that pointer to tell whether a form was left open.
TEST(FrmEspera, LayoutAndElapsedTime)
{
    auto* f = TForm::Create<TFrmEspera>(nullptr);
    EXPECT_EQ(FrmEspera, f);
    EXPECT_EQ(f->Caption(), QStringLiteral("Procesando"));
    EXPECT_EQ(f->Widget()->size(), QSize(267, 75));
    EXPECT_EQ(f->Label1->Caption(), QStringLiteral("Exportando a Excel, espere un momento por favor."));
    EXPECT_FALSE(f->Timer1->Enabled());
    EXPECT_EQ(f->Timer1->Interval(), 1000);
    EXPECT_EQ(f->ProgressBarWidget()->maximum(), 0);  // marquee

    f->Show();
    // The clock starts with showing the form, not with creating it: the timer was still disabled
    // above.
    EXPECT_TRUE(f->Timer1->Enabled());
    // Times are counted in days, so 2.0 / 86400 is a tolerance of two seconds.
    EXPECT_NEAR(f->gDtHorInic, Now(), 2.0 / 86400);
    // Moves the start back 3,725 seconds, that is 1 h, 2 min and 5 s, and calls the timer's
    // handler by hand, so the test need not wait for real time to pass.
    f->gDtHorInic = Now() - 3725.0 / 86400;
    f->Timer1Timer(f->Timer1);
    EXPECT_EQ(f->LblTimeEllapsed->Caption(), QStringLiteral("1h:02m:05s"));

    // Hours do not wrap at a day: 90,001 seconds are 25 hours and 1 second.
    const QList<std::pair<qint64, const char*>> cases = {
        {0, "0h:00m:00s"}, {59, "0h:00m:59s"}, {61, "0h:01m:01s"}, {90001, "25h:00m:01s"}};
    for (const auto& [s, text] : cases)
        EXPECT_EQ(TFrmEspera::ElapsedText(s), QString::fromLatin1(text));
    f->Free();
    EXPECT_EQ(FrmEspera, nullptr);
}

// A currency symbol at the start of the format is replaced by the caller's and put in brackets,
// with the spacing kept. An empty caller symbol falls back to the regional "$". "Bs" matches "bs"
// whatever the case, and the format's own spelling is kept. A symbol at the end is replaced but
// gets no brackets, and formats with no symbol or with brackets already there stay as they are.
TEST(ExcelFormats, SeparatorConversionPutsTheSymbolInBrackets)
{
    ResetFormatSettings();  // regional symbol "$"
    struct Case {
        QString caller, format, expected;
    };
    const QList<Case> cases = {
        {"$", "$ #,##0.00", "[$$] #,##0.00"},  {"€", "$ #,##0.00", "[$€] #,##0.00"},
        {"US$", "$#,##0", "[$US$]#,##0"},      {"", "$ #,##0.00", "[$$] #,##0.00"},
        {"Bs", "bs #,##0.0", "[$bs] #,##0.0"}, {"€", "#,##0.00", "#,##0.00"},
        {"€", "#,##0.00 $", "#,##0.00 €"},     {"€", "[$USD] #,##0", "[$USD] #,##0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.caller + " | " + c.format).toStdString());
        EXPECT_EQ(TscExcelExport::NumberFormatFor(c.format, c.caller), c.expected);
    }
    // The regional separators play no part.
    FormatSettings.DecimalSeparator = u',';
    FormatSettings.ThousandSeparator = u'.';
    EXPECT_EQ(TscExcelExport::NumberFormatFor("$ #,##0.00", "$"), QStringLiteral("[$$] #,##0.00"));
    // These settings are global, so they are put back for the tests that follow.
    ResetFormatSettings();
}

// Codes come out in lower case, minutes "nn" turn into "mm", and both spellings of the half-day
// mark become "AM/PM". The regional separators are swapped for "/" and ":", so "hh.nn" with "." as
// time separator gives "hh:mm".
TEST(ExcelFormats, DateCodesBecomeTheWorkbooksCodes)
{
    struct Case {
        QChar dateSep, timeSep;
        QString format, expected;
    };
    const QList<Case> cases = {
        {u'/', u':', "dd/mm/yyyy", "dd/mm/yyyy"},   {u'/', u':', "hh:nn", "hh:mm"},
        {u'/', u':', "hh:nn:ss", "hh:mm:ss"},       {u'/', u':', "DD/MM/YYYY HH:NN", "dd/mm/yyyy hh:mm"},
        {u'/', u':', "h:nn AMPM", "h:mm AM/PM"},    {u'/', u':', "hh:nn am/pm", "hh:mm AM/PM"},
        {u'-', u':', "dd-mm-yyyy", "dd/mm/yyyy"},   {u'/', u'.', "hh.nn", "hh:mm"},
        {u'/', u':', "d mmmm yyyy", "d mmmm yyyy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.toStdString());
        // Resetting first keeps the separators of one case from leaking into the next; the
        // exporter is asked only after both are set.
        ResetFormatSettings();
        FormatSettings.DateSeparator = c.dateSep;
        FormatSettings.TimeSeparator = c.timeSep;
        TscExcelExport e;
        EXPECT_EQ(e.GetDateTimeFormat(c.format), c.expected);
    }
    ResetFormatSettings();
}

// The export as openpyxl reads it: every value with its type and number
// format, and every column as wide as its title and its widest value as the
// spreadsheet shows it (dates "dd/mm/yyyy hh:mm", money "$ 1,000.00"), so no
// column shows "###" nor a title running into the next one. The shown texts
// are formatted here in Python, apart from the writer's own measure.
TEST_F(ExcelExport, OpenpyxlReadsValuesTypesFormatsAndWidths)
{
    ex->SetFileName(Out("leido.xlsx"));
    ex->ExportDataSet(ds->RecordCount(), QStringLiteral("$"));
    // Prints one JSON object with the cells, the longest shown text of each column and the widths.
    // The tables in shown() list only the formats expected here, so a number or date with any
    // other format stops the script with a KeyError. A width is given only where the column sets
    // its own; otherwise it is null.
    const QByteArray script = R"PY(
import datetime, json, sys
import openpyxl
from openpyxl.utils import get_column_letter
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
def shown(value, fmt):
    if isinstance(value, datetime.datetime):
        return value.strftime({"dd/mm/yyyy": "%d/%m/%Y", "dd/mm/yyyy hh:mm": "%d/%m/%Y %H:%M"}[fmt])
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        return {"0": lambda v: "%.0f" % v, "#,##0.000": lambda v: "{:,.3f}".format(v),
                "[$$] #,##0.00": lambda v: "$ " + "{:,.2f}".format(v), "General": lambda v: str(v)}[fmt](value)
    return str(value)
cells, longest = {}, {}
for row in ws.iter_rows():
    for c in row:
        if c.value is None:
            continue
        v = c.value.isoformat() if isinstance(c.value, datetime.datetime) else c.value
        cells[c.coordinate] = [c.data_type, v, c.number_format]
        letter = c.column_letter
        longest[letter] = max(longest.get(letter, 0), len(shown(c.value, c.number_format)))
widths = {}
for i in range(1, ws.max_column + 1):
    d = ws.column_dimensions[get_column_letter(i)]
    widths[get_column_letter(i)] = d.width if d.customWidth else None
print(json.dumps({"sheet": ws.title, "cells": cells, "longest": longest, "widths": widths}))
)PY";
    nlohmann::json j;
    // Any trouble in running the script comes back as text, so the JSON is looked at only when
    // this is empty.
    const QString error = office_test::RunPythonJson(script, {Out("leido.xlsx")}, j);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(j["sheet"], "Ostrak - CdsEmple");

    struct Case {
        const char* ref;
        const char* type;
        nlohmann::json value;
        const char* format;
    };
    // Here dates have type "d" and come as ISO texts, because openpyxl turns a number with a date
    // format into a datetime. C26 is the last salary, 25 * 1000.5 = 25012.5.
    const Case cases[] = {
        {"A1", "s", "COD_EMPL", "General"},
        {"B1", "s", "Nombre", "General"},
        {"A2", "n", 1, "0"},
        {"B2", "s", "Empleado 1", "@"},
        {"C2", "n", 1000.5, "#,##0.000"},
        {"D2", "n", 10.25, "[$$] #,##0.00"},
        {"E2", "d", "2020-01-01T00:00:00", "dd/mm/yyyy"},
        {"F2", "d", "2021-02-03T10:30:00", "dd/mm/yyyy hh:mm"},
        {"G2", "s", "nota 1", "@"},
        {"H2", "n", 1, "0"},
        {"I2", "n", 7000001, "0"},
        {"B26", "s", "Empleado 25", "@"},
        {"C26", "n", 25012.5, "#,##0.000"},
        {"E26", "d", "2020-01-25T00:00:00", "dd/mm/yyyy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref);
        const nlohmann::json& cell = j["cells"][c.ref];
        // A missing cell reads as null rather than an array, so this stops before its parts are
        // compared and prints what was read.
        ASSERT_TRUE(cell.is_array()) << j["cells"].dump();
        EXPECT_EQ(cell[0], c.type);
        EXPECT_EQ(cell[1], c.value);
        EXPECT_EQ(cell[2], c.format);
    }
    EXPECT_FALSE(j["cells"].contains("C4"));  // Null writes no cell

    // Each column holds its longest shown text (a character of the default
    // font is one width unit), the memo up to the spreadsheet's maximum, and
    // the 40-character name keeps the width its size gives it.
    for (const char* col : {"A", "B", "C", "D", "E", "F", "G", "H", "I"}) {
        SCOPED_TRACE(col);
        // Fails for a null width, that is, for a column the export did not size itself.
        ASSERT_TRUE(j["widths"][col].is_number()) << j["widths"].dump();
        const double width = j["widths"][col].get<double>();
        const int longest = j["longest"][col].get<int>();
        // One unit more than the longest text, capped at 255. The memo column, with a text of
        // 30,000 characters, must therefore be between 255 and 256 wide.
        EXPECT_GE(width, qMin(255, longest + 1)) << j["longest"].dump();
        EXPECT_LE(width, 256);
    }
    EXPECT_GE(j["widths"]["B"].get<double>(), 41.0);
    EXPECT_GE(j["widths"]["G"].get<double>(), 255.0);
    // Not everything at the maximum: a date column stays a date's width.
    EXPECT_LT(j["widths"]["E"].get<double>(), 20.0);
}

// A second independent reader: LibreOffice converts the workbook to CSV with the cells as
// displayed, which shows that the formats work and not just that they are stored.
TEST_F(ExcelExport, LibreOfficeReadsTheWorkbook)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // scripts/install-deps.sh installs LibreOffice: a read-back that skipped
    // where it is missing would prove nothing.
    ASSERT_FALSE(soffice.isEmpty()) << "LibreOffice is not installed";
    ex->SetFileName(Out("lo.xlsx"));
    ex->ExportDataSet();
    // The CSV filter writes raw values unless asked for the cells as shown
    // (its ninth option); a profile of its own keeps parallel runs apart.
    QProcess p;
    // The profile, the input and the CSV all lie in the test's own output folder, and the result
    // takes the workbook's base name, "lo.csv".
    p.start(soffice, {"--headless", "-env:UserInstallation=file://" + Out("perfil"), "--convert-to",
                      "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true", "--outdir",
                      Out(QString()), Out("lo.xlsx")});
    // Allows two minutes, since LibreOffice has to set up a new profile before it can convert.
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile csv(Out("lo.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The title row and 25 records. Counting lines works because no value in the data contains a
    // line break.
    ASSERT_EQ(lines.size(), 26);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("COD_EMPL,Nombre,SAL_BASI"))) << lines[0].toStdString();
    // The salary 1000.5 appears as "1,000.500" through its display format, and is quoted because
    // the thousands separator is also the CSV's field separator.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("1,Empleado 1,\"1,000.500\""))) << lines[1].toStdString();
}

}  // namespace
