#pragma once
// Expressions as chains of parts: the builder that reads the first tokens
// of a piece and decides what it is, the one-token pieces (constants,
// operators, unrecognised tokens), parenthesised sub-expressions, function
// calls with their parameter lists, and the WHERE, JOIN ON and HAVING
// clauses.
//
// A multipart expression owns the chain of its pieces (FirstSubPart, linked
// through NextExpressionPart) and the builder in use. Each token it receives
// goes to the piece in parse; a token that piece refuses ends it at the
// token before and starts a new builder. Once the builder has decided, the
// piece is created and the builder's tokens are fed again, now to the piece.
// The builder's decision (TqpSQLPieceScan) is mostly read by the multipart
// expression itself, without a builder part of its own; a builder part is
// made only where it would refuse its first token or near the nesting limit.
// An expression that ends in an operator cannot end; a stray ")" marks it
// invalid. Keywords that are not operators (IS, NULL, CASE ...) are read as
// field references. The tokenizer delivers «(SELECT ...)» as one stSubQuery
// token, which becomes an unrecognised piece; a "(" and SELECT that arrive
// apart make a sub-select piece holding a SELECT sub-statement.
//
// The clause classes leave their keyword out of AsString; setting AsString
// puts the keyword in front when missing and keeps the clause separated by
// blanks from its neighbours, so an empty clause standing on a placeholder
// becomes a real clause at its place in the statement.

#include <QString>

#include <memory>

#include "sqlparser/qpSQLFieldRefParsers.h"
#include "sqlparser/qpSQLParserHelperClasses.h"

enum class TqpSQLExpressionBuilderDecision { ebdInsufficientInfo, ebdSuggestion, ebdFinaldecision };
using enum TqpSQLExpressionBuilderDecision;

enum class TqpSQLExpressionBuilderState {
    ebsNoTokensParsed,
    ebsSymbolParsed,
    ebsLParenScanned,
    ebsAfterSymbolSequence,
    ebsScanDone,
};
using enum TqpSQLExpressionBuilderState;

// The builder's reading of a piece, token by token: the kind of piece so far
// and how sure it is. The first token must not be a blank.
struct TqpSQLPieceScan {
    TqpSQLExpressionBuilderDecision Decision = ebdInsufficientInfo;
    TqpSQLExpressionPartType ExpressionType = eptUnknown;
    TqpSQLExpressionBuilderState ScanState = ebsNoTokensParsed;

    void Step(const TqpCustomSQLStatement* AStatement, const TqpSQLTokenObj* AToken);
    // Step for the first token, whose being an operator (the statement's
    // IsTokenOperator) is known already.
    void StepFirst(bool AIsOperator, const TqpSQLTokenObj* AToken);
    // True while a "(" waits for what follows it.
    bool CanParseEnd() const { return ScanState != ebsLParenScanned; }

private:
    void Final(TqpSQLExpressionPartType AType);
};

class TqpSQLExpressionPartBuilder : public TqpSQLExpressionBase {
public:
    explicit TqpSQLExpressionPartBuilder(TqpCustomSQLStatement* AOwnerStatement);

    TqpSQLExpressionPartType ExpressionType() const override { return FScan.ExpressionType; }
    // Completes the builder and makes the piece of the decided kind, starting
    // at the builder's first token; the caller owns it.
    virtual TqpSQLExpressionPart* CreateExpressionPart();

    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
    void ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken) override;
    bool CanParseEnd() const override;
    void ResetParsePositions() override;

    TqpSQLExpressionBuilderDecision Decision() const { return FScan.Decision; }
    TqpSQLExpressionBuilderState ScanState() const { return FScan.ScanState; }

    // A new piece of kind AType (anything unknown is an unrecognised one),
    // made on the statement's current token.
    static TqpSQLExpressionPart* NewExpressionPart(TqpSQLExpressionPartType AType,
                                                   TqpCustomSQLStatement* AOwnerStatement);

private:
    TqpSQLPieceScan FScan;
};

// One token that is none of the other kinds.
class TqpSQLUnrecognizedExpression : public TqpSQLExpressionPart {
public:
    using TqpSQLExpressionPart::TqpSQLExpressionPart;
    TqpSQLExpressionPartType ExpressionType() const override { return eptUnrecognized; }
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
    void ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken) override;
};

// One string, number or parameter.
class TqpSQLExpressionConstant : public TqpSQLExpressionPart {
public:
    using TqpSQLExpressionPart::TqpSQLExpressionPart;
    TqpSQLExpressionPartType ExpressionType() const override { return eptConstant; }
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
    void ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken) override;
};

// One operator token (=, AND, IN ...).
class TqpSQLExpressionOperator : public TqpSQLExpressionPart {
public:
    using TqpSQLExpressionPart::TqpSQLExpressionPart;
    TqpSQLExpressionPartType ExpressionType() const override { return eptOperator; }
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
    void ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken) override;
};

class TqpSQLMultipartExpression : public TqpSQLExpressionPart {
public:
    explicit TqpSQLMultipartExpression(TqpCustomSQLStatement* AOwnerStatement);
    ~TqpSQLMultipartExpression() override;

    TqpSQLExpressionPartType ExpressionType() const override { return eptMultipart; }
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
    void ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken) override;
    bool CanParseEnd() const override;
    void FinishParse() override;
    void LeaveStatementStack() override;

    TqpSQLExpressionPart* FirstSubPart() const { return FFirstSubPart; }
    TqpSQLExpressionPart* LastSubPart() const { return FLastSubPart; }

protected:
    bool InPartParse() const { return FInPartParse; }
    void SetInPartParse(bool Value) { FInPartParse = Value; }

private:
    void BuildPart(void* Sender);
    // AIsOperator: -1, or what the statement's IsTokenOperator said of
    // AToken when it was asked here.
    bool BuildOneTokenPart(void* Sender, TqpSQLTokenObj* AToken, int& AIsOperator);
    // LocateToken for a token at or shortly before the cursor.
    bool CursorBackTo(const TqpSQLTokenObj* AToken);
    // Puts a new piece at the end of the chain and makes it the one in parse.
    void AppendSubPart(TqpSQLExpressionPart* part);
    void FreeChain();

    // A piece being decided without a builder of its own (see
    // ExecuteTokenAdded): its first token and the scan so far.
    bool ScanWithoutBuilder(const TqpSQLTokenObj* AToken, int& AIsOperator) const;
    bool Scanning() const { return FExpressionScanner || FScanFirst; }

    TqpSQLExpressionPart* FExpressionPartInParse = nullptr;
    std::unique_ptr<TqpSQLExpressionPartBuilder> FExpressionScanner;
    TqpSQLTokenObj* FScanFirst = nullptr;
    TqpSQLPieceScan FScan;
    TqpSQLExpressionPart* FFirstSubPart = nullptr;
    bool FInPartParse = false;
    TqpSQLExpressionPart* FLastSubPart = nullptr;
    // Counts the pieces built, so that a re-feed that built a further piece
    // (and fed the rest itself) is not continued by the one around it.
    unsigned FBuildCount = 0;
};

// A plain expression: it builds pieces from its first token.
class TqpSQLExpression : public TqpSQLMultipartExpression {
public:
    explicit TqpSQLExpression(TqpCustomSQLStatement* AOwnerStatement);
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
    void ResetParsePositions() override;
};

// A clause introduced by a keyword: WHERE, ON or HAVING.
class TqpSQLKeywordClause : public TqpSQLMultipartExpression {
public:
    void ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken) override;
    QString AsString() const override;
    void SetAsString(const QString& Value) override;

protected:
    TqpSQLKeywordClause(TqpCustomSQLStatement* AOwnerStatement, const char* AKeyword, const char* AMessage);

private:
    QString FKeyword;
    QString FMessage;
};

class TqpSQLWhereExpression : public TqpSQLKeywordClause {
public:
    explicit TqpSQLWhereExpression(TqpCustomSQLStatement* AOwnerStatement);
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
};

class TqpJoinOnPredicate : public TqpSQLKeywordClause {
public:
    explicit TqpJoinOnPredicate(TqpCustomSQLStatement* AOwnerStatement);
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
};

class TqpHavingClause : public TqpSQLKeywordClause {
public:
    explicit TqpHavingClause(TqpCustomSQLStatement* AOwnerStatement);
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
};

// «( expression )»; it ends only at its own ")".
class TqpSQLSubExpression : public TqpSQLExpressionPart {
public:
    explicit TqpSQLSubExpression(TqpCustomSQLStatement* AOwnerStatement);
    ~TqpSQLSubExpression() override;
    TqpSQLExpressionPartType ExpressionType() const override { return eptMultipart; }
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
    void ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken) override;
    bool CanParseEnd() const override { return false; }
    void ResetParsePositions() override;
    void LeaveStatementStack() override;

    TqpSQLExpression* ExpressionBody() const { return FExpressionBody.get(); }

private:
    std::unique_ptr<TqpSQLExpression> FExpressionBody;
};

// «( SELECT ... )» arriving as separate tokens ("(" and SELECT apart, as
// after a comment between them); the sub-select is a statement of the class
// registered for SELECT, owned by this part, made at SELECT and fed every
// token up to the ")" that closes it. It ends only at that ")".
class TqpSQLExpressionSubselect : public TqpSQLExpressionPart {
public:
    explicit TqpSQLExpressionSubselect(TqpCustomSQLStatement* AOwnerStatement);
    ~TqpSQLExpressionSubselect() override;
    TqpSQLExpressionPartType ExpressionType() const override { return eptSubSelect; }
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
    void ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken) override;
    bool CanParseEnd() const override { return false; }
    void ResetParsePositions() override;
    void LeaveStatementStack() override;

    TqpCustomSQLStatement* SelectStm() const { return FSelectStm.get(); }

private:
    bool FFirstToken = true;
    std::unique_ptr<TqpCustomSQLStatement> FSelectStm;
};

class TqpSQLExpressionList : public TqpSQLStatementPartList {
public:
    explicit TqpSQLExpressionList(TqpCustomSQLStatement* AOwnerStatement);
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;

protected:
    TqpSQLExpressionList(TqpCustomSQLStatement* AOwnerStatement, TqpSQLStatementPartClass AItemClass);
};

// The parameters of a call; with AllowAsterixParam a "*" parameter is a
// field reference («COUNT(*)»).
class TqpSQLFunctionParamsList : public TqpSQLExpressionList {
public:
    explicit TqpSQLFunctionParamsList(TqpCustomSQLStatement* AOwnerStatement);
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
    TqpSQLStatementPart* NewListItem(TqpSQLTokenObj* AToken) override;

    bool AllowAsterixParam() const { return FAllowAsterixParam; }
    void SetAllowAsterixParam(bool Value) { FAllowAsterixParam = Value; }

private:
    bool FAllowAsterixParam = false;
};

// «name [blanks] ( parameters )»; it ends only at its ")".
class TqpSQLExpressionFunction : public TqpSQLExpressionPart {
public:
    explicit TqpSQLExpressionFunction(TqpCustomSQLStatement* AOwnerStatement);
    ~TqpSQLExpressionFunction() override;
    TqpSQLExpressionPartType ExpressionType() const override { return eptFunction; }
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
    void ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken) override;
    bool CanParseEnd() const override { return false; }
    void ResetParsePositions() override;
    void LeaveStatementStack() override;

    QString FunctionName() const;
    void SetFunctionName(const QString& Value);
    TqpSQLFunctionParamsList* FunctionParameters() const { return FFunctionParameters.get(); }

private:
    std::unique_ptr<TqpSQLTokenListBookmark> FFunctionNameToken;
    std::unique_ptr<TqpSQLFunctionParamsList> FFunctionParameters;
    bool FParameterParseStarted = false;
};

namespace qp_parts {
// Sets List's start (strict) right after AToken of the statement's chain.
void StartAfter(TqpCustomSQLStatement* AStatement, TqpSharedDoubleList* List, const TqpSQLTokenObj* AToken);
// Sets Part's end (open) at Owner's current token unless it ends there.
void KeepEndAtSlow(TqpSQLTokenList* Part, TqpSQLTokenList* Owner);
inline void KeepEndAt(TqpSQLTokenList* Part, TqpSQLTokenList* Owner)
{
    // Called for every token at every level: the usual case, a part whose
    // last token is the one its owner stands on, is told from the nodes.
    const TdllNode* head = Part->Head();
    const TqpDoubleListBookmark* cursor = Owner->CursorObj();
    if (head && head->dllnNext != Part->Tail() && cursor && cursor->TqpDoubleListBookmark::IsValid() &&
        cursor->OwnerList() == Owner) {
        const TdllNode* at = cursor->Cursor();
        if (at != Owner->Head() && at != Owner->Tail() && Part->Tail()->dllnPrev->dllnData == at->dllnData)
            return;
    }
    KeepEndAtSlow(Part, Owner);
}
// The token flow of a parenthesised sub-select, shared by the sub-select piece
// of an expression and the sub-select reference of a table: the "(" (first
// token), blanks, SELECT (makes AStm, the class registered for SELECT, owned by
// APart's statement), the sub-select's tokens, and the ")" that closes it
// once AStm can end, which ends AStm and completes APart. Anything but blanks
// before SELECT raises EqpSQLInvalidTokenEncountered for APart.
void FeedSubSelect(TqpSQLStatementPart* APart, bool& AFirstToken,
                   std::unique_ptr<TqpCustomSQLStatement>& AStm, void* Sender, TqpSQLTokenObj* AToken);
}  // namespace qp_parts
