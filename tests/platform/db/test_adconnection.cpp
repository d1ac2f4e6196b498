// TADConnection against the real PostgreSQL fixture: connecting and its
// events, binding by name, one statement per call, error kinds,
// transactions, the shared session, type mapping and map rules.
#include <gtest/gtest.h>

#include "platform/core/Variants.h"
#include "platform/db/ADConnection.h"
#include "support/PgFixture.h"

#include <QStringList>

#include <ctime>

using namespace ostrak::test;

namespace {

// Fills in the address of the fixture's server without connecting. Tests that need a bad or
// different value overwrite it afterwards.
void configure(TADConnection& c)
{
    const PgConnInfo& info = pgInfo();
    c.Params()->SetValue("Server", info.host);
    c.Params()->SetValue("Port", QString::number(info.port));
    c.Params()->SetValue("Database", info.database);
    c.Params()->SetValue("User_Name", info.user);
}

// Two sessions are at work: conn, which is under test, and the fixture's own behind pgExec and
// pgScalar. Results are checked through the second one, so uncommitted work in conn does not show
// there. GoogleTest builds a new object for each test, so options, events and open transactions do
// not carry over, and SetUp makes T_AD anew.
class ADConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        configure(conn);
        pgExec("DROP TABLE IF EXISTS T_AD CASCADE");
        pgExec(
            "CREATE TABLE T_AD (ID integer PRIMARY KEY, NAME varchar(60), CODE char(8), "
            "STAMP timestamp, DAY date, DATA bytea)");
    }

    // Counts rows from another session, which sees committed work only.
    int committedRows() { return pgScalar("SELECT count(*) FROM T_AD").toInt(); }

    TADConnection conn;
};

// ---- connecting ----

TEST_F(ADConnectionTest, ConnectAndDisconnectFireTheirEventsInOrder)
{
    // Each entry records Connected() at the moment of the event, as 0 or 1. The Before events
    // still see the old state and the After events the new one.
    QStringList events;
    conn.BeforeConnect = [&](TComponent* s) {
        events << QString("BeforeConnect:%1").arg(conn.Connected());
        EXPECT_EQ(s, &conn);
    };
    conn.AfterConnect = [&](TComponent*) { events << QString("AfterConnect:%1").arg(conn.Connected()); };
    conn.BeforeDisconnect = [&](TComponent*) {
        events << QString("BeforeDisconnect:%1").arg(conn.Connected());
    };
    conn.AfterDisconnect = [&](TComponent*) {
        events << QString("AfterDisconnect:%1").arg(conn.Connected());
    };

    conn.SetConnected(true);
    conn.SetConnected(true);  // already connected: nothing fires again
    conn.Close();
    conn.Close();

    EXPECT_EQ(events,
              QStringList({"BeforeConnect:0", "AfterConnect:1", "BeforeDisconnect:1", "AfterDisconnect:0"}));
}

TEST_F(ADConnectionTest, FailedConnectRaisesTheKindAndLeavesTheComponentClosed)
{
    struct Case {
        const char* param;
        const char* value;
        TADCommandExceptionKind kind;
        const char* obj;
    };
    // Each case spoils one parameter of a working set. The object name is the rejected user or
    // database in upper case; a port where no server answers has no object to name.
    const Case cases[] = {
        {"User_Name", "nobody_here", ekUserPwdInvalid, "NOBODY_HERE"},
        {"Database", "no_such_db", ekObjNotExists, "NO_SUCH_DB"},
        {"Port", "1", ekServerGone, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        TADConnection bad;
        configure(bad);
        bad.Params()->SetValue(c.param, c.value);
        bool after = false;
        // AfterConnect stands for success, so a failed Open must not fire it.
        bad.AfterConnect = [&](TComponent*) { after = true; };
        try {
            bad.Open();
            ADD_FAILURE() << "connected";
        } catch (const EADDBEngineException& e) {
            EXPECT_EQ(e.Kind(), c.kind) << e.Message().toStdString();
            EXPECT_EQ(e.ObjName(), QString(c.obj));
            EXPECT_FALSE(e.Message().isEmpty());
            EXPECT_TRUE(e.InheritsFrom("EDatabaseError"));
            // InheritsFrom goes by name, and the exception answers to this name as well as to
            // EDatabaseError, so handlers that test for either will recognise it.
            EXPECT_TRUE(e.InheritsFrom("EFDDBEngineException"));
        }
        EXPECT_FALSE(bad.Connected());
        EXPECT_FALSE(after);
    }
}

TEST_F(ADConnectionTest, OnlyThePostgreSQLDriverConnects)
{
    // Setting another driver is accepted and stored in Params as DriverID. The refusal comes only
    // at Open, with a message that names the driver.
    for (const char* driver : {"MSSQL", "ORA", "ODBC"}) {
        SCOPED_TRACE(driver);
        TADConnection other;
        configure(other);
        other.SetDriverName(driver);
        EXPECT_EQ(other.Params()->Values("DriverID"), driver);
        try {
            other.Open();
            ADD_FAILURE() << "connected";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(driver) || e.Message().contains(QString(driver).toUpper()))
                << e.Message().toStdString();
        }
        EXPECT_FALSE(other.Connected());
    }
    TADConnection pg;
    configure(pg);
    // The same link the other way round: DriverName reads what was put into DriverID.
    pg.Params()->SetValue("DriverID", "PG");
    EXPECT_EQ(pg.DriverName(), "PG");
    pg.Open();
    EXPECT_TRUE(pg.Connected());
}

TEST_F(ADConnectionTest, AStoredConnectedTakesEffectOnceLoaded)
{
    TADConnection c;
    c.BeginLoading();
    // During loading, Connected is only remembered. Here it arrives before the server parameters,
    // so connecting at once would use an incomplete set; EndLoading connects when they are in
    // place.
    c.SetPropValue("Connected", true);
    configure(c);
    EXPECT_FALSE(c.Connected());
    c.EndLoading();
    EXPECT_TRUE(c.Connected());
}

TEST_F(ADConnectionTest, LoginPromptLetsTheHostFillInTheUser)
{
    TADConnection c;
    configure(c);
    // With no user set, the name can only come from OnLogin, which receives the parameters before
    // the connection is made. current_user then shows that the server got that name.
    c.Params()->SetValue("User_Name", "");
    c.SetLoginPrompt(true);
    c.OnLogin = [](TADConnection*, TStrings* params) { params->SetValue("User_Name", pgInfo().user); };
    c.Open();
    EXPECT_EQ(VarToStr(c.ExecSQLScalar("SELECT current_user")), pgInfo().user);
}

TEST_F(ADConnectionTest, AStatementConnectsOnFirstUse)
{
    // SetUp configures conn but does not open it, so the statement below has to connect by itself.
    // The connection stays open afterwards.
    EXPECT_FALSE(conn.Connected());
    EXPECT_EQ(VarToInt(conn.ExecSQLScalar("SELECT 41 + 1")), 42);
    EXPECT_TRUE(conn.Connected());
}

// ---- statements and parameters ----

TEST_F(ADConnectionTest, ValuesAreBoundNeverSpliced)
{
    // Pasted into the statement, the quote would end the literal and the rest would run as SQL. As
    // a bound value it is stored letter for letter, and the table is still there to be read.
    const QString evil = "O'Neil; DROP TABLE T_AD; --";
    EXPECT_EQ(conn.ExecSQL("INSERT INTO T_AD (ID, NAME) VALUES (:ID, :NAME)", {1, evil}), 1);
    EXPECT_EQ(pgScalar("SELECT NAME FROM T_AD WHERE ID = 1").toString(), evil);
    EXPECT_EQ(committedRows(), 1);
}

TEST_F(ADConnectionTest, EachDistinctNameIsOneValueInOrderOfFirstAppearance)
{
    // :B appears first and takes 7, so :A takes "n", whatever their alphabetical order. The second
    // :B reuses 7 and needs no value of its own; ::text is a cast and ':x' is quoted text. The
    // result is n-7:x.
    conn.ExecSQL("INSERT INTO T_AD (ID, NAME) VALUES (:B, :A || '-' || :B::text || ':x')", {7, "n"});
    EXPECT_EQ(pgScalar("SELECT NAME FROM T_AD WHERE ID = 7").toString(), "n-7:x");
}

TEST_F(ADConnectionTest, NamedParamsBindByNameWithoutCase)
{
    TParams params;
    // The parameters are made in another order and case than the statement uses them. The query
    // below reuses the set although it has no :NAME, so a parameter without a marker does no harm.
    params.CreateParam(ftString, "name", ptInput)->SetAsString("ANA");
    params.CreateParam(ftInteger, "Id", ptInput)->SetAsInteger(3);
    EXPECT_EQ(conn.ExecSQL("INSERT INTO T_AD (ID, NAME) VALUES (:ID, :NAME)", params), 1);
    const TADRowSet rows = conn.OpenSQL("SELECT NAME FROM T_AD WHERE ID = :ID", params);
    ASSERT_EQ(rows.Rows.size(), 1);
    EXPECT_EQ(rows.Rows[0][0].toString(), "ANA");

    // A marker with no matching parameter raises instead of being bound as null, and the row
    // stays.
    TParams missing;
    EXPECT_THROW(conn.ExecSQL("DELETE FROM T_AD WHERE ID = :ID", missing), EDatabaseError);
    EXPECT_EQ(committedRows(), 1);
}

TEST_F(ADConnectionTest, AWrongNumberOfValuesRunsNothing)
{
    // One value too few and one too many are both refused before anything reaches the table.
    EXPECT_THROW(conn.ExecSQL("INSERT INTO T_AD (ID, NAME) VALUES (:ID, :NAME)", {1}), EDatabaseError);
    EXPECT_THROW(conn.ExecSQL("INSERT INTO T_AD (ID, NAME) VALUES (:ID, 'x')", {1, 2}), EDatabaseError);
    EXPECT_EQ(committedRows(), 0);
}

TEST_F(ADConnectionTest, ASecondStatementIsRefusedAndNothingRuns)
{
    // The first statement is valid by itself, so a count of 0 shows that it was not run before the
    // second was refused.
    const char* texts[] = {
        "INSERT INTO T_AD (ID) VALUES (1); DROP TABLE T_AD",
        "INSERT INTO T_AD (ID) VALUES (1); INSERT INTO T_AD (ID) VALUES (2)",
    };
    for (const char* sql : texts) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(conn.ExecSQL(sql), EADDBEngineException);
    }
    // The same rule holds when the statement carries values.
    EXPECT_THROW(conn.ExecSQL("DELETE FROM T_AD WHERE ID = :ID; DROP TABLE T_AD", {1}), EADDBEngineException);
    EXPECT_EQ(committedRows(), 0);
    // PostgreSQL folds unquoted names to lower case, so the table is listed as t_ad.
    EXPECT_EQ(pgScalar("SELECT count(*) FROM pg_class WHERE relname = 't_ad'").toInt(), 1);
}

TEST_F(ADConnectionTest, OneStatementMayEndInASemicolonOrHoldOneInText)
{
    // Four semicolons that start no second statement: one in a literal, one at the very end, one
    // in a comment, and one inside the bound value "c;d".
    const char* texts[] = {
        "INSERT INTO T_AD (ID, NAME) VALUES (1, 'a;b');",
        "INSERT INTO T_AD (ID, NAME) VALUES (2, :N) -- ; DROP TABLE T_AD",
    };
    EXPECT_EQ(conn.ExecSQL(texts[0]), 1);
    EXPECT_EQ(conn.ExecSQL(texts[1], {"c;d"}), 1);
    EXPECT_EQ(committedRows(), 2);
}

TEST_F(ADConnectionTest, ParametersInsideLiteralsCommentsAndCastsAreText)
{
    // Only :P is a marker, and one value is passed. If the name in the literal, the one in the
    // comment or the ::varchar cast were counted too, the number of values would be wrong and the
    // statement refused.
    const TADRowSet rows =
        conn.OpenSQL("SELECT ':NOT_A' AS A, CAST(:P AS text)::varchar AS B -- :NOR_THIS\n", {"v"});
    ASSERT_EQ(rows.Rows.size(), 1);
    EXPECT_EQ(rows.Rows[0][0].toString(), ":NOT_A");
    EXPECT_EQ(rows.Rows[0][1].toString(), "v");
}

TEST_F(ADConnectionTest, NullAndEmptyBindAsNull)
{
    // Null and Empty are told apart in memory but not in the database: both are stored as SQL
    // NULL, and both come back as Null.
    conn.ExecSQL("INSERT INTO T_AD (ID, NAME, STAMP) VALUES (:ID, :N, :S)", {1, Null(), QVariant()});
    const TADRowSet rows = conn.OpenSQL("SELECT NAME, STAMP FROM T_AD");
    EXPECT_TRUE(VarIsNull(rows.Rows[0][0]));
    EXPECT_TRUE(VarIsNull(rows.Rows[0][1]));
}

TEST_F(ADConnectionTest, BinaryValuesRoundTrip)
{
    // The length is given because the first byte is zero and would end a C string. The other bytes
    // are hard for a text path as well: FF is not valid UTF-8, and the quote and the backslash
    // have a meaning in SQL.
    const QByteArray bytes("\x00\x01\xff'\\x", 6);
    conn.ExecSQL("INSERT INTO T_AD (ID, DATA) VALUES (1, :D)", {bytes});
    const QVariant back = conn.ExecSQLScalar("SELECT DATA FROM T_AD WHERE ID = 1");
    EXPECT_EQ(back.typeId(), QMetaType::QByteArray);
    EXPECT_EQ(back.toByteArray(), bytes);
}

// ---- dates ----

TEST_F(ADConnectionTest, ADateTimeRoundTripsWithoutShift)
{
    // A zone away from the server's UTC session: a local time converted to
    // UTC anywhere on the way would come back five hours off.
    const QByteArray oldTz = qgetenv("TZ");
    // tzset makes the C library take up the changed variable; the end of the test does the same
    // when it puts the old zone back.
    qputenv("TZ", "America/Bogota");
    tzset();
    const QDate day(2024, 3, 10);
    // Bogotá is five hours behind UTC, so a conversion would turn 02:30:15.123 into 07:30:15.123.
    // The milliseconds have to survive as well.
    const QTime time(2, 30, 15, 123);
    // The column has no zone, so a UTC value and a local value with the same clock reading must be
    // stored alike.
    for (Qt::TimeSpec spec : {Qt::UTC, Qt::LocalTime}) {
        SCOPED_TRACE(int(spec));
        pgExec("DELETE FROM T_AD");
        const QDateTime stamp(day, time, spec);
        conn.ExecSQL("INSERT INTO T_AD (ID, STAMP, DAY) VALUES (1, :S, :D)", {stamp, day});
        // The server formats the stored value itself, so a shift on writing cannot be cancelled
        // out by an opposite shift on reading.
        EXPECT_EQ(pgScalar("SELECT to_char(STAMP, 'YYYY-MM-DD HH24:MI:SS.MS') FROM T_AD").toString(),
                  "2024-03-10 02:30:15.123");
        // The value is bound once more as a filter; the row is found only if it equals the stored
        // value to the millisecond.
        const TADRowSet rows = conn.OpenSQL("SELECT STAMP, DAY FROM T_AD WHERE STAMP = :S", {stamp});
        ASSERT_EQ(rows.Rows.size(), 1);
        const QDateTime back = rows.Rows[0][0].toDateTime();
        // Date and time are compared apart, since QDateTime equality compares moments in time and
        // would bring the zone back in.
        EXPECT_EQ(back.date(), day);
        EXPECT_EQ(back.time(), time);
        EXPECT_EQ(rows.Rows[0][1].toDate(), day);
    }
    // A variable that was not set differs from an empty one, so it is removed and not set to
    // nothing.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}

TEST_F(ADConnectionTest, DatesBindAsDatesAndDateTimesAsTimestamps)
{
    TParams params;
    params.CreateParam(ftDate, "D", ptInput)->SetAsDate(EncodeDate(2023, 12, 31));
    // The addition depends on the bound type: PostgreSQL adds an integer to a date as days, giving
    // 1 January 2024, but has no such operator for a timestamp.
    const TADRowSet typed = conn.OpenSQL("SELECT pg_typeof(:D)::text, :D + 1", params);
    EXPECT_EQ(typed.Rows[0][0].toString(), "date");
    EXPECT_EQ(typed.Rows[0][1].toDate(), QDate(2024, 1, 1));

    // The type must be the one without a zone, or the server would shift the value by the
    // session's zone when storing it in a timestamp column.
    const QVariant ts =
        conn.ExecSQLScalar("SELECT pg_typeof(:S)::text", {QDateTime(QDate(2023, 1, 2), QTime(3, 4))});
    EXPECT_EQ(ts.toString(), "timestamp without time zone");
}

// ---- results ----

TEST_F(ADConnectionTest, FieldNamesComeBackUpperCasedAndCharIsTrimmed)
{
    // PostgreSQL reports unquoted names in lower case, including the alias, and the row set turns
    // them into upper case. FindColumn ignores case.
    const TADRowSet rows =
        conn.OpenSQL("SELECT cod_usua, nom_usua AS Nombre FROM gn_usuar WHERE cod_usua = :U", {"ADMIN"});
    ASSERT_EQ(rows.Columns.size(), 2);
    EXPECT_EQ(rows.Columns[0].Name, "COD_USUA");
    EXPECT_EQ(rows.Columns[1].Name, "NOMBRE");
    // Size is the declared length of the column and does not shrink with trimming: ADMIN has five
    // characters in a field of eight.
    EXPECT_EQ(rows.Columns[0].Size, 8);
    ASSERT_EQ(rows.Rows.size(), 1);
    EXPECT_EQ(rows.Rows[0][0].toString(), "ADMIN");
    EXPECT_EQ(rows.FindColumn("nombre"), 1);

    // The option is read at each query, so it works on an open connection. Untrimmed, the value
    // keeps the three blanks that fill char(8).
    conn.FormatOptions().StrsTrim = false;
    EXPECT_EQ(conn.ExecSQLScalar("SELECT cod_usua FROM gn_usuar WHERE cod_usua = 'ADMIN'").toString(),
              "ADMIN   ");
}

TEST_F(ADConnectionTest, ColumnTypesMapToTheirFieldKinds)
{
    pgExec(
        "CREATE TABLE T_TYPES (VC varchar(10), CH char(3), TX text, I2 smallint, I4 integer, I8 bigint, "
        "NU numeric(15,2), FL double precision, DA date, TS timestamp, TM time, BO boolean, BY bytea)");
    pgExec(
        "INSERT INTO T_TYPES VALUES ('a', 'b', 'c', 1, 2, 3, 4.25, 5.5, '2020-01-02', "
        "'2020-01-02 03:04:05', '06:07:08', true, '\\x01')");
    struct Case {
        const char* name;
        TFieldType type;
        int size;
        int typeId;
    };
    // Size is given for varchar and char and is 0 for the rest. Text without a limit becomes a
    // memo. The value's own type can be wider than the field kind: a smallint arrives as Int, and
    // a numeric arrives as Double.
    const Case cases[] = {
        {"VC", ftString, 10, QMetaType::QString}, {"CH", ftString, 3, QMetaType::QString},
        {"TX", ftMemo, 0, QMetaType::QString},    {"I2", ftSmallint, 0, QMetaType::Int},
        {"I4", ftInteger, 0, QMetaType::Int},     {"I8", ftLargeint, 0, QMetaType::LongLong},
        {"NU", ftFloat, 0, QMetaType::Double},    {"FL", ftFloat, 0, QMetaType::Double},
        {"DA", ftDate, 0, QMetaType::QDate},      {"TS", ftDateTime, 0, QMetaType::QDateTime},
        {"TM", ftTime, 0, QMetaType::QTime},      {"BO", ftBoolean, 0, QMetaType::Bool},
        {"BY", ftBlob, 0, QMetaType::QByteArray},
    };
    const TADRowSet rows = conn.OpenSQL("SELECT * FROM T_TYPES");
    ASSERT_EQ(rows.Rows.size(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int i = rows.FindColumn(c.name);
        ASSERT_GE(i, 0);
        EXPECT_EQ(rows.Columns[i].DataType, c.type);
        EXPECT_EQ(rows.Columns[i].Size, c.size);
        EXPECT_EQ(rows.Rows[0][i].typeId(), c.typeId);
    }
    const int nu = rows.FindColumn("NU");
    // Precision and scale come from the column's declaration, numeric(15,2), and are kept although
    // the value is a double.
    EXPECT_EQ(rows.Columns[nu].Precision, 15);
    EXPECT_EQ(rows.Columns[nu].Scale, 2);
    EXPECT_DOUBLE_EQ(rows.Rows[0][nu].toDouble(), 4.25);
    // Nonzero because the column is read straight from a table.
    EXPECT_NE(rows.Columns[0].TableOid, 0u);
}

TEST_F(ADConnectionTest, MapRulesChangeTheTypeByPrecisionAndScale)
{
    // The casts fix the precision, scale or length of each column, which the rules look at; a bare
    // literal would not carry them.
    const char* sql =
        "SELECT CAST(900123456789012 AS numeric(15)) AS WHOLE, CAST(2.5 AS numeric(9,2)) AS PART, "
        "CAST(1.5 AS float8) AS FL, CAST(3 AS numeric(4)) AS SMALL, CAST('x' AS varchar(5000)) AS LONGTEXT, "
        "CAST('y' AS varchar(10)) AS SHORTTEXT";
    TADFormatOptions& fmt = conn.FormatOptions();
    // The numbers are ranges for precision, scale and size, with -1 for an open end. WHOLE,
    // numeric(15) with scale 0, fits the second rule and also the unlimited third, and the second
    // prevails. PART has scale 2 and fits only the third. LONGTEXT, 5000 long, passes the limit of
    // 4000, while SHORTTEXT stays as it is. No rule covers FL.
    fmt.MapRules = {
        {dtBCD, dtInt16, 4, 5, 0, 0},
        {dtBCD, dtInt64, 6, 18, 0, 0},
        {dtBCD, dtDouble},
        {dtWideString, dtWideMemo, -1, -1, -1, -1, 4000, -1},
    };
    struct Case {
        const char* name;
        TADDataType source;
        TADDataType mapped;
        TFieldType type;
        QVariant value;
    };
    const Case cases[] = {
        {"WHOLE", dtBCD, dtInt64, ftLargeint, QVariant(qint64(900123456789012))},
        {"PART", dtBCD, dtDouble, ftFloat, QVariant(2.5)},
        {"FL", dtDouble, dtDouble, ftFloat, QVariant(1.5)},
        {"SMALL", dtBCD, dtInt16, ftSmallint, QVariant(3)},
        {"LONGTEXT", dtWideString, dtWideMemo, ftMemo, QVariant(QString("x"))},
        {"SHORTTEXT", dtWideString, dtWideString, ftString, QVariant(QString("y"))},
    };
    // Rules wait for OwnMapRules.
    const TADRowSet plain = conn.OpenSQL(sql);
    // With the rules present but not switched on, a numeric keeps its default field kind.
    EXPECT_EQ(plain.Columns[plain.FindColumn("WHOLE")].DataType, ftFloat);

    fmt.OwnMapRules = true;
    const TADRowSet rows = conn.OpenSQL(sql);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int i = rows.FindColumn(c.name);
        // SourceADType keeps the type from before the rules, and ADType shows the one after them.
        EXPECT_EQ(rows.Columns[i].SourceADType, c.source);
        EXPECT_EQ(rows.Columns[i].ADType, c.mapped);
        EXPECT_EQ(rows.Columns[i].DataType, c.type);
        // The value is converted along with the type: WHOLE holds a 64-bit integer, not a double
        // with a new label.
        EXPECT_EQ(rows.Rows[0][i], c.value);
    }
}

// ---- errors ----

TEST_F(ADConnectionTest, ServerErrorsCarryKindObjectAndServerText)
{
    // Inserted by the other session and committed, so that the first case below meets a duplicate.
    pgExec("INSERT INTO T_AD (ID) VALUES (1)");
    struct Case {
        const char* sql;
        TADCommandExceptionKind kind;
        const char* obj;
        const char* text;
    };
    // A violated key names the constraint, a missing object names the table or column, and other
    // errors name nothing. The names come in upper case.
    const Case cases[] = {
        {"INSERT INTO T_AD (ID) VALUES (1)", ekUKViolated, "T_AD_PKEY", "duplicate key"},
        {"INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT) VALUES (1, 424242, 1)", ekFKViolated,
         "NM_CONTR_COD_EMPR_COD_EMPL_FKEY", "foreign key"},
        {"SELECT * FROM NO_SUCH_TABLE", ekObjNotExists, "NO_SUCH_TABLE", "does not exist"},
        {"SELECT NO_SUCH_COLUMN FROM T_AD", ekObjNotExists, "NO_SUCH_COLUMN", "does not exist"},
        {"SELECT 1 / 0", ekOther, "", "division by zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            // No transaction is open, so a failed statement leaves the session usable and the next
            // case runs on the same connection.
            conn.ExecSQL(c.sql);
            ADD_FAILURE() << "no error";
        } catch (const EADDBEngineException& e) {
            // Compared by name, so that a failure prints words instead of numbers.
            EXPECT_EQ(ADExceptionKindName(e.Kind()), ADExceptionKindName(c.kind));
            EXPECT_EQ(e.ObjName(), QString(c.obj));
            EXPECT_TRUE(e.Message().contains(c.text)) << e.Message().toStdString();
            EXPECT_EQ(e.SQL(), QString(c.sql));
        }
    }
}

// The fixture's cluster trusts every local login, so a wrong password cannot
// be provoked; the mapping of the server's codes is pinned here instead.
TEST(ADExceptionKinds, SqlStatesMapToKinds)
{
    struct Case {
        const char* state;
        TADCommandExceptionKind kind;
    };
    // Several codes share a kind: a missing table, column, function and database are all
    // ekObjNotExists, and a deadlock counts as a locked record. A code with no kind of its own, or
    // an empty one, falls to ekOther.
    const Case cases[] = {
        {"23505", ekUKViolated},
        {"23503", ekFKViolated},
        {"42P01", ekObjNotExists},
        {"42703", ekObjNotExists},
        {"42883", ekObjNotExists},
        {"3D000", ekObjNotExists},
        {"28P01", ekUserPwdInvalid},
        {"28000", ekUserPwdInvalid},
        {"55P03", ekRecordLocked},
        {"40P01", ekRecordLocked},
        {"57014", ekCmdAborted},
        {"08006", ekServerGone},
        {"57P01", ekServerGone},
        {"P0002", ekNoDataFound},
        {"P0003", ekTooManyRows},
        {"22012", ekOther},
        {"", ekOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(ADExceptionKindName(ADExceptionKindFromSQLState(c.state)), ADExceptionKindName(c.kind));
    }
}

// ---- transactions ----

TEST_F(ADConnectionTest, CommitKeepsAndRollbackUndoes)
{
    conn.StartTransaction();
    EXPECT_TRUE(conn.InTransaction());
    conn.ExecSQL("INSERT INTO T_AD (ID) VALUES (1)");
    // The row exists for conn alone until the commit.
    EXPECT_EQ(committedRows(), 0);
    conn.Commit();
    EXPECT_FALSE(conn.InTransaction());
    EXPECT_EQ(committedRows(), 1);

    conn.StartTransaction();
    conn.ExecSQL("INSERT INTO T_AD (ID) VALUES (2)");
    conn.Rollback();
    EXPECT_EQ(committedRows(), 1);
    conn.Commit();  // outside a transaction: nothing to do
    conn.Rollback();
}

TEST_F(ADConnectionTest, NestedLevelsRollBackOnlyTheirOwnWork)
{
    conn.StartTransaction();
    conn.ExecSQL("INSERT INTO T_AD (ID) VALUES (1)");
    // A second start opens an inner level instead of raising.
    conn.StartTransaction();
    EXPECT_EQ(conn.TransactionDepth(), 2);
    // PostgreSQL refuses further statements after an error until something is rolled back. The
    // duplicate key spoils the inner level only.
    EXPECT_THROW(conn.ExecSQL("INSERT INTO T_AD (ID) VALUES (1)"), EADDBEngineException);
    // Undoes level two and clears the error, so row 1 survives, row 2 can be added, and the outer
    // commit keeps both.
    conn.Rollback();
    EXPECT_EQ(conn.TransactionDepth(), 1);
    conn.ExecSQL("INSERT INTO T_AD (ID) VALUES (2)");
    conn.Commit();
    EXPECT_EQ(committedRows(), 2);
}

TEST_F(ADConnectionTest, ACommitAfterAFailedStatementRaisesAndKeepsNothing)
{
    conn.StartTransaction();
    conn.ExecSQL("INSERT INTO T_AD (ID) VALUES (1)");
    EXPECT_THROW(conn.ExecSQL("SELECT 1 / 0"), EADDBEngineException);
    // PostgreSQL answers the COMMIT of a failed transaction with a rollback and no error. The
    // exception is what tells the caller that row 1 was not kept.
    EXPECT_THROW(conn.Commit(), EADDBEngineException);
    // The transaction is over even though Commit raised, so no Rollback has to follow.
    EXPECT_FALSE(conn.InTransaction());
    EXPECT_EQ(committedRows(), 0);
}

TEST_F(ADConnectionTest, TxOptionsSetTheIsolationLevel)
{
    struct Case {
        TADTxIsolation iso;
        const char* shown;
    };
    // PostgreSQL has no level called snapshot; xiSnapshot is served by repeatable read.
    const Case cases[] = {
        {xiReadCommitted, "read committed"},
        {xiRepeatableRead, "repeatable read"},
        {xiSnapshot, "repeatable read"},
        {xiSerializible, "serializable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // The level has to be set before StartTransaction, which applies it. The rollback at the
        // end of the round lets the next one start a new outermost transaction.
        conn.TxOptions().Isolation = c.iso;
        conn.StartTransaction();
        EXPECT_EQ(conn.ExecSQLScalar("SHOW transaction_isolation").toString(), c.shown);
        conn.Rollback();
    }
}

TEST_F(ADConnectionTest, ClosingInsideATransactionRollsItBack)
{
    conn.StartTransaction();
    conn.ExecSQL("INSERT INTO T_AD (ID) VALUES (1)");
    // Close neither raises nor commits here: the open work is dropped.
    conn.Close();
    EXPECT_EQ(committedRows(), 0);
}

// ---- shared session ----

TEST_F(ADConnectionTest, ASharedHandleWorksOnTheSameSessionAndTransaction)
{
    // conn has to be open before its handle is passed on. The library gets no server parameters,
    // so it can only work through that session.
    conn.Open();
    TADConnection library;
    library.SetDriverName("MSSQL");  // a stored definition's engine does not matter
    library.SetSharedCliHandle(conn.CliHandle());
    library.Open();

    // The process number names the server side of a session; equal numbers mean one session and
    // not two similar ones.
    EXPECT_EQ(library.ExecSQLScalar("SELECT pg_backend_pid()"),
              conn.ExecSQLScalar("SELECT pg_backend_pid()"));
    conn.StartTransaction();
    // The transaction belongs to the session, so each connection sees the one the other started.
    // The library's row is visible to conn before the commit and to the fixture's session only
    // after it.
    EXPECT_TRUE(library.InTransaction());
    library.ExecSQL("INSERT INTO T_AD (ID) VALUES (1)");
    EXPECT_EQ(VarToInt(conn.ExecSQLScalar("SELECT count(*) FROM T_AD")), 1);
    EXPECT_EQ(committedRows(), 0);
    conn.Commit();
    EXPECT_FALSE(library.InTransaction());
    EXPECT_EQ(committedRows(), 1);

    // The host closes first; the library keeps the session alive.
    conn.Close();
    EXPECT_EQ(VarToInt(library.ExecSQLScalar("SELECT count(*) FROM T_AD")), 1);
}

TEST_F(ADConnectionTest, AHandleThatIsNoLiveSessionIsRefused)
{
    conn.Open();
    // Taken while the session lives. conn is its only user, so after Close the handle refers to
    // nothing live.
    void* handle = conn.CliHandle();
    conn.Close();
    TADConnection library;
    library.SetSharedCliHandle(handle);
    EXPECT_THROW(library.Open(), EDatabaseError);
    // An address that never was a session must lead to the same exception, so a handle has to be
    // recognised before it is used as one.
    int notASession = 0;
    library.SetSharedCliHandle(&notASession);
    EXPECT_THROW(library.Open(), EDatabaseError);
    EXPECT_FALSE(library.Connected());
}

}  // namespace
