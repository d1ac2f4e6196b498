// The record audit trail on the PostgreSQL fixture: edits and deletes of the
// three dataset families leave their GN_LOGBO rows (inserts none), the checks
// refuse with the screens' messages, a row that cannot be written stops the
// user's change, and the logger's handlers come and go cleanly.
#include <gtest/gtest.h>

#include "data/USClientDataSet.h"
#include "data/USDatabase.h"
#include "data/USQuery.h"
#include "data/ZDatasetLog.h"
#include "platform/appserver/MConnect.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/DateUtils.h"
#include "platform/core/HostInfo.h"
#include "platform/core/SysUtils.h"
#include "platform/db/ADQuery.h"
#include "platform/db/DBClient.h"
#include "platform/ui/ExtCtrls.h"
#include "support/PgFixture.h"
#include "support/QtPrinters.h"

#include <QDateTime>

#include <functional>

using namespace ostrak::test;

namespace {

// A fixed time handed to the application server as its clock, so LOG_FECH of rows written through
// the server can be compared exactly. The direct query family takes the local clock and needs a
// time window instead.
const QDateTime kServerNow(QDate(2026, 3, 14), QTime(9, 26, 53));

// One audit row, with the columns as text except the employee. The employee starts at -1 so that
// an unread value cannot pass for the 0 the logger writes when the dataset has no employee field.
struct LogRow {
    QString tipo, usua, fech, tabl, regi, ipdi, term;
    double empl = -1;
};

int logCount()
{
    return pgScalar("SELECT count(*) FROM GN_LOGBO").toInt();
}

LogRow lastLog()
{
    // The newest row is the one with the highest LOG_CONT. Every column is fetched by its own
    // query, so the values belong to one row only while nothing writes to the table between the
    // calls.
    const QString sel = "SELECT %1 FROM GN_LOGBO ORDER BY LOG_CONT DESC LIMIT 1";
    LogRow r;
    r.tipo = pgScalar(sel.arg("LOG_TIPO")).toString();
    r.usua = pgScalar(sel.arg("LOG_USUA")).toString();
    // PostgreSQL formats the timestamp, down to whole seconds, so the comparison does not depend
    // on how the driver converts dates.
    r.fech = pgScalar(sel.arg("to_char(LOG_FECH, 'YYYY-MM-DD HH24:MI:SS')")).toString();
    r.tabl = pgScalar(sel.arg("LOG_TABL")).toString();
    r.regi = pgScalar(sel.arg("LOG_REGI")).toString();
    r.ipdi = pgScalar(sel.arg("LOG_IPDI")).toString();
    r.term = pgScalar(sel.arg("LOG_TERM")).toString();
    r.empl = pgScalar(sel.arg("LOG_EMPL")).toDouble();
    return r;
}

QString names()
{
    // Reads the table itself and not a dataset's buffer, so it shows what really reached the
    // database. The seed rows give "7:Ana,8:Bruno"; an empty table makes string_agg return NULL,
    // which becomes an empty string.
    return pgScalar("SELECT string_agg(COD_EMPL || ':' || NOMBRE, ',' ORDER BY COD_EMPL) FROM T_AUD")
        .toString();
}

class ZDatasetLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected audit texts spell values out, such as 03/02/2025 08:15:30 and 1500.5, so
        // they hold only under known date and number formats.
        ResetFormatSettings();
        const PgConnInfo& info = pgInfo();
        TAppServerSettings settings;
        settings.Server = info.host;
        settings.Port = info.port;
        settings.Database = info.database;
        settings.UserName = info.user;
        settings.Clock = [] { return kServerNow; };
        // Providers and server are registered first because the connection is then opened by the
        // server's registered name.
        RegisterServerProviders();
        RegisterOstrakAppServer(settings);
        conn.SetServerName(OstrakAppServerProgID);
        conn.Open();
        pgExec("DROP TABLE IF EXISTS T_AUD");
        // GN_LOGBO outlives each test, and so do its trigger and rows. The trigger has to go first
        // because the CREATE TRIGGER below fails when one of that name exists; the function needs
        // no drop since it is created with OR REPLACE.
        pgExec("DROP TRIGGER IF EXISTS GN_LOGBO_GATE ON GN_LOGBO");
        pgExec("DELETE FROM GN_LOGBO");
        // The key has two columns, so the audit texts must list both. COD_EMPL is also the value
        // expected in LOG_EMPL.
        pgExec(
            "CREATE TABLE T_AUD (COD_EMPR integer NOT NULL, COD_EMPL numeric(15) NOT NULL, "
            "NOMBRE varchar(40), FECHA timestamp, SUELDO double precision, "
            "PRIMARY KEY (COD_EMPR, COD_EMPL))");
        pgExec(
            "INSERT INTO T_AUD VALUES (1, 7, 'Ana', '2025-02-03 08:15:30', 1500.5), "
            "(1, 8, 'Bruno', NULL, 2000)");
        // Refuses an audit row written for user BLOQ.
        pgExec(
            "CREATE OR REPLACE FUNCTION GN_LOGBO_GATE() RETURNS trigger AS $$ BEGIN "
            "IF NEW.LOG_USUA = 'BLOQ' THEN RAISE EXCEPTION 'Pista bloqueada'; END IF; "
            "RETURN NEW; END $$ LANGUAGE plpgsql");
        // The trigger fires before the insert, so its exception keeps the row out, while RETURN
        // NEW lets the rows of other users through unchanged.
        pgExec(
            "CREATE TRIGGER GN_LOGBO_GATE BEFORE INSERT ON GN_LOGBO "
            "FOR EACH ROW EXECUTE FUNCTION GN_LOGBO_GATE()");
        scds.SetName("CdsAud");
        scds.SetRemoteServer(&conn);
        scds.SetProviderName("DtsPTemporal");
        scds.SetSMainTable("T_AUD");
        // The ORDER BY puts employee 7 first. Tests that edit or delete straight after opening
        // rely on that.
        scds.SQL()->SetText("SELECT COD_EMPR, COD_EMPL, NOMBRE, FECHA, SUELDO FROM T_AUD ORDER BY COD_EMPL");
    }

    // Handlers a test wants to be treated as the screen's own must be assigned before this call,
    // because SetDataSet puts the logger's handlers in front of whatever it finds.
    void openLogged(TDataSet& ds)
    {
        log.SetUsuario("ADMIN");
        log.SetDataSet(&ds);
        ds.Open();
    }
    // Works on the current row. Post is where the audit row is written, so a refusal is thrown
    // from there and leaves the dataset in edit state; tests expecting one do these steps
    // themselves and then cancel.
    static void rename(TDataSet& ds, const QString& name)
    {
        ds.Edit();
        ds.FieldByName("NOMBRE")->SetAsString(name);
        ds.Post();
    }

    // Members are destroyed in reverse order: the logger first, while its dataset still exists to
    // get its handlers back, then the dataset, then the connection it uses.
    TDCOMConnection conn;
    SClientDataSet scds;
    TZDatasetLog log;
};

// --- The suite's client dataset ---------------------------------------------

TEST_F(ZDatasetLogTest, EditWritesOneRowWithKeysAndChangedFields)
{
    openLogged(scds);
    rename(scds, "Anita");
    // No ApplyUpdates is needed here: this dataset sends its change on Post, unlike the plain
    // client dataset further down.
    EXPECT_EQ(names(), "7:Anita,8:Bruno");
    ASSERT_EQ(logCount(), 1);
    const LogRow r = lastLog();
    EXPECT_EQ(r.tipo, "E");
    EXPECT_EQ(r.usua, "ADMIN");
    EXPECT_EQ(r.fech, "2026-03-14 09:26:53") << "the application server's clock";
    EXPECT_EQ(r.tabl, "T_AUD");
    // Key fields are listed even though their values did not change, so the row can be identified.
    // FECHA and SUELDO are neither keys nor changed and stay out.
    EXPECT_EQ(r.regi,
              "COD_EMPR: Anterior = 1, Actual = 1\r\n"
              "COD_EMPL: Anterior = 7, Actual = 7\r\n"
              "NOMBRE: Anterior = Ana, Actual = Anita\r\n");
    EXPECT_EQ(r.ipdi, LocalIPAddress());
    EXPECT_EQ(r.term, ComputerName());
    EXPECT_EQ(r.empl, 7.0);
    EXPECT_EQ(log.TableName(), "T_AUD");
}

TEST_F(ZDatasetLogTest, DeleteListsEveryValueAsText)
{
    openLogged(scds);
    // The delete text names a field by its display label, so NOMBRE must appear below as "Nombre
    // completo" while the unlabelled fields keep their names.
    scds.FieldByName("NOMBRE")->SetDisplayLabel("Nombre completo");
    scds.Delete();
    EXPECT_EQ(names(), "8:Bruno");
    ASSERT_EQ(logCount(), 1);
    const LogRow r = lastLog();
    EXPECT_EQ(r.tipo, "D");
    EXPECT_EQ(r.regi,
              "COD_EMPR = 1\r\nCOD_EMPL = 7\r\nNombre completo = Ana\r\n"
              "FECHA = 03/02/2025 08:15:30\r\nSUELDO = 1500.5\r\n");
    EXPECT_EQ(r.empl, 7.0);
}

TEST_F(ZDatasetLogTest, InsertIsNotLoggedButItsDeleteIs)
{
    openLogged(scds);
    scds.Append();
    scds.FieldByName("COD_EMPR")->SetAsInteger(1);
    scds.FieldByName("COD_EMPL")->SetAsFloat(9);
    scds.FieldByName("NOMBRE")->SetAsString("Carla");
    scds.Post();
    EXPECT_EQ(names(), "7:Ana,8:Bruno,9:Carla");
    EXPECT_EQ(logCount(), 0);
    // After the Post the cursor is on the new row, so this deletes employee 9 and not one of the
    // seed rows.
    scds.Delete();
    EXPECT_EQ(names(), "7:Ana,8:Bruno");
    ASSERT_EQ(logCount(), 1);
    EXPECT_EQ(lastLog().tipo, "D");
    // Null values are still listed, with nothing after the equals sign; FECHA and SUELDO were
    // never filled in.
    EXPECT_EQ(lastLog().regi, "COD_EMPR = 1\r\nCOD_EMPL = 9\r\nNOMBRE = Carla\r\nFECHA = \r\nSUELDO = \r\n");
}

TEST_F(ZDatasetLogTest, UnchangedEditListsOnlyKeysAndFieldsToReport)
{
    // The list is matched without regard to case, and the text follows the order of the dataset's
    // fields, not of the list: FECHA comes out before SUELDO.
    log.SetFieldsToReportOnEdit("sueldo,FECHA");
    openLogged(scds);
    // An edit without any change still writes its row, holding the keys and the fields asked for,
    // with equal old and new values.
    scds.Edit();
    scds.Post();
    ASSERT_EQ(logCount(), 1);
    EXPECT_EQ(lastLog().regi,
              "COD_EMPR: Anterior = 1, Actual = 1\r\n"
              "COD_EMPL: Anterior = 7, Actual = 7\r\n"
              "FECHA: Anterior = 03/02/2025 08:15:30, Actual = 03/02/2025 08:15:30\r\n"
              "SUELDO: Anterior = 1500.5, Actual = 1500.5\r\n");
}

TEST_F(ZDatasetLogTest, DisabledTakesNoSnapshotAndWritesNothingButScreenHandlersRun)
{
    int screenEdits = 0, screenPosts = 0, screenDeletes = 0;
    // Assigned before the logger is installed, so it has to call them on. The counts below prove
    // that switching it off does not cut the screen's handlers out of the chain.
    scds.BeforeEdit = [&](TDataSet*) { ++screenEdits; };
    scds.BeforePost = [&](TDataSet*) { ++screenPosts; };
    scds.BeforeDelete = [&](TDataSet*) { ++screenDeletes; };
    openLogged(scds);
    log.SetEnabled(false);
    rename(scds, "Anita");
    // The old values are captured when the edit begins; while disabled, that capture is skipped as
    // well as the row.
    EXPECT_EQ(log.BeforeEditValues().Count(), 0);
    scds.Delete();
    EXPECT_EQ(names(), "8:Bruno");
    EXPECT_EQ(logCount(), 0);
    EXPECT_EQ(screenEdits, 1);
    EXPECT_EQ(screenPosts, 1);
    EXPECT_EQ(screenDeletes, 1);
}

TEST_F(ZDatasetLogTest, ScreenRefusalStopsTheLogToo)
{
    // The screen's handler must run before the audit row is written. In the other order, a change
    // the screen refuses would leave a row for something that never happened.
    scds.BeforePost = [](TDataSet*) { throw Exception("Sin permiso"); };
    openLogged(scds);
    scds.Edit();
    scds.FieldByName("NOMBRE")->SetAsString("Anita");
    EXPECT_THROW(scds.Post(), Exception);
    scds.Cancel();
    EXPECT_EQ(logCount(), 0);
    EXPECT_EQ(names(), "7:Ana,8:Bruno");
}

TEST_F(ZDatasetLogTest, TableNameStaysOnceDerived)
{
    openLogged(scds);
    rename(scds, "Anita");
    // The first logged post derived T_AUD and the logger keeps it, so this new main table has no
    // effect on the second row.
    scds.SetSMainTable("OTRA");
    rename(scds, "Ana");
    EXPECT_EQ(lastLog().tabl, "T_AUD");
}

TEST_F(ZDatasetLogTest, KeyFromIndexDefsMatchesBySubstring)
{
    // A field whose name occurs inside the key text counts as a key field.
    scds.SQL()->SetText("SELECT COD_EMPR, COD_EMPL, NOMBRE, COD_EMPL AS EMPL FROM T_AUD ORDER BY COD_EMPL");
    // The index definition is in lower case while the fields are in upper case, so the key lookup
    // must ignore case; KeyFields still returns the upper-case form.
    scds.IndexDefs().Add("PK", "cod_empr;cod_empl", {ixPrimary});
    openLogged(scds);
    log.VerifyFieldsPrimaryKey();
    EXPECT_EQ(log.KeyFields(), "COD_EMPR;COD_EMPL");
    EXPECT_TRUE(log.FieldIsPrimaryKey("empl"));
    EXPECT_FALSE(log.FieldIsPrimaryKey("NOMBRE"));
    log.SetFieldsToReportOnEdit("COD_EMPL");
    // The report list follows the same substring rule as the keys: "Empl" occurs inside "COD_EMPL"
    // once case is ignored.
    EXPECT_TRUE(log.FieldHasToBeReportOnEdit("Empl"));
}

// --- The other two families ----------------------------------------------------

TEST_F(ZDatasetLogTest, PlainClientDataSetTakesTableAfterFromAndServerClock)
{
    TClientDataSet cds;
    cds.SetRemoteServer(&conn);
    cds.SetProviderName("DtsPTemporal");
    // This class gets no main table, so the name has to come from the text. Line breaks and a tab
    // surround T_AUD to show that any white space ends the keyword and the name.
    cds.SetCommandText("SELECT COD_EMPR, COD_EMPL, NOMBRE\n  FROM\n\tT_AUD\r\n WHERE COD_EMPL = 8");
    openLogged(cds);
    rename(cds, "Bruna");
    ASSERT_EQ(logCount(), 1);
    const LogRow r = lastLog();
    EXPECT_EQ(r.tabl, "T_AUD");
    EXPECT_EQ(r.fech, "2026-03-14 09:26:53");
    EXPECT_EQ(r.regi,
              "COD_EMPR: Anterior = 1, Actual = 1\r\n"
              "COD_EMPL: Anterior = 8, Actual = 8\r\n"
              "NOMBRE: Anterior = Bruno, Actual = Bruna\r\n");
    EXPECT_EQ(r.empl, 8.0);
    // The audit row is already stored at this point while the user's change is still only in the
    // client's buffer.
    EXPECT_EQ(names(), "7:Ana,8:Bruno") << "a plain client dataset applies when told";
    cds.ApplyUpdates(-1);
    EXPECT_EQ(names(), "7:Ana,8:Bruna");
}

// Adds a dataset that talks to the database directly, beside the one going through the application
// server. Both stay available, so a test can run the same steps on either.
class ZDatasetLogQueryTest : public ZDatasetLogTest {
protected:
    void SetUp() override
    {
        // The base set-up must run first, since it creates T_AUD and clears the audit table that
        // the direct query also uses.
        ZDatasetLogTest::SetUp();
        const PgConnInfo& info = pgInfo();
        db.Params()->SetValue("Server", info.host);
        db.Params()->SetValue("Port", QString::number(info.port));
        db.Params()->SetValue("Database", info.database);
        db.Params()->SetValue("User_Name", info.user);
        qry.SetConnection(&db);
        qry.SetSMainTable("T_AUD");
        qry.SQL()->SetText("SELECT COD_EMPR, COD_EMPL, NOMBRE FROM T_AUD ORDER BY COD_EMPL");
    }
    // Derived members are destroyed before the base ones, so the query goes while the logger may
    // still be attached to it. That works because the logger forgets a dataset freed first. The
    // query is declared after its connection so that it goes before it.
    SDatabase db;
    SQuery qry;
};

TEST_F(ZDatasetLogQueryTest, EditAndDeleteWriteThroughTheConnectionWithLocalClock)
{
    openLogged(qry);
    // The row takes the local clock, so the test brackets the post with a second of slack on
    // either side.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    rename(qry, "Anita");
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    EXPECT_EQ(names(), "7:Anita,8:Bruno");
    ASSERT_EQ(logCount(), 1);
    LogRow r = lastLog();
    EXPECT_EQ(r.tipo, "E");
    EXPECT_EQ(r.tabl, "T_AUD");
    const QDateTime fech = QDateTime::fromString(r.fech, "yyyy-MM-dd HH:mm:ss");
    // The stored text has whole seconds only, so the milliseconds are dropped from the lower bound
    // too: 10:00:00.700 becomes 10:00:00.
    EXPECT_GE(fech, before.addMSecs(-before.time().msec()));
    EXPECT_LE(fech, after);
    EXPECT_EQ(r.regi,
              "COD_EMPR: Anterior = 1, Actual = 1\r\n"
              "COD_EMPL: Anterior = 7, Actual = 7\r\n"
              "NOMBRE: Anterior = Ana, Actual = Anita\r\n");
    qry.Next();
    qry.Delete();
    EXPECT_EQ(names(), "7:Anita");
    ASSERT_EQ(logCount(), 2);
    r = lastLog();
    EXPECT_EQ(r.tipo, "D");
    EXPECT_EQ(r.regi, "COD_EMPR = 1\r\nCOD_EMPL = 8\r\nNOMBRE = Bruno\r\n");
    EXPECT_EQ(r.empl, 8.0);
}

TEST_F(ZDatasetLogQueryTest, WithoutEmployeeFieldTheEmployeeIsZero)
{
    pgExec("DROP TABLE IF EXISTS T_AUDC");
    pgExec("CREATE TABLE T_AUDC (COD_CARG integer PRIMARY KEY, NOMBRE varchar(40))");
    pgExec("INSERT INTO T_AUDC VALUES (3, 'Jefe')");
    // The table must be replaced before the first logged operation, because the derived name is
    // kept from then on.
    qry.SetSMainTable("T_AUDC");
    qry.SQL()->SetText("SELECT COD_CARG, NOMBRE FROM T_AUDC");
    openLogged(qry);
    rename(qry, "Jefa");
    ASSERT_EQ(logCount(), 1);
    EXPECT_EQ(lastLog().regi,
              "COD_CARG: Anterior = 3, Actual = 3\r\nNOMBRE: Anterior = Jefe, Actual = Jefa\r\n");
    // The logger really wrote 0 here; an unread value would show as -1.
    EXPECT_EQ(lastLog().empl, 0.0);
}

// --- Checks -----------------------------------------------------------------------

struct CheckCase {
    // Becomes the last part of the test's name, so it must be unique and hold no spaces.
    const char* name;
    // Takes the base fixture because the parameterised one is built on this struct and can only be
    // declared after it.
    std::function<void(ZDatasetLogQueryTest&)> arrange;
    TDataSet* (*target)(ZDatasetLogQueryTest&);
    QString message;
};

// Makes the protected members reachable for the free functions and lambdas of the cases, which are
// not members of the fixture.
class ZDatasetLogCheckTest : public ZDatasetLogQueryTest, public ::testing::WithParamInterface<CheckCase> {
public:
    SClientDataSet& Scds() { return scds; }
    SQuery& Qry() { return qry; }
    TZDatasetLog& Log() { return log; }
};

TDataSet* onScds(ZDatasetLogQueryTest& t)
{
    // The cast is valid only because these functions are called from the parameterised tests,
    // where the object really is a ZDatasetLogCheckTest.
    return &static_cast<ZDatasetLogCheckTest&>(t).Scds();
}
TDataSet* onQry(ZDatasetLogQueryTest& t)
{
    return &static_cast<ZDatasetLogCheckTest&>(t).Qry();
}

TEST_P(ZDatasetLogCheckTest, EditAndDeleteFailWithTheMessageAndChangeNothing)
{
    const CheckCase& c = GetParam();
    TDataSet* ds = c.target(*this);
    log.SetUsuario("ADMIN");
    log.SetDataSet(ds);
    // Runs after the user is set and the logger installed, so a case can take away the user or the
    // table again, and before opening, so the dataset starts out with the faulty setting.
    c.arrange(*this);
    ds->Open();
    // Starting the edit is still allowed; the refusal comes at Post.
    ds->Edit();
    ds->FieldByName("NOMBRE")->SetAsString("Anita");
    try {
        ds->Post();
        ADD_FAILURE() << "post went through";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), c.message);
    }
    // The refused Post leaves the dataset editing, so the edit is dropped before the delete is
    // tried on its own.
    ds->Cancel();
    try {
        ds->Delete();
        ADD_FAILURE() << "delete went through";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(names(), "7:Ana,8:Bruno");
    EXPECT_EQ(logCount(), 0);
}

const QString kNotUpdatable =
    "La consulta para las pistas de Auditoría debe ser modificable y de una sola tabla";

// Two checks on each of two families. A main table of blanks counts as missing, and the query's
// message for it carries a prefix that the client dataset's lacks. The closing lambda names each
// test after its case instead of its index.
INSTANTIATE_TEST_SUITE_P(
    Checks, ZDatasetLogCheckTest,
    ::testing::Values(
        CheckCase{
            "NoMainTable",
            [](ZDatasetLogQueryTest& t) { static_cast<ZDatasetLogCheckTest&>(t).Scds().SetSMainTable("  "); },
            onScds, "La consulta no tiene asignada la tabla principal"},
        CheckCase{"NoUser",
                  [](ZDatasetLogQueryTest& t) { static_cast<ZDatasetLogCheckTest&>(t).Log().SetUsuario(""); },
                  onScds, "No se ha asignado el campo usuario para las pistas de Auditoria"},
        CheckCase{
            "QueryNoMainTable",
            [](ZDatasetLogQueryTest& t) { static_cast<ZDatasetLogCheckTest&>(t).Qry().SetSMainTable(""); },
            onQry, "ZDataSetLog: La consulta no tiene asignada la tabla principal"},
        CheckCase{"QueryNoUser",
                  [](ZDatasetLogQueryTest& t) { static_cast<ZDatasetLogCheckTest&>(t).Log().SetUsuario(""); },
                  onQry, "No se ha asignado el campo usuario para las pistas de Auditoria"}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST_F(ZDatasetLogQueryTest, ReadOnlyDatasetsAreRefusedOnFirstUse)
{
    // A read-only dataset cannot be edited at all, so the table check is what
    // the first logged operation meets.
    scds.SetReadOnly(true);
    log.SetUsuario("ADMIN");
    log.SetDataSet(&scds);
    try {
        // Both datasets have a main table from the set-up, so the refusal can only come from their
        // being read-only.
        log.VerifyTableName();
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), kNotUpdatable);
    }
    qry.UpdateOptions().RequestLive = false;
    log.SetDataSet(&qry);
    try {
        log.VerifyTableName();
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), kNotUpdatable);
    }
}

TEST_F(ZDatasetLogQueryTest, OtherDatasetKindHasNoProgramming)
{
    TADQuery plain;
    plain.SetConnection(&db);
    plain.SQL()->SetText("SELECT COD_EMPR, COD_EMPL, NOMBRE FROM T_AUD ORDER BY COD_EMPL");
    openLogged(plain);
    // The logger accepts the dataset but has no dataset of its own to write rows with for this
    // class, so the refusal waits until the first post.
    EXPECT_EQ(log.LogDataSet(), nullptr);
    plain.Edit();
    plain.FieldByName("NOMBRE")->SetAsString("Anita");
    try {
        plain.Post();
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "El componente TADQuery no tiene programación");
    }
    plain.Cancel();
    EXPECT_EQ(names(), "7:Ana,8:Bruno");
}

// --- A change never goes without its row -------------------------------------------

TEST_F(ZDatasetLogQueryTest, RefusedAuditRowStopsTheChange)
{
    // Both families run the same steps on the same table, so each pass must leave the data as it
    // found it.
    for (TDataSet* ds : std::initializer_list<TDataSet*>{&scds, &qry}) {
        SCOPED_TRACE(ds->ClassName().toStdString());
        log.SetUsuario("BLOQ");
        log.SetDataSet(ds);
        ds->Open();
        ds->Edit();
        ds->FieldByName("NOMBRE")->SetAsString("Anita");
        try {
            ds->Post();
            ADD_FAILURE() << "post went through";
        } catch (const Exception& e) {
            EXPECT_TRUE(
                e.Message().startsWith("No se pudo grabar la pista de Auditoría de la tabla [T_AUD]: "))
                << e.Message().toStdString();
            // The database's own reason must survive inside the logger's message, so the user can
            // see why the change was stopped.
            EXPECT_TRUE(e.Message().contains("Pista bloqueada")) << e.Message().toStdString();
        }
        EXPECT_EQ(ds->State(), dsEdit) << "the user's post did not happen";
        ds->Cancel();
        EXPECT_THROW(ds->Delete(), Exception);
        EXPECT_EQ(names(), "7:Ana,8:Bruno");
        EXPECT_EQ(logCount(), 0);
        // Nothing of the refused rows is left to go out with the next one.
        log.SetUsuario("ADMIN");
        // One row, not three: had the refused post and delete left their rows pending, they would
        // be sent along here.
        rename(*ds, "Anita");
        EXPECT_EQ(logCount(), 1);
        EXPECT_EQ(lastLog().usua, "ADMIN");
        // Puts the name back for the next pass. This writes an audit row of its own, which is why
        // the table is emptied afterwards.
        rename(*ds, "Ana");
        pgExec("DELETE FROM GN_LOGBO");
        ds->Close();
    }
}

TEST_F(ZDatasetLogQueryTest, AuditRowThatRaisesStopsTheChange)
{
    // Without its log table every family fails to write the row.
    struct Restore {
        // Runs however the test ends, even on an unexpected exception; otherwise the set-up of
        // later tests would not find GN_LOGBO. IF EXISTS covers leaving before the table was
        // renamed.
        ~Restore() { pgExec("ALTER TABLE IF EXISTS GN_LOGBO_X RENAME TO GN_LOGBO"); }
    } restore;
    TClientDataSet cds;
    cds.SetRemoteServer(&conn);
    cds.SetProviderName("DtsPTemporal");
    cds.SetCommandText("SELECT COD_EMPR, COD_EMPL, NOMBRE FROM T_AUD ORDER BY COD_EMPL");
    pgExec("ALTER TABLE GN_LOGBO RENAME TO GN_LOGBO_X");
    for (TDataSet* ds : std::initializer_list<TDataSet*>{&scds, &cds, &qry}) {
        SCOPED_TRACE(ds->ClassName().toStdString());
        log.SetUsuario("ADMIN");
        log.SetDataSet(ds);
        ds->Open();
        ds->Edit();
        ds->FieldByName("NOMBRE")->SetAsString("Anita");
        try {
            ds->Post();
            ADD_FAILURE() << "post went through";
        } catch (const Exception& e) {
            EXPECT_TRUE(
                e.Message().startsWith("No se pudo grabar la pista de Auditoría de la tabla [T_AUD]: "))
                << e.Message().toStdString();
        }
        EXPECT_EQ(ds->State(), dsEdit);
        ds->Cancel();
        EXPECT_THROW(ds->Delete(), Exception);
        // Checks the dataset's own rows as well as the table. The plain client dataset deletes
        // only in its buffer until told to apply, so names() alone would miss a row that had
        // vanished there. The audit table cannot be counted while it is renamed.
        EXPECT_EQ(ds->RecordCount(), 2);
        EXPECT_EQ(names(), "7:Ana,8:Bruno");
        ds->Close();
    }
}

// --- Installing, moving and destroying ----------------------------------------------

TEST_F(ZDatasetLogTest, InstalledTwiceRunsScreenHandlerOnceAndLogsOnce)
{
    int screenPosts = 0;
    scds.BeforePost = [&](TDataSet*) { ++screenPosts; };
    openLogged(scds);
    // A second install on the same dataset must not take the logger's own handlers for the
    // screen's, or each post would run through them twice.
    log.SetDataSet(&scds);
    rename(scds, "Anita");
    EXPECT_EQ(screenPosts, 1);
    EXPECT_EQ(logCount(), 1);
}

TEST_F(ZDatasetLogTest, MovingGivesTheFirstDatasetItsHandlersBack)
{
    int screenPosts = 0, screenEdits = 0;
    scds.BeforePost = [&](TDataSet*) { ++screenPosts; };
    scds.BeforeEdit = [&](TDataSet*) { ++screenEdits; };
    openLogged(scds);
    TClientDataSet other;
    other.SetRemoteServer(&conn);
    other.SetProviderName("DtsPTemporal");
    other.SetCommandText("SELECT COD_EMPR, COD_EMPL, NOMBRE FROM T_AUD");
    log.SetDataSet(&other);
    EXPECT_FALSE(bool(scds.BeforeDelete)) << "it had none";
    // The first dataset now works as before the logger came: its own handlers run once each and
    // nothing is logged.
    rename(scds, "Anita");
    EXPECT_EQ(screenPosts, 1);
    EXPECT_EQ(screenEdits, 1);
    EXPECT_EQ(logCount(), 0);
    EXPECT_EQ(names(), "7:Anita,8:Bruno");
    other.Open();
    // The query has no ORDER BY, so either row may be first; only the counts are checked.
    rename(other, "Ana");
    EXPECT_EQ(logCount(), 1);
    // The screen's handler stays with the first dataset and is not carried over to the new one.
    EXPECT_EQ(screenPosts, 1);
}

TEST_F(ZDatasetLogTest, DestroyedLoggerLeavesNoDanglingHandler)
{
    int screenPosts = 0;
    scds.BeforePost = [&](TDataSet*) { ++screenPosts; };
    {
        TZDatasetLog shortLived;
        shortLived.SetUsuario("ADMIN");
        shortLived.SetDataSet(&scds);
    }
    // The logger put back what it had found: nothing for these two events, and the screen's own
    // handler for BeforePost, which the count below confirms.
    EXPECT_FALSE(bool(scds.BeforeEdit));
    EXPECT_FALSE(bool(scds.BeforeDelete));
    scds.Open();
    rename(scds, "Anita");
    EXPECT_EQ(screenPosts, 1);
    EXPECT_EQ(logCount(), 0);
}

TEST_F(ZDatasetLogTest, DatasetFreedFirstIsForgotten)
{
    auto* ds = new SClientDataSet;
    log.SetDataSet(ds);
    delete ds;
    // Without this the logger would keep a pointer to freed memory and use it when it is itself
    // destroyed or moved.
    EXPECT_EQ(log.DataSet(), nullptr);
}

TEST_F(ZDatasetLogTest, TimerStopsAfterCloseTime)
{
    EXPECT_EQ(log.CloseTime(), 60000);
    log.SetCloseTimeLimit(1000);
    // Times are counted in days of 86400 seconds, so this is two seconds ago, past the limit of
    // 1000 milliseconds.
    log.SetLastTimePosted(Now() - 2.0 / 86400.0);
    EXPECT_TRUE(log.Timer()->Enabled());
    // Called directly, so the test need not wait a minute for the timer to fire.
    log.TimerOnTimer(&log);
    EXPECT_FALSE(log.Timer()->Enabled());
    log.SetLastTimePosted(Now());
    log.TimerOnTimer(&log);
    EXPECT_TRUE(log.Timer()->Enabled());
    EXPECT_EQ(log.Timer()->Interval(), 60000) << "the published limit leaves the interval";
}

// --- Table name -----------------------------------------------------------------------

TEST(ZDatasetLogTableName, FirstIdentifierAfterFrom)
{
    // The keyword is found in either case but only as a whole word, so FROMAGE is passed over. The
    // table keeps its spelling, an alias after it is dropped, and a text without FROM gives an
    // empty name.
    const struct {
        const char* sql;
        const char* table;
    } cases[] = {
        {"SELECT * FROM GN_EMPRE WHERE COD_EMPR = 1", "GN_EMPRE"},
        {"select a from\r\n\t  nm_contr", "nm_contr"},
        {"SELECT * FROM GN_LOGBO", "GN_LOGBO"},
        {"SELECT * FROM TABLA_DE_NOMBRE_LARGO x", "TABLA_DE_NOMBRE_LARGO"},
        {"SELECT FROMAGE, X FROM T1", "T1"},
        {"SELECT 1", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TZDatasetLog::TableNameFromSQL(c.sql), c.table) << c.sql;
}

}  // namespace
