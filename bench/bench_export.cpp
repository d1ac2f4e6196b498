// The dataset exporters end to end (dataset read, formats, queue pumping,
// file) beside the libraries used directly on the same cells, each pair in
// the same run: 100,000 rows x 10 fields (3 texts, 3 integers, 2 floats,
// 2 dates) to .xlsx through TscExcelExport and through libxlsxwriter's own
// calls, and to the Access stand-in through TZAccessExport and through a
// plain prepared sqlite3 insert loop in one transaction.
//
// Each exporter benchmark also times its baseline inside every iteration
// (outside the measured time) and reports "ratio" = exporter / baseline.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <xlsxwriter.h>

#include <chrono>
#include <vector>

#include "controls/UZAccessExport.h"
#include "controls/scExcelExport.h"
#include "platform/core/DateUtils.h"
#include "platform/core/SysUtils.h"
#include "platform/db/DBClient.h"
#include "platform/office/XlsxWorkbook.h"
#include "platform/ui/Dialogs.h"

namespace {

// One generated set of rows feeds both sides: the direct writers walk the structs, while the
// exporters read a client dataset filled from them. Paired runs an exporter under the library's
// timer and its baseline with that timer paused, and keeps its own clock for both. Rows, dataset
// and temporary directory are built on first use and then shared by the benchmarks. The program's
// main sets up the application object, the home variable and the dialogs' test mode before a
// benchmark runs, since the exporters depend on them.
constexpr int kRows = 100000;

// Texts are held as UTF-8 bytes, the form libxlsxwriter and sqlite3 take, so the direct writers
// spend no time converting them. Dates stay as Qt values and are converted by each writer.
struct Row {
    QByteArray t1, t2, t3;
    int i1, i2, i3;
    double f1, f2;
    QDate d1;
    QDateTime d2;
};

// The vector is const and lives until the process exits, so pointers into its texts stay valid
// through a whole insert loop.
const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows = [] {
        std::vector<Row> out;
        out.reserve(kRows);
        static const char* const cities[] = {"Bogotá", "Medellín", "Cali", "Quito", "Lima"};
        for (int i = 0; i < kRows; ++i) {
            Row r;
            r.t1 = QStringLiteral("Empleado %1").arg(i).toUtf8();
            r.t2 = QByteArray(cities[i % 5]);
            r.t3 = QStringLiteral("Cargo %1").arg(i % 37).toUtf8();
            r.i1 = i + 1;
            r.i2 = i % 1000;
            r.i3 = i % 7;
            r.f1 = 1000.0 + i * 0.25;
            r.f2 = i * 0.001;
            r.d1 = QDate(2000, 1, 1).addDays(i % 9000);
            // Both remainders stay within a valid time of day: row 61 gets 13:01, from 61 % 24 =
            // 13 and 61 % 60 = 1.
            r.d2 = QDateTime(QDate(2020, 1, 1).addDays(i % 1500), QTime(i % 24, i % 60), Qt::UTC);
            out.push_back(r);
        }
        return out;
    }();
    return rows;
}

// Values are appended by position, so the order of the field definitions, the order in
// AppendRecord and the column order of both direct writers must change together.
TClientDataSet* DataSet()
{
    static TClientDataSet* ds = [] {
        auto* d = new TClientDataSet(nullptr);
        d->SetName(QStringLiteral("CdsDatos"));
        d->FieldDefs().Add("NOM_EMPL", ftString, 40);
        d->FieldDefs().Add("NOM_CIUD", ftString, 20);
        d->FieldDefs().Add("NOM_CARG", ftString, 20);
        d->FieldDefs().Add("COD_EMPL", ftInteger);
        d->FieldDefs().Add("COD_AREA", ftInteger);
        d->FieldDefs().Add("NUM_HIJO", ftInteger);
        d->FieldDefs().Add("SAL_BASI", ftFloat);
        d->FieldDefs().Add("POR_DESC", ftFloat);
        d->FieldDefs().Add("FEC_INGR", ftDate);
        d->FieldDefs().Add("FEC_MODI", ftDateTime);
        d->CreateDataSet();
        d->DisableControls();
        for (const Row& r : Rows())
            d->AppendRecord({QString::fromUtf8(r.t1), QString::fromUtf8(r.t2), QString::fromUtf8(r.t3), r.i1,
                             r.i2, r.i3, r.f1, r.f2, r.d1, r.d2});
        d->EnableControls();
        d->First();
        return d;
    }();
    return ds;
}

QStringList FieldNames()
{
    QStringList names;
    DataSet()->GetFieldNames(names);
    return names;
}

// QTemporaryDir deletes the directory with its contents when the static is destroyed at exit, so
// the output files need no clean-up of their own.
QTemporaryDir& Dir()
{
    static QTemporaryDir dir;
    return dir;
}

QString PathOf(const char* name)
{
    return Dir().filePath(QString::fromLatin1(name));
}

// ---- Excel ----

void XlsxDirect(const QString& path)
{
    QFile::remove(path);
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Ostrak - CdsDatos");
    // Formats are made once and shared by all the rows; they belong to the workbook, and
    // workbook_close frees them.
    lxw_format* text = workbook_add_format(wb);
    format_set_num_format(text, "@");
    lxw_format* integer = workbook_add_format(wb);
    format_set_num_format(integer, "0");
    lxw_format* decimal = workbook_add_format(wb);
    format_set_num_format(decimal, "#,##0.00");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd/mm/yyyy");
    lxw_format* stamp = workbook_add_format(wb);
    format_set_num_format(stamp, "dd/mm/yyyy hh:mm");
    const char* titles[] = {"NOM_EMPL", "NOM_CIUD", "NOM_CARG", "COD_EMPL", "COD_AREA",
                            "NUM_HIJO", "SAL_BASI", "POR_DESC", "FEC_INGR", "FEC_MODI"};
    for (int c = 0; c < 10; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), titles[c], nullptr);
    worksheet_set_column(ws, 0, 0, 41, nullptr);
    // Row 0 holds the titles.
    lxw_row_t row = 1;
    for (const Row& r : Rows()) {
        worksheet_write_string(ws, row, 0, r.t1.constData(), text);
        worksheet_write_string(ws, row, 1, r.t2.constData(), text);
        worksheet_write_string(ws, row, 2, r.t3.constData(), text);
        worksheet_write_number(ws, row, 3, r.i1, integer);
        worksheet_write_number(ws, row, 4, r.i2, integer);
        worksheet_write_number(ws, row, 5, r.i3, integer);
        worksheet_write_number(ws, row, 6, r.f1, decimal);
        worksheet_write_number(ws, row, 7, r.f2, decimal);
        // A worksheet stores a date as a plain number of days, with the time as its fraction; only
        // the cell's number format makes it read as a date.
        worksheet_write_number(ws, row, 8, ExcelDateSerial(QDateToDateTime(r.d1)), date);
        worksheet_write_number(ws, row, 9, ExcelDateSerial(QDateTimeToDateTime(r.d2)), stamp);
        ++row;
    }
    // libxlsxwriter assembles and writes the file here, so the call has to stay inside the
    // measured work.
    workbook_close(wb);
}

void XlsxExporter(const QString& path)
{
    QFile::remove(path);
    TscExcelExport ex;
    ex.SetDataSet(DataSet());
    ex.SetFileName(path);
    // Starting a viewer is no part of writing the file, and the baseline starts none.
    ex.SetShowExcelAfterExport(false);
    ex.Campos()->Assign(FieldNames());
    ex.ExportDataSet(kRows, QStringLiteral("$"));
}

// ---- Access ----

void SqliteDirect(const QString& path)
{
    // The table is created anew on each run, which would fail on a database left by the previous
    // iteration.
    QFile::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(
        db,
        "CREATE TABLE \"CdsDatos\" (\"NOM_EMPL\" VARCHAR(40), \"NOM_CIUD\" VARCHAR(20), \"NOM_CARG\" "
        "VARCHAR(20), \"COD_EMPL\" INTEGER, \"COD_AREA\" INTEGER, \"NUM_HIJO\" INTEGER, \"SAL_BASI\" DOUBLE, "
        "\"POR_DESC\" DOUBLE, \"FEC_INGR\" DATETIME, \"FEC_MODI\" DATETIME)",
        nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO \"CdsDatos\" VALUES (?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
    // Without the explicit transaction sqlite3 would commit every insert by itself, and the
    // commits would dominate the time.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const Row& r : Rows()) {
        const QByteArray d1 = r.d1.toString(Qt::ISODate).toUtf8();
        const QByteArray d2 = r.d2.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        // A statement that has been stepped must be reset before it accepts new bindings; on the
        // first row this does nothing.
        sqlite3_reset(st);
        // SQLITE_STATIC makes sqlite3 use the bytes in place, which holds because the rows outlive
        // the statement.
        sqlite3_bind_text(st, 1, r.t1.constData(), int(r.t1.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 2, r.t2.constData(), int(r.t2.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 3, r.t3.constData(), int(r.t3.size()), SQLITE_STATIC);
        sqlite3_bind_int(st, 4, r.i1);
        sqlite3_bind_int(st, 5, r.i2);
        sqlite3_bind_int(st, 6, r.i3);
        sqlite3_bind_double(st, 7, r.f1);
        sqlite3_bind_double(st, 8, r.f2);
        // The two date texts die at the end of each pass while their bindings remain, so sqlite3
        // is told to take its own copy.
        sqlite3_bind_text(st, 9, d1.constData(), int(d1.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 10, d2.constData(), int(d2.size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // The statement goes first: sqlite3_close refuses to close a connection that still has
    // unfinalized statements.
    sqlite3_finalize(st);
    sqlite3_close(db);
}

void AccessExporter(const QString& path)
{
    QFile::remove(path);
    TZAccessExport ex;
    ex.SetDataSet(DataSet());
    ex.Campos()->Assign(FieldNames());
    // The answer to the save dialog must be queued before the export asks for a file name.
    TDialogService::Instance().ExpectSaveFile(path);
    ex.ExportarDataSet();
}

template <void (*Writer)(const QString&), void (*Baseline)(const QString&)>
void Paired(benchmark::State& state, const char* file, const char* baseFile)
{
    // Builds the rows and the dataset before the loop starts the timer, so the first iteration
    // does not pay for them.
    DataSet();
    double writer = 0, baseline = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        Writer(PathOf(file));
        const auto t1 = std::chrono::steady_clock::now();
        // The baseline runs right after the exporter in every iteration, so both meet much the
        // same machine load, yet it stays out of the reported time.
        state.PauseTiming();
        Baseline(PathOf(baseFile));
        const auto t2 = std::chrono::steady_clock::now();
        state.ResumeTiming();
        writer += std::chrono::duration<double>(t1 - t0).count();
        baseline += std::chrono::duration<double>(t2 - t1).count();
    }
    // This divides the sums, not the single runs: exporter times of 2 s and 4 s against 1 s and 3
    // s give 6 / 4 = 1.5. Without any baseline time it reports 0.
    state.counters["ratio"] = baseline > 0 ? writer / baseline : 0;
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ExcelExport(benchmark::State& state)
{
    Paired<XlsxExporter, XlsxDirect>(state, "export.xlsx", "direct.xlsx");
}
// A fixed count keeps the library from searching for an iteration count of its own, which would
// repeat these long exports.
BENCHMARK(BM_ExcelExport)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_XlsxDirect(benchmark::State& state)
{
    for (auto _ : state)
        XlsxDirect(PathOf("direct_only.xlsx"));
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_XlsxDirect)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AccessExport(benchmark::State& state)
{
    Paired<AccessExporter, SqliteDirect>(state, "export.accdb", "direct.accdb");
}
BENCHMARK(BM_AccessExport)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SqliteDirect(benchmark::State& state)
{
    for (auto _ : state)
        SqliteDirect(PathOf("direct_only.accdb"));
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SqliteDirect)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// The exporters show their wait form: a GUI application object (offscreen)
// must exist, and the save dialog of the Access export takes queued answers.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The home lies inside the temporary directory and so disappears with it.
    qputenv("OSTRAK_HOME", Dir().filePath(QStringLiteral("home")).toUtf8());
    TDialogService::Instance().SetTestMode(true);
    // Takes the library's own flags out of the command line before the run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
