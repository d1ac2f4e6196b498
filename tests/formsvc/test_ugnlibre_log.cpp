// The utility module's run services on the PostgreSQL fixture: the process
// log (direct, cached, client-only) and its report, flags and sequence
// numbers, the clean-up through the application server, re-queries,
// political-division look-ups and the file-name helpers.
#include <gtest/gtest.h>

#include "data/USClientDataSet.h"
#include "data/USDatabase.h"
#include "data/USQuery.h"
#include "formsvc/UGnLibre.h"
#include "platform/appserver/MConnect.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/Provider.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/ADQuery.h"
#include "platform/office/frxClass.h"
#include "platform/ui/Forms.h"
#include "support/PgFixture.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <memory>
#include <thread>

using namespace ostrak::test;

namespace {

// Runs the module against real tables and checks the effects through the fixture's own pgExec and
// pgScalar instead of asking the module. One fixture supplies a caller's connection and a module,
// and a second adds the local application server for the methods that need one. Where a test must
// see the requests themselves, a small server records statements or counts provider requests. The
// tables are shared between tests, so each clears the rows it depends on and leaves run 900 for
// the clean-up test.
void Configure(TADConnection& c)
{
    const PgConnInfo& info = pgInfo();
    c.Params()->SetValue("Server", info.host);
    c.Params()->SetValue("Port", QString::number(info.port));
    c.Params()->SetValue("Database", info.database);
    c.Params()->SetValue("User_Name", info.user);
}

// Reads the raw bytes, so CR LF line ends and one-byte accented letters can be compared exactly. A
// file that does not open is recorded as a failure and gives an empty array.
QByteArray Bytes(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Serves for any query with a single whole number, so it also reads lengths and stored maxima.
int Count(const QString& sql)
{
    return pgScalar(sql).toInt();
}

// The rows that startLog leads to: company 1, run 77. It is appended after WHERE or AND.
const QString kRun = "COD_EMPR = 1 AND RMT_LOGP = 77";

// Two connections take part: db is the one a caller hands to the log methods, DBGnLibre is the
// module's own and draws the numbers. Both point at the same database.
class GnLibreRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFormatSettings();
        // Clears what earlier tests logged but spares run 900, which the clean-up test needs to
        // find.
        pgExec("DELETE FROM GN_DLOGE WHERE RMT_LOGP <> 900");
        Configure(db);
        m = TDataModule::Create<TDtmGnLibre>();
        Configure(*m->DBGnLibre);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp failed, and m is still null if that happened before the
        // module was created.
        if (m)
            m->Free();
        // Done here so that a test that stops early does not leave the check in place to refuse
        // later inserts. IF EXISTS covers the tests that never add it.
        pgExec("ALTER TABLE GN_DLOGE DROP CONSTRAINT IF EXISTS CK_PRUEBA_RECHAZO");
    }
    // The program code is given in lower case on purpose, since the stored rows must show NMLIQUI.
    // The thread number is part of what identifies a row, so a new one starts a new row in the
    // same run.
    void startLog(bool cached, int thread = 3)
    {
        if (cached)
            m->InicLogCache("nmliqui", 1, 77, &db, "admin", EncodeDate(2024, 1, 31), "", thread);
        else
            m->InicLog("nmliqui", 1, 77, &db, "admin", EncodeDate(2024, 1, 31), "", thread);
    }
    SDatabase db;
    TDtmGnLibre* m = nullptr;
};

// The local application server, reached as the screens reach it.
class GnLibreServerTest : public GnLibreRunTest {
protected:
    void SetUp() override
    {
        GnLibreRunTest::SetUp();
        const PgConnInfo& info = pgInfo();
        TAppServerSettings settings;
        settings.Server = info.host;
        settings.Port = info.port;
        settings.Database = info.database;
        settings.UserName = info.user;
        RegisterServerProviders();
        RegisterOstrakAppServer(settings);
        // The connection finds the server by its ProgID, so the server has to be registered before
        // Open.
        conn.SetServerName(OstrakAppServerProgID);
        conn.Open();
    }
    TDCOMConnection conn;
};

// A remote-server component over any IAppServer the test builds.
class TTestRemote : public TCustomRemoteServer {
public:
    // Ownership is shared, so a test can keep its own pointer and read the recorded calls while
    // the component uses the server.
    explicit TTestRemote(std::shared_ptr<IAppServer> server) : m_server(std::move(server)) {}
    IAppServer* AppServer() const override { return m_server.get(); }

protected:
    // Claims to be connected from the start, which leaves nothing to do for connecting and
    // disconnecting.
    bool GetConnected() const override { return true; }
    void DoConnect() override {}
    void DoDisconnect() override {}

private:
    std::shared_ptr<IAppServer> m_server;
};

// Records every EjecutarSQL it receives; answers 1 with "boom" from the
// call numbered failAt (1-based), 0 otherwise.
class TRecordingServer : public TAppServerObject {
public:
    TRecordingServer()
    {
        // The first argument is an array holding the statement and then its parameter values, the
        // third carries the error text back, and a non-zero result means failure. The handler
        // captures this, so the object has to outlive its calls.
        RegisterMethod("EjecutarSQL", 3, [this](QVariantList& args) {
            // Recorded before the failure check, so the refused call is in the list too and the
            // list size is the number of the current call.
            Calls.append(VarArrayElements(args[0]));
            if (Calls.size() == FailAt) {
                args[2] = QStringLiteral("boom");
                return QVariant(1);
            }
            args[2] = QString();
            return QVariant(0);
        });
    }
    QList<QVariantList> Calls;
    // At 0 no call fails, because the size is at least 1 when it is compared.
    int FailAt = 0;
};

// Forwards to the real server and counts the provider requests (each open
// of a client dataset asks for its provider).
class TSpyServer : public IAppServer {
public:
    explicit TSpyServer(IAppServer* real) : m_real(real) {}
    QVariant Call(const QString& method, QVariantList& args) override { return m_real->Call(method, args); }
    bool HasMethod(const QString& method) const override { return m_real->HasMethod(method); }
    QStringList GetProviderNames() const override { return m_real->GetProviderNames(); }
    // The one method that does more than forward: the count goes up before the real provider is
    // handed out, so a request that fails later is counted as well.
    IProvider& Provider(const QString& name) override
    {
        ++Requests;
        return m_real->Provider(name);
    }
    int Requests = 0;

private:
    // Borrowed from the connection and not owned, so the connection has to stay open while the spy
    // is in use.
    IAppServer* m_real;
};

}  // namespace

// ---- log texts ----

TEST(GnLibreTexts, MessagesLoseTheDriverPrefixesInOrderWithoutCase)
{
    // Known prefixes go wherever they stand, so dbo. also disappears from the middle of a
    // sentence. [PG] is not one of them and stays, and spaces left over are not trimmed.
    const std::pair<QString, QString> cases[] = {
        {"[Microsoft][ODBC][SQL Server Native Client 11.0][SQL Server]Violación de llave",
         "Violación de llave"},
        {"[FireDAC][Phys][PG]ERROR: dbo.GN_EMPRE no existe", "[PG]ERROR: GN_EMPRE no existe"},
        {"[phys][odbc]DBO.tabla", "tabla"},
        // [Phys] goes before [SQL Server] is looked for, so the two halves meet.
        {"[SQL [Phys]Server]x", "x"},
        {"[SQL Server Native Client 12.0]  ", "  "},
        {"sin prefijos", "sin prefijos"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(LimpiarMensajeLog(in), out) << in.toStdString();
}

TEST(GnLibreTexts, StatementsFollowTheDriver)
{
    // SQL Server joins text with + and needs the old text cast to NVARCHAR(MAX) first. The
    // statement comes as separate lines, and the second one holds the expression that depends on
    // the driver.
    EXPECT_EQ(
        TextoUpdGnDloge("MSSQL"),
        QStringList({"UPDATE GN_DLOGE SET",
                     "TXT_ERRO = CAST(TXT_ERRO AS NVARCHAR(MAX)) + CHAR(13) + CHAR(10) + :PST_TXT_ERRO",
                     "WHERE COD_EMPR = :PSM_COD_EMPR", "AND RMT_LOGP = :PIN_RMT_LOGP",
                     "AND UPPER(RTRIM(COD_USUA)) = UPPER(:PST_COD_USUA)",
                     "AND UPPER(RTRIM(COD_PROG)) = UPPER(:PST_COD_PROG)", "AND RMT_THRD = :PIN_RMT_THRD"}));
    // Every name tried other than MSSQL gets the || form, even an empty one.
    for (const QString driver : {"PG", "ORA", ""})
        EXPECT_EQ(TextoUpdGnDloge(driver).value(1),
                  "TXT_ERRO = TXT_ERRO || CHR(13)||CHR(10) || :PST_TXT_ERRO");

    const QString cols =
        "INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, "
        "FEC_PROC, "
        "RMT_THRD, TXT_ERRO";
    const QString vals =
        "VALUES (:PST_ACT_USUA, :PDT_ACT_HORA, :PST_ACT_ESTA, :PSM_COD_EMPR, :PIN_RMT_LOGP, :PST_COD_USUA, "
        ":PST_COD_PROG, :PDT_FEC_PROC, :PIN_RMT_THRD, :PST_TXT_ERRO";
    EXPECT_EQ(TextoInsGnDloge("PG"), QStringList({cols + ")", vals + ")"}));
    EXPECT_EQ(TextoInsGnDloge("MSSQL"), QStringList({cols + ")", vals + ")"}));
    // Only the Oracle insert names RMT_ERRO and brings a parameter for it; the other two leave the
    // column to the table. The driver name is matched without regard to case.
    EXPECT_EQ(TextoInsGnDloge("ora"), QStringList({cols + ", RMT_ERRO)", vals + ", :PIN_RMT_ERRO)"}));

    // Fixes day, month, year as the order for dates in the session. PostgreSQL gets no statement
    // at all.
    EXPECT_EQ(SentenciasAfterConnect("mssql"), QStringList({"SET NOCOUNT OFF", "SET DATEFORMAT dmy"}));
    EXPECT_EQ(SentenciasAfterConnect("ORA"),
              QStringList({"ALTER SESSION SET NLS_DATE_FORMAT = 'DD/MM/YYYY'"}));
    EXPECT_EQ(SentenciasAfterConnect("PG"), QStringList());
}

// ---- direct log ----

TEST_F(GnLibreRunTest, DirectLogInsertsTheRunsRowThenAppendsWholeLinesToIt)
{
    startLog(false);
    // The program code is turned to upper case, while the user keeps the spelling given.
    EXPECT_EQ(m->gStCodProg, "NMLIQUI");
    EXPECT_EQ(m->gStCodUsua, "admin");
    EXPECT_EQ(m->QryUpdGnDloge->SQL()->Count(), 7);
    EXPECT_FALSE(m->gBoIndErro);

    const QString largo = QString(2000, u'x');
    // The four calls cover the forms of a line: a whole number, a number with decimals that is
    // rounded (12.7 prints as 13), a code given as text, and a message without a code.
    m->GrabarLog(1001, "[Microsoft][ODBC]Falta el contrato de dbo.NM_CONTR");
    m->GrabarLog(12.7, largo);
    m->GrabarLog("E-7", "texto");
    m->GrabarLogQ2("[Firedac]solo el mensaje");
    // False right after the start and true now, so writing a line is what marks the run as having
    // errors.
    EXPECT_TRUE(m->gBoIndErro);

    EXPECT_EQ(Count("SELECT COUNT(*) FROM GN_DLOGE WHERE " + kRun), 1);
    // The first message created the row and the others were appended behind CR LF. The 2000
    // characters of the second are complete, since the cut applies to the first line of a row and
    // not to appended ones.
    EXPECT_EQ(pgScalar("SELECT TXT_ERRO FROM GN_DLOGE WHERE " + kRun).toString(),
              "<b>1001:</b>  Falta el contrato de NM_CONTR\r\n<b>13:</b>  " + largo +
                  "\r\n<b>E-7:</b>  texto\r\nsolo el mensaje");
    EXPECT_EQ(pgScalar("SELECT ACT_USUA || '|' || ACT_ESTA || '|' || COD_USUA || '|' || COD_PROG || '|' || "
                       "RMT_THRD || '|' || FEC_PROC FROM GN_DLOGE WHERE " +
                       kRun)
                  .toString(),
              "admin|A|admin|NMLIQUI|3|2024-01-31 00:00:00");

    // Another thread of the same run gets its own row, whose first line is
    // cut to 1024 characters.
    startLog(false, 4);
    m->GrabarLog(5, largo);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM GN_DLOGE WHERE " + kRun), 2);
    // The 1024 characters include the bold code in front, so a little less of the message itself
    // is kept.
    EXPECT_EQ(Count("SELECT LENGTH(TXT_ERRO) FROM GN_DLOGE WHERE RMT_THRD = 4 AND " + kRun), 1024);
    // GrabarLogQ2 never cuts, not even the first line.
    startLog(false, 5);
    m->GrabarLogQ2(largo);
    EXPECT_EQ(Count("SELECT LENGTH(TXT_ERRO) FROM GN_DLOGE WHERE RMT_THRD = 5 AND " + kRun), 2000);
}

TEST_F(GnLibreRunTest, UnknownProgramStopsTheLogAndDatabaseErrorsCarryThePrefix)
{
    try {
        m->InicLog("NOEXISTE", 1, 77, &db, "admin", EncodeDate(2024, 1, 31), "", 1);
        FAIL() << "an unknown program must raise";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "Error al iniciar Log de Errores: El código de programa no ha sido encontrado en el "
                  "maestro de programas.");
    }
    // The look-up query must be closed again after the failure, so a later start does not meet it
    // open.
    EXPECT_FALSE(m->QryGnProgr->Active());

    startLog(false);
    // A check constraint makes the database itself refuse the insert, so the error travels the
    // same way as a real one.
    pgExec("ALTER TABLE GN_DLOGE ADD CONSTRAINT CK_PRUEBA_RECHAZO CHECK (TXT_ERRO NOT LIKE '%RECHAZO%')");
    try {
        m->GrabarLog(1, "RECHAZO");
        FAIL() << "a refused insert must raise";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith("Error GrabarLog: ")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("CK_PRUEBA_RECHAZO", Qt::CaseInsensitive));
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM GN_DLOGE WHERE " + kRun), 0);
}

// ---- cached log ----

TEST_F(GnLibreRunTest, CachedLogCommitsAtItsThreshold)
{
    startLog(true);
    // Stops one line short of the threshold: the lines wait as pending changes in the dataset and
    // the table stays empty.
    for (int i = 1; i < kLogCacheUmbral; ++i)
        m->GrabarLog(i, QString("línea %1").arg(i));
    EXPECT_EQ(m->QryInsGnDlogeCache->ChangeCount(), kLogCacheUmbral - 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM GN_DLOGE WHERE " + kRun), 0);

    // This line reaches the threshold and sends all pending ones. It is also long enough, at 1500
    // characters, to show the cut at 1024 in this mode.
    m->GrabarLog(kLogCacheUmbral, QString(1500, u'y'));
    EXPECT_EQ(m->QryInsGnDlogeCache->ChangeCount(), 0);
    // Each line is a row of its own here, unlike the direct log, which gathers a run and thread in
    // one row.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM GN_DLOGE WHERE " + kRun), kLogCacheUmbral);
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(pgScalar("SELECT TXT_ERRO FROM GN_DLOGE WHERE TXT_ERRO LIKE '<b>7:%' AND " + kRun).toString(),
              "<b>7:</b>  línea 7");
    EXPECT_EQ(Count("SELECT MAX(LENGTH(TXT_ERRO)) FROM GN_DLOGE WHERE " + kRun), 1024);
    // The rows of a run share company, run, user, program and thread, so RMT_ERRO has to differ
    // for each of them.
    EXPECT_EQ(Count("SELECT COUNT(DISTINCT RMT_ERRO) FROM GN_DLOGE WHERE " + kRun), kLogCacheUmbral);

    // Lines below the threshold wait for the explicit apply.
    m->GrabarLogQ2("suelta");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM GN_DLOGE WHERE " + kRun), kLogCacheUmbral);
    m->AplicarLogCache();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM GN_DLOGE WHERE TXT_ERRO = 'suelta' AND " + kRun), 1);
    EXPECT_EQ(m->AplicacionesFallidas(), 0);
}

TEST_F(GnLibreRunTest, FailedCachedApplyKeepsEveryRowAndLeavesNoTransaction)
{
    startLog(true);
    m->GrabarLog(1, "primera");
    m->GrabarLog(2, "RECHAZO");
    m->GrabarLog(3, "tercera");
    // Writing the lines has already set the flag. It is cleared here so that the later check shows
    // the failed apply setting it.
    m->gBoIndErro = false;
    // Added after the three lines were cached, which shows that nothing was checked by the
    // database until the apply.
    pgExec("ALTER TABLE GN_DLOGE ADD CONSTRAINT CK_PRUEBA_RECHAZO CHECK (TXT_ERRO NOT LIKE '%RECHAZO%')");

    // A transaction the caller left open is rolled back first.
    db.StartTransaction();
    db.ExecSQL("INSERT INTO GN_DLOGE (COD_EMPR, RMT_LOGP, TXT_ERRO) VALUES (1, 77, 'del llamador')");
    // The failure does not reach the caller as an exception. It shows in gBoIndErro and in the
    // count of failed applies.
    EXPECT_NO_THROW(m->AplicarLogCache());
    EXPECT_FALSE(db.InTransaction());
    // Zero means two things: the caller's own uncommitted row went with the rollback, and the
    // first line did not stay behind although the check would have let it pass.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM GN_DLOGE WHERE " + kRun), 0);
    EXPECT_EQ(m->QryInsGnDlogeCache->ChangeCount(), 3);
    EXPECT_TRUE(m->gBoIndErro);
    EXPECT_EQ(m->AplicacionesFallidas(), 1);

    pgExec("ALTER TABLE GN_DLOGE DROP CONSTRAINT CK_PRUEBA_RECHAZO");
    // The same three rows go through once the obstacle is gone, with no need to log them again.
    m->AplicarLogCache();
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(m->QryInsGnDlogeCache->ChangeCount(), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM GN_DLOGE WHERE " + kRun), 3);
    // A later success does not set the count of failures back.
    EXPECT_EQ(m->AplicacionesFallidas(), 1);
}

// ---- client lines and the error report ----

TEST_F(GnLibreServerTest, ErrorReportCarriesTheRunsLinesClientLinesAndVariables)
{
    startLog(false);
    m->GrabarLog(1001, "Empleado sin contrato");
    // The code keeps its blanks inside the bold tags, while the message loses its prefix and then
    // the blanks around it.
    m->GrabarLogCli(" 7 ", "  [ODBC]cliente  ");
    // The client form without a code cuts at 1024 as well, although GrabarLogQ2 keeps the full
    // text.
    m->GrabarLogQ2Cli(QString(1100, u'z'));
    {
        // The lines to copy arrive in a field called TEX_EROR and must end up in TXT_ERRO. They
        // travel as XML data, so the source dataset can go away after the call.
        TClientDataSet aux;
        aux.FieldDefs().Add("TEX_EROR", ftMemo);
        aux.CreateDataSet();
        aux.AppendRecord({"copiada uno"});
        aux.AppendRecord({"copiada dos"});
        m->CopiarErrores(aux.XMLData());
    }
    QStringList cliente;
    for (m->CdsRptErrores->First(); !m->CdsRptErrores->Eof(); m->CdsRptErrores->Next())
        cliente << m->CdsRptErrores->FieldByName("TXT_ERRO")->AsString();
    ASSERT_EQ(cliente.size(), 4);
    EXPECT_EQ(cliente[0], "<b> 7 :</b>  cliente");
    EXPECT_EQ(cliente[1], QString(1024, u'z'));
    EXPECT_EQ(cliente.mid(2), QStringList({"copiada uno", "copiada dos"}));

    // Supplies the company name printed as the first text of the report.
    SClientDataSet empresa;
    empresa.SetRemoteServer(&conn);
    empresa.SetProviderName("DtsGnEmpre");
    empresa.SetCommandText("SELECT * FROM GN_EMPRE WHERE COD_EMPR = 1");
    empresa.Open();

    struct Case {
        QString title;
        QString printed;
    };
    // A title of one blank asks for the default heading, while an empty title really prints
    // nothing.
    const Case cases[] = {{" ", "Reporte Errores"}, {"", ""}, {"Nómina de enero", "Nómina de enero"}};
    for (const Case& c : cases) {
        m->gStTituloRpt = c.title;
        m->gStRptDefinicion = "Definición";
        ASSERT_TRUE(m->PrepararRptError(77, &empresa));
        ASSERT_FALSE(m->RptErrores->PreparedPages().isEmpty());
        QStringList texts;
        for (const TfrxPreparedPage& p : m->RptErrores->PreparedPages())
            texts << p.Texts();
        // An ASSERT, because the lines below read the first five entries by position.
        ASSERT_GE(texts.size(), 5);
        EXPECT_EQ(texts[0], "OSTRAK DEMOSTRACION S.A.S.");
        EXPECT_EQ(texts[1], c.printed);
        EXPECT_EQ(texts[2], "Definición");
        EXPECT_EQ(texts[3], "Usuario: admin");
        EXPECT_EQ(texts[4], "Programa: NMLIQUI");
        // Lines from the table and lines added on the client must come out in one report.
        EXPECT_TRUE(texts.contains("<b>1001:</b>  Empleado sin contrato"));
        EXPECT_TRUE(texts.contains("copiada dos"));
    }
    QVariant v;
    m->RptErroresGetValue("otra", v);
    EXPECT_FALSE(v.isValid()) << "an unknown variable is left to the report";
}

TEST_F(GnLibreRunTest, TitleLinesGoToTheErrorFileAndNeedItOpen)
{
    QTemporaryDir dir;
    // Without an open file the title raises an error instead of being dropped.
    EXPECT_THROW(m->GrabarTitulo("x"), EInOutError);
    m->gTxArcErro.AssignFile(dir.filePath("errores.txt"));
    m->gTxArcErro.Rewrite();
    m->GrabarTitulo("Título");
    m->gTxArcErro.CloseFile();
    // The file holds one byte per letter, with í as ED, and the title line ends in a blank before
    // CR LF.
    EXPECT_EQ(Bytes(dir.filePath("errores.txt")), QByteArray("T\xEDtulo \r\n"));
    TDateTime fin = 0;
    const TDateTime antes = Now();
    // The second argument comes back filled with the closing moment, which cannot lie before the
    // time taken just above.
    m->CerrarLog(antes, fin);
    EXPECT_GE(fin, antes);
}

// ---- flags and numbers ----

TEST_F(GnLibreRunTest, FlagsWriteTheFileLineAndANumberedRow)
{
    QTemporaryDir dir;
    // Neither folder exists yet: InicBanderas has to create both levels, but it leaves opening the
    // file to the caller.
    const QString file = dir.filePath("banderas/hoy/flags.txt");
    m->gSmCodigoEmpresa = 1;
    m->gInRmtLogP = 900;
    m->gStCodProg = "NMLIQUI";
    m->InicBanderas(file, &db, "admin", EncodeDate(2024, 2, 1));
    EXPECT_TRUE(QDir(dir.filePath("banderas/hoy")).exists());
    // The prepared array has the form GenerarRMT takes: company as a 16-bit value, table and
    // column.
    EXPECT_EQ(VarArrayElements(m->gDataIB),
              QVariantList({QVariant::fromValue<qint16>(1), "GN_DLOGF", "RMT_FLAG"}));

    // Not open: the flag stops at the file and nothing reaches the table.
    const int before = Count("SELECT COUNT(*) FROM GN_DLOGF");
    try {
        m->GenerarBandera("no llega");
        FAIL() << "a closed flags file must raise";
    } catch (const EInOutError& e) {
        // 103 is the Pascal run-time code for a file that is not open.
        EXPECT_EQ(e.ErrorCode(), 103);
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM GN_DLOGF"), before);
    // The failed flag costs no number either: the stored maximum is still 2, so the next flag gets
    // 3.
    EXPECT_EQ(Count("SELECT RMT_MAXI FROM GN_CORMT WHERE COD_EMPR = 1 AND NOM_TABL = 'GN_DLOGF'"), 2);

    m->gTxArcBand.AssignFile(file);
    m->gTxArcBand.Rewrite();
    // Set by hand, since the test opens the file itself.
    m->gBoBanderasAbierto = true;
    m->GenerarBandera("Inicio");
    m->GenerarBandera("Fin");
    // Closing takes care of all three: the file, the flag that says it is open, and the temporary
    // query, which is released and set to null.
    m->CerrarBanderas(0, 0);
    EXPECT_FALSE(m->gTxArcBand.IsOpen());
    EXPECT_FALSE(m->gBoBanderasAbierto);
    EXPECT_EQ(m->gQrTemporalB, nullptr);
    EXPECT_EQ(Bytes(file), QByteArray("Inicio\r\nFin\r\n"));
    // The demo run already drew 1 and 2.
    EXPECT_EQ(
        pgScalar("SELECT string_agg(RMT_FLAG || ':' || TXT_FLAG || ':' || ACT_ESTA || ':' || COD_USUA, ',' "
                 "ORDER BY RMT_FLAG) FROM GN_DLOGF WHERE COD_EMPR = 1 AND RMT_FLAG > 2")
            .toString(),
        "3:Inicio:A:admin,4:Fin:A:admin");
}

TEST_F(GnLibreRunTest, GenerarRMTStartsFromTheStoredOrTheTablesMaximum)
{
    // The numbers are stored in the table and outlast a test, so these companies start from a
    // known state.
    pgExec("DELETE FROM GN_CORMT WHERE COD_EMPR IN (2, 3, 4, 5)");
    pgExec("DELETE FROM GN_DLOGF WHERE COD_EMPR IN (2, 3, 4, 5)");
    pgExec("INSERT INTO GN_DLOGF (COD_EMPR, RMT_FLAG) VALUES (3, 3), (4, 20), (5, 7)");
    pgExec("INSERT INTO GN_CORMT VALUES (3, 'GN_DLOGF', 10), (4, 'gn_dlogf', 5), (5, 'GN_DLOGF', NULL)");
    struct Case {
        int company;
        const char* table;
        int expected;
    };
    // The next number is one above the larger of the stored maximum and the highest value in the
    // table. Company 3 has 10 and 3 and gets 11; company 4 has 5 and 20 and gets 21. The rows run
    // in order, as the second one relies on what the first stored.
    const Case cases[] = {
        {2, "gn_dlogf", 1},   // no row, empty table
        {2, "GN_DLOGF", 2},   // the row just stored
        {3, "GN_DLOGF", 11},  // stored maximum above the table's
        {4, "GN_DLOGF", 21},  // table's maximum above the stored one
        {5, "Gn_Dlogf", 8},   // a stored null counts as the table's maximum
    };
    for (const Case& c : cases)
        EXPECT_EQ(m->GenerarRMT(VarArrayOf({c.company, c.table, "RMT_FLAG"})), c.expected) << c.company;
    // A new row stores the table name in upper case. An existing row is found whatever its
    // spelling and keeps it, so company 4 still reads gn_dlogf.
    EXPECT_EQ(
        pgScalar("SELECT string_agg(COD_EMPR || ':' || NOM_TABL || ':' || RMT_MAXI, ',' ORDER BY COD_EMPR) "
                 "FROM GN_CORMT WHERE COD_EMPR IN (2, 3, 4, 5)")
            .toString(),
        "2:GN_DLOGF:2,3:GN_DLOGF:11,4:gn_dlogf:21,5:GN_DLOGF:8");
    EXPECT_FALSE(m->DBGnLibre->InTransaction());

    // Names reach the statement text only as plain identifiers.
    const std::pair<QString, QString> bad[] = {
        {"GN_DLOGF; DROP TABLE GN_EMPRE", "RMT_FLAG"},
        {"GN_DLOGF", "RMT_FLAG) FROM GN_EMPRE --"},
        {"", "RMT_FLAG"},
        {"GN_DLOGF", "\"RMT_FLAG\""},
    };
    for (const auto& [table, column] : bad)
        EXPECT_THROW(m->GenerarRMT(VarArrayOf({2, table, column})), Exception) << table.toStdString();
    // Still 2, so the refused names did not use up a number.
    EXPECT_EQ(Count("SELECT RMT_MAXI FROM GN_CORMT WHERE COD_EMPR = 2"), 2);

    // Inside a transaction of the caller the draw is a savepoint of it.
    m->DBGnLibre->StartTransaction();
    // Draws 3 without ending the outer transaction, whose depth is still 1 afterwards. The
    // caller's rollback then takes the number back to 2.
    EXPECT_EQ(m->GenerarRMT(VarArrayOf({2, "GN_DLOGF", "RMT_FLAG"})), 3);
    EXPECT_EQ(m->DBGnLibre->TransactionDepth(), 1);
    m->DBGnLibre->Rollback();
    EXPECT_EQ(Count("SELECT RMT_MAXI FROM GN_CORMT WHERE COD_EMPR = 2"), 2);
}

TEST_F(GnLibreRunTest, ParallelSessionsNeverDrawTheSameNumber)
{
    // Company 6 starts without a stored row, so the workers also compete to create it, and exactly
    // one row must exist at the end.
    pgExec("DELETE FROM GN_CORMT WHERE COD_EMPR = 6");
    pgExec("DELETE FROM GN_DLOGF WHERE COD_EMPR = 6");
    constexpr int kPorHilo = 40;
    // One module and session per worker, opened here: the sessions are made
    // on this thread and each is then used by one thread only.
    TDtmGnLibre* mods[3];
    for (TDtmGnLibre*& mod : mods) {
        mod = TDataModule::Create<TDtmGnLibre>();
        Configure(*mod->DBGnLibre);
        mod->DBGnLibre->Open();
    }
    // Each worker writes only to its own slot, so no lock is needed, and the slots are read after
    // the join.
    QList<int> drawn[3];
    QString errors[3];
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([t, &mods, &drawn, &errors] {
            // An exception that leaves a thread function ends the whole program, so the message is
            // kept and checked on the main thread.
            try {
                for (int i = 0; i < kPorHilo; ++i)
                    drawn[t].append(mods[t]->GenerarRMT(VarArrayOf({6, "GN_DLOGF", "RMT_FLAG"})));
            } catch (const Exception& e) {
                errors[t] = e.Message();
            }
        });
    // The workers use the modules, so all must have finished before these are freed.
    for (std::thread& th : threads)
        th.join();
    for (TDtmGnLibre* mod : mods)
        mod->Free();
    QSet<int> all;
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(errors[t], "");
        for (int n : drawn[t])
            all.insert(n);
    }
    // 120 different numbers with 1 as the smallest and 120 as the largest leave room for neither a
    // repeat nor a gap.
    EXPECT_EQ(all.size(), 3 * kPorHilo);
    EXPECT_EQ(*std::min_element(all.begin(), all.end()), 1);
    EXPECT_EQ(*std::max_element(all.begin(), all.end()), 3 * kPorHilo);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM GN_CORMT WHERE COD_EMPR = 6"), 1);
    EXPECT_EQ(Count("SELECT RMT_MAXI FROM GN_CORMT WHERE COD_EMPR = 6"), 3 * kPorHilo);
}

// ---- clean-up through the server ----

TEST_F(GnLibreRunTest, CleanUpSendsBothStatementsWithTheirValues)
{
    auto rec = std::make_shared<TRecordingServer>();
    TTestRemote remote(rec);
    // The log clean-up trims the user and program and turns them to upper case. The process
    // clean-up sends both as given, which the blanks around admin make visible.
    m->LimpiarLogErrores(&remote, 1, 77, " admin ", " nmLiqui ");
    m->LimpiarRegistroProc(&remote, 2, 901, " admin ", "nmVacac");
    ASSERT_EQ(rec->Calls.size(), 4);
    const QString logWhere =
        " WHERE COD_EMPR = :PSM_COD_EMPR AND RMT_LOGP = :PIN_RMT_LOGP AND UPPER(RTRIM(COD_USUA)) = "
        "UPPER(RTRIM(:PST_COD_USUA)) AND UPPER(RTRIM(COD_PROG)) = UPPER(RTRIM(:PST_COD_PROG))";
    const QString procWhere =
        " WHERE UPPER(COD_PROG) = UPPER(:PST_COD_PROG) AND UPPER(COD_USUA) = UPPER(:PST_COD_USUA) AND "
        "RMT_IPRO = :PIN_RMT_IPRO AND COD_EMPR = :PSM_COD_EMPR";
    // The values follow the statement in the order of its parameters. The two clean-ups differ
    // there: the log one begins with the company, the process one ends with it.
    EXPECT_EQ(rec->Calls[0], QVariantList({"DELETE FROM GN_DLOGE" + logWhere, 1, 77, "ADMIN", "NMLIQUI"}));
    EXPECT_EQ(rec->Calls[1], QVariantList({"DELETE FROM GN_LOGPR" + logWhere, 1, 77, "ADMIN", "NMLIQUI"}));
    EXPECT_EQ(rec->Calls[2],
              QVariantList({"DELETE FROM GN_RGPRO" + procWhere, "nmVacac", " admin ", 901, 2}));
    EXPECT_EQ(rec->Calls[3],
              QVariantList({"DELETE FROM GN_TOTRG" + procWhere, "nmVacac", " admin ", 901, 2}));
    // The company travels as a 16-bit value.
    EXPECT_EQ(VarType(rec->Calls[0][1]), varSmallint);
    EXPECT_EQ(VarType(rec->Calls[3][4]), varSmallint);

    struct Case {
        bool log;
        int failAt;
        QString message;
        int sent;
    };
    // The lines of the log go first, then its header row. If the first statement fails the second
    // is not sent, so one call is recorded and the header stays. The process clean-up uses one
    // message for both of its statements.
    const Case cases[] = {
        {true, 1, "Error al Borrar el Detalle del Log de Errores: boom", 1},
        {true, 2, "Error al Borrar el Log de Errores: boom", 2},
        {false, 1, "Error al Borrar el Registro del Proceso: boom", 1},
        {false, 2, "Error al Borrar el Registro del Proceso: boom", 2},
    };
    for (const Case& c : cases) {
        // The failing call is found by the size of the list, so the list has to be empty before
        // each case.
        rec->Calls.clear();
        rec->FailAt = c.failAt;
        try {
            if (c.log)
                m->LimpiarLogErrores(&remote, 1, 77, "admin", "NMLIQUI");
            else
                m->LimpiarRegistroProc(&remote, 1, 77, "admin", "NMLIQUI");
            ADD_FAILURE() << "a refused statement must raise";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(rec->Calls.size(), c.sent);
    }
}

TEST_F(GnLibreServerTest, CleanUpRemovesTheRunThroughTheLocalServer)
{
    // ASSERT, because the zeros checked below would prove nothing if the rows had been absent from
    // the start.
    ASSERT_EQ(Count("SELECT COUNT(*) FROM GN_DLOGE WHERE RMT_LOGP = 900"), 1);
    ASSERT_EQ(Count("SELECT COUNT(*) FROM GN_LOGPR WHERE RMT_LOGP = 900"), 1);
    // The trailing blank and the lower-case program still match, as the condition trims and raises
    // both sides.
    m->LimpiarLogErrores(&conn, 1, 900, "admin ", "nmliqui");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM GN_DLOGE WHERE RMT_LOGP = 900"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM GN_LOGPR WHERE RMT_LOGP = 900"), 0);

    // No blanks here, since this condition compares without trimming.
    m->LimpiarRegistroProc(&conn, 1, 901, "admin", "nmvacac");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM GN_RGPRO WHERE RMT_IPRO = 901"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM GN_TOTRG WHERE RMT_IPRO = 901"), 0);
}

// ---- datasets ----

TEST_F(GnLibreServerTest, ReConsultarSkipsOnlyWhenEveryValueIsAlreadyThere)
{
    // Whether a new query ran cannot be told from the rows, so the spy counts the requests that
    // reach the server.
    auto spy = std::make_shared<TSpyServer>(conn.AppServer());
    TTestRemote remote(spy);
    SClientDataSet q;
    q.SetName("QryEmpresas");
    q.SetRemoteServer(&remote);
    q.SetProviderName("DtsPTemporal");
    q.SetCommandText(
        "SELECT COD_EMPR, NOM_EMPR FROM GN_EMPRE WHERE COD_EMPR >= :P_DESDE AND INI_EMPR <> :P_EXCLUIDA "
        "ORDER BY COD_EMPR");

    struct Step {
        QVariantList values;
        bool force;
        bool requery;
        int firstCompany;
    };
    // Each step builds on the parameters left by the one before. In the third, the first value
    // changes from 1 to 2 and Null leaves XXX in place, so a query runs; the fourth then names the
    // same pair and is skipped. In the last, an unassigned value keeps the 2, as Null would.
    const Step steps[] = {
        {{1, "XXX"}, false, true, 1},
        {{1, "XXX"}, false, false, 1},  // same values: back to the first row only
        {{2, Null()}, false, true, 2},  // Null keeps the parameter as it was
        {{2, "XXX"}, false, false, 2},
        {{2, "PAC"}, false, true, 2},
        {{}, false, true, 2},  // no values: always re-queried
        {{2, "PAC"}, true, true, 2},
        {{QVariant(), "OST"}, false, true, 2},
    };
    int requests = 0;
    for (const Step& s : steps) {
        if (q.Active())
            q.Last();
        m->ReConsultar(&q, s.values, s.force);
        if (s.requery)
            ++requests;
        EXPECT_EQ(spy->Requests, requests) << "step with " << s.values.size() << " values";
        ASSERT_TRUE(q.Active());
        EXPECT_EQ(q.RecNo(), 1);
        EXPECT_EQ(q.FieldByName("COD_EMPR")->AsInteger(), s.firstCompany);
    }
    EXPECT_EQ(q.Params().ParamByName("P_EXCLUIDA")->AsString(), "OST");
    EXPECT_EQ(q.RecordCount(), 2);

    // A parameter never given raises before anything is asked of the server.
    SClientDataSet q2;
    q2.SetName("QryEmpresas2");
    q2.SetRemoteServer(&remote);
    q2.SetProviderName("DtsPTemporal");
    q2.SetCommandText(q.CommandText());
    try {
        // The second parameter has no earlier value that Null could keep. The message counts
        // parameters from 1.
        m->ReConsultar(&q2, {1, Null()});
        FAIL() << "a null parameter must raise";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "No se ha asignado el parámetro 2 de la consulta QryEmpresas2");
    }
    EXPECT_FALSE(q2.Active());
    EXPECT_EQ(spy->Requests, requests);
}

// A type already set on the parameter wins, so 42 goes into a text parameter as text. Only an
// unknown type is derived from the value.
TEST_F(GnLibreRunTest, ReConsultarTypesValuesByTheParameterThenByTheValue)
{
    SQuery q;
    q.SetName("QryTipos");
    q.SetConnection(&db);
    // The cast to text lets one field show every type as the database received it.
    q.SQL()->SetText("SELECT CAST(:P AS text) AS V");
    struct Case {
        TFieldType preset;
        QVariant value;
        TFieldType stored;
        QString text;
    };
    const Case cases[] = {
        {ftUnknown, QVariant::fromValue<qint16>(5), ftSmallint, "5"},
        {ftUnknown, 70000, ftInteger, "70000"},
        {ftUnknown, QVariant::fromValue<quint8>(9), ftInteger, "9"},
        {ftUnknown, 2.5, ftFloat, "2.5"},
        {ftUnknown, QString("abc"), ftString, "abc"},
        {ftUnknown, VarFromDateTime(EncodeDateTime(2024, 3, 1, 10, 30, 0, 0)), ftDateTime,
         "2024-03-01 10:30:00"},
        {ftUnknown, true, ftBoolean, "true"},
        {ftSmallint, 7, ftSmallint, "7"},
        {ftString, 42, ftString, "42"},
        {ftInteger, QString("12"), ftInteger, "12"},
        {ftFloat, 3, ftFloat, "3"},
        {ftDate, VarFromDateTime(EncodeDate(2024, 5, 6)), ftDate, "2024-05-06"},
    };
    for (const Case& c : cases) {
        q.Close();
        // Clears what the previous row left, so its derived type does not count as a type set in
        // advance.
        q.Params().Items(0)->SetValue(QVariant());
        q.Params().Items(0)->SetDataType(c.preset);
        m->ReConsultar(&q, {c.value});
        EXPECT_EQ(q.Params().Items(0)->DataType(), c.stored) << c.text.toStdString();
        EXPECT_EQ(q.FieldByName("V")->AsString(), c.text);
    }
}

TEST_F(GnLibreServerTest, LocalQuerysNamesTheDivisionsOrSaysTheyDoNotExist)
{
    struct Case {
        QVariant pais, dpto, mpio, loca;
        QStringList names;
    };
    // Locality 0 or Null means none was given and leaves the name empty, while a number that is
    // not found gives NO EXISTE. Each level is judged separately: municipality 9 is unknown, but
    // its country and department are still named.
    const Case cases[] = {
        {1, 5, 1, 1, {"COLOMBIA", "ANTIOQUIA", "MEDELLIN", "SAN ANTONIO DE PRADO"}},
        {1, 5, 1, 0, {"COLOMBIA", "ANTIOQUIA", "MEDELLIN", ""}},
        {1, 5, 1, 9, {"COLOMBIA", "ANTIOQUIA", "MEDELLIN", "NO EXISTE"}},
        {1, 5, 1, Null(), {"COLOMBIA", "ANTIOQUIA", "MEDELLIN", ""}},
        {2, 1, 1, 0, {"VENEZUELA", "DISTRITO CAPITAL", "CARACAS", ""}},
        {1, 11, 9, 0, {"COLOMBIA", "BOGOTA D.C.", "NO EXISTE", ""}},
        {9, 9, 9, 9, {"NO EXISTE", "NO EXISTE", "NO EXISTE", "NO EXISTE"}},
    };
    for (const Case& c : cases) {
        QString p, d, mu, l;
        m->LocalQuerys(&conn, c.pais, c.dpto, c.mpio, c.loca, p, d, mu, l);
        EXPECT_EQ(QStringList({p, d, mu, l}), c.names) << VarToStr(c.pais).toStdString();
    }
    // The four queries stay open after the call.
    for (SClientDataSet* q : {m->QryPais, m->QryDpto, m->QryMpio, m->QryLoca})
        EXPECT_TRUE(q->Active()) << q->Name().toStdString();
}

TEST_F(GnLibreServerTest, DiviPolFillsTheFieldsOrRaisesTheServersMessage)
{
    TClientDataSet ds;
    for (const char* f : {"NOM_PAIS", "NOM_DPTO", "NOM_MPIO", "NOM_LOCA"})
        ds.FieldDefs().Add(f, ftString, 40);
    ds.CreateDataSet();
    // The new record is still being edited when the names are written, so no separate edit is
    // needed.
    ds.Append();
    // Names go to the listed fields by position, country first.
    m->DiviPol(&conn, &ds, {1, 5, 1, Null()}, {"NOM_PAIS", "NOM_DPTO", "NOM_MPIO", "NOM_LOCA"});
    EXPECT_EQ(ds.FieldByName("NOM_PAIS")->AsString(), "COLOMBIA");
    EXPECT_EQ(ds.FieldByName("NOM_MPIO")->AsString(), "MEDELLIN");
    EXPECT_EQ(ds.FieldByName("NOM_LOCA")->AsString(), "");
    // Unlike LocalQuerys, which returns NO EXISTE as a name, an unknown department stops this call
    // with an exception.
    EXPECT_THROW(m->DiviPol(&conn, &ds, {1, 99, 0, 0}, {"NOM_PAIS"}), Exception);
}

TEST_F(GnLibreRunTest, SqlTextHelpers)
{
    // The condition ends at ORDER BY if there is one, and at GROUP BY only when there is none.
    // That is why the fourth row keeps its GROUP BY A. The original letter case is kept.
    const std::pair<QString, QString> where[] = {
        {"SELECT * FROM GN_EMPRE WHERE COD_EMPR = 1", "WHERE COD_EMPR = 1"},
        {"SELECT * FROM T where A = 1 ORDER BY B", "where A = 1 "},
        {"select * from t where a = 1 group by a", "where a = 1 "},
        {"SELECT * FROM T WHERE A = 1 GROUP BY A ORDER BY A", "WHERE A = 1 GROUP BY A "},
        {"SELECT * FROM T ORDER BY B", ""},
    };
    for (const auto& [sql, expected] : where) {
        SClientDataSet q;
        q.SetCommandText(sql);
        const QString got = m->SentenciaWhere(&q);
        // The command text may end in a line break, so one comparison ignores blanks at the ends
        // and the next checks the exact beginning, including the blank before the cut.
        EXPECT_EQ(got.trimmed(), expected.trimmed()) << sql.toStdString();
        EXPECT_EQ(got.left(expected.size()), expected) << sql.toStdString();
        // Without ORDER BY or GROUP BY the condition runs to the very end of
        // the command text, whatever line end it carries.
        if (!sql.contains(" BY ", Qt::CaseInsensitive) && !expected.isEmpty()) {
            EXPECT_EQ(got, q.CommandText().mid(q.CommandText().indexOf("WHERE")));
        }
    }

    SQuery q;
    q.SetConnection(&db);
    q.SQL()->SetText("SELECT COD_EMPR FROM GN_EMPRE ORDER BY COD_EMPR");
    // The old order is replaced and the query opened again, so the highest company, 3, now comes
    // first.
    m->VerOrden(&q, "COD_EMPR DESC");
    EXPECT_EQ(q.FieldByName("COD_EMPR")->AsInteger(), 3);
    // A blank order removes the clause and still leaves the query open.
    m->VerOrden(&q, "  ");
    EXPECT_TRUE(q.Active());
    EXPECT_FALSE(q.SQL()->Text().toUpper().contains("ORDER BY"));
}

TEST_F(GnLibreRunTest, BuscarDatasetFindsTheApplicationsCopyOfAFormsDataset)
{
    // Owned by Application, which makes it the copy that is looked up by name. The second Frm_Uno
    // below has the same name and dataset but lives outside Application.
    TComponent* registered = new TComponent(Application);
    registered->SetName("Frm_Uno");
    TClientDataSet* shown = new TClientDataSet(registered);
    shown->SetName("CdsDatos");
    TComponent copy;
    copy.SetName("Frm_Uno");
    TClientDataSet* other = new TClientDataSet(&copy);
    other->SetName("CdsDatos");
    TComponent plain;
    plain.SetName("FrmSinGuion");
    TClientDataSet* own = new TClientDataSet(&plain);
    own->SetName("CdsDatos");

    EXPECT_EQ(m->BuscarDataset(other), shown);
    // Its owner has no counterpart under Application, so the dataset itself comes back.
    EXPECT_EQ(m->BuscarDataset(own), own);
    // Takes the component out of Application together with its dataset, so later look-ups do not
    // find it.
    registered->Free();
}

// ---- files ----

TEST_F(GnLibreRunTest, SequenceFileNamesSkipNamesInUse)
{
    QTemporaryDir dir;
    const QString base = dir.filePath("reporte.txt");
    auto touch = [&](const QString& name) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    EXPECT_EQ(m->GenerarSecuenciaArchivo(base, false), dir.filePath("reporte_001.txt"));
    touch("reporte_001.txt");
    EXPECT_EQ(m->GenerarSecuenciaArchivo(base, false), dir.filePath("reporte_002.txt"));
    touch("reporte_002.txt");
    // With true, the last existing file may be used again, so 002 comes back although it exists.
    // With false, the next free number is given.
    EXPECT_EQ(m->GenerarSecuenciaArchivo(base, true), dir.filePath("reporte_002.txt"));
    TTextFile busy;
    busy.AssignFile(dir.filePath("reporte_002.txt"));
    // Held open, the file counts as in use, so it can no longer be offered again and both modes
    // move on to 003.
    busy.Append();
    EXPECT_TRUE(m->ArchivoenUso(dir.filePath("reporte_002.txt")));
    EXPECT_EQ(m->GenerarSecuenciaArchivo(base, true), dir.filePath("reporte_003.txt"));
    EXPECT_EQ(m->GenerarSecuenciaArchivo(base, false), dir.filePath("reporte_003.txt"));
    busy.CloseFile();
    EXPECT_FALSE(m->ArchivoenUso(dir.filePath("reporte_002.txt")));
    // A file that does not exist is not in use, and asking about it raises nothing.
    EXPECT_FALSE(m->ArchivoenUso(dir.filePath("no_existe.txt")));

    QString name;
    // This form adds three digits straight to the name, without an underscore, and returns the
    // result in its last argument.
    m->GenerarSecuenciaArchivo(dir.filePath("err"), "log", name);
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(dir.filePath("err")) + "\\d{3}\\.log$")
                    .match(name)
                    .hasMatch())
        << name.toStdString();

    // Every one of the hundred names held: a clear error instead of a loop.
    std::vector<std::unique_ptr<TTextFile>> held;
    for (int i = 0; i < 100; ++i) {
        held.push_back(std::make_unique<TTextFile>());
        // Pads the number to three digits, giving err000.log up to err099.log. All stay open in
        // held until the test ends.
        held.back()->AssignFile(dir.filePath(QString("err%1.log").arg(i, 3, 10, QLatin1Char('0'))));
        held.back()->Rewrite();
    }
    EXPECT_THROW(m->GenerarSecuenciaArchivo(dir.filePath("err"), "log", name), EInOutError);
}

TEST_F(GnLibreRunTest, VersionMSSQLReadsTheSettingsFile)
{
    QTemporaryDir home;
    qputenv("OSTRAK_HOME", home.path().toUtf8());
    // 65 is the answer when there is no settings file, and again below when the value is not a
    // number.
    EXPECT_EQ(m->VersionMSSQL(), 65);
    // Where the Windows folder c:\ostrak\version lies below the home folder.
    QDir(home.path()).mkpath("c/ostrak/version");
    // Replaces the whole file. It is closed when the function returns, so the text is on disk
    // before the next reading.
    auto write = [&](const QByteArray& text) {
        QFile f(home.filePath("c/ostrak/version/textos.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("[VERSION]\r\nMSSQL=2008\r\n");
    // The same module gave 65 a moment ago, so the file is read again on each call.
    EXPECT_EQ(m->VersionMSSQL(), 2008);
    write("[VERSION]\r\nMSSQL=nueva\r\n");
    EXPECT_EQ(m->VersionMSSQL(), 65);
    qunsetenv("OSTRAK_HOME");
}
