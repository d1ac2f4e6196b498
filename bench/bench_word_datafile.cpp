// The Word mail merge's data file for 100,000 rows x 10 fields, written by
// GenerarArchivoPlano (the progress window running, the master dataset's
// controls disabled), beside the same bytes made by a plain loop over the
// fields' AsString and written in one go (the lower bound).
//
// Runs headless (QT_QPA_PLATFORM=offscreen is set when missing).
//
// On the loaded 8-core development machine (Release -O2, medians of 3):
// GenerarArchivoPlano 384 ms CPU / 1.35 s wall, the plain loop 265 ms CPU /
// 1.16 s wall (1.45x CPU, 1.16x wall; 15.6 MB); a second run, medians of 5:
// 522 ms against 335 ms wall (1.56x), 480 ms against 297 ms CPU (1.62x). What it took to get there:
// the progress window is pumped and redrawn every 50 ms rather than every
// row, its bar style is only set when the colour changes, and an item's time
// runs on a monotonic clock (the wall clock read twice a row cost more than
// the row).
#include <benchmark/benchmark.h>

#include "formsvc/UCrearWord.h"
#include "platform/core/AnsiText.h"
#include "platform/core/Classes.h"
#include "platform/db/DBClient.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

constexpr int kRows = 100000;
constexpr int kFields = 10;

QApplication& app()
{
    static int argc = 1;
    static char name[] = "bench_word_datafile";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication a(argc, argv);
    // The platform's application object goes before Qt's.
    static const bool once = [] { return std::atexit([] { FreeApplication(); }) == 0; }();
    (void)once;
    return a;
}

TClientDataSet& master()
{
    static TClientDataSet* ds = [] {
        app();
        auto* d = new TClientDataSet();
        for (int f = 0; f < kFields; ++f)
            d->FieldDefs().Add(QStringLiteral("CAMPO_%1").arg(f), f % 2 ? ftInteger : ftString, 30);
        d->CreateDataSet();
        d->SetLogChanges(false);
        for (int r = 0; r < kRows; ++r) {
            QVariantList row;
            for (int f = 0; f < kFields; ++f)
                row << (f % 2 ? QVariant(r * 10 + f)
                              : QVariant(QStringLiteral("Valor %1 del campo %2").arg(r).arg(f)));
            d->AppendRecord(row);
        }
        return d;
    }();
    return *ds;
}

void lists(TStringList& codes, TStringList& titles)
{
    for (int f = 0; f < kFields; ++f) {
        codes.Add(QStringLiteral("CAMPO_%1").arg(f));
        titles.Add(QStringLiteral("Campo %1").arg(f));
    }
}

void BM_GenerarArchivoPlano(benchmark::State& state)
{
    TClientDataSet& ds = master();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("datos.txt"));
    TFrmCrearWord* form = new TFrmCrearWord(Application, nullptr);
    form->gQrPrinc = &ds;
    TStringList codes, titles;
    lists(codes, titles);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(file);
        state.ResumeTiming();
        form->GenerarArchivoPlano(file, &codes, &titles);
    }
    state.counters["bytes"] = double(QFile(file).size());
    form->Free();
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_GenerarArchivoPlano)->Unit(benchmark::kMillisecond);

void BM_PlainAsStringLoop(benchmark::State& state)
{
    TClientDataSet& ds = master();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("datos.txt"));
    TStringList codes, titles;
    lists(codes, titles);
    for (auto _ : state) {
        QByteArray out;
        QString line;
        for (int i = 0; i < titles.Count(); ++i)
            line += titles.Strings(i) + u'\t';
        out += StringToAnsi(line) + "\r\n";
        QList<TField*> fields;
        for (int i = 0; i < codes.Count(); ++i)
            fields << ds.FieldByName(codes.Strings(i));
        for (ds.First(); !ds.Eof(); ds.Next()) {
            line.clear();
            for (TField* f : fields)
                line += f->AsString() + u'\t';
            out += StringToAnsi(line) + "\r\n";
        }
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(out);
    }
    state.counters["bytes"] = double(QFile(file).size());
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PlainAsStringLoop)->Unit(benchmark::kMillisecond);

}  // namespace
