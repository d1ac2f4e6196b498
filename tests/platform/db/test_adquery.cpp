// TADQuery on the fixture's database: reading, parameters, statements
// without a result, live single-table editing with values read back, cached
// updates and the rewriting step a descendant hooks on open.
#include <gtest/gtest.h>

#include "platform/core/Variants.h"
#include "platform/db/ADQuery.h"
#include "support/PgFixture.h"
#include "support/QtPrinters.h"

#include <QDateTime>

#include <functional>
#include <vector>

using namespace ostrak::test;

namespace {

// Exercises a query component on a small table that is rebuilt before each test, comparing what
// the component holds with what the table really contains. Edits travel from the buffer to the
// table at Post or Delete, or only at ApplyUpdates when updates are cached. The rows helper and
// pgScalar read the table without going through the query, so a wrong buffer cannot hide a wrong
// write. The later tests change the statement's lines or the table's key between openings and
// check that nothing stale is used.
class ADQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const PgConnInfo& info = pgInfo();
        conn.Params()->SetValue("Server", info.host);
        conn.Params()->SetValue("Port", QString::number(info.port));
        conn.Params()->SetValue("Database", info.database);
        conn.Params()->SetValue("User_Name", info.user);
        conn.Open();
        pgExec("DROP TABLE IF EXISTS T_QRY");
        // Recreating the table restarts the serial, so the two rows below get IDs 1 and 2, which
        // the tests rely on.
        pgExec(
            "CREATE TABLE T_QRY (ID serial PRIMARY KEY, CODE char(6) NOT NULL, NAME varchar(40), "
            "STAMP timestamp, CREATED date DEFAULT DATE '2020-01-02')");
        pgExec(
            "INSERT INTO T_QRY (CODE, NAME, STAMP) VALUES ('A', 'Ana', '2024-03-01 23:30:00'), "
            "('B', 'Bruno', NULL)");
        query.SetConnection(&conn);
    }

    // The whole statement becomes one line, so a later Add on SQL() appends a second line to it.
    void setSQL(const QString& sql)
    {
        query.SQL()->Clear();
        query.SQL()->Add(sql);
    }

    // Gives the table as one text, at the start "1:A:Ana,2:B:Bruno". trim removes the blank
    // padding of char(6). The dash stands for a null NAME, because joining a null would make the
    // whole entry null and string_agg would skip that row.
    static QString rows()
    {
        return pgScalar(
                   "SELECT string_agg(ID || ':' || trim(CODE) || ':' || coalesce(NAME, '-'), ',' "
                   "ORDER BY ID) FROM T_QRY")
            .toString();
    }

    TADConnection conn;
    // Declared after conn, so it is destroyed before the connection it uses.
    TADQuery query;
};

TEST_F(ADQueryTest, OpenBuffersRowsWithUpperCaseNamesAndTrimmedChars)
{
    setSQL("select id, code, name, stamp from t_qry");
    query.SQL()->Add("where id >= :pid");
    // The parameter list follows the lines at once, before the query is opened.
    ASSERT_EQ(query.Params().Count(), 1);
    // Names match regardless of case: the statement says :pid.
    query.ParamByName("PID")->SetAsInteger(1);
    query.Open();
    EXPECT_EQ(query.RecordCount(), 2);
    // The statement has no ORDER BY, so the row is looked up rather than assumed to come first.
    ASSERT_TRUE(query.Locate("ID", 1));
    EXPECT_EQ(query.FieldByName("CODE")->AsString(), "A");
    EXPECT_EQ(query.FieldByName("STAMP")->AsDateTime(),
              QDateTimeToDateTime(QDateTime(QDate(2024, 3, 1), QTime(23, 30))));
    EXPECT_TRUE(query.FieldByName("ID")->ProviderFlags().Contains(pfInKey));
    EXPECT_EQ(query.UpdateTableName(), "T_QRY");
    // Changing the lines closes the query and keeps values of names that stay.
    query.SQL()->Add("and id < :pmax");
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(query.ParamByName("PID")->AsInteger(), 1);
    query.ParamByName("PMAX")->SetAsInteger(2);
    query.Open();
    // The conditions are now id >= 1 and id < 2, which leaves only row 1.
    EXPECT_EQ(query.RecordCount(), 1);
}

TEST_F(ADQueryTest, ExecSQLSetsRowsAffectedAndBindsValuesLiterally)
{
    setSQL("UPDATE T_QRY SET NAME = :NAME WHERE ID > :ID");
    // The quote and the semicolon would break or split the statement if the value were pasted into
    // its text.
    query.ParamByName("NAME")->SetAsString("O'Neil; DROP TABLE T_QRY");
    query.ParamByName("ID")->SetAsInteger(0);
    query.ExecSQL();
    EXPECT_EQ(query.RowsAffected(), 2);
    EXPECT_EQ(pgScalar("SELECT count(*) FROM T_QRY WHERE NAME = 'O''Neil; DROP TABLE T_QRY'").toInt(), 2);
    // Two statements in one text are refused as a whole; the count below shows that not even the
    // DELETE ran.
    EXPECT_THROW(query.ExecSQL("DELETE FROM T_QRY; DROP TABLE T_QRY"), EDatabaseError);
    EXPECT_EQ(pgScalar("SELECT count(*) FROM T_QRY").toInt(), 2);
}

TEST_F(ADQueryTest, DateTimeParameterRoundTripsWithoutShift)
{
    // On that day clocks in much of Europe jump from 02:00 to 03:00, so 02:30:15 does not exist
    // there as a local time. A conversion through such a zone would move the value.
    const QDateTime stamp(QDate(2025, 3, 30), QTime(2, 30, 15));  // a DST change day in Europe
    setSQL("UPDATE T_QRY SET STAMP = :STAMP WHERE ID = 1");
    query.ParamByName("STAMP")->SetAsDateTime(QDateTimeToDateTime(stamp));
    query.ExecSQL();
    // The server formats the value itself, so a shift on writing cannot be cancelled out by an
    // opposite shift on reading.
    EXPECT_EQ(pgScalar("SELECT to_char(STAMP, 'YYYY-MM-DD HH24:MI:SS') FROM T_QRY WHERE ID = 1"),
              QVariant("2025-03-30 02:30:15"));
    setSQL("SELECT STAMP FROM T_QRY WHERE STAMP = :STAMP");
    query.ParamByName("STAMP")->SetAsDateTime(QDateTimeToDateTime(stamp));
    query.Open();
    ASSERT_EQ(query.RecordCount(), 1);
    EXPECT_EQ(query.FieldByName("STAMP")->AsDateTime(), QDateTimeToDateTime(stamp));
}

TEST_F(ADQueryTest, LiveInsertEditDeleteWithValuesReadBack)
{
    setSQL("SELECT ID, CODE, NAME, CREATED FROM T_QRY ORDER BY ID");
    query.Open();
    query.Append();
    query.FieldByName("CODE")->SetAsString("C");
    query.FieldByName("NAME")->SetAsString("Carla");
    query.Post();
    // The serial and the default come back with RETURNING.
    const int id = query.FieldByName("ID")->AsInteger();
    // The row is found by its CODE, so the ID read back is compared with the one the server really
    // assigned.
    EXPECT_EQ(id, pgScalar("SELECT ID FROM T_QRY WHERE CODE = 'C'").toInt());
    EXPECT_EQ(query.FieldByName("CREATED")->AsDateTime(), QDateToDateTime(QDate(2020, 1, 2)));
    // Without cached updates, Post has already written the row, so no change is left pending.
    EXPECT_EQ(query.UpdateStatus(), usUnmodified);

    // The cursor still stands on the appended row, so the edit has to move to Bruno first.
    ASSERT_TRUE(query.Locate("ID", 2));
    query.Edit();
    query.FieldByName("NAME")->SetAsString("Bruno B");
    query.Post();
    query.First();
    // With ORDER BY ID, First lands on row 1, so Ana is the row deleted. Bruno and Carla remain,
    // two records in the table and in the buffer.
    query.Delete();
    EXPECT_EQ(rows(), QString("2:B:Bruno B,%1:C:Carla").arg(id));
    EXPECT_EQ(query.RecordCount(), 2);
}

TEST_F(ADQueryTest, RefusedPostRaisesAndStaysInEditing)
{
    setSQL("SELECT ID, CODE FROM T_QRY ORDER BY ID");
    query.Open();
    query.Append();
    // ID 1 is taken, so the primary key refuses the insert.
    query.FieldByName("ID")->SetAsInteger(1);
    query.FieldByName("CODE")->SetAsString("X");
    EXPECT_THROW(query.Post(), EDatabaseError);
    // The entered values stay in the buffer after the failure, until the caller corrects them or
    // calls Cancel, as below.
    EXPECT_EQ(query.State(), dsInsert);
    query.Cancel();
    EXPECT_EQ(query.RecordCount(), 2);
}

TEST_F(ADQueryTest, ReadOnlyAndJoinedResultsRefuseEditing)
{
    struct Case {
        const char* sql;
        bool readOnly;
    };
    // Three separate reasons to refuse: the option is set, the columns come from two tables, or
    // they come from no table. The last two leave ReadOnly off, so the refusal must come from the
    // statement itself.
    const Case cases[] = {
        {"SELECT ID, CODE FROM T_QRY", true},
        {"SELECT Q.ID, N.NSPNAME FROM T_QRY Q CROSS JOIN PG_NAMESPACE N", false},
        {"SELECT 1 AS X", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        query.Close();
        query.UpdateOptions().ReadOnly = c.readOnly;
        setSQL(c.sql);
        query.Open();
        EXPECT_FALSE(query.CanModify());
        EXPECT_THROW(query.Edit(), EDatabaseError);
    }
}

TEST_F(ADQueryTest, CachedUpdatesWaitForApplyUpdates)
{
    query.SetCachedUpdates(true);
    setSQL("SELECT ID, CODE, NAME FROM T_QRY ORDER BY ID");
    query.Open();
    query.Edit();
    query.FieldByName("NAME")->SetAsString("Ana A");
    query.Post();
    query.Append();
    query.FieldByName("ID")->SetAsInteger(2);  // taken: refused on apply
    query.FieldByName("CODE")->SetAsString("D");
    query.Post();
    // Both posts stayed in the buffer; the table still has its first contents.
    EXPECT_EQ(rows(), "1:A:Ana,2:B:Bruno");
    // With -1 there is no limit on errors: the refused insert is counted, and the edit of Ana is
    // still written.
    EXPECT_EQ(query.ApplyUpdates(-1), 1);
    EXPECT_EQ(rows(), "1:A:Ana A,2:B:Bruno");
    // Only the refused insert is still pending; cancelling it brings the buffer back to two
    // records.
    query.CancelUpdates();
    EXPECT_EQ(query.RecordCount(), 2);
}

TEST_F(ADQueryTest, CachedUpdatesOverTheLimitKeepNothingEvenInsideTheCallersTransaction)
{
    // Run once with no transaction open and once inside one the caller began.
    for (bool callerTransaction : {false, true}) {
        SCOPED_TRACE(callerTransaction);
        TADQuery q;
        q.SetConnection(&conn);
        q.SetCachedUpdates(true);
        q.SQL()->Add("SELECT ID, CODE, NAME FROM T_QRY ORDER BY ID");
        q.Open();
        q.Edit();
        q.FieldByName("NAME")->SetAsString("Ana A");
        q.Post();
        q.Append();
        q.FieldByName("ID")->SetAsInteger(2);  // taken: refused on apply
        q.FieldByName("CODE")->SetAsString("D");
        q.Post();
        if (callerTransaction)
            conn.StartTransaction();
        // With a limit of 0, a single error is too many, so the edit of Ana is undone along with
        // the refused insert.
        EXPECT_EQ(q.ApplyUpdates(0), 1);
        // ApplyUpdates must undo its own work without ending the caller's transaction, whose depth
        // stays at 1. The caller's Commit then has nothing of it to save.
        EXPECT_EQ(conn.TransactionDepth(), callerTransaction ? 1 : 0);
        if (callerTransaction)
            conn.Commit();
        // Nothing reached the table and both changes are still pending.
        EXPECT_EQ(rows(), "1:A:Ana,2:B:Bruno");
        q.First();
        // The edit must still be marked as a change, or a second ApplyUpdates would leave it out.
        EXPECT_EQ(q.UpdateStatus(), usModified);
        q.CancelUpdates();
    }
}

// A descendant that applies an access rule to every statement it opens.
class TRestrictedQuery : public TADQuery {
public:
    using TADQuery::TADQuery;
    QString lastRun;

protected:
    // The text is changed in place and the result is what gets opened. Trimming removes the line
    // break that ends the joined lines. The inner statement must return CODE, since the outer
    // condition uses it.
    void PreprocessSQL(QString& sql) override
    {
        sql = QStringLiteral("SELECT * FROM (%1) R WHERE R.CODE <> 'B'").arg(sql.trimmed());
        lastRun = sql;
    }
};

TEST_F(ADQueryTest, DescendantRewritesTheStatementOnOpen)
{
    TRestrictedQuery restricted;
    restricted.SetConnection(&conn);
    restricted.SQL()->Add("SELECT ID, CODE FROM T_QRY");
    restricted.Open();
    EXPECT_EQ(restricted.RecordCount(), 1);
    EXPECT_EQ(restricted.FieldByName("CODE")->AsString(), "A");
    EXPECT_TRUE(restricted.lastRun.startsWith("SELECT * FROM (SELECT ID"));
    // The rewriting works on a copy, so the query's own lines stay as written and a second opening
    // does not wrap them twice.
    EXPECT_EQ(restricted.SQL()->Text().trimmed(), "SELECT ID, CODE FROM T_QRY");
}

// A query that records the text each open runs, unchanged.
class TRecordingQuery : public TADQuery {
public:
    using TADQuery::TADQuery;
    QString lastRun;

protected:
    // Leaves the text alone, so lastRun is exactly the statement that is opened.
    void PreprocessSQL(QString& sql) override { lastRun = sql; }
};

// The query keeps the joined text and the parameter list of its lines from
// their last change: whichever way the lines change, the next open runs
// exactly the current lines, and the parameters follow their names (values
// of names that stay are kept).
TEST_F(ADQueryTest, EachOpenRunsTheCurrentLinesWithTheirParameters)
{
    struct Caso {
        const char* nombre;
        std::function<void(TStringList&)> cambio;
        QStringList parametros;
        int filas;
    };
    // Each case starts from the same two lines with PID set to 1, and gives the parameter names
    // and the row count expected after the change. With a line deleted, the WHERE is gone and both
    // rows return; with "ID > :PID", only row 2 does.
    const std::vector<Caso> casos = {
        {"SetText", [](TStringList& l) { l.SetText("SELECT CODE FROM T_QRY\r\nWHERE ID >= :PID AND ID <= :PMAX"); },
         {"PID", "PMAX"}, 2},
        {"a line replaced", [](TStringList& l) { l.Put(1, "WHERE ID > :PID"); }, {"PID"}, 1},
        {"a line deleted", [](TStringList& l) { l.Delete(1); }, {}, 2},
        {"a line inserted", [](TStringList& l) { l.Insert(2, "OR CODE = :code"); }, {"PID", "code"}, 2},
        {"lines assigned", [](TStringList& l) { l.Assign(QStringList{"SELECT ID", "FROM T_QRY", "WHERE ID = :PID"}); },
         {"PID"}, 1},
        {"cleared and added", [](TStringList& l) {
             l.Clear();
             // Inside quotes, :PID is ordinary text and not a parameter. No row has that name, so
             // none is returned.
             l.Add("SELECT ID FROM T_QRY WHERE NAME = ':PID'");
         },
         {}, 0},
        {"two lines exchanged", [](TStringList& l) {
             l.SetText("WHERE ID = :PID\r\nSELECT ID FROM T_QRY");
             l.Exchange(0, 1);
         },
         {"PID"}, 1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        TRecordingQuery q;
        q.SetConnection(&conn);
        q.SQL()->SetText("SELECT ID FROM T_QRY\r\nWHERE ID = :PID");
        q.ParamByName("PID")->SetAsInteger(1);
        q.Open();
        // The joined text ends every line with a line break, the last one included.
        EXPECT_EQ(q.lastRun, "SELECT ID FROM T_QRY\r\nWHERE ID = :PID\r\n");
        c.cambio(*q.SQL());
        EXPECT_FALSE(q.Active());
        QStringList nombres;
        for (int i = 0; i < q.Params().Count(); ++i)
            nombres << q.Params()[i]->Name();
        // Names keep the spelling of the statement, so "code" stays lower case although
        // FindParam("CODE") finds it below.
        EXPECT_EQ(nombres, c.parametros);
        if (TParam* pid = q.Params().FindParam("PID")) {
            // The value was set before the lines changed, so 1 here shows that it was carried
            // over.
            EXPECT_EQ(pid->AsInteger(), 1);
        }
        // PMAX and CODE appear only through the change and have no value yet, so they need one
        // before opening.
        if (TParam* pmax = q.Params().FindParam("PMAX"))
            pmax->SetAsInteger(2);
        if (TParam* code = q.Params().FindParam("CODE"))
            code->SetAsString("B");
        q.Open();
        EXPECT_EQ(q.lastRun, q.SQL()->Text());
        EXPECT_EQ(q.SQLText(), q.SQL()->Text());
        EXPECT_EQ(q.RecordCount(), c.filas);
    }

    // Lines changed between BeginUpdate and EndUpdate are announced only at
    // the end; an open in between still runs them as they stand.
    TRecordingQuery q;
    q.SetConnection(&conn);
    q.SQL()->SetText("SELECT ID FROM T_QRY WHERE ID = 1");
    // From here the query is not told about changes, so text it kept from the earlier SetText
    // would return one row instead of two.
    q.SQL()->BeginUpdate();
    q.SQL()->SetText("SELECT ID FROM T_QRY");
    q.Open();
    EXPECT_EQ(q.lastRun, "SELECT ID FROM T_QRY\r\n");
    EXPECT_EQ(q.RecordCount(), 2);
    q.SQL()->EndUpdate();
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(q.SQLText(), "SELECT ID FROM T_QRY\r\n");
}

// A live query reopened with the same statement keeps the table's
// description only while the table cannot have changed; after a change of
// the key that leaves the result's columns as they were, it sees the new
// key whichever way the change came.
TEST_F(ADQueryTest, ReopenSeesAKeyChangedSinceTheLastOpen)
{
    // Dropping and adding the key in one statement leaves column names and types untouched, so
    // comparing the result's columns cannot reveal the change.
    const QString cambio = QStringLiteral("ALTER TABLE T_QRY DROP CONSTRAINT t_qry_pkey, ADD PRIMARY KEY (CODE)");
    struct Caso {
        const char* nombre;
        std::function<void()> antes;    // before the first open
        std::function<void()> entre;    // between the open and the reopen
        std::function<void()> despues;  // after the reopen's check
    };
    const std::vector<Caso> casos = {
        {"DDL through the session, in its transaction", [&] { conn.StartTransaction(); },
         [&] { conn.ExecSQL(cambio); }, [&] { conn.Rollback(); }},
        {"another session, no transaction open", [] {}, [&] { pgExec(cambio); }, [] {}},
        {"another session, after a commit", [&] { conn.StartTransaction(); },
         [&] {
             // The open query's SELECT holds a lock on the table until its transaction ends.
             // Without this commit, the ALTER TABLE from the other session would wait for it.
             conn.Commit();
             pgExec(cambio);
             conn.StartTransaction();
         },
         [&] { conn.Rollback(); }},
        {"another session, after the nested level of the open rolled back",
         [&] {
             conn.StartTransaction();
             conn.StartTransaction();
         },
         [&] {
             // Rolling back the inner level releases the table lock taken by the open inside it,
             // so the other session can alter the table while the outer transaction goes on.
             conn.Rollback();
             pgExec(cambio);
         },
         [&] { conn.Rollback(); }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Puts the key back on ID. The first case rolls its change back, while the others leave
        // the key on CODE; both keys bear the default name t_qry_pkey.
        pgExec("ALTER TABLE T_QRY DROP CONSTRAINT IF EXISTS t_qry_pkey");
        pgExec("ALTER TABLE T_QRY ADD PRIMARY KEY (ID)");
        setSQL("SELECT ID, CODE, NAME FROM T_QRY");
        c.antes();
        query.Open();
        EXPECT_TRUE(query.FieldByName("ID")->ProviderFlags().Contains(pfInKey));
        EXPECT_FALSE(query.FieldByName("CODE")->ProviderFlags().Contains(pfInKey));
        query.Close();
        c.entre();
        query.Open();
        // Both columns are checked, because a kept description would still mark ID and adding the
        // new key to the old one would mark both.
        EXPECT_FALSE(query.FieldByName("ID")->ProviderFlags().Contains(pfInKey));
        EXPECT_TRUE(query.FieldByName("CODE")->ProviderFlags().Contains(pfInKey));
        query.Close();
        // Ends a transaction still open, and with it the locks that would block the ALTER TABLE at
        // the start of the next case.
        c.despues();
    }
}

}  // namespace
