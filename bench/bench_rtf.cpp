// Reading and writing back RTF of many paragraphs: the time per paragraph
// must stay the same from 10,000 to 100,000 paragraphs (nothing on the path
// worse than linear), with one colour for all and with a colour and a font
// of its own for every paragraph (the table look-ups of the writer). Each
// run reports the paragraphs per second as items.
//
// RelWithDebInfo build on the shared development machine under a load
// average of about 34 (CPU time):
//   read and write, one colour:        10,000: 213 ms   100,000: 3.33 s
//   read and write, colour+font each:  10,000: 260 ms   100,000: 5.00 s
//   read alone: 213 ms / 3.28 s; write alone: 16.8 ms / 192 ms
// Reading grows a little faster than the paragraphs (the text document's
// own trees and memory; a profile shows allocation and copying, no search);
// the writer once looked each font and colour up in a list, which made a
// colour per paragraph cost the square of their number.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTextDocument>

#include "platform/ui/Rtf.h"

namespace {

void EnsureApp()
{
    static int argc = 1;
    static char name[] = "bench_rtf";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

QByteArray Paragraphs(int count, bool distinct)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}";
    if (distinct)
        for (int i = 0; i < count; ++i)
            rtf += "{\\f" + QByteArray::number(i + 1) + " Fuente" + QByteArray::number(i) + ";}";
    rtf += "}{\\colortbl ;";
    for (int i = 0; i < (distinct ? count : 1); ++i)
        rtf += "\\red" + QByteArray::number(i % 256) + "\\green" + QByteArray::number((i / 256) % 256) +
               "\\blue" + QByteArray::number((i / 65536) % 256) + ";";
    rtf += "}\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(distinct ? i + 1 : 1);
        rtf += "{\\cf" + n + (distinct ? "\\f" + n : QByteArray()) + "\\b P\\'e1rrafo " + QByteArray::number(i) +
               " del contrato}\\par\n";
    }
    return rtf + "}";
}

void ReadAndWrite(benchmark::State& state, bool distinct)
{
    EnsureApp();
    const int count = int(state.range(0));
    const QByteArray rtf = Paragraphs(count, distinct);
    for (auto _ : state) {
        QTextDocument doc;
        ReadRtf(rtf, &doc);
        const QByteArray back = WriteRtf(&doc);
        benchmark::DoNotOptimize(back.size());
        if (doc.blockCount() < count)
            state.SkipWithError("paragraphs were lost");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

void BM_RtfOneColour(benchmark::State& state)
{
    ReadAndWrite(state, false);
}
BENCHMARK(BM_RtfOneColour)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RtfColourAndFontPerParagraph(benchmark::State& state)
{
    ReadAndWrite(state, true);
}
BENCHMARK(BM_RtfColourAndFontPerParagraph)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Each half alone, with one colour for all.
void BM_RtfReadOnly(benchmark::State& state)
{
    EnsureApp();
    const QByteArray rtf = Paragraphs(int(state.range(0)), false);
    for (auto _ : state) {
        QTextDocument doc;
        ReadRtf(rtf, &doc);
        benchmark::DoNotOptimize(doc.blockCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RtfReadOnly)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RtfWriteOnly(benchmark::State& state)
{
    EnsureApp();
    QTextDocument doc;
    ReadRtf(Paragraphs(int(state.range(0)), false), &doc);
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteRtf(&doc).size());
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RtfWriteOnly)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
