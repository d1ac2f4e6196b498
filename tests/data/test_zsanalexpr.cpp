// The boolean condition evaluator: its documented results and quirks, the
// error codes, the variables asked of the owner, and the inputs that must end
// with an error code instead of running past the stack or looping.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QMap>
#include <QStringList>

#include "data/UAnalExpr.h"
#include "data/UCaseSensitive.h"
#include "platform/core/DateUtils.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "support/QtPrinters.h"

namespace {

// Feeds expression texts to TZsAnalExpr and compares the error code and, for accepted texts, the
// boolean result with the expected ones. Tables of Case rows drive the parameterised test, while
// the other fixture tests cover stack limits, variables, type settings, separators and messages.
// Run sets the text, analyses it and returns the code; during the analysis the evaluator calls
// back into the fixture's handler, which looks the variable up in a map and logs its name. A last
// test checks StrToFrase without the fixture.
struct Case {
    const char* expresion;
    int error;
    bool valor;  // checked only when error is 0
};

// GoogleTest finds this overload by argument lookup and uses it to show the parameter, so a
// failing row is named by its expression text.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << '"' << c.expresion << '"';
}

class AnalExpr : public ::testing::Test {
protected:
    void SetUp() override
    {
        // FormatSettings is shared by the whole process and one test changes its decimal
        // separator. Resetting it before and after each test keeps that change from leaking, even
        // when an assertion ends the test early.
        ResetFormatSettings();
        // TearDown does not delete expr: it is created with owner as its owner, and
        // PublishedPropertiesAndOwnership checks that it is registered there.
        expr = new TZsAnalExpr(&owner);
        // ANDRES begins with the letters of AND, so the row "ANDRES = 0" shows that the operator
        // is not cut out of a longer name.
        variables = {{"X", 1}, {"Y", 2}, {"NOMBRE", QStringLiteral("ANA")}, {"ANDRES", 0}};
        // The handler reads the map at the time of the call, so variables a test inserts later are
        // seen. For an unknown name it leaves found untouched, which the evaluator reports as
        // error 2.
        expr->SetSetupVariables([this](const QString& name, QVariant& value, bool& found) {
            // Logged before the lookup, so names that are not in the map are recorded too.
            asked << name;
            if (variables.contains(name)) {
                value = variables.value(name);
                found = true;
            }
        });
    }
    void TearDown() override { ResetFormatSettings(); }

    // Returns the error code of one full analysis. ExprValor is worth reading only after a 0, and
    // asked then holds just the names requested by this run.
    int Run(const QString& text)
    {
        asked.clear();
        expr->SetExpresion(text);
        expr->Analisis();
        return expr->ExprError;
    }

    TComponent owner;
    TZsAnalExpr* expr = nullptr;
    QMap<QString, QVariant> variables;
    QStringList asked;
};

// Adds the Case parameter to the same fixture, so table rows run with the same variables and
// handler as the hand-written tests.
class AnalExprTable : public AnalExpr, public ::testing::WithParamInterface<Case> {};

TEST_P(AnalExprTable, GivesTheDocumentedResult)
{
    const Case& c = GetParam();
    // On a mismatch the evaluator's own message is printed, and the fatal assertion keeps the
    // value from being compared after a wrong code.
    ASSERT_EQ(Run(QString::fromUtf8(c.expresion)), c.error) << expr->MensajeErr().toStdString();
    if (c.error == 0) {
        // Zero counts as true and other numbers as false: "0" holds, "5" does not. Signs have no
        // precedence, so 2 + 3 * 4 = 20 is read as 5 * 4 = 20 and holds. A parenthesised value in
        // the middle changes the grouping: (10 - (2) - 3) gives 11, because (2) - 3 is worked out
        // first and 10 - (-1) follows. Comparisons joined by AND need their own parentheses: 1 = 1
        // AND 2 = 2 is false, while (1 = 1) AND (2 = 2) is true.
        EXPECT_EQ(expr->ExprValor, c.valor);
    }
}

// The documented examples, quirks included: no precedence, NOT not applied.
INSTANTIATE_TEST_SUITE_P(
    Documented, AnalExprTable,
    ::testing::Values(
        Case{"(1 + 2) = 3", 0, true}, Case{"0", 0, true}, Case{"5", 0, false}, Case{"2 + 3 * 4", 0, false},
        Case{"2 + 3 * 4 = 20", 0, true}, Case{"1 = 1 AND 2 = 2", 0, false},
        Case{"(1 = 1) AND (2 = 2)", 0, true}, Case{"(7) = 5", 0, false}, Case{"(10 - (2) - 3) = 11", 0, true},
        Case{"(10 - (2) - 3) = 5", 0, false}, Case{"(0) XOR (1)", 0, true}, Case{"(0) XOR (0)", 0, false},
        Case{"(1) OR (0)", 0, true}, Case{"(1) OR (2)", 0, false}, Case{"'A' = 'A'", 0, true},
        Case{"'A' < 'B'", 0, false}, Case{"'A' <> 'B'", 0, true}, Case{"'a' = 'A'", 0, false},
        Case{"X = 'A'", 4, false}, Case{"X=1", 0, true}, Case{"X >= Y", 0, false}, Case{"X <= Y", 0, true},
        Case{"Y > X", 0, true}, Case{"1 <> 1", 0, false}, Case{"4 / 2 = 2", 0, true}, Case{"1 / 0", 7, false},
        Case{"1,5 = 1", 5, false}, Case{"1.5 = 1.5", 0, true}, Case{"(1 = 1", 6, false},
        Case{"'A = 1", 8, false}, Case{"1 # 2", 3, false}, Case{"NOT 1", 4, false}, Case{"", 1, false},
        Case{"X = 1 and Y = 2", 0, false}, Case{"(X = 1) And (Y = 2)", 0, true}, Case{"ANDRES = 0", 0, true},
        Case{"NOMBRE = 'ANA'", 0, true}, Case{"$X$ = { 1 }", 0, true}, Case{"1}", 4, false},
        Case{"1A", 4, false}, Case{"1 +", 4, false}, Case{"+ 1", 4, false}, Case{"1 = NOT 1", 4, false},
        Case{"'0'", 4, false}, Case{"()", 4, false}, Case{"1 !", 3, false}));

// Inputs a literal reading of the rules would run past the stack on, loop on
// or misread: each ends with an error code.
INSTANTIATE_TEST_SUITE_P(Mended, AnalExprTable,
                         ::testing::Values(
                             // characters no rule reads
                             Case{", 1", 3, false}, Case{". 1", 3, false}, Case{"1 ; 2", 3, false},
                             Case{"?", 3, false}, Case{"\\", 3, false}, Case{"2 ^ 2", 3, false},
                             Case{"_X", 3, false}, Case{"`", 3, false}, Case{"1 | 2", 3, false},
                             Case{"~1", 3, false}, Case{"\t1 = 1", 3, false}, Case{"1\t= 1", 4, false},
                             Case{"ñ = 1", 3, false}, Case{"X = 1 AND é", 3, false}, Case{"'A:B'", 3, false},
                             Case{"X>Y", 3, false}, Case{"X =Y", 3, false},
                             // passes that apply no rule
                             Case{"1 2 3", 4, false}, Case{"'A B C'", 4, false}, Case{"(NOT 1)", 4, false},
                             Case{"(1 2)", 4, false}, Case{"'HOLA MUNDO'", 4, false},
                             // blank texts
                             Case{" ", 1, false}, Case{"     ", 1, false}, Case{"$ {}", 1, false},
                             Case{"''", 1, false}));

TEST_F(AnalExpr, TextsLongerThanTheStackAreRefused)
{
    // Builds n values joined by n - 1 signs, which makes 2n - 1 tokens: ones(3) is "1 + 1 + 1",
    // five tokens.
    const auto ones = [](int n) {
        QStringList parts;
        for (int k = 0; k < n; ++k)
            parts << QStringLiteral("1");
        return parts.join(QStringLiteral(" + "));
    };
    // 75 values and 74 signs: 149 tokens and the end entry fill the stack.
    EXPECT_EQ(Run(ones(75) + QStringLiteral(" = 75")), 10);
    // ones(74) has 147 tokens, and the equals sign and the 74 bring it to 149, the longest text
    // that fits.
    EXPECT_EQ(Run(ones(74) + QStringLiteral(" = 74")), 0);
    EXPECT_TRUE(expr->ExprValor);
    EXPECT_EQ(Run(ones(75)), 0);
    // The sum is 75, not zero, so the text is accepted but its value is false.
    EXPECT_FALSE(expr->ExprValor);
    // One token more, 150 in all, is refused for its length with error 10 rather than with error 4
    // for the dangling sign.
    EXPECT_EQ(Run(ones(75) + QStringLiteral(" -")), 10);
    EXPECT_EQ(expr->MensajeErr(), QStringLiteral("EXPRESION BOOLEANA DEMASIADO EXTENSA"));
    // The parentheses count as tokens as well, so deep nesting runs into the same limit.
    EXPECT_EQ(Run(QString(5000, u'(') + QStringLiteral("0") + QString(5000, u')')), 10);

    // Blanks are not tokens, but the 16-bit position still bounds the text.
    EXPECT_EQ(Run(QStringLiteral("0") + QString(32765, u' ')), 0);
    // The text now has 32767 characters, one more than the accepted text above, and is refused
    // although it holds a single token.
    EXPECT_EQ(Run(QStringLiteral("0") + QString(32766, u' ')), 10);
}

TEST_F(AnalExpr, VariablesAreAskedInTextOrderAsWritten)
{
    // The map lookup is case-sensitive, so the lower-case x is not found and gives error 2,
    // although X has a value. The log still shows the three names in the order they were written.
    ASSERT_EQ(Run(QStringLiteral("(X = 1) AND (Y = 2) OR (x = 1)")), 2);
    EXPECT_EQ(asked, QStringList({"X", "Y", "x"}));
    EXPECT_EQ(expr->MensajeErr(), QStringLiteral("EXISTE UNA VARIABLE NO ASIGNADA EN LA EXPRESION BOOLEANA"));

    variables.insert(QStringLiteral(":P_1"), 3);
    ASSERT_EQ(Run(QStringLiteral(":P_1 = 3")), 0);
    EXPECT_EQ(asked, QStringList({":P_1"}));
    EXPECT_TRUE(expr->ExprValor);
}

TEST_F(AnalExpr, AVariableWithoutValueNamesItAndLeavesNoTrace)
{
    // Here the handler does report the variable as found, but an empty text or a Null carries no
    // value. That is error 9, which names the variable, and not the error 2 of an unknown name.
    variables.insert(QStringLiteral("VACIA"), QString());
    variables.insert(QStringLiteral("NULA"), Null());
    ASSERT_EQ(Run(QStringLiteral("VACIA = 1")), 9);
    EXPECT_EQ(expr->MensajeErr(), QStringLiteral("NO SE ASIGNO VALOR A LA VARIABLE VACIA"));
    EXPECT_EQ(expr->gStVarName, QStringLiteral("VACIA"));
    ASSERT_EQ(Run(QStringLiteral("NULA = 1")), 9);
    EXPECT_EQ(expr->MensajeErr(), QStringLiteral("NO SE ASIGNO VALOR A LA VARIABLE NULA"));

    // The next analysis starts with every flag cleared; the old message stays
    // until another error is found.
    ASSERT_EQ(Run(QStringLiteral("1 = 1")), 0);
    EXPECT_TRUE(expr->ExprValor);
    EXPECT_FALSE(expr->gBoValor);
    EXPECT_EQ(expr->MensajeErr(), QStringLiteral("NO SE ASIGNO VALOR A LA VARIABLE NULA"));
}

TEST_F(AnalExpr, WithoutAHandlerEveryVariableIsUnassigned)
{
    // X is still in the map, but without a handler nothing can ask for it. An expression made of
    // literals alone is not affected.
    expr->SetSetupVariables(nullptr);
    EXPECT_EQ(Run(QStringLiteral("X = 1")), 2);
    EXPECT_EQ(Run(QStringLiteral("1 = 1")), 0);
}

TEST_F(AnalExpr, TheValueTextDecidesTheVariableKind)
{
    variables.insert(QStringLiteral("NEG"), -3.5);
    // The stored type does not matter: this is a string, yet its digits make it a number that
    // compares with 12.
    variables.insert(QStringLiteral("TXTNUM"), QStringLiteral("12"));
    variables.insert(QStringLiteral("CODIGO"), QStringLiteral("A1"));
    variables.insert(QStringLiteral("ENYE"), QStringLiteral("ÑANDU"));
    variables.insert(QStringLiteral("BLANCO"), QStringLiteral(" A"));
    variables.insert(QStringLiteral("PUNTO"), QStringLiteral(".5"));
    variables.insert(QStringLiteral("DOLAR"), QStringLiteral("$5"));
    const TDateTime dia = EncodeDate(2026, 12, 17);
    variables.insert(QStringLiteral("FECHA"), VarFromDateTime(dia));

    EXPECT_EQ(Run(QStringLiteral("NEG < 0")), 0);
    EXPECT_TRUE(expr->ExprValor);
    EXPECT_EQ(Run(QStringLiteral("TXTNUM = 12")), 0);
    EXPECT_TRUE(expr->ExprValor);
    EXPECT_EQ(Run(QStringLiteral("CODIGO = 'A1'")), 0);
    EXPECT_TRUE(expr->ExprValor);
    EXPECT_EQ(Run(QStringLiteral("ENYE <> 'X'")), 0);
    EXPECT_TRUE(expr->ExprValor);
    // A date is a number: its day count.
    EXPECT_EQ(Run(QStringLiteral("FECHA = %1").arg(qint64(dia))), 0);
    EXPECT_TRUE(expr->ExprValor);

    // A value text that fits neither kind gives no token at all.
    for (const char* name : {"BLANCO", "PUNTO", "DOLAR"})
        EXPECT_EQ(Run(QStringLiteral("1 = 1 AND %1").arg(QLatin1String(name))), 4) << name;
}

TEST_F(AnalExpr, ValTipoDatoForcesTheKindOfEveryVariable)
{
    variables.insert(QStringLiteral("DOC"), QStringLiteral("123"));
    variables.insert(QStringLiteral("NEG"), -1);
    // From here TipVariable, not the look of the value, decides the kind: "S" for texts and "N"
    // for numbers. DOC holds digits and would otherwise be taken as a number.
    expr->SetValTipoDato(true);
    expr->SetTipVariable(QStringLiteral("S"));
    // Texts: digits inside quotes are a quoted word too.
    EXPECT_EQ(Run(QStringLiteral("DOC = '123'")), 0);
    EXPECT_TRUE(expr->ExprValor);
    EXPECT_EQ(Run(QStringLiteral("NOMBRE = 'ANA'")), 0);
    EXPECT_TRUE(expr->ExprValor);
    // DOC is now a text and 123 a number, and comparing the two kinds gives error 4.
    EXPECT_EQ(Run(QStringLiteral("DOC = 123")), 4);
    // Forcing texts does not make every value usable: -1 still ends in error 4.
    EXPECT_EQ(Run(QStringLiteral("NEG = 'X'")), 4);

    expr->SetTipVariable(QStringLiteral("N"));
    EXPECT_EQ(Run(QStringLiteral("DOC = 123")), 0);
    EXPECT_TRUE(expr->ExprValor);
    // ANA cannot serve as a number, so with "N" the comparison that held under "S" now fails.
    EXPECT_EQ(Run(QStringLiteral("NOMBRE = 'ANA'")), 4);
}

TEST_F(AnalExpr, TheDecimalSeparatorComesFromTheFormatSettings)
{
    FormatSettings.DecimalSeparator = u',';
    EXPECT_EQ(Run(QStringLiteral("1,5 * 2 = 3")), 0);
    EXPECT_TRUE(expr->ExprValor);
    // The roles are swapped against the table, where the point is accepted and "1,5" gives error
    // 5.
    EXPECT_EQ(Run(QStringLiteral("1.5 = 1")), 5);
    EXPECT_EQ(expr->MensajeErr(), QStringLiteral("SEPARADOR DE CIFRAS DECIMALES INVALIDO"));
    // The point has to be the valid separator again, or the next text would not get as far as the
    // conversion. That failure leaves Analisis as an exception, not as a value in ExprError, so
    // callers must expect both.
    FormatSettings.DecimalSeparator = u'.';
    // Two separators in one number do not convert: the platform's error.
    EXPECT_THROW(Run(QStringLiteral("1..2 = 1")), EConvertError);
}

TEST_F(AnalExpr, TwoLineMessagesUseABareCarriageReturn)
{
    ASSERT_EQ(Run(QStringLiteral("((1)")), 6);
    EXPECT_EQ(expr->MensajeErr(), QStringLiteral("EXPRESION BOOLEANA ES INCOMPLETA\rVERIFIQUE PARENTESIS"));
    ASSERT_EQ(Run(QStringLiteral("'A")), 8);
    EXPECT_EQ(expr->MensajeErr(), QStringLiteral("EXPRESION BOOLEANA ES INCOMPLETA\rVERIFIQUE COMILLAS"));
    // The divisor is not a literal zero but becomes one once the parentheses are worked out, so
    // the check applies to computed values too.
    ASSERT_EQ(Run(QStringLiteral("2 / (1 - 1)")), 7);
    EXPECT_EQ(expr->MensajeErr(), QStringLiteral("ERROR DE DIVISION POR CERO"));
    ASSERT_EQ(Run(QString()), 1);
    EXPECT_EQ(expr->MensajeErr(), QStringLiteral("NO EXISTE EXPRESION BOOLEANA PARA EVALUAR"));
}

TEST_F(AnalExpr, PublishedPropertiesAndOwnership)
{
    // The property name is given in lower case here and the text still reaches Expresion().
    expr->SetPropValue(QStringLiteral("expresion"), QStringLiteral("1 = 1"));
    expr->SetPropValue(QStringLiteral("Mensajes"), true);
    EXPECT_EQ(expr->Expresion(), QStringLiteral("1 = 1"));
    EXPECT_TRUE(expr->GetPropValue(QStringLiteral("Mensajes")).toBool());
    EXPECT_TRUE(expr->IsPublishedProp(QStringLiteral("MensajeErr")));
    EXPECT_EQ(owner.ComponentCount(), 1);
    expr->Analisis();
    EXPECT_EQ(expr->ExprError, 0);
    EXPECT_TRUE(expr->ExprValor);

    // Without an owner or an expression the object starts empty, with no error and a stack top of
    // 0.
    TZsAnalExpr fresh;
    EXPECT_TRUE(fresh.Expresion().isEmpty());
    EXPECT_EQ(fresh.ExprError, 0);
    EXPECT_EQ(fresh.TopePila, 0);
}

// A word starts at the beginning of the text or after a blank or a point, and the remaining
// letters become lower case. Capitalising is limited to ASCII: "ÁRBOL" becomes "árbol", since Á is
// lowered but not raised again. A leading digit takes the word start, so "1ER" becomes "1er", and
// repeated blanks are kept.
TEST(StrToFrase, CapitalisesAsciiWordStarts)
{
    const struct {
        QString in, out;
    } cases[] = {
        {"", ""},
        {"HOLA MUNDO", "Hola Mundo"},
        {"juan.perez gomez", "Juan.Perez Gomez"},
        {"ÁRBOL VERDE", "árbol Verde"},
        {"JOSÉ  ñandú", "José  ñandú"},
        {"fin.", "Fin."},
        {" a", " A"},
        {"1ER PISO", "1er Piso"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToFrase(c.in), c.out) << c.in.toStdString();
}

}  // namespace
