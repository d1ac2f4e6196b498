#pragma once
// Column references: the parts that read «[prefix.]name» and «[prefix.]*»
// out of a statement's token chain, and the bases shared by every piece of
// an expression.
//
// TqpSQLFieldReference is a statement part (see TqpSQLStatementPart) fed one
// token at a time. It keeps a bookmark on its name token (the last name part,
// or "*") and a token list mirroring the prefix in front of it, periods
// included («S.T.» for «S.T.COL»). Blanks may stand between the pieces; the
// reference ends at its name, so trailing blanks stay outside it. A reference
// that ends in a period cannot end, and completed anyway it is marked invalid.
// The reference registers with its statement's AllFieldReferences while it is
// parsed and leaves it when it is restarted or freed.
//
// Writing FieldName or FieldPrefix replaces tokens in the statement's chain,
// so the statement's AsString shows the edit at once; a value that is not
// exactly one token for the name raises before anything changes.

#include <QString>

#include <memory>

#include "sqlparser/qpAdvancedSQLParser.h"
#include "sqlparser/qpSQLParserHelperClasses.h"

enum class TqpSQLExpressionPartType {
    eptUnknown,
    eptMultipart,
    eptFieldRef,
    eptConstant,
    eptFunction,
    eptOperator,
    eptSubSelect,
    eptUnrecognized,
};
using enum TqpSQLExpressionPartType;

// The common base of every expression piece and of the builder that decides
// what a piece is.
class TqpSQLExpressionBase : public TqpSQLStatementPart {
public:
    using TqpSQLStatementPart::TqpSQLStatementPart;
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
    virtual TqpSQLExpressionPartType ExpressionType() const = 0;
};

// One piece of a multipart expression, linked to its neighbours; the links
// are not owned (the multipart expression owns the whole chain).
class TqpSQLExpressionPart : public TqpSQLExpressionBase {
public:
    using TqpSQLExpressionBase::TqpSQLExpressionBase;
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;

    TqpSQLExpressionPart* NextExpressionPart() const { return FNextExpressionPart; }
    TqpSQLExpressionPart* PreviousExpressionPart() const { return FPreviousExpressionPart; }
    void SetNextExpressionPart(TqpSQLExpressionPart* Value) { FNextExpressionPart = Value; }
    void SetPreviousExpressionPart(TqpSQLExpressionPart* Value) { FPreviousExpressionPart = Value; }

private:
    TqpSQLExpressionPart* FNextExpressionPart = nullptr;
    TqpSQLExpressionPart* FPreviousExpressionPart = nullptr;
};

class TqpSQLFieldReference : public TqpSQLExpressionPart {
public:
    explicit TqpSQLFieldReference(TqpCustomSQLStatement* AOwnerStatement);
    ~TqpSQLFieldReference() override;

    TqpSQLExpressionPartType ExpressionType() const override { return eptFieldRef; }
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
    void ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken) override;
    bool IsValidFirstToken(const TqpSQLTokenObj* AToken) const override;
    bool IsValidNextToken(const TqpSQLTokenObj* AToken) const override;
    bool CanParseEnd() const override;
    void ResetParsePositions() override;
    void StartParse() override;
    void FinishParse() override;
    void LeaveStatementStack() override;
    QString InvalidTokenMessage(const TqpSQLTokenObj* AToken) const override;
    QString GetFieldName() const override { return FieldName(); }

    // The name token's text, empty while there is none.
    QString FieldName() const;
    void SetFieldName(const QString& Value);
    TqpSQLTokenListBookmark* FieldNameToken() const { return FFieldName.get(); }
    // The prefix with its periods, empty without one.
    QString FieldPrefix() const;
    // A period is appended to a non-empty value that lacks it; an empty
    // value removes the prefix.
    void SetFieldPrefix(const QString& Value);
    TqpSQLTokenList* FieldPrefixies() const { return FFieldPrefixies.get(); }

private:
    std::unique_ptr<TqpSQLTokenListBookmark> FFieldName;
    std::unique_ptr<TqpSQLTokenList> FFieldPrefixies;
    bool FLastWasPeriod = true;
    bool FRegistered = false;
};

// Shared by the setters of this and the other part units.
namespace qp_parts {
// True for stDelimitier and stComment.
inline bool IsBlank(const TqpSQLTokenObj* AToken)
{
    const TqpSQLToken kind = AToken->TokenType();
    return kind == stDelimitier || kind == stComment;
}
// The value as tokens (normalised by FixSQLtext), blanks and stEnd trimmed
// from both ends; the holder owns them.
std::unique_ptr<TqpSQLTokenHolderList> TokenizeArgument(TqpCustomSQLStatement* AStatement,
                                                        const QString& Value);
// Raises "Wrong token count ..." unless Holder holds exactly one token
// (AllowEmpty: or none); returns the count.
int CheckSingleToken(TqpSQLTokenHolderList* Holder, const QString& Label, bool AllowEmpty = false);
// Takes the holder's first token out of it (the caller passes it on).
TqpSQLTokenObj* TakeFirstToken(TqpSQLTokenHolderList* Holder);
// Removes AAlias from APart together with the AS and the blanks in front of it,
// never going back past AStopAt (the last token of what the alias names).
// Blanks after the alias (the line break before the next clause) stay.
void RemoveAlias(TqpSQLTokenList* APart, TqpSQLTokenObj* AAlias, const TqpSQLTokenObj* AStopAt);
// Puts a blank and AAlias right after AAfter (the last token of what the alias
// names, or the part's last token when null), so that whatever follows the
// named value in the part keeps its place after the alias; the cursor ends
// on the alias.
void InsertAlias(TqpSQLTokenList* APart, TqpSQLTokenObj* AAlias, const TqpSQLTokenObj* AAfter);
// A part or list a statement leaves ends at the token before the one that
// made it leave; one that never received a token, or has ended, is left alone.
template <typename TPart>
void CompleteAtPreviousToken(TPart* APart)
{
    if (APart && APart->ParseStarted() && !APart->ParseComplete())
        APart->CompleteParseAtPreviousToken();
}
}  // namespace qp_parts

// ---------------------------------------------------------------------------
// ORDER BY and GROUP BY items and lists.
//
// An item holds one reference: a column («T.A», "*"), a column number («2»,
// a constant) or a call («UPPER(A)», the item restarts as a function at its
// "("). An ORDER BY item also reads ASC/DESC and NULLS FIRST/LAST; every
// finished ORDER BY item has a null-handling token list (the NULLS words as
// written, or an empty placeholder) where NullHandling writes its words.
// The typed current item of an ORDER BY list is CurrentOrderByItem
// (CurrentItem is the untyped one of every list). The lists start at their keyword (ORDER/GROUP, then BY) and
// leave both keywords out of AsString.

// sfrExpression: an item that is more than a column, a column number or a
// call: a parenthesised value, a CASE, arithmetic, a window function.
enum class TqpSecondaryFieldReferenceType {
    sfrUnknown,
    sfrField,
    sfrFieldNumber,
    sfrFunction,
    sfrExpression
};
using enum TqpSecondaryFieldReferenceType;

enum class TqpOrderByNullHandling { onhNotSpecified, onhNullsFirst, onhNullLast };
using enum TqpOrderByNullHandling;

class TqpSecondaryFieldReference : public TqpSQLStatementPart {
public:
    explicit TqpSecondaryFieldReference(TqpCustomSQLStatement* AOwnerStatement);
    ~TqpSecondaryFieldReference() override;

    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
    void ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken) override;
    bool CanParseEnd() const override;
    void ResetParsePositions() override;
    void FinishParse() override;
    void LeaveStatementStack() override;

    TqpSQLExpressionPart* Reference() const { return FReference.get(); }
    TqpSecondaryFieldReferenceType ReferenceType() const { return FReferenceType; }

protected:
    void CompleteReference();
    // Completes the reference at the last token before AToken that is not
    // a blank (an expression would otherwise keep the blank after it).
    void CompleteReferenceBefore(TqpSQLTokenObj* AToken);

private:
    // Reads the item's tokens again as a reference of the given type.
    void RestartAs(TqpSecondaryFieldReferenceType AType, void* Sender);
    // True when the item so far is a single name: a "(" now makes it a call.
    bool IsNameSoFar() const;
    // True when AToken continues the value as an expression: an operator
    // or, after a call, OVER.
    bool ContinuesAsExpression(const TqpSQLTokenObj* AToken) const;

    std::unique_ptr<TqpSQLExpressionPart> FReference;
    TqpSecondaryFieldReferenceType FReferenceType = sfrUnknown;
};

class TqpSQLGroupByReference : public TqpSecondaryFieldReference {
public:
    using TqpSecondaryFieldReference::TqpSecondaryFieldReference;
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
    void ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken) override;
};

class TqpSQLOrderByReference : public TqpSecondaryFieldReference {
public:
    explicit TqpSQLOrderByReference(TqpCustomSQLStatement* AOwnerStatement);
    ~TqpSQLOrderByReference() override;

    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
    void ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken) override;
    void ResetParsePositions() override;
    void FinishParse() override;
    void LeaveStatementStack() override;

    TqpOrderByNullHandling NullHandling() const { return FNullHandling; }
    void SetNullHandling(TqpOrderByNullHandling Value);
    QString OrderDescriptorStr() const;
    // One token; without a descriptor it is inserted after the reference.
    void SetOrderDescriptorStr(const QString& Value);
    bool OrderedAscending() const;
    void SetOrderedAscending(bool Value);
    // The reference when it is a column, else null.
    TqpSQLFieldReference* OrderField() const;

private:
    TqpOrderByNullHandling FNullHandling = onhNotSpecified;
    std::unique_ptr<TqpSQLTokenList> FNullHandlingTokens;
    std::unique_ptr<TqpSQLTokenListBookmark> FOrderDescriptor;
};

class TqpSQLFieldList : public TqpSQLStatementPartList {
public:
    explicit TqpSQLFieldList(TqpCustomSQLStatement* AOwnerStatement);
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
};

// ORDER BY / GROUP BY: the keyword pair, then comma-separated items.
class TqpSQLKeywordPairList : public TqpSQLStatementPartList {
public:
    void ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken) override;
    void ResetParseFlags() override;
    QString AsString() override;
    void SetAsString(const QString& Value) override;

protected:
    TqpSQLKeywordPairList(TqpCustomSQLStatement* AOwnerStatement, TqpSQLStatementPartClass AItemClass,
                          const char* AKeyword, const char* AName);

private:
    QString FKeyword;
    QString FName;
    bool FKeywordSeen = false;
    bool FInList = false;
};

class TqpSQLOrderByList : public TqpSQLKeywordPairList {
public:
    explicit TqpSQLOrderByList(TqpCustomSQLStatement* AOwnerStatement);
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
    TqpSQLOrderByReference* CurrentOrderByItem() const;
};

class TqpSQLGroupByList : public TqpSQLKeywordPairList {
public:
    explicit TqpSQLGroupByList(TqpCustomSQLStatement* AOwnerStatement);
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
};
