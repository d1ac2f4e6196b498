// Statements a TADConnection session keeps prepared: a text is prepared on
// its second run and reused after; the server's own list of prepared
// statements (pg_prepared_statements, read through the same session) is the
// witness. Covered: values and parameter types, rollback, reconnect, DDL run
// through the session and by another one, statements dropped behind the
// layer's back, sessions shared by two components, errors and savepoint
// levels through prepared statements, and the bound on remembered texts.
#include <gtest/gtest.h>

#include "platform/core/Variants.h"
#include "platform/db/ADConnection.h"
#include "support/PgFixture.h"

#include <QSqlQuery>

using namespace ostrak::test;

namespace {

// Checks, against a live PostgreSQL server, when a connection keeps a statement prepared and when
// it must give it up. The first test only classifies texts by keyword and needs no session; the
// others share a fixture that rebuilds one small table. Statements under test go through the
// connection, while setup, outside schema changes and most result checks go through pgExec and
// pgScalar on another session, which sees committed work only. Run counts matter throughout: a
// text has to run twice before a test can expect it on the server, so repeated calls that look
// redundant are not.
TEST(ADStatementClassTest, FirstKeywordDecides)
{
    struct Case {
        const char* sql;
        TADStatementClass expected;
    };
    // Blanks, parentheses and comments, nested ones included, are passed over before the keyword
    // is read, and its case does not matter. SET and DO fall under Schema because a changed
    // search_path or the body of a block can alter what a kept text refers to. A word that is not
    // known lands there too, the cautious side.
    const Case cases[] = {
        {"SELECT 1", TADStatementClass::Planned},
        {"  select * from t", TADStatementClass::Planned},
        {"(SELECT 1) UNION (SELECT 2)", TADStatementClass::Planned},
        {"-- note\nUPDATE t SET a = 1", TADStatementClass::Planned},
        {"/* a /* nested */ comment */ DELETE FROM t", TADStatementClass::Planned},
        {"WITH x AS (SELECT 1) INSERT INTO t SELECT * FROM x", TADStatementClass::Planned},
        {"VALUES (1), (2)", TADStatementClass::Planned},
        {"INSERT INTO t VALUES (1)", TADStatementClass::Planned},
        {"BEGIN ISOLATION LEVEL READ COMMITTED", TADStatementClass::Other},
        {"SAVEPOINT ad_level_1", TADStatementClass::Other},
        {"RELEASE SAVEPOINT ad_level_1", TADStatementClass::Other},
        {"LOCK TABLE t IN SHARE ROW EXCLUSIVE MODE", TADStatementClass::Other},
        {"commit", TADStatementClass::Other},
        {"ALTER TABLE t ADD COLUMN b integer", TADStatementClass::Schema},
        {"/* x */ create table t2 (a int)", TADStatementClass::Schema},
        {"DROP TABLE t", TADStatementClass::Schema},
        {"SET search_path = other", TADStatementClass::Schema},
        {"DO $$ BEGIN END $$", TADStatementClass::Schema},
        {"SELECTED_NAMES", TADStatementClass::Schema},  // not a keyword that plans
        {"DEALLOCATE ALL", TADStatementClass::DropsPrepared},
        {"discard all", TADStatementClass::DropsPrepared},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(ADStatementClass(QString::fromUtf8(c.sql)), c.expected);
    }
}

// GoogleTest builds a new fixture object for each test, so each starts with its own conn and no
// texts remembered from the test before.
class ADPreparedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This only fills in parameters. Nothing opens the session here, so the first statement a
        // test runs opens it, unless the test calls Open itself.
        connect(conn);
        // Dropping first, instead of cleaning up afterwards, lets a test start well even if the
        // one before stopped halfway. PS_OTHER is made by one test only but has to go for all of
        // them.
        pgExec("DROP TABLE IF EXISTS T_PS CASCADE");
        pgExec("DROP SCHEMA IF EXISTS PS_OTHER CASCADE");
        pgExec("CREATE TABLE T_PS (ID integer PRIMARY KEY, NAME varchar(20))");
        pgExec("INSERT INTO T_PS VALUES (1, 'uno'), (2, 'dos'), (3, 'tres')");
    }

    static void connect(TADConnection& c)
    {
        const PgConnInfo& info = pgInfo();
        c.Params()->SetValue("Server", info.host);
        c.Params()->SetValue("Port", QString::number(info.port));
        c.Params()->SetValue("Database", info.database);
        c.Params()->SetValue("User_Name", info.user);
    }

    // How many statements the session holds prepared under that text as
    // the server received it ($n placeholders).
    static int preparedCount(TADConnection& c, const QString& sentText)
    {
        // The view lists only the statements of the session that reads it, so the query has to go
        // through c. The text is compared exactly, and one text kept for two sets of parameter
        // types counts as 2. This query is itself prepared once it repeats, but its own text
        // differs from the one asked for.
        return c
            .ExecSQLScalar("SELECT count(*) FROM pg_prepared_statements WHERE statement = :TEXT", {sentText})
            .toInt();
    }

    // Every statement of this layer the session holds prepared.
    static int preparedTotal(TADConnection& c)
    {
        // The server receives \_ here, which LIKE takes as a plain underscore; a bare _ would
        // match any character.
        return c.ExecSQLScalar("SELECT count(*) FROM pg_prepared_statements WHERE name LIKE 'ad\\_stmt\\_%'")
            .toInt();
    }

    static QStringList columnNames(const TADRowSet& rows)
    {
        QStringList names;
        for (const TADColumnDesc& c : rows.Columns)
            names << c.Name;
        return names;
    }

    TADConnection conn;
    const QString byId = QStringLiteral("SELECT NAME FROM T_PS WHERE ID = :ID");
    // Has to match byId character for character once :ID has become $1; a stray space would make
    // preparedCount return 0.
    const QString byIdSent = QStringLiteral("SELECT NAME FROM T_PS WHERE ID = $1");
    // The star is the point: the result columns follow the table, so a schema change makes a
    // statement prepared earlier unfit.
    const QString allById = QStringLiteral("SELECT * FROM T_PS WHERE ID = :ID");
    const QString insert = QStringLiteral("INSERT INTO T_PS (ID, NAME) VALUES (:ID, :NAME)");
    const QString insertSent = QStringLiteral("INSERT INTO T_PS (ID, NAME) VALUES ($1, $2)");
};

TEST_F(ADPreparedTest, PreparedOnTheSecondRunAndReusedWithFreshValues)
{
    struct Case {
        int id;
        const char* name;
        int preparedAfter;
    };
    // The rows depend on their order: the first run leaves nothing prepared, the second makes it
    // 1, and later runs reuse it. No row has ID 4, so the scalar comes back empty and reads as an
    // empty string.
    const Case cases[] = {{1, "uno", 0}, {2, "dos", 1}, {3, "tres", 1}, {1, "uno", 1}, {4, "", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(VarToStr(conn.ExecSQLScalar(byId, {c.id})), QString::fromUtf8(c.name));
        EXPECT_EQ(preparedCount(conn, byIdSent), c.preparedAfter);
    }
    // Writes go the same way.
    for (int id = 10; id < 14; ++id)
        EXPECT_EQ(conn.ExecSQL(insert, {id, QStringLiteral("n%1").arg(id)}), 1);
    EXPECT_EQ(preparedCount(conn, insertSent), 1);
    EXPECT_EQ(pgScalar("SELECT string_agg(NAME, ',' ORDER BY ID) FROM T_PS WHERE ID >= 10").toString(),
              "n10,n11,n12,n13");
}

TEST_F(ADPreparedTest, EachSetOfParameterTypesIsItsOwnStatement)
{
    // Null and texts go untyped, an integer as int4: two statements, and
    // each value reads back as it went in.
    const QString sql = QStringLiteral("SELECT CAST(:V AS text)");
    struct Case {
        QVariant value;
        QVariant expected;
    };
    // The untyped set comes up four times and the integer set twice, so each gets the second run
    // it needs. Mixing them matters: a statement prepared for int4 could not take 'abc'.
    const Case cases[] = {
        {Null(), Null()},
        {QVariant(5), QVariant(QStringLiteral("5"))},
        {QVariant(QStringLiteral("abc")), QVariant(QStringLiteral("abc"))},
        {QVariant(7), QVariant(QStringLiteral("7"))},
        {QVariant(QStringLiteral("x y")), QVariant(QStringLiteral("x y"))},
        {Null(), Null()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VarToStr(c.value).toStdString());
        const QVariant got = conn.ExecSQLScalar(sql, {c.value});
        EXPECT_EQ(VarIsNull(got), VarIsNull(c.expected));
        if (!VarIsNull(c.expected)) {
            EXPECT_EQ(got, c.expected);
        }
    }
    EXPECT_EQ(preparedCount(conn, "SELECT CAST($1 AS text)"), 2);
}

TEST_F(ADPreparedTest, OutlivesARollbackAndEndsWithTheSession)
{
    conn.StartTransaction();
    conn.ExecSQL(insert, {20, QStringLiteral("a")});
    conn.ExecSQL(insert, {21, QStringLiteral("b")});
    EXPECT_EQ(preparedCount(conn, insertSent), 1);
    // PostgreSQL does not undo a prepared statement along with the transaction that made it: rows
    // 20 and 21 go, the statement stays.
    conn.Rollback();
    EXPECT_EQ(pgScalar("SELECT count(*) FROM T_PS WHERE ID >= 20").toInt(), 0);

    EXPECT_EQ(preparedCount(conn, insertSent), 1);
    EXPECT_EQ(conn.ExecSQL(insert, {20, QStringLiteral("a")}), 1);
    EXPECT_EQ(preparedCount(conn, insertSent), 1);

    // A new session starts with nothing prepared and prepares again.
    conn.Close();
    conn.Open();
    // What the layer remembers has to go with the old session; otherwise it would call a statement
    // the new session never had.
    EXPECT_EQ(preparedCount(conn, insertSent), 0);
    EXPECT_EQ(conn.ExecSQL(insert, {21, QStringLiteral("b")}), 1);
    EXPECT_EQ(conn.ExecSQL(insert, {22, QStringLiteral("c")}), 1);
    EXPECT_EQ(preparedCount(conn, insertSent), 1);
    EXPECT_EQ(pgScalar("SELECT string_agg(NAME, ',' ORDER BY ID) FROM T_PS WHERE ID >= 20").toString(),
              "a,b,c");
}

TEST_F(ADPreparedTest, SchemaChangesThroughTheSessionReprepareInsideATransaction)
{
    pgExec("CREATE SCHEMA PS_OTHER");
    // Same table name, other columns: only the search_path decides which of the two the
    // unqualified T_PS means.
    pgExec("CREATE TABLE PS_OTHER.T_PS (ID integer, CODE integer, WHEN_AT date)");
    pgExec("INSERT INTO PS_OTHER.T_PS VALUES (1, 9, DATE '2024-05-06')");
    struct Case {
        QStringList statements;
        QString columns;
    };
    // Each case changes what the star yields in its own way: a column added, a type changed, the
    // table replaced, the name resolved elsewhere. The replaced table gets its own row with ID 1,
    // because the check below expects exactly one.
    const Case cases[] = {
        {{"ALTER TABLE T_PS ADD COLUMN EXTRA integer DEFAULT 7"},
         "ID ftInteger, NAME ftString, EXTRA ftInteger"},
        {{"/* widen */ ALTER TABLE T_PS ALTER COLUMN NAME TYPE text"}, "ID ftInteger, NAME ftMemo"},
        {{"DROP TABLE T_PS", "CREATE TABLE T_PS (ID integer, LABEL bigint)",
          "INSERT INTO T_PS VALUES (1, 5)"},
         "ID ftInteger, LABEL ftLargeint"},
        {{"SET search_path = ps_other, public"}, "ID ftInteger, CODE ftInteger, WHEN_AT ftDate"},
    };
    // Types are part of the shape because widening NAME to text leaves the column names as they
    // were.
    auto shape = [](const TADRowSet& rows) {
        QStringList cols;
        for (const TADColumnDesc& c : rows.Columns)
            cols << c.Name + QLatin1Char(' ') + FieldTypeName(c.DataType);
        return cols.join(QStringLiteral(", "));
    };
    const QString original = QStringLiteral("ID ftInteger, NAME ftString");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statements.join("; ").toStdString());
        EXPECT_EQ(shape(conn.OpenSQL(allById, {1})), original);
        EXPECT_EQ(shape(conn.OpenSQL(allById, {1})), original);  // now prepared
        // Inside a transaction an error from a stale statement would abort everything, leaving no
        // chance to run it again. The layer therefore has to act on the DDL when it passes
        // through, before the next use.
        conn.StartTransaction();
        for (const QString& sql : c.statements)
            conn.ExecSQL(sql);
        const TADRowSet rows = conn.OpenSQL(allById, {1});
        EXPECT_EQ(shape(rows), c.columns);
        ASSERT_EQ(rows.Rows.size(), 1);
        EXPECT_EQ(rows.Rows[0][0].toInt(), 1);
        // The rollback takes back the DDL, and the SET as well. The statement made for the changed
        // columns is now the stale one, and the next line checks that the old shape returns
        // without an error.
        conn.Rollback();
        EXPECT_EQ(shape(conn.OpenSQL(allById, {1})), original);
    }
}

TEST_F(ADPreparedTest, AnotherSessionsSchemaChangeOutsideATransactionRunsTheStatementAgain)
{
    EXPECT_EQ(conn.OpenSQL(allById, {2}).Columns.size(), 2);
    EXPECT_EQ(conn.OpenSQL(allById, {2}).Columns.size(), 2);
    pgExec("ALTER TABLE T_PS ADD COLUMN EXTRA varchar(5) DEFAULT 'e'");
    // The server refuses the stale statement because its result columns changed. No transaction is
    // open, so nothing is lost by running the text again, and the caller sees only the new
    // columns.
    const TADRowSet rows = conn.OpenSQL(allById, {2});
    EXPECT_EQ(columnNames(rows), QStringList({"ID", "NAME", "EXTRA"}));
    ASSERT_EQ(rows.Rows.size(), 1);
    EXPECT_EQ(rows.Rows[0][2].toString(), "e");
    // The stale statement is dropped on the server, the fresh one kept.
    conn.ExecSQL("SELECT 1");
    // Both statements have the same text, so a stale one left behind would make this 2.
    EXPECT_EQ(preparedCount(conn, "SELECT * FROM T_PS WHERE ID = $1"), 1);
}

TEST_F(ADPreparedTest, AnotherSessionsSchemaChangeInsideATransactionFailsOnceThenPreparesAfresh)
{
    conn.OpenSQL(allById, {2});
    conn.OpenSQL(allById, {2});
    conn.StartTransaction();
    // The open transaction has not touched T_PS yet. Had it read the table, it would hold a lock
    // that ALTER TABLE waits for, and the test would hang here.
    pgExec("ALTER TABLE T_PS ADD COLUMN EXTRA integer DEFAULT 3");
    try {
        conn.OpenSQL(allById, {2});
        ADD_FAILURE() << "a statement prepared for other columns ran";
    } catch (const EADDBEngineException& e) {
        // PostgreSQL's answer when a prepared statement's result columns have changed. The
        // transaction is aborted by then, so the error has to reach the caller.
        EXPECT_EQ(e.SQLState(), "0A000");
        // The exception carries the caller's text with :ID, not the $1 form that was sent.
        EXPECT_EQ(e.SQL(), allById);
    }
    conn.Rollback();
    const TADRowSet rows = conn.OpenSQL(allById, {2});
    EXPECT_EQ(columnNames(rows), QStringList({"ID", "NAME", "EXTRA"}));
    ASSERT_EQ(rows.Rows.size(), 1);
    EXPECT_EQ(rows.Rows[0][2].toInt(), 3);
}

TEST_F(ADPreparedTest, StatementsDroppedBehindTheLayerAreMadeAgain)
{
    // Through the session itself: the layer knows they are gone.
    conn.ExecSQLScalar(byId, {1});
    conn.ExecSQLScalar(byId, {1});
    // Classed as DropsPrepared, so the layer forgets its statements as the text goes through. Two
    // more runs then bring byId back.
    conn.ExecSQL("DEALLOCATE ALL");
    EXPECT_EQ(VarToStr(conn.ExecSQLScalar(byId, {2})), "dos");
    EXPECT_EQ(VarToStr(conn.ExecSQLScalar(byId, {3})), "tres");
    EXPECT_EQ(preparedCount(conn, byIdSent), 1);

    // Through the QtSql connection under it: the layer finds out on use.
    QSqlQuery q(conn.Database());
    // This goes around ExecSQL, so the layer still believes byId is prepared. The next use names a
    // statement the server no longer has and must still return its value.
    ASSERT_TRUE(q.exec("DEALLOCATE ALL"));
    EXPECT_EQ(preparedCount(conn, byIdSent), 0);
    EXPECT_EQ(VarToStr(conn.ExecSQLScalar(byId, {1})), "uno");
    EXPECT_EQ(VarToStr(conn.ExecSQLScalar(byId, {2})), "dos");
    EXPECT_EQ(preparedCount(conn, byIdSent), 1);
}

TEST_F(ADPreparedTest, ComponentsSharingASessionShareItsStatements)
{
    TADConnection library;
    conn.Open();
    // Needs conn open, since the handle belongs to a live session, and comes before library.Open
    // so that library joins that session.
    library.SetSharedCliHandle(conn.CliHandle());
    library.Open();

    EXPECT_EQ(VarToStr(conn.ExecSQLScalar(byId, {1})), "uno");
    EXPECT_EQ(VarToStr(library.ExecSQLScalar(byId, {2})), "dos");  // second run of the session
    EXPECT_EQ(VarToStr(conn.ExecSQLScalar(byId, {3})), "tres");
    // Read through library although conn ran the text as well: one session, one list.
    EXPECT_EQ(preparedCount(library, byIdSent), 1);

    // One component's DDL is the other's too.
    library.OpenSQL(allById, {1});
    library.OpenSQL(allById, {1});
    // The transaction belongs to the session, so conn's ALTER runs inside it, and library sees the
    // new column before anything is committed.
    library.StartTransaction();
    conn.ExecSQL("ALTER TABLE T_PS ADD COLUMN EXTRA integer DEFAULT 4");
    EXPECT_EQ(columnNames(library.OpenSQL(allById, {1})), QStringList({"ID", "NAME", "EXTRA"}));
    library.Commit();

    // The last one to close ends the session; the other carries on.
    library.Close();
    EXPECT_EQ(VarToStr(conn.ExecSQLScalar(byId, {1})), "uno");
}

TEST_F(ADPreparedTest, ServerErrorsKeepTheirKindsAndNothingOfARefusedTextRuns)
{
    // Three rounds take each text past its second run, so errors are checked both before and after
    // preparing would start.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        try {
            conn.ExecSQL(insert, {1, QStringLiteral("again")});
            ADD_FAILURE() << "duplicate key accepted";
        } catch (const EADDBEngineException& e) {
            EXPECT_EQ(e.Kind(), ekUKViolated);
            // The server folds the unquoted name to t_ps_pkey; ObjName gives it in upper case.
            EXPECT_EQ(e.ObjName(), "T_PS_PKEY");
            EXPECT_EQ(e.SQL(), insert);
        }
        // With a parameter the text goes as one statement, and the server refuses two in one at
        // parsing. The DELETE in front therefore does not run either, which the final check
        // confirms: uno is still there.
        const QString twoStatements = QStringLiteral("DELETE FROM T_PS WHERE ID = :ID; DROP TABLE T_PS");
        EXPECT_THROW(conn.ExecSQL(twoStatements, {1}), EADDBEngineException);
        EXPECT_THROW(conn.OpenSQL("SELECT NOPE FROM T_PS WHERE ID = :ID", {1}), EADDBEngineException);
    }
    EXPECT_EQ(pgScalar("SELECT string_agg(NAME, ',' ORDER BY ID) FROM T_PS").toString(), "uno,dos,tres");
}

TEST_F(ADPreparedTest, SavepointLevelsAroundPreparedStatements)
{
    // An apply's pattern: a level per record, the same statement each time,
    // prepared in the round trip of its savepoint; refused records undo only
    // their own level.
    struct Case {
        int id;
        const char* state;  // empty: must succeed
    };
    // IDs 1 and 2 come from SetUp, and the second 30 repeats the first row of this list. The
    // second run of the text, the one that prepares it, is also the first refused one, so the
    // statement has to outlive the undoing of its level.
    const Case cases[] = {{30, ""}, {1, "23505"}, {31, ""}, {2, "23505"}, {32, ""}, {30, "23505"}, {33, ""}};
    conn.StartTransaction();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        conn.StartTransaction();
        try {
            conn.ExecSQL(insert, {c.id, QStringLiteral("r%1").arg(c.id)});
            // Reached only if the insert ran, so a row that should have been refused fails here.
            EXPECT_STREQ(c.state, "");
            conn.Commit();
        } catch (const EADDBEngineException& e) {
            EXPECT_EQ(e.SQLState(), c.state);
            EXPECT_EQ(e.SQL(), insert);
            // Goes back to the savepoint only. Without it the outer transaction would stay aborted
            // and refuse the records that follow.
            conn.Rollback();
        }
    }
    conn.Commit();
    EXPECT_EQ(pgScalar("SELECT string_agg(CAST(ID AS text), ',' ORDER BY ID) FROM T_PS").toString(),
              "1,2,3,30,31,32,33");
    EXPECT_EQ(preparedCount(conn, insertSent), 1);
}

TEST_F(ADPreparedTest, RemembersABoundedNumberOfTexts)
{
    // The number is part of the text, which makes 300 different texts, each run twice so that it
    // gets prepared. For i = 17 the answers are 17 and 18.
    for (int i = 0; i < 300; ++i)
        for (int run = 0; run < 2; ++run)
            ASSERT_EQ(conn.ExecSQLScalar(QStringLiteral("SELECT %1 + :N").arg(i), {run}).toInt(), i + run);
    conn.ExecSQL("SELECT 1");  // carries the drops of the texts forgotten last
    const int total = preparedTotal(conn);
    // The upper limit shows that old texts are let go, as 300 would remain otherwise. The lower
    // one shows that reaching the bound does not empty the whole store.
    EXPECT_GT(total, 200);
    EXPECT_LE(total, 256);
    // A text forgotten long ago still runs, and is prepared again.
    EXPECT_EQ(conn.ExecSQLScalar("SELECT 0 + :N", {5}).toInt(), 5);
    // The text for 0 was the first of the 300 and so long forgotten. It counts as new, and this
    // second run prepares it.
    EXPECT_EQ(conn.ExecSQLScalar("SELECT 0 + :N", {6}).toInt(), 6);
    EXPECT_EQ(preparedCount(conn, "SELECT 0 + $1"), 1);
}

}  // namespace
