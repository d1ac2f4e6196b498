// SQL forms common in outside statements: parenthesised, CASE and other
// expression items in ORDER BY and GROUP BY, the concatenation "||", a
// sub-select with an alias in FROM, window functions. Each statement parses
// to its end, renders its normalised text exactly, and its parts are what a
// reader of the SQL sees. Inputs the grammar does not take are refused with
// the parser's own exceptions, never an internal assertion. Also run under
// AddressSanitizer: expression items are rebuilt from the tokens read so far.
#include <gtest/gtest.h>

#include "sqlparser/qpSQLSelectFieldParsers.h"
#include "sqlparser/qpSelectStm.h"
#include "support/QtPrinters.h"

namespace {

template <typename T>
T* Current(TqpListOfSQLTokenLists* list)
{
    return dynamic_cast<T*>(static_cast<TqpSQLTokenList*>(list->CurrentItem()));
}

QString Flat(const QString& s)
{
    return QString(s).replace(QLatin1String("\r\n"), QLatin1String(" ")).trimmed();
}

QString TypeName(TqpSecondaryFieldReferenceType type)
{
    switch (type) {
        case sfrField:
            return QStringLiteral("field");
        case sfrFieldNumber:
            return QStringLiteral("number");
        case sfrFunction:
            return QStringLiteral("function");
        case sfrExpression:
            return QStringLiteral("expression");
        default:
            return QStringLiteral("unknown");
    }
}

// The parts of a SELECT as lines a reader can check: every select item of
// the statement and its sub-statements with its alias, the FROM tables with
// name and alias, the GROUP BY and ORDER BY items, WHERE and HAVING.
QStringList Describe(TqpSelectSQLStatement* s)
{
    QStringList out;
    TqpListOfSQLTokenLists* fields = s->AllFields();
    for (fields->First(); !fields->Eof(); fields->Next()) {
        auto* f = Current<TqpSQLSelectField>(fields);
        out << QStringLiteral("select %1 AS [%2]")
                   .arg(Flat(f->ValueExpression()->AsString()), f->FieldAlias());
    }
    TqpSQLTableList* tables = s->StatementTables();
    for (tables->First(); !tables->Eof(); tables->Next())
        out << QStringLiteral("table [%1] AS [%2]").arg(tables->TableName(), tables->TableAlias());
    if (TqpSQLGroupByList* group = s->GroupByClause()) {
        for (group->First(); !group->Eof(); group->Next()) {
            auto* g = Current<TqpSQLGroupByReference>(group);
            out << QStringLiteral("group %1 %2")
                       .arg(TypeName(g->ReferenceType()), Flat(g->Reference()->AsString()));
        }
    }
    if (TqpSQLOrderByList* order = s->OrderByClause()) {
        for (order->First(); !order->Eof(); order->Next()) {
            auto* o = Current<TqpSQLOrderByReference>(order);
            QString line = QStringLiteral("order %1 %2")
                               .arg(TypeName(o->ReferenceType()), Flat(o->Reference()->AsString()));
            if (!o->OrderedAscending())
                line += QStringLiteral(" DESC");
            if (o->NullHandling() == onhNullsFirst)
                line += QStringLiteral(" NULLS FIRST");
            if (o->NullHandling() == onhNullLast)
                line += QStringLiteral(" NULLS LAST");
            out << line;
        }
    }
    if (s->WhereClause() && !Flat(s->WhereClause()->AsString()).isEmpty())
        out << QStringLiteral("where ") + Flat(s->WhereClause()->AsString());
    if (s->HavingClause() && !Flat(s->HavingClause()->AsString()).isEmpty())
        out << QStringLiteral("having ") + Flat(s->HavingClause()->AsString());
    return out;
}

struct Case {
    const char* sql;
    QStringList parts;
};

TEST(CommonSqlForms, ParseToTheEndRenderExactlyAndGiveTheirParts)
{
    const Case cases[] = {
        {"select a from t group by (a) order by (a) desc nulls first",
         {"select a AS []", "table [t] AS []", "group expression (a)",
          "order expression (a) DESC NULLS FIRST"}},
        {"SELECT a FROM t ORDER BY CASE WHEN a = 1 THEN 0 END DESC, b",
         {"select a AS []", "table [t] AS []", "order expression (CASE WHEN a = 1 THEN 0 END) DESC",
          "order field b"}},
        {"SELECT a FROM t GROUP BY CASE WHEN a > 0 THEN 1 ELSE 0 END, b",
         {"select a AS []", "table [t] AS []", "group expression (CASE WHEN a > 0 THEN 1 ELSE 0 END)",
          "group field b"}},
        {"SELECT a || ', ' || b AS n FROM t WHERE a || b = 'x' ORDER BY a || b DESC",
         {"select a || ', ' || b AS [n]", "table [t] AS []", "order expression a || b DESC",
          "where a || b = 'x'"}},
        {"SELECT f(a || b) AS c, g(a) FROM t",
         {"select f(a || b) AS [c]", "select g(a) AS []", "table [t] AS []"}},
        {"SELECT x.a FROM (SELECT a FROM t) AS x", {"select x.a AS []", "table [] AS [x]"}},
        {"SELECT x.a FROM (SELECT a FROM t) x, u AS y",
         {"select x.a AS []", "table [] AS [x]", "table [u] AS [y]"}},
        {"SELECT rank() OVER (PARTITION BY a ORDER BY b) AS r, a FROM t",
         {"select rank() OVER (PARTITION BY a ORDER BY b) AS [r]", "select a AS []", "table [t] AS []"}},
        {"SELECT a FROM t ORDER BY rank() OVER (ORDER BY a) DESC, f(b) + 1",
         {"select a AS []", "table [t] AS []", "order expression rank() OVER (ORDER BY a) DESC",
          "order expression f(b) + 1"}},
        {"SELECT a FROM t UNION SELECT b || c AS d FROM u ORDER BY (d)",
         {"select a AS []", "select b || c AS [d]", "table [t] AS []"}},
        {"SELECT a FROM t GROUP BY a, b + 1 HAVING max(b || c) > 'x' ORDER BY 1 + 1, 2, g(a)",
         {"select a AS []", "table [t] AS []", "group field a", "group expression b + 1",
          "order expression 1 + 1", "order number 2", "order function g(a)", "having MAX(b || c) > 'x'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        TqpAdvancedSQLParser parser(nullptr, true);
        parser.SetText(QString::fromLatin1(c.sql));
        while (parser.TokenType() != stEnd)
            parser.NextToken();
        auto* select = dynamic_cast<TqpSelectSQLStatement*>(parser.CurrentStatement());
        ASSERT_NE(select, nullptr);
        EXPECT_EQ(select->StatusCode(), 0);
        EXPECT_EQ(select->AsString(), parser.Text());
        EXPECT_EQ(Describe(select), c.parts);
    }
}

// The concatenation holds its operands together wherever it stands: the
// value before "|" cannot end there, so a word after it is no alias.
TEST(CommonSqlForms, ConcatenationIsAnOperator)
{
    TqpAdvancedSQLParser parser(nullptr, true);
    for (const char* text : {"|", "||"}) {
        TqpSQLTokenObj bar;
        bar.SetTokenInfo(QString::fromLatin1(text), stOther, false, QChar(), QChar());
        EXPECT_TRUE(parser.IsTokenOperator(&bar)) << text;
    }
    parser.SetText(QStringLiteral("SELECT a || ', ' || b n, c || d FROM t"));
    while (parser.TokenType() != stEnd)
        parser.NextToken();
    auto* select = dynamic_cast<TqpSelectSQLStatement*>(parser.CurrentStatement());
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(Describe(select),
              QStringList({"select a || ', ' || b AS [n]", "select c || d AS []", "table [t] AS []"}));
}

// An item read as an expression is still an ORDER BY item: its direction and
// null handling can be written and render at its end.
TEST(CommonSqlForms, ExpressionItemsTakeDirectionAndNullHandling)
{
    TqpAdvancedSQLParser parser(nullptr, true);
    parser.SetText(QStringLiteral("SELECT a FROM t ORDER BY b, (a + 1)"));
    while (parser.TokenType() != stEnd)
        parser.NextToken();
    auto* select = dynamic_cast<TqpSelectSQLStatement*>(parser.CurrentStatement());
    ASSERT_NE(select, nullptr);
    TqpSQLOrderByList* order = select->OrderByClause();
    order->Last();
    auto* item = Current<TqpSQLOrderByReference>(order);
    ASSERT_EQ(item->ReferenceType(), sfrExpression);
    EXPECT_EQ(item->OrderField(), nullptr);
    item->SetOrderedAscending(false);
    item->SetNullHandling(onhNullLast);
    EXPECT_EQ(Flat(select->AsString()),
              QStringLiteral("SELECT a FROM t ORDER BY b, (a + 1) DESC NULLS LAST"));
}

// Texts the grammar does not take: each is refused with one of the parser's
// own exceptions; none reaches an internal assertion, a list error or a
// crash, and the statement still records the whole text.
TEST(CommonSqlForms, RefusalsAreTheParsersOwnExceptions)
{
    const char* texts[] = {
        "SELECT a FROM t ORDER BY a b",
        "SELECT a FROM t LIMIT 10 OFFSET 5",
        "SELECT a FROM t JOIN (SELECT b FROM u) s ON s.b = t.a",
        "UPDATE t x SET a = 1",
        "DELETE FROM t x WHERE a = 1",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        TqpAdvancedSQLParser parser(nullptr, true);
        int refusals = 0;
        try {
            parser.SetText(QString::fromLatin1(text));
        } catch (const EqpSQLParserException&) {
            ++refusals;
        }
        while (parser.TokenType() != stEnd) {
            try {
                parser.NextToken();
            } catch (const EqpSQLParserException&) {
                ++refusals;
            }
        }
        EXPECT_TRUE(refusals > 0 || parser.CurrentStatement()->StatusCode() != 0);
        EXPECT_EQ(parser.CurrentStatement()->AsString(), parser.Text());
    }
}

}  // namespace
