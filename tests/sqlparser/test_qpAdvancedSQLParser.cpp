// Token objects, token lists over a statement's chain, lists of token
// lists, the text-to-tokens helpers and the visitor dispatch. Also run under
// AddressSanitizer: tokens change hands between lists and must be freed
// exactly once.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/core/SysUtils.h"
#include "sqlparser/qpAdvancedSQLParser.h"
#include "sqlparser/qpSQLParserHelperClasses.h"
#include "support/QtPrinters.h"

namespace {

// The line break the renderer puts between clauses.
const QString CRLF = QStringLiteral("\r\n");

// A statement as the token lists see it: a chain that owns its tokens, or,
// for a sub-statement, a stretch of the owning statement's chain.
class Statement : public TqpTokenChainStatement {
public:
    // Tokenizes the text twice, so the two chains share no token and editing the current one
    // leaves the original as it was. Each chain owns its tokens and frees them.
    explicit Statement(const QString& sql)
    {
        m_current = std::make_unique<TqpSQLTokenHolderList>(this);
        m_current->SetOwnsAll(true);
        m_original = std::make_unique<TqpSQLTokenHolderList>(this);
        m_original->SetOwnsAll(true);
        qpSQLTextToTokens(sql, m_current.get());
        qpSQLTextToTokens(sql, m_original.get());
    }
    // A sub-statement from the owning statement's current token on.
    explicit Statement(Statement* outer) : m_outer(outer)
    {
        // Both lists cover the outer statement's current chain from its cursor on, so the caller
        // has to place that cursor first. SetOwnsAll is not called here, unlike for a top
        // statement.
        m_current = std::make_unique<TqpSQLTokenHolderList>(this, outer->CurrentSQL());
        m_original = std::make_unique<TqpSQLTokenHolderList>(this, outer->CurrentSQL());
    }
    TqpSQLTokenHolderList* CurrentSQL() const override { return m_current.get(); }
    TqpSQLTokenHolderList* OriginalSQL() const override { return m_original.get(); }
    TqpTokenChainStatement* OwnerStm() const override { return m_outer; }

    // Moves the chain's cursor onto the first token with this text.
    TqpSQLTokenObj* GoTo(const QString& text)
    {
        // Compares exactly, with case, against the token's text without its quotes. The chain
        // holds keywords in upper case, so callers ask for "FROM" even where the SQL said "from".
        // The first match wins; on a miss the cursor is left past the end and null comes back.
        m_current->First();
        while (!m_current->Eof()) {
            if (m_current->CurrentToken()->TokenString() == text)
                return m_current->CurrentToken();
            m_current->Next();
        }
        ADD_FAILURE() << "no token " << text.toStdString();
        return nullptr;
    }

private:
    // Not owned, and null for a top statement. A sub-statement must not be used once its outer
    // statement is gone.
    Statement* m_outer = nullptr;
    std::unique_ptr<TqpSQLTokenHolderList> m_current;
    std::unique_ptr<TqpSQLTokenHolderList> m_original;
};

// A part that counts the tokens handed to it.
class CountingPart : public TqpSQLTokenList {
public:
    using TqpSQLTokenList::TqpSQLTokenList;
    // The base goes first because it raises for a token outside the part; a refused token is
    // therefore never counted.
    void ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken) override
    {
        TqpSQLTokenList::ExecuteTokenAdded(Sender, AToken);
        received << AToken->TokenAsString();
    }
    QStringList received;
};

// A select-list item whose field name is its text.
class FieldPart : public TqpSQLTokenList {
public:
    using TqpSQLTokenList::TqpSQLTokenList;
    // Gives the list of fields a name to compare when it looks a token up by text and not by
    // identity.
    QString GetFieldName() const override { return AsString(); }
};

// A part of the statement that covers exactly the chain's current token.
template <typename Part>
std::unique_ptr<Part> PartAt(Statement& stm, const QString& text)
{
    // A list made over the chain begins at the chain's cursor, hence GoTo first. Without SetEndPos
    // it would run on to the end of the chain, as the mirror in the LocateToken test does.
    stm.GoTo(text);
    auto part = std::make_unique<Part>(&stm, stm.CurrentSQL());
    part->SetEndPos(part.get(), true);
    return part;
}

// Notes which method was called and does not go on to children, so the list shows exactly the
// dispatches made, in order. The strings are the class names without their Tqp prefix.
class RecordingVisitor : public TqpCustomParserVisitor {
public:
    void VisitCustomSQLStatement(TqpCustomSQLStatement*) override
    {
        visited << QStringLiteral("CustomSQLStatement");
    }
    void VisitDeleteSQLStatement(TqpDeleteSQLStatement*) override
    {
        visited << QStringLiteral("DeleteSQLStatement");
    }
    void VisitHavingClause(TqpHavingClause*) override { visited << QStringLiteral("HavingClause"); }
    void VisitInsertSQLStatement(TqpInsertSQLStatement*) override
    {
        visited << QStringLiteral("InsertSQLStatement");
    }
    void VisitJoinClause(TqpJoinClause*) override { visited << QStringLiteral("JoinClause"); }
    void VisitJoinClauseList(TqpJoinClauseList*) override { visited << QStringLiteral("JoinClauseList"); }
    void VisitJoinOnPredicate(TqpJoinOnPredicate*) override { visited << QStringLiteral("JoinOnPredicate"); }
    void VisitListOfSQLTokenLists(TqpListOfSQLTokenLists*) override
    {
        visited << QStringLiteral("ListOfSQLTokenLists");
    }
    void VisitNoSQLStatement(TqpNoSQLStatement*) override { visited << QStringLiteral("NoSQLStatement"); }
    void VisitSecondaryFieldReference(TqpSecondaryFieldReference*) override
    {
        visited << QStringLiteral("SecondaryFieldReference");
    }
    void VisitSelectSQLStatement(TqpSelectSQLStatement*) override
    {
        visited << QStringLiteral("SelectSQLStatement");
    }
    void VisitSQLDataReference(TqpSQLDataReference*) override
    {
        visited << QStringLiteral("SQLDataReference");
    }
    void VisitSQLExpression(TqpSQLExpression*) override { visited << QStringLiteral("SQLExpression"); }
    void VisitSQLExpressionBase(TqpSQLExpressionBase*) override
    {
        visited << QStringLiteral("SQLExpressionBase");
    }
    void VisitSQLExpressionConstant(TqpSQLExpressionConstant*) override
    {
        visited << QStringLiteral("SQLExpressionConstant");
    }
    void VisitSQLExpressionFunction(TqpSQLExpressionFunction*) override
    {
        visited << QStringLiteral("SQLExpressionFunction");
    }
    void VisitSQLExpressionList(TqpSQLExpressionList*) override
    {
        visited << QStringLiteral("SQLExpressionList");
    }
    void VisitSQLExpressionOperator(TqpSQLExpressionOperator*) override
    {
        visited << QStringLiteral("SQLExpressionOperator");
    }
    void VisitSQLExpressionPart(TqpSQLExpressionPart*) override
    {
        visited << QStringLiteral("SQLExpressionPart");
    }
    void VisitSQLExpressionPartBuilder(TqpSQLExpressionPartBuilder*) override
    {
        visited << QStringLiteral("SQLExpressionPartBuilder");
    }
    void VisitSQLExpressionSubselect(TqpSQLExpressionSubselect*) override
    {
        visited << QStringLiteral("SQLExpressionSubselect");
    }
    void VisitSQLFieldList(TqpSQLFieldList*) override { visited << QStringLiteral("SQLFieldList"); }
    void VisitSQLFieldReference(TqpSQLFieldReference*) override
    {
        visited << QStringLiteral("SQLFieldReference");
    }
    void VisitSQLFunctionParamsList(TqpSQLFunctionParamsList*) override
    {
        visited << QStringLiteral("SQLFunctionParamsList");
    }
    void VisitSQLGroupByList(TqpSQLGroupByList*) override { visited << QStringLiteral("SQLGroupByList"); }
    void VisitSQLGroupByReference(TqpSQLGroupByReference*) override
    {
        visited << QStringLiteral("SQLGroupByReference");
    }
    void VisitSQLMultipartExpression(TqpSQLMultipartExpression*) override
    {
        visited << QStringLiteral("SQLMultipartExpression");
    }
    void VisitSQLOrderByList(TqpSQLOrderByList*) override { visited << QStringLiteral("SQLOrderByList"); }
    void VisitSQLOrderByReference(TqpSQLOrderByReference*) override
    {
        visited << QStringLiteral("SQLOrderByReference");
    }
    void VisitSQLSelectExpression(TqpSQLSelectExpression*) override
    {
        visited << QStringLiteral("SQLSelectExpression");
    }
    void VisitSQLSelectField(TqpSQLSelectField*) override { visited << QStringLiteral("SQLSelectField"); }
    void VisitSQLSelectFieldList(TqpSQLSelectFieldList*) override
    {
        visited << QStringLiteral("SQLSelectFieldList");
    }
    void VisitSQLSelectReference(TqpSQLSelectReference*) override
    {
        visited << QStringLiteral("SQLSelectReference");
    }
    void VisitSQLStatementPart(TqpSQLStatementPart*) override
    {
        visited << QStringLiteral("SQLStatementPart");
    }
    void VisitSQLStatementPartList(TqpSQLStatementPartList*) override
    {
        visited << QStringLiteral("SQLStatementPartList");
    }
    void VisitSQLStoredProcReference(TqpSQLStoredProcReference*) override
    {
        visited << QStringLiteral("SQLStoredProcReference");
    }
    void VisitSQLSubExpression(TqpSQLSubExpression*) override
    {
        visited << QStringLiteral("SQLSubExpression");
    }
    void VisitSQLTable(TqpSQLTable*) override { visited << QStringLiteral("SQLTable"); }
    void VisitSQLTableList(TqpSQLTableList*) override { visited << QStringLiteral("SQLTableList"); }
    void VisitSQLTableReference(TqpSQLTableReference*) override
    {
        visited << QStringLiteral("SQLTableReference");
    }
    void VisitSQLTokenHolderList(TqpSQLTokenHolderList*) override
    {
        visited << QStringLiteral("SQLTokenHolderList");
    }
    void VisitSQLTokenList(TqpSQLTokenList*) override { visited << QStringLiteral("SQLTokenList"); }
    void VisitSQLUnrecognizedExpression(TqpSQLUnrecognizedExpression*) override
    {
        visited << QStringLiteral("SQLUnrecognizedExpression");
    }
    void VisitSQLWhereExpression(TqpSQLWhereExpression*) override
    {
        visited << QStringLiteral("SQLWhereExpression");
    }
    // Spelled as the class is; the dispatch test compares this very string.
    void VisitUnkownSQLStatement(TqpUnkownSQLStatement*) override
    {
        visited << QStringLiteral("UnkownSQLStatement");
    }
    void VisitUpdateSQLStatement(TqpUpdateSQLStatement*) override
    {
        visited << QStringLiteral("UpdateSQLStatement");
    }
    QStringList visited;
};

// Shares only the root class with the real visitors, so a dispatch that expects a
// TqpCustomParserVisitor has to refuse it.
class WrongVisitor : public TqpParserVisitorBase {};

// Uses one character for both the opening and the closing quote. The caller owns the token and
// calls release() when a list that owns its tokens takes it over.
std::unique_ptr<TqpSQLTokenObj> Token(const QString& text, TqpSQLToken kind, bool quoted = false,
                                      QChar q = QChar())
{
    auto t = std::make_unique<TqpSQLTokenObj>();
    t->SetTokenInfo(text, kind, quoted, q, q);
    return t;
}

}  // namespace

TEST(TqpSQLTokenObj, RendersAsWrittenInSql)
{
    // Filled inside a lambda because an initializer list copies its elements, and a unique_ptr
    // cannot be copied.
    const std::vector<std::pair<std::unique_ptr<TqpSQLTokenObj>, QString>> cases = [] {
        std::vector<std::pair<std::unique_ptr<TqpSQLTokenObj>, QString>> v;
        // The token holds the parameter's name without the colon, and rendering puts it back. For
        // a quoted parameter the colon goes outside the quotes, as in the case with "p q".
        v.emplace_back(Token("emp", stParameter), ":emp");
        v.emplace_back(Token("Nombre", stQuotedSymbol, true, '"'), "\"Nombre\"");
        v.emplace_back(Token("it", stString, true, '\''), "'it'");
        v.emplace_back(Token("p q", stParameter, true, '"'), ":\"p q\"");
        v.emplace_back(TqpSQLTokenObj::CreateDelimitier(), " ");
        // Placeholders and sub-statement ends both render as nothing, so only their types, checked
        // below, tell them apart.
        v.emplace_back(TqpSQLTokenObj::CreatePlaceHolder(), "");
        v.emplace_back(TqpSQLTokenObj::CreateSubStatementEnd(), "");
        return v;
    }();
    for (const auto& [token, text] : cases)
        EXPECT_EQ(token->TokenAsString(), text);
    EXPECT_EQ(TqpSQLTokenObj::CreatePlaceHolder()->TokenType(), stPlaceHolder);
    EXPECT_EQ(TqpSQLTokenObj::CreateSubStatementEnd()->TokenType(), stSubStatementEnd);
    EXPECT_EQ(TqpSQLTokenObj::CreateDelimitier()->StartQuote(), QChar(0));
    // A symbol matches whatever its case, but only as a whole word. A quoted name never counts as
    // a keyword, even if it spells one.
    EXPECT_TRUE(Token("from", stSymbol)->TokenSymbolIs("FROM"));
    EXPECT_FALSE(Token("FROM", stQuotedSymbol, true, '"')->TokenSymbolIs("FROM"));
    EXPECT_FALSE(Token("froms", stSymbol)->TokenSymbolIs("FROM"));
}

// Keywords are recognised as toUpper (and Trim) would give them, without
// the copy: every text against every word, compared with the copy made.
TEST(KeywordWords, MatchWhatUpperCasingGives)
{
    // Some letters outside ASCII turn into ASCII ones in upper case: the long s gives S, the
    // dotless i gives I, the sharp s gives SS and the st ligature gives ST. The last two also
    // change the length, so comparing lengths first would be wrong for them. The characters @, [,
    // ` and { sit right beside the letter ranges and catch a range test that is off by one, or one
    // that merely clears the case bit.
    const QString texts[] = {
        QStringLiteral("case"),
        QStringLiteral("CaSe"),
        QStringLiteral("CASE"),
        QStringLiteral("cas"),
        QStringLiteral("cases"),
        QStringLiteral(" case\t"),
        QStringLiteral("\r\ncase"),
        QString(),
        QStringLiteral("   "),
        QStringLiteral("ca\u017Fe"),
        QStringLiteral("\u0131nner"),
        QStringLiteral("cas\u00E9"),
        QStringLiteral("\uFF23ase"),
        QStringLiteral("in ner"),
        QStringLiteral("Inner"),
        QStringLiteral("nolock"),
        QStringLiteral("no\u0130ock"),
        QStringLiteral("stra\u00DFe"),
        QStringLiteral("\uFB06op"),
        QStringLiteral("STOP"),
        QStringLiteral("c@se"),
        QStringLiteral("[ase"),
        QStringLiteral("{ase"),
        QStringLiteral("`ase"),
        QStringLiteral("\u0001case\u001F"),
    };
    // The empty word is there for the null text, which compares equal to it, and for blank text
    // once trimmed.
    const std::initializer_list<QLatin1String> words = {QLatin1String("CASE"),   QLatin1String("INNER"),
                                                        QLatin1String("NOLOCK"), QLatin1String("STRASSE"),
                                                        QLatin1String("STOP"),   QLatin1String("")};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        int expectedIndex = -1;
        int index = 0;
        for (QLatin1String word : words) {
            EXPECT_EQ(qp_words::UpperIs(text, word), text.toUpper() == word) << word.data();
            EXPECT_EQ(qp_words::TrimmedUpperIs(text, word), Trim(text).toUpper() == word) << word.data();
            // The first matching word decides: "Inner" expects 1, the spelling with the sharp s
            // expects 3, and a text that matches none expects -1.
            if (expectedIndex < 0 && text.toUpper() == word)
                expectedIndex = index;
            ++index;
        }
        EXPECT_EQ(qp_words::UpperIndex(text, words), expectedIndex);
        // Just large enough for "cases", with no room for a terminator, so a text of exactly the
        // buffer's size is tested as well as "nolock", which is one too long.
        char buffer[5];
        const int length = qp_words::AsciiUpper(text, buffer, int(sizeof buffer));
        bool ascii = text.size() <= 5;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        // One answer, -1, stands for both refusals: a character outside ASCII and a text longer
        // than the buffer. An empty text is neither and gives length 0.
        if (!ascii) {
            EXPECT_EQ(length, -1);
        } else {
            // Must stop the test on a mismatch: fromLatin1 takes a length of -1 as "up to the
            // terminator", and this buffer has none.
            ASSERT_EQ(length, text.size());
            EXPECT_EQ(QString::fromLatin1(buffer, length), text.toUpper());
        }
    }
}

TEST(TqpSQLTokenObj, AssignTokenInfoCopiesTheParsersToken)
{
    TqpBasicSQLParser parser(nullptr, false);
    parser.SetText("\"Nombre\"");
    TqpSQLTokenObj token;
    // SetText already leaves the parser on its first token, so no NextToken is needed before
    // copying.
    token.AssignTokenInfo(&parser);
    EXPECT_EQ(token.TokenType(), stQuotedSymbol);
    EXPECT_EQ(token.TokenString(), "Nombre");
    EXPECT_TRUE(token.TokenQuoted());
    EXPECT_EQ(token.TokenAsString(), "\"Nombre\"");
}

TEST(TqpSQLTokenList, TextToTokensNormalisesAndRendersBack)
{
    // The input is written tightly on purpose. Spaces around the equals sign and after the comma,
    // upper-case keywords and a line break before each clause come from the helper.
    Statement stm("select a,b from t where x=:p");
    EXPECT_EQ(stm.CurrentSQL()->AsString(), TqpBasicSQLParser::FixSQLtext("select a,b from t where x=:p"));
    EXPECT_EQ(stm.CurrentSQL()->AsString(), "SELECT a, b" + CRLF + "FROM t" + CRLF + "WHERE x = :p");
    EXPECT_EQ(stm.CurrentSQL()->LastToken()->TokenAsString(), ":p");
    EXPECT_EQ(stm.CurrentSQL()->CurrentToken()->TokenAsString(), ":p");  // AddToken moved the cursor

    // This list is built over no other chain, so it starts empty and holds its own tokens.
    TqpSQLTokenHolderList holder(&stm);
    holder.SetOwnsAll(true);
    holder.AddToken(Token("", stEnd).release());
    holder.AddToken(Token("x", stSymbol).release());
    holder.AddToken(Token("", stEnd).release());
    holder.AddToken(Token("", stEnd).release());
    // Removes the listed kinds from both ends: of end, x, end, end only x stays. The holder owns
    // its tokens, so the trimmed ones are not leaked.
    qpTrimTokenList(&holder, {stEnd});
    EXPECT_EQ(holder.Count(), 1);
    // An unterminated string raises instead of giving a shortened list of tokens.
    EXPECT_THROW(qpSQLTextToTokens("select 'abc", &holder), Exception);
}

TEST(TqpSQLTokenList, ReplacingAPartsTextEditsTheStatement)
{
    Statement stm("select a from t");
    auto part = PartAt<CountingPart>(stm, "a");
    EXPECT_EQ(part->AsString(), "a");
    part->Clear();  // the old token leaves the chain and is freed by it
    part->SetAsString("x=1 and y");
    EXPECT_EQ(stm.CurrentSQL()->AsString(), "SELECT x = 1 AND y" + CRLF + "FROM t");
    EXPECT_EQ(part->AsString(), "x = 1 AND y");
    // The part is told of each token as it enters, delimiters included: nine notices for a text of
    // five words and signs.
    EXPECT_EQ(part->received, QStringList({"x", " ", "=", " ", "1", " ", "AND", " ", "y"}));
    // Inserting through the part also moves the cursor of the statement's chain, which ends on the
    // last token added.
    EXPECT_EQ(stm.CurrentSQL()->CurrentToken()->TokenString(), "y");
    EXPECT_EQ(stm.OriginalSQL()->AsString(), "SELECT a" + CRLF + "FROM t");

    // The tokens a list held stay; new ones go at the end of its stretch.
    part->SetAsString("z");
    // No delimiter is put between old and new tokens, so "y" and "z" render as "yz" although they
    // remain two tokens.
    EXPECT_EQ(stm.CurrentSQL()->AsString(), "SELECT x = 1 AND yz" + CRLF + "FROM t");
}

TEST(TqpSQLTokenList, BlankTextAddsOnePlaceholderAndNoTokenNotice)
{
    Statement stm("select a from t");
    auto part = PartAt<CountingPart>(stm, "a");
    part->Clear();
    part->SetAsString("   ");
    // The placeholder enters the list without going through ExecuteTokenAdded, so a part that
    // reacts to tokens does not see it.
    EXPECT_TRUE(part->received.isEmpty());
    ASSERT_FALSE(part->IsEmpty());
    // The placeholder keeps the emptied part non-empty and so marks its place in the chain. It
    // renders as nothing, and only the space after SELECT shows.
    EXPECT_EQ(part->LastToken()->TokenType(), stPlaceHolder);
    EXPECT_EQ(stm.CurrentSQL()->AsString(), "SELECT " + CRLF + "FROM t");
}

TEST(TqpSQLTokenList, MirrorsOnlyTheStatementsOwnTokens)
{
    Statement stm("select a from t");
    Statement other("select b from u");
    try {
        // The list is made for one statement over the chain of another that is not its owner. Its
        // tokens would not be part of the statement the list claims to belong to.
        TqpSQLTokenList wrong(&stm, other.CurrentSQL());
        FAIL() << "nothing raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "List to be mirrored is not the OwnerStatement list");
    }
    // A sub-statement's lists stand in the owning statement's chain.
    stm.GoTo("FROM");
    // The cursor stands on FROM, so the sub-statement covers the rest of the outer chain.
    Statement sub(&stm);
    EXPECT_EQ(sub.CurrentSQL()->AsString(), "FROM t");
    // Accepted although the chain is not the sub-statement's own list, because that chain belongs
    // to the statement that owns it.
    TqpSQLTokenList inSub(&sub, stm.CurrentSQL());
    EXPECT_EQ(inSub.AsString(), "FROM t");
    sub.CurrentSQL()->Clear();  // deletes the sub-statement's tokens from the outer chain
    EXPECT_EQ(stm.CurrentSQL()->AsString(), "SELECT a" + CRLF);
    // A second list over the same stretch follows the deletion and ends up empty; it does not keep
    // nodes whose tokens are gone.
    EXPECT_TRUE(inSub.IsEmpty());
}

TEST(TqpSQLTokenList, TokensOutsideTheListAreRefused)
{
    Statement stm("select a from t");
    auto part = PartAt<TqpSQLTokenList>(stm, "a");
    // This token is in the same statement but outside the part, so membership is judged by the
    // part's stretch and not by the whole chain.
    TqpSQLTokenObj* from = stm.GoTo("FROM");
    try {
        part->ExecuteTokenAdded(&stm, from);
        FAIL() << "nothing raised";
    } catch (const EqpSQLParserException& e) {
        EXPECT_EQ(e.Message(),
                  "Token beeing added is not part of the current statement part. Class: TqpSQLTokenList");
    }
    // A token inside the part is accepted, and the part's cursor then stands on it.
    part->ExecuteTokenAdded(&stm, part->LastToken());
    EXPECT_EQ(part->CurrentToken()->TokenString(), "a");
}

// Wherever a list's cursor stands (on a token, before the first, after the
// last), LocateToken puts it on the one node holding the token, near or far
// from the end, in the statement's chain and in a mirror of part of it; a
// token the list does not hold leaves the cursor where it was.
TEST(TqpSQLTokenList, LocateTokenFindsEveryTokenFromEveryCursorPosition)
{
    // Thirty columns make both lists longer than sixty tokens, so that the positions near the
    // start, in the middle and close to either side of n - 17 are all different.
    QString sql = QStringLiteral("select c0");
    for (int i = 1; i < 30; ++i)
        sql += QStringLiteral(", c%1").arg(i);
    Statement stm(sql + QStringLiteral(" from t"));
    // SELECT lies before c3, where the mirror begins, so the chain holds this token and the mirror
    // does not.
    TqpSQLTokenObj* outside = stm.GoTo("SELECT");
    stm.GoTo("c3");
    TqpSQLTokenList mirror(&stm, stm.CurrentSQL());
    // The cast gives both elements one type, which the braced list needs.
    for (TqpSQLTokenList* list : {static_cast<TqpSQLTokenList*>(stm.CurrentSQL()), &mirror}) {
        std::vector<TqpSQLTokenObj*> tokens;
        // The expected tokens come from a plain walk, so the check does not lean on the search it
        // tests.
        for (list->First(); !list->Eof(); list->Next())
            tokens.push_back(list->CurrentToken());
        ASSERT_GT(tokens.size(), 60u);
        const int n = int(tokens.size());
        // Cursor positions: -1 before the first token, n after the last.
        for (int from : {-1, 0, 1, n / 2, n - 20, n - 17, n - 3, n - 1, n}) {
            for (int to = 0; to < n; ++to) {
                SCOPED_TRACE(testing::Message() << "from " << from << " to " << to);
                // The search before left the cursor elsewhere, so each case starts again from the
                // first token. One Previous from there gives position -1, and n calls to Next pass
                // the last token at n - 1 and give position n.
                list->First();
                if (from < 0)
                    list->Previous();
                for (int i = 0; i < from; ++i)
                    list->Next();
                ASSERT_TRUE(list->LocateToken(tokens[size_t(to)]));
                ASSERT_EQ(list->CurrentToken(), tokens[size_t(to)]);
                if (list == &mirror) {
                    // The cursor is where a bookmark puts it too.
                    auto mark = list->GetTokenBookmark();
                    EXPECT_EQ(mark->TokenObj(), tokens[size_t(to)]);
                }
            }
        }
        list->Last();
        EXPECT_EQ(list->LastToken(), tokens.back());
        if (list == &mirror) {
            // The refused search leaves the cursor on the last token, where Last() put it just
            // before.
            EXPECT_FALSE(list->LocateToken(outside));
            EXPECT_EQ(list->CurrentToken(), tokens.back());
        }
        EXPECT_FALSE(list->LocateToken(nullptr));
        // Off the tokens there is no current token.
        list->Next();
        EXPECT_TRUE(list->Eof());
        EXPECT_THROW(list->CurrentToken(), EqpLinkListError);
        list->First();
        list->Previous();
        // Before the first token the cursor raises just as it does past the last one; neither end
        // gives a null token.
        EXPECT_THROW(list->CurrentToken(), EqpLinkListError);
    }
    // Never filled, so even its last token has to be refused with an exception, while a search in
    // it merely finds nothing.
    TqpSQLTokenHolderList empty(&stm);
    EXPECT_THROW(empty.LastToken(), EqpLinkListError);
    EXPECT_FALSE(empty.LocateToken(outside));
}

TEST(TqpSQLTokenList, ReplacingATokenFreesTheOldOneOnce)
{
    Statement stm("select a from t");
    auto part = PartAt<TqpSQLTokenList>(stm, "a");
    part->First();
    // The list takes over the released token and frees the one it replaces. The change shows in
    // the chain because part and chain share the node.
    part->SetCurrentToken(Token("b", stSymbol).release());
    EXPECT_EQ(stm.CurrentSQL()->AsString(), "SELECT b" + CRLF + "FROM t");
    auto bookmark = part->GetTokenBookmark();
    EXPECT_EQ(bookmark->TokenObj()->TokenString(), "b");
    // A bookmark marks a place and not a token: giving it a new token changes what the part holds
    // there.
    bookmark->SetTokenObj(Token("c", stSymbol).release());
    EXPECT_EQ(part->AsString(), "c");
}

TEST(TqpListOfSQLTokenLists, FindsTheFieldAToken)
{
    // Both are held by pointers so that the test can choose the order in which they are destroyed.
    auto stm = std::make_unique<Statement>("select a, b from t");
    auto fields = std::make_unique<TqpListOfSQLTokenLists>();
    EXPECT_TRUE(fields->OwnsLists());
    // The list owns what it is given, hence release(); keeping the unique_ptr as well would free
    // the part twice.
    fields->Add(PartAt<FieldPart>(*stm, "a").release());
    fields->Add(PartAt<FieldPart>(*stm, "b").release());
    EXPECT_EQ(fields->AsString(), "ab");
    // After Add the cursor is past the last list, so a caller has to call First() before walking.
    EXPECT_TRUE(fields->Eof());
    TqpSQLTokenObj* b = stm->GoTo("b");
    // With true the very token is looked for. With false the field's name is compared, so a token
    // from outside the statement can match too, as the upper-case B below does.
    EXPECT_EQ(fields->IndexOf(b, true), 1);
    EXPECT_EQ(fields->getToken(b, true), fields->LastList());
    auto upperB = Token("B", stSymbol);
    EXPECT_EQ(fields->IndexOf(upperB.get(), false), 1);  // by name, without case
    EXPECT_EQ(fields->IndexOf(upperB.get(), true), -1);  // not that very token
    auto x = Token("x", stSymbol);
    EXPECT_EQ(fields->getToken(x.get(), false), nullptr);
    // White space goes from the middle as well as from the ends: the tab between a and b
    // disappears.
    EXPECT_EQ(TqpListOfSQLTokenLists::CleanAndTrim(" a\tb\r\n"), "ab");
    // The statement may go first: its parts are detached, then freed by the list.
    stm.reset();
    fields.reset();
}

TEST(ParserVisitor, DispatchesByClass)
{
    Statement stm("select a");
    RecordingVisitor visitor;
    TqpSQLTokenList list(&stm);
    list.AcceptParserVisitor(&visitor);
    stm.CurrentSQL()->AcceptParserVisitor(&visitor);
    TqpListOfSQLTokenLists lists;
    lists.AcceptParserVisitor(&visitor);
    // One entry for each call: accepting a visitor reports the object itself and does not go on to
    // the tokens or lists inside it.
    EXPECT_EQ(visitor.visited, QStringList({"SQLTokenList", "SQLTokenHolderList", "ListOfSQLTokenLists"}));
    WrongVisitor wrong;
    try {
        list.AcceptParserVisitor(&wrong);
        FAIL() << "nothing raised";
    } catch (const EAssertionFailed& e) {
        // The message names the visitor's own class, without its namespace, and so tells which
        // visitor was passed by mistake.
        EXPECT_EQ(e.Message(), "Incorrect parser visitor class WrongVisitor");
    }
}

namespace {

// Overrides nothing about visiting, so it shows what a statement class without a visit method of
// its own is reported as: a plain TqpCustomSQLStatement.
class PlainStatement : public TqpCustomSQLStatement {
public:
    using TqpCustomSQLStatement::TqpCustomSQLStatement;
    TSQLStatementType StatementType() const override { return sstCreate; }
};

// Adds nothing, so visiting it falls back to the method for TqpSQLStatementPart.
class PlainPart : public TqpSQLStatementPart {
public:
    using TqpSQLStatementPart::TqpSQLStatementPart;
};

// Passes the class of its parts to the base list as a value. Visiting it falls back to the method
// for TqpSQLStatementPartList.
class PlainPartList : public TqpSQLStatementPartList {
public:
    explicit PlainPartList(TqpCustomSQLStatement* s)
        : TqpSQLStatementPartList(s, qpStatementPartClass<PlainPart>())
    {
    }
};

}  // namespace

TEST(ParserVisitor, DispatchesStatementsPartsAndPartLists)
{
    TqpAdvancedSQLParser parser(nullptr, true);
    // A text that is only a comment holds no statement, and the parser answers with a
    // TqpNoSQLStatement instead of null.
    parser.SetText("-- x");
    parser.Reset();
    TqpCustomSQLStatement* noSql = parser.CurrentStatement();
    // The two statements made here are given the parser, so it is declared before them and
    // destroyed after them.
    TqpUnkownSQLStatement unknown(&parser);
    PlainStatement plain(&parser);
    RecordingVisitor visitor;
    noSql->AcceptParserVisitor(&visitor);
    unknown.AcceptParserVisitor(&visitor);
    plain.AcceptParserVisitor(&visitor);
    {
        // The parts live in a block of their own and are gone before the parser and the statement
        // they belong to.
        PlainPart part(noSql);
        PlainPartList list(noSql);
        part.AcceptParserVisitor(&visitor);
        list.AcceptParserVisitor(&visitor);
    }
    // The last three entries come from the Plain classes and name their base classes, while the
    // first two objects have visit methods of their own.
    EXPECT_EQ(visitor.visited, QStringList({"NoSQLStatement", "UnkownSQLStatement", "CustomSQLStatement",
                                            "SQLStatementPart", "SQLStatementPartList"}));
    WrongVisitor wrong;
    // Statements check the visitor's class just as token lists do, and raise the same kind of
    // exception.
    EXPECT_THROW(noSql->AcceptParserVisitor(&wrong), EAssertionFailed);
}
