// The client dataset over the local application server beside plain
// QSqlQuery doing the same work on the same database (the lower bound):
// opening 100,000 rows x 10 columns through DtsPTemporal, and applying 1,000
// edited rows.
//
// The database is the one libpq's environment names (PGHOST, PGPORT,
// PGDATABASE, PGUSER, PGPASSWORD); scripts/pg.sh starts a throwaway cluster.
// The benchmark makes its own table B_ROWS there.
//
// Runs on the loaded 8-core development machine (Release, medians of 5-9
// repetitions, three runs):
//   open 100,000 rows: DtsPTemporal 165-320 ms, QSqlQuery 480-750 ms (libpq's
//     rows under TADConnection beat QSqlQuery's value-by-value reads);
//   apply 1,000 edits: DtsPTemporal 1.6-1.7x QSqlQuery. The lower bound runs
//     one UPDATE per row; the application server runs three server
//     statements per row (SAVEPOINT, the UPDATE ... RETURNING, RELEASE
//     SAVEPOINT), so that one refused row does not undo the others. The
//     savepoint commands travel in the same round trip as the row's UPDATE,
//     which the session prepared once; the extra statements are what the
//     ratio shows.
//   apply 1,000 edits, rows sent together (TADConnection::RunLevels: each
//     row still under its own savepoint, 128 rows to a round trip, the
//     UPDATE prepared once), Release, load average 21-23, medians of 3,
//     interleaved, core 1, each with its baseline in one run:
//     before: DtsPTemporal 189 ms wall, 85.1 ms CPU; QSqlQuery 114 ms,
//       35.4 ms (1.66x wall, 2.40x CPU);
//     after: DtsPTemporal 85.9 ms wall, 37.0 ms CPU; QSqlQuery 172 ms,
//       48.8 ms (0.50x wall, 0.76x CPU: the lower bound waits for the
//       server once a row).
//   apply 1,000 edits with the transaction's BEGIN and COMMIT in the rows'
//     first and last round trips, load average 11-14, the cluster on cores
//     2-7, core 5, medians of 3, interleaved, each with its baseline in one
//     run: before: DtsPTemporal 92.4 ms wall, 33.5 ms CPU; QSqlQuery
//     77.3 ms, 23.6 ms (1.20x wall, 1.42x CPU); after: DtsPTemporal 137 ms,
//     33.1 ms; QSqlQuery 111 ms, 26.1 ms (1.23x wall, 1.27x CPU): no worse.
#include "BenchDb.h"

#include "platform/appserver/MConnect.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/db/DBClient.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstdlib>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr int kEdited = 1000;

QSqlDatabase& plain()
{
    return BenchPlain(false, [](QSqlDatabase& d) {
        QSqlQuery q(d);
        q.exec(QStringLiteral("DROP TABLE IF EXISTS B_ROWS"));
        q.exec(QStringLiteral(
            "CREATE TABLE B_ROWS (ID integer PRIMARY KEY, CODE integer, NAME varchar(40), CITY varchar(30), "
            "AMOUNT numeric(12,2), RATE float8, DAY date, STAMP timestamp, ACTIVE boolean, QTY bigint)"));
        q.exec(QStringLiteral(
            "INSERT INTO B_ROWS SELECT g, g % 97, 'Nombre ' || g, 'Ciudad ' || (g % 13), g * 1.25, g / 7.0, "
            "DATE '2020-01-01' + (g % 1000), TIMESTAMP '2020-01-01 08:00' + g * INTERVAL '1 minute', "
            "g % 2 = 0, g * 1000 FROM generate_series(1, 100000) g"));
        q.exec(QStringLiteral("ANALYZE B_ROWS"));
    });
}

TDCOMConnection& remote()
{
    return BenchRemote();
}

bool ready(benchmark::State& state)
{
    return BenchReady(state, plain());
}

void BM_OpenThroughDtsPTemporal(benchmark::State& state)
{
    if (!ready(state))
        return;
    TClientDataSet cds;
    cds.SetRemoteServer(&remote());
    cds.SetProviderName(QStringLiteral("DtsPTemporal"));
    cds.SetCommandText(QStringLiteral("SELECT * FROM B_ROWS"));
    for (auto _ : state) {
        cds.Open();
        benchmark::DoNotOptimize(cds.RecordCount());
        cds.Close();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_OpenThroughDtsPTemporal)->Unit(benchmark::kMillisecond);

void BM_OpenPlainQSqlQuery(benchmark::State& state)
{
    if (!ready(state))
        return;
    for (auto _ : state) {
        QSqlQuery q(plain());
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT * FROM B_ROWS"));
        std::vector<QVariant> values;
        values.reserve(size_t(kRows) * 10);
        while (q.next())
            for (int c = 0; c < 10; ++c)
                values.push_back(q.value(c));
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_OpenPlainQSqlQuery)->Unit(benchmark::kMillisecond);

void BM_Apply1000EditsThroughDtsPTemporal(benchmark::State& state)
{
    if (!ready(state))
        return;
    TClientDataSet cds;
    cds.SetRemoteServer(&remote());
    cds.SetProviderName(QStringLiteral("DtsPTemporal"));
    cds.SetCommandText(QStringLiteral("SELECT * FROM B_ROWS WHERE ID <= 1000 ORDER BY ID"));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cds.Open();
        ++round;
        for (cds.First(); !cds.Eof(); cds.Next()) {
            cds.Edit();
            cds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Editado %1").arg(round));
            cds.Post();
        }
        state.ResumeTiming();
        if (cds.ApplyUpdates(-1) != 0)
            state.SkipWithError("refused rows");
        state.PauseTiming();
        cds.Close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEdited);
}
BENCHMARK(BM_Apply1000EditsThroughDtsPTemporal)->Unit(benchmark::kMillisecond);

void BM_Apply1000EditsPlainQSqlQuery(benchmark::State& state)
{
    if (!ready(state))
        return;
    int round = 0;
    for (auto _ : state) {
        ++round;
        plain().transaction();
        QSqlQuery q(plain());
        q.prepare(QStringLiteral("UPDATE B_ROWS SET NAME = ? WHERE ID = ?"));
        for (int id = 1; id <= kEdited; ++id) {
            q.bindValue(0, QStringLiteral("Plano %1").arg(round));
            q.bindValue(1, id);
            q.exec();
        }
        plain().commit();
    }
    state.SetItemsProcessed(state.iterations() * kEdited);
}
BENCHMARK(BM_Apply1000EditsPlainQSqlQuery)->Unit(benchmark::kMillisecond);

}  // namespace
