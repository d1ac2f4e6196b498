#include "sqlparser/qpSQLFieldRefParsers.h"

#include "sqlparser/qpSQLParserHelperClasses.h"

namespace qp_parts {

bool IsBlank(const TqpSQLTokenObj* AToken)
{
    return AToken->TokenType() == stDelimitier || AToken->TokenType() == stComment;
}

std::unique_ptr<TqpSQLTokenHolderList> TokenizeArgument(TqpCustomSQLStatement* AStatement,
                                                        const QString& Value)
{
    auto holder = std::make_unique<TqpSQLTokenHolderList>(AStatement);
    holder->SetOwnsAll(true);
    qpSQLTextToTokens(Value, holder.get());
    qpTrimTokenList(holder.get(), {stDelimitier, stEnd});
    return holder;
}

int CheckSingleToken(TqpSQLTokenHolderList* Holder, const QString& Label, bool AllowEmpty)
{
    const int count = Holder->Count();
    if (count == 1 || (AllowEmpty && count == 0))
        return count;
    throw Exception(QStringLiteral("Wrong token count in argument for %1: expected %2 actual %3")
                        .arg(Label)
                        .arg(1)
                        .arg(count));
}

TqpSQLTokenObj* TakeFirstToken(TqpSQLTokenHolderList* Holder)
{
    Holder->First();
    TqpSQLTokenObj* token = Holder->CurrentToken();
    // The token changes hands: the holder lets go of it without freeing it.
    Holder->SetOwnsAll(false);
    Holder->DeleteCurrent();
    Holder->SetOwnsAll(true);
    return token;
}

}  // namespace qp_parts

using qp_parts::IsBlank;

void TqpSQLExpressionBase::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLExpressionBase(this);
}

void TqpSQLExpressionPart::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLExpressionPart(this);
}

// ---------------------------------------------------------------------------
// TqpSQLFieldReference

TqpSQLFieldReference::TqpSQLFieldReference(TqpCustomSQLStatement* AOwnerStatement)
    : TqpSQLExpressionPart(AOwnerStatement)
{
    FLastWasPeriod = true;
}

TqpSQLFieldReference::~TqpSQLFieldReference()
{
    TqpSQLFieldReference::LeaveStatementStack();
}

void TqpSQLFieldReference::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLFieldReference(this);
}

static bool IsNamePart(const TqpSQLTokenObj* AToken)
{
    return AToken->TokenType() == stSymbol || AToken->TokenType() == stQuotedSymbol;
}

static bool IsAsterisk(const TqpSQLTokenObj* AToken)
{
    return AToken->TokenType() == stOther && AToken->TokenString() == QLatin1String("*");
}

bool TqpSQLFieldReference::IsValidFirstToken(const TqpSQLTokenObj* AToken) const
{
    return IsNamePart(AToken) || IsAsterisk(AToken);
}

bool TqpSQLFieldReference::IsValidNextToken(const TqpSQLTokenObj* AToken) const
{
    if (FLastWasPeriod)
        return IsNamePart(AToken) || IsBlank(AToken) || IsAsterisk(AToken);
    return IsBlank(AToken) || AToken->TokenType() == stPeriod;
}

bool TqpSQLFieldReference::CanParseEnd() const
{
    return !FLastWasPeriod;
}

void TqpSQLFieldReference::ResetParsePositions()
{
    TqpSQLExpressionPart::ResetParsePositions();
    FLastWasPeriod = true;
}

void TqpSQLFieldReference::StartParse()
{
    TqpSQLExpressionPart::StartParse();
    FFieldPrefixies = std::make_unique<TqpSQLTokenList>(OwnerStatement(), this);
    FFieldPrefixies->SetEndPos(this, false);
    OwnerStatement()->AddFieldReference(this);
    FRegistered = true;
}

void TqpSQLFieldReference::ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken)
{
    TqpSQLExpressionPart::ExecuteTokenAdded(Sender, AToken);
    if (IsNamePart(AToken)) {
        OSTRAK_ASSERT(FLastWasPeriod, QStringLiteral("Field reference: name part without period before it"));
        FLastWasPeriod = false;
    } else if (IsBlank(AToken)) {
    } else if (AToken->TokenType() == stPeriod) {
        OSTRAK_ASSERT(!FLastWasPeriod, QStringLiteral("Field reference: two periods in a row"));
        FLastWasPeriod = true;
    } else if (IsAsterisk(AToken)) {
        FLastWasPeriod = false;
        SetParseComplete(true);
    } else {
        SetIsInvalid(true);
    }
}

void TqpSQLFieldReference::FinishParse()
{
    while (!Bof() && CurrentToken() && IsBlank(CurrentToken()))
        Previous();
    if (Bof() || !CurrentToken() || CurrentToken()->TokenType() == stPeriod) {
        SetIsInvalid(true);
        if (Bof())
            First();
    } else {
        FFieldName = GetTokenBookmark();
        Previous();
        FFieldPrefixies->SetEndPos(this, true);
        if (Bof())
            First();
        else
            Next();
    }
    TqpSQLExpressionPart::FinishParse();
}

void TqpSQLFieldReference::LeaveStatementStack()
{
    TqpSQLExpressionPart::LeaveStatementStack();
    FFieldPrefixies.reset();
    FFieldName.reset();
    if (FRegistered) {
        FRegistered = false;
        OwnerStatement()->RemoveFieldReference(this);
    }
}

QString TqpSQLFieldReference::InvalidTokenMessage(const TqpSQLTokenObj* AToken) const
{
    QString text;
    if (!ParseStarted())
        text = QStringLiteral("Field reference parsing: First token must be symbol but %1 found");
    else if (FLastWasPeriod)
        text = QStringLiteral("Field reference parsing: Waiting for symbol but %1 found");
    else
        text = QStringLiteral("Field reference parsing: Waiting for period but %1 found");
    return text.arg(AToken ? AToken->TokenAsString() : QString());
}

QString TqpSQLFieldReference::FieldName() const
{
    if (!FFieldName || !FFieldName->IsValid() || !FFieldName->TokenObj())
        return {};
    return FFieldName->TokenObj()->TokenAsString();
}

QString TqpSQLFieldReference::FieldPrefix() const
{
    return FFieldPrefixies ? FFieldPrefixies->AsString() : QString();
}

void TqpSQLFieldReference::SetFieldName(const QString& Value)
{
    if (Value == FieldName())
        return;
    RequireOwnerStatement();
    auto holder = qp_parts::TokenizeArgument(OwnerStatement(), Value);
    qp_parts::CheckSingleToken(holder.get(), QStringLiteral("Field name"));
    if (!FFieldName || !FFieldName->IsValid())
        throw Exception(QStringLiteral("Field reference has no name to change"));
    FFieldName->SetTokenObj(qp_parts::TakeFirstToken(holder.get()));
}

void TqpSQLFieldReference::SetFieldPrefix(const QString& Value)
{
    QString wanted = Value;
    if (!wanted.isEmpty() && !wanted.endsWith(QLatin1Char('.')))
        wanted += QLatin1Char('.');
    if (wanted == FieldPrefix())
        return;
    RequireOwnerStatement();
    if (!FFieldPrefixies)
        throw Exception(QStringLiteral("Field reference has no prefix to change"));
    auto holder = qp_parts::TokenizeArgument(OwnerStatement(), wanted);
    FFieldPrefixies->CopyListContest(holder.get());
    // The statement's chain owns the copied tokens now.
    holder->SetOwnsAll(false);
}
