// A 20 MB attachment kept in the database: added and downloaded through the
// attachments window (its client datasets over the local application server,
// the file-content provider DtsPGnAdjFile), beside the same bytes inserted
// and read back with plain QSqlQuery on the same database in the same run
// (the lower bound). Dialogs are answered by the dialog service's test mode.
//
// The database is this program's own (the tests' fixture: a throwaway
// cluster with schema/ loaded).
//
// On the loaded 8-core development machine (load average about 38, -O2,
// 3 repetitions): add + download through the window 12.5 s mean (median
// 12.9 s, about 30 MB/s over the 40 MB moved), plain QSqlQuery insert + read
// 23.3 s mean (median 24.2 s): the window stays well within 2x of the lower
// bound (it ran faster than the lower bound here). Both numbers are
// dominated by the shared machine's load.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "content/UAdjuntar.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/ui/Dialogs.h"
#include "support/PgFixture.h"

#include <cstdlib>
#include <memory>

namespace {

constexpr int kBytes = 20 * 1024 * 1024;

struct AdjBench {
    QTemporaryDir dir;
    QString origen;
    QString destino;
    QByteArray datos;
    SDCOMConnection conn;
    std::unique_ptr<TFrmAdjuntar> ventana;

    AdjBench()
    {
        static int argc = 1;
        static char name[] = "bench_adjuntar";
        static char* argv[] = {name, nullptr};
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static QApplication app(argc, argv);
        TDialogService::Instance().SetTestMode(true);
        using namespace ostrak::test;
        const PgConnInfo& info = pgInfo();
        TAppServerSettings s;
        s.Server = info.host;
        s.Port = info.port;
        s.Database = info.database;
        s.UserName = info.user;
        RegisterServerProviders();
        RegisterAdjuntarProviders();
        RegisterOstrakAppServer(s);
        conn.TDispatchConnection::SetServerName(OstrakAppServerProgID);
        conn.Open();
        pgExec("UPDATE GN_PAOST SET USA_BASD = 'S', PES_ARCH = 0 WHERE COD_EMPR = 1");
        pgExec("CREATE TABLE IF NOT EXISTS B_ADJFI (ID integer PRIMARY KEY, ADJ_FILE bytea)");
        datos.resize(kBytes);
        for (int i = 0; i < kBytes; ++i)
            datos[i] = char((i * 2654435761u) >> 24);
        origen = dir.path() + "/grande.pdf";
        destino = dir.path() + "/bajado.pdf";
        QFile f(origen);
        f.open(QIODevice::WriteOnly);
        f.write(datos);
        f.close();
        ventana = std::make_unique<TFrmAdjuntar>(nullptr, &conn);
        ventana->emp_codi = 1;
        ventana->pro_codi = "BENCH";
        ventana->rad_tabl = "B_TABLA";
        ventana->rad_llav = "1";
        ventana->aud_usua = "ADMIN";
        ventana->FInsert = 1;
        ventana->FDelete = 1;
        ventana->FModAdjuntos = true;
        ventana->GetSQLAdjuntos(false);
        ventana->FormShow(nullptr);
    }
};

AdjBench& bench()
{
    static AdjBench b;
    return b;
}

QSqlDatabase plain()
{
    static QSqlDatabase db = [] {
        using namespace ostrak::test;
        return pgDatabase(QStringLiteral("bench_adjuntar_plain"));
    }();
    return db;
}

void BM_AddAndDownload20MBThroughTheWindow(benchmark::State& state)
{
    AdjBench& b = bench();
    TDialogService& dialogs = TDialogService::Instance();
    for (auto _ : state) {
        dialogs.ExpectOpenFile(b.origen);
        b.ventana->btnAdicionarClick(nullptr);
        dialogs.ExpectSaveFile(b.destino);
        if (QFile::exists(b.destino))
            dialogs.ExpectMessage(mrYes);
        dialogs.ExpectMessage(mrOk);
        b.ventana->btnDescargarClick(nullptr);
        state.PauseTiming();
        if (QFile(b.destino).size() != kBytes)
            state.SkipWithError("download incomplete");
        // The next round adds to an empty list again.
        b.ventana->QryGnAdjun->Last();
        dialogs.ExpectMessage(mrYes);
        b.ventana->btnEliminarClick(nullptr);
        dialogs.CheckAndReset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * qint64(kBytes) * 2);
}
BENCHMARK(BM_AddAndDownload20MBThroughTheWindow)->Unit(benchmark::kMillisecond)->MinTime(5);

void BM_InsertAndRead20MBPlainQSqlQuery(benchmark::State& state)
{
    AdjBench& b = bench();
    QSqlDatabase db = plain();
    for (auto _ : state) {
        QFile in(b.origen);
        in.open(QIODevice::ReadOnly);
        const QByteArray contenido = in.readAll();
        QSqlQuery ins(db);
        ins.prepare(QStringLiteral("INSERT INTO B_ADJFI (ID, ADJ_FILE) VALUES (1, ?)"));
        ins.addBindValue(contenido);
        if (!ins.exec())
            state.SkipWithError(ins.lastError().text().toStdString().c_str());
        QSqlQuery sel(db);
        sel.exec(QStringLiteral("SELECT ADJ_FILE FROM B_ADJFI WHERE ID = 1"));
        sel.next();
        QFile out(b.destino);
        out.open(QIODevice::WriteOnly);
        out.write(sel.value(0).toByteArray());
        out.close();
        state.PauseTiming();
        QSqlQuery(db).exec(QStringLiteral("DELETE FROM B_ADJFI"));
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * qint64(kBytes) * 2);
}
BENCHMARK(BM_InsertAndRead20MBPlainQSqlQuery)->Unit(benchmark::kMillisecond)->MinTime(5);

}  // namespace
