// Nested transaction levels of TADConnection whose savepoints travel with
// the next statement: a level per record as an apply uses them, failures
// that must undo only their own level and report the server's error, levels
// that run nothing, and deeper trees; runs of levels sent together
// (RunLevels), many to a round trip.
#include <gtest/gtest.h>

#include "platform/db/ADConnection.h"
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

}  // namespace
