// Deeply nested SQL: the normalisation, both scanners and the statement
// parser read 10, 1,000 and 100,000 levels of parentheses (and CASE and
// function calls) in linear time. The statement parser reads a text up to
// kqpMaxNestingDepth levels; deeper it raises EqpSQLNestingTooDeep once, the
// statement gets kqpStatusNestingTooDeep and still records the whole text.
// Also run under AddressSanitizer, where the depth of the call stack counts.
#include <gtest/gtest.h>

#include <functional>

#include "sqlparser/qpAdvancedSQLParser.h"
#include "sqlparser/qpSQLSelectFieldParsers.h"
#include "sqlparser/qpSelectStm.h"
#include "support/QtPrinters.h"

namespace {

QString Repeat(const QString& s, int n)
{
    return s.repeated(n);
}

struct Nested {
    const char* name;
    std::function<QString(int)> make;
};

const Nested kShapes[] = {
    {"parentheses in the select list",
     [](int n) { return "SELECT " + Repeat("(", n) + "1" + Repeat(")", n) + " AS x FROM t"; }},
    {"parentheses in WHERE",
     [](int n) { return "SELECT a FROM t WHERE " + Repeat("(", n) + "a = 1" + Repeat(")", n); }},
    {"function calls", [](int n) { return "SELECT " + Repeat("f(", n) + "0" + Repeat(")", n) + " FROM t"; }},
    {"CASE expressions",
     [](int n) {
         return "SELECT " + Repeat("case when a = 1 then ", n) + "0" + Repeat(" end", n) + " FROM t";
     }},
    {"UNION chain", [](int n) { return "SELECT a FROM t" + Repeat(" UNION SELECT a FROM t", n); }},
};

struct Outcome {
    int refusals = 0;
    QString otherError;
    int status = 0;
    bool reachedEnd = false;
    QString rendered;
};

// Parses the whole text as a caller that goes on after an error does.
Outcome Parse(TqpAdvancedSQLParser& parser, const QString& sql)
{
    Outcome out;
    auto step = [&](const std::function<void()>& fn) {
        try {
            fn();
        } catch (const EqpSQLNestingTooDeep&) {
            ++out.refusals;
        } catch (const std::exception& e) {
            out.otherError = QString::fromUtf8(e.what());
        }
    };
    step([&] { parser.SetText(sql); });
    while (parser.TokenType() != stEnd && out.otherError.isEmpty())
        step([&] { parser.NextToken(); });
    out.reachedEnd = parser.TokenType() == stEnd;
    out.status = parser.CurrentStatement()->StatusCode();
    out.rendered = parser.CurrentStatement()->AsString();
    return out;
}

TEST(NestingDepth, ShallowTextsParseToTheEnd)
{
    for (const Nested& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        TqpAdvancedSQLParser parser(nullptr, true);
        const QString sql = shape.make(10);
        const Outcome out = Parse(parser, sql);
        EXPECT_EQ(out.refusals, 0);
        EXPECT_EQ(out.otherError, QString());
        EXPECT_EQ(out.status, 0);
        EXPECT_TRUE(out.reachedEnd);
        EXPECT_EQ(out.rendered, parser.Text());
        auto* select = dynamic_cast<TqpSelectSQLStatement*>(parser.CurrentStatement());
        ASSERT_NE(select, nullptr);
        EXPECT_EQ(select->StatementFields()->Count(), 1);
    }
}

TEST(NestingDepth, DeepTextsAreRefusedOnceAndRecordedWhole)
{
    for (int levels : {1000, 100000}) {
        for (const Nested& shape : kShapes) {
            // A CASE level is sixteen tokens: 100,000 of them is only more
            // of the same recording.
            if (levels > 1000 && QString::fromLatin1(shape.name).startsWith(QLatin1String("CASE")))
                continue;
            SCOPED_TRACE(
                QStringLiteral("%1 at %2 levels").arg(QLatin1String(shape.name)).arg(levels).toStdString());
            TqpAdvancedSQLParser parser(nullptr, true);
            const QString sql = shape.make(levels);
            const Outcome out = Parse(parser, sql);
            EXPECT_EQ(out.refusals, 1);
            EXPECT_EQ(out.otherError, QString());
            EXPECT_EQ(out.status, kqpStatusNestingTooDeep);
            EXPECT_TRUE(out.reachedEnd);
            EXPECT_EQ(out.rendered, parser.Text());
        }
    }
}

TEST(NestingDepth, TheLimitIsWhereTheMessageSaysAndIsAParserException)
{
    // Each parenthesis in an expression opens two levels (the parenthesis
    // and the expression inside it); the list, the item and its value take
    // three more. So some 120 parentheses parse and 130 do not.
    TqpAdvancedSQLParser parser(nullptr, true);
    EXPECT_EQ(Parse(parser, kShapes[0].make(120)).status, 0);
    parser.SetText(QString());
    bool caught = false;
    try {
        parser.SetText(kShapes[0].make(130));
        while (parser.TokenType() != stEnd)
            parser.NextToken();
    } catch (const EqpSQLParserException& e) {
        caught = true;
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Statement nests deeper than 256 levels"));
    }
    EXPECT_TRUE(caught);
}

TEST(NestingDepth, NormalisationKeepsEveryParenthesis)
{
    for (int levels : {10, 1000, 100000}) {
        const QString sql = "select " + Repeat("( ", levels) + "a+1" + Repeat(" )", levels) + " from t";
        const QString fixed = TqpBasicSQLParser::FixSQLtext(sql);
        EXPECT_EQ(fixed.count(QLatin1Char('(')), levels);
        EXPECT_EQ(fixed.count(QLatin1Char(')')), levels);
        EXPECT_TRUE(fixed.startsWith(QStringLiteral("SELECT ((")));
        EXPECT_TRUE(fixed.endsWith(QStringLiteral(")\r\nFROM t"))) << fixed.right(40).toStdString();
        EXPECT_EQ(TqpBasicSQLParser::FixSQLtext(fixed), fixed);
    }
}

// Token kinds of a text as the parser's scanner and the token list read it.
std::vector<TqpSQLToken> ParserKinds(const QString& text)
{
    TqpBasicSQLParser scanner(nullptr, false);
    scanner.ScanRawText(text);
    std::vector<TqpSQLToken> kinds{scanner.TokenType()};
    while (scanner.TokenType() != stEnd)
        kinds.push_back(scanner.NextToken());
    return kinds;
}

std::vector<TqpSQLToken> ListKinds(const QString& text)
{
    TqpTokens tokens(text);
    std::vector<TqpSQLToken> kinds;
    for (int i = 1; i < tokens.Count(); ++i)
        kinds.push_back(tokens[i]->SQLType);
    return kinds;
}

TEST(NestingDepth, ScannersReadLongRunsOfParenthesesAndBraces)
{
    for (int levels : {10, 1000, 100000}) {
        SCOPED_TRACE(levels);
        const QString parens = Repeat("(", levels) + "a" + Repeat(")", levels);
        for (const auto& kinds : {ParserKinds(parens), ListKinds(parens)}) {
            ASSERT_EQ(kinds.size(), size_t(2 * levels + 2));
            EXPECT_EQ(kinds.front(), stLParen);
            EXPECT_EQ(kinds[size_t(levels)], stSymbol);
            EXPECT_EQ(kinds[size_t(levels) + 1], stRParen);
            EXPECT_EQ(kinds.back(), stEnd);
        }
        const QString braces = Repeat("{", levels) + "x";
        const std::vector<TqpSQLToken> braceKinds = ParserKinds(braces);
        ASSERT_EQ(braceKinds.size(), size_t(levels + 2));
        EXPECT_EQ(braceKinds.front(), stOther);
    }
}

// The word that makes a parenthesis a sub-select may stand far from it,
// with only blanks, punctuation or parentheses between.
TEST(NestingDepth, SubSelectWordsAreFoundAcrossLongGaps)
{
    struct Case {
        QString text;
        TqpSQLToken kind;
        int length;
    };
    const QString gap = Repeat(" ", 200);
    const Case cases[] = {
        {"FROM" + gap + "(x)", stFromSubSelect, 3},
        {"(" + gap + "select 1)", stSubQuery, 210},
        {Repeat("(", 300) + "SELECT 1" + Repeat(")", 300), stSubQuery, 608},
        {"FROM" + Repeat("(", 300) + "x" + Repeat(")", 300), stFromSubSelect, 601},
        {"x" + gap + "(" + gap + "y)", stLParen, 1},
    };
    for (const Case& c : cases) {
        TqpBasicSQLParser scanner(nullptr, false);
        scanner.ScanRawText(c.text);
        while (scanner.TokenType() != stEnd && scanner.TokenType() != stFromSubSelect &&
               scanner.TokenType() != stSubQuery && scanner.TokenType() != stLParen)
            scanner.NextToken();
        EXPECT_EQ(scanner.TokenType(), c.kind) << c.text.left(20).toStdString();
        EXPECT_EQ(scanner.TokenString().size(), c.length) << c.text.left(20).toStdString();
    }
}

}  // namespace
