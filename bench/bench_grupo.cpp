// The master form's group delete by record, text export and Excel export on
// the descendant's own head, each beside the plainest code doing the same
// work in the same run:
// - 10,000 records deleted by LogRegistro1Click (the selection's client
//   dataset over the local application server, every delete applied at
//   once) beside 10,000 prepared DELETE-by-key statements on a TADConnection
//   (each its own transaction, like each applied delete); target <= 2x;
// - 100,000 records x 10 fields written by ExportarCDS (kind 1: tab-separated
//   text, UTF-8, CR LF) beside a QTextStream loop writing the same field
//   texts of the same open dataset; target <= 2x;
// - 20,000 records x 8 fields exported by SpBExcelClick on the descendant's
//   own SELECT head (structure with a false condition, rows in packets of
//   10,000 through the application server, the field chooser answering
//   "all", the .xlsx written) beside one QSqlQuery reading the same rows and
//   libxlsxwriter writing the same cells; target <= 1.5x.
// The selections are opened and the files removed with the timer paused.
//
// The database is this program's own (the tests' fixture: a throwaway
// cluster with schema/ loaded); the form starts on it as a screen does,
// through the stand-in libraries.
//
// Figures on the shared 8-core development machine (load average 16-21,
// Release, bench preset, core 3, --benchmark_repetitions=3
// --benchmark_enable_random_interleaving=true, medians of real time):
// - group delete by record 3728 ms beside prepared deletes 1160 ms: 3.2x,
//   over the 2x target. The time is the database's round trips: each
//   applied delete is three exchanges with the server (the provider's apply
//   opens a transaction, deletes, commits; strace counts about 6 socket
//   sends per record against 2 for the baseline's one autocommitted
//   statement), while client CPU stays small beside it (the profile shows
//   TADConnection::run and Commit, then TDataSet::BuildView at 1.6%).
//   Taking the per-row savepoint out of the provider changed nothing
//   (3850 ms beside 1192 ms). Within 2x needs the provider to send a
//   one-record apply in fewer exchanges (pipelined or autocommitted);
// - group delete by record, one exchange per record (the apply's BEGIN and
//   COMMIT travel with the row's savepoint and statement; a deleted row
//   comes back as "RETURNING 1"; the client dataset's apply looks for one
//   pending change instead of counting them and rebuilds its view once;
//   the view's rebuild asks no filter when there is none), load average
//   11-14, the fixture's cluster on cores 2-7 (OSTRAK_PG_DIR), core 6,
//   medians of 3 interleaved, each beside its baseline in one run:
//   before: 2444 ms wall, 1327 ms CPU beside 496 ms, 203 ms: 4.9x wall,
//     6.5x CPU; 3.0 client sends per record (strace) beside 1.0;
//   after: 1493 ms wall, 770 ms CPU beside 529 ms, 212 ms: 2.8x wall,
//     3.6x CPU; 1.0 client send per record beside 1.0. A second run a few
//     minutes later (load average 7-11) gave before 2571 ms beside 669 ms
//     (3.8x), after 1389 ms, 583 ms CPU beside 678 ms, 252 ms (2.05x wall,
//     2.3x CPU). Instructions in LogRegistro1Click (callgrind, one run of
//     10,000 records): before 7.79 G, after 4.89 G, beside 0.59 G for the
//     baseline's loop.
//   With the cluster on the benchmark's own core (as in the first figure)
//   the exchanges alone gave 3453 ms beside 1206 ms (2.9x): there client
//   and server take turns on one core and the exchanges cost little. Still
//   over 2x: the client's own work per record (the apply's delta, statement
//   and thirteen bound values of the upWhereAll comparison, the view's
//   O(n) rebuild after each apply, the change count of SClientDataSet)
//   against the baseline's two bound values;
// - group delete by record, the client's per-apply passes over the whole
//   selection gone (the record store keeps its changed records and live
//   count: ChangeCount costs nothing, the apply's delta visits the one
//   changed record; after an apply without refusals the view of an
//   unfiltered, unordered dataset loses the deleted record at the cursor
//   instead of being built again, and the delete does not search the view
//   for it), load average 2.4, the cluster on cores 2-7 (OSTRAK_PG_DIR),
//   core 6, medians of 3 interleaved, one run: 1372 ms wall, 710 ms CPU
//   beside 729 ms, 338 ms: 1.88x wall, 2.1x CPU (the previous figure was
//   1389-1493 ms beside 529-678 ms, 2.05-2.8x). Instructions in
//   LogRegistro1Click (callgrind, one run of 10,000 records): 2.19 G
//   beside 4.89 G before; the same on the merged build later that day
//   (load about 5, cluster on cores 2-7, core 1): 1078 ms wall, 454 ms
//   CPU beside 584 ms, 243 ms: 1.85x wall, 1.87x CPU;
// - text export 309 ms beside QTextStream 224 ms: 1.4x (within 2x; before
//   the export picked its fields once per export and kept the file's UTF-8
//   bytes it was 5.3x);
// - Excel on the own head 240 ms beside libxlsxwriter 265 ms: 0.9x (within
//   1.5x; with the viewer started after each export, a child process of
//   this one, it was 1.5x).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <xlsxwriter.h>

#include <cstdlib>
#include <memory>

#include "ancestors/MakerLibraries.h"
#include "ancestors/Ugnnorma.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "data/ZDBQBE.h"
#include "formsvc/UGnExcex.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/ShellApi.h"
#include "platform/db/ADConnection.h"
#include "platform/db/ADQuery.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdControls.h"
#include "support/PgFixture.h"

namespace {

constexpr int kBorrar = 10000;
constexpr int kTexto = 100000;
constexpr int kExcel = 20000;
// The text export's fields: the ten before the audit columns.
constexpr int kCamposTexto = 10;

const char* kGrupoCampos =
    "E.COD_EMPR, E.COD_EMPL, E.NOM_EMPL, E.APE_EMPL, E.SUELDO, E.FEC_INGR, E.COD_CARG, E.NUM_HIJO, E.DIR_EMPL, "
    "E.TEL_EMPL, E.ACT_USUA, E.ACT_HORA, E.ACT_ESTA";
const char* kExcelCampos = "E.COD_EMPR, E.COD_EMPL, E.NOM_EMPL, E.APE_EMPL, E.SUELDO, E.FEC_INGR, E.COD_CARG, E.NUM_HIJO";

class TFrmBenchGrupo : public TfrmFormaMaestro {
public:
    explicit TFrmBenchGrupo(SDCOMConnection* conexion) : TfrmFormaMaestro(nullptr, conexion)
    {
        Maestro = new SClientDataSet(this);
        Maestro->SetName(QStringLiteral("CdsBenchEmple"));
        Maestro->SetRemoteServer(DCOMCnction);
        Maestro->SetProviderName(QStringLiteral("DtsPTemporal"));
        Maestro->SetSMainTable(QStringLiteral("BGRP_EMPLE90"));
        Maestro->SetCommandText(QStringLiteral("SELECT %1 FROM BGRP_EMPLE90 E").arg(QString::fromLatin1(kGrupoCampos)));
        dtsFrm->SetDataSet(Maestro);
        DBQbe1->SetDataset(Maestro);
    }
    SClientDataSet* Maestro = nullptr;
};

void InsertarEmpresa(int empresa, int filas)
{
    using namespace ostrak::test;
    pgExec(QStringLiteral("DELETE FROM BGRP_EMPLE90 WHERE COD_EMPR = %1").arg(empresa));
    pgExec(QStringLiteral("INSERT INTO BGRP_EMPLE90 SELECT %1, g, 'NOMBRE ' || g, 'APELLIDO ' || (g % 97), "
                          "1000 + g * 0.25, DATE '2020-01-01' + (g % 365), 'CARGO' || (g % 13), g % 5, "
                          "'CALLE ' || g || ' # ' || (g % 50), '+57 ' || (3000000 + g), 'ADMIN', now(), 'A' "
                          "FROM generate_series(1, %2) g")
               .arg(empresa)
               .arg(filas));
}

struct GrupoBench {
    QTemporaryDir dir;
    std::unique_ptr<SDCOMConnection> conn;
    TFrmBenchGrupo* forma = nullptr;
    TADConnection ad;

    GrupoBench()
    {
        static int argc = 1;
        static char name[] = "bench_grupo";
        static char* argv[] = {name, nullptr};
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Kept to the end: Qt's own clean-up (the SQL drivers) runs from it.
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
        qputenv("OSTRAK_HOME", dir.path().toUtf8());
        qputenv("OSTRAK_LIB_PATH", OSTRAK_STANDIN_DIR);
        {
            // The shell's document opener does nothing here.
            QFile map(ProgramMapFile());
            QDir().mkpath(QFileInfo(map).path());
            map.open(QIODevice::WriteOnly);
            map.write("[Programs]\nxdg-open=true\n");
        }
        TDialogService::Instance().SetTestMode(true);
        using namespace ostrak::test;
        const PgConnInfo& info = pgInfo();
        TAppServerSettings s;
        s.Server = info.host;
        s.Port = info.port;
        s.Database = info.database;
        s.UserName = info.user;
        RegisterServerProviders();
        RegisterOstrakAppServer(s);
        pgExec("DELETE FROM AS_SESIO");
        pgExec("DROP TABLE IF EXISTS BGRP_EMPLE90");
        pgExec("CREATE TABLE BGRP_EMPLE90 (COD_EMPR smallint NOT NULL, COD_EMPL integer NOT NULL, "
               "NOM_EMPL varchar(40), APE_EMPL varchar(40), SUELDO double precision, FEC_INGR date, "
               "COD_CARG varchar(10), NUM_HIJO smallint, DIR_EMPL varchar(60), TEL_EMPL varchar(20), "
               "ACT_USUA varchar(8), ACT_HORA timestamp, ACT_ESTA char(1), PRIMARY KEY (COD_EMPR, COD_EMPL))");
        InsertarEmpresa(2, kTexto);
        InsertarEmpresa(3, kExcel);
        Ugnnorma::ResetGlobals();
        Ugnnorma::gStNombProg = "BIGRUPO";
        Ugnnorma::gStParUsu = "ADMIN";
        Ugnnorma::gStParPas = "ostrak-admin";
        Ugnnorma::gStParEmp = "1CSSSSSSSSS";
        Ugnnorma::gStParSrv = "srv-ostrak";
        Ugnnorma::gStAliasCnx = "OSTRAK";
        Ugnnorma::gStProtocolo = "DCOM";
        Ugnnorma::gStServerName = OstrakAppServerProgID;
        Ugnnorma::gStFechaCliente = "01/02/2026";
        conn = std::make_unique<SDCOMConnection>();
        forma = TForm::Create<TFrmBenchGrupo>(conn.release());
        forma->FormCreate(forma);
        // The screen's fields as designed: persistent.
        forma->Maestro->Close();
        forma->Maestro->Open();
        forma->Maestro->Close();
        for (int i = 0; i < forma->Maestro->FieldDefs().Count(); ++i)
            forma->Maestro->FieldDefs().Items(i)->CreateField(forma);
        // The audit columns stay out of the text export (not an auditor).
        forma->DBQbe1->SQLUpperCase = true;
        ad.Params()->SetValue("Server", info.host);
        ad.Params()->SetValue("Port", QString::number(info.port));
        ad.Params()->SetValue("Database", info.database);
        ad.Params()->SetValue("User_Name", info.user);
        ad.Open();
    }
    void AbrirEmpresa(int empresa)
    {
        forma->Maestro->Close();
        // Every row of the selection in one packet (the screen's own packet
        // of 50,000 would hold half of the text export's).
        forma->Maestro->SetPacketRecords(2 * kTexto);
        forma->Maestro->SetCommandText(QStringLiteral("SELECT %1 FROM BGRP_EMPLE90 E WHERE E.COD_EMPR = %2 ORDER BY E.COD_EMPL")
                                           .arg(QString::fromLatin1(kGrupoCampos))
                                           .arg(empresa));
        forma->Maestro->Open();
    }
    QString Archivo(const char* nombre) const { return dir.filePath(QString::fromLatin1(nombre)); }
};

GrupoBench& bench()
{
    // Kept to the end of the process: the form and the connections outlive
    // every benchmark and the process ends without tearing them down.
    static GrupoBench* b = new GrupoBench;
    return *b;
}

int Filas(int empresa)
{
    using namespace ostrak::test;
    return pgScalar(QStringLiteral("SELECT COUNT(*) FROM BGRP_EMPLE90 WHERE COD_EMPR = %1").arg(empresa)).toInt();
}

// ---- group delete ----

void BM_GroupDeleteByRecord10k(benchmark::State& state)
{
    GrupoBench& b = bench();
    TDialogService& dialogos = TDialogService::Instance();
    for (auto _ : state) {
        state.PauseTiming();
        InsertarEmpresa(1, kBorrar);
        b.AbrirEmpresa(1);
        dialogos.ExpectMessage(mrYes);
        state.ResumeTiming();
        b.forma->LogRegistro1Click(b.forma);
        state.PauseTiming();
        if (Filas(1) != 0)
            state.SkipWithError("rows left");
        dialogos.CheckAndReset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBorrar);
}
BENCHMARK(BM_GroupDeleteByRecord10k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreparedDeleteByKey10k(benchmark::State& state)
{
    GrupoBench& b = bench();
    for (auto _ : state) {
        state.PauseTiming();
        InsertarEmpresa(1, kBorrar);
        state.ResumeTiming();
        TADQuery q;
        q.SetConnection(&b.ad);
        q.SQL()->SetText(QStringLiteral("DELETE FROM BGRP_EMPLE90 WHERE COD_EMPR = :PSM_COD_EMPR AND COD_EMPL = :PIN_COD_EMPL"));
        q.Prepare();
        for (int i = 1; i <= kBorrar; ++i) {
            q.ParamByName(QStringLiteral("PSM_COD_EMPR"))->SetAsSmallInt(1);
            q.ParamByName(QStringLiteral("PIN_COD_EMPL"))->SetAsInteger(i);
            q.ExecSQL();
        }
        state.PauseTiming();
        if (Filas(1) != 0)
            state.SkipWithError("rows left");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBorrar);
}
BENCHMARK(BM_PreparedDeleteByKey10k)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- text export ----

void BM_TextExport100k(benchmark::State& state)
{
    GrupoBench& b = bench();
    b.AbrirEmpresa(2);
    const QString archivo = b.Archivo("texto.txt");
    for (auto _ : state)
        b.forma->ExportarCDS(1, archivo);
    if (QFileInfo(archivo).size() < qint64(kTexto) * 60)
        state.SkipWithError(QStringLiteral("file too small: %1 bytes, %2 records")
                                .arg(QFileInfo(archivo).size())
                                .arg(b.forma->Maestro->RecordCount())
                                .toStdString()
                                .c_str());
    state.SetItemsProcessed(state.iterations() * kTexto);
}
BENCHMARK(BM_TextExport100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QTextStream100k(benchmark::State& state)
{
    GrupoBench& b = bench();
    b.AbrirEmpresa(2);
    TDataSet* ds = b.forma->Maestro;
    const QString archivo = b.Archivo("stream.txt");
    for (auto _ : state) {
        QFile f(archivo);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QTextStream out(&f);
        out.setEncoding(QStringConverter::Utf8);
        ds->DisableControls();
        for (ds->First(); !ds->Eof(); ds->Next()) {
            for (int i = 0; i < kCamposTexto; ++i) {
                if (i > 0)
                    out << '\t';
                out << ds->Fields()[i]->AsString();
            }
            out << "\r\n";
        }
        ds->EnableControls();
        out.flush();
    }
    state.SetItemsProcessed(state.iterations() * kTexto);
}
BENCHMARK(BM_QTextStream100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Excel on the own head ----

void ElegirTodoBench(TForm* f)
{
    auto* x = static_cast<TFrmExcelex*>(f);
    // The workbook is not opened afterwards: starting the viewer (a child
    // process of this one) is no part of writing it, and the baseline starts none.
    x->scExcelExport1->SetShowExcelAfterExport(false);
    x->BtnSeleTodo->Button()->click();
    x->BtnAceptar->Button()->click();
}

void BM_ExcelOwnHead20k(benchmark::State& state)
{
    GrupoBench& b = bench();
    TDialogService& dialogos = TDialogService::Instance();
    b.forma->gStSqlExcel = QStringLiteral("SELECT %1 FROM BGRP_EMPLE90 E").arg(QString::fromLatin1(kExcelCampos));
    const QString archivo = b.Archivo("propia.xlsx");
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(archivo);
        b.AbrirEmpresa(3);
        dialogos.ExpectModal(ElegirTodoBench, QStringLiteral("TFrmExcelex"));
        dialogos.ExpectSaveFile(archivo);
        state.ResumeTiming();
        b.forma->SpBExcelClick(b.forma);
        state.PauseTiming();
        if (!QFile::exists(archivo))
            state.SkipWithError("no file");
        dialogos.CheckAndReset();
        state.ResumeTiming();
    }
    b.forma->gStSqlExcel.clear();
    state.SetItemsProcessed(state.iterations() * kExcel);
}
BENCHMARK(BM_ExcelOwnHead20k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XlsxWriterDirect20k(benchmark::State& state)
{
    GrupoBench& b = bench();
    QSqlDatabase db = ostrak::test::pgDatabase(QStringLiteral("bench_grupo_plain"));
    const QString archivo = b.Archivo("directo.xlsx");
    const QStringList titulos{"COD_EMPR", "COD_EMPL", "NOM_EMPL", "APE_EMPL", "SUELDO", "FEC_INGR", "COD_CARG", "NUM_HIJO"};
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(archivo);
        state.ResumeTiming();
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT %1 FROM BGRP_EMPLE90 E WHERE E.COD_EMPR = 3 ORDER BY E.COD_EMPL")
                        .arg(QString::fromLatin1(kExcelCampos)))) {
            state.SkipWithError(q.lastError().text().toStdString().c_str());
            break;
        }
        lxw_workbook* libro = workbook_new(archivo.toLocal8Bit().constData());
        lxw_worksheet* hoja = workbook_add_worksheet(libro, "Ostrak - BIGRUPO");
        lxw_format* fecha = workbook_add_format(libro);
        format_set_num_format(fecha, "dd/mm/yyyy");
        for (int c = 0; c < titulos.size(); ++c)
            worksheet_write_string(hoja, 0, lxw_col_t(c), titulos[c].toUtf8().constData(), nullptr);
        lxw_row_t fila = 1;
        while (q.next()) {
            for (int c = 0; c < titulos.size(); ++c) {
                const QVariant v = q.value(c);
                if (v.isNull())
                    continue;
                switch (v.typeId()) {
                    case QMetaType::QString:
                        worksheet_write_string(hoja, fila, lxw_col_t(c), v.toString().trimmed().toUtf8().constData(),
                                               nullptr);
                        break;
                    case QMetaType::QDate: {
                        const QDate d = v.toDate();
                        lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0.0};
                        worksheet_write_datetime(hoja, fila, lxw_col_t(c), &dt, fecha);
                        break;
                    }
                    default:
                        worksheet_write_number(hoja, fila, lxw_col_t(c), v.toDouble(), nullptr);
                }
            }
            ++fila;
        }
        if (workbook_close(libro) != LXW_NO_ERROR)
            state.SkipWithError("workbook_close");
    }
    state.SetItemsProcessed(state.iterations() * kExcel);
}
BENCHMARK(BM_XlsxWriterDirect20k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
