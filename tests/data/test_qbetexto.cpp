// Query-by-example condition and sort text: every condition form the dialog
// accepts, the rows that produce nothing, the screening of forbidden and
// injected text, the connectors, the sort terms and the contract join.
#include <gtest/gtest.h>

#include <vector>

#include "data/QbeTexto.h"
#include "platform/core/SysUtils.h"
#include "support/QtPrinters.h"

namespace {

// The decimal separator, date separator and short date format are process-wide and decide how a
// typed text is read. Tests below change them, so they are reset on both sides of each test.
class QbeTextoTest : public ::testing::Test {
protected:
    void SetUp() override { ResetFormatSettings(); }
    void TearDown() override { ResetFormatSettings(); }
};

// ---------------------------------------------------------------------------
// One row, one condition.

struct CasoCondicion {
    // Becomes the last part of the test's name through NombreCaso. It must be unique within its
    // table and made of letters and digits, or googletest rejects it.
    const char* nombre;
    // The tables use "S" for text, "I" for number, "D" for date and "M" for memo fields. The same
    // typed text can give a different condition, or none, depending on this letter.
    const char* tipo;
    // A plain name gets the qualifier in front; a name that already has a dot, such as
    // CON.NRO_CONT, is used as it stands.
    const char* campo;
    const char16_t* texto;
    const char16_t* esperado;  // u"" when the row produces nothing
    // Rows that leave this out are built with the qualifier "E.".
    const char* tabla = "E.";
};

// googletest finds this function through the argument's type and prints the case name with it
// instead of the raw bytes of the struct.
void PrintTo(const CasoCondicion& c, std::ostream* os)
{
    *os << c.nombre;
}

// Repeats the reset for the table-driven cases, whose number and date rows assume the default
// separators.
class CondicionTest : public ::testing::TestWithParam<CasoCondicion> {
protected:
    void SetUp() override { ResetFormatSettings(); }
    void TearDown() override { ResetFormatSettings(); }
};

TEST_P(CondicionTest, GivesExactText)
{
    const CasoCondicion& c = GetParam();
    TQbeTexto qbe;
    qbe.Tabla = QString::fromUtf8(c.tabla);
    // A text equal to this format counts as a field nobody filled in and produces no condition,
    // even on a text row.
    qbe.FormatoSesion = QStringLiteral("dd/mm/yyyy");
    // The screen these rows belong to.
    qbe.Columnas =
        QStringList{"E.COD_EMPL", "E.NOM_EMPL", "E.NRO_CONT", "E.FEC_INGR", "E.OBS_ERVA", "E.A", "E.B"};
    // A row holds text, type and field in that order, while the case struct has type and field
    // before the text. All three are strings, so a mix-up would compile.
    const TQbeFila fila{QString::fromUtf16(c.texto), QString::fromUtf8(c.tipo), QString::fromUtf8(c.campo)};
    EXPECT_EQ(qbe.Condicion(fila), QString::fromUtf16(c.esperado));
}

std::string NombreCaso(const ::testing::TestParamInfo<CasoCondicion>& info)
{
    return info.param.nombre;
}

// The examples the dialog's documentation gives, byte for byte.
const CasoCondicion kDocumentados[] = {
    {"TextLikeWithWildcard", "S", "NOM_EMPL", u"JUAN%", u"(UPPER(E.NOM_EMPL) like UPPER('JUAN%'))"},
    {"TextNumberQuoted", "S", "NOM_EMPL", u"123", u"(E.NOM_EMPL = '123')"},
    {"TextInList", "S", "NOM_EMPL", u"in ('A','B')", u"(E.NOM_EMPL in ('A','B'))"},
    {"TextApostropheDoubled", "S", "NOM_EMPL", u"O'BRIEN", u"(UPPER(E.NOM_EMPL) like UPPER('O''BRIEN'))"},
    {"TextTwoApostrophesDropped", "S", "NOM_EMPL", u"O''BRIEN", u""},
    {"TextTwoApostrophesKeptInExpr", "S", "NOM_EMPL", u"expr(E.NOM_EMPL = 'O''BRIEN')",
     u"(E.NOM_EMPL = 'O''BRIEN')"},
    {"UpdatedDropped", "S", "NOM_EMPL", u"updated", u""},
    {"OrderByWithTwoBlanksDropped", "S", "NOM_EMPL", u"order  by", u""},
    {"NumberDigit", "I", "NRO_CONT", u"5", u"(E.NRO_CONT=5)"},
    {"NumberOperator", "I", "NRO_CONT", u"> 5", u"(E.NRO_CONT > 5)"},
    {"DateDigit", "D", "FEC_INGR", u"01/02/2020", u"(E.FEC_INGR = '01/02/2020')"},
    {"DatePlaceholder", "D", "FEC_INGR", u"dd/mm/yyyy", u""},
    {"DateUnfinished", "D", "FEC_INGR", u"01/mm/2020", u""},
    {"ExprOnText", "S", "NOM_EMPL", u"expr(E.A + E.B > 3)", u"(E.A + E.B > 3)"},
    {"ExprOnNumber", "I", "NRO_CONT", u"expr(E.A + E.B > 3)", u"(E.A + E.B > 3)"},
    {"ExprOnDate", "D", "FEC_INGR", u"expr(E.A + E.B > 3)", u"(E.A + E.B > 3)"},
    {"ExprOnMemo", "M", "OBS_ERVA", u"expr(E.A + E.B > 3)", u"(E.A + E.B > 3)"},
    {"QualifiedFieldKeepsItsName", "I", "CON.NRO_CONT", u"5", u"(CON.NRO_CONT=5)"},
    {"MemoInListDropped", "M", "OBS_ERVA", u"in ('x')", u""},
    {"MemoIsNull", "M", "OBS_ERVA", u"IS NULL", u"(E.OBS_ERVA IS NULL)"},
    {"MemoLowerIsNullIsAValue", "M", "OBS_ERVA", u"is null", u"(E.OBS_ERVA like 'is null')"},
};
// How the rows above come about: a text value is compared with LIKE and UPPER on both sides, while
// one that reads as a number gets a plain = with quotes. One apostrophe is doubled, so O'BRIEN
// becomes 'O''BRIEN'. Two in a row drop a text value, but not inside expr(...), where the user
// writes the quoting himself. On memo fields IS NULL counts in capitals; in small letters it is a
// value to look for.
INSTANTIATE_TEST_SUITE_P(Documented, CondicionTest, ::testing::ValuesIn(kDocumentados), NombreCaso);

// The rest of the grammar: operators, ranges, lists, NULL tests, dates,
// memo and number fields, qualifiers.
const CasoCondicion kFormas[] = {
    // text fields
    {"TextIsNull", "S", "NOM_EMPL", u"IS NULL", u"(UPPER(E.NOM_EMPL) IS NULL)"},
    {"TextIsNotNull", "S", "NOM_EMPL", u"IS NOT NULL", u"(UPPER(E.NOM_EMPL) IS NOT NULL)"},
    {"TextEquals", "S", "NOM_EMPL", u"= 'JUAN'", u"(E.NOM_EMPL = 'JUAN')"},
    {"TextNotEquals", "S", "NOM_EMPL", u"<> 'JUAN'", u"(E.NOM_EMPL <> 'JUAN')"},
    {"TextOperatorKeepsTypedBlanks", "S", "NOM_EMPL", u"  in ('A')", u"(E.NOM_EMPL   in ('A'))"},
    {"TextInUpperWithParenthesis", "S", "NOM_EMPL", u"IN('A','B')", u"(E.NOM_EMPL IN('A','B'))"},
    {"TextInAfterTab", "S", "NOM_EMPL", u"in\t('A')", u"(E.NOM_EMPL in\t('A'))"},
    {"TextGreaterIsAValue", "S", "NOM_EMPL", u"> 'A'", u"(UPPER(E.NOM_EMPL) like UPPER('> ''A'''))"},
    {"TextDecimalNumber", "S", "NOM_EMPL", u"12.5", u"(E.NOM_EMPL = '12.5')"},
    {"TextValueKeepsBlanks", "S", "NOM_EMPL", u" JUAN ", u"(UPPER(E.NOM_EMPL) like UPPER(' JUAN '))"},
    {"TextBetweenIsAValue", "S", "NOM_EMPL", u"between 'A' and 'C'",
     u"(UPPER(E.NOM_EMPL) like UPPER('between ''A'' and ''C'''))"},
    // values that begin with "in" are values, not the IN operator
    {"TextInes", "S", "NOM_EMPL", u"INES", u"(UPPER(E.NOM_EMPL) like UPPER('INES'))"},
    {"TextIngrid", "S", "NOM_EMPL", u"Ingrid%", u"(UPPER(E.NOM_EMPL) like UPPER('Ingrid%'))"},
    {"TextIndustrias", "S", "NOM_EMPL", u"INDUSTRIAS", u"(UPPER(E.NOM_EMPL) like UPPER('INDUSTRIAS'))"},
    {"TextInAlone", "S", "NOM_EMPL", u"in", u"(UPPER(E.NOM_EMPL) like UPPER('in'))"},
    {"TextInesWithApostrophe", "S", "NOM_EMPL", u"INES'", u"(UPPER(E.NOM_EMPL) like UPPER('INES'''))"},
    // number and other fields
    {"NumberBlanksTrimmed", "I", "NRO_CONT", u"  7  ", u"(E.NRO_CONT=7)"},
    {"NumberBetween", "I", "NRO_CONT", u"between 1 and 5", u"(E.NRO_CONT between 1 and 5)"},
    {"NumberNotBetween", "I", "NRO_CONT", u"not between 1 and 5", u"(E.NRO_CONT not between 1 and 5)"},
    {"NumberInList", "I", "NRO_CONT", u"IN (1,2,3)", u"(E.NRO_CONT IN (1,2,3))"},
    {"NumberIsNull", "I", "NRO_CONT", u"IS NULL", u"(E.NRO_CONT IS NULL)"},
    {"NumberIsNotNull", "I", "NRO_CONT", u"IS NOT NULL", u"(E.NRO_CONT IS NOT NULL)"},
    {"NumberGreaterOrEqual", "I", "NRO_CONT", u">= 10", u"(E.NRO_CONT >= 10)"},
    {"NumberDifferent", "I", "NRO_CONT", u"<> 3", u"(E.NRO_CONT <> 3)"},
    {"NumberOrConnector", "I", "NRO_CONT", u"= 1 or E.NRO_CONT = 2", u"(E.NRO_CONT = 1 or E.NRO_CONT = 2)"},
    {"NumberAndConnector", "I", "NRO_CONT", u">= 1 and E.NRO_CONT <= 9",
     u"(E.NRO_CONT >= 1 and E.NRO_CONT <= 9)"},
    {"NumberBlankOnly", "I", "NRO_CONT", u"   ", u""},
    // dates under the default dd/mm/yyyy with "/"
    {"DateBlanksTrimmed", "D", "FEC_INGR", u" 01/02/2020 ", u"(E.FEC_INGR = '01/02/2020')"},
    {"DateGreaterOrEqualQuoted", "D", "FEC_INGR", u">= '01/02/2020'", u"(E.FEC_INGR >= '01/02/2020')"},
    {"DateBetween", "D", "FEC_INGR", u"between '01/01/2020' and '31/12/2020'",
     u"(E.FEC_INGR between '01/01/2020' and '31/12/2020')"},
    {"DateIsNull", "D", "FEC_INGR", u"IS NULL", u"(E.FEC_INGR IS NULL)"},
    {"DatePlaceholderOtherCase", "D", "FEC_INGR", u"DD/MM/YYYY", u""},
    {"DateDayLetterFirst", "D", "FEC_INGR", u"d/02/2020", u""},
    {"DateYearLettersLast", "D", "FEC_INGR", u"01/02/yyyy", u""},
    {"DateApostropheDoubled", "D", "FEC_INGR", u"1' or '1'='1", u"(E.FEC_INGR = '1'' or ''1''=''1')"},
    // memo fields
    {"MemoLike", "M", "OBS_ERVA", u"JUAN%", u"(E.OBS_ERVA like 'JUAN%')"},
    {"MemoApostropheDoubled", "M", "OBS_ERVA", u"D'ANGELO", u"(E.OBS_ERVA like 'D''ANGELO')"},
    {"MemoUpperInListDropped", "M", "OBS_ERVA", u"  IN ('x')", u""},
    {"MemoInWithoutBlankIsAValue", "M", "OBS_ERVA", u"IN('x')", u"(E.OBS_ERVA like 'IN(''x'')')"},
    {"MemoIsNotNull", "M", "OBS_ERVA", u"IS NOT NULL", u"(E.OBS_ERVA IS NOT NULL)"},
    {"MemoTwoApostrophesAreAValue", "M", "OBS_ERVA", u"a''b", u"(E.OBS_ERVA like 'a''''b')"},
    // qualifiers
    {"NoQualifier", "S", "NOM_EMPL", u"JUAN", u"(UPPER(NOM_EMPL) like UPPER('JUAN'))", ""},
    {"QualifierJustDot", "I", "NRO_CONT", u"5", u"(NRO_CONT=5)", "."},
    {"QualifierBlank", "I", "NRO_CONT", u"5", u"(NRO_CONT=5)", "   "},
    {"QualifierWithoutDot", "I", "NRO_CONT", u"5", u"(BI_EMPLE.NRO_CONT=5)", "BI_EMPLE"},
    {"QualifierWithDot", "I", "NRO_CONT", u"5", u"(BI_EMPLE.NRO_CONT=5)", "BI_EMPLE."},
    {"QualifiedNameOnTextField", "S", "E.NOM_EMPL", u"JUAN", u"(UPPER(E.NOM_EMPL) like UPPER('JUAN'))", "X."},
    // rows that produce nothing
    {"EmptyText", "S", "NOM_EMPL", u"", u""},
    {"PlaceholderOnTextRow", "S", "NOM_EMPL", u"dd/mm/yyyy", u""},
    // expr(…) that is not one group is held in parentheses
    {"ExprTwoGroupsWrapped", "I", "NRO_CONT", u"expr(1=1) or (1=1)", u"((1=1) or (1=1))"},
    {"ExprTwiceWrapped", "I", "NRO_CONT", u"expr(E.A > 1) and expr(E.B < 2)", u"((E.A > 1) and (E.B < 2))"},
    {"ExprNestedGroupKept", "S", "NOM_EMPL", u"EXPR ((E.A = 1) or (E.B = 2))", u"((E.A = 1) or (E.B = 2))"},
    {"ExprWithFunction", "S", "NOM_EMPL", u"expr(UPPER(E.NOM_EMPL) = 'ANA')", u"(UPPER(E.NOM_EMPL) = 'ANA')"},
};
// IN is taken as an operator on text fields when a blank, a tab or a parenthesis follows, so INES
// and a lone "in" stay values. A memo field can't use the operator: IN with a blank after it drops
// the row, and IN('x') without one is searched for as text. A number that starts with a digit gets
// = without blanks, as in NRO_CONT=5, while a typed operator is set off by one blank. An expr text
// of two groups gets outer parentheses, so its OR can't reach the conditions joined to it.
INSTANTIATE_TEST_SUITE_P(Forms, CondicionTest, ::testing::ValuesIn(kFormas), NombreCaso);

// Forbidden words, statement marks and text that would leave its own
// parentheses: all produce nothing.
const CasoCondicion kProhibidos[] = {
    {"Select", "S", "NOM_EMPL", u"select", u""},
    {"InsertInsideWord", "S", "NOM_EMPL", u"REINSERTADO", u""},
    {"Delete", "I", "NRO_CONT", u"5 or 1 in (delete x)", u""},
    {"Create", "S", "NOM_EMPL", u"CREATED", u""},
    {"AlterInsideWord", "S", "NOM_EMPL", u"ALTERNO", u""},
    {"Modify", "M", "OBS_ERVA", u"modify", u""},
    {"Drop", "S", "NOM_EMPL", u"x'; drop table bi_emple; --", u""},
    {"Grant", "S", "NOM_EMPL", u"grant", u""},
    {"OrderByTab", "I", "NRO_CONT", u"> 1 ORDER\tBY 1", u""},
    {"OrderByInExpr", "I", "NRO_CONT", u"expr(1=1 order by 1)", u""},
    {"Truncate", "S", "NOM_EMPL", u"= 'a' truncate bi_emple", u""},
    {"Exec", "I", "NRO_CONT", u"1 exec xp_cmdshell 'dir'", u""},
    {"ExecAfterDigit", "I", "NRO_CONT", u"1EXEC sp_who", u""},
    {"ExecParenthesis", "S", "NOM_EMPL", u"EXEC('x')", u""},
    {"Execute", "I", "NRO_CONT", u"1 EXECUTE sp_who", u""},
    {"Merge", "S", "NOM_EMPL", u"merge into bi_emple", u""},
    {"Call", "I", "NRO_CONT", u"1 call proc()", u""},
    // statement marks outside quotes
    {"SemicolonInValue", "S", "NOM_EMPL", u"JUAN;", u""},
    {"SemicolonAfterOperator", "S", "NOM_EMPL", u"= 'x'; x", u""},
    {"SemicolonInNumber", "I", "NRO_CONT", u"5; x", u""},
    {"DashCommentInValue", "S", "NOM_EMPL", u"A--B", u""},
    {"DashCommentInNumber", "I", "NRO_CONT", u"5 -- x", u""},
    {"BlockCommentInNumber", "I", "NRO_CONT", u"5 /* x */", u""},
    {"BlockCommentInDate", "D", "FEC_INGR", u"01/02/2020/*", u""},
    {"SemicolonAfterOpenQuote", "S", "NOM_EMPL", u"O'BRIEN;", u""},
    {"SemicolonInBracketsReadAsQuoted", "I", "NRO_CONT", u"= [a'] ; x ' y '[']", u""},
    {"SemicolonInsideBracketIdentifier", "I", "NRO_CONT", u"= [a;b]", u""},
    // text placed as written must stay inside its parentheses and quotes
    {"NumberLeavesParentheses", "I", "NRO_CONT", u"5) or (1=1", u""},
    {"TextOperatorLeavesParentheses", "S", "NOM_EMPL", u"= 'x') or ('1'='1", u""},
    {"TextNullLeavesParentheses", "S", "NOM_EMPL", u"IS NULL) or (1=1", u""},
    {"MemoNullLeavesParentheses", "M", "OBS_ERVA", u"IS NULL) or (1=1", u""},
    {"DateOperatorLeavesParentheses", "D", "FEC_INGR", u"> '01/01/2020') or (1=1", u""},
    {"ExprLeavesParentheses", "I", "NRO_CONT", u"expr(1=1)) or ((1=1)", u""},
    {"NumberOpenQuote", "I", "NRO_CONT", u"> 'abc", u""},
    {"TextOperatorOpenQuote", "S", "NOM_EMPL", u"= 'abc", u""},
    {"OpenDoubleQuote", "I", "NRO_CONT", u"= \"x", u""},
    {"OpenBracket", "I", "NRO_CONT", u"= [x", u""},
    {"Backslash", "I", "NRO_CONT", u"> E'a\\'b'", u""},
    {"DollarQuote", "I", "NRO_CONT", u"> $$x$$", u""},
    // a quoted name is no column of the screen
    {"SemicolonInQuotedIdentifier", "I", "NRO_CONT", u"= \"a;b\"", u""},
};
// Some words are refused even inside a longer word: REINSERTADO contains insert and ALTERNO
// contains alter. Counting parentheses isn't enough either. "5) or (1=1" has one of each, but
// placed in the condition it would give (E.NRO_CONT=5) or (1=1), where the OR has left its group.
// The text is dropped as soon as it closes a parenthesis it didn't open.
INSTANTIATE_TEST_SUITE_P(Screened, CondicionTest, ::testing::ValuesIn(kProhibidos), NombreCaso);

// Quoted literals keep their marks, and everyday words that merely contain a
// statement word stay usable.
const CasoCondicion kPermitidos[] = {
    {"SemicolonInLiteral", "S", "NOM_EMPL", u"= 'a;b'", u"(E.NOM_EMPL = 'a;b')"},
    {"DashesInLiteral", "I", "NRO_CONT", u"IN ('a--b', 'c')", u"(E.NRO_CONT IN ('a--b', 'c'))"},
    {"BlockCommentInLiteral", "D", "FEC_INGR", u">= '/*'", u"(E.FEC_INGR >= '/*')"},
    {"DollarInLiteral", "I", "NRO_CONT", u"= '$$'", u"(E.NRO_CONT = '$$')"},
    {"DoubledApostropheInLiteral", "I", "NRO_CONT", u"= 'a'';b'", u"(E.NRO_CONT = 'a'';b')"},
    {"Calle", "S", "DIR_EMPL", u"CALLE 45%", u"(UPPER(E.DIR_EMPL) like UPPER('CALLE 45%'))"},
    {"Emergencia", "S", "NOM_AREA", u"EMERGENCIA", u"(UPPER(E.NOM_AREA) like UPPER('EMERGENCIA'))"},
    {"Ejecutivo", "M", "OBS_ERVA", u"%EXECUTIVE%", u"(E.OBS_ERVA like '%EXECUTIVE%')"},
    {"Truncated", "S", "NOM_EMPL", u"TRUNCATED", u"(UPPER(E.NOM_EMPL) like UPPER('TRUNCATED'))"},
    {"InjectionAttemptStaysALiteral", "S", "NOM_EMPL", u"x') or 1=1 or ('",
     u"(UPPER(E.NOM_EMPL) like UPPER('x'') or 1=1 or ('''))"},
    {"BalancedOrStaysInside", "I", "NRO_CONT", u"= 5 or 1=1", u"(E.NRO_CONT = 5 or 1=1)"},
};
// The counterpart of the table above. Truncate, exec, merge and call are refused as whole words,
// so TRUNCATED, EXECUTIVE, EMERGENCIA and CALLE pass. A semicolon or two dashes inside a literal
// the user quoted are plain text. In x') or 1=1 or (' the apostrophes are doubled, which keeps the
// whole text inside one literal. DIR_EMPL and NOM_AREA aren't among the screen's columns: that
// list applies to names in text placed as written, not to the row's own field.
INSTANTIATE_TEST_SUITE_P(Allowed, CondicionTest, ::testing::ValuesIn(kPermitidos), NombreCaso);

// Text placed as written may hold literals, the screen's own columns,
// operators, the condition words and a few scalar functions; nothing that
// reads another table, calls another function or changes the session.
const CasoCondicion kFueraDeLaGramatica[] = {
    {"TableSubquery", "I", "NRO_CONT", u"> 0 AND 'x' IN (TABLE other)", u""},
    {"TableSubqueryInExpr", "S", "NOM_EMPL", u"expr('x' IN (TABLE other))", u""},
    {"ValuesList", "I", "NRO_CONT", u"IN (VALUES (1), (2))", u""},
    {"WithQuery", "I", "NRO_CONT", u"> 0 AND 'x' IN (WITH w AS (TABLE other) TABLE w)", u""},
    {"Exists", "I", "NRO_CONT", u"> 0 AND EXISTS (TABLE other)", u""},
    {"Setval", "I", "NRO_CONT", u"> setval('s', 99)", u""},
    {"Nextval", "I", "NRO_CONT", u"expr(nextval('s') > 0)", u""},
    {"SetConfig", "I", "NRO_CONT",
     u"> 0 AND set_config('standard_conforming_strings','off',false) IS NOT NULL", u""},
    {"CurrentSetting", "S", "NOM_EMPL", u"= current_setting('is_superuser')", u""},
    {"PgSleep", "D", "FEC_INGR", u"expr(pg_sleep(5) IS NULL)", u""},
    {"QualifiedListedFunction", "S", "NOM_EMPL", u"= pg_catalog.upper('a')", u""},
    {"OtherTablesColumn", "I", "NRO_CONT", u"= other.secret", u""},
    {"UnknownColumn", "I", "NRO_CONT", u"> SAL_BASI", u""},
    {"ColumnCalledAsFunction", "I", "NRO_CONT", u"= NRO_CONT(1)", u""},
    {"ThreePartName", "I", "NRO_CONT", u"= public.E.NRO_CONT", u""},
    {"CastOperator", "I", "NRO_CONT", u"= '5'::int", u""},
    {"CastFunction", "I", "NRO_CONT", u"= CAST('5' AS int)", u""},
    {"CaseExpression", "I", "NRO_CONT", u"expr(CASE WHEN E.A = 1 THEN 1 END = 1)", u""},
    {"EscapeStringPrefix", "S", "NOM_EMPL", u"= E'x'", u""},
    {"UnicodeStringPrefix", "S", "NOM_EMPL", u"= U&'x'", u""},
    {"BitStringPrefix", "I", "NRO_CONT", u"= B'101'", u""},
    {"ExponentLetterBeforeQuote", "I", "NRO_CONT", u"= 5E'x'", u""},
    {"QuotedName", "I", "NRO_CONT", u"= \"NRO_CONT\"", u""},
    {"Parameter", "I", "NRO_CONT", u"= :P", u""},
    {"ArrayBrackets", "I", "NRO_CONT", u"= ANY(ARRAY[1])", u""},
    {"SessionWord", "S", "NOM_EMPL", u"= current_user", u""},
    {"ConcatOperator", "S", "NOM_EMPL", u"= 'a' || 'b'", u""},
    {"UnknownOperator", "I", "NRO_CONT", u"@> 1", u""},
    {"FunctionWordOutsideItsCall", "I", "NRO_CONT", u"= 1 FROM other", u""},
    {"DatePartOutsideExtract", "I", "NRO_CONT", u"= YEAR", u""},
    {"SubSelectInsideExtract", "D", "FEC_INGR", u"expr(EXTRACT(YEAR FROM (TABLE other)) > 1)", u""},
    {"UnclosedParenthesis", "I", "NRO_CONT", u"IN ((1)", u""},
    // A backslash means what the session's settings say inside a quoted text: no
    // text holding one reaches the statement, quoted by the builder or not.
    {"BackslashEndsTextValue", "S", "NOM_EMPL", u"abc\\", u""},
    {"BackslashInTextOperator", "S", "NOM_EMPL", u"= 'abc\\'", u""},
    {"BackslashEndsMemoValue", "M", "OBS_ERVA", u"nota\\", u""},
    {"BackslashEndsDate", "D", "FEC_INGR", u"01/02/2020\\", u""},
    {"BackslashInNumberText", "S", "NOM_EMPL", u"12\\", u""},
};
// A name in such a text has to be one of the screen's columns or a known word in its proper place.
// SAL_BASI isn't in Columnas and is refused; NRO_CONT is, but not when called like a function.
// UPPER is an accepted function, yet pg_catalog.upper isn't, and YEAR counts inside EXTRACT alone.
// A letter joined to a quote, as in E'x', is refused because it changes how the literal is read.
INSTANTIATE_TEST_SUITE_P(OutsideTheGrammar, CondicionTest, ::testing::ValuesIn(kFueraDeLaGramatica),
                         NombreCaso);

const CasoCondicion kDentroDeLaGramatica[] = {
    {"NestedScalarFunctions", "S", "NOM_EMPL", u"expr(LOWER(TRIM(E.NOM_EMPL)) = 'ana')",
     u"(LOWER(TRIM(E.NOM_EMPL)) = 'ana')"},
    {"SubstringFromFor", "S", "NOM_EMPL", u"expr(SUBSTRING(E.NOM_EMPL FROM 1 FOR 2) = 'AN')",
     u"(SUBSTRING(E.NOM_EMPL FROM 1 FOR 2) = 'AN')"},
    {"CoalesceAndAbs", "I", "NRO_CONT", u"expr(COALESCE(E.NRO_CONT, 0) > ABS(-3))",
     u"(COALESCE(E.NRO_CONT, 0) > ABS(-3))"},
    {"RoundAfterOperator", "I", "NRO_CONT", u"= ROUND(10.4)", u"(E.NRO_CONT = ROUND(10.4))"},
    {"ExtractYear", "D", "FEC_INGR", u"expr(EXTRACT(YEAR FROM E.FEC_INGR) = 2020)",
     u"(EXTRACT(YEAR FROM E.FEC_INGR) = 2020)"},
    {"DatePart", "D", "FEC_INGR", u"expr(DATE_PART('month', FEC_INGR) = 2)",
     u"(DATE_PART('month', FEC_INGR) = 2)"},
    {"DateLiteral", "D", "FEC_INGR", u">= DATE '2020-01-01'", u"(E.FEC_INGR >= DATE '2020-01-01')"},
    {"Arithmetic", "I", "NRO_CONT", u"> 2 * 3 + 1 - 4 / 2 % 3", u"(E.NRO_CONT > 2 * 3 + 1 - 4 / 2 % 3)"},
    {"SignAfterOperator", "I", "NRO_CONT", u">=-5", u"(E.NRO_CONT >=-5)"},
    {"BangEquals", "I", "NRO_CONT", u"!= 3", u"(E.NRO_CONT != 3)"},
    {"Exponent", "I", "NRO_CONT", u"< 1e3", u"(E.NRO_CONT < 1e3)"},
    {"AnotherColumnOfTheScreen", "I", "NRO_CONT", u"> COD_EMPL", u"(E.NRO_CONT > COD_EMPL)"},
    {"NegatedQualifiedColumn", "I", "NRO_CONT", u"> -E.COD_EMPL", u"(E.NRO_CONT > -E.COD_EMPL)"},
    {"NotLikeNotIn", "S", "NOM_EMPL", u"expr(E.NOM_EMPL NOT LIKE 'A%' AND E.NRO_CONT NOT IN (1, 2))",
     u"(E.NOM_EMPL NOT LIKE 'A%' AND E.NRO_CONT NOT IN (1, 2))"},
    {"BooleanWords", "I", "NRO_CONT", u"IS NOT NULL OR TRUE", u"(E.NRO_CONT IS NOT NULL OR TRUE)"},
    {"ColumnsWithoutCase", "I", "NRO_CONT", u"expr(e.nro_cont > e.a)", u"(e.nro_cont > e.a)"},
};
// Accepted text goes in exactly as typed: ">=-5" gives (E.NRO_CONT >=-5), with no blank added
// after the operator. Column names match without regard to case and with or without their
// qualifier, so COD_EMPL and e.nro_cont are found in a list that holds E.COD_EMPL and E.NRO_CONT.
// An added OR, as in "IS NOT NULL OR TRUE", stays within the row's own parentheses.
INSTANTIATE_TEST_SUITE_P(InsideTheGrammar, CondicionTest, ::testing::ValuesIn(kDentroDeLaGramatica),
                         NombreCaso);

// ---------------------------------------------------------------------------
// Format settings decide numbers and dates.

TEST_F(QbeTextoTest, NumberForTextFieldFollowsDecimalSeparator)
{
    TQbeTexto qbe;
    qbe.Tabla = "E.";
    // With a comma as separator, "12,5" is a number and is compared with =, whereas "12.5" turns
    // into ordinary text and gets LIKE. Under the default separator the forms table expects the
    // opposite for "12.5".
    FormatSettings.DecimalSeparator = u',';
    EXPECT_EQ(qbe.Condicion({"12,5", "S", "NOM_EMPL"}), "(E.NOM_EMPL = '12,5')");
    EXPECT_EQ(qbe.Condicion({"12.5", "S", "NOM_EMPL"}), "(UPPER(E.NOM_EMPL) like UPPER('12.5'))");
}

// The tokenizer stops at a zero character: a text holding one is not read
// to its end, so it does not go in.
TEST_F(QbeTextoTest, ZeroCharacterDropsTheText)
{
    TQbeTexto qbe;
    qbe.Tabla = "E.";
    // The part after the zero character would be refused if it were read. A check that stopped at
    // the zero would see a harmless "= 1" and let the rest of the text through unread.
    const QString texto = QStringLiteral("= 1") + QChar(0) + QStringLiteral(" OR 'x' IN (TABLE other)");
    EXPECT_EQ(qbe.Condicion({texto, "I", "NRO_CONT"}), "");
    EXPECT_FALSE(TQbeTexto::TextoAdmitido(texto, {"NRO_CONT"}));
    // The same beginning without the zero character is accepted, which shows that the character
    // itself is the reason for the refusal.
    EXPECT_TRUE(TQbeTexto::TextoAdmitido(QStringLiteral("= 1"), {"NRO_CONT"}));
}

TEST_F(QbeTextoTest, DatesFollowTheDateSeparatorAndPlaceholder)
{
    TQbeTexto qbe;
    qbe.Tabla = "E.";
    // The format of the session and the format settings have to change together: the first gives
    // the placeholder to compare with, the separator decides which texts count as unfinished
    // dates.
    qbe.FormatoSesion = "yyyy-mm-dd";
    FormatSettings.ShortDateFormat = "yyyy-mm-dd";
    FormatSettings.DateSeparator = u'-';
    EXPECT_EQ(qbe.Condicion({"2020-02-01", "D", "FEC_INGR"}), "(E.FEC_INGR = '2020-02-01')");
    EXPECT_EQ(qbe.Condicion({"yyyy-mm-dd", "D", "FEC_INGR"}), "");
    EXPECT_EQ(qbe.Condicion({"YYYY-MM-DD", "D", "FEC_INGR"}), "");
    // Not the placeholder, since the year is filled in, but a date letter next to the separator
    // marks the date as unfinished. The next line does the same with the letters at the end.
    EXPECT_EQ(qbe.Condicion({"2020-mm-01", "D", "FEC_INGR"}), "");
    EXPECT_EQ(qbe.Condicion({"2020-02-DD", "D", "FEC_INGR"}), "");
    // Under "-" a slash date is finished, whatever its letters.
    EXPECT_EQ(qbe.Condicion({"01/mm/2020", "D", "FEC_INGR"}), "(E.FEC_INGR = '01/mm/2020')");
    // dd/mm/yyyy is no longer the placeholder: it would go in as written,
    // and its words name no column of the screen.
    EXPECT_EQ(qbe.Condicion({"dd/mm/yyyy", "D", "FEC_INGR"}), "");
    // With these three names as columns the same text is accepted and reads as two divisions. This
    // proves that the check on names dropped it just before, not the check on placeholders.
    qbe.Columnas = QStringList{"DD", "MM", "YYYY"};
    EXPECT_EQ(qbe.Condicion({"dd/mm/yyyy", "D", "FEC_INGR"}), "(E.FEC_INGR dd/mm/yyyy)");
}

// A date is unfinished when a d, m or y touches a separator on either side: "y/01/01" has the
// letter before it and "01/02/d" after it. In "01/02/2020 d" a blank stands between, and "dia 5"
// has no separator at all, so neither counts.
TEST_F(QbeTextoTest, UnfinishedDateLooksOnBothSidesOfTheSeparator)
{
    struct {
        const char* texto;
        bool incompleta;
    } casos[] = {
        {"dd/mm/yyyy", true}, {"01/02/2020", false}, {"01/M/2020", true},     {"y/01/01", true},
        {"01/02/d", true},    {"dia 5", false},      {"01/02/2020 d", false}, {"", false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(TQbeTexto::FechaIncompleta(c.texto), c.incompleta) << c.texto;
}

// Two apostrophes are doubled to four and enclosed by two more, which gives six. Citar does no
// screening of its own: the semicolon and the dashes of the last example stay in the text, held
// inside the literal.
TEST_F(QbeTextoTest, QuotingDoublesEveryApostrophe)
{
    EXPECT_EQ(TQbeTexto::Citar(""), "''");
    EXPECT_EQ(TQbeTexto::Citar("O'BRIEN"), "'O''BRIEN'");
    EXPECT_EQ(TQbeTexto::Citar("''"), "''''''");
    EXPECT_EQ(TQbeTexto::Citar("a'; drop x --"), "'a''; drop x --'");
}

// ---------------------------------------------------------------------------
// The whole tail: connectors, storage, sort text.

struct Armado {
    // Filas is what the user typed and campos is the list that receives the typed texts back. Fila
    // appends to both, since AsignarSQL pairs them by index.
    TQbeTexto qbe;
    TListaCampos campos;

    void Fila(const QString& texto, const QString& tipo, const QString& campo)
    {
        qbe.Filas.append({texto, tipo, campo});
        // The stored value starts as "antes", so a test can tell an entry that was overwritten,
        // even with an empty text, from one that wasn't read.
        campos.append({campo, "desc " + campo, tipo, "antes"});
    }
    QString Asignar(std::int16_t clauswhere, int cantidad = -1)
    {
        // The statement starts with some text to show that AsignarSQL replaces it: the expected
        // results contain nothing of it.
        QString sql = "texto previo";
        // A negative cantidad means as many rows as campos has. A test passes its own number to
        // ask for fewer rows than exist, or for more.
        qbe.AsignarSQL(campos, clauswhere, sql, cantidad < 0 ? int(campos.size()) : cantidad);
        return sql;
    }
};

// The flag 1 starts a new WHERE. It is followed by two blanks before the first condition, and the
// later ones are joined by " and " as usual. The texts are compared exactly, so that extra blank
// is part of the result.
TEST_F(QbeTextoTest, FirstConditionOpensWhereWithAnExtraBlank)
{
    Armado a;
    a.qbe.Tabla = "E.";
    a.Fila("JUAN%", "S", "NOM_EMPL");
    a.Fila("5", "I", "NRO_CONT");
    EXPECT_EQ(a.Asignar(1), " where  (UPPER(E.NOM_EMPL) like UPPER('JUAN%')) and (E.NRO_CONT=5)");
}

// Any flag tried here other than 1 continues a WHERE that the caller already has, so even the
// first condition needs its " and ". The values 0, 2 and -1 show that the test is for 1 and not
// for zero or sign.
TEST_F(QbeTextoTest, ContinuingWhereUsesAndBeforeEveryCondition)
{
    for (std::int16_t flag : {std::int16_t(0), std::int16_t(2), std::int16_t(-1)}) {
        Armado a;
        a.qbe.Tabla = "E.";
        a.Fila("JUAN%", "S", "NOM_EMPL");
        a.Fila("5", "I", "NRO_CONT");
        EXPECT_EQ(a.Asignar(flag), " and (UPPER(E.NOM_EMPL) like UPPER('JUAN%')) and (E.NRO_CONT=5)") << flag;
    }
}

// Of the six rows the fifth alone gives a condition; the others are empty, forbidden, a
// placeholder, an IN on a memo field and a text with a semicolon. WHERE has to wait for the first
// condition actually produced and can't be tied to the first row.
TEST_F(QbeTextoTest, RowsThatProduceNothingAddNoConnector)
{
    Armado a;
    a.qbe.Tabla = "E.";
    a.qbe.FormatoSesion = "dd/mm/yyyy";
    a.Fila("", "S", "APE_EMPL");
    a.Fila("select 1", "S", "NOM_EMPL");
    a.Fila("dd/mm/yyyy", "D", "FEC_INGR");
    a.Fila("in ('x')", "M", "OBS_ERVA");
    a.Fila("> 5", "I", "NRO_CONT");
    a.Fila("5; x", "I", "COD_CARG");
    EXPECT_EQ(a.Asignar(1), " where  (E.NRO_CONT > 5)");
}

// Storing comes apart from building the condition. A refused text is kept as typed, and "  5 "
// keeps its blanks in campos although the condition uses the trimmed 5. Code that reads campos
// can't conclude that a stored text is part of the statement.
TEST_F(QbeTextoTest, EveryTypedTextIsStoredEvenWhenDropped)
{
    Armado a;
    a.qbe.FormatoSesion = "dd/mm/yyyy";
    a.Fila("updated", "S", "NOM_EMPL");
    a.Fila("dd/mm/yyyy", "D", "FEC_INGR");
    a.Fila("", "I", "NRO_CONT");
    a.Fila("  5 ", "I", "COD_EMPL");
    EXPECT_EQ(a.Asignar(0), " and (COD_EMPL=5)");
    ASSERT_EQ(a.campos.size(), 4);
    EXPECT_EQ(a.campos[0].lStValoCampo, "updated");
    EXPECT_EQ(a.campos[1].lStValoCampo, "dd/mm/yyyy");
    EXPECT_EQ(a.campos[2].lStValoCampo, "");
    EXPECT_EQ(a.campos[3].lStValoCampo, "  5 ");
    // The other parts of the entries stay.
    EXPECT_EQ(a.campos[0].lStNombCampo, "NOM_EMPL");
    EXPECT_EQ(a.campos[0].lStDescCampo, "desc NOM_EMPL");
    EXPECT_EQ(a.campos[0].lStTipoCampo, "S");
}

// With a count of 2 the third row gives no condition and its entry isn't overwritten: it still
// holds "antes", not an empty text.
TEST_F(QbeTextoTest, OnlyTheCountedRowsAreRead)
{
    Armado a;
    a.Fila("1", "I", "A");
    a.Fila("2", "I", "B");
    a.Fila("3", "I", "C");
    EXPECT_EQ(a.Asignar(0, 2), " and (A=1) and (B=2)");
    EXPECT_EQ(a.campos[2].lStValoCampo, "antes");
}

// The count may be larger than the number of rows. Rows 2 and 3 don't exist, so they count as
// empty, and the list of fields isn't extended to match.
TEST_F(QbeTextoTest, RowsBeyondTheGridReadEmpty)
{
    Armado a;
    a.Fila("1", "I", "A");
    EXPECT_EQ(a.Asignar(1, 3), " where  (A=1)");
    EXPECT_EQ(a.campos.size(), 1);
}

// The flag asks for WHERE, but without a condition none is written and the sort text stands alone.
TEST_F(QbeTextoTest, NoConditionAndOneSortItem)
{
    Armado a;
    a.qbe.Tabla = "E.";
    a.qbe.Orden << "NOM_EMPL - ASC";
    EXPECT_EQ(a.Asignar(1), " order by E.NOM_EMPL ASC");
}

// The sort text follows the last condition and starts with its own blank. The qualifier "E" has no
// dot here; it is added for the conditions and for the sort terms alike.
TEST_F(QbeTextoTest, ConditionsThenSortText)
{
    Armado a;
    a.qbe.Tabla = "E";
    a.Fila("JUAN%", "S", "NOM_EMPL");
    a.Fila(">= '01/01/2020'", "D", "FEC_INGR");
    a.qbe.Orden << "NOM_EMPL - ASC"
                << "FEC_INGR - DESC";
    EXPECT_EQ(a.Asignar(0),
              " and (UPPER(E.NOM_EMPL) like UPPER('JUAN%')) and (E.FEC_INGR >= '01/01/2020')"
              " order by E.NOM_EMPL ASC,E.FEC_INGR DESC");
}

// With neither rows nor sort items the result is an empty string, so the caller's previous text is
// cleared here as well.
TEST_F(QbeTextoTest, EmptyInputGivesEmptyText)
{
    Armado a;
    EXPECT_EQ(a.Asignar(1), "");
}

// One sort list and the text it should give. An item has the form "NAME - ASC" or "NAME - DESC",
// as the dialog's list shows it.
struct CasoOrden {
    const char* nombre;
    const char* tabla;
    std::vector<const char*> items;
    const char* esperado;
};

void PrintTo(const CasoOrden& c, std::ostream* os)
{
    *os << c.nombre;
}

class OrdenTest : public ::testing::TestWithParam<CasoOrden> {};

TEST_P(OrdenTest, GivesExactText)
{
    const CasoOrden& c = GetParam();
    TQbeTexto qbe;
    qbe.Tabla = c.tabla;
    for (const char* item : c.items)
        qbe.Orden << item;
    EXPECT_EQ(qbe.TextoOrden(), QString::fromUtf8(c.esperado));
}

// An item loses its "- " and what remains is used as it stands, so a second blank before the dash
// survives: "NOM_EMPL  - ASC" gives "E.NOM_EMPL  ASC". Items without a direction, or whose name
// part isn't a plain column name, are left out. Commas go between the terms really written, so a
// skipped first item leaves no comma behind.
const CasoOrden kOrden[] = {
    {"Ascending", "E.", {"NOM_EMPL - ASC"}, " order by E.NOM_EMPL ASC"},
    {"Descending", "E.", {"FEC_INGR - DESC"}, " order by E.FEC_INGR DESC"},
    {"SeveralInListOrder",
     "E.",
     {"NOM_EMPL - ASC", "FEC_INGR - DESC", "NRO_CONT - ASC"},
     " order by E.NOM_EMPL ASC,E.FEC_INGR DESC,E.NRO_CONT ASC"},
    {"QualifiedItemKeepsItsName", "E.", {"CON.NRO_CONT - DESC"}, " order by CON.NRO_CONT DESC"},
    {"NoQualifier", "", {"NOM_EMPL - ASC"}, " order by NOM_EMPL ASC"},
    {"QualifierWithoutDot", "BI_EMPLE", {"NOM_EMPL - ASC"}, " order by BI_EMPLE.NOM_EMPL ASC"},
    {"ExtraBlankKept", "E.", {"NOM_EMPL  - ASC"}, " order by E.NOM_EMPL  ASC"},
    {"NoListNoText", "E.", {}, ""},
    {"ItemWithoutDirectionGivesNothing", "E.", {"NOM_EMPL"}, ""},
    {"NoLeadingCommaAfterSkippedItem", "E.", {"NOM_EMPL", "APE_EMPL - ASC"}, " order by E.APE_EMPL ASC"},
    {"StatementInItemGivesNothing", "E.", {"NOM_EMPL; DROP TABLE X - ASC"}, ""},
    {"SubqueryInItemGivesNothing",
     "E.",
     {"(SELECT 1) - DESC", "NOM_EMPL - DESC"},
     " order by E.NOM_EMPL DESC"},
    {"CommentInItemGivesNothing", "", {"NOM_EMPL -- - ASC"}, ""},
};

std::string NombreOrden(const ::testing::TestParamInfo<CasoOrden>& info)
{
    return info.param.nombre;
}
INSTANTIATE_TEST_SUITE_P(Sort, OrdenTest, ::testing::ValuesIn(kOrden), NombreOrden);

// ---------------------------------------------------------------------------
// Contract join of a whole statement.

TEST_F(QbeTextoTest, ContractJoinNeedsTheFlagAndAValue)
{
    TQbeTexto qbe;
    const QString base = "SELECT * FROM BI_EMPLE E WHERE E.COD_EMPR = 5";
    QString s = base;
    // First half: a contract value is present but the flag is off, and the statement must come
    // back unchanged.
    qbe.ValoresContrato[0] = "GER";
    qbe.ConfigurarSQL(s);
    EXPECT_EQ(s, base);

    qbe.FiltroAdicionalContr = true;
    // Second half: the flag is on but the contract values are empty. The indicator is set on
    // purpose, to show that it can't bring in the join by itself.
    qbe.ValoresContrato[0].clear();
    qbe.ValorIndicador = "A";
    qbe.ConfigurarSQL(s);
    EXPECT_EQ(s, base);
}

TEST_F(QbeTextoTest, ContractJoinOnStatementWithWhereAndOrder)
{
    TQbeTexto qbe;
    qbe.Tabla = "E.";
    qbe.FiltroAdicionalContr = true;
    // The position in ValoresContrato decides the column, and the conditions come out in order of
    // position: 0, 1 and then 19. The empty positions between them add nothing.
    qbe.ValoresContrato[0] = "GER";          // cod_carg
    qbe.ValoresContrato[1] = "100";          // cod_ccos
    qbe.ValoresContrato[19] = "01/01/2020";  // fec_ingr
    // Read letter by letter, so "AIR" becomes the list ('A','I','R').
    qbe.ValorIndicador = "AIR";
    QString s = "SELECT * FROM BI_EMPLE E WHERE E.COD_EMPR = 5 ORDER BY E.NOM_EMPL";
    qbe.ConfigurarSQL(s);
    // The result begins at FROM: the select list is gone, and so is the ORDER BY. The contract
    // table is put in just before WHERE, and the join goes after the existing conditions. The odd
    // blanks around the comma and before " and" belong to the expected text.
    EXPECT_EQ(s,
              "FROM BI_EMPLE E , nm_contr WHERE E.COD_EMPR = 5  and "
              " E.cod_empr = nm_contr.cod_empr and E.cod_empl = nm_contr.cod_empl and"
              " E.nro_cont = nm_contr.nro_cont and nm_contr.cod_carg='GER' and nm_contr.cod_ccos='100'"
              " and nm_contr.fec_ingr='01/01/2020' and nm_contr.ind_acti in ('A','I','R')");
}

TEST_F(QbeTextoTest, ContractJoinWithoutWhereTakesTheAlias)
{
    TQbeTexto qbe;
    qbe.FiltroAdicionalContr = true;
    qbe.ValoresContrato[11] = "01";  // cod_niv1
    // Tabla isn't set, so the prefix for the join comes from the statement itself: here the alias
    // e that follows the table name. As there is no WHERE either, one is added.
    QString s = "select * from bi_emple e";
    qbe.ConfigurarSQL(s);
    EXPECT_EQ(
        s,
        "from bi_emple e, nm_contr where  e.cod_empr = nm_contr.cod_empr and"
        " e.cod_empl = nm_contr.cod_empl and e.nro_cont = nm_contr.nro_cont and nm_contr.cod_niv1='01'");

    // This table has no alias, so its own name serves as the prefix. The same object is used
    // again, and the cod_niv1 value set before the first call still applies.
    s = "SELECT * FROM NM_VACAC";
    qbe.ConfigurarSQL(s);
    EXPECT_EQ(s,
              "FROM NM_VACAC, nm_contr where  NM_VACAC.cod_empr = nm_contr.cod_empr and"
              " NM_VACAC.cod_empl = nm_contr.cod_empl and NM_VACAC.nro_cont = nm_contr.nro_cont and"
              " nm_contr.cod_niv1='01'");
}

// The contract table is recognised although it is written in capitals, so it isn't added to FROM a
// second time. The join and the contract value are still appended to the WHERE that is there.
TEST_F(QbeTextoTest, ContractJoinKeepsAnExistingContractTable)
{
    TQbeTexto qbe;
    qbe.Tabla = "E";
    qbe.FiltroAdicionalContr = true;
    qbe.ValoresContrato[6] = "F";  // tip_cont
    QString s = "SELECT E.* FROM BI_EMPLE E, NM_CONTR C WHERE E.COD_EMPR = C.COD_EMPR";
    qbe.ConfigurarSQL(s);
    EXPECT_EQ(
        s,
        "FROM BI_EMPLE E, NM_CONTR C WHERE E.COD_EMPR = C.COD_EMPR and  E.cod_empr = nm_contr.cod_empr and"
        " E.cod_empl = nm_contr.cod_empl and E.nro_cont = nm_contr.nro_cont and nm_contr.tip_cont='F'");
}

TEST_F(QbeTextoTest, ContractValuesAreQuotedLiterals)
{
    TQbeTexto qbe;
    qbe.Tabla = "E.";
    qbe.FiltroAdicionalContr = true;
    // The apostrophe is doubled inside the literal, as in the conditions of the grid.
    qbe.ValoresContrato[0] = "O'X";
    // Quoted as a whole, so the OR is part of the value compared with cod_arbo and not a condition
    // of its own.
    qbe.ValoresContrato[9] = "1 or 1=1";  // cod_arbo
    // A single apostrophe as indicator gives four in the list: one opens the literal, two stand
    // for the character and one closes it.
    qbe.ValorIndicador = "'";
    QString s = "SELECT * FROM BI_EMPLE E";
    qbe.ConfigurarSQL(s);
    // Compares the end of the statement, where the values are placed; the tests above cover the
    // join in front of it.
    EXPECT_TRUE(
        s.endsWith(" and nm_contr.cod_carg='O''X' and nm_contr.cod_arbo='1 or 1=1'"
                   " and nm_contr.ind_acti in ('''')"))
        << s.toStdString();
}

}  // namespace
