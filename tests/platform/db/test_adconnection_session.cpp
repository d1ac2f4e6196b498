// TADConnection when its session breaks (the backend is ended from another
// session, or ends itself inside a statement or a COMMIT), and the meaning of
// quoted texts in every session it opens.
#include <gtest/gtest.h>

#include "platform/db/ADConnection.h"
#include "support/PgFixture.h"

#include <functional>

using namespace ostrak::test;

namespace {

// Runs a connection against a table it rebuilds for each test, breaks its session on purpose, and
// checks what later calls raise. Tests call openAndRemember first, because endBackend needs the
// process id stored there; it ends that backend through pgScalar, beside the connection under
// test. expectLost then checks the exception's kind, its SQLSTATE and part of its message. The
// last tests look at string literals instead and expect backslashes to stay plain characters.
void configure(TADConnection& c)
{
    const PgConnInfo& info = pgInfo();
    c.Params()->SetValue("Server", info.host);
    c.Params()->SetValue("Port", QString::number(info.port));
    c.Params()->SetValue("Database", info.database);
    c.Params()->SetValue("User_Name", info.user);
}

class ADSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        configure(conn);
        // Dropping the table also drops its trigger, so the trigger below can be created again
        // under the same name. The function outlives the table, hence its OR REPLACE.
        pgExec("DROP TABLE IF EXISTS T_SES CASCADE");
        pgExec("CREATE TABLE T_SES (ID integer PRIMARY KEY)");
        // A row with ID -1 makes the session end itself at COMMIT, inside
        // the deferred trigger (the sleep lets the signal land there).
        pgExec(
            "CREATE OR REPLACE FUNCTION t_ses_end_at_commit() RETURNS trigger LANGUAGE plpgsql AS $$ "
            "BEGIN IF NEW.ID = -1 THEN PERFORM pg_terminate_backend(pg_backend_pid()); "
            "PERFORM pg_sleep(5); END IF; RETURN NULL; END $$");
        // Being deferred, the trigger does not fire during an insert inside a transaction. The
        // insert of -1 succeeds there, and the session ends only when Commit runs.
        pgExec(
            "CREATE CONSTRAINT TRIGGER T_SES_COMMIT AFTER INSERT ON T_SES DEFERRABLE INITIALLY DEFERRED "
            "FOR EACH ROW EXECUTE FUNCTION t_ses_end_at_commit()");
    }

    // Counts through pgScalar rather than conn, so rows in conn's open transaction are not seen,
    // and the count still works once conn's backend is gone.
    int committedRows() { return pgScalar("SELECT count(*) FROM T_SES").toInt(); }

    // Ends the component's backend from another session and waits until it is gone.
    void endBackend()
    {
        const int pid = backendPid;
        // A pid of 0 means openAndRemember has not run. The assertion leaves only this helper, not
        // the calling test.
        ASSERT_GT(pid, 0);
        // The second argument is a timeout in milliseconds: the server waits up to five seconds
        // and returns true only if the process has ended. Without the wait, the next call could
        // still reach a living backend.
        EXPECT_TRUE(pgScalar(QString("SELECT pg_terminate_backend(%1, 5000)").arg(pid)).toBool());
    }

    void openAndRemember()
    {
        conn.Open();
        // Read again after every opening, since a new session has a different backend process.
        backendPid = conn.ExecSQLScalar("SELECT pg_backend_pid()").toInt();
    }

    TADConnection conn;
    int backendPid = 0;
};

// An exception of another type is not caught here and fails the test by itself. The words need
// only occur somewhere in the message.
void expectLost(const std::function<void()>& call, const char* words, const char* sqlState)
{
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const EADDBEngineException& e) {
        EXPECT_EQ(e.Kind(), ekServerGone);
        EXPECT_EQ(e.SQLState(), sqlState);
        EXPECT_TRUE(e.Message().contains(words)) << e.Message().toStdString();
    }
}

TEST_F(ADSessionTest, EveryTransactionCallRaisesOnceTheSessionBrokeInsideATransaction)
{
    struct Case {
        const char* name;
        std::function<void(TADConnection&)> call;
    };
    // Even the two calls that merely read the state must raise, since a plain answer would hide
    // the loss of the work.
    const Case cases[] = {
        {"TransactionDepth", [](TADConnection& c) { (void)c.TransactionDepth(); }},
        {"InTransaction", [](TADConnection& c) { (void)c.InTransaction(); }},
        {"Commit", [](TADConnection& c) { c.Commit(); }},
        {"Rollback", [](TADConnection& c) { c.Rollback(); }},
        {"StartTransaction", [](TADConnection& c) { c.StartTransaction(); }},
        {"ExecSQL", [](TADConnection& c) { c.ExecSQL("INSERT INTO T_SES (ID) VALUES (2)"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openAndRemember();
        conn.StartTransaction();
        conn.StartTransaction();  // a nested level too
        conn.ExecSQL("INSERT INTO T_SES (ID) VALUES (1)");
        endBackend();
        expectLost([&] { c.call(conn); }, "lost inside a transaction", "08006");
        EXPECT_TRUE(conn.SessionLost());
        // It keeps saying so: the transaction does not quietly disappear.
        expectLost([&] { conn.Commit(); }, "lost inside a transaction", "08006");
        // The insert of row 1 was never committed, so the server discards it. In the ExecSQL case,
        // zero also shows that row 2 did not slip in through a silent reconnection.
        EXPECT_EQ(committedRows(), 0);

        // Closing and opening again gives a fresh session outside any transaction.
        conn.Close();
        openAndRemember();
        EXPECT_FALSE(conn.SessionLost());
        // Two levels were open when the session broke; neither may be carried into the new one.
        EXPECT_EQ(conn.TransactionDepth(), 0);
        conn.Close();
    }
}

TEST_F(ADSessionTest, OutsideATransactionOnlyStatementsRaise)
{
    openAndRemember();
    endBackend();
    // Nothing has gone through conn since its backend ended, so SessionLost has to notice the
    // break without a failed statement to learn from.
    EXPECT_TRUE(conn.SessionLost());
    EXPECT_EQ(conn.TransactionDepth(), 0);
    conn.Commit();  // nothing was open: nothing to say
    conn.Rollback();
    expectLost([&] { conn.ExecSQL("INSERT INTO T_SES (ID) VALUES (1)"); },
               "connection to the database was lost", "08006");
    expectLost([&] { conn.StartTransaction(); }, "connection to the database was lost", "08006");
    EXPECT_EQ(committedRows(), 0);
}

TEST_F(ADSessionTest, ABackendEndingInsideAStatementLosesTheTransaction)
{
    openAndRemember();
    conn.StartTransaction();
    conn.ExecSQL("INSERT INTO T_SES (ID) VALUES (1)");
    try {
        // The sleep keeps the statement running until the termination signal takes effect;
        // otherwise a result might come back first.
        conn.ExecSQL("SELECT pg_terminate_backend(pg_backend_pid()), pg_sleep(5)");
        ADD_FAILURE() << "the statement came back";
    } catch (const EADDBEngineException& e) {
        // Only the kind is checked for the interrupted statement; the Commit that follows is held
        // to the exact state 08006.
        EXPECT_EQ(e.Kind(), ekServerGone) << e.Message().toStdString();
    }
    expectLost([&] { conn.Commit(); }, "lost inside a transaction", "08006");
    EXPECT_EQ(committedRows(), 0);
}

TEST_F(ADSessionTest, ASessionEndingWhileCommitIsUnderWaySaysTheOutcomeIsNotKnown)
{
    openAndRemember();
    conn.StartTransaction();
    conn.ExecSQL("INSERT INTO T_SES (ID) VALUES (1)");
    conn.ExecSQL("INSERT INTO T_SES (ID) VALUES (-1)");
    // 08007 is the standard SQLSTATE for an unknown transaction outcome, unlike 08006 in the tests
    // above, where Commit had not begun.
    expectLost([&] { conn.Commit(); }, "whether its work was committed is not known", "08007");
    // Here the transaction counts as over, so InTransaction answers false instead of raising.
    EXPECT_FALSE(conn.InTransaction());
    EXPECT_EQ(committedRows(), 0);
}

// ---- quoted texts ----

TEST_F(ADSessionTest, StandardConformingStringsIsOnFromTheStartWhateverTheDatabaseSays)
{
    // A database setting applies only to sessions started afterwards, so it must precede the
    // opening. It is reset right after, so that later sessions do not inherit it.
    pgExec(QString("ALTER DATABASE \"%1\" SET standard_conforming_strings = off").arg(pgInfo().database));
    openAndRemember();
    pgExec(QString("ALTER DATABASE \"%1\" RESET standard_conforming_strings").arg(pgInfo().database));
    EXPECT_EQ(conn.ExecSQLScalar("SHOW standard_conforming_strings").toString(), "on");
    // A backslash is a character like any other.
    EXPECT_EQ(conn.ExecSQLScalar("SELECT length('a\\\\b')").toInt(), 4);
    // The server receives 'x\'. With the setting off, the backslash would escape the closing quote
    // and leave the literal unterminated.
    EXPECT_EQ(conn.ExecSQLScalar("SELECT 'x\\'").toString(), "x\\");
}

TEST_F(ADSessionTest, StandardConformingStringsStaysOn)
{
    // The last argument of set_config tells whether the change is local to the transaction; both
    // values are tried.
    const char* switches[] = {
        "SET standard_conforming_strings = off",
        "SET SESSION standard_conforming_strings TO off",
        "SELECT set_config('standard_conforming_strings', 'off', false)",
        "SELECT set_config('standard_conforming_strings', 'off', true)",
    };
    openAndRemember();
    for (const char* sql : switches) {
        SCOPED_TRACE(sql);
        conn.ExecSQL(sql);
        EXPECT_EQ(conn.ExecSQLScalar("SHOW standard_conforming_strings").toString(), "on");
        EXPECT_EQ(conn.ExecSQLScalar("SELECT length('a\\\\b')").toInt(), 4);

        // Inside a transaction, and after it ends either way.
        for (bool commit : {true, false}) {
            // PostgreSQL keeps a SET when its transaction commits and undoes it on rollback, so
            // the two endings could leave different values behind.
            conn.StartTransaction();
            conn.ExecSQL(sql);
            EXPECT_EQ(conn.ExecSQLScalar("SELECT 'x\\'").toString(), "x\\");
            if (commit)
                conn.Commit();
            else
                conn.Rollback();
            EXPECT_EQ(conn.ExecSQLScalar("SHOW standard_conforming_strings").toString(), "on");
        }
    }
}

}  // namespace
