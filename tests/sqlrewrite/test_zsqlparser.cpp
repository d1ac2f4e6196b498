// The rewriting parser on its own: main table, tables and select items, the
// clause view, the cache of parsed statements, the class-level helpers and
// the rewriting with a dictionary filled by hand.
#include <gtest/gtest.h>

#include "data/USDCOMConnection.h"
#include "platform/db/ADConnection.h"
#include "sqlparser/qpSelectStm.h"
#include "sqlrewrite/Ostrak.DBStruct.h"
#include "sqlrewrite/Ostrak.SQLParser.h"
#include "support/QtPrinters.h"

#include <cstdio>

namespace {

// A parser over text with the dictionary's tables and columns recorded by
// hand, so that nothing is read from a database.
struct Rewriter {
    explicit Rewriter(const QString& text, const QList<QPair<QString, QStringList>>& dictionary = {},
                      bool complete = true)
    {
        for (const auto& [table, columns] : dictionary)
            for (const QString& c : columns)
                dicc.Add(table, c);
        parser.SetDiccTablas(&dicc);
        parser.SetCompleteFieldNames(complete);
        parser.SetText(text);
        parser.LastToken();
    }
    QString Parsed()
    {
        parser.LastToken();
        return parser.SQLParsed();
    }
    TZDiccTables dicc;
    TZSQLParser parser{nullptr, true};
};

const QList<QPair<QString, QStringList>> kSuite{
    {"NM_CONTR", {"COD_EMPR", "COD_EMPL", "NRO_CONT", "FEC_INGR", "COD_CARG", "IND_ACTI"}},
    {"BI_EMPLE", {"COD_EMPR", "COD_EMPL", "NOM_EMPL", "APE_EMPL", "SEX_EMPL"}},
    {"GN_EMPRE", {"COD_EMPR", "NOM_EMPR", "INI_EMPR"}},
};

QString Show(const QString& s)
{
    return QString(s).replace("\r\n", "|").replace("\n", "|");
}

}  // namespace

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
        EXPECT_EQ(r.parser.MainTableName(), TZSQLParser::CleanAndTrim(c.name));
        EXPECT_EQ(r.parser.MainTableAlias(), c.alias);
        EXPECT_EQ(r.parser.MainTable(), TZSQLParser::CleanAndTrim(c.main));
    }
}

TEST(ZSQLParserMainTable, WritingKeepsQuotingAndHints)
{
    Rewriter r("SELECT \"a\".COD_EMPL FROM \"nm_contr\" \"a\" WITH (NOLOCK)", {}, false);
    r.parser.SetMainTable("x");
    EXPECT_EQ(Show(r.parser.SQLParsed()), "SELECT \"a\".COD_EMPL|FROM \"x\" \"x\" WITH (NOLOCK)");
    // Without an alias the hint is not taken for one, and writing one changes nothing.
    Rewriter h("SELECT COD_EMPL FROM NM_CONTR WITH (NOLOCK)", {}, false);
    h.parser.SetMainTableAlias("C");
    h.parser.SetMainTableName("BI_EMPLE");
    EXPECT_EQ(Show(h.parser.SQLParsed()), "SELECT COD_EMPL|FROM BI_EMPLE WITH (NOLOCK)");
}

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
        EXPECT_EQ(r.parser.MainTableName() == "S1_UNION", c.wrapped);
        EXPECT_EQ(Show(r.parser.SQLParsed()).startsWith("SELECT *|FROM (SELECT"), c.wrapped)
            << r.parser.SQLParsed().toStdString();
    }
}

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
        TZSPClauses* v = r.parser.SQLClauses();
        EXPECT_EQ(Show(v->SelectFromString()), Show(c.selectFrom));
        EXPECT_EQ(Show(v->SelectFieldsString()), Show(c.fields));
        EXPECT_EQ(Show(v->FromString()), Show(c.from));
        EXPECT_EQ(Show(v->JoinString()), Show(c.joins));
        EXPECT_EQ(v->WhereString(), c.where);
        EXPECT_EQ(v->GroupByString(), c.group);
        EXPECT_EQ(v->HavingString(), c.having);
        EXPECT_EQ(v->OrderByString(), c.order);
        const QString text = r.parser.CurrentStatement()->AsString();
        if (QString(c.where).isEmpty())
            EXPECT_EQ(v->WherePosition(), -1);
        else
            EXPECT_EQ(text.mid(v->WherePosition(), 6), "WHERE ");
        EXPECT_EQ(r.parser.HaveJoin(), !QString(c.joins).isEmpty());
    }
}
