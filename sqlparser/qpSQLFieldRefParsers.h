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
bool IsBlank(const TqpSQLTokenObj* AToken);
// The value as tokens (normalised by FixSQLtext), blanks and stEnd trimmed
// from both ends; the holder owns them.
std::unique_ptr<TqpSQLTokenHolderList> TokenizeArgument(TqpCustomSQLStatement* AStatement,
                                                        const QString& Value);
// Raises "Wrong token count ..." unless Holder holds exactly one token
// (AllowEmpty: or none); returns the count.
int CheckSingleToken(TqpSQLTokenHolderList* Holder, const QString& Label, bool AllowEmpty = false);
// Takes the holder's first token out of it (the caller passes it on).
TqpSQLTokenObj* TakeFirstToken(TqpSQLTokenHolderList* Holder);
}  // namespace qp_parts
