// The statement parser: the statement class chosen by the first token, the
// hand-over from a leading comment to the real statement, the process-wide
// class registry, the token flow into CurrentSQL and OriginalSQL, the end
// of a statement, sub-statements and their collections. Also run under
// AddressSanitizer: statements change hands inside the token notification.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sqlparser/qpAdvancedSQLParser.h"
#include "sqlparser/qpDeleteStm.h"
#include "sqlparser/qpSelectStm.h"
#include "support/QtPrinters.h"

namespace {

// Statement classes the tests register under keywords of their own choice.
class SelectLike : public TqpCustomSQLStatement {
public:
    using TqpCustomSQLStatement::TqpCustomSQLStatement;
    TSQLStatementType StatementType() const override { return sstSelect; }
    void ProcessStatementToken(void*, TqpSQLTokenObj* AToken) override
    {
        // Text is recorded as the parser delivers it, after its formatting, so a lower-case
        // "select" arrives here as "SELECT" and the end of the text arrives as an empty string.
        received << AToken->TokenAsString();
        // This test is true for ";" and again for stEnd, so a text such as "select a from t;"
        // completes twice. Tests that count completions depend on that.
        if (IsStatementEndToken(AToken))
            DoStatementComplete();
    }
    QStringList received;
};

// Adds no token handling of its own; the tests tell it from SelectLike by dynamic type, by
// StatementType() and by its class reference.
class DeleteLike : public TqpCustomSQLStatement {
public:
    using TqpCustomSQLStatement::TqpCustomSQLStatement;
    TSQLStatementType StatementType() const override { return sstDelete; }
};

// Refuses the text at its second token: everything after goes to the error
// state.
class FailingStatement : public TqpCustomSQLStatement {
public:
    using TqpCustomSQLStatement::TqpCustomSQLStatement;
    TSQLStatementType StatementType() const override { return sstAlter; }
    void ProcessStatementToken(void*, TqpSQLTokenObj*) override
    {
        // The keyword is token one and the blank after it token two, so "alter table" fails at the
        // blank. From then on the non-zero status sends tokens to ProcessTokenInErrorState, which
        // is why seen stays at 2.
        if (++seen == 2)
            SetStatusCode(257);
    }
    void ProcessTokenInErrorState(void*, TqpSQLTokenObj* AToken) override
    {
        inError << AToken->TokenAsString();
    }
    int seen = 0;
    QStringList inError;
};

// A sub-statement that records what reaches it.
class SubStatement : public TqpCustomSQLStatement {
public:
    using TqpCustomSQLStatement::TqpCustomSQLStatement;
    TSQLStatementType StatementType() const override { return sstSelect; }
    void ProcessStatementToken(void*, TqpSQLTokenObj* AToken) override
    {
        // The flag is sticky: a token that arrives after the end token does not clear it.
        ended = ended || IsStatementEndToken(AToken);
        received << AToken->TokenAsString();
    }
    bool ended = false;
    QStringList received;
};

// The line break in the parser's output. A lone "\n" after a comment in the input also comes back
// as this pair, so expected texts are built with it and not with "\n".
const QString CRLF = QStringLiteral("\r\n");

// Discards the registry, as every parser does when it goes.
void DiscardRegistry()
{
    // The object exists for the sake of its destructor, which empties the process-wide registry
    // when the function returns.
    TqpAdvancedSQLParser parser(nullptr, true);
}

// Reset already reads the first token, so the loop tests the token type before it asks for
// another. A scanner exception passes straight through to the caller, leaving the parser with the
// statement built so far.
void ParseAll(TqpAdvancedSQLParser& parser, const QString& sql)
{
    parser.SetText(sql);
    parser.Reset();
    while (parser.TokenType() != stEnd)
        parser.NextToken();
}

// True for T and for classes derived from it; a null statement gives false.
template <typename T>
bool Is(TqpCustomSQLStatement* stm)
{
    return dynamic_cast<T*>(stm) != nullptr;
}

// Gives each test a registry that holds exactly two classes, SelectLike at index 0 and DeleteLike
// at index 1. The registry belongs to the process and not to a parser, so it has to be emptied on
// both sides of a test to keep tests independent of their order.
class StatementParser : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the registrations, because the temporary parser inside it drops
        // whatever is registered when it is destroyed.
        DiscardRegistry();
        // The two keywords are given in different case on purpose: look-ups with "SELECT",
        // "Select" or "delete" must find them all the same.
        TqpAdvancedSQLParser::AddStatementClass("select", qpStatementClass<SelectLike>());
        TqpAdvancedSQLParser::AddStatementClass("DELETE", qpStatementClass<DeleteLike>());
    }
    void TearDown() override { DiscardRegistry(); }
};

}  // namespace

TEST_F(StatementParser, TheFirstTokenChoosesTheStatementClass)
{
    struct Case {
        const char* sql;
        QString expected;
        TSQLStatementType type;
    };
    // A class is chosen by the first unquoted symbol. A number, a string or a quoted name is no
    // such symbol, so those texts stay with TqpNoSQLStatement, while a symbol without a
    // registration, such as WITH or update here, leads to TqpUnkownSQLStatement.
    const Case cases[] = {
        {"SELECT a FROM t", "SelectLike", sstSelect},
        {"select a from t", "SelectLike", sstSelect},
        {"Delete from t", "DeleteLike", sstDelete},
        {"WITH x AS (SELECT 1) SELECT * FROM x", "TqpUnkownSQLStatement", sstUnknown},
        {"update t set a = 1", "TqpUnkownSQLStatement", sstUnknown},
        {"", "TqpNoSQLStatement", sstNoStatementFound},
        {"12", "TqpNoSQLStatement", sstNoStatementFound},
        {"'text'", "TqpNoSQLStatement", sstNoStatementFound},
        {"\"Select\"", "TqpNoSQLStatement", sstNoStatementFound},
        // The first symbol after a quoted name is the first keyword.
        {"\"Select\" x", "TqpUnkownSQLStatement", sstUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        TqpAdvancedSQLParser parser(nullptr, true);
        // Registered again in each round, because the parser of the round before took the
        // registrations with it when it was destroyed. Without this the second case would already
        // meet the built-in classes.
        TqpAdvancedSQLParser::AddStatementClass("select", qpStatementClass<SelectLike>());
        TqpAdvancedSQLParser::AddStatementClass("DELETE", qpStatementClass<DeleteLike>());
        ParseAll(parser, c.sql);
        TqpCustomSQLStatement* stm = parser.CurrentStatement();
        // typeid on the dereferenced pointer yields the dynamic type, so the name is that of the
        // class really created and not of the base class.
        EXPECT_EQ(qp_detail::DemangledName(typeid(*stm).name()), c.expected);
        EXPECT_EQ(stm->StatementType(), c.type);
        // Whichever class ends up current, it must hold the whole text, including tokens read
        // before it was chosen.
        EXPECT_EQ(stm->AsString(), parser.Text());
    }
}

TEST_F(StatementParser, ALeadingCommentStaysInFrontOfTheStatementItPrecedes)
{
    TqpAdvancedSQLParser parser(nullptr, true);
    parser.SetText("-- borra la tabla\nDELETE FROM t");
    parser.Reset();
    EXPECT_EQ(parser.TokenType(), stComment);
    EXPECT_TRUE(Is<TqpNoSQLStatement>(parser.CurrentStatement()));
    // Steps over the line break between the comment and the keyword, and stops on the token that
    // causes the hand-over so that the new statement can be examined in its initial state.
    while (parser.TokenType() != stEnd && !parser.TokenString().startsWith("DELETE"))
        parser.NextToken();
    TqpCustomSQLStatement* stm = parser.CurrentStatement();
    ASSERT_TRUE(Is<DeleteLike>(stm));
    EXPECT_EQ(stm->StatusCode(), 0);
    EXPECT_EQ(stm->PartStackCount(), 0);
    EXPECT_EQ(stm->CurrentToken()->TokenString(), "DELETE");
    // Both token lists must name the new statement as their owner; a list still pointing at the
    // statement that gave way would refer to the wrong object.
    EXPECT_EQ(stm->CurrentSQL()->OwnerStatement(), stm);
    EXPECT_EQ(stm->OriginalSQL()->OwnerStatement(), stm);
    while (parser.TokenType() != stEnd)
        parser.NextToken();
    // The hand-over happens once: the later symbols FROM and t leave the same object in place.
    EXPECT_EQ(parser.CurrentStatement(), stm);
    EXPECT_TRUE(stm->AsString().startsWith("-- borra la tabla" + CRLF + "DELETE"));
    EXPECT_EQ(stm->AsString(), parser.Text());
    EXPECT_EQ(stm->OriginalSQL()->AsString(), parser.Text());
}

TEST_F(StatementParser, TheHandOverPassesTheFirstSymbolToTheNewStatement)
{
    TqpAdvancedSQLParser parser(nullptr, true);
    ParseAll(parser, "/* lista */ select a");
    auto* stm = dynamic_cast<SelectLike*>(parser.CurrentStatement());
    ASSERT_NE(stm, nullptr);
    // The comment and the blank before SELECT were recorded by the statement
    // that gave way; the new one sees the symbol that chose it and the rest.
    ASSERT_FALSE(stm->received.isEmpty());
    EXPECT_EQ(stm->received.first(), "SELECT");
    // The last token delivered is stEnd, whose text is empty.
    EXPECT_EQ(stm->received.last(), "");
    EXPECT_EQ(stm->AsString(), parser.Text());
}

TEST_F(StatementParser, TheLastRegistrationWinsAndRemovingItRestoresTheOneBefore)
{
    EXPECT_EQ(TqpAdvancedSQLParser::GetStatementClassForToken("Select"), qpStatementClass<SelectLike>());
    // The new pair is appended after the two from SetUp, hence index 2, and the older "select"
    // entry stays underneath it. The later removal relies on that entry still being there.
    const int index = TqpAdvancedSQLParser::AddStatementClass("select", qpStatementClass<DeleteLike>());
    EXPECT_EQ(index, 2);
    EXPECT_EQ(TqpAdvancedSQLParser::GetStatementClassForToken("SELECT"), qpStatementClass<DeleteLike>());

    // Only the pair named goes, and only the last one of equal pairs.
    TqpAdvancedSQLParser::RemoveStatementClass("SELECT", qpStatementClass<FailingStatement>());
    // The pair SELECT with FailingStatement was not registered, so removing it changes nothing:
    // keyword and class must both match.
    EXPECT_EQ(TqpAdvancedSQLParser::GetStatementClassForToken("select"), qpStatementClass<DeleteLike>());
    TqpAdvancedSQLParser::RemoveStatementClass("Select", qpStatementClass<DeleteLike>());
    EXPECT_EQ(TqpAdvancedSQLParser::GetStatementClassForToken("select"), qpStatementClass<SelectLike>());
    // DeleteLike was removed for "select" alone; its own entry under DELETE has the same class but
    // another keyword and survives.
    EXPECT_EQ(TqpAdvancedSQLParser::GetStatementClassForToken("DELETE"), qpStatementClass<DeleteLike>());

    // This takes out the last SELECT entry. The registry still holds DELETE, so it is not empty,
    // the built-in classes are not filled in, and the look-up falls back to TqpUnkownSQLStatement.
    TqpAdvancedSQLParser::RemoveStatementClass("SELECT", qpStatementClass<SelectLike>());
    EXPECT_EQ(TqpAdvancedSQLParser::GetStatementClassForToken("SELECT"),
              qpStatementClass<TqpUnkownSQLStatement>());
}

TEST_F(StatementParser, DestroyingAnyParserDropsEveryRegistration)
{
    {
        // Creating a second parser leaves the registrations alone, as the look-up inside the block
        // shows; it is the end of the block that drops them.
        TqpAdvancedSQLParser other(nullptr, false);
        EXPECT_EQ(TqpAdvancedSQLParser::GetStatementClassForToken("SELECT"), qpStatementClass<SelectLike>());
    }
    // The next look-up finds the registry empty and fills in the built-in classes
    // again: the test's own registrations are gone.
    EXPECT_EQ(TqpAdvancedSQLParser::GetStatementClassForToken("SELECT"),
              qpStatementClass<TqpSelectSQLStatement>());
    EXPECT_EQ(TqpAdvancedSQLParser::GetStatementClassForToken("DELETE"),
              qpStatementClass<TqpDeleteSQLStatement>());
    EXPECT_EQ(TqpAdvancedSQLParser::GetStatementClassForToken("with"),
              qpStatementClass<TqpUnkownSQLStatement>());
    // A new registration goes after the four built-in ones.
    EXPECT_EQ(TqpAdvancedSQLParser::AddStatementClass("with", qpStatementClass<SelectLike>()), 4);
    EXPECT_EQ(TqpAdvancedSQLParser::GetStatementClassForToken("With"), qpStatementClass<SelectLike>());
}

TEST_F(StatementParser, ClassReferencesNameTheirClass)
{
    TqpAdvancedSQLParser parser(nullptr, false);
    EXPECT_EQ(parser.ClassName(), "TqpAdvancedSQLParser");
    EXPECT_TRUE(parser.InheritsFrom("TqpBasicSQLParser"));
    EXPECT_EQ(qpStatementClass<TqpUnkownSQLStatement>()->ClassName(), "TqpUnkownSQLStatement");
    EXPECT_EQ(qpStatementClass<SelectLike>()->ClassName(), "SelectLike");
    // Class references are compared by identity, which the registry tests rely on when they check
    // look-up results with EXPECT_EQ.
    EXPECT_NE(qpStatementClass<SelectLike>(), qpStatementClass<DeleteLike>());
}

TEST_F(StatementParser, OperatorsAreKnownByKindAndText)
{
    TqpAdvancedSQLParser parser(nullptr, true);
    struct Case {
        const char* text;
        TqpSQLToken kind;
        bool isOperator;
    };
    // Kind and text both count. "LIKE" is an operator as stSymbol but not as stQuotedSymbol, and
    // "SOMe" is one even as stOther. Words must match whole, so "likes" and "ANDOR" fail, and "!="
    // is not accepted although "<>" is.
    const Case cases[] = {
        {"like", stSymbol, true},   {"Between", stSymbol, true}, {"=", stEQ, true},
        {"*", stOther, true},       {"<>", stOther, true},       {">=", stOther, true},
        {"AND", stString, false},   {",", stComma, false},       {"LIKE", stQuotedSymbol, false},
        {"likes", stSymbol, false}, {"%", stOther, false},       {"||", stOther, true},
        {"ExIsTs", stSymbol, true}, {"oR", stSymbol, true},      {"BETWEENS", stSymbol, false},
        {"|", stOther, true},       {"!=", stOther, false},      {"", stSymbol, false},
        {"<", stEQ, true},          {"SOMe", stOther, true},     {"ANDOR", stSymbol, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TqpSQLTokenObj token;
        // The tokens are filled in by hand, which allows pairs of kind and text to be tested
        // without scanning any SQL.
        token.SetTokenInfo(c.text, c.kind, false, QChar(), QChar());
        EXPECT_EQ(parser.IsTokenOperator(&token), c.isOperator);
    }
    EXPECT_FALSE(parser.IsTokenOperator(nullptr));
}

TEST_F(StatementParser, ACompleteParseRecordsEveryTokenUpToTheEnd)
{
    TqpAdvancedSQLParser parser(nullptr, true);
    int completed = 0;
    // Called through SelectLike, which reports completion for each end token it receives.
    parser.OnStatementComplete = [&](TqpAdvancedSQLParser* sender) {
        EXPECT_EQ(sender, &parser);
        ++completed;
    };
    ParseAll(parser, "select a from t;");
    TqpCustomSQLStatement* stm = parser.CurrentStatement();
    EXPECT_EQ(stm->AsString(), parser.Text());
    EXPECT_EQ(stm->AsString(), "SELECT a" + CRLF + "FROM t;");
    EXPECT_EQ(stm->CurrentSQL()->LastToken()->TokenType(), stEnd);
    EXPECT_EQ(stm->CurrentSQL()->LastToken()->TokenString(), "");
    // Each token read is entered once in each list, stEnd included, so both counts equal the
    // parser's own token count.
    EXPECT_EQ(stm->OriginalSQL()->Count(), stm->CurrentSQL()->Count());
    EXPECT_EQ(stm->CurrentSQL()->Count(), parser.TokenCount());
    // Both the ";" and the end of the text end a statement.
    EXPECT_EQ(completed, 2);
    EXPECT_EQ(stm->TopStatementPart(), nullptr);
    EXPECT_TRUE(stm->CanParseEnd());
}

TEST_F(StatementParser, TheStatementsOwnTokensAreTheEditedOnes)
{
    TqpAdvancedSQLParser parser(nullptr, true);
    ParseAll(parser, "select a from t");
    TqpCustomSQLStatement* stm = parser.CurrentStatement();
    // The cursor goes to SELECT, then to the blank, then to "a": blanks are tokens of their own
    // and have to be stepped over.
    stm->CurrentSQL()->First();
    stm->CurrentSQL()->Next();
    stm->CurrentSQL()->Next();
    ASSERT_EQ(stm->CurrentSQL()->CurrentToken()->TokenString(), "a");
    // Changes the token object in place. OriginalSQL keeps its own token objects, so its text
    // still reads "a" afterwards.
    stm->CurrentSQL()->CurrentToken()->SetTokenInfo("b", stSymbol, false, QChar(), QChar());
    EXPECT_EQ(stm->AsString(), "SELECT b" + CRLF + "FROM t");
    EXPECT_EQ(stm->OriginalSQL()->AsString(), "SELECT a" + CRLF + "FROM t");
}

TEST_F(StatementParser, AFailedStatementKeepsRecordingTokens)
{
    TqpAdvancedSQLParser::AddStatementClass("ALTER", qpStatementClass<FailingStatement>());
    TqpAdvancedSQLParser parser(nullptr, true);
    ParseAll(parser, "alter table t add c int");
    auto* stm = dynamic_cast<FailingStatement*>(parser.CurrentStatement());
    ASSERT_NE(stm, nullptr);
    EXPECT_EQ(stm->StatusCode(), 257);
    EXPECT_EQ(stm->seen, 2);
    // ALTER and its blank were processed; the rest, stEnd included, not.
    EXPECT_EQ(stm->inError.size(), stm->CurrentSQL()->Count() - 2);
    EXPECT_EQ(stm->inError.first().toUpper(), "TABLE");
    EXPECT_EQ(stm->inError.last(), "");
    EXPECT_EQ(stm->AsString(), parser.Text());
}

TEST_F(StatementParser, ScannerErrorsLeaveTheTokensReadSoFar)
{
    TqpAdvancedSQLParser parser(nullptr, true);
    parser.SetText("select a");
    parser.Reset();
    parser.NextToken();
    // Reset read SELECT and the one NextToken read the blank, so exactly these two tokens are
    // recorded.
    EXPECT_EQ(parser.CurrentStatement()->AsString(), "SELECT ");
    // The string literal is not closed, so the scanner throws in the middle of ParseAll. The
    // tokens before the literal have been recorded by then and stay readable.
    EXPECT_THROW(ParseAll(parser, "select a, 'abc"), Exception);
    TqpCustomSQLStatement* stm = parser.CurrentStatement();
    EXPECT_TRUE(stm->AsString().startsWith("SELECT a,"));
}

TEST_F(StatementParser, ResetStartsANewStatement)
{
    TqpAdvancedSQLParser parser(nullptr, true);
    ParseAll(parser, "select a");
    // This pointer is used just once, before the next ParseAll; after that the parser has a new
    // current statement.
    TqpCustomSQLStatement* first = parser.CurrentStatement();
    EXPECT_EQ(first->AsString(), "SELECT a");
    ParseAll(parser, "delete from t");
    EXPECT_TRUE(Is<DeleteLike>(parser.CurrentStatement()));
    EXPECT_EQ(parser.CurrentStatement()->AsString(), parser.Text());
    EXPECT_TRUE(parser.CurrentStatement()->AsString().endsWith(CRLF + "FROM t"));
}

TEST_F(StatementParser, StatementEndTokens)
{
    TqpAdvancedSQLParser parser(nullptr, true);
    ParseAll(parser, "select a");
    TqpCustomSQLStatement* stm = parser.CurrentStatement();
    struct Case {
        const char* text;
        TqpSQLToken kind;
        bool ends;
    };
    // The text alone does not decide: ";" ends a statement as stOther but not as stSymbol, and an
    // empty text does so as stEnd but not as stPlaceHolder. "GO" is an ordinary symbol here.
    const Case cases[] = {
        {";", stOther, true},  {"", stEnd, true},       {";", stSymbol, false},
        {",", stComma, false}, {"GO", stSymbol, false}, {"", stPlaceHolder, false},
    };
    for (const Case& c : cases) {
        TqpSQLTokenObj token;
        token.SetTokenInfo(c.text, c.kind, false, QChar(), QChar());
        EXPECT_EQ(stm->IsStatementEndToken(&token), c.ends) << c.text;
    }
    // Only a sub-statement can be ended by the end of a sub-statement.
    EXPECT_THROW(stm->IsStatementEndToken(TqpSQLTokenObj::CreateSubStatementEnd().get()), EAssertionFailed);
    EXPECT_THROW(stm->FinishSubStatement(), EAssertionFailed);
}

TEST_F(StatementParser, ATokenOutsideTheStatementIsRefused)
{
    TqpAdvancedSQLParser parser(nullptr, true);
    ParseAll(parser, "select a");
    TqpSQLTokenObj stranger;
    // A try block instead of EXPECT_THROW, because the message is checked as well. FAIL() returns
    // from the test, so it does not end up in the handler.
    try {
        parser.CurrentStatement()->DoTokenAdded(nullptr, &stranger);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Token added not found from CurrentSQL");
    }
}

TEST_F(StatementParser, SubStatementsLiveInTheOwnersChainAndShareTheirCollections)
{
    TqpAdvancedSQLParser parser(nullptr, true);
    ParseAll(parser, "select a from t");
    TqpCustomSQLStatement* outer = parser.CurrentStatement();
    TqpSQLTokenHolderList* chain = outer->CurrentSQL();
    chain->First();
    chain->Next();
    chain->Next();  // on "a"
    {
        // The sub-statement begins at the owner's cursor, which is why the cursor was moved to "a"
        // first. Its text then runs from there to the end of the owner's chain.
        SubStatement sub(outer);
        EXPECT_EQ(sub.OwnerStm(), outer);
        EXPECT_EQ(sub.OwnerParser(), &parser);
        EXPECT_EQ(sub.AsString(), "a" + CRLF + "FROM t");

        // Serves purely as an entry for the collections; the same list is entered as a field and
        // as a table.
        TqpSQLTokenList field(&sub, sub.CurrentSQL());
        sub.AddField(&field);
        sub.AddTable(&field);
        // Added through the sub-statement, yet counted by the owner too: both look at one
        // collection.
        EXPECT_EQ(outer->AllFields()->Count(), 1);
        EXPECT_EQ(sub.AllFields()->Count(), 1);
        EXPECT_EQ(outer->AllTables()->Count(), 1);
        sub.RemoveField(&field);
        sub.RemoveTable(&field);
        sub.RemoveFieldReference(&field);  // held nowhere: nothing happens
        EXPECT_EQ(outer->AllFields()->Count(), 0);
        EXPECT_EQ(sub.AllFields()->Count(), 0);

        // The end token goes into the owner's chain after the cursor.
        sub.CurrentSQL()->First();  // on "a"
        sub.FinishSubStatement();
        EXPECT_TRUE(sub.ended);
        // The tokens from "a" onwards were already in the chain when the sub-statement was made
        // and were not delivered to it; the end token is the one thing it receives.
        EXPECT_EQ(sub.received, QStringList({""}));
        EXPECT_EQ(sub.CurrentToken()->TokenType(), stSubStatementEnd);
        EXPECT_EQ(outer->AsString(), "SELECT a" + CRLF + "FROM t");
        // The end token has no text, so AsString does not change, but it counts in the owner's
        // chain. OriginalSQL does not get it, hence the difference of one.
        EXPECT_EQ(chain->Count(), outer->OriginalSQL()->Count() + 1);
    }
    // Freeing the sub-statement took its tokens out of the owner's chain.
    EXPECT_EQ(outer->AsString(), "SELECT ");
    EXPECT_EQ(outer->OriginalSQL()->AsString(), "SELECT a" + CRLF + "FROM t");
}

TEST_F(StatementParser, AStatementFedByHandHasNoParserToHandOverTo)
{
    // The cast picks the constructor that takes a parser; a bare nullptr would fit the one taking
    // an owner statement as well.
    TqpNoSQLStatement stm(static_cast<TqpAdvancedSQLParser*>(nullptr));
    // The token is created inside the statement's own chain, because DoTokenAdded refuses a token
    // it cannot find in CurrentSQL.
    TqpSQLTokenObj* token = stm.CurrentSQL()->NewToken();
    token->SetTokenInfo("SELECT", stSymbol, false, QChar(), QChar());
    // With a parser, an unquoted symbol like this would make another statement take over; without
    // one, this statement simply keeps the token.
    stm.DoTokenAdded(nullptr, token);
    EXPECT_EQ(stm.AsString(), "SELECT");
    EXPECT_FALSE(stm.IsTokenOperator(token));
    stm.DoStatementComplete();  // no parser to tell
    EXPECT_THROW(stm.DoTokenParsed(), EAssertionFailed);
}
