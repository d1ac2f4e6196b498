// How many exchanges with PostgreSQL a provider's apply costs, and that the
// shortcuts keep every outcome: a one-record apply outside a transaction
// is one round trip (BEGIN, the row's level and statement, COMMIT), seen
// committed from another session; a failing row, a row that matches nothing
// under an error limit and an apply inside the caller's transaction go on
// as they always did.
#include <gtest/gtest.h>

#include "platform/appserver/DataSetProvider.h"
#include "platform/appserver/MConnect.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/Variants.h"
#include "platform/db/DBClient.h"
#include "support/PgExchanges.h"
#include "support/LocalAppServer.h"
#include "support/PgFixture.h"
#include "support/QtPrinters.h"

#include <functional>

using namespace ostrak::test;

namespace {

class ApplyExchangesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ostrak::test::OpenLocalServer(conn);
        pgExec("DROP TABLE IF EXISTS T_XCH_REF");
        pgExec("DROP TABLE IF EXISTS T_XCH");
        pgExec("DROP TABLE IF EXISTS T_XCH_LOG");
        pgExec("CREATE TABLE T_XCH (ID integer PRIMARY KEY, NAME varchar(40) NOT NULL UNIQUE)");
        pgExec("CREATE TABLE T_XCH_REF (ID integer REFERENCES T_XCH (ID))");
        // One line per statement that reached the table, even one that
        // matched no row, in the statement's transaction: what an apply
        // committed or undid shows here.
        pgExec("CREATE TABLE T_XCH_LOG (SEQ serial, LINE text)");
        pgExec(
            "CREATE OR REPLACE FUNCTION t_xch_stmt() RETURNS trigger LANGUAGE plpgsql AS $$ "
            "BEGIN INSERT INTO T_XCH_LOG (LINE) VALUES (TG_OP); RETURN NULL; END $$");
        pgExec(
            "CREATE TRIGGER T_XCH_STMT AFTER INSERT OR UPDATE OR DELETE ON T_XCH "
            "FOR EACH STATEMENT EXECUTE FUNCTION t_xch_stmt()");
    }

    TADConnection& serverConnection()
    {
        return dynamic_cast<TOstrakAppServer&>(*conn.AppServer()).Connection();
    }

    // Seen from another session: committed work only.
    static QString rows()
    {
        return pgScalar("SELECT COALESCE(string_agg(ID || ':' || NAME, ',' ORDER BY ID), '') FROM T_XCH")
            .toString();
    }
    static QString logLines()
    {
        return pgScalar("SELECT COALESCE(string_agg(LINE, ',' ORDER BY SEQ), '') FROM T_XCH_LOG").toString();
    }

    TDCOMConnection conn;
};

void editName(TClientDataSet& cds, int id, const char* name)
{
    ASSERT_TRUE(cds.Locate("ID", id));
    cds.Edit();
    cds.FieldByName("NAME")->SetAsString(name);
    cds.Post();
}

void deleteId(TClientDataSet& cds, int id)
{
    ASSERT_TRUE(cds.Locate("ID", id));
    cds.Delete();
}

TEST_F(ApplyExchangesTest, EachApplyCostsItsRoundTripsAndKeepsItsOutcome)
{
    enum class Caller { None, Commits, RollsBack };
    struct Case {
        const char* name;
        std::function<void(TClientDataSet&)> changes;
        const char* otherSession;  // run between the read and the apply
        int maxErrors;
        Caller caller;
        int refused;
        const char* message;  // of the refused row
        int exchanges;        // of the apply alone
        const char* rowsAfter;
        const char* logAfter;
    };
    const char* kStart = "1:Ana,2:Bruno,3:Carla";
    const Case cases[] = {
        // One record, no caller's transaction: one exchange, committed.
        {"delete", [](TClientDataSet& c) { deleteId(c, 1); }, "", -1, Caller::None, 0, "", 1,
         "2:Bruno,3:Carla", "DELETE"},
        {"edit", [](TClientDataSet& c) { editName(c, 1, "Ana Maria"); }, "", -1, Caller::None, 0, "", 1,
         "1:Ana Maria,2:Bruno,3:Carla", "UPDATE"},
        {"insert", [](TClientDataSet& c) { c.AppendRecord({4, "Dora"}); }, "", -1, Caller::None, 0, "", 1,
         "1:Ana,2:Bruno,3:Carla,4:Dora", "INSERT"},
        // Also under a limit that its one refusal cannot pass.
        {"delete, limit 1", [](TClientDataSet& c) { deleteId(c, 3); }, "", 1, Caller::None, 0, "", 1,
         "1:Ana,2:Bruno", "DELETE"},
        // A limit of 0: the COMMIT waits for the answer (the row, had it
        // matched nothing, would undo the apply).
        {"delete, limit 0", [](TClientDataSet& c) { deleteId(c, 3); }, "", 0, Caller::None, 0, "", 2,
         "1:Ana,2:Bruno", "DELETE"},
        // Several records still go together, their COMMIT with them.
        {"three records",
         [](TClientDataSet& c) {
             editName(c, 1, "Ana Maria");
             deleteId(c, 3);
             c.AppendRecord({4, "Dora"});
         },
         "", -1, Caller::None, 0, "", 1, "1:Ana Maria,2:Bruno,4:Dora", "UPDATE,DELETE,INSERT"},
        // A failing record: its level goes back (the COMMIT in its trip
        // never ran), the row as the table holds it is read, then COMMIT.
        {"failing delete", [](TClientDataSet& c) { deleteId(c, 2); }, "", -1, Caller::None, 1,
         "violates foreign key constraint", 4, kStart, ""},
        {"failing edit", [](TClientDataSet& c) { editName(c, 1, "Bruno"); }, "", -1, Caller::None, 1,
         "duplicate key value", 4, kStart, ""},
        {"failing record among good ones",
         [](TClientDataSet& c) {
             editName(c, 1, "Ana Maria");
             deleteId(c, 2);
             c.AppendRecord({4, "Dora"});
         },
         "", -1, Caller::None, 1, "violates foreign key constraint", 4, "1:Ana Maria,2:Bruno,3:Carla,4:Dora",
         "UPDATE,INSERT"},
        // A row that matches nothing is refused from its answer. With no
        // limit the apply is committed with it (its statement reached the
        // table: the log line stays); over the limit the apply is undone
        // whole, the statement's log line with it.
        {"no match, no limit", [](TClientDataSet& c) { deleteId(c, 1); }, "DELETE FROM T_XCH WHERE ID = 1", -1,
         Caller::None, 1, "Record not found or changed by another user", 0, "2:Bruno,3:Carla",
         "DELETE,DELETE"},
        {"no match, over the limit", [](TClientDataSet& c) { deleteId(c, 1); },
         "DELETE FROM T_XCH WHERE ID = 1", 0, Caller::None, 1, "Record not found or changed by another user", 0,
         "2:Bruno,3:Carla", "DELETE"},
        {"changed by another user", [](TClientDataSet& c) { editName(c, 1, "Ana Maria"); },
         "UPDATE T_XCH SET NAME = 'Anita' WHERE ID = 1", -1, Caller::None, 1, "Record changed by another user", 0, "1:Anita,2:Bruno,3:Carla", "UPDATE,UPDATE"},
        // Inside the caller's transaction the apply is a savepoint that
        // travels with its row; the caller decides.
        {"in the caller's transaction, committed", [](TClientDataSet& c) { deleteId(c, 1); }, "", -1,
         Caller::Commits, 0, "", 1, "2:Bruno,3:Carla", "DELETE"},
        {"in the caller's transaction, rolled back", [](TClientDataSet& c) { deleteId(c, 1); }, "", -1,
         Caller::RollsBack, 0, "", 1, kStart, ""},
        {"failing, in the caller's transaction", [](TClientDataSet& c) { deleteId(c, 2); }, "", -1,
         Caller::Commits, 1, "violates foreign key constraint", 0, kStart, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pgExec("DELETE FROM T_XCH_REF");
        pgExec("DELETE FROM T_XCH");
        pgExec("INSERT INTO T_XCH VALUES (1, 'Ana'), (2, 'Bruno'), (3, 'Carla')");
        pgExec("INSERT INTO T_XCH_REF VALUES (2)");
        pgExec("DELETE FROM T_XCH_LOG");

        TClientDataSet cds;
        cds.SetRemoteServer(&conn);
        cds.SetProviderName("DtsPTemporal");
        cds.SetCommandText("SELECT ID, NAME FROM T_XCH ORDER BY ID");
        cds.Open();
        c.changes(cds);
        const qint64 changes = cds.ChangeCount();
        if (*c.otherSession)
            pgExec(c.otherSession);
        QStringList messages;
        cds.OnReconcileError = [&](TClientDataSet*, EReconcileError& e, TUpdateKind, TReconcileAction& action) {
            messages.append(e.Message());
            action = raSkip;
        };

        TADConnection& db = serverConnection();
        if (c.caller != Caller::None)
            db.StartTransaction();
        int exchanges = 0;
        {
            PgExchangeCounter counter(db);
            EXPECT_EQ(cds.ApplyUpdates(c.maxErrors), c.refused);
            exchanges = counter.Stop();
        }
        if (c.exchanges > 0)
            EXPECT_EQ(exchanges, c.exchanges);
        ASSERT_EQ(messages.size(), c.refused);
        if (c.refused > 0)
            EXPECT_TRUE(messages[0].contains(c.message)) << messages[0].toStdString();
        const bool overLimit = c.maxErrors >= 0 && c.refused > c.maxErrors;
        EXPECT_EQ(cds.ChangeCount(), overLimit ? changes : c.refused);

        if (c.caller != Caller::None) {
            // Nothing of it is seen outside the caller's transaction yet.
            EXPECT_EQ(db.TransactionDepth(), 1);
            EXPECT_EQ(rows(), *c.otherSession ? rows() : QString(kStart));
            if (c.caller == Caller::Commits)
                db.Commit();
            else
                db.Rollback();
        }
        EXPECT_EQ(db.TransactionDepth(), 0);
        EXPECT_EQ(rows(), c.rowsAfter);
        EXPECT_EQ(logLines(), c.logAfter);
    }
}

TEST_F(ApplyExchangesTest, ASessionThatBreaksInTheOneExchangeIsNeverReportedApplied)
{
    // The server's backend ends itself inside the row's statement or at
    // COMMIT (a deferred trigger), both in the apply's one round trip.
    pgExec("DROP TABLE IF EXISTS T_XCH_CUT");
    pgExec("CREATE TABLE T_XCH_CUT (AT text)");
    pgExec(
        "CREATE OR REPLACE FUNCTION t_xch_cut() RETURNS trigger LANGUAGE plpgsql AS $$ "
        "BEGIN IF EXISTS (SELECT 1 FROM T_XCH_CUT WHERE AT = TG_ARGV[0]) THEN "
        "  PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(5); END IF; "
        "RETURN NULL; END $$");
    pgExec("CREATE TRIGGER T_XCH_CUT_ROW AFTER DELETE ON T_XCH FOR EACH ROW EXECUTE FUNCTION t_xch_cut('row')");
    pgExec(
        "CREATE CONSTRAINT TRIGGER T_XCH_CUT_COMMIT AFTER DELETE ON T_XCH DEFERRABLE INITIALLY DEFERRED "
        "FOR EACH ROW EXECUTE FUNCTION t_xch_cut('commit')");
    struct Case {
        const char* at;
        const char* words;
    };
    const Case cases[] = {
        // The server refused the statement: nothing can have been committed.
        {"row", "lost during the apply: no change was applied"},
        // The COMMIT got no answer.
        {"commit", "whether its work was committed is not known"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        pgExec("DELETE FROM T_XCH_CUT");
        pgExec("DELETE FROM T_XCH");
        pgExec("INSERT INTO T_XCH VALUES (1, 'Ana'), (2, 'Bruno'), (3, 'Carla')");
        TClientDataSet cds;
        cds.SetRemoteServer(&conn);
        cds.SetProviderName("DtsPTemporal");
        cds.SetCommandText("SELECT ID, NAME FROM T_XCH ORDER BY ID");
        cds.Open();
        deleteId(cds, 1);
        pgExec(QString("INSERT INTO T_XCH_CUT VALUES ('%1')").arg(c.at));
        try {
            cds.ApplyUpdates(-1);
            ADD_FAILURE() << "the apply came back";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(c.words)) << e.Message().toStdString();
        }
        pgExec("DELETE FROM T_XCH_CUT");
        // Nothing was applied; the client keeps its change and the next
        // apply, on a new session, sends it once.
        EXPECT_EQ(rows(), "1:Ana,2:Bruno,3:Carla");
        EXPECT_EQ(cds.ChangeCount(), 1);
        EXPECT_EQ(cds.ApplyUpdates(-1), 0);
        EXPECT_EQ(rows(), "2:Bruno,3:Carla");
    }
    pgExec("DROP TABLE T_XCH_CUT");
}

}  // namespace
