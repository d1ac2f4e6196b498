// The rewriting parser against real SQL: PostgreSQL's own view bodies
// (neutrality of the plain output and of a second rewrite) and statements over
// the suite's tables on the fixture database, whose rewritten texts must
// return the same rows, or the rows the added condition leaves.
#include "tests/support/PgViewCorpus.h"
#include <gtest/gtest.h>

#include "data/USDCOMConnection.h"
#include "data/USDatabase.h"
#include "platform/core/SysUtils.h"
#include "sqlparser/qpSelectStm.h"
#include "sqlrewrite/Ostrak.DBStruct.h"
#include "sqlrewrite/Ostrak.SQLParser.h"
#include "support/PgFixture.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

using namespace ostrak::test;

namespace {


}  // namespace

// With neither a connection nor complete field names set, SQLParsed must give back the statement's
// own text, apart from blanks at its ends.
TEST(ZSQLParserCorpus, PlainOutputIsTheStatementsOwnText)
{
    // Stops the test at once when the corpus is short, since the loop and the share checked at the
    // end would both pass on an empty list.
    ASSERT_GE(ostrak::test::PgViewBodies().size(), 120);
    int read = 0;
    for (const QString& body : ostrak::test::PgViewBodies()) {
        SCOPED_TRACE(body.left(60).toStdString());
        TZSQLParser p(nullptr, true);
        p.SetText(body);
        try {
            // This call does the parsing, so a body the parser refuses throws here and is skipped
            // without being counted.
            p.LastToken();
        } catch (const Exception&) {
            continue;  // refused by the statement parser
        }
        ++read;
        EXPECT_EQ(p.SQLParsed(), Trim(p.CurrentStatement()->AsString()));
    }
    // Bounds how many bodies may be skipped: with 120 bodies at least 90 must have been read, so a
    // parser that refuses most of them fails here.
    EXPECT_GE(read, ostrak::test::PgViewBodies().size() * 3 / 4);
}

// Rewriting must be stable: the text from the first rewrite, fed to a fresh parser with the same
// option, has to come out unchanged. Names that are already qualified must therefore not be
// qualified again, nor the layout shifted.
TEST(ZSQLParserCorpus, SecondRewriteGivesTheFirst)
{
    int read = 0;
    for (const QString& body : ostrak::test::PgViewBodies()) {
        SCOPED_TRACE(body.left(60).toStdString());
        TZSQLParser p(nullptr, true);
        p.SetCompleteFieldNames(true);
        p.SetText(body);
        try {
            p.LastToken();
        } catch (const Exception&) {
            continue;
        }
        // A body that parses without yielding a select statement is left out, and it counts
        // against the three quarters required below just as a refused one does.
        if (!p.SelectStatement())
            continue;
        ++read;
        const QString once = p.SQLParsed();
        TZSQLParser again(nullptr, true);
        again.SetCompleteFieldNames(true);
        again.SetText(once);
        // Deliberately outside the try block: if the parser refuses its own output, the exception
        // leaves the loop and fails the test instead of skipping the body.
        again.LastToken();
        EXPECT_EQ(again.SQLParsed(), once);
    }
    EXPECT_GE(read, ostrak::test::PgViewBodies().size() * 3 / 4);
}

namespace {

// Two routes to the same fixture database meet here. The parser under test gets db through
// SetConnection, while Rows runs the texts through pgDatabase, so the rows are fetched
// independently of the connection the parser uses.
class ZSQLParserPg : public ::testing::Test {
protected:
    void SetUp() override
    {
        const PgConnInfo& info = pgInfo();
        db.Params()->SetValue("Server", info.host);
        db.Params()->SetValue("Port", QString::number(info.port));
        db.Params()->SetValue("Database", info.database);
        db.Params()->SetValue("User_Name", info.user);
        db.SetConnected(true);
    }

    // The rows of a statement, each as one text, sorted.
    static QStringList Rows(const QString& sql)
    {
        // A failed statement is reported but does not stop the test, and it yields an empty list.
        // The callers therefore also check that the rows they compare against are not empty, or
        // two failures would look equal.
        QSqlQuery q(pgDatabase());
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << "\n" << sql.toStdString();
        QStringList rows;
        while (q.next()) {
            QStringList values;
            // NULL gets a marker of its own so that it differs from an empty string. Only values
            // are compared, by position; column names play no part, so a hand-written text may
            // drop an alias such as CODIGO.
            for (int i = 0; i < q.record().count(); ++i)
                values << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
            rows << values.join(QLatin1Char('|'));
        }
        // Sorting takes row order out of the comparison, so an ORDER BY is not verified.
        // Duplicates stay, so a rewrite that doubled a row is still noticed.
        rows.sort();
        return rows;
    }

    SDatabase db;
};

struct MeaningCase {
    // Must return strictly more rows than either hand-written text below, because the tests
    // require the narrowing to remove something.
    const char* sql;
    // The statement with the main table's rows narrowed to COD_EMPR = 1, by hand.
    const char* company1;
    // The same with the rows whose contract has COD_CARG 'ANA', by hand.
    const char* analyst;
};

// The hand-written texts are equal in rows on the fixture data, not in general. The last case
// leaves out the literal and subquery conditions of its statement, so changing the fixture's
// employees or contracts can break a case without the parser having changed.
const MeaningCase kMeaning[] = {
    {"SELECT NOM_EMPL, APE_EMPL FROM BI_EMPLE WHERE SEX_EMPL <> 'X' ORDER BY NOM_EMPL",
     "SELECT NOM_EMPL, APE_EMPL FROM BI_EMPLE WHERE SEX_EMPL <> 'X' AND COD_EMPR = 1",
     "SELECT NOM_EMPL, APE_EMPL FROM BI_EMPLE E WHERE SEX_EMPL <> 'X' AND EXISTS (SELECT 1 FROM NM_CONTR Z "
     "WHERE Z.COD_EMPR = E.COD_EMPR AND Z.COD_EMPL = E.COD_EMPL AND Z.COD_CARG = 'ANA')"},
    {"SELECT E.NOM_EMPL, COD_CARG FROM BI_EMPLE E INNER JOIN NM_CONTR C ON C.COD_EMPR = E.COD_EMPR AND "
     "C.COD_EMPL = E.COD_EMPL",
     "SELECT E.NOM_EMPL, COD_CARG FROM BI_EMPLE E INNER JOIN NM_CONTR C ON C.COD_EMPR = E.COD_EMPR AND "
     "C.COD_EMPL = E.COD_EMPL WHERE E.COD_EMPR = 1",
     "SELECT E.NOM_EMPL, COD_CARG FROM BI_EMPLE E INNER JOIN NM_CONTR C ON C.COD_EMPR = E.COD_EMPR AND "
     "C.COD_EMPL = E.COD_EMPL WHERE C.COD_CARG = 'ANA'"},
    {"SELECT NOM_EMPR, NOM_EMPL FROM BI_EMPLE, GN_EMPRE G WHERE G.COD_EMPR = BI_EMPLE.COD_EMPR",
     "SELECT NOM_EMPR, NOM_EMPL FROM BI_EMPLE, GN_EMPRE G WHERE G.COD_EMPR = BI_EMPLE.COD_EMPR AND "
     "BI_EMPLE.COD_EMPR = 1",
     "SELECT NOM_EMPR, NOM_EMPL FROM BI_EMPLE, GN_EMPRE G, NM_CONTR Z WHERE G.COD_EMPR = BI_EMPLE.COD_EMPR "
     "AND "
     "Z.COD_EMPR = BI_EMPLE.COD_EMPR AND Z.COD_EMPL = BI_EMPLE.COD_EMPL AND Z.COD_CARG = 'ANA'"},
    {"SELECT COD_EMPL AS CODIGO, NOM_EMPL FROM BI_EMPLE AS B LEFT JOIN GN_EMPRE G ON G.COD_EMPR = B.COD_EMPR",
     "SELECT COD_EMPL, NOM_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1",
     "SELECT B.COD_EMPL, NOM_EMPL FROM BI_EMPLE B JOIN NM_CONTR Z ON Z.COD_EMPR = B.COD_EMPR AND "
     "Z.COD_EMPL = B.COD_EMPL WHERE Z.COD_CARG = 'ANA'"},
    {"SELECT UPPER(NOM_EMPL), CASE WHEN SEX_EMPL = 'F' THEN 'MUJER' ELSE 'HOMBRE' END, COD_EMPL FROM "
     "BI_EMPLE E",
     "SELECT UPPER(NOM_EMPL), CASE WHEN SEX_EMPL = 'F' THEN 'MUJER' ELSE 'HOMBRE' END, COD_EMPL FROM "
     "BI_EMPLE "
     "WHERE COD_EMPR = 1",
     "SELECT UPPER(NOM_EMPL), CASE WHEN SEX_EMPL = 'F' THEN 'MUJER' ELSE 'HOMBRE' END, E.COD_EMPL FROM "
     "BI_EMPLE E, "
     "NM_CONTR Z WHERE Z.COD_EMPR = E.COD_EMPR AND Z.COD_EMPL = E.COD_EMPL AND Z.COD_CARG = 'ANA'"},
    {"SELECT NOM_EMPL FROM BI_EMPLE T WHERE APE_EMPL <> 'FROM X WHERE Y ORDER BY Z' AND NOM_EMPL NOT LIKE "
     "'%JOIN%' "
     "AND COD_EMPL IN (SELECT COD_EMPL FROM NM_CONTR WHERE IND_ACTI = 'A')",
     "SELECT NOM_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1",
     "SELECT NOM_EMPL FROM BI_EMPLE E, NM_CONTR Z WHERE Z.COD_EMPR = E.COD_EMPR AND Z.COD_EMPL = E.COD_EMPL "
     "AND Z.COD_CARG = 'ANA'"},
};

}  // namespace

TEST_F(ZSQLParserPg, QualifiedTextReturnsTheSameRows)
{
    // A derived table, a grouping and a comma join that starts from NM_CONTR. They have no
    // narrowed versions, so only this test uses them.
    const char* more[] = {
        "SELECT X FROM (SELECT COD_EMPL X FROM NM_CONTR WHERE COD_EMPR = 1) Q WHERE X > 1001",
        "SELECT COD_EMPR, COUNT(*) FROM NM_CONTR GROUP BY COD_EMPR HAVING COUNT(*) >= 1 ORDER BY COD_EMPR",
        "SELECT NOM_EMPR, COD_CARG FROM NM_CONTR C, GN_EMPRE WHERE GN_EMPRE.COD_EMPR = C.COD_EMPR",
    };
    QStringList statements;
    for (const MeaningCase& c : kMeaning)
        statements << c.sql;
    for (const char* s : more)
        statements << s;
    for (const QString& sql : statements) {
        SCOPED_TRACE(sql.toStdString());
        TZSQLParser p(nullptr, true);
        p.SetConnection(&db);
        p.SetCompleteFieldNames(true);
        p.SetText(sql);
        p.LastToken();
        const QString rewritten = p.SQLParsed();
        // Without this check, a parser that returned its input untouched would pass the row
        // comparison below.
        EXPECT_NE(rewritten, Trim(p.CurrentStatement()->AsString())) << "nothing was qualified";
        const QStringList rows = Rows(sql);
        EXPECT_FALSE(rows.isEmpty());
        EXPECT_EQ(Rows(rewritten), rows) << rewritten.toStdString();
    }
}

TEST_F(ZSQLParserPg, AddedConditionNarrowsTheRows)
{
    for (const MeaningCase& c : kMeaning) {
        SCOPED_TRACE(c.sql);
        TZSQLParser p(nullptr, true);
        p.SetConnection(&db);
        p.SetCompleteFieldNames(true);
        p.SetSQLLabel("T");
        p.SetText(c.sql);
        p.LastToken();
        // MainTable is known only after the first LastToken, so the condition is added between two
        // passes. Add gives the index that Items takes to reach the new entry.
        TZSPInjectWhere& w = p.Wheres().Items(p.Wheres().Add(p.MainTable()));
        w.Parts().Add("COD_EMPR", ftSmallint, 1, 1, 1, zspOCAnd, zspOFEEqual);
        p.LastToken();
        const QString rewritten = p.SQLParsed();
        const QStringList expected = Rows(c.company1);
        EXPECT_FALSE(expected.isEmpty());
        // The strict comparison proves that COD_EMPR = 1 removes rows; otherwise a rewrite that
        // lost the condition would still match.
        EXPECT_LT(expected.size(), Rows(c.sql).size());
        EXPECT_EQ(Rows(rewritten), expected) << rewritten.toStdString();
    }
}

TEST_F(ZSQLParserPg, AddedJoinNarrowsTheRows)
{
    for (const MeaningCase& c : kMeaning) {
        SCOPED_TRACE(c.sql);
        TZSQLParser p(nullptr, true);
        p.SetConnection(&db);
        p.SetCompleteFieldNames(true);
        p.SetText(c.sql);
        p.LastToken();
        const QString main = p.MainTable();
        // Added under ZSP_C, a name none of the statements uses, because the second case already
        // joins NM_CONTR as C and both must live in one text.
        TZSPInjectJoin& j = p.Joins().Items(p.Joins().Add("NM_CONTR", "ZSP_C", zspJTInner));
        // The first two parts pair a main table column with its NM_CONTR counterpart; the third
        // compares COD_CARG with a value. Dropping a pair would match contracts of other companies
        // or employees.
        j.Parts().Add(main + ".COD_EMPR", "COD_EMPR");
        j.Parts().Add(main + ".COD_EMPL", "COD_EMPL");
        j.Parts().Add("COD_CARG", ftString, QString("ANA"), 1, 1, zspOCAnd, zspOFEEqual);
        p.LastToken();
        const QString rewritten = p.SQLParsed();
        const QStringList expected = Rows(c.analyst);
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_LT(expected.size(), Rows(c.sql).size());
        EXPECT_EQ(Rows(rewritten), expected) << rewritten.toStdString();
    }
}

TEST_F(ZSQLParserPg, DictionaryErrorReachesTheReader)
{
    TZSQLParser p(nullptr, true);
    p.SetConnection(&db);
    p.SetCompleteFieldNames(true);
    p.SetText("SELECT COD_EMPL FROM NO_HAY_TABLA");
    // Parsing succeeds although the table does not exist; the error appears only when SQLParsed
    // needs the table's columns.
    p.LastToken();
    EXPECT_ANY_THROW(p.SQLParsed());
    // The second call must fail as well: a partial text stored by the first would be returned here
    // as if it were valid.
    EXPECT_ANY_THROW(p.SQLParsed());  // nothing was kept
    // With the table there the same parser rewrites.
    QSqlQuery q(pgDatabase());
    ASSERT_TRUE(q.exec("CREATE TABLE NO_HAY_TABLA (COD_EMPL integer)"));
    // The same parser object passes over the text again, now that the table exists, so the earlier
    // failure must not have left it unusable.
    p.LastToken();
    // The table has no alias, so its own name qualifies the column, and the clauses are separated
    // by CR LF.
    EXPECT_EQ(p.SQLParsed(), "SELECT NO_HAY_TABLA.COD_EMPL\r\nFROM NO_HAY_TABLA");
}
