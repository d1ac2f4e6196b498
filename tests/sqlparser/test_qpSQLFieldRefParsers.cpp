// Column references read from a statement's tokens: prefixes with their
// periods, "*", blanks between the pieces, the refusals with their messages,
// and the name and prefix setters editing the statement's text in place.
#include <gtest/gtest.h>

#include <memory>

#include "sqlparser/qpSQLFieldRefParsers.h"
#include "sqlparser/qpSQLParserHelperClasses.h"
#include "support/QtPrinters.h"

namespace {

// "REF <reference> ...": the reference starts after the blank that follows
// REF, gets tokens until it refuses one (or the text ends) and then ends at
// the token before.
class RefStatement : public TqpCustomSQLStatement {
public:
    using TqpCustomSQLStatement::TqpCustomSQLStatement;
    TSQLStatementType StatementType() const override { return sstDrop; }
    // Feeds the reference one token at a time and ends it when a token no longer fits. The first
    // two calls pass by, the third makes the reference, and from then on a token is either added
    // or closes it. For "REF A, B" the tokens are REF, blank, A and the comma: A is added, the
    // comma is refused and recorded, and B is skipped because done is set.
    void ProcessStatementToken(void* Sender, TqpSQLTokenObj* AToken) override
    {
        ++seen;
        if (seen <= 2 || done)
            return;
        if (!ref)
            ref = std::make_unique<TqpSQLFieldReference>(this);
        // The reference may have closed itself while taking the token before, so this is asked
        // before another one is offered to it.
        if (ref->ParseComplete()) {
            done = true;
            return;
        }
        if (AToken->TokenType() == stEnd || !ref->IsTokenValid(AToken)) {
            // The end of the text closes the reference without counting as a refusal, so refused
            // and message stay empty. Otherwise both texts are taken while the reference still
            // stands where it refused, before the completion below ends it.
            if (AToken->TokenType() != stEnd) {
                refused = AToken->TokenAsString();
                message = ref->InvalidTokenMessage(AToken);
            }
            done = true;
            // A reference that has not started is left uncompleted, because there is no token of
            // its own to end at.
            if (ref->ParseStarted())
                ref->CompleteParseAtPreviousToken();
            return;
        }
        ref->ExecuteTokenAdded(Sender, AToken);
    }
    int seen = 0;
    bool done = false;
    QString refused;
    QString message;
    // Owned here and destroyed before the base class part of the statement, so the reference goes
    // while the statement it was built on still exists.
    std::unique_ptr<TqpSQLFieldReference> ref;
};

class FieldRefs : public ::testing::Test {
protected:
    void SetUp() override
    {
        TqpAdvancedSQLParser::AddStatementClass("REF", qpStatementClass<RefStatement>());
    }
    // Returns null when the text did not lead to a RefStatement. The parser is reused for every
    // case, so take the pointer anew after each parse rather than keeping one across two.
    RefStatement* Parse(const QString& sql)
    {
        // Scanning the raw text leaves it as written, which lets the tests compare the rendered
        // statement with their own SQL to the letter.
        parser.ScanRawText(sql);
        while (parser.TokenType() != stEnd)
            parser.NextToken();
        return dynamic_cast<RefStatement*>(parser.CurrentStatement());
    }
    TqpAdvancedSQLParser parser{nullptr, true};
};

}  // namespace

TEST_F(FieldRefs, ReadsPrefixNameAndExtent)
{
    // prefix holds the periods and inner blanks as read, and refused stays empty when the text
    // ended before a token was turned down.
    struct Case {
        const char* sql;
        QString prefix, name, text, refused;
        bool invalid;
    };
    const Case cases[] = {
        {"REF COL", "", "COL", "COL", "", false},
        {"REF dbo.T", "dbo.", "T", "dbo.T", "", false},
        {"REF A.B.C", "A.B.", "C", "A.B.C", "", false},
        {"REF T.*", "T.", "*", "T.*", "", false},
        {"REF *", "", "*", "*", "", false},
        {"REF \"My Col\"", "", "\"My Col\"", "\"My Col\"", "", false},
        // Blanks may stand between the pieces; trailing blanks stay outside.
        {"REF A .B", "A .", "B", "A .B", "", false},
        {"REF A. B = 1", "A. ", "B", "A. B", "=", false},
        {"REF A, B", "", "A", "A", ",", false},
        // A reference ending in a period cannot end; completed anyway it is
        // invalid.
        {"REF T.", "T.", "", "T.", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        RefStatement* stm = Parse(c.sql);
        ASSERT_NE(stm, nullptr);
        ASSERT_NE(stm->ref, nullptr);
        EXPECT_TRUE(stm->ref->ParseComplete());
        EXPECT_EQ(stm->ref->IsInvalid(), c.invalid);
        EXPECT_EQ(stm->ref->FieldPrefix(), c.prefix);
        EXPECT_EQ(stm->ref->FieldName(), c.name);
        EXPECT_EQ(stm->ref->AsString(), c.text);
        EXPECT_EQ(stm->refused, c.refused);
        EXPECT_EQ(stm->ref->ExpressionType(), eptFieldRef);
        EXPECT_EQ(stm->AsString(), QString::fromLatin1(c.sql));
        if (!c.invalid) {
            ASSERT_FALSE(stm->AllFieldReferences()->IsEmpty());
            stm->AllFieldReferences()->First();
            // RefStatement adds nothing to this list itself; the entry comes from the parsing.
            // Comparing addresses shows that it is the same object and not a second one with equal
            // text.
            EXPECT_EQ(stm->AllFieldReferences()->CurrentList(), stm->ref.get());
        }
    }
}

// RefStatement stores the wording instead of throwing, so a refusal can be read after the parse.
// What was expected depends on the position: a symbol at the start and after a period, a period
// after a name. In "REF A B" the blank passes and B is the token named.
TEST_F(FieldRefs, RefusalMessagesNameTheToken)
{
    struct Case {
        const char* sql;
        QString message;
    };
    const Case cases[] = {
        {"REF 1", "Field reference parsing: First token must be symbol but 1 found"},
        {"REF A.=", "Field reference parsing: Waiting for symbol but = found"},
        {"REF A B", "Field reference parsing: Waiting for period but B found"},
        {"REF A.'x'", "Field reference parsing: Waiting for symbol but 'x' found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        RefStatement* stm = Parse(c.sql);
        ASSERT_NE(stm, nullptr);
        EXPECT_EQ(stm->message, c.message);
    }
}

// One statement goes through all the edits, so each expected text builds on the one before and the
// order of the calls matters.
TEST_F(FieldRefs, SettersEditTheStatementInPlace)
{
    RefStatement* stm = Parse("REF S.T.COL = 1");
    ASSERT_NE(stm, nullptr);
    TqpSQLFieldReference* ref = stm->ref.get();
    ref->SetFieldName("NEWCOL");
    EXPECT_EQ(ref->FieldName(), "NEWCOL");
    EXPECT_EQ(stm->AsString(), "REF S.T.NEWCOL = 1");
    // The whole prefix "S.T." gives way to a single part, and the setter supplies the period: "X"
    // reads back as "X.".
    ref->SetFieldPrefix("X");
    EXPECT_EQ(ref->FieldPrefix(), "X.");
    EXPECT_EQ(stm->AsString(), "REF X.NEWCOL = 1");
    // An empty prefix takes its period along. The call after it shows that a prefix can be put in
    // front of a bare name again.
    ref->SetFieldPrefix("");
    EXPECT_EQ(ref->FieldPrefix(), "");
    EXPECT_EQ(stm->AsString(), "REF NEWCOL = 1");
    ref->SetFieldPrefix("dbo");
    EXPECT_EQ(stm->AsString(), "REF dbo.NEWCOL = 1");
    // The original text stays as read.
    EXPECT_EQ(stm->OriginalSQL()->AsString(), "REF S.T.COL = 1");
}

// The argument is split into tokens, and blanks and periods count: A, blank, B makes 3, as does A,
// period, B. An empty string gives 0, so this setter cannot be used to delete the name.
TEST_F(FieldRefs, NameSetterWantsOneTokenAndChangesNothingOtherwise)
{
    struct Case {
        QString value;
        QString message;
    };
    const Case cases[] = {
        {"A B", "Wrong token count in argument for Field name: expected 1 actual 3"},
        {"", "Wrong token count in argument for Field name: expected 1 actual 0"},
        {"A.B", "Wrong token count in argument for Field name: expected 1 actual 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        RefStatement* stm = Parse("REF T.COL");
        ASSERT_NE(stm, nullptr);
        try {
            stm->ref->SetFieldName(c.value);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        // Stands outside the try block, so the text is compared whether or not the setter threw.
        EXPECT_EQ(stm->AsString(), "REF T.COL");
    }
}
