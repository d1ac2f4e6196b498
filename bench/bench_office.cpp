// The office writers beside the libraries used directly (the baselines),
// each pair in the same run and on the same data: 100,000 rows x 10 mixed
// cells through the workbook writer and through libxlsxwriter's own calls,
// and 100,000 rows into the desktop database and through a plain sqlite3
// prepared-insert loop in one transaction.
//
// Each writer benchmark also times its baseline inside every iteration
// (outside the measured time) and reports "ratio" = writer / baseline.
//
// Desktop database, 2026-12-18 (later the same day), one run, medians of 3
// interleaved repetitions, core 7 of the shared machine (load about 10):
// BM_Sqlite_DesktopDatabase 147 ms wall, 105 ms cpu against
// BM_Sqlite_PlainLoop 167 ms wall, 103 ms cpu: 0.88x wall, 1.02x cpu, the
// in-iteration "ratio" 0.94. Instructions (callgrind, one iteration of
// 100,000 rows): 766 M against the plain loop's 748 M (1.02x). The build
// before this change, in the same window: 196 ms wall, 148 ms cpu against
// 182 and 112 (1.08x wall, 1.32x cpu, "ratio" 1.23), 1,028 M instructions
// (1.37x); earlier on the day 1.42x wall and 1.29x cpu, 1.7-2.1x before
// that. What the two sides differ in now: the writer encodes each text to
// UTF-8 and writes each date as ISO text per row (the baseline binds bytes
// made before the timing), and it runs its temporary file without a
// rollback journal (2 fdatasync calls a database, the plain loop's default
// journal 10) over a connection without SQLite's mutex. The wall figures
// carry the commits' syncs on a shared disk and scatter by 15-20%.
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QVariant>

#include <sqlite3.h>
#include <xlsxwriter.h>

#include <chrono>
#include <vector>

#include "platform/core/DateUtils.h"
#include "platform/core/Variants.h"
#include "platform/office/DesktopDatabase.h"
#include "platform/office/XlsxWorkbook.h"

namespace {

constexpr int kRows = 100000;

struct Row {
    int id;
    double amount;
    QString name;
    QByteArray nameUtf8;
    QString city;
    QByteArray cityUtf8;
    double day;  // TDateTime
    bool active;
    qint64 qty;
    double rate;
    int code;
    QString note;
    QByteArray noteUtf8;
    QByteArray dayIso;  // what the desktop database stores for the date
};

const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows = [] {
        std::vector<Row> out;
        out.reserve(kRows);
        static const char* const cities[] = {"Bogotá", "Medellín", "Cali", "Quito", "Lima"};
        for (int i = 0; i < kRows; ++i) {
            Row r;
            r.id = i + 1;
            r.amount = 1000.0 + i * 0.25;
            r.name = QStringLiteral("Empleado %1").arg(i);
            r.city = QString::fromUtf8(cities[i % 5]);
            r.day = EncodeDate(2000 + i % 25, 1 + i % 12, 1 + i % 28);
            r.active = i % 3 != 0;
            r.qty = qint64(i) * 7;
            r.rate = (i % 100) / 100.0;
            r.code = i % 977;
            r.note = QStringLiteral("Nota %1").arg(i % 1000);
            r.nameUtf8 = r.name.toUtf8();
            r.cityUtf8 = r.city.toUtf8();
            r.noteUtf8 = r.note.toUtf8();
            r.dayIso =
                VarFromDateTime(r.day).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
            out.push_back(std::move(r));
        }
        return out;
    }();
    return rows;
}

// The variants a dataset hands the writer, built once outside the timings.
const std::vector<QVariantList>& VariantRows()
{
    static const std::vector<QVariantList> rows = [] {
        std::vector<QVariantList> out;
        out.reserve(kRows);
        for (const Row& r : Rows())
            out.push_back({r.id, r.amount, r.name, r.city, VarFromDateTime(r.day), r.active, r.qty, r.rate,
                           r.code, r.note});
        return out;
    }();
    return rows;
}

QString TempFile(const char* name)
{
    return QDir::temp().filePath(QString::fromLatin1(name));
}

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void XlsxDirect(const QString& path)
{
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Datos");
    lxw_format* money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_row_t row = 0;
    for (const Row& r : Rows()) {
        worksheet_write_number(ws, row, 0, r.id, nullptr);
        worksheet_write_number(ws, row, 1, r.amount, money);
        worksheet_write_string(ws, row, 2, r.nameUtf8.constData(), nullptr);
        worksheet_write_string(ws, row, 3, r.cityUtf8.constData(), nullptr);
        worksheet_write_number(ws, row, 4, r.day, date);
        worksheet_write_boolean(ws, row, 5, r.active, nullptr);
        worksheet_write_number(ws, row, 6, double(r.qty), nullptr);
        worksheet_write_number(ws, row, 7, r.rate, nullptr);
        worksheet_write_number(ws, row, 8, r.code, nullptr);
        worksheet_write_string(ws, row, 9, r.noteUtf8.constData(), nullptr);
        ++row;
    }
    workbook_close(wb);
}

void XlsxWriter(const QString& path)
{
    static const QString formats[10] = {QString(), QStringLiteral("#,##0.00"), QString(), QString(),
                                        QStringLiteral("yyyy-mm-dd")};
    TXlsxWorkbook wb(path);
    const int s = wb.AddSheet(QStringLiteral("Datos"));
    int row = 1;
    for (const QVariantList& r : VariantRows()) {
        for (int c = 0; c < 10; ++c)
            wb.SetCell(s, row, c + 1, r[c], formats[c]);
        ++row;
    }
    wb.Save();
}

const char* const kCreate =
    "CREATE TABLE \"Datos\" (\"ID\" INTEGER, \"AMOUNT\" DOUBLE, \"NAME\" VARCHAR(40), \"CITY\" VARCHAR(20), "
    "\"DAY\" DATETIME, \"ACTIVE\" BIT, \"QTY\" INTEGER, \"RATE\" DOUBLE, \"CODE\" SMALLINT, \"NOTE\" MEMO)";

void SqliteDirect(const QString& path)
{
    QFile::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO \"Datos\" VALUES (?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const Row& r : Rows()) {
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, r.id);
        sqlite3_bind_double(st, 2, r.amount);
        sqlite3_bind_text(st, 3, r.nameUtf8.constData(), int(r.nameUtf8.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 4, r.cityUtf8.constData(), int(r.cityUtf8.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 5, r.dayIso.constData(), int(r.dayIso.size()), SQLITE_STATIC);
        sqlite3_bind_int(st, 6, r.active ? 1 : 0);
        sqlite3_bind_int64(st, 7, r.qty);
        sqlite3_bind_double(st, 8, r.rate);
        sqlite3_bind_int(st, 9, r.code);
        sqlite3_bind_text(st, 10, r.noteUtf8.constData(), int(r.noteUtf8.size()), SQLITE_STATIC);
        sqlite3_step(st);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

void SqliteWriter(const QString& path)
{
    QFile::remove(path);
    TDesktopDatabase db(path);
    db.CreateTable(QStringLiteral("Datos"), {{QStringLiteral("ID"), TDbColumnKind::Integer},
                                             {QStringLiteral("AMOUNT"), TDbColumnKind::Double},
                                             {QStringLiteral("NAME"), TDbColumnKind::Varchar, 40},
                                             {QStringLiteral("CITY"), TDbColumnKind::Varchar, 20},
                                             {QStringLiteral("DAY"), TDbColumnKind::DateTime},
                                             {QStringLiteral("ACTIVE"), TDbColumnKind::Bit},
                                             {QStringLiteral("QTY"), TDbColumnKind::Integer},
                                             {QStringLiteral("RATE"), TDbColumnKind::Double},
                                             {QStringLiteral("CODE"), TDbColumnKind::Smallint},
                                             {QStringLiteral("NOTE"), TDbColumnKind::Memo}});
    for (const QVariantList& r : VariantRows())
        db.InsertRow(r);
    db.Commit();
}

// Runs the writer (timed) and the baseline (untimed) once per iteration.
template <void (*Writer)(const QString&), void (*Baseline)(const QString&)>
void Paired(benchmark::State& state, const char* file, const char* baseFile)
{
    Rows();
    VariantRows();
    double writer = 0, baseline = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        Writer(TempFile(file));
        writer += Seconds(t0);
        state.PauseTiming();
        t0 = std::chrono::steady_clock::now();
        Baseline(TempFile(baseFile));
        baseline += Seconds(t0);
        state.ResumeTiming();
    }
    state.counters["ratio"] = writer / baseline;
    state.SetItemsProcessed(state.iterations() * kRows);
    QFile::remove(TempFile(file));
    QFile::remove(TempFile(baseFile));
}

void BM_Xlsx_Libxlsxwriter(benchmark::State& state)
{
    Rows();
    for (auto _ : state)
        XlsxDirect(TempFile("ostrak-bench-direct.xlsx"));
    state.SetItemsProcessed(state.iterations() * kRows);
    QFile::remove(TempFile("ostrak-bench-direct.xlsx"));
}

void BM_Xlsx_Workbook(benchmark::State& state)
{
    Paired<XlsxWriter, XlsxDirect>(state, "ostrak-bench-writer.xlsx", "ostrak-bench-direct.xlsx");
}

void BM_Sqlite_PlainLoop(benchmark::State& state)
{
    Rows();
    for (auto _ : state)
        SqliteDirect(TempFile("ostrak-bench-direct.accdb"));
    state.SetItemsProcessed(state.iterations() * kRows);
    QFile::remove(TempFile("ostrak-bench-direct.accdb"));
}

void BM_Sqlite_DesktopDatabase(benchmark::State& state)
{
    Paired<SqliteWriter, SqliteDirect>(state, "ostrak-bench-writer.accdb", "ostrak-bench-direct.accdb");
}

}  // namespace

BENCHMARK(BM_Xlsx_Libxlsxwriter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Xlsx_Workbook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sqlite_PlainLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sqlite_DesktopDatabase)->Unit(benchmark::kMillisecond)->Iterations(3);
