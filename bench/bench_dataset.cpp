// The in-memory dataset beside the same work done directly on a std::vector
// of rows (the lower bound): opening 100,000 rows x 10 fields, scrolling
// through them reading every field, Locate on a field without an index, and
// sorting by two fields.
//
// For scrolling, the typed struct is not a fair bound: the dataset holds
// every value as a variant whatever its field type, so reading a field costs
// at least a variant read. BM_Scroll_VariantRows is the lower bound to hold
// BM_Scroll_DataSet against; BM_Scroll_Vector shows what the variants cost.
//
// Opening is held against the typed vector (BM_Open_Vector), and the same
// goes for it: every value the dataset keeps is a 32-byte variant, copied and
// later freed one by one, so the dataset moves more than twice the memory the
// typed rows do. BM_Open_VariantRows (the packet's values copied into one
// flat array of variants, nothing else) is what any variant store pays at
// least; BM_Open_DataSet minus that is the dataset's own work.
//
// Filling (BM_Fill_DataSet against BM_Fill_Vector), 2026-12-18, one run,
// medians of 3 interleaved repetitions, core 4 of the shared machine:
// 340 ms against 154 ms cpu (2.2x), 1559 against 688 ms wall (2.3x); before
// the store grew in place and the setters handed their values over it was
// 560 against 17.4 ms (32x). Both sides fault about 11,500 fresh pages per
// iteration (perf stat), and on this virtual machine a fault costs from
// about 1 to 15 us as the load varies, so the ratio swings with it: when
// malloc hands the vector its freed pages again (its 10 MB stay on the heap,
// the dataset's 32 MB of variants are over malloc's mmap threshold) the
// vector runs in 4 ms and the ratio is far higher. Read it with perf stat
// -e page-faults beside it.
// Later on 2026-12-18, one run, medians of 3 interleaved repetitions, core
// 7 (load about 9): 209 ms against 98.1 ms, wall and cpu alike (2.1x). In
// user-space instructions (callgrind, per iteration) the gap is the other
// story: 398 M against 10.7 M (37x), about 4,000 instructions a row of 10
// fields (setting a field through the variant store, the new-record and
// post steps) against the vector's copy; the vector's time is its page
// faults.
#include <benchmark/benchmark.h>

#include "platform/core/DateUtils.h"
#include "platform/db/DBClient.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

constexpr int kRows = 100000;

struct Row {
    int id;
    int code;
    QString name;
    QString city;
    double amount;
    double rate;
    double day;
    bool active;
    qint64 qty;
    QString note;
};

const QStringList& Cities()
{
    static const QStringList cities = {"Bogotá", "Medellín", "Cali", "Quito", "Lima", "Caracas", "Panamá"};
    return cities;
}

std::vector<Row> MakeRows()
{
    std::vector<Row> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        rows.push_back(Row{i, (i * 7919) % 1000, QStringLiteral("Empleado %1").arg(i),
                           Cities()[i % Cities().size()], (i * 37 % 10007) * 1.25, i * 0.001,
                           EncodeDate(2020, 1, 1) + i % 1500, i % 3 == 0, qint64(i) * 1000,
                           QStringLiteral("nota")});
    return rows;
}

const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows = MakeRows();
    return rows;
}

TDataPacket MakePacket()
{
    TDataPacket packet;
    const QList<QPair<const char*, TFieldType>> defs = {
        {"ID", ftInteger},   {"CODE", ftInteger}, {"NAME", ftString}, {"CITY", ftString},
        {"AMOUNT", ftFloat}, {"RATE", ftFloat},   {"DAY", ftDate},    {"ACTIVE", ftBoolean},
        {"QTY", ftLargeint}, {"NOTE", ftString}};
    for (const auto& [name, type] : defs) {
        TDataPacketField f;
        f.Name = name;
        f.DataType = type;
        f.Size = type == ftString ? 30 : 0;
        packet.Fields.append(f);
    }
    packet.Rows.reserve(kRows);
    for (const Row& r : Rows()) {
        TDataPacketRow row;
        row.Values = {r.id,   r.code,   r.name,
                      r.city, r.amount, r.rate,
                      r.day,  r.active, QVariant::fromValue<qlonglong>(r.qty),
                      r.note};
        packet.Rows.push_back(std::move(row));
    }
    return packet;
}

const TDataPacket& Packet()
{
    static const TDataPacket packet = MakePacket();
    return packet;
}

// ---- opening ----

void BM_Open_Vector(benchmark::State& state)
{
    (void)Rows();
    for (auto _ : state) {
        std::vector<Row> copy(Rows());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Open_Vector)->Unit(benchmark::kMillisecond);

void BM_Open_DataSet(benchmark::State& state)
{
    const TDataPacket& packet = Packet();  // built outside the timing
    for (auto _ : state) {
        TClientDataSet ds;
        ds.SetDataPacket(packet);
        benchmark::DoNotOptimize(ds.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Open_DataSet)->Unit(benchmark::kMillisecond);

void BM_Open_VariantRows(benchmark::State& state)
{
    const TDataPacket& packet = Packet();
    for (auto _ : state) {
        std::vector<QVariant> values;
        values.reserve(packet.Rows.size() * size_t(packet.Fields.size()));
        for (const TDataPacketRow& r : packet.Rows)
            values.insert(values.end(), r.Values.begin(), r.Values.end());
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Open_VariantRows)->Unit(benchmark::kMillisecond);

// Filling record by record through Append / field setters / Post.
void BM_Fill_Vector(benchmark::State& state)
{
    (void)Rows();  // built outside the timing, as the dataset's packet is
    for (auto _ : state) {
        std::vector<Row> rows;
        for (const Row& r : Rows())
            rows.push_back(r);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Fill_Vector)->Unit(benchmark::kMillisecond);

void BM_Fill_DataSet(benchmark::State& state)
{
    (void)Packet();
    for (auto _ : state) {
        TClientDataSet ds;
        for (const TDataPacketField& f : Packet().Fields)
            ds.FieldDefs().Add(f.Name, f.DataType, f.Size);
        ds.CreateDataSet();
        TField* fields[10];
        for (int i = 0; i < 10; ++i)
            fields[i] = ds.Fields()[i];
        for (const Row& r : Rows()) {
            ds.Append();
            fields[0]->SetAsInteger(r.id);
            fields[1]->SetAsInteger(r.code);
            fields[2]->SetAsString(r.name);
            fields[3]->SetAsString(r.city);
            fields[4]->SetAsFloat(r.amount);
            fields[5]->SetAsFloat(r.rate);
            fields[6]->SetAsDateTime(r.day);
            fields[7]->SetAsBoolean(r.active);
            fields[8]->SetAsLargeInt(r.qty);
            fields[9]->SetAsString(r.note);
            ds.Post();
        }
        benchmark::DoNotOptimize(ds.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Fill_DataSet)->Unit(benchmark::kMillisecond);

// ---- scrolling, reading every field ----

void BM_Scroll_Vector(benchmark::State& state)
{
    const std::vector<Row>& rows = Rows();
    for (auto _ : state) {
        double sum = 0;
        qint64 chars = 0;
        for (const Row& r : rows) {
            sum += r.id + r.code + r.amount + r.rate + r.day + (r.active ? 1 : 0) + double(r.qty);
            chars += r.name.size() + r.city.size() + r.note.size();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Scroll_Vector)->Unit(benchmark::kMillisecond);

// The same rows held as variants, read through the variant accessors: what
// the dataset's storage costs before any dataset logic.
void BM_Scroll_VariantRows(benchmark::State& state)
{
    std::vector<std::vector<QVariant>> rows;
    rows.reserve(kRows);
    for (const TDataPacketRow& r : Packet().Rows)
        rows.push_back(r.Values);
    for (auto _ : state) {
        double sum = 0;
        qint64 chars = 0;
        for (const std::vector<QVariant>& r : rows) {
            sum += r[0].toInt() + r[1].toInt() + r[4].toDouble() + r[5].toDouble() + r[6].toDouble() +
                   (r[7].toBool() ? 1 : 0) + double(r[8].toLongLong());
            chars += r[2].toString().size() + r[3].toString().size() + r[9].toString().size();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Scroll_VariantRows)->Unit(benchmark::kMillisecond);

void BM_Scroll_DataSet(benchmark::State& state)
{
    TClientDataSet ds;
    ds.SetDataPacket(Packet());
    TField* f[10];
    for (int i = 0; i < 10; ++i)
        f[i] = ds.Fields()[i];
    for (auto _ : state) {
        double sum = 0;
        qint64 chars = 0;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            sum += f[0]->AsInteger() + f[1]->AsInteger() + f[4]->AsFloat() + f[5]->AsFloat() +
                   f[6]->AsDateTime() + (f[7]->AsBoolean() ? 1 : 0) + double(f[8]->AsLargeInt());
            chars += f[2]->AsString().size() + f[3]->AsString().size() + f[9]->AsString().size();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Scroll_DataSet)->Unit(benchmark::kMillisecond);

// ---- Locate on a field without index (the last record) ----

void BM_Locate_Vector(benchmark::State& state)
{
    const std::vector<Row>& rows = Rows();
    const QString key = QStringLiteral("Empleado %1").arg(kRows - 1);
    for (auto _ : state) {
        auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.name == key; });
        benchmark::DoNotOptimize(it);
    }
}
BENCHMARK(BM_Locate_Vector)->Unit(benchmark::kMicrosecond);

void BM_Locate_DataSet(benchmark::State& state)
{
    TClientDataSet ds;
    ds.SetDataPacket(Packet());
    const QString key = QStringLiteral("Empleado %1").arg(kRows - 1);
    for (auto _ : state) {
        ds.First();
        benchmark::DoNotOptimize(ds.Locate("NAME", key, {}));
    }
}
BENCHMARK(BM_Locate_DataSet)->Unit(benchmark::kMicrosecond);

// ---- sorting by two fields ----

// The same order the dataset gives: ordinal string comparison, then the
// amount, ties in natural order.
void BM_Sort_Vector(benchmark::State& state)
{
    const std::vector<Row>& rows = Rows();
    for (auto _ : state) {
        std::vector<int> order(rows.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int c = QString::compare(rows[a].city, rows[b].city);
            if (c != 0)
                return c < 0;
            return rows[a].amount < rows[b].amount;
        });
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_Sort_Vector)->Unit(benchmark::kMillisecond);

void BM_Sort_DataSet(benchmark::State& state)
{
    TClientDataSet ds;
    ds.SetDataPacket(Packet());
    for (auto _ : state) {
        ds.SetIndexFieldNames("CITY;AMOUNT");
        state.PauseTiming();
        ds.SetIndexFieldNames("");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Sort_DataSet)->Unit(benchmark::kMillisecond);

}  // namespace
