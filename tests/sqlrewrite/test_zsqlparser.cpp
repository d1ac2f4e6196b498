// The rewriting parser on its own: main table, tables and select items, the
// clause view, the cache of parsed statements, the class-level helpers and
// the rewriting with a dictionary filled by hand.
#include <gtest/gtest.h>

#include "data/USDCOMConnection.h"
#include "platform/db/ADConnection.h"
#include "sqlparser/qpSelectStm.h"
#include "sqlrewrite/Ostrak.DBStruct.h"
#include "sqlrewrite/Ostrak.SQLParser.h"
#include "support/PgViewCorpus.h"
#include "support/QtPrinters.h"

#include <cstdio>

namespace {

// A parser over text with the dictionary's tables and columns recorded by
// hand, so that nothing is read from a database.
struct Rewriter {
    // Builds a parser that has already read the text to its end, so a test can ask for the main
    // table, the clauses or the output at once. The dictionary and the completion flag are set
    // before the text. Since the constructor parses, a text the parser refuses throws from here.
    explicit Rewriter(const QString& text, const QList<QPair<QString, QStringList>>& dictionary = {},
                      bool complete = true)
    {
        // Each table is spread over one Add per column: NM_CONTR in kSuite gives six entries. A
        // table with an empty column list would leave no entry at all.
        for (const auto& [table, columns] : dictionary)
            for (const QString& c : columns)
                dicc.Add(table, c);
        parser.SetDiccTablas(&dicc);
        parser.SetCompleteFieldNames(complete);
        parser.SetText(text);
        parser.LastToken();
    }
    // Parses again before rewriting, for tests that add joins or conditions after the
    // constructor's own parse. Tests that add nothing call SQLParsed on the parser directly.
    QString Parsed()
    {
        parser.LastToken();
        return parser.SQLParsed();
    }
    // The parser is given the address of this member, so it is declared first: members are
    // destroyed in reverse order and the dictionary outlives the parser.
    TZDiccTables dicc;
    TZSQLParser parser{nullptr, true};
};

// The overlaps matter to the expected texts: COD_EMPR is in all three tables and COD_EMPL in the
// first two, while COD_CARG is only in NM_CONTR and NOM_EMPL only in BI_EMPLE. Adding a column to
// another table can change which alias completion picks.
const QList<QPair<QString, QStringList>> kSuite{
    {"NM_CONTR", {"COD_EMPR", "COD_EMPL", "NRO_CONT", "FEC_INGR", "COD_CARG", "IND_ACTI"}},
    {"BI_EMPLE", {"COD_EMPR", "COD_EMPL", "NOM_EMPL", "APE_EMPL", "SEX_EMPL"}},
    {"GN_EMPRE", {"COD_EMPR", "NOM_EMPR", "INI_EMPR"}},
};

// Makes line breaks visible and equal in expected and actual texts. The pair is replaced first;
// the other way round "A\r\nB" would become "A\r|B" instead of "A|B".
QString Show(const QString& s)
{
    return QString(s).replace("\r\n", "|").replace("\n", "|");
}

}  // namespace

// MainTable gives the alias when there is one and the name otherwise, as the second row shows with
// an empty alias. A schema prefix is dropped from the name, a FROM sub-select answers with its
// alias for all three, and a top-level union answers S1_UNION for all three.
TEST(ZSQLParserMainTable, NameAliasAndMainTable)
{
    struct Case {
        const char* sql;
        const char* name;
        const char* alias;
        const char* main;
    } cases[] = {
        {"SELECT A.COD_EMPL FROM NM_CONTR A WITH (NOLOCK) WHERE A.COD_EMPR = 1", "NM_CONTR", "A", "A"},
        {"SELECT COD_EMPL FROM NM_CONTR WITH (NOLOCK) WHERE COD_EMPR = 1", "NM_CONTR", "", "NM_CONTR"},
        {"SELECT C.COD_EMPL FROM NM_CONTR AS C", "NM_CONTR", "C", "C"},
        {"SELECT COD_EMPL FROM public.NM_CONTR C, BI_EMPLE E", "NM_CONTR", "C", "C"},
        {"SELECT COD_EMPL FROM NM_CONTR INNER JOIN BI_EMPLE E ON E.COD_EMPL = NM_CONTR.COD_EMPL", "NM_CONTR",
         "", "NM_CONTR"},
        {"SELECT X FROM (SELECT COD_EMPL X FROM NM_CONTR) Q", "Q", "Q", "Q"},
        {"SELECT COD_EMPL FROM NM_CONTR union SELECT COD_EMPL FROM BI_EMPLE", "S1_UNION", "S1_UNION",
         "S1_UNION"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        Rewriter r(c.sql);
        // The expected name goes through the same CleanAndTrim as a name would, so the rows need
        // not spell out its effect. The alias below is compared exactly as written.
        EXPECT_EQ(r.parser.MainTableName(), TZSQLParser::CleanAndTrim(c.name));
        EXPECT_EQ(r.parser.MainTableAlias(), c.alias);
        EXPECT_EQ(r.parser.MainTable(), TZSQLParser::CleanAndTrim(c.main));
    }
}

TEST(ZSQLParserMainTable, WritingKeepsQuotingAndHints)
{
    // Completion is off, so the select item is left alone and the output shows only what the
    // setter changed.
    Rewriter r("SELECT \"a\".COD_EMPL FROM \"nm_contr\" \"a\" WITH (NOLOCK)", {}, false);
    // Sets name and alias together: both come out as \"x\" inside the quotes they had, while the
    // select item keeps its old \"a\" qualifier.
    r.parser.SetMainTable("x");
    EXPECT_EQ(Show(r.parser.SQLParsed()), "SELECT \"a\".COD_EMPL|FROM \"x\" \"x\" WITH (NOLOCK)");
    // Without an alias the hint is not taken for one, and writing one changes nothing.
    Rewriter h("SELECT COD_EMPL FROM NM_CONTR WITH (NOLOCK)", {}, false);
    h.parser.SetMainTableAlias("C");
    // The name is replaced although the alias written just before found no place, and the hint
    // stays behind the new name.
    h.parser.SetMainTableName("BI_EMPLE");
    EXPECT_EQ(Show(h.parser.SQLParsed()), "SELECT COD_EMPL|FROM BI_EMPLE WITH (NOLOCK)");
}

// The word UNION counts only as a keyword at the top level of the statement. In a literal, a
// comment, a quoted name or a sub-select in parentheses it leaves the statement unwrapped.
TEST(ZSQLParserUnion, OnlyAKeywordWraps)
{
    struct Case {
        const char* sql;
        bool wrapped;
    } cases[] = {
        {"SELECT COD_EMPL FROM NM_CONTR UNION SELECT COD_EMPL FROM BI_EMPLE", true},
        {"select cod_empl from nm_contr Union All select cod_empl from bi_emple", true},
        {"SELECT COD_EMPL FROM NM_CONTR WHERE COD_CARG = 'UNION'", false},
        {"SELECT COD_EMPL /* UNION */ FROM NM_CONTR", false},
        {"SELECT \"union\" FROM NM_CONTR", false},
        {"SELECT COD_EMPL FROM NM_CONTR\n-- UNION\nWHERE COD_EMPR = 1", false},
        {"SELECT COD_EMPL FROM NM_CONTR WHERE COD_EMPL IN (SELECT COD_EMPL FROM BI_EMPLE UNION SELECT 1 FROM "
         "GN_EMPRE)",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        Rewriter r(c.sql, {}, false);
        // Two booleans are compared, so a row marked false fails when the statement is wrapped,
        // just as a row marked true fails when it is not. The output is checked the same way,
        // since name and text could disagree.
        EXPECT_EQ(r.parser.MainTableName() == "S1_UNION", c.wrapped);
        EXPECT_EQ(Show(r.parser.SQLParsed()).startsWith("SELECT *|FROM (SELECT"), c.wrapped)
            << r.parser.SQLParsed().toStdString();
    }
}

// The rows put clause words in literals, comments and a sub-select, where a plain text search
// would cut the statement in the wrong place. FromString and JoinString keep their keywords, while
// the select items, WHERE, GROUP BY, HAVING and ORDER BY come back without theirs.
TEST(ZSQLParserClauses, BoundariesComeFromTheStatement)
{
    struct Case {
        const char* sql;
        const char* selectFrom;
        const char* fields;
        const char* from;
        const char* joins;
        const char* where;
        const char* group;
        const char* having;
        const char* order;
    } cases[] = {
        {"SELECT C.COD_EMPL, E.NOM_EMPL FROM NM_CONTR C INNER JOIN BI_EMPLE E ON E.COD_EMPL = C.COD_EMPL "
         "LEFT JOIN GN_EMPRE G ON G.COD_EMPR = C.COD_EMPR WHERE E.NOM_EMPL <> 'INNER JOIN' ORDER BY "
         "C.COD_EMPL",
         "SELECT C.COD_EMPL, E.NOM_EMPL\nFROM NM_CONTR C", "C.COD_EMPL, E.NOM_EMPL", "FROM NM_CONTR C",
         "INNER JOIN BI_EMPLE E ON E.COD_EMPL = C.COD_EMPL\nLEFT JOIN GN_EMPRE G ON G.COD_EMPR = C.COD_EMPR",
         "E.NOM_EMPL <> 'INNER JOIN'", "", "", "C.COD_EMPL"},
        {"SELECT COD_EMPR, COUNT(*) FROM NM_CONTR WHERE COD_CARG = 'WHERE ORDER' GROUP BY COD_EMPR HAVING "
         "COUNT(*) > 1 "
         "ORDER BY COD_EMPR",
         "SELECT COD_EMPR, COUNT(*)\nFROM NM_CONTR", "COD_EMPR, COUNT(*)", "FROM NM_CONTR", "",
         "COD_CARG = 'WHERE ORDER'", "COD_EMPR", "COUNT(*) > 1", "COD_EMPR"},
        {"SELECT NOM_EMPL FROM BI_EMPLE WHERE NOM_EMPL <> 'LEFT(X) RIGHT(Y)' AND APE_EMPL LIKE '%JOIN%'",
         "SELECT NOM_EMPL\nFROM BI_EMPLE", "NOM_EMPL", "FROM BI_EMPLE", "",
         "NOM_EMPL <> 'LEFT(X) RIGHT(Y)' AND APE_EMPL LIKE '%JOIN%'", "", "", ""},
        {"SELECT NOM_EMPL /* FROM x WHERE */ FROM BI_EMPLE, NM_CONTR WHERE BI_EMPLE.COD_EMPL = "
         "NM_CONTR.COD_EMPL",
         "SELECT NOM_EMPL /* FROM x WHERE */\nFROM BI_EMPLE, NM_CONTR", "NOM_EMPL /* FROM x WHERE */",
         "FROM BI_EMPLE, NM_CONTR", "", "BI_EMPLE.COD_EMPL = NM_CONTR.COD_EMPL", "", "", ""},
        {"SELECT X FROM (SELECT COD_EMPL X FROM NM_CONTR WHERE COD_EMPR = 1) Q WHERE X > 1",
         "SELECT X\nFROM (SELECT COD_EMPL X\nFROM NM_CONTR\nWHERE COD_EMPR = 1) Q", "X",
         "FROM (SELECT COD_EMPL X\nFROM NM_CONTR\nWHERE COD_EMPR = 1) Q", "", "X > 1", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        Rewriter r(c.sql, {}, false);
        // The view is obtained after the constructor's parse and belongs to this row's parser; the
        // test does not delete it.
        TZSPClauses* v = r.parser.SQLClauses();
        // These four can span lines, so both sides go through Show and the rows may use a bare \n.
        // The last four are compared as they come, so their expected texts must match exactly.
        EXPECT_EQ(Show(v->SelectFromString()), Show(c.selectFrom));
        EXPECT_EQ(Show(v->SelectFieldsString()), Show(c.fields));
        EXPECT_EQ(Show(v->FromString()), Show(c.from));
        EXPECT_EQ(Show(v->JoinString()), Show(c.joins));
        EXPECT_EQ(v->WhereString(), c.where);
        EXPECT_EQ(v->GroupByString(), c.group);
        EXPECT_EQ(v->HavingString(), c.having);
        EXPECT_EQ(v->OrderByString(), c.order);
        // WherePosition is an index from zero into this text, the parser's own normalised
        // statement, and not into the SQL of the row. Six characters from there must read \"WHERE
        // \".
        const QString text = r.parser.CurrentStatement()->AsString();
        if (QString(c.where).isEmpty())
            EXPECT_EQ(v->WherePosition(), -1);
        else
            EXPECT_EQ(text.mid(v->WherePosition(), 6), "WHERE ");
        // Only written JOIN clauses count: the row with the comma list BI_EMPLE, NM_CONTR has two
        // tables and still expects no join.
        EXPECT_EQ(r.parser.HaveJoin(), !QString(c.joins).isEmpty());
    }
}

// Completion looks up each unqualified column in the dictionary, going through the tables in FROM
// order. In the first row COD_EMPL is in both tables and takes C, which is listed first, while
// NOM_EMPL is known only for BI_EMPLE and takes E.
TEST(ZSQLParserRewrite, ColumnCompletion)
{
    struct Case {
        const char* sql;
        const char* out;
    } cases[] = {
        // Plain columns take the first table that has them.
        {"SELECT COD_EMPL, NOM_EMPL FROM NM_CONTR C, BI_EMPLE E WHERE C.COD_EMPL = E.COD_EMPL",
         "SELECT C.COD_EMPL, E.NOM_EMPL|FROM NM_CONTR C, BI_EMPLE E|WHERE C.COD_EMPL = E.COD_EMPL"},
        // An item's alias stays, also when it is a column name; AS or not.
        {"SELECT COD_EMPL NOM_EMPL, NRO_CONT AS COD_CARG FROM NM_CONTR",
         "SELECT NM_CONTR.COD_EMPL NOM_EMPL, NM_CONTR.NRO_CONT AS COD_CARG|FROM NM_CONTR"},
        // Inside a function call and in the WHERE clause.
        {"SELECT MAX(FEC_INGR) FROM NM_CONTR A WHERE COD_EMPR = 1",
         "SELECT MAX(A.FEC_INGR)|FROM NM_CONTR A|WHERE A.COD_EMPR = 1"},
        // Literals and parameters that read like column names stay as they are.
        {"SELECT 'COD_EMPL' FROM NM_CONTR WHERE COD_CARG = 'COD_CARG' AND COD_EMPR = :COD_EMPR",
         "SELECT 'COD_EMPL'|FROM NM_CONTR|WHERE NM_CONTR.COD_CARG = 'COD_CARG' AND NM_CONTR.COD_EMPR = "
         ":COD_EMPR"},
        // Qualified references stay as written.
        {"SELECT E.NOM_EMPL FROM BI_EMPLE E", "SELECT E.NOM_EMPL|FROM BI_EMPLE E"},
        // A select item no table is known to have goes to the main table.
        {"SELECT XYZ FROM NM_CONTR K", "SELECT K.XYZ|FROM NM_CONTR K"},
        // A table whose name holds regular-expression characters.
        {"SELECT COD_EMPL FROM GN$EMPL G", "SELECT G.COD_EMPL|FROM GN$EMPL G"},
        {"SELECT COD_EMPL COD$X FROM GN$EMPL", "SELECT GN$EMPL.COD_EMPL COD$X|FROM GN$EMPL"},
        // Joined tables, with their conditions.
        {"SELECT NOM_EMPL, COD_CARG FROM BI_EMPLE E INNER JOIN NM_CONTR C ON C.COD_EMPL = E.COD_EMPL "
         "ORDER BY NOM_EMPL",
         "SELECT E.NOM_EMPL, C.COD_CARG|FROM BI_EMPLE E|INNER JOIN NM_CONTR C ON C.COD_EMPL = E.COD_EMPL|"
         "ORDER BY E.NOM_EMPL"},
        // GROUP BY and HAVING.
        {"SELECT COD_EMPR, COUNT(*) FROM NM_CONTR GROUP BY COD_EMPR HAVING COUNT(*) > 1",
         "SELECT NM_CONTR.COD_EMPR, COUNT(*)|FROM NM_CONTR|GROUP BY NM_CONTR.COD_EMPR|HAVING COUNT(*) > 1"},
        // A FROM sub-select is copied as it is.
        {"SELECT X FROM (SELECT COD_EMPL X FROM NM_CONTR) Q",
         "SELECT Q.X|FROM (SELECT COD_EMPL X|FROM NM_CONTR) Q"},
    };
    // A copy is extended because kSuite is shared by the other tests. The added table has a $ in
    // its name and in one column, which a pattern built from the raw name would read as an end
    // anchor.
    QList<QPair<QString, QStringList>> dictionary = kSuite;
    dictionary.append(qMakePair(QString("GN$EMPL"), QStringList{"COD_EMPL", "COD$X"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        Rewriter r(c.sql, dictionary);
        // The expected texts are already written with a bar for each line break, so only the
        // result goes through Show.
        EXPECT_EQ(Show(r.parser.SQLParsed()), c.out);
    }
}

// With completion off, the output is just the statement laid out again: keywords in capitals,
// spacing reduced, one clause per line, names in their own case. Added joins and conditions have
// no effect on it.
TEST(ZSQLParserRewrite, PlainOutputIgnoresInjection)
{
    Rewriter r("select cod_empl   from nm_contr", kSuite, false);
    // Add returns the index of the new entry and Items turns it into the entry, whose Parts then
    // take the condition.
    r.parser.Wheres().Items(r.parser.Wheres().Add("C")).Parts().Add("COD_EMPR = 1");
    r.parser.Joins().Add("BI_EMPLE", "E", zspJTInner);
    EXPECT_EQ(Show(r.Parsed()), "SELECT cod_empl|FROM nm_contr");
}

// Checks where added text lands. A statement with a WHERE gets its own condition put in
// parentheses before the new AND, so that an OR in it cannot take in the added part. Without a
// WHERE, one is made and placed before ORDER BY. A comma list takes the table in FROM and the join
// condition in WHERE.
TEST(ZSQLParserRewrite, JoinsAndConditions)
{
    struct Case {
        const char* sql;
        bool join;
        bool where;
        const char* label;
        const char* out;
    } cases[] = {
        {"SELECT NOM_EMPL FROM BI_EMPLE E", true, false, "",
         "SELECT E.NOM_EMPL|FROM BI_EMPLE E|INNER JOIN NM_CONTR ZC|  ON  E.COD_EMPL = ZC.COD_EMPL"},
        {"SELECT NOM_EMPL FROM BI_EMPLE E WHERE SEX_EMPL = 'F'", true, true, "PERF",
         "SELECT E.NOM_EMPL|FROM BI_EMPLE E|/*PERF-JON-IN*/|INNER JOIN NM_CONTR ZC|  ON  E.COD_EMPL = "
         "ZC.COD_EMPL|"
         "/*PERF-JON-FN*/|WHERE (E.SEX_EMPL = 'F')|/*PERF-WHR-IN*/|  AND (((ZC.COD_CARG = 'GER' OR ZC.COD_CARG "
         "= 'ANA') ))|"
         "/*PERF-WHR-FN*/"},
        // The statement's own joins stay when only conditions are added.
        {"SELECT NOM_EMPL FROM BI_EMPLE E INNER JOIN NM_CONTR ZC ON ZC.COD_EMPL = E.COD_EMPL ORDER BY "
         "NOM_EMPL",
         false, true, "",
         "SELECT E.NOM_EMPL|FROM BI_EMPLE E|INNER JOIN NM_CONTR ZC ON ZC.COD_EMPL = E.COD_EMPL|"
         "WHERE (((ZC.COD_CARG = 'GER' OR ZC.COD_CARG = 'ANA') ))|ORDER BY E.NOM_EMPL"},
        // A comma list gets the table after the list and the condition in WHERE.
        {"SELECT NOM_EMPL FROM BI_EMPLE E, GN_EMPRE G WHERE G.COD_EMPR = E.COD_EMPR", true, false, "L",
         "SELECT E.NOM_EMPL|FROM BI_EMPLE E, GN_EMPRE G, /*L-FRM-IN*/NM_CONTR ZC/*L-FRM-FN*/|"
         "WHERE (G.COD_EMPR = E.COD_EMPR)|/*L-WHR-IN*/|  AND E.COD_EMPL = ZC.COD_EMPL|/*L-WHR-FN*/"},
        // A comma inside a FROM sub-select makes no comma list.
        {"SELECT X FROM (SELECT COD_EMPL X, COD_EMPR FROM BI_EMPLE) E", true, false, "",
         "SELECT E.X|FROM (SELECT COD_EMPL X, COD_EMPR|FROM BI_EMPLE) E|INNER JOIN NM_CONTR ZC|"
         "  ON  E.COD_EMPL = ZC.COD_EMPL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        Rewriter r(c.sql, kSuite);
        r.parser.SetSQLLabel(c.label);
        if (c.join) {
            TZSPInjectJoin& j = r.parser.Joins().Items(r.parser.Joins().Add("NM_CONTR", "ZC", zspJTInner));
            // The left side is given complete with its alias, the right side as a bare column that
            // gets the joined table's alias: the condition reads E.COD_EMPL = ZC.COD_EMPL. Each
            // row with a join must therefore call its table E.
            j.Parts().Add("E.COD_EMPL", "COD_EMPL");
        }
        if (c.where) {
            TZSPInjectWhere& w = r.parser.Wheres().Items(r.parser.Wheres().Add("ZC"));
            // Both parts are added with zspOCAnd, yet they come out as ZC.COD_CARG = 'GER' OR
            // ZC.COD_CARG = 'ANA' in one pair of parentheses: equal tests on the same column are
            // alternatives.
            w.Parts().Add("COD_CARG", ftString, QString("GER"), 1, 1, zspOCAnd, zspOFEEqual);
            w.Parts().Add("COD_CARG", ftString, QString("ANA"), 1, 1, zspOCAnd, zspOFEEqual);
        }
        EXPECT_EQ(Show(r.Parsed()), c.out);
    }
}

// Add returns the position of the entry. A text that differs only in letter case or spacing finds
// the existing one, and the rewritten text stored first is kept: P2 is dropped and Extract gives
// P1.
TEST(ZSQLParserHelpers, CacheKeyIgnoresCaseAndSpacing)
{
    TZSPSQLParsedList list;
    EXPECT_EQ(list.Add("SELECT cod_empl FROM nm_contr WHERE cod_empr = 1", "P1"), 0);
    EXPECT_EQ(list.Add("select  COD_EMPL\r\n\tfrom NM_CONTR\nwhere COD_EMPR=1 ", "P2"), 0);
    // The literal is part of the key, so 2 in place of 1 makes a second entry at position 1.
    EXPECT_EQ(list.Add("SELECT cod_empl FROM nm_contr WHERE cod_empr = 2", "P3"), 1);
    // This is an ASSERT because the next line reads through the pointer; Extract gives null for a
    // statement that is not in the list.
    ASSERT_NE(list.Extract("SELECT COD_EMPL FROM NM_CONTR WHERE COD_EMPR = 1"), nullptr);
    EXPECT_EQ(list.Extract("SELECT COD_EMPL FROM NM_CONTR WHERE COD_EMPR = 1")->SQLParsed, "P1");
    // Still two after both Extract calls, so Extract reads an entry without taking it out.
    EXPECT_EQ(list.Count(), 2);
    EXPECT_FALSE(list.Contains("SELECT cod_empl FROM nm_contr WHERE cod_empr = 3"));
    EXPECT_EQ(list.Extract("SELECT 1 FROM x"), nullptr);
}

// Copies the text between two markers. [BOF] and [EOF] stand for the start and end of the text,
// and the flag decides whether real markers are copied too. Markers are found in either letter
// case, but the result keeps the case of the source, as the second row shows.
TEST(ZSQLParserHelpers, CopyFromTo)
{
    struct Case {
        const char* a;
        const char* b;
        bool include;
        const char* out;
    } cases[] = {
        {"[BOF]", "/*X-WHR-IN*/", true, "SELECT A FROM T /*X-WHR-IN*/"},
        {"/*x-whr-in*/", "[EOF]", true, "/*X-WHR-IN*/ AND B = 1 /*X-WHR-FN*/"},
        {"/*X-WHR-IN*/", "/*X-WHR-FN*/", false, " AND B = 1 "},
        {"/*X-WHR-IN*/", "/*X-WHR-FN*/", true, "/*X-WHR-IN*/ AND B = 1 /*X-WHR-FN*/"},
        {"[BOF]", "[EOF]", false, "SELECT A FROM T /*X-WHR-IN*/ AND B = 1 /*X-WHR-FN*/"},
    };
    const QString s = "SELECT A FROM T /*X-WHR-IN*/ AND B = 1 /*X-WHR-FN*/";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        EXPECT_EQ(TZSQLParser::CopyFromTo(s, c.a, c.b, c.include), c.out);
    }
}

// Replaces the first table's alias by its name wherever it qualifies a column, and removes the
// alias from FROM. The alias of a second table stays, as OTRA DATA does. In the last row, A$ used
// as a raw pattern would not match the text A$ before the period.
TEST(ZSQLParserHelpers, TableAliasReplace)
{
    struct Case {
        const char* sql;
        const char* out;
    } cases[] = {
        {"SELECT A.COD_EMPL FROM NM_CONTR A WHERE A.COD_EMPR = 1",
         "SELECT NM_CONTR.COD_EMPL|FROM NM_CONTR|WHERE NM_CONTR.COD_EMPR = 1"},
        // Only the alias as a whole word before a period: DATA. and 'A.' stay.
        {"SELECT A.COD_EMPL, DATA.X FROM NM_CONTR A, OTRA DATA WHERE A.COD_CARG = 'A.B'",
         "SELECT NM_CONTR.COD_EMPL, DATA.X|FROM NM_CONTR, OTRA DATA|WHERE NM_CONTR.COD_CARG = 'A.B'"},
        // An alias with a regular-expression character.
        {"SELECT A$.COD_EMPL FROM NM_CONTR A$", "SELECT NM_CONTR.COD_EMPL|FROM NM_CONTR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(Show(TZSQLParser::TableAliasReplace(c.sql)), c.out);
    }
}

// Clauses the rewriter does not handle must stop the parse with EZSQLParserError, not be dropped
// from the output. Capitals make no difference, as the lower-case \"for share\" shows.
TEST(ZSQLParserFailures, UnknownClausesAreRefused)
{
    for (const char* sql :
         {"SELECT COD_EMPL FROM NM_CONTR LIMIT 5", "SELECT COD_EMPL FROM NM_CONTR OFFSET 5",
          "SELECT COD_EMPL FROM NM_CONTR ORDER BY 1 FETCH FIRST 5 ROWS ONLY",
          "SELECT COD_EMPL FROM NM_CONTR FOR UPDATE", "SELECT COD_EMPL FROM NM_CONTR for share"}) {
        SCOPED_TRACE(sql);
        TZSQLParser p(nullptr, true);
        p.SetCompleteFieldNames(true);
        // Setting the text stands outside the expectation: the refusal has to come from LastToken,
        // and a throw from here would fail the test.
        p.SetText(sql);
        EXPECT_THROW(p.LastToken(), EZSQLParserError);
    }
    // A LIMIT inside a sub-select or a literal is no clause of the statement.
    for (const char* sql : {"SELECT X FROM (SELECT COD_EMPL X FROM NM_CONTR LIMIT 5) Q",
                            "SELECT COD_EMPL FROM NM_CONTR WHERE COD_CARG = 'LIMIT 5'"}) {
        SCOPED_TRACE(sql);
        TZSQLParser p(nullptr, true);
        p.SetText(sql);
        EXPECT_NO_THROW(p.LastToken());
    }
}

// After a failed parse SQLParsed throws as well and hands out no partial text, whether completion
// is on or off.
TEST(ZSQLParserFailures, ParserErrorLeavesSQLParsedBlank)
{
    // Starts from a statement that parses, because the constructor reads to the end and a bad text
    // would throw before the test could expect it.
    Rewriter r("SELECT COD_EMPL FROM NM_CONTR", kSuite);
    // The second parser of the conditions step cannot read what it is given.
    r.parser.Wheres().Items(r.parser.Wheres().Add("NM_CONTR")).Parts().Add("COD_EMPR = 1");
    // WHERE after ORDER BY is out of order, so reading on to the end fails.
    r.parser.SetText("SELECT COD_EMPL FROM NM_CONTR ORDER BY COD_EMPL WHERE COD_EMPR = 2");
    EXPECT_ANY_THROW(r.parser.LastToken());
    EXPECT_ANY_THROW(r.parser.SQLParsed());
    // Even the plain output, which ignores the added condition, is refused for this text.
    r.parser.SetCompleteFieldNames(false);
    EXPECT_ANY_THROW(r.parser.SQLParsed());
}

// The rewriting takes the clauses of the completed statement from the
// statement it parsed; reading them from the completed text with a parser
// of its own, as it did before, gives the very same text. Compared on the
// hand cases above and PostgreSQL's own view statements (joins, sub-selects,
// UNION, GROUP BY, HAVING, comments), with a join, a condition and both.
TEST(ZSQLParserRewrite, ClausesFromTheParsedStatementAsFromTheText)
{
    QStringList statements{
        "SELECT NOM_EMPL FROM BI_EMPLE E WHERE SEX_EMPL = 'F' OR COD_EMPR = 2",
        "SELECT NOM_EMPL FROM BI_EMPLE E INNER JOIN NM_CONTR ZC ON ZC.COD_EMPL = E.COD_EMPL ORDER BY NOM_EMPL",
        "SELECT NOM_EMPL FROM BI_EMPLE E, GN_EMPRE G WHERE G.COD_EMPR = E.COD_EMPR -- the company\n",
        "SELECT X FROM (SELECT COD_EMPL X, COD_EMPR FROM BI_EMPLE) E /* no where */",
        "SELECT COD_EMPR, COUNT(*) FROM NM_CONTR GROUP BY COD_EMPR HAVING COUNT(*) > 1 ORDER BY 2",
        "SELECT COD_EMPL FROM NM_CONTR UNION SELECT COD_EMPL FROM BI_EMPLE",
        "SELECT CASE WHEN SEX_EMPL = 'F' THEN NOM_EMPL END N, MAX(APE_EMPL) FROM BI_EMPLE "
        "LEFT JOIN GN_EMPRE G ON G.COD_EMPR = BI_EMPLE.COD_EMPR, NM_CONTR WHERE (COD_CARG = 'A') GROUP BY 1",
    };
    // Without the corpus the loop would pass on the few hand cases alone, so a missing set of
    // files ends the test here.
    const QStringList& corpus = ostrak::test::PgViewBodies();
    ASSERT_GT(corpus.size(), 100) << "PostgreSQL's view files were not found";
    statements += corpus;

    // Shared by every run and captured by reference, so names added for one statement are still
    // known for the later ones.
    TZDiccTables dicc;
    for (const auto& [table, columns] : kSuite)
        for (const QString& c : columns)
            dicc.Add(table, c);
    // A refusal is kept as its message, so two runs that fail must also fail with the same words.
    struct Outcome {
        QString text;
        bool failed = false;
    };
    // Does one rewriting from start to end with a new parser. Only readBack differs between the
    // two runs of a pair: true reads the clauses from the completed text, false takes them from
    // the parsed statement.
    auto rewrite = [&](const QString& sql, bool join, bool where, bool readBack) {
        TZSQLParser p(nullptr, &dicc, true);
        p.SetCompleteFieldNames(true);
        p.SetSQLLabel("PAD");
        p.SetReadBackClauses(readBack);
        p.SetText(sql);
        Outcome o;
        try {
            p.LastToken();
            // A statement without a main table has nowhere to put a join. It returns empty and not
            // failed, so the pair compares equal but is not counted below.
            if (!p.SelectStatement() || p.MainTable().isEmpty())
                return o;
            // Every table of the statement knows every name it reads.
            const auto tables = p.Tablas();
            // The names are recorded without their qualifier. E.NOM_EMPL has its last period at 1
            // and gives NOM_EMPL from 2 on; a plain name gives -1, so the copy starts at 0 and
            // takes it whole.
            for (int i = 0; i < tables->Count(); ++i)
                for (const QString& f : p.FieldNames())
                    dicc.Add(tables->Items(i).TableName, f.mid(f.lastIndexOf('.') + 1));
            // The join and the condition are built on MainTable, which is known only once the
            // statement is parsed, so they are added between LastToken and SQLParsed.
            if (join) {
                TZSPInjectJoin& j = p.Joins().Items(p.Joins().Add("NM_CONTR", "PAD_JN%.2d", zspJTInner));
                j.Parts().Add(p.MainTable() + ".COD_EMPL", "COD_EMPL");
                j.Parts().Add("COD_EMPR", ftSmallint, 1, 1, 1, zspOCAnd, zspOFEEqual);
            }
            if (where) {
                TZSPInjectWhere& w = p.Wheres().Items(p.Wheres().Add(p.MainTable()));
                // Unlike the hand cases, one part tests for equality and the other for difference,
                // so both operators go through the two ways of reading clauses.
                w.Parts().Add("COD_CARG", ftString, QString("GER"), 1, 1, zspOCAnd, zspOFEEqual);
                w.Parts().Add("COD_CARG", ftString, QString("ANA"), 1, 2, zspOCAnd, zspOFEDiferent);
            }
            o.text = p.SQLParsed();
        } catch (const Exception& e) {
            o.failed = true;
            o.text = e.Message();
        }
        return o;
    };
    // Counts the pairs that gave a real text. Two equal refusals or two empty results also pass
    // the comparison, so the count shows that enough was compared: more than 100 statements' worth
    // of three variants each.
    int compared = 0;
    for (const QString& sql : statements) {
        for (const auto& [join, where] : {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
            SCOPED_TRACE(QStringLiteral("join %1 where %2: %3").arg(join).arg(where).arg(sql).toStdString());
            const Outcome fromText = rewrite(sql, join, where, true);
            const Outcome fromStatement = rewrite(sql, join, where, false);
            EXPECT_EQ(fromStatement.failed, fromText.failed);
            EXPECT_EQ(fromStatement.text, fromText.text);
            if (!fromText.failed && !fromText.text.isEmpty())
                ++compared;
        }
    }
    // Most of the corpus is rewritten, not refused.
    EXPECT_GT(compared, 3 * 100);
}

// Parsing to the end right after setting a text, without LastToken's second
// reset, gives the statement, the tokens and the rewritten text LastToken
// gives (or the same refusal), for the corpus and a union that is wrapped;
// setting the text the parser holds already (normalised) after reading on
// makes no reset, and then the parse resets as LastToken does.
TEST(ZSQLParserRewrite, ParseRightAfterSettingTheTextAsLastToken)
{
    // Besides a plain statement, the list has a union that is wrapped and two texts meant to be
    // refused, an unsupported clause and an unclosed literal. The last line of the test picks the
    // union by its index 1, so the order matters.
    QStringList statements{
        "SELECT NOM_EMPL FROM BI_EMPLE E WHERE SEX_EMPL = 'F' OR COD_EMPR = 2 ORDER BY NOM_EMPL",
        "SELECT COD_EMPL FROM NM_CONTR UNION SELECT COD_EMPL FROM BI_EMPLE",
        "SELECT COD_EMPL FROM NM_CONTR FOR UPDATE",
        "SELECT 'unclosed FROM NM_CONTR",
    };
    const QStringList& corpus = ostrak::test::PgViewBodies();
    ASSERT_GT(corpus.size(), 100) << "PostgreSQL's view files were not found";
    statements += corpus;
    TZDiccTables dicc;
    for (const auto& [table, columns] : kSuite)
        for (const QString& c : columns)
            dicc.Add(table, c);
    // The generated comparison covers all four members. Those filled before an exception keep
    // their values, so a run that fails later in the rewriting must still agree on statement and
    // token count.
    struct Outcome {
        QString statement, parsed, error;
        int tokens = 0;
        bool operator==(const Outcome&) const = default;
    };
    // Parses one text in one of three ways: LastToken after a single SetText, ParseToEnd after a
    // single SetText, or ParseToEnd after the text was set, partly read and set again.
    auto parse = [&](const QString& sql, bool oneReset, bool setTwice) {
        TZSQLParser p(nullptr, &dicc, true);
        p.SetCompleteFieldNames(true);
        p.SetSQLLabel("PAD");
        Outcome o;
        try {
            if (setTwice) {
                p.SetText(sql);
                // Moves the parser off its first token before the text is set again, stopping
                // early if the statement has fewer tokens. Without this, the missing reset would
                // make no difference to the parse.
                for (int k = 0; k < 3 && p.TokenType() != stEnd; ++k)
                    p.NextToken();
            }
            // The counter is read just before the SetText under test, so a change means that this
            // call made the reset.
            const unsigned resets = p.ResetCount();
            // The same text again (as normalised) is no new text.
            p.SetText(setTwice ? p.Text() : sql);
            const bool atFirstToken = p.ResetCount() != resets;
            EXPECT_EQ(atFirstToken, !setTwice);
            // ParseToEnd is told whether the parser stands at the first token. With true it goes
            // on from there; with false it has to reset first, or the tokens already read would be
            // left out.
            if (oneReset)
                p.ParseToEnd(atFirstToken);
            else
                p.LastToken();
            o.statement = p.CurrentStatement()->AsString();
            o.tokens = p.TokenCount();
            if (p.SelectStatement() && !p.MainTable().isEmpty())
                o.parsed = p.SQLParsed();
        } catch (const Exception& e) {
            // The class name is part of the text, so another exception type with the same message
            // counts as a difference.
            o.error = e.ClassName() + ": " + e.Message();
        }
        return o;
    };
    int parsed = 0;
    for (const QString& sql : statements) {
        SCOPED_TRACE(sql.toStdString());
        // The plain LastToken run is the reference for both other ways.
        const Outcome expected = parse(sql, false, false);
        EXPECT_TRUE(parse(sql, true, false) == expected);
        EXPECT_TRUE(parse(sql, true, true) == expected);
        // Repeats part of the check above because a failed EXPECT_EQ prints both statements, while
        // EXPECT_TRUE says only that the outcomes differ.
        EXPECT_EQ(parse(sql, true, false).statement, expected.statement);
        if (!expected.parsed.isEmpty())
            ++parsed;
    }
    // Equal refusals pass as well, so this makes sure that more than 100 statements were really
    // rewritten.
    EXPECT_GT(parsed, 100);
    // Makes sure the union case is the wrapped one. The text is compared without Show, so the
    // parser's own \r\n line breaks are checked here.
    EXPECT_TRUE(parse(statements[1], true, false).parsed.startsWith("SELECT *\r\nFROM (SELECT"));
}
