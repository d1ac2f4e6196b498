/*
 * Reads a SELECT item token by token, splits it into a value and an optional alias, and lets both
 * be rewritten in place. StartParse assumes a plain column; the first token the column refuses
 * makes ExecuteTokenAdded replay the item's tokens into an expression. While the column stands,
 * FValueRef and FValueExpression refer to the same object; afterwards FValueRef is null, which is
 * how the name and prefix setters know they must raise. Once the value is complete, the next name
 * other than AS becomes the alias and ends the item.
 */
#include "sqlparser/qpSQLSelectFieldParsers.h"

#include <QVarLengthArray>

using qp_parts::IsBlank;

void TqpSQLSelectExpression::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLSelectExpression(this);
}

static bool IsAliasKind(const TqpSQLTokenObj* AToken)
{
    const TqpSQLToken kind = AToken->TokenType();
    return kind == stSymbol || kind == stQuotedSymbol || kind == stString;
}

// OVER after a call belongs to the call (a window function), not an alias.
static bool IsWindowClause(const TqpSQLExpressionBase* AValue, const TqpSQLTokenObj* AToken)
{
    if (!AToken->TokenSymbolIs(QStringLiteral("OVER")))
        return false;
    // A finished call at the end of an expression claims OVER, as in SUM(A) OVER (...). A plain
    // column fails the cast, so in "A OVER" the word is its alias.
    auto* expression = dynamic_cast<const TqpSQLMultipartExpression*>(AValue);
    return expression && dynamic_cast<const TqpSQLExpressionFunction*>(expression->LastSubPart()) &&
           expression->LastSubPart()->ParseComplete();
}

TqpSQLSelectField::TqpSQLSelectField(TqpCustomSQLStatement* AOwnerStatement)
    : TqpSQLStatementPart(AOwnerStatement)
{
}

TqpSQLSelectField::~TqpSQLSelectField()
{
    TqpSQLSelectField::LeaveStatementStack();
}

void TqpSQLSelectField::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLSelectField(this);
}

void TqpSQLSelectField::StartParse()
{
    TqpSQLStatementPart::StartParse();
    auto ref = std::make_unique<TqpSQLFieldReference>(OwnerStatement());
    FValueRef = ref.get();
    FValueExpression = std::move(ref);
    FValueExpression->SetStartPos(this, true);
    OwnerStatement()->AddField(this);
    FRegistered = true;
    FLastWasDelmitier = false;
}

bool TqpSQLSelectField::ValueCanEnd() const
{
    return FValueExpression && (FValueExpression->ParseComplete() || FValueExpression->CanParseEnd());
}

bool TqpSQLSelectField::CanParseEnd() const
{
    return ValueCanEnd();
}

void TqpSQLSelectField::ReplaceValueByExpression(void* Sender)
{
    // The refused token is already in the item's list, so it is replayed with the rest: for "A +
    // B" the expression receives A, the blank and "+", and B then reaches it directly.
    QVarLengthArray<TqpSQLTokenObj*, 16> tokens;
    for (TdllNode* node = Head()->dllnNext; node != Tail(); node = node->dllnNext)
        tokens.push_back(static_cast<TqpSQLTokenObj*>(node->dllnData));
    FValueRef = nullptr;
    FValueExpression.reset();
    First();
    FValueExpression = std::make_unique<TqpSQLSelectExpression>(OwnerStatement());
    FValueExpression->SetStartPos(this, true);
    for (TqpSQLTokenObj* token : tokens) {
        LocateToken(token);
        qp_parts::KeepEndAt(FValueExpression.get(), this);
        FValueExpression->ExecuteTokenAdded(Sender, token);
    }
}

void TqpSQLSelectField::ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken)
{
    TqpSQLStatementPart::ExecuteTokenAdded(Sender, AToken);
    TqpSQLExpressionBase* value = FValueExpression.get();
    // In "A+B C" the blank sets the flag, and C, being of an alias kind, ends A+B at the token
    // before it. A value that cannot end yet, such as an open call, keeps the name for itself.
    if (FLastWasDelmitier && ValueCanEnd() && IsAliasKind(AToken) && !value->ParseComplete() &&
        !IsWindowClause(value, AToken))
        value->CompleteParseAtPreviousToken();
    FLastWasDelmitier = AToken->TokenType() == stDelimitier;
    if (value->ParseComplete()) {
        // AS and blanks change nothing here, so the item stays open until the alias or a comma
        // arrives.
        if (IsAliasKind(AToken) && !AToken->TokenSymbolIs(QStringLiteral("AS"))) {
            OSTRAK_ASSERT(!FFieldAlias, QStringLiteral("Select field has an alias already"));
            FFieldAlias = GetTokenBookmark();
            SetParseComplete(true);
        } else if (AToken->TokenType() == stComma) {
            CompleteParseAtPreviousToken();
        }
        return;
    }
    TqpSQLFieldReference* ref = FValueRef;
    if (!ref || (ref->ParseStarted() ? ref->IsValidNextToken(AToken) : ref->IsValidFirstToken(AToken))) {
        qp_parts::KeepEndAt(value, this);
        value->ExecuteTokenAdded(Sender, AToken);
    } else {
        ReplaceValueByExpression(Sender);
        value = FValueExpression.get();
        // The old reference has been freed by the replacement, so the local pointer must not be
        // used below.
        ref = nullptr;
    }
    // ref is null for an expression, so a multiplication sign does not end the item the way the
    // star of "T.*" does.
    if (ref && ref->ParseComplete() && AToken->TokenString() == QLatin1String("*")) {
        SetParseComplete(true);
        return;
    }
    // A comma inside an open call, as in "F(A, B)", leaves the item open because the value cannot
    // end there.
    if (AToken->TokenType() == stComma && ValueCanEnd())
        CompleteParseAtPreviousToken();
}

void TqpSQLSelectField::FinishParse()
{
    if (FValueExpression && FValueExpression->ParseStarted() && !FValueExpression->ParseComplete())
        FValueExpression->SetParseComplete(true);
    TqpSQLStatementPart::FinishParse();
}

void TqpSQLSelectField::LeaveStatementStack()
{
    if (FRegistered) {
        FRegistered = false;
        OwnerStatement()->RemoveField(this);
    }
    FValueRef = nullptr;
    FValueExpression.reset();
    FFieldAlias.reset();
    TqpSQLStatementPart::LeaveStatementStack();
}

TqpSQLFieldReference* TqpSQLSelectField::FieldRef() const
{
    return FValueRef;
}

QString TqpSQLSelectField::FieldAlias() const
{
    if (!FFieldAlias || !FFieldAlias->IsValid() || !FFieldAlias->TokenObj())
        return {};
    return FFieldAlias->TokenObj()->TokenAsString();
}

QString TqpSQLSelectField::FieldName() const
{
    TqpSQLFieldReference* ref = FieldRef();
    return ref ? ref->FieldName() : QString();
}

QString TqpSQLSelectField::FieldPrefix() const
{
    TqpSQLFieldReference* ref = FieldRef();
    return ref ? ref->FieldPrefix() : QString();
}

void TqpSQLSelectField::SetFieldName(const QString& Value)
{
    // The comparison comes first, so writing an empty name to an expression, whose name reads as
    // empty, returns quietly instead of raising.
    if (Value == FieldName())
        return;
    TqpSQLFieldReference* ref = FieldRef();
    if (!ref)
        throw Exception(QStringLiteral("Can not change field attributes in expression"));
    ref->SetFieldName(Value);
}

void TqpSQLSelectField::SetFieldPrefix(const QString& Value)
{
    // Compared with its period added, "S.T" counts as equal to a present prefix "S.T." and nothing
    // is replaced.
    QString wanted = Value;
    if (!wanted.isEmpty() && !wanted.endsWith(QLatin1Char('.')))
        wanted += QLatin1Char('.');
    if (wanted == FieldPrefix())
        return;
    TqpSQLFieldReference* ref = FieldRef();
    if (!ref)
        throw Exception(QStringLiteral("Can not change field attributes in expression"));
    ref->SetFieldPrefix(Value);
}

void TqpSQLSelectField::SetFieldAlias(const QString& Value)
{
    if (Value == FieldAlias())
        return;
    RequireOwnerStatement();
    auto holder = qp_parts::TokenizeArgument(OwnerStatement(), Value);
    // Two tokens, as in "B C", raise here before the statement changes; a count of zero asks for
    // removal.
    const int count = qp_parts::CheckSingleToken(holder.get(), QStringLiteral("Field alias"), true);
    const bool hasAlias = FFieldAlias && FFieldAlias->IsValid();
    TqpSQLExpressionBase* value = FValueExpression.get();
    const TqpSQLTokenObj* valueLast = value && !value->IsEmpty() ? value->LastToken() : nullptr;
    if (count == 0) {
        if (!hasAlias)
            return;
        TqpSQLTokenObj* alias = FFieldAlias->TokenObj();
        FFieldAlias.reset();
        qp_parts::RemoveAlias(this, alias, valueLast);
        return;
    }
    TqpSQLTokenObj* token = qp_parts::TakeFirstToken(holder.get());
    if (hasAlias) {
        FFieldAlias->SetTokenObj(token);
        return;
    }
    // InsertAlias adds a blank and the name without AS, so A with the alias B reads "A B". It
    // leaves the cursor on the alias, which is where the bookmark is then taken.
    qp_parts::InsertAlias(this, token, valueLast);
    FFieldAlias = GetTokenBookmark();
}

TqpSQLSelectFieldList::TqpSQLSelectFieldList(TqpCustomSQLStatement* AOwnerStatement)
    : TqpSQLStatementPartList(AOwnerStatement, qpStatementPartClass<TqpSQLSelectField>())
{
}

void TqpSQLSelectFieldList::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLSelectFieldList(this);
}

bool TqpSQLSelectFieldList::IsIgnorableToken(const TqpSQLTokenObj* AToken) const
{
    return TqpSQLStatementPartList::IsIgnorableToken(AToken) || (AToken && AToken->TokenType() == stComma);
}

TqpSQLSelectField* TqpSQLSelectFieldList::CurrentSelectField() const
{
    // The cast relies on the item class given to the constructor; an override of NewListItem has
    // to keep creating that type.
    return static_cast<TqpSQLSelectField*>(CurrentList());
}
