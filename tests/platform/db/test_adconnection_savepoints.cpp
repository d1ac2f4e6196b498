// Nested transaction levels of TADConnection whose savepoints travel with
// the next statement: a level per record as an apply uses them, failures
// that must undo only their own level and report the server's error, levels
// that run nothing, and deeper trees; runs of levels sent together
// (RunLevels), many to a round trip.
#include <gtest/gtest.h>

#include "platform/db/ADConnection.h"
#include "support/PgExchanges.h"
#include "support/PgFixture.h"

using namespace ostrak::test;

namespace {

class ADSavepointTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const PgConnInfo& info = pgInfo();
        conn.Params()->SetValue("Server", info.host);
        conn.Params()->SetValue("Port", QString::number(info.port));
        conn.Params()->SetValue("Database", info.database);
        conn.Params()->SetValue("User_Name", info.user);
        pgExec("DROP TABLE IF EXISTS T_AD CASCADE");
        pgExec("CREATE TABLE T_AD (ID integer PRIMARY KEY)");
    }

    // Counts rows from another session, which sees committed work only.
    int committedRows() { return pgScalar("SELECT count(*) FROM T_AD").toInt(); }

    TADConnection conn;
};

TEST_F(ADSavepointTest, OneLevelPerStatementKeepsTheGoodOnesAndReportsEachFailure)
{
    // The way an apply works: a level per record, its savepoint sent with
    // the record's statement; failed records leave no trace.
    struct Case {
        const char* sql;
        const char* state;  // empty: must succeed
    };
    const Case cases[] = {
        {"INSERT INTO T_AD (ID) VALUES (1)", ""},
        {"INSERT INTO T_AD (ID) VALUES (1)", "23505"},
        {"INSERT INTO T_AD (ID) VALUES (2)", ""},
        {"SELECT 1 / 0", "22012"},
        {"INSERT INTO T_AD (ID) VALUES (3)", ""},
        {"INSERT INTO T_NOWHERE (ID) VALUES (4)", "42P01"},
        {"", ""},  // a level that runs nothing
        {"INSERT INTO T_AD (ID) VALUES (5)", ""},
    };
    conn.StartTransaction();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        conn.StartTransaction();
        EXPECT_EQ(conn.TransactionDepth(), 2);
        if (!*c.sql) {
            conn.Commit();
            continue;
        }
        try {
            conn.ExecSQL(c.sql);
            EXPECT_STREQ(c.state, "");
            conn.Commit();
        } catch (const EADDBEngineException& e) {
            EXPECT_EQ(e.SQLState(), c.state);
            EXPECT_FALSE(e.Message().isEmpty());
            EXPECT_EQ(e.SQL(), c.sql);
            conn.Rollback();
        }
        EXPECT_EQ(conn.TransactionDepth(), 1);
    }
    EXPECT_EQ(conn.ExecSQLScalar("SELECT string_agg(CAST(ID AS text), ',' ORDER BY ID) FROM T_AD").toString(),
              "1,2,3,5");
    EXPECT_EQ(committedRows(), 0);
    conn.Commit();
    EXPECT_EQ(committedRows(), 4);
}

TEST_F(ADSavepointTest, DeeperLevelsUndoTheirWholeSubtree)
{
    conn.StartTransaction();
    conn.StartTransaction();
    conn.ExecSQL("INSERT INTO T_AD (ID) VALUES (1)");
    conn.StartTransaction();
    conn.StartTransaction();  // nothing runs in this one
    conn.Rollback();
    conn.ExecSQL("INSERT INTO T_AD (ID) VALUES (2)");
    conn.Commit();
    EXPECT_EQ(conn.TransactionDepth(), 2);
    conn.Rollback();  // takes 1 and 2 with it
    conn.StartTransaction();
    conn.ExecSQL("INSERT INTO T_AD (ID) VALUES (3)");
    conn.Commit();
    conn.Commit();
    EXPECT_EQ(committedRows(), 1);
    EXPECT_EQ(conn.ExecSQLScalar("SELECT MAX(ID) FROM T_AD").toInt(), 3);
}

TEST_F(ADSavepointTest, LevelRunsKeepTheGoodStatementsAndStopAtEachFailure)
{
    // 300 statements cross more than one round trip; the refused ones sit
    // at the first, the last of a trip, the first of the next and the last.
    pgExec("INSERT INTO T_AD (ID) VALUES (5000)");
    const QString insert = "INSERT INTO T_AD (ID) VALUES (:ID) RETURNING ID * 10";
    const QString divide = "SELECT 1 / :D";
    struct Case {
        bool inTransaction;
        QList<int> failAt;  // duplicate keys; 200 divides by zero instead
    };
    const Case cases[] = {
        {true, {0, 127, 128, 200, 299}},
        {true, {}},
        {false, {3, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "in transaction " << c.inTransaction << ", " << c.failAt.size()
                                        << " failures");
        pgExec("DELETE FROM T_AD WHERE ID < 5000");
        QList<TADConnection::TLevelStatement> statements;
        for (int i = 0; i < 300; ++i) {
            if (i == 200 && c.failAt.contains(i))
                statements.append({divide, {0}});
            else
                statements.append({insert, {c.failAt.contains(i) ? 5000 : i + 1}});
        }
        if (c.inTransaction)
            conn.StartTransaction();
        QList<int> failed;
        QStringList states;
        QList<qint64> answers;
        qsizetype done = 0;
        while (done < statements.size()) {
            std::unique_ptr<EADDBEngineException> failure;
            const QList<TADRowSet> rows = conn.RunLevels(statements.mid(done), failure);
            for (const TADRowSet& r : rows) {
                ASSERT_EQ(r.Rows.size(), 1);
                answers.append(r.Rows[0][0].toLongLong());
            }
            done += rows.size();
            EXPECT_EQ(conn.TransactionDepth(), c.inTransaction ? 1 : 0);
            if (!failure)
                break;
            failed.append(int(done));
            states.append(failure->SQLState());
            EXPECT_EQ(failure->SQL(), statements[done].SQL);
            ++done;
        }
        EXPECT_EQ(failed, c.failAt);
        for (qsizetype k = 0; k < failed.size(); ++k)
            EXPECT_EQ(states[k], failed[k] == 200 ? "22012" : "23505");
        QList<qint64> expected;
        for (int i = 0; i < 300; ++i)
            if (!c.failAt.contains(i))
                expected.append(qint64(i + 1) * 10);
        EXPECT_EQ(answers, expected);
        EXPECT_EQ(conn.ExecSQLScalar("SELECT count(*) FROM T_AD WHERE ID < 5000").toInt(), 300 - c.failAt.size());
        // The text that ran again is kept prepared on the session.
        EXPECT_GE(conn.ExecSQLScalar("SELECT count(*) FROM pg_prepared_statements WHERE statement LIKE "
                                     "'INSERT INTO T_AD%'")
                      .toInt(),
                  1);
        if (c.inTransaction) {
            EXPECT_EQ(committedRows(), 1);
            conn.Commit();
        }
        EXPECT_EQ(committedRows(), 301 - c.failAt.size());
    }
}

TEST_F(ADSavepointTest, AFramedRunOpensItsLevelAndCommitsItWithItsStatements)
{
    // A run framed by a level of its own, as an apply frames its rows: the
    // transaction's BEGIN goes with the first trip and its COMMIT with the
    // last, only where the level is the transaction and every statement ran.
    const QString insert = "INSERT INTO T_AD (ID) VALUES (:ID) RETURNING ID";
    struct Case {
        const char* name;
        bool callerTransaction;
        bool commitLevel;
        int statements;
        int failAt;  // -1: none (a duplicate key otherwise)
        bool committed;
        int depthAfter;  // the caller's depth plus the run's level when it stays open
        int exchanges;
        int committedAfter;  // rows seen from another session before the caller ends anything
    };
    const Case cases[] = {
        {"one statement", false, true, 1, -1, true, 0, 1, 2},
        {"three statements", false, true, 3, -1, true, 0, 1, 4},
        {"two trips", false, true, 200, -1, true, 0, 2, 201},
        {"not asked to commit", false, false, 3, -1, false, 1, 1, 1},
        // The COMMIT travelled with the failing statement and never ran:
        // the failing level goes back (its own round trip), the run's
        // level stays open with the good statements in it.
        {"the last one fails", false, true, 3, 2, false, 1, 2, 1},
        {"the first one fails", false, true, 3, 0, false, 1, 2, 1},
        // In the caller's transaction the run's level is a savepoint that
        // waits for its first statement; the caller ends it.
        {"in the caller's transaction", true, true, 3, -1, false, 2, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pgExec("DELETE FROM T_AD");
        pgExec("INSERT INTO T_AD (ID) VALUES (5000)");
        QList<TADConnection::TLevelStatement> statements;
        for (int i = 0; i < c.statements; ++i)
            statements.append({insert, {i == c.failAt ? 5000 : i + 1}});
        conn.Open();
        if (c.callerTransaction)
            conn.StartTransaction();
        std::unique_ptr<EADDBEngineException> failure;
        TADConnection::TLevelFrame frame;
        frame.OpenLevel = true;
        frame.CommitLevel = c.commitLevel;
        QList<TADRowSet> answers;
        {
            PgExchangeCounter counter(conn);
            answers = conn.RunLevels(statements, failure, frame);
            EXPECT_EQ(counter.Stop(), c.exchanges);
        }
        EXPECT_EQ(frame.Committed, c.committed);
        EXPECT_EQ(answers.size(), c.failAt < 0 ? c.statements : c.failAt);
        EXPECT_EQ(bool(failure), c.failAt >= 0);
        if (failure)
            EXPECT_EQ(failure->SQLState(), "23505");
        EXPECT_EQ(conn.TransactionDepth(), c.depthAfter);
        EXPECT_EQ(committedRows(), c.committedAfter);
        // What stays open is the caller's to end, and holds the good rows.
        while (conn.TransactionDepth() > 0)
            conn.Commit();
        EXPECT_EQ(committedRows(), 1 + (c.failAt < 0 ? c.statements : c.failAt));
    }
}

TEST_F(ADSavepointTest, ACommitThatFailsInAFramedRunRaisesAsCommitDoes)
{
    // A deferred unique key is checked at COMMIT: the run's statements all
    // ran, the COMMIT in their trip fails, and nothing stays.
    pgExec("DROP TABLE IF EXISTS T_AD_DEFER");
    pgExec("CREATE TABLE T_AD_DEFER (ID integer, CONSTRAINT T_AD_DEFER_U UNIQUE (ID) DEFERRABLE INITIALLY DEFERRED)");
    const QString insert = "INSERT INTO T_AD_DEFER (ID) VALUES (:ID)";
    conn.StartTransaction();
    conn.ExecSQL(insert, {7});
    conn.ExecSQL(insert, {7});
    QString plainMessage;
    try {
        conn.Commit();
        ADD_FAILURE() << "the commit came back";
    } catch (const EADDBEngineException& e) {
        plainMessage = e.Message();
        EXPECT_EQ(e.Kind(), ekOther);
    }
    EXPECT_TRUE(plainMessage.contains("T_AD_DEFER_U", Qt::CaseInsensitive)) << plainMessage.toStdString();

    std::unique_ptr<EADDBEngineException> failure;
    TADConnection::TLevelFrame frame;
    frame.OpenLevel = true;
    frame.CommitLevel = true;
    try {
        conn.RunLevels({{insert, {7}}, {insert, {7}}}, failure, frame);
        ADD_FAILURE() << "the run came back";
    } catch (const EADDBEngineException& e) {
        EXPECT_EQ(e.Message(), plainMessage);
        EXPECT_EQ(e.Kind(), ekOther);
    }
    EXPECT_FALSE(frame.Committed);
    EXPECT_EQ(conn.TransactionDepth(), 0);
    EXPECT_EQ(pgScalar("SELECT count(*) FROM T_AD_DEFER").toInt(), 0);
    // The session goes on.
    EXPECT_EQ(conn.ExecSQLScalar("SELECT 1").toInt(), 1);
    pgExec("DROP TABLE T_AD_DEFER");
}

}  // namespace
