// The SQL tokenizer, the keyword search and the text normalisation.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "sqlparser/qpBasicSQLParser.h"
#include "support/QtPrinters.h"

namespace {

// Feeds SQL text to the tokenizer, the normaliser and the keyword search and compares the results
// with literal expected values. Normalisation tests call static functions on strings. Scanning
// tests build a parser and hand it text through SetText, which normalises first, or ScanRawText,
// which does not, then step with NextToken until stEnd. The parser's second constructor argument
// switches token counting and notifications on, so most tests pass false. TqpTokens is tested
// apart because it lists a whole text at once and splits some input differently from the parser.
const QString CRLF = QStringLiteral("\r\n");

// Holds just kind and text. Quote characters are not part of it, so a quoted name differs from a
// plain one by its kind, stQuotedSymbol.
struct Tok {
    TqpSQLToken kind;
    QString text;
    // Compares kind and text, which lets EXPECT_EQ compare whole token vectors in one step.
    bool operator==(const Tok&) const = default;
};

// googletest finds this by argument-dependent lookup, so a failed comparison prints readable
// tokens instead of raw bytes. The kind appears as its enum number.
void PrintTo(const Tok& t, std::ostream* os)
{
    *os << int(t.kind) << ':' << t.text.toStdString();
}

// Every token of the parser's current text, stEnd included.
std::vector<Tok> ScanAll(TqpBasicSQLParser& p)
{
    std::vector<Tok> out;
    for (;;) {
        // Reads before advancing, because setting the text has already scanned the first token;
        // calling NextToken first would lose it.
        out.push_back({p.TokenType(), p.TokenString()});
        // The loop must stop here: a parser standing on stEnd raises EAbort when asked for a
        // further token.
        if (p.TokenType() == stEnd)
            return out;
        p.NextToken();
    }
}

// Scans s exactly as given (no normalisation): the tokenizer alone.
std::vector<Tok> ScanRaw(const QString& s)
{
    TqpBasicSQLParser p(nullptr, false);
    // SetText would change spacing and keyword case before scanning, and expectations such as
    // "a-b" would then no longer describe the tokenizer by itself.
    p.ScanRawText(s);
    EXPECT_EQ(p.Text(), s);
    return ScanAll(p);
}

}  // namespace

// ---------------------------------------------------------------------------
// Normalisation: the documented examples, byte for byte.

TEST(FixSQLtext, ClausesGoOnTheirOwnLinesAndKeywordsAreUpperCased)
{
    // The blank moves from before the comma to after it, "=" gains a blank on both sides, and a
    // line break goes in front of FROM, INNER JOIN, WHERE and ORDER BY. ON stays on the line of
    // its join.
    EXPECT_EQ(TqpBasicSQLParser::FixSQLtext(
                  "select a.x ,b from t1 a inner join t2 b on a.id=b.id where a.x=1 order by a.x"),
              "SELECT a.x, b" + CRLF + "FROM t1 a" + CRLF + "INNER JOIN t2 b ON a.id = b.id" + CRLF +
                  "WHERE a.x = 1" + CRLF + "ORDER BY a.x");
}

TEST(FixSQLtext, LineCommentLosesItsPunctuationOnly)
{
    // The comment's comma and parentheses go, its words stay. The line break that ends it must
    // survive, or WHERE would become part of the comment. ":emp" keeps its colon attached, while
    // "<>" is spaced as one operator.
    EXPECT_EQ(TqpBasicSQLParser::FixSQLtext("select count(*) as n from nm_contr c -- total, (all)" + CRLF +
                                            "where c.cod_empr=:emp and x<>1"),
              "SELECT COUNT(*) AS n" + CRLF + "FROM nm_contr c -- total all" + CRLF +
                  "WHERE c.cod_empr = :emp AND x <> 1");
}

TEST(FixSQLtext, CaseExpressionIsBracketed)
{
    // Two blanks stand on each side of the added parentheses, except where the line ends after
    // them. CASE is upper-cased; when, then, else and end keep the case they came in.
    EXPECT_EQ(TqpBasicSQLParser::FixSQLtext("select case when a=1 then 'x' else 'y' end as k from t"),
              "SELECT  (CASE when a = 1 then 'x' else 'y' end)  AS k" + CRLF + "FROM t");
}

TEST(FixSQLtext, BlankTextGivesEmptyText)
{
    // A null and an empty QString compare equal, so this accepts either as the result.
    EXPECT_EQ(TqpBasicSQLParser::FixSQLtext("  \r\n\t \n "), QString());
}

TEST(FixSQLtext, LimpiarSaltosDeLineaContinuosDropsBlankLines)
{
    // Three breaks in a row shrink to one.
    EXPECT_EQ(TqpBasicSQLParser::LimpiarSaltosDeLineaContinuos("A" + CRLF + CRLF + CRLF + "B"),
              "A" + CRLF + "B");
    // A line holding nothing but blanks counts as empty and is dropped with its break.
    EXPECT_EQ(TqpBasicSQLParser::LimpiarSaltosDeLineaContinuos("A" + CRLF + "  " + CRLF + "B"),
              "A" + CRLF + "B");
}

// What the normalisation must never do to SQL.
TEST(FixSQLtext, KeepsSqlIntact)
{
    // Pairs of input and exact output. Note that ">=", "<=", "!=" and ":=" gain a blank after them
    // but none before, unlike "=" and "<>", and that "=>" gains one before but none after. In the
    // nested CASE both levels get their own parentheses, so the inner "end" must be matched with
    // the inner CASE.
    const std::vector<std::pair<QString, QString>> cases = {
        // Literals and quoted names are never touched: no keyword case, no spacing.
        {"select 'a=b, (c) -- d' from t", "SELECT 'a=b, (c) -- d'" + CRLF + "FROM t"},
        {"select \"order by\" from t", "SELECT \"order by\"" + CRLF + "FROM t"},
        {"select 'case' as x from t", "SELECT 'case' AS x" + CRLF + "FROM t"},
        // Multi-character operators stay whole.
        {"select a from t where a>=1 and b<=2 and c!=3",
         "SELECT a" + CRLF + "FROM t" + CRLF + "WHERE a>= 1 AND b<= 2 AND c!= 3"},
        {"select f(x=>1)", "SELECT f(x =>1)"},
        {"a:=1", "a:= 1"},
        // A comment keeps its own line: the comma does not move into it.
        {"select a -- first" + CRLF + ", b from t", "SELECT a -- first" + CRLF + ", b" + CRLF + "FROM t"},
        // Block comments are left as they are.
        {"select /* a=b, c */ x from t", "SELECT /* a=b, c */ x" + CRLF + "FROM t"},
        // Code before a comment keeps its parenthesis.
        {"select f(x)-- note" + CRLF + "from t", "SELECT f(x) -- note" + CRLF + "FROM t"},
        // CASE as a word only; a CASE already in parentheses stays as it is.
        {"select showcase from t", "SELECT showcase" + CRLF + "FROM t"},
        {"select (case when a then 1 end) from t", "SELECT (CASE when a then 1 end)" + CRLF + "FROM t"},
        {"select case when a then case when b then 1 end end from t",
         "SELECT  (CASE when a then  (CASE when b then 1 end)  end)" + CRLF + "FROM t"},
    };
    for (const auto& [in, expected] : cases)
        EXPECT_EQ(TqpBasicSQLParser::FixSQLtext(in), expected) << in.toStdString();
}

TEST(FixSQLtext, NormalisingTwiceChangesNothing)
{
    // Samples on which a second pass could do more work: blanks inside parentheses, indented
    // clauses, spaced periods, a CASE that the first pass has already bracketed, a doubled quote,
    // and a comment whose punctuation is already gone.
    const QStringList texts = {
        "select   a ,  b from t where x = (   select max(y)   from u   )",
        "SELECT a.x, b\r\nFROM t1 a\r\n    LEFT JOIN t2 b ON a.id=b.id\r\n      WHERE a . b . c = 1",
        "select case when x then 1 else 2 end   as k, f(case when y then 3 end) from t",
        "select 'it''s' || E'\\n' from t -- done, (really)\r\n  order   by 1",
    };
    for (const QString& s : texts) {
        const QString once = TqpBasicSQLParser::FixSQLtext(s);
        // The second result is compared with the first, not with a literal, so this checks
        // stability and leaves the layout itself to the tests above. It matters because a parser's
        // Text() may be handed to SetText again.
        EXPECT_EQ(TqpBasicSQLParser::FixSQLtext(once), once) << s.toStdString();
    }
}

TEST(FixSQLtext, AgregarSaltoLineaEnTokenBreaksBeforeKeywordButNotInComment)
{
    // The keyword matches without regard to case, the text keeps its own case, and the break takes
    // the place of the blank before the word.
    EXPECT_EQ(TqpBasicSQLParser::AgregarSaltoLineaEnToken("select a from t", "FROM"), "select a\r\nfrom t");
    // A break inside the comment would turn "from t" into code.
    EXPECT_EQ(TqpBasicSQLParser::AgregarSaltoLineaEnToken("select a -- x from t", "FROM"),
              "select a -- x from t");
    // With nothing in front of the keyword there is no line to end, so the text comes back
    // unchanged.
    EXPECT_EQ(TqpBasicSQLParser::AgregarSaltoLineaEnToken("from t", "FROM"), "from t");
    // A prefix of a word counts too.
    EXPECT_EQ(TqpBasicSQLParser::AgregarSaltoLineaEnToken("select x fromage", "FROM"), "select x\r\nfromage");
}

TEST(FixSQLtext, RegexHelpers)
{
    // "^" matches after a line break as well as at the start of the text, and letter case is
    // ignored.
    EXPECT_TRUE(TqpBasicSQLParser::regexMatch("a\nSELECT x", "^select"));
    EXPECT_FALSE(TqpBasicSQLParser::regexMatch("a select", "^select"));
    // "$1" and "$2" stand for the captured groups, and both matches in the text are replaced.
    EXPECT_EQ(TqpBasicSQLParser::regexReplace("a=b c=d", "(\\w)=(\\w)", "$2=$1"), "b=a d=c");
    // Without a third argument the match is deleted.
    EXPECT_EQ(TqpBasicSQLParser::regexReplace("abc", "b"), "ac");
    // The first "order by" matches although no blank precedes it at the start of the text. The
    // second has two blanks between its words, so the pattern misses it and it keeps its case.
    EXPECT_EQ(TqpBasicSQLParser::regexUpperCase("order by x, Order  by y", " order by "),
              "ORDER BY x, Order  by y");
    // A malformed pattern raises an exception instead of counting as no match.
    EXPECT_THROW(TqpBasicSQLParser::regexMatch("x", "("), Exception);
}

// ---------------------------------------------------------------------------
// Scanning

TEST(TqpBasicSQLParser, ScansTheDocumentedTokens)
{
    // Some splits are easy to misjudge. In "x::int" the first colon is a symbol and the second
    // opens a parameter named "int". A doubled quote yields two strings, "it" and "s", not one. A
    // "-" after a digit continues the number, so "5-3" is one token, but after a name it is a
    // stNumber by itself. A parenthesised SELECT is one token whose kind depends on the word
    // before it: stFromSubSelect after FROM, stSubQuery after IN.
    const std::vector<std::pair<QString, std::vector<Tok>>> cases = {
        {"x::int", {{stSymbol, "x"}, {stSymbol, ":"}, {stParameter, "int"}, {stEnd, ""}}},
        {"a:", {{stSymbol, "a"}, {stParameter, ""}, {stEnd, ""}}},
        {"'it''s'", {{stString, "it"}, {stString, "s"}, {stEnd, ""}}},
        {"a-b", {{stSymbol, "a"}, {stNumber, "-"}, {stSymbol, "b"}, {stEnd, ""}}},
        {"5-3", {{stNumber, "5-3"}, {stEnd, ""}}},
        {"1e-5", {{stNumber, "1e-5"}, {stEnd, ""}}},
        {"FROM (SELECT 1) t",
         {{stSymbol, "FROM"},
          {stDelimitier, " "},
          {stFromSubSelect, "(SELECT 1)"},
          {stDelimitier, " "},
          {stSymbol, "t"},
          {stEnd, ""}}},
        {"WHERE x IN (SELECT y FROM z)",
         {{stSymbol, "WHERE"},
          {stDelimitier, " "},
          {stSymbol, "x"},
          {stDelimitier, " "},
          {stSymbol, "IN"},
          {stDelimitier, " "},
          {stSubQuery, "(SELECT y FROM z)"},
          {stEnd, ""}}},
        {"f(a, b)",
         {{stSymbol, "f"},
          {stLParen, "("},
          {stSymbol, "a"},
          {stComma, ","},
          {stDelimitier, " "},
          {stSymbol, "b"},
          {stRParen, ")"},
          {stEnd, ""}}},
        {"{IF MSSQL} TOP 10 {FI}",
         {{stFiredacConditionStart, "{IF MSSQL}"},
          {stDelimitier, " "},
          {stSymbol, "TOP"},
          {stDelimitier, " "},
          {stNumber, "10"},
          {stDelimitier, " "},
          {stFiredacConditionEnd, "{FI}"},
          {stEnd, ""}}},
        {"{fn NOW()}",
         {{stOther, "{"},
          {stSymbol, "fn"},
          {stDelimitier, " "},
          {stSymbol, "NOW"},
          {stLParen, "("},
          {stRParen, ")"},
          {stOther, "}"},
          {stEnd, ""}}},
        {"a /* x */ // y",
         {{stSymbol, "a"},
          {stDelimitier, " "},
          {stComment, "/* x */"},
          {stDelimitier, " "},
          {stComment, "// y"},
          {stEnd, ""}}},
        {"#t.c = :\"p q\"",
         {{stSymbol, "#t"},
          {stPeriod, "."},
          {stSymbol, "c"},
          {stDelimitier, " "},
          {stEQ, "="},
          {stDelimitier, " "},
          {stParameter, "p q"},
          {stEnd, ""}}},
        // A parenthesis inside a literal does not close the sub-select.
        {"x IN (SELECT ')' FROM t)",
         {{stSymbol, "x"},
          {stDelimitier, " "},
          {stSymbol, "IN"},
          {stDelimitier, " "},
          {stSubQuery, "(SELECT ')' FROM t)"},
          {stEnd, ""}}},
    };
    // The expected lists end with stEnd because ScanAll records it too.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ScanRaw(text), expected) << text.toStdString();
}

TEST(TqpBasicSQLParser, QuoteInformationOfTheCurrentToken)
{
    TqpBasicSQLParser p(nullptr, false);
    p.SetText("\"Nombre\"");
    EXPECT_EQ(p.TokenType(), stQuotedSymbol);
    // TokenString leaves the quotes out; a caller that has to write the name back needs StartQuote
    // and EndQuote.
    EXPECT_EQ(p.TokenString(), "Nombre");
    EXPECT_TRUE(p.TokenQuoted());
    EXPECT_EQ(p.StartQuote(), QChar('"'));
    EXPECT_EQ(p.EndQuote(), QChar('"'));
    p.NextToken();
    EXPECT_EQ(p.TokenType(), stEnd);
    EXPECT_FALSE(p.TokenQuoted());
    // Quote information belongs to the current token: once the scan moves to an unquoted one, the
    // quote character falls back to a blank.
    EXPECT_EQ(p.StartQuote(), QChar(' '));
}

TEST(TqpBasicSQLParser, FailuresAndTheEnd)
{
    TqpBasicSQLParser p(nullptr, false);
    try {
        // SetText scans the first token itself, so an unclosed quote is reported here and not at
        // the first NextToken.
        p.SetText("'abc");
        FAIL() << "nothing raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "No end quote (') found in SQL text for start quote (')");
        EXPECT_EQ(e.ClassName(), "Exception");
    }
    EXPECT_EQ(p.Text(), "'abc");  // the text is set before the scan fails

    TqpSQLQuoteInfoCollection quotes;
    TqpSQLQuoteInfoItem* item = quotes.Add();
    // Registers brackets as a quote pair with no usable kind; the error appears when such a token
    // is scanned.
    item->StartDelimitier = '[';
    item->EndDelimitier = ']';
    item->QuotedIdentifierType = qtUnknown;
    p.SetSymbolQuotes(&quotes);
    try {
        p.SetText("[x]");
        FAIL() << "nothing raised";
    } catch (const Exception& e) {
        // "<text>" is literally part of the message; the quoted name "x" does not appear in it.
        EXPECT_EQ(e.Message(), "The type of quote [<text>] is unknown");
    }

    TqpBasicSQLParser empty(nullptr, false);
    // A parser that was given no text stands on stEnd, and the failed NextToken below leaves it
    // there.
    empty.Reset();
    EXPECT_EQ(empty.TokenType(), stEnd);
    EXPECT_THROW(empty.NextToken(), EAbort);
    EXPECT_EQ(empty.TokenType(), stEnd);
}

TEST(TqpBasicSQLParser, CustomQuoteKinds)
{
    TqpBasicSQLParser p(nullptr, false);
    TqpSQLQuoteInfoItem bracket;
    bracket.StartDelimitier = '[';
    bracket.EndDelimitier = ']';
    bracket.QuotedIdentifierType = qtSymbol;
    // Assign copies the values into the item that Insert created in the parser's collection, so
    // the local item is just a template.
    p.SymbolQuotes()->Insert(0)->Assign(bracket);
    p.SetText("select [a b] from t");
    std::vector<Tok> tokens = ScanAll(p);
    // Index 2, because SELECT and the blank after it come first.
    EXPECT_EQ(tokens[2], (Tok{stQuotedSymbol, "a b"}));
    // Two quote kinds were there already and the bracket pair makes three, so the valid indexes
    // are 0 to 2.
    EXPECT_EQ(p.SymbolQuotes()->Count(), 3);
    EXPECT_THROW(p.SymbolQuotes()->GetItem(3), EListError);
}

TEST(TqpBasicSQLParser, TokenCountAndNotifications)
{
    TqpBasicSQLParser notifying(nullptr, true);
    int calls = 0;
    notifying.OnTokenParsed = [&](TqpBasicSQLParser* sender) {
        EXPECT_EQ(sender, &notifying);
        ++calls;
    };
    notifying.SetText("FROM (SELECT 1) t");
    ScanAll(notifying);
    // The six are FROM, a blank, the sub-select as one token, a blank, t and stEnd.
    EXPECT_EQ(calls, 6);  // stEnd is notified too
    EXPECT_EQ(notifying.TokenCount(), 6);
    EXPECT_TRUE(notifying.HaveFromSubSelect());
    EXPECT_EQ(notifying.FromSubSelectString(), "(SELECT 1)");
    notifying.SetText("select 1");
    // The count starts over with a new text, and SetText has scanned just the first token so far.
    EXPECT_EQ(notifying.TokenCount(), 1);
    EXPECT_TRUE(notifying.HaveFromSubSelect());  // kept for the parser's life

    TqpBasicSQLParser silent(nullptr, false);
    silent.OnTokenParsed = [&](TqpBasicSQLParser*) { ++calls; };
    // Taken now so that the notifications of the first parser do not count against the silent one.
    const int before = calls;
    silent.SetText("select a from t");
    ScanAll(silent);
    EXPECT_EQ(calls, before);
    EXPECT_EQ(silent.TokenCount(), 0);
}

TEST(TqpBasicSQLParser, TextAndLinesStayInStep)
{
    TqpBasicSQLParser p(nullptr, false);
    p.SetText("select a from t");
    // Normalisation puts FROM on its own line, so one line of input becomes two.
    EXPECT_EQ(p.SQLText()->Count(), 2);
    EXPECT_EQ(p.SQLText()->Get(1), "FROM t");
    EXPECT_EQ(p.TokenString(), "SELECT");

    // Lines edited directly: the text follows and the scanner starts over
    // on the new text.
    p.NextToken();
    // The NextToken above moves off SELECT first; otherwise the check that scanning starts over
    // would pass without a restart. The edited line also gains a break before WHERE, which makes
    // three lines of two.
    p.SQLText()->Put(1, "from u where x=1");
    EXPECT_EQ(p.Text(), "SELECT a" + CRLF + "FROM u" + CRLF + "WHERE x = 1");
    EXPECT_EQ(p.TokenString(), "SELECT");

    // A caller's list is normalised in place and taken over.
    TStringList lines;
    lines.Add("select b");
    lines.Add("from v");
    p.SetSQLText(&lines);
    EXPECT_EQ(lines.Get(0), "SELECT b");
    EXPECT_EQ(lines.Get(1), "FROM v");
    EXPECT_EQ(p.Text(), "SELECT b" + CRLF + "FROM v");
    EXPECT_EQ(p.SQLText()->Text(), lines.Text());
}

TEST(TqpBasicSQLParser, PosTokenOnTheParsersText)
{
    TqpBasicSQLParser p(nullptr, false);
    p.SetText("select a from t where b=1");
    // Taken from the normalised text, where WHERE starts at 18; in the text as typed it starts at
    // 16, because each of the two blanks before a clause has become a two-character break.
    const int where = p.Text().indexOf("WHERE");
    EXPECT_EQ(p.PosToken({"where"}, 0, false), where);
    EXPECT_EQ(p.TokenList()->Source(), p.Text());
    p.SetText("select 1");
    // The token list must follow the new text; a list kept from the previous one would still find
    // WHERE.
    EXPECT_EQ(p.PosToken({"WHERE"}, 0, false), -1);
    TqpBasicSQLParser blank(nullptr, false);
    EXPECT_EQ(blank.PosToken({"WHERE"}, 0, false), -1);
}

// ---------------------------------------------------------------------------
// TqpTokens

TEST(TqpTokens, ListsTokensWithOffsets)
{
    TqpTokens tokens("A.B");
    // Three real tokens plus the stStart and stEnd markers, which have empty text and zero
    // offsets.
    ASSERT_EQ(tokens.Count(), 5);
    const std::vector<std::tuple<TqpSQLToken, QString, int, int>> expected = {{stStart, "", 0, 0},
                                                                              {stSymbol, "A", 0, 1},
                                                                              {stPeriod, ".", 1, 1},
                                                                              {stSymbol, "B", 2, 1},
                                                                              {stEnd, "", 0, 0}};
    for (int i = 0; i < 5; ++i) {
        const auto& [kind, value, pos, length] = expected[size_t(i)];
        EXPECT_EQ(tokens[i]->SQLType, kind) << i;
        EXPECT_EQ(tokens[i]->Value, value) << i;
        EXPECT_EQ(tokens[i]->PosStart, pos) << i;
        EXPECT_EQ(tokens[i]->Length, length) << i;
        // PosEnd is one past the last character, so for "A" it is 1, where the period starts.
        EXPECT_EQ(tokens[i]->PosEnd, pos + length) << i;
    }
    // A run of blanks counts as length one.
    TqpTokens blanks("a   b");
    // The three blanks cover offsets 1 to 3 and "b" starts at 4, so a blank token's PosEnd does
    // not give the start of the next token.
    EXPECT_EQ(blanks[2]->Length, 1);
    EXPECT_EQ(blanks[3]->PosStart, 4);
    // A blank text keeps what the list held.
    blanks.Tokenize("  ");
    EXPECT_EQ(blanks.Source(), "a   b");
}

TEST(TqpTokens, ScannerDiffersFromTheParsers)
{
    // This scanner does not join a quoted literal or a parameter: the quote and the colon come out
    // as stOther and the name as a symbol. A "-" followed by "*", "/" or "-" opens a comment, and
    // before a digit it is a token of its own.
    const std::vector<std::pair<QString, std::vector<std::pair<TqpSQLToken, QString>>>> cases = {
        {"'a'", {{stOther, "'"}, {stSymbol, "a"}, {stOther, "'"}}},
        {":p", {{stOther, ":"}, {stSymbol, "p"}}},
        {"-*x*/", {{stComment, "-*x*/"}}},
        {"-/x", {{stComment, "-/x"}}},
        {"-1", {{stOther, "-"}, {stNumber, "1"}}},
        {"--c", {{stComment, "--c"}}},
    };
    for (const auto& [text, expected] : cases) {
        TqpTokens tokens(text);
        // Two more for the start and end markers. It has to be an ASSERT because the loop below
        // indexes by the expected size.
        ASSERT_EQ(tokens.Count(), int(expected.size()) + 2) << text.toStdString();
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(tokens[int(i) + 1]->SQLType, expected[i].first) << text.toStdString() << " " << i;
            EXPECT_EQ(tokens[int(i) + 1]->Value, expected[i].second) << text.toStdString() << " " << i;
        }
    }
}

TEST(TqpTokens, PosTokenFindsWholeSymbols)
{
    TqpTokens tokens("SELECT A FROM T WHERE B = 1");
    // Columns are words, limit, direction and result. Limit 0 means no limit; with 10, WHERE at
    // offset 16 lies too far and gives -1. Of several words the first one met wins, so FROM and
    // WHERE searched in reverse give 16. "WHER" fails because the whole symbol must match.
    const std::vector<std::tuple<QStringList, int, bool, int>> cases = {
        {{"WHERE"}, 0, false, 16},        {{"WHERE"}, 10, false, -1},   {{"WHERE"}, 0, true, 16},
        {{"where"}, 0, false, 16},        {{"ORDER BY"}, 0, false, -1}, {{"GROUP", "FROM"}, 0, false, 9},
        {{"FROM", "WHERE"}, 0, true, 16}, {{}, 0, false, -1},           {{"WHER"}, 0, false, -1},
    };
    for (const auto& [words, limit, reverse, expected] : cases)
        EXPECT_EQ(tokens.PosToken(words, limit, reverse), expected) << words.join(',').toStdString();
    // The static form tokenises the given text itself, with no list to prepare.
    EXPECT_EQ(TqpTokens::PosToken("select a from t where b = 1", {"where"}, 0, false), 16);
    EXPECT_EQ(TqpTokens::PosToken("select a from t", {"union"}, 0, false), -1);
    // A keyword inside a longer word is no match.
    EXPECT_EQ(TqpTokens::PosToken("select wherever from t", {"where"}, 0, false), -1);
    EXPECT_THROW(tokens.NextToken(), EAbort);
}
