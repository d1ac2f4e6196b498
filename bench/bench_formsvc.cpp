// Commercial date arithmetic beside the plain arithmetic it builds on.
//
// BM_SumaAFechaComerc adds n days (30 to 3,650) on the commercial calendar,
// which adds a day for every 31st crossed; BM_PlainAddDecode is the floor it
// is held against: date + n and DecodeDate of the result. The 31sts are
// counted from the two dates alone (seven a year, then the 31-day months
// before each date's month), so a ten-year span costs what a month does.
// One million calls per run, each from another start date.
//
// BM_DiasEntreComercial counts commercial days between two dates beside the
// platform's DaysBetween (BM_DaysBetween).
#include <benchmark/benchmark.h>

#include "formsvc/UGnLibre.h"
#include "platform/core/DateUtils.h"

namespace {

constexpr int kCalls = 1000000;
const TDateTime kBase = EncodeDate(2020, 1, 1);

// Start dates spread over four years, so every month length and both kinds
// of February come up.
inline TDateTime StartFor(qint64 i)
{
    return kBase + double(i % 1461);
}

void BM_SumaAFechaComerc(benchmark::State& state)
{
    TDtmGnLibre* m = TDataModule::Create<TDtmGnLibre>();
    const qint16 span = qint16(state.range(0));
    qint64 i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m->SumaAFechaComerc(span, u'D', StartFor(i++), false, u'C'));
    }
    state.SetItemsProcessed(state.iterations());
    m->Free();
}
BENCHMARK(BM_SumaAFechaComerc)->Arg(30)->Arg(365)->Arg(3650)->Iterations(kCalls);

void BM_PlainAddDecode(benchmark::State& state)
{
    const int span = int(state.range(0));
    qint64 i = 0;
    for (auto _ : state) {
        int y, mo, d;
        const TDateTime r = StartFor(i++) + span;
        DecodeDate(r, y, mo, d);
        benchmark::DoNotOptimize(y + mo + d);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainAddDecode)->Arg(30)->Arg(365)->Arg(3650)->Iterations(kCalls);

void BM_DiasEntreComercial(benchmark::State& state)
{
    TDtmGnLibre* m = TDataModule::Create<TDtmGnLibre>();
    const QString calendar = QStringLiteral("C");
    qint64 i = 0;
    for (auto _ : state) {
        const TDateTime from = StartFor(i++);
        benchmark::DoNotOptimize(m->DiasEntre(from, from + 400, calendar));
    }
    state.SetItemsProcessed(state.iterations());
    m->Free();
}
BENCHMARK(BM_DiasEntreComercial)->Iterations(kCalls);

void BM_DaysBetween(benchmark::State& state)
{
    qint64 i = 0;
    for (auto _ : state) {
        const TDateTime from = StartFor(i++);
        benchmark::DoNotOptimize(DaysBetween(from + 400, from));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DaysBetween)->Iterations(kCalls);

}  // namespace
