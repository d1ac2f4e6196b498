// The arithmetic formula parser: precedence and grouping, functions, variables
// from the owner, syntax errors with their codes and positions, numeric
// errors, and the extended-real range its results depend on.
#include <gtest/gtest.h>

#include <QMap>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "controls/Parser.h"
#include "support/QtPrinters.h"

namespace {

// Numeric and Syntax both leave ParseError set and ParseValue at 0; what tells them apart is the
// error event, which fires for Syntax alone.
enum class Outcome { Value, Numeric, Syntax };

// An aggregate whose defaults let a helper name just the fields its outcome uses. Positions are
// counted from 1, so the end of a six-character formula is 7.
struct Case {
    const char* formula;
    Outcome outcome;
    long double value = 0;  // Value
    int code = 0;           // Syntax
    int position = 0;       // Syntax
};

Case Val(const char* f, long double v)
{
    return {f, Outcome::Value, v};
}
Case Num(const char* f)
{
    return {f, Outcome::Numeric};
}
// The 0 fills `value`, which a syntax case never compares, because aggregate initialisation goes
// by field order.
Case Syn(const char* f, int code, int position)
{
    return {f, Outcome::Syntax, 0, code, position};
}

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as Case. Without it a failing parameter would be printed as raw bytes instead of its
// formula.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << '"' << c.formula << '"';
}

class MathParser : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Owned by `owner`, which is why the fixture has no TearDown that deletes it.
        parser = new TMathParser(&owner);
        variables = {{"X", 2}, {"SUELDO", 1500}, {"EMP.HORAS", 8}, {"TASA_1", 0.5L}};
        // `found` is written on a hit and left alone on a miss, so an unknown name depends on the
        // parser handing it in as false. The QMap lookup is case sensitive: "X" is known, "x" is
        // not.
        parser->SetOnGetVar([this](TComponent* sender, const QString& name, long double& value, bool& found) {
            EXPECT_EQ(sender, parser);
            // Recorded before the lookup, so names that turn out to be unknown appear in the list
            // too.
            asked << name;
            if (variables.contains(name)) {
                value = variables.value(name);
                found = true;
            }
        });
        // Collecting the codes in a list lets a test compare the whole list, which also proves
        // that the event fired exactly once.
        parser->SetOnParseError([this](TComponent*, int code) { errors << code; });
    }

    // Clears the records first, so both lists describe the latest parse alone. The parser object
    // itself is reused, so tests that call this repeatedly also check that Parse resets its own
    // results.
    void Run(const QString& formula)
    {
        asked.clear();
        errors.clear();
        parser->SetParseString(formula);
        parser->Parse();
    }

    TComponent owner;
    TMathParser* parser = nullptr;
    QMap<QString, long double> variables;
    QStringList asked;
    QList<int> errors;
};

// A separate fixture because TEST_P needs the parameter interface, while the TEST_F cases below
// use MathParser without any parameter.
class MathParserTable : public MathParser, public ::testing::WithParamInterface<Case> {};

TEST_P(MathParserTable, GivesTheDocumentedResult)
{
    const Case& c = GetParam();
    Run(QString::fromUtf8(c.formula));
    switch (c.outcome) {
        case Outcome::Value:
            // Fatal, since a value means nothing after an error. The tolerance below is absolute
            // up to a magnitude of 1 and relative above it: for 512 it allows 5.12e-15.
            ASSERT_FALSE(parser->ParseError) << "errors: " << errors.size();
            // Powers go through exp and ln; still far tighter than a double's
            // 2.2e-16 would allow.
            EXPECT_LE(std::fabs(parser->ParseValue - c.value), 1e-17L * std::max(1.0L, std::fabs(c.value)))
                << double(parser->ParseValue);
            EXPECT_TRUE(errors.isEmpty());
            break;
        case Outcome::Numeric:
            EXPECT_TRUE(parser->ParseError);
            EXPECT_EQ(parser->ParseValue, 0);
            EXPECT_TRUE(errors.isEmpty()) << "a numeric error fires no event";
            break;
        case Outcome::Syntax:
            EXPECT_TRUE(parser->ParseError);
            EXPECT_EQ(parser->ParseValue, 0);
            EXPECT_EQ(errors, QList<int>{c.code});
            EXPECT_EQ(parser->Position, c.position);
            break;
    }
}

// Powers group from the right: 2 ^ 3 ^ 2 is 2 ^ 9 = 512, not 8 ^ 2 = 64. A leading minus binds
// before the power, so -2 ^ 2 has a negative base and fails numerically. ROUND sends halves to the
// even neighbour, 2.5 to 2 and 3.5 to 4. Twelve nested parentheses fit; with thirteen the parse
// stops with code 1 at position 15, the first closing one.
INSTANTIATE_TEST_SUITE_P(Documented, MathParserTable,
                         ::testing::Values(Val("2 + 3 * 4", 14), Val("2 ^ 3 ^ 2", 512), Val("2 ^ -1", 0.5L),
                                           Num("-2 ^ 2"), Val("2--3", 5), Syn("--1", 3, 2),
                                           Syn("SIN 1", 5, 5), Syn("(1 + 2", 6, 7), Syn("1 + 2)", 4, 6),
                                           Num("1 / 0"), Val("ROUND(2.5)", 2), Val("ROUND(3.5)", 4),
                                           Val("TRUNC(-2.7)", -2), Num("BASE(-1)"), Val(".5+1", 1.5L),
                                           Num("1.2.3"), Val("1E+3", 1000), Val("sqrt(16)", 4),
                                           Val("((((((((((((1))))))))))))", 1),
                                           Syn("(((((((((((((1)))))))))))))", 1, 15)));

// Subtraction and division group from the left: 10 - 4 - 3 is 3, where the other order would give
// 9. Function names match in any case. A lone point after an operator counts as 0, so "1+." is 1,
// although "." by itself is a syntax error in the next table.
INSTANTIATE_TEST_SUITE_P(
    Grammar, MathParserTable,
    ::testing::Values(Val("10 - 4 - 3", 3), Val("64 / 4 / 2", 8), Val("(2 + 3) * 4", 20),
                      Val("-(2 + 3) * 2", -10), Val("- X", -2), Val("2 * -3", -6), Val("-3 + 5", 2),
                      Val("3 - -3", 6), Val("ABS(-3)", 3), Val("abs(X - 5)", 3), Val("Round(-2.5)", -2),
                      Val("ROUND(-3.5)", -4), Val("ROUND(2.4999)", 2), Val("TRUNC(2.9)", 2), Val("SQR(3)", 9),
                      Val("SQR(-3)", 9), Val("EXP(0)", 1), Val("LN(1)", 0), Val("COS(0)", 1),
                      Val("SIN(0)", 0), Val("ATAN(0)", 0), Val("SQRT(0)", 0), Val("1.", 1), Val("1e2", 100),
                      Val("2.5E-1", 0.25L), Val("  7  ", 7), Val("SUELDO * TASA_1", 750),
                      Val("EMP.HORAS * 2", 16), Val("1+.5", 1.5L), Val("1+.", 1)));

// An unknown name is reported just past its end: in "1 + NADA" the name covers 5 to 8 and the
// position is 9. A numeric error does not stop the scan, so in "1 / 0 * ABS(" the missing argument
// at 13 is still found and turns the outcome into a syntax error.
INSTANTIATE_TEST_SUITE_P(Errors, MathParserTable,
                         ::testing::Values(
                             // syntax: code and the start of the offending token
                             Syn("", 3, 1), Syn("   ", 3, 4), Syn("+1", 3, 1), Syn("1 +", 3, 4),
                             Syn("1 2", 4, 3), Syn("1 # 2", 4, 3), Syn("#", 3, 1), Syn(".", 3, 1),
                             Syn("(", 3, 2), Syn("()", 3, 2), Syn("ABS", 5, 4), Syn("ABS()", 3, 5),
                             Syn("2 * (3 4)", 6, 8), Syn("ABS(1 2)", 6, 7), Syn("1 + NADA", 3, 9),
                             Syn("NADA * 2", 3, 5), Syn("2 ^ ^ 2", 3, 5), Syn("- -1", 3, 3), Syn("1 !", 4, 3),
                             Syn("-!", 3, 2), Syn("1 = 1", 4, 3), Syn("1,5", 4, 2),
                             // numeric: no event, the parse goes on to the end
                             Num("!"), Num("1 + !"), Num("(!"), Num("0 ^ 2"), Num("10 ^ 5000"), Num("LN(0)"),
                             Num("LN(-1)"), Num("SQRT(-1)"), Num("EXP(11356.5)"), Num("ROUND(1000000001)"),
                             Num("TRUNC(-1E10)"), Num("COS(1E19)"), Num("SIN(-1E19)"), Num("CANT(-0.5)"),
                             Num("1E"), Num("1E+"), Num("1E4999"), Num("1 / (2 - 2) + 5"),
                             Num("1 / 0 * ABS(2)"), Syn("1 / 0 * ABS(", 3, 13)));

// Needs a platform whose long double has the 80-bit range and mantissa; with a 64-bit long double
// even the literal 1e4931L would not fit.
TEST_F(MathParser, ResultsUseTheExtendedRange)
{
    // Beyond a double's range, within an 80-bit real's.
    Run(QStringLiteral("SQR(1E300) / 1E300"));
    // The square is 1E600 on the way, past the 1.8e308 a double can hold, and the division brings
    // it back.
    ASSERT_FALSE(parser->ParseError);
    EXPECT_EQ(parser->ParseValue, 1e300L);
    Run(QStringLiteral("EXP(11356)"));
    ASSERT_FALSE(parser->ParseError);
    EXPECT_GT(parser->ParseValue, 1e4931L);
    Run(QStringLiteral("10 ^ 4000 / 10 ^ 3999"));
    ASSERT_FALSE(parser->ParseError);
    // Looser than the table's tolerance because exp of an exponent near 9210 magnifies the
    // rounding error of that exponent.
    EXPECT_NEAR(double(parser->ParseValue), 10.0, 1e-9);
    Run(QStringLiteral("SQR(1E2466)"));
    // The result is 1E4932, just under the largest 80-bit value of about 1.19E4932.
    EXPECT_FALSE(parser->ParseError);
    // And the 64-bit mantissa: 2^63 + 1 survives, it would not in a double.
    Run(QStringLiteral("9223372036854775808 + 1 - 9223372036854775808"));
    ASSERT_FALSE(parser->ParseError);
    EXPECT_EQ(parser->ParseValue, 1);
    Run(QStringLiteral("0.1 + 0.2"));
    // Exact equality holds only if the parser reads its literals at full extended precision; going
    // through double would change the low bits.
    EXPECT_EQ(parser->ParseValue, 0.1L + 0.2L);
}

TEST_F(MathParser, BaseAndCantRecordTheirArguments)
{
    Run(QStringLiteral("BASE(100) * CANT(3)"));
    ASSERT_FALSE(parser->ParseError);
    // Both functions also return their argument, hence 100 * 3.
    EXPECT_EQ(parser->ParseValue, 300);
    EXPECT_EQ(parser->ParseBase, 100);
    EXPECT_EQ(parser->ParseCantidad, 3);

    // Failures keep what was recorded before them; a new parse starts at 0.
    Run(QStringLiteral("base(SUELDO) + 1 / 0"));
    EXPECT_TRUE(parser->ParseError);
    EXPECT_EQ(parser->ParseBase, 1500);
    EXPECT_EQ(parser->ParseCantidad, 0);
    Run(QStringLiteral("BASE(2) + BASE(5) + CANT(0)"));
    // The last BASE wins in ParseBase, while the value still adds both calls: 2 + 5 + 0 = 7.
    EXPECT_EQ(parser->ParseBase, 5);
    EXPECT_EQ(parser->ParseCantidad, 0);
    EXPECT_EQ(parser->ParseValue, 7);
    Run(QStringLiteral("BASE(-1)"));
    // A refused negative argument is not recorded.
    EXPECT_EQ(parser->ParseBase, 0);
}

TEST_F(MathParser, VariablesComeFromTheOwnerInTextOrder)
{
    Run(QStringLiteral("X + SUELDO * x"));
    // The third request is the lower-case name, which the map lacks, so the parse ends there with
    // code 3 at 15, one past the 14-character formula.
    EXPECT_EQ(asked, QStringList({"X", "SUELDO", "x"}));
    EXPECT_TRUE(parser->ParseError) << "names are passed as written";
    EXPECT_EQ(errors, QList<int>{3});
    EXPECT_EQ(parser->Position, 15);
    EXPECT_FALSE(parser->ParseConstante);

    Run(QStringLiteral("1 + 1"));
    // The flag is set afresh by each parse: true here although the previous formula used
    // variables.
    EXPECT_TRUE(parser->ParseConstante);
    EXPECT_TRUE(asked.isEmpty());
    Run(QStringLiteral("X + 1"));
    EXPECT_FALSE(parser->ParseConstante);
    EXPECT_EQ(parser->ParseValue, 3);

    // Function names are not variables, also when a variable would match.
    variables.insert(QStringLiteral("ABS"), 100);
    Run(QStringLiteral("ABS(-1)"));
    // The name is resolved as a function without asking the handler, so the inserted 100 never
    // comes into play.
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(parser->ParseValue, 1);
}

TEST_F(MathParser, WithoutHandlersNamesAreUnknownAndNothingFires)
{
    parser->SetOnGetVar(nullptr);
    parser->SetOnParseError(nullptr);
    Run(QStringLiteral("X + 1"));
    EXPECT_TRUE(parser->ParseError);
    // With no handler the name is treated like an unknown one, and the position is again just past
    // it.
    EXPECT_EQ(parser->Position, 2);
    Run(QStringLiteral("2 * 3"));
    EXPECT_FALSE(parser->ParseError);
    EXPECT_EQ(parser->ParseValue, 6);
}

TEST_F(MathParser, FormulasBeyondTheSixteenBitPositionAreRefused)
{
    // 1 + 65533 gives 65534 characters, the longest formula accepted. Its end position is 65535,
    // the largest value 16 bits can hold; one more space is refused with code 2.
    QString longest = QStringLiteral("1") + QString(65533, u' ');
    Run(longest);
    EXPECT_FALSE(parser->ParseError);
    EXPECT_EQ(parser->ParseValue, 1);

    Run(longest + u' ');
    EXPECT_TRUE(parser->ParseError);
    EXPECT_EQ(errors, QList<int>{2});
    EXPECT_EQ(parser->Position, 1);

    // Long but flat formulas reduce as they go and never fill the stack.
    QString sum = QStringLiteral("0");
    // Gives a text of 10001 characters with no nesting, in contrast to the thirteen parentheses
    // that overflow the stack.
    for (int k = 0; k < 5000; ++k)
        sum += QStringLiteral("+1");
    Run(sum);
    EXPECT_FALSE(parser->ParseError);
    EXPECT_EQ(parser->ParseValue, 5000);
}

TEST_F(MathParser, PublishedFormulaAndOwnership)
{
    // The property is found by a name in lower case, and the value must reach the same text that
    // ParseString returns.
    parser->SetPropValue(QStringLiteral("parsestring"), QStringLiteral("SUELDO / 2"));
    EXPECT_EQ(parser->ParseString(), QStringLiteral("SUELDO / 2"));
    // Counted before `fresh` exists; that second parser has no owner and lives on the stack.
    EXPECT_EQ(owner.ComponentCount(), 1);
    parser->Parse();
    EXPECT_EQ(parser->ParseValue, 750);
    TMathParser fresh;
    EXPECT_TRUE(fresh.ParseString().isEmpty());
}

}  // namespace
