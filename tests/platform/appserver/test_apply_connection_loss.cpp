// A client dataset's apply through the local server when the server's
// database session breaks: before a change, inside a change's statement,
// before COMMIT and while COMMIT is under way. Nothing may be reported as
// applied that the database did not commit, every change stays in the
// client's log, and the next apply (on a new session) sends each pending
// change exactly once.
#include <gtest/gtest.h>

#include "platform/appserver/DataSetProvider.h"
#include "platform/appserver/MConnect.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/Variants.h"
#include "platform/db/DBClient.h"
#include "support/PgFixture.h"
#include "support/QtPrinters.h"

using namespace ostrak::test;

namespace {

class ApplyConnectionLossTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const PgConnInfo& info = pgInfo();
        TAppServerSettings settings;
        settings.Server = info.host;
        settings.Port = info.port;
        settings.Database = info.database;
        settings.UserName = info.user;
        RegisterServerProviders();
        RegisterOstrakAppServer(settings);
        conn.SetServerName(OstrakAppServerProgID);
        conn.Open();

        pgExec("DROP TABLE IF EXISTS T_CUT CASCADE");
        pgExec("DROP TABLE IF EXISTS T_CUT_LOG");
        pgExec("DROP TABLE IF EXISTS T_CUT_AT");
        pgExec("CREATE TABLE T_CUT (ID integer PRIMARY KEY, NAME varchar(40) NOT NULL)");
        pgExec("INSERT INTO T_CUT VALUES (1, 'Ana'), (2, 'Bruno'), (3, 'Carla')");
        // Every change that reaches the table leaves one line here, in the
        // same transaction: committed changes are counted exactly.
        pgExec("CREATE TABLE T_CUT_LOG (SEQ serial, LINE text)");
        // Where the backend ends itself: at the statement on that ID, or
        // (ID 0) at COMMIT.
        pgExec("CREATE TABLE T_CUT_AT (ID integer)");
        pgExec(
            "CREATE OR REPLACE FUNCTION t_cut_row() RETURNS trigger LANGUAGE plpgsql AS $$ "
            "DECLARE k integer := CASE WHEN TG_OP = 'DELETE' THEN OLD.ID ELSE NEW.ID END; "
            "BEGIN "
            "IF EXISTS (SELECT 1 FROM T_CUT_AT WHERE ID = k) THEN "
            "  PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(5); END IF; "
            "INSERT INTO T_CUT_LOG (LINE) VALUES (left(TG_OP, 1) || k); "
            "RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END; END $$");
        pgExec(
            "CREATE TRIGGER T_CUT_ROW BEFORE INSERT OR UPDATE OR DELETE ON T_CUT "
            "FOR EACH ROW EXECUTE FUNCTION t_cut_row()");
        pgExec(
            "CREATE OR REPLACE FUNCTION t_cut_commit() RETURNS trigger LANGUAGE plpgsql AS $$ "
            "BEGIN IF EXISTS (SELECT 1 FROM T_CUT_AT WHERE ID = 0) THEN "
            "  PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(5); END IF; "
            "RETURN NULL; END $$");
        pgExec(
            "CREATE CONSTRAINT TRIGGER T_CUT_COMMIT AFTER INSERT OR UPDATE OR DELETE ON T_CUT "
            "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION t_cut_commit()");
    }

    TOstrakAppServer& server() { return dynamic_cast<TOstrakAppServer&>(*conn.AppServer()); }
    TDataSetProvider& provider()
    {
        return dynamic_cast<TDataSetProvider&>(server().Provider("DtsPTemporal"));
    }

    static QString rows()
    {
        return pgScalar("SELECT string_agg(ID || ':' || NAME, ',' ORDER BY ID) FROM T_CUT").toString();
    }
    static QString logLines()
    {
        return pgScalar("SELECT COALESCE(string_agg(LINE, ',' ORDER BY SEQ), '') FROM T_CUT_LOG").toString();
    }

    // Ends the server's backend from this test's own session and waits for it.
    static void endBackend(TADConnection& serverConnection)
    {
        const int pid = serverConnection.ExecSQLScalar("SELECT pg_backend_pid()").toInt();
        ASSERT_TRUE(pgScalar(QString("SELECT pg_terminate_backend(%1, 5000)").arg(pid)).toBool());
    }

    TDCOMConnection conn;
};

// The three changes of every case, in delta order: Ana renamed, Bruno
// deleted, Dora inserted.
void makeChanges(TClientDataSet& cds)
{
    ASSERT_TRUE(cds.Locate("ID", 1));
    cds.Edit();
    cds.FieldByName("NAME")->SetAsString("Ana Maria");
    cds.Post();
    ASSERT_TRUE(cds.Locate("ID", 2));
    cds.Delete();
    cds.AppendRecord({4, "Dora"});
    ASSERT_EQ(cds.ChangeCount(), 3);
}

TEST_F(ApplyConnectionLossTest, ACutApplyKeepsEveryChangeAndTheNextApplySendsEachOnce)
{
    enum class Cut { BeforeChange, InsideStatement, BeforeCommit, InsideCommit };
    struct Case {
        const char* name;
        Cut cut;
        int change;  // delta row (BeforeChange) or ID (InsideStatement)
        const char* words;
    };
    const Case cases[] = {
        {"before the first change", Cut::BeforeChange, 0, "lost during the apply"},
        {"before the second change", Cut::BeforeChange, 1, "lost during the apply"},
        {"before the last change", Cut::BeforeChange, 2, "lost during the apply"},
        {"inside the update", Cut::InsideStatement, 1, "lost during the apply"},
        {"inside the delete", Cut::InsideStatement, 2, "lost during the apply"},
        {"inside the insert", Cut::InsideStatement, 4, "lost during the apply"},
        // The session is found gone before COMMIT is sent: nothing was committed.
        {"before COMMIT", Cut::BeforeCommit, 0, "lost during the apply"},
        {"inside COMMIT", Cut::InsideCommit, 0, "not known"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pgExec("DELETE FROM T_CUT_AT");
        pgExec("DELETE FROM T_CUT");
        pgExec("DELETE FROM T_CUT_LOG");
        pgExec("INSERT INTO T_CUT VALUES (1, 'Ana'), (2, 'Bruno'), (3, 'Carla')");
        pgExec("DELETE FROM T_CUT_LOG");

        TClientDataSet cds;
        cds.SetRemoteServer(&conn);
        cds.SetProviderName("DtsPTemporal");
        cds.SetCommandText("SELECT ID, NAME FROM T_CUT ORDER BY ID");
        cds.Open();
        makeChanges(cds);

        TDataSetProvider& p = provider();
        int reconciled = 0;
        cds.OnReconcileError = [&](TClientDataSet*, EReconcileError&, TUpdateKind, TReconcileAction& action) {
            ++reconciled;
            action = raSkip;
        };
        if (c.cut == Cut::BeforeChange) {
            p.BeforeUpdateRecord = [&](TDataSetProvider* sender, const TProviderUpdateRecord& record, bool&) {
                if (record.Row == &record.Delta->Rows[size_t(c.change)])
                    endBackend(sender->Connection());
            };
        } else if (c.cut == Cut::BeforeCommit) {
            p.AfterUpdateRecord = [&](TDataSetProvider* sender, const TProviderUpdateRecord& record) {
                if (record.Row == &record.Delta->Rows.back())
                    endBackend(sender->Connection());
            };
        } else {
            pgExec(QString("INSERT INTO T_CUT_AT VALUES (%1)").arg(c.change));
        }

        try {
            cds.ApplyUpdates(-1);
            ADD_FAILURE() << "the apply came back";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(c.words)) << e.Message().toStdString();
        }
        p.BeforeUpdateRecord = nullptr;
        p.AfterUpdateRecord = nullptr;
        pgExec("DELETE FROM T_CUT_AT");

        // The database kept nothing; the client kept everything.
        EXPECT_EQ(rows(), "1:Ana,2:Bruno,3:Carla");
        EXPECT_EQ(logLines(), "");
        EXPECT_EQ(reconciled, 0);
        EXPECT_EQ(cds.ChangeCount(), 3);
        ASSERT_TRUE(cds.Locate("ID", 1));
        EXPECT_EQ(cds.FieldByName("NAME")->AsString(), "Ana Maria");
        EXPECT_EQ(cds.UpdateStatus(), usModified);
        EXPECT_FALSE(cds.Locate("ID", 2));
        ASSERT_TRUE(cds.Locate("ID", 4));
        EXPECT_EQ(cds.UpdateStatus(), usInserted);

        // The next apply runs on a new session and sends the three changes once.
        EXPECT_EQ(cds.ApplyUpdates(-1), 0);
        EXPECT_EQ(cds.ChangeCount(), 0);
        EXPECT_EQ(rows(), "1:Ana Maria,3:Carla,4:Dora");
        EXPECT_EQ(logLines(), "U1,D2,I4");
        EXPECT_EQ(reconciled, 0);
    }
}

TEST_F(ApplyConnectionLossTest, TheServerOpensANewSessionOnTheNextCallAfterACut)
{
    TADConnection& db = server().Connection();
    const int before = db.ExecSQLScalar("SELECT pg_backend_pid()").toInt();
    endBackend(db);

    // A late-bound method call.
    QVariantList args = {QVariant(QVariantList{"INSERT INTO T_CUT VALUES (:ID, :NAME)", 5, "Eva"}),
                         QVariant(QVariantList{}), QString()};
    EXPECT_EQ(conn.AppServer()->Call("EjecutarSQL", args).toInt(), 0) << VarToStr(args[2]).toStdString();
    EXPECT_EQ(rows(), "1:Ana,2:Bruno,3:Carla,5:Eva");
    const int after = db.ExecSQLScalar("SELECT pg_backend_pid()").toInt();
    EXPECT_NE(after, before);

    // A provider request.
    endBackend(db);
    TClientDataSet cds;
    cds.SetRemoteServer(&conn);
    cds.SetProviderName("DtsPTemporal");
    cds.SetCommandText("SELECT ID, NAME FROM T_CUT ORDER BY ID");
    cds.Open();
    EXPECT_EQ(cds.RecordCount(), 4);
    EXPECT_NE(db.ExecSQLScalar("SELECT pg_backend_pid()").toInt(), after);
}

}  // namespace
