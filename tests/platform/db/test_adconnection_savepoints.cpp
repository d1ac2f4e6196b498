// Nested transaction levels of TADConnection whose savepoints travel with
// the next statement: a level per record as an apply uses them, failures
// that must undo only their own level and report the server's error, levels
// that run nothing, and deeper trees.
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

}  // namespace
