// Whole-tree load of an organisation tree of 20,000 nodes over seven levels
// through the tree module (application server, node dictionaries, level
// paths, a pump of the queue a row) beside the lower bound: the same rows
// read with one prepared QSqlQuery a level and added straight to a
// QTreeWidget.
//
// The database is the one libpq's environment names (PGHOST, PGPORT,
// PGDATABASE, PGUSER, PGPASSWORD); scripts/pg.sh starts a throwaway cluster.
// The benchmark makes the tree tables there when missing and its own tree
// (company 90).
//
// On the loaded 8-core development machine (-O2, medians of 3 repetitions):
// the module 225 ms (150 ms CPU), the lower bound 123 ms (43 ms CPU), 1.8x
// in wall time. The module's extra time goes to the data packets of the
// application server, the level path of every node and the pump a row.
#include "BenchDb.h"

#include "formsvc/DGnArbol.h"
#include "platform/appserver/MConnect.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/ui/Forms.h"

#include <QApplication>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTreeWidget>
#include <QVariant>

#include <cstdlib>

namespace {

// Nodes a level; 20,000 in all.
constexpr int kLevel[7] = {4, 16, 64, 256, 1024, 4096, 14540};

QSqlDatabase& plain()
{
    return BenchPlain(true, [](QSqlDatabase& d) {
        QSqlQuery q(d);
        q.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS GN_NIVEL (COD_EMPR smallint NOT NULL, COD_ARBO smallint NOT NULL, "
            "IDE_ARBO char(2) NOT NULL, NUM_NIVE smallint NOT NULL, COD_NIVE smallint NOT NULL, "
            "IDE_NIVE integer NOT NULL DEFAULT 0, NOM_NIVE char(90) NOT NULL)"));
        q.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS GN_ANIVE (COD_EMPR smallint NOT NULL, RMT_ANIV integer NOT NULL, "
            "COD_ARBO smallint NOT NULL, IDE_ARBO char(2) NOT NULL, RMT_ANTE integer NOT NULL DEFAULT 0, "
            "NUM_NIVE smallint NOT NULL, COD_NIVE smallint NOT NULL, IDE_NIVE integer NOT NULL DEFAULT 0, "
            "PER_MOVI char(1), EST_ACTI char(1))"));
        q.exec(QStringLiteral("DELETE FROM GN_NIVEL WHERE COD_EMPR = 90"));
        q.exec(QStringLiteral("DELETE FROM GN_ANIVE WHERE COD_EMPR = 90"));
        for (int level = 1; level <= 7; ++level) {
            const int n = kLevel[level - 1];
            const int above = level > 1 ? kLevel[level - 2] : 1;
            q.exec(QStringLiteral(
                       "INSERT INTO GN_NIVEL SELECT 90, 9, 'BN', %1, g + 1, 0, 'Nivel %1 unidad ' || g "
                       "FROM generate_series(0, %2) g")
                       .arg(level)
                       .arg(n - 1));
            q.exec(
                QStringLiteral("INSERT INTO GN_ANIVE SELECT 90, %1 * 100000 + g, 9, 'BN', %3, %1, g + 1, 0, "
                               "'S', 'N' FROM generate_series(0, %2) g")
                    .arg(level)
                    .arg(n - 1)
                    .arg(level > 1 ? QStringLiteral("%1 * 100000 + g % %2").arg(level - 1).arg(above)
                                   : QStringLiteral("0")));
        }
        q.exec(QStringLiteral("ANALYZE GN_ANIVE"));
        q.exec(QStringLiteral("ANALYZE GN_NIVEL"));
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

void BM_WholeTreeThroughTheModule(benchmark::State& state)
{
    if (!ready(state))
        return;
    TVirtualStringTree tree(nullptr);
    TDtmGnArbol* m = TDataModule::Create<TDtmGnArbol>();
    m->CargarArbol(0, &remote(), &tree, 90, 9, {}, QStringLiteral("BN"));
    for (auto _ : state) {
        // An identifier differing by blanks reloads the whole tree.
        m->CargarArbol(1, &remote(), &tree, 90, 9, {}, QStringLiteral("BN "));
        if (tree.TotalCount() != 20000)
            state.SkipWithError("wrong node count");
    }
    m->Free();
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_WholeTreeThroughTheModule)->Unit(benchmark::kMillisecond);

void BM_WholeTreePlainQTreeWidget(benchmark::State& state)
{
    if (!ready(state))
        return;
    QTreeWidget widget;
    QSqlQuery q(plain());
    q.prepare(QStringLiteral(
        "SELECT DISTINCT AN.RMT_ANIV, AN.RMT_ANTE, AN.NUM_NIVE, AN.COD_NIVE, AN.IDE_NIVE, NV.NOM_NIVE "
        "FROM GN_ANIVE AN, GN_NIVEL NV WHERE AN.COD_EMPR = NV.COD_EMPR AND AN.COD_ARBO = NV.COD_ARBO "
        "AND AN.IDE_ARBO = NV.IDE_ARBO AND AN.NUM_NIVE = NV.NUM_NIVE AND AN.COD_NIVE = NV.COD_NIVE "
        "AND AN.IDE_NIVE = NV.IDE_NIVE AND AN.COD_ARBO = 9 AND AN.IDE_ARBO = 'BN' AND AN.NUM_NIVE = ? "
        "AND AN.COD_EMPR = 90 ORDER BY AN.NUM_NIVE, AN.RMT_ANTE, AN.RMT_ANIV, AN.COD_NIVE"));
    for (auto _ : state) {
        widget.clear();
        QHash<int, QTreeWidgetItem*> items;
        for (int level = 1; level <= 7; ++level) {
            q.bindValue(0, level);
            q.exec();
            while (q.next()) {
                const int rmt = q.value(0).toInt();
                QTreeWidgetItem* parent = items.value(q.value(1).toInt(), nullptr);
                auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&widget);
                item->setText(
                    0,
                    QStringLiteral("[%1-%2] %3").arg(q.value(3).toInt()).arg(rmt).arg(q.value(5).toString()));
                items.insert(rmt, item);
            }
        }
        if (items.size() != 20000)
            state.SkipWithError("wrong node count");
    }
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_WholeTreePlainQTreeWidget)->Unit(benchmark::kMillisecond);

}  // namespace
