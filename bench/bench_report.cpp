// Preparing a report of 10,000 rows x 13 memos (the dynamic report layout:
// captions in a stretched header, data memos bound to fields in a stretched
// master band, each stretching to its band) beside the lower bound: reading
// the same 13 fields' AsString for every row in a plain loop. The prepare
// benchmark also times that loop in the same iteration and reports "ratio".
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <chrono>

#include "platform/core/DateUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/DBClient.h"
#include "platform/office/frxClass.h"

namespace {

constexpr int kRows = 10000;
constexpr int kFields = 13;

// Creates the one QGuiApplication of the process on the first call; later calls find the static
// already set and do nothing.
void EnsureGui()
{
    // Qt keeps references to argc and argv for as long as the application lives, so all three are
    // static rather than locals of the lambda.
    static std::unique_ptr<QGuiApplication> app = [] {
        // An application that already exists stays with its owner: the static then holds a null
        // pointer and nothing is created or deleted here.
        if (QGuiApplication::instance())
            return std::unique_ptr<QGuiApplication>();
        // Has to be set before the constructor below, which picks the platform plugin; "offscreen"
        // needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench_report";
        static char* argv[] = {name, nullptr};
        return std::make_unique<QGuiApplication>(argc, argv);
    }();
}

// Builds the table on the first call and hands out the same dataset afterwards. The plain loop and
// the report therefore read identical rows, and also share one cursor.
TClientDataSet& Data()
{
    static TClientDataSet ds;
    if (!ds.Active()) {
        for (int f = 0; f < kFields; ++f) {
            const QString name = QStringLiteral("CAMPO_%1").arg(f + 1, 2, 10, QLatin1Char('0'));
            // The types repeat integer, string, float: of 13 fields, 5 are integers (f = 0, 3, 6,
            // 9, 12), 4 strings and 4 floats. The row loop below must use the same f % 3 cases, as
            // its values go in by position.
            if (f % 3 == 0)
                ds.FieldDefs().Add(name, ftInteger);
            else if (f % 3 == 1)
                ds.FieldDefs().Add(name, ftString, 40);
            else
                ds.FieldDefs().Add(name, ftFloat);
        }
        ds.CreateDataSet();
        for (int r = 0; r < kRows; ++r) {
            QVariantList row;
            for (int f = 0; f < kFields; ++f) {
                if (f % 3 == 0)
                    row << r * kFields + f;
                else if (f % 3 == 1)
                    row << QStringLiteral("Texto %1-%2").arg(r).arg(f);
                else
                    row << (r + f) * 1.25;
            }
            ds.AppendRecord(row);
        }
    }
    return ds;
}

// Returns the wall seconds of one pass. Data() is called inside the clock, so the table must have
// been built beforehand or its construction would be counted.
double PlainLoop()
{
    const auto t0 = std::chrono::steady_clock::now();
    TClientDataSet& ds = Data();
    // The field pointers are fetched once and serve for every row, which leaves look-ups out of
    // the lower bound.
    std::vector<TField*> fields;
    for (int f = 0; f < kFields; ++f)
        fields.push_back(ds.Fields().Fields(f));
    qsizetype total = 0;
    // First() is needed on each pass, because the previous one leaves the shared cursor at the
    // end.
    for (ds.First(); !ds.Eof(); ds.Next())
        for (TField* field : fields)
            total += field->AsString().size();
    benchmark::DoNotOptimize(total);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BuildReport(TfrxReport& report, TfrxDBDataset& dataset)
{
    dataset.SetUserName(QStringLiteral("QryDatos"));
    dataset.SetDataSet(&Data());
    report.DataSets().Add(&dataset);
    auto* page = new TfrxReportPage(&report);
    page->SetOrientation(TPrinterOrientation::poLandscape);
    // Paper width less both margins, turned from millimetres into report units by fr1mm; read only
    // after the orientation is set.
    const double width = (page->PaperWidth() - page->LeftMargin() - page->RightMargin()) * fr1mm;
    auto* header = new TfrxHeader(page);
    header->SetStretched(true);
    header->SetBounds(0, 0, width, 15.12);
    auto* master = new TfrxMasterData(page);
    master->SetStretched(true);
    master->SetBounds(0, 0, width, 15.12);
    master->SetDataSet(&dataset);
    // Equal columns: column f starts at f * col, so the thirteenth ends at the band's right edge.
    const double col = width / kFields;
    for (int f = 0; f < kFields; ++f) {
        const QString field = Data().Fields().Fields(f)->FieldName();
        auto* caption = new TfrxMemoView(header);
        caption->SetBounds(f * col, 0, col, 15.12);
        caption->SetText(field);
        caption->SetFontSize(8);
        caption->SetFontStyle(fsBold);
        caption->SetStretchMode(TfrxStretchMode::smMaxHeight);
        auto* memo = new TfrxMemoView(master);
        memo->SetBounds(f * col, 0, col, 15.12);
        memo->SetDataSet(&dataset);
        memo->SetDataField(field);
        memo->SetFontSize(8);
        memo->SetHAlign(TfrxHAlign::haBlock);
        memo->SetVAlign(TfrxVAlign::vaCenter);
        memo->SetStretchMode(TfrxStretchMode::smMaxHeight);
    }
}

void BM_Report_FieldsPlainLoop(benchmark::State& state)
{
    // Builds the table before the first timed pass.
    Data();
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainLoop());
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Report_Prepare(benchmark::State& state)
{
    EnsureGui();
    TfrxReport report;
    TfrxDBDataset dataset;
    BuildReport(report, dataset);
    report.PrepareReport();  // loads the font database once, outside the timings
    double prepare = 0, baseline = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        report.PrepareReport();
        prepare += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Keeps the plain loop out of the time the benchmark reports; its own clock still measures
        // it.
        state.PauseTiming();
        baseline += PlainLoop();
        state.ResumeTiming();
    }
    // Quotient of the two totals over all iterations, not a mean of single ratios: 6 s of
    // preparing against 1.5 s of reading gives 4.
    state.counters["ratio"] = prepare / baseline;
    state.counters["pages"] = double(report.PreparedPages().size());
    state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

BENCHMARK(BM_Report_FieldsPlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Report_Prepare)->Unit(benchmark::kMillisecond);
