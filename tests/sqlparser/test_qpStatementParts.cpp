// Statement parts and part lists as the statement classes drive them: a part
// starts at its first token and sits on the statement's part stack until it
// completes (at its current or its previous token); a list splits its tokens
// into items at commas outside unfinished items; replacing the text of a part
// or a list edits the statement in place and leaves OriginalSQL as read.
// Also run under AddressSanitizer: replaced tokens leave the chain and are
// freed by it, and parts leave the stack when they go.
#include <gtest/gtest.h>

#include <memory>

#include "sqlparser/qpAdvancedSQLParser.h"
#include "sqlparser/qpSQLParserHelperClasses.h"
#include "support/QtPrinters.h"

namespace {

// Accepts every token and can always end.
class AnyItem : public TqpSQLStatementPart {
public:
    using TqpSQLStatementPart::TqpSQLStatementPart;
};

// Cannot end while one of its parentheses is open, as an expression.
class ParenItem : public TqpSQLStatementPart {
public:
    using TqpSQLStatementPart::TqpSQLStatementPart;
    void ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken) override
    {
        TqpSQLStatementPart::ExecuteTokenAdded(Sender, AToken);
        if (AToken->TokenType() == stLParen)
            ++depth;
        else if (AToken->TokenType() == stRParen)
            --depth;
    }
    bool CanParseEnd() const override { return depth == 0; }
    int depth = 0;
};

// Accepts numbers and blanks only.
class DigitsOnly : public TqpSQLStatementPart {
public:
    using TqpSQLStatementPart::TqpSQLStatementPart;
    bool IsValidFirstToken(const TqpSQLTokenObj* AToken) const override
    {
        return AToken->TokenType() == stNumber;
    }
    bool IsValidNextToken(const TqpSQLTokenObj* AToken) const override
    {
        return AToken->TokenType() == stNumber || AToken->TokenType() == stDelimitier;
    }
};

class AnyList : public TqpSQLStatementPartList {
public:
    explicit AnyList(TqpCustomSQLStatement* s) : TqpSQLStatementPartList(s, qpStatementPartClass<AnyItem>())
    {
    }
};

class ParenList : public TqpSQLStatementPartList {
public:
    explicit ParenList(TqpCustomSQLStatement* s)
        : TqpSQLStatementPartList(s, qpStatementPartClass<ParenItem>())
    {
    }
};

// "LIST <items>": the list starts at the token after the blank that follows
// LIST (or at that blank), gets every token and ends at the previous token
// when the text ends.
struct ListSettings {
    bool parenItems = false;
    bool enclosed = false;
    bool startAtBlank = false;
};
ListSettings g_list;

class ListStatement : public TqpCustomSQLStatement {
public:
    using TqpCustomSQLStatement::TqpCustomSQLStatement;
    TSQLStatementType StatementType() const override { return sstCreate; }
    void ProcessStatementToken(void* Sender, TqpSQLTokenObj* AToken) override
    {
        ++seen;
        if (seen == 1 || (seen == 2 && !g_list.startAtBlank))
            return;
        if (!list) {
            if (g_list.parenItems)
                list = std::make_unique<ParenList>(this);
            else
                list = std::make_unique<AnyList>(this);
            list->SetParenEnclosedList(g_list.enclosed);
        }
        if (AToken->TokenType() == stEnd) {
            if (!list->ParseComplete())
                list->CompleteParseAtPreviousToken();
            return;
        }
        list->ExecuteTokenAdded(Sender, AToken);
    }
    int seen = 0;
    std::unique_ptr<TqpSQLStatementPartList> list;
};

// "<keyword> <part> STOP ...": the part starts at the token after the blank,
// gets every token up to STOP and then ends at the token before STOP; at the
// end of the text it ends where it is.
template <typename Item>
class PartStatement : public TqpCustomSQLStatement {
public:
    using TqpCustomSQLStatement::TqpCustomSQLStatement;
    TSQLStatementType StatementType() const override { return sstDrop; }
    void ProcessStatementToken(void* Sender, TqpSQLTokenObj* AToken) override
    {
        ++seen;
        if (seen <= 2 || stopped)
            return;
        if (!part)
            part = std::make_unique<Item>(this);
        if (AToken->TokenSymbolIs("STOP") || AToken->TokenType() == stEnd) {
            stopped = true;
            if (AToken->TokenType() == stEnd)
                part->SetParseComplete(true);
            else
                part->CompleteParseAtPreviousToken();
            return;
        }
        part->ExecuteTokenAdded(Sender, AToken);
        onStackWhileParsing = onStackWhileParsing || TopStatementPart() == part.get();
    }
    int seen = 0;
    bool stopped = false;
    bool onStackWhileParsing = false;
    std::unique_ptr<Item> part;
};

class Parts : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_list = {};
        TqpAdvancedSQLParser::AddStatementClass("LIST", qpStatementClass<ListStatement>());
        TqpAdvancedSQLParser::AddStatementClass("PART", qpStatementClass<PartStatement<AnyItem>>());
        TqpAdvancedSQLParser::AddStatementClass("NUMS", qpStatementClass<PartStatement<DigitsOnly>>());
    }
    // Scans the text as written, so that its spacing reaches the parts.
    void ParseRaw(const QString& sql)
    {
        parser.ScanRawText(sql);
        while (parser.TokenType() != stEnd)
            parser.NextToken();
    }
    ListStatement* List() { return dynamic_cast<ListStatement*>(parser.CurrentStatement()); }
    PartStatement<AnyItem>* Part()
    {
        return dynamic_cast<PartStatement<AnyItem>*>(parser.CurrentStatement());
    }
    static QStringList Items(TqpSQLStatementPartList* list)
    {
        QStringList items;
        list->First();
        while (!list->Eof()) {
            items << list->CurrentList()->AsString();
            list->Next();
        }
        return items;
    }

    TqpAdvancedSQLParser parser{nullptr, true};
};

}  // namespace

TEST_F(Parts, ListsSplitTheirTokensIntoItems)
{
    struct Case {
        const char* sql;
        ListSettings settings;
        QStringList items;
        QString listText;
    };
    const Case cases[] = {
        // Commas and the blanks after them belong to no item; a blank that
        // reaches an unfinished item is the item's.
        {"LIST a, b ,c", {}, {"a", "b ", "c"}, "a, b ,c"},
        // A comma inside an item that cannot end stays in the item.
        {"LIST f(x, y), g", {true, false, false}, {"f(x, y)", "g"}, "f(x, y), g"},
        {"LIST (1, 2)", {false, true, false}, {"1", "2"}, "(1, 2)"},
        // A blank before the opening parenthesis is let through and left out.
        {"LIST (1, 2)", {false, true, true}, {"1", "2"}, "(1, 2)"},
        // A trailing comma stays in the list and starts no item.
        {"LIST a,", {}, {"a"}, "a,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        g_list = c.settings;
        ParseRaw(c.sql);
        ListStatement* stm = List();
        ASSERT_NE(stm, nullptr);
        ASSERT_NE(stm->list, nullptr);
        EXPECT_EQ(Items(stm->list.get()), c.items);
        EXPECT_EQ(stm->list->AsString(), c.listText);
        EXPECT_TRUE(stm->list->ParseComplete());
        EXPECT_EQ(stm->list->CurrentPart(), nullptr);
        EXPECT_EQ(stm->PartStackCount(), 0);
        EXPECT_EQ(stm->AsString(), QString::fromLatin1(c.sql));
        stm->list->First();
        EXPECT_TRUE(dynamic_cast<AnyItem*>(stm->list->CurrentList()) ||
                    dynamic_cast<ParenItem*>(stm->list->CurrentList()));
    }
}

TEST_F(Parts, AParenthesisEnclosedListMustOpenWithAParenthesis)
{
    g_list.enclosed = true;
    try {
        ParseRaw("LIST 1, 2");
        FAIL() << "no exception";
    } catch (const EqpSQLInvalidParseState& e) {
        EXPECT_EQ(e.Message(), "Parenthes enclosed statement part list must start with \"(\"");
    }
    // The statement keeps what was read up to the refusal.
    EXPECT_EQ(parser.CurrentStatement()->AsString(), "LIST 1");
}

TEST_F(Parts, ACompleteListRefusesFurtherTokens)
{
    ParseRaw("LIST a, b");
    ListStatement* stm = List();
    TqpSQLTokenObj* last = stm->CurrentSQL()->LastToken();
    try {
        stm->list->ExecuteTokenAdded(nullptr, last);
        FAIL() << "no exception";
    } catch (const EqpSQLInvalidParseState& e) {
        EXPECT_EQ(e.Message(),
                  "Cant \"ExecuteTokeAdded\": stament part parse finished, part parser class: \"AnyList\"");
    }
}

TEST_F(Parts, ReplacingAListsTextRebuildsItsItemsInPlace)
{
    ParseRaw("LIST a, b ,c");
    ListStatement* stm = List();
    stm->list->SetAsString("x,y");
    EXPECT_EQ(stm->AsString(), "LIST x, y ");
    EXPECT_EQ(stm->OriginalSQL()->AsString(), "LIST a, b ,c");
    EXPECT_EQ(Items(stm->list.get()), QStringList({"x", "y "}));
    EXPECT_TRUE(stm->list->ParseStarted());
    EXPECT_FALSE(stm->list->ParseComplete());
    stm->list->SetParseComplete(true);
    EXPECT_EQ(stm->list->AsString(), "x, y ");
    EXPECT_EQ(stm->PartStackCount(), 0);

    // A blank text leaves one placeholder and no items.
    stm->list->SetAsString("   ");
    EXPECT_EQ(stm->list->Count(), 0);
    TqpSQLTokenList* tokens = stm->list->TokenList();
    ASSERT_FALSE(tokens->IsEmpty());
    EXPECT_EQ(tokens->FirstItem(), tokens->LastItem());
    EXPECT_EQ(tokens->LastToken()->TokenType(), stPlaceHolder);
    EXPECT_EQ(stm->AsString(), "LIST ");
}

TEST_F(Parts, APartEndsAtThePreviousTokenWhenTheNextClauseBegins)
{
    ParseRaw("PART a STOP t");
    auto* stm = Part();
    ASSERT_NE(stm, nullptr);
    ASSERT_NE(stm->part, nullptr);
    EXPECT_TRUE(stm->onStackWhileParsing);
    EXPECT_EQ(stm->part->AsString(), "a ");
    EXPECT_TRUE(stm->part->ParseStarted());
    EXPECT_TRUE(stm->part->ParseComplete());
    EXPECT_EQ(stm->TopStatementPart(), nullptr);
    EXPECT_TRUE(stm->CanParseEnd());
}

TEST_F(Parts, ReplacingAPartsTextEditsTheStatementAndNotTheOriginal)
{
    ParseRaw("PART a STOP t");
    auto* stm = Part();
    AnyItem* part = stm->part.get();
    part->SetAsString("x=1 and y=2");
    EXPECT_EQ(part->AsString(), "x = 1 AND y = 2");
    EXPECT_EQ(stm->AsString(), "PART x = 1 AND y = 2STOP t");
    EXPECT_EQ(stm->OriginalSQL()->AsString(), "PART a STOP t");
    // The new text is being parsed again: the part is on the stack until
    // its owner completes it.
    EXPECT_TRUE(part->ParseStarted());
    EXPECT_FALSE(part->ParseComplete());
    EXPECT_EQ(stm->TopStatementPart(), part);
    part->SetParseComplete(true);
    EXPECT_EQ(stm->TopStatementPart(), nullptr);

    part->SetAsString("z ");
    EXPECT_EQ(stm->AsString(), "PART zSTOP t");
    part->SetParseComplete(true);
}

TEST_F(Parts, APartRefusesTokensOnceCompleteOrInvalid)
{
    ParseRaw("PART a STOP t");
    auto* stm = Part();
    TqpSQLTokenObj* last = stm->CurrentSQL()->LastToken();
    try {
        stm->part->ExecuteTokenAdded(nullptr, last);
        FAIL() << "no exception";
    } catch (const EqpSQLInvalidParseState& e) {
        EXPECT_EQ(e.Message(),
                  "Cant \"ExecuteTokeAdded\": stament part parse finished, part parser class: \"AnyItem\"");
    }

    parser.ScanRawText("PART a b");  // reads PART
    parser.NextToken();
    parser.NextToken();  // a
    auto* fresh = Part();
    ASSERT_NE(fresh->part, nullptr);
    fresh->part->SetIsInvalid(true);
    try {
        parser.NextToken();
        FAIL() << "no exception";
    } catch (const EqpSQLInvalidParseState& e) {
        EXPECT_EQ(e.Message(),
                  "Cant \"ExecuteTokeAdded\": stament part inavlid, part parser class: \"AnyItem\"");
    }
}

TEST_F(Parts, ATokenThePartDoesNotAcceptIsRefusedByName)
{
    try {
        ParseRaw("NUMS 1 x");
        FAIL() << "no exception";
    } catch (const EqpSQLInvalidTokenEncountered& e) {
        EXPECT_EQ(e.Message(),
                  "Statement part parser \"DigitsOnly\" does not accept token \"x\" in it's current state");
        auto* stm = dynamic_cast<PartStatement<DigitsOnly>*>(parser.CurrentStatement());
        ASSERT_NE(stm, nullptr);
        EXPECT_EQ(e.StatementPart(), stm->part.get());
        ASSERT_NE(e.Token(), nullptr);
        EXPECT_EQ(e.Token()->TokenString(), "x");
        EXPECT_TRUE(e.InheritsFrom("EqpSQLParserException"));
    }
    EXPECT_THROW(ParseRaw("NUMS x"), EqpSQLParserException);
}

TEST_F(Parts, PartsCompleteInReverseOrderOfTheirStart)
{
    ParseRaw("PART a b c");
    auto* stm = Part();
    TqpSQLTokenHolderList* chain = stm->CurrentSQL();
    chain->First();
    AnyItem outer(stm);
    outer.ExecuteTokenAdded(nullptr, chain->CurrentToken());
    chain->Next();
    auto inner = std::make_unique<AnyItem>(stm);
    inner->ExecuteTokenAdded(nullptr, chain->CurrentToken());
    EXPECT_EQ(stm->TopStatementPart(), inner.get());
    EXPECT_THROW(outer.FinishParse(), EAssertionFailed);
    // A part that goes takes itself off the stack.
    inner.reset();
    EXPECT_EQ(stm->TopStatementPart(), &outer);
    EXPECT_THROW(outer.FinishParse(), EAssertionFailed);  // already completed
}

TEST_F(Parts, FinishingIsGuarded)
{
    ParseRaw("PART a b");
    auto* stm = Part();
    stm->CurrentSQL()->First();
    AnyItem unstarted(stm);
    EXPECT_FALSE(unstarted.ParseStarted());
    EXPECT_THROW(unstarted.FinishParse(), EAssertionFailed);
    // Completing through the property starts the part first.
    unstarted.SetParseComplete(true);
    EXPECT_TRUE(unstarted.ParseStarted());
    EXPECT_TRUE(unstarted.ParseComplete());
    EXPECT_EQ(unstarted.AsString(), "PART");
    try {
        unstarted.FinishParse();
        FAIL() << "no exception";
    } catch (const EAssertionFailed& e) {
        EXPECT_TRUE(e.Message().startsWith("Parse already completed")) << e.Message().toStdString();
    }
    EXPECT_EQ(stm->PartStackCount(), 0);
}

TEST_F(Parts, APartNeedsItsStatement)
{
    try {
        AnyItem part(nullptr);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Can't create statement part without owner statement");
    }
    EXPECT_THROW(AnyItem(nullptr, nullptr), Exception);
}

TEST_F(Parts, APartOfASubStatementEditsTheOwningStatement)
{
    ParseRaw("PART a b c");
    TqpCustomSQLStatement* outer = parser.CurrentStatement();
    TqpSQLTokenHolderList* chain = outer->CurrentSQL();
    chain->First();
    chain->Next();
    chain->Next();  // on "a"
    TqpUnkownSQLStatement sub(outer);
    {
        sub.CurrentSQL()->Next();
        sub.CurrentSQL()->Next();  // on "b"
        AnyItem part(&sub);
        EXPECT_EQ(part.AsString(), "b");
        part.ExecuteTokenAdded(nullptr, sub.CurrentSQL()->CurrentToken());
        EXPECT_EQ(sub.TopStatementPart(), &part);
        EXPECT_EQ(outer->TopStatementPart(), nullptr);
        part.SetParseComplete(true);
        part.SetAsString("x, y");
        EXPECT_EQ(part.AsString(), "x, y");
        EXPECT_EQ(outer->AsString(), "PART a x, y c");
        EXPECT_EQ(sub.AsString(), "a x, y c");
    }
    // The part is gone, its tokens stay; the sub-statement is still on them.
    EXPECT_EQ(sub.PartStackCount(), 0);
    EXPECT_EQ(outer->OriginalSQL()->AsString(), "PART a b c");
}

TEST_F(Parts, ARestartedListHoldsNothingUntilItIsGivenText)
{
    ParseRaw("LIST a, b");
    ListStatement* stm = List();
    stm->list->RestartParse();
    EXPECT_EQ(stm->list->Count(), 0);
    EXPECT_FALSE(stm->list->ParseStarted());
    EXPECT_EQ(stm->list->AsString(), "");
    EXPECT_EQ(stm->AsString(), "LIST ");
    stm->list->CompleteParseAtPreviousToken();
    EXPECT_TRUE(stm->list->ParseComplete());
    EXPECT_EQ(stm->list->AsString(), "");
    stm->list->SetAsString("c");
    EXPECT_EQ(stm->AsString(), "LIST c ");
    EXPECT_EQ(Items(stm->list.get()), QStringList({"c "}));
    stm->list->SetParseComplete(true);
    EXPECT_EQ(stm->PartStackCount(), 0);
}
