/*
 * Reads what a statement names as a table, token by token, and lets the name, prefix and alias be
 * read and changed afterwards. A table begins with a plain name reference and hands its tokens on
 * to it; when that reference refuses a token, the table may swap it for a procedure call or a
 * sub-select and replay its tokens. Finishing works backwards from the cursor, so the position of
 * the cursor matters in most steps. The setters tokenize the new text first and then put the
 * tokens in place. The table list adds only the permission for whole sub-selects and trimmed
 * access to its current item.
 */
#include "sqlparser/qpSQLTableRefParsers.h"

#include <vector>

using qp_parts::IsBlank;

static bool IsNameKind(const TqpSQLTokenObj* AToken)
{
    return AToken->TokenType() == stSymbol || AToken->TokenType() == stQuotedSymbol;
}

// Wider than a name: a string literal can serve as an alias («Orders 'O'»), but IsValidNextToken
// refuses it as part of the name itself.
static bool IsTableAliasKind(const TqpSQLTokenObj* AToken)
{
    return IsNameKind(AToken) || AToken->TokenType() == stString;
}

void TqpSQLDataReference::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLDataReference(this);
}

// ---------------------------------------------------------------------------
// TqpSQLTableReference

TqpSQLTableReference::~TqpSQLTableReference()
{
    // The class is named explicitly because virtual calls no longer reach further derived
    // overrides during destruction. The same pattern is used by the other destructors here.
    TqpSQLTableReference::LeaveStatementStack();
}

void TqpSQLTableReference::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLTableReference(this);
}

bool TqpSQLTableReference::IsValidFirstToken(const TqpSQLTokenObj* AToken) const
{
    return IsNameKind(AToken);
}

// Any word passes, whatever it says. That a word after a blank is an alias and not part of the
// name is decided by TqpSQLTable before it asks here.
bool TqpSQLTableReference::IsValidNextToken(const TqpSQLTokenObj* AToken) const
{
    return IsNameKind(AToken) || IsBlank(AToken) || AToken->TokenType() == stPeriod;
}

void TqpSQLTableReference::StartParse()
{
    TqpSQLDataReference::StartParse();
    // The prefix list is made before it is known whether there is a prefix; FinishParse sets its
    // end once the name has been found.
    FTablePrefixies =
        std::make_unique<TqpSQLTokenList>(OwnerStatement(), this, TqpSQLTokenList::AroundCursor{});
}

// Splits the tokens from the back: the last name token is the table name and what stands before it
// is the prefix. For «dbo.Customers » the blank is stepped over, Customers gets the bookmark and
// the prefix list ends at the period, so TablePrefix gives «dbo.».
void TqpSQLTableReference::FinishParse()
{
    while (!Bof() && CurrentToken() && !IsNameKind(CurrentToken()))
        Previous();
    // No name token was met on the way back. FTableName stays as it was and the cursor returns to
    // the first token for the inherited finish.
    if (Bof()) {
        First();
    } else {
        // The bookmark is taken while the cursor stands on the name; the step back after it is
        // what excludes the name from the prefix list.
        FTableName = GetTokenBookmark();
        Previous();
        FTablePrefixies->SetEndPos(this, true);
        // Undoes the step back, so that the reference finishes with its cursor on the name. For a
        // name without prefix that step ran off the front, hence First instead of Next.
        if (Bof())
            First();
        else
            Next();
    }
    TqpSQLDataReference::FinishParse();
}

void TqpSQLTableReference::LeaveStatementStack()
{
    TqpSQLDataReference::LeaveStatementStack();
    FTablePrefixies.reset();
    FTableName.reset();
}

QString TqpSQLTableReference::TableName() const
{
    if (!FTableName || !FTableName->IsValid() || !FTableName->TokenObj())
        return {};
    return FTableName->TokenObj()->TokenAsString();
}

QString TqpSQLTableReference::TablePrefix() const
{
    return FTablePrefixies ? FTablePrefixies->AsString() : QString();
}

// An unchanged value returns before an owner is needed. Otherwise the text is tokenized, checked
// to be a single token and put behind the existing bookmark, so TableNameToken stays the same
// object.
void TqpSQLTableReference::SetTableName(const QString& Value)
{
    if (Value == TableName())
        return;
    RequireOwnerStatement();
    auto holder = qp_parts::TokenizeArgument(OwnerStatement(), Value);
    qp_parts::CheckSingleToken(holder.get(), QStringLiteral("Table name"));
    if (!FTableName || !FTableName->IsValid())
        throw Exception(QStringLiteral("Table reference has no name to change"));
    FTableName->SetTokenObj(qp_parts::TakeFirstToken(holder.get()));
}

void TqpSQLTableReference::SetTablePrefix(const QString& Value)
{
    QString wanted = Value;
    // The stored prefix includes its closing period, so «dbo» is completed to «dbo.» before the
    // comparison. Without that an unchanged prefix would look changed.
    if (!wanted.isEmpty() && !wanted.endsWith(QLatin1Char('.')))
        wanted += QLatin1Char('.');
    if (wanted == TablePrefix())
        return;
    RequireOwnerStatement();
    if (!FTablePrefixies)
        throw Exception(QStringLiteral("Table reference has no prefix to change"));
    auto holder = qp_parts::TokenizeArgument(OwnerStatement(), wanted);
    FTablePrefixies->CopyListContest(holder.get());
    // The holder gives up ownership of its tokens before it is destroyed at the end of this scope,
    // because the prefix list goes on using them.
    holder->SetOwnsAll(false);
}

// ---------------------------------------------------------------------------
// TqpSQLStoredProcReference

TqpSQLStoredProcReference::TqpSQLStoredProcReference(TqpCustomSQLStatement* AOwnerStatement)
    : TqpSQLDataReference(AOwnerStatement)
{
    FStoredProcedureParameters = std::make_unique<TqpSQLExpressionList>(AOwnerStatement);
}

TqpSQLStoredProcReference::~TqpSQLStoredProcReference()
{
    TqpSQLStoredProcReference::LeaveStatementStack();
}

void TqpSQLStoredProcReference::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLStoredProcReference(this);
}

void TqpSQLStoredProcReference::ResetParsePositions()
{
    TqpSQLDataReference::ResetParsePositions();
    FParameterParseStarted = false;
    FStoredProcedureParameters = std::make_unique<TqpSQLExpressionList>(OwnerStatement());
}

void TqpSQLStoredProcReference::LeaveStatementStack()
{
    // The parameter list is a part of its own and goes before the reference that contains it.
    FStoredProcedureParameters.reset();
    FStoredProcedureNameToken.reset();
    TqpSQLDataReference::LeaveStatementStack();
}

// Reads «P(1, 2)» in three steps: P becomes the name, «(» opens the parameters just after itself,
// and the tokens up to the matching «)» go to the parameter list. That «)» completes first the
// list and then the reference.
void TqpSQLStoredProcReference::ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken)
{
    // Must be asked before the inherited call, which starts the parse; afterwards the name token
    // could not be told from the later ones.
    if (!ParseStarted()) {
        TqpSQLDataReference::ExecuteTokenAdded(Sender, AToken);
        OSTRAK_ASSERT(IsNameKind(AToken), QStringLiteral("Stored procedure name must be a symbol"));
        FStoredProcedureNameToken = GetTokenBookmark();
        // LeaveStatementStack drops the list, so it may be missing when a reference is parsed
        // again.
        if (!FStoredProcedureParameters)
            FStoredProcedureParameters = std::make_unique<TqpSQLExpressionList>(OwnerStatement());
        return;
    }
    TqpSQLDataReference::ExecuteTokenAdded(Sender, AToken);
    if (!FParameterParseStarted) {
        if (IsBlank(AToken))
            return;
        if (AToken->TokenType() != stLParen)
            SetIsInvalid(true);
        FParameterParseStarted = true;
        qp_parts::StartAfter(OwnerStatement(), FStoredProcedureParameters->TokenList(), AToken);
        return;
    }
    // The end of the list has to follow the reference before the list is asked whether it can end.
    qp_parts::KeepEndAt(FStoredProcedureParameters->TokenList(), this);
    // A «)» that comes while the list cannot end belongs to something inside it, like the first
    // one in «P(F(1))», and is passed on below.
    if (FStoredProcedureParameters->CanParseEnd() && AToken->TokenType() == stRParen) {
        FStoredProcedureParameters->CompleteParseAtPreviousToken();
        SetParseComplete(true);
        return;
    }
    FStoredProcedureParameters->ExecuteTokenAdded(Sender, AToken);
}

QString TqpSQLStoredProcReference::StoredProcedureName() const
{
    if (!FStoredProcedureNameToken || !FStoredProcedureNameToken->IsValid() ||
        !FStoredProcedureNameToken->TokenObj())
        return {};
    return FStoredProcedureNameToken->TokenObj()->TokenAsString();
}

void TqpSQLStoredProcReference::SetStoredProcedureName(const QString& Value)
{
    if (Value == StoredProcedureName())
        return;
    RequireOwnerStatement();
    auto holder = qp_parts::TokenizeArgument(OwnerStatement(), Value);
    qp_parts::CheckSingleToken(holder.get(), QStringLiteral("Stored procedure name"));
    if (!FStoredProcedureNameToken || !FStoredProcedureNameToken->IsValid())
        throw Exception(QStringLiteral("Stored procedure reference has no name to change"));
    FStoredProcedureNameToken->SetTokenObj(qp_parts::TakeFirstToken(holder.get()));
}

// ---------------------------------------------------------------------------
// TqpSQLSelectReference

TqpSQLSelectReference::TqpSQLSelectReference(TqpCustomSQLStatement* AOwnerStatement)
    : TqpSQLDataReference(AOwnerStatement)
{
}

TqpSQLSelectReference::~TqpSQLSelectReference()
{
    TqpSQLSelectReference::LeaveStatementStack();
}

void TqpSQLSelectReference::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLSelectReference(this);
}

// Restores only the first-token flag, so that the next token can again be taken as a whole
// sub-select.
void TqpSQLSelectReference::ResetParsePositions()
{
    TqpSQLDataReference::ResetParsePositions();
    FFirstToken = true;
}

void TqpSQLSelectReference::LeaveStatementStack()
{
    FSelectStm.reset();
    TqpSQLDataReference::LeaveStatementStack();
}

// The two kinds in which a sub-select arrives as one token, parentheses and content included.
static bool IsWholeSubSelect(const TqpSQLTokenObj* AToken)
{
    return AToken->TokenType() == stSubQuery || AToken->TokenType() == stFromSubSelect;
}

// A sub-select in one token completes the reference at once and SelectStm stays null. In the other
// case the tokens come singly and FeedSubSelect handles them with the statement held in
// FSelectStm.
void TqpSQLSelectReference::ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken)
{
    TqpSQLDataReference::ExecuteTokenAdded(Sender, AToken);
    if (FFirstToken && IsWholeSubSelect(AToken)) {
        FFirstToken = false;
        SetParseComplete(true);
        return;
    }
    qp_parts::FeedSubSelect(this, FFirstToken, FSelectStm, Sender, AToken);
}

// ---------------------------------------------------------------------------
// TqpSQLTable

TqpSQLTable::TqpSQLTable(TqpCustomSQLStatement* AOwnerStatement) : TqpSQLStatementPart(AOwnerStatement) {}

TqpSQLTable::~TqpSQLTable()
{
    TqpSQLTable::LeaveStatementStack();
}

void TqpSQLTable::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLTable(this);
}

// Each table begins with a plain name reference; SwitchReference replaces it if a later token
// shows something else.
void TqpSQLTable::StartParse()
{
    TqpSQLStatementPart::StartParse();
    FDataReference = std::make_unique<TqpSQLTableReference>(OwnerStatement());
    FDataReference->SetStartPos(this, true);
    OwnerStatement()->AddTable(this);
    // Pairs the AddTable above with one RemoveTable, however often LeaveStatementStack runs.
    FRegistered = true;
}

// A procedure call or sub-select reports false from its own CanParseEnd, so a table holding one
// can end only after that reference is complete.
bool TqpSQLTable::CanParseEnd() const
{
    return FDataReference && (FDataReference->ParseComplete() || FDataReference->CanParseEnd());
}

// For «Customers C» the name goes to the reference, the blank sets FLastWasDelmitier, and C then
// ends the reference at the token before it and becomes the alias. In «Customers AS C» the word AS
// ends the reference the same way but is passed over, and C completes the table.
void TqpSQLTable::ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken)
{
    // The escape tokens and what lies between them return before the inherited call, so they
    // neither start the table nor reach its reference.
    if (AToken->TokenType() == stFiredacConditionStart) {
        FIgnoreToken = true;
        return;
    }
    if (AToken->TokenType() == stFiredacConditionEnd) {
        FIgnoreToken = false;
        return;
    }
    if (FIgnoreToken || (!ParseStarted() && IsBlank(AToken)))
        return;
    TqpSQLStatementPart::ExecuteTokenAdded(Sender, AToken);
    // Fetched only after the inherited call, because on the first token that call runs StartParse,
    // which makes the reference.
    TqpSQLDataReference* ref = FDataReference.get();
    if (FLastWasDelmitier && CanParseEnd() && IsTableAliasKind(AToken) && !ref->ParseComplete())
        ref->CompleteParseAtPreviousToken();
    // Set after the test above, which needs to know about the previous token and not about this
    // one.
    FLastWasDelmitier = IsBlank(AToken);
    if (ref->ParseComplete()) {
        // Checked before the kind of the token is looked at, so even a blank after the «)» of
        // «P(1)» raises it.
        if (!FIsAliasAllowed)
            throw EqpSQLParserException(QStringLiteral("Alias not allowed for table reference"));
        if (IsTableAliasKind(AToken) && !AToken->TokenSymbolIs(QStringLiteral("AS"))) {
            FTableAlias = GetTokenBookmark();
            SetParseComplete(true);
        } else if (!IsBlank(AToken) && !AToken->TokenSymbolIs(QStringLiteral("AS"))) {
            SetIsInvalid(true);
        }
        return;
    }
    auto* tableRef = dynamic_cast<TqpSQLTableReference*>(ref);
    // The cast is null for a procedure call or a sub-select; these take what comes. Only a plain
    // name reference is asked first whether the token fits.
    if (!tableRef || (tableRef->ParseStarted() ? tableRef->IsValidNextToken(AToken)
                                               : tableRef->IsValidFirstToken(AToken))) {
        qp_parts::KeepEndAt(ref, this);
        ref->ExecuteTokenAdded(Sender, AToken);
        return;
    }
    SwitchReference(Sender, AToken);
}

// Handles a token that the name reference refused. A whole sub-select as first token gets a select
// reference directly; a «(» leads to a replay of the tokens read so far, that «(» included;
// anything else raises an exception.
void TqpSQLTable::SwitchReference(void* Sender, TqpSQLTokenObj* AToken)
{
    if (FIsSubSelectAllowed && IsWholeSubSelect(AToken) && FDataReference &&
        !FDataReference->ParseStarted()) {
        FDataReference = std::make_unique<TqpSQLSelectReference>(OwnerStatement());
        FDataReference->SetStartPos(this, true);
        qp_parts::KeepEndAt(FDataReference.get(), this);
        FDataReference->ExecuteTokenAdded(Sender, AToken);
        return;
    }
    if (AToken->TokenType() != stLParen)
        throw EqpSQLInvalidTokenEncountered(this, AToken);
    // The tokens are gathered up front, so that the replay does not depend on the cursor of the
    // table it feeds.
    std::vector<TqpSQLTokenObj*> tokens;
    for (First(); !Eof(); Next())
        tokens.push_back(CurrentToken());
    // Refused before the reference goes: the table keeps one to refuse
    // the next token with.
    First();
    // The first token decides the kind: a name, as in «P(1, 2)», makes a procedure call, and «(»
    // makes a sub-select.
    TqpSQLTokenObj* first = CurrentToken();
    if (!IsNameKind(first) && first->TokenType() != stLParen)
        throw EqpSQLInvalidTokenEncountered(this, first);
    FDataReference.reset();
    First();
    if (IsNameKind(first))
        FDataReference = std::make_unique<TqpSQLStoredProcReference>(OwnerStatement());
    else
        FDataReference = std::make_unique<TqpSQLSelectReference>(OwnerStatement());
    FDataReference->SetStartPos(this, true);
    FLastWasDelmitier = false;
    // The replay cannot come back here: the new reference is no TqpSQLTableReference, so
    // ExecuteTokenAdded passes it the tokens without asking.
    for (TqpSQLTokenObj* token : tokens)
        ExecuteTokenAdded(Sender, token);
}

// Puts the cursor on the last token that counts before the inherited finish: the alias if there is
// one, or else the last token of a reference that is completed only now. Blanks behind the name
// thus stay outside the table.
void TqpSQLTable::FinishParse()
{
    if (FDataReference && FDataReference->ParseComplete()) {
        if (FTableAlias && FTableAlias->IsValid())
            LocateToken(FTableAlias->TokenObj());
    } else if (FDataReference && FDataReference->ParseStarted()) {
        FDataReference->LocateToken(CurrentToken());
        FDataReference->SetParseComplete(true);
        if (!FDataReference->IsEmpty())
            LocateToken(FDataReference->LastToken());
    }
    TqpSQLStatementPart::FinishParse();
}

void TqpSQLTable::LeaveStatementStack()
{
    // The flag is cleared first, so a later run from the destructor does not remove the table a
    // second time.
    if (FRegistered) {
        FRegistered = false;
        OwnerStatement()->RemoveTable(this);
    }
    FTableAlias.reset();
    FDataReference.reset();
    TqpSQLStatementPart::LeaveStatementStack();
}

// Empty for a procedure call or a sub-select, whose references are of other classes. The setters
// raise an exception in that case instead.
QString TqpSQLTable::TableName() const
{
    auto* ref = dynamic_cast<TqpSQLTableReference*>(FDataReference.get());
    return ref ? ref->TableName() : QString();
}

QString TqpSQLTable::TablePrefix() const
{
    auto* ref = dynamic_cast<TqpSQLTableReference*>(FDataReference.get());
    return ref ? ref->TablePrefix() : QString();
}

void TqpSQLTable::SetTableName(const QString& Value)
{
    auto* ref = dynamic_cast<TqpSQLTableReference*>(FDataReference.get());
    if (!ref)
        throw Exception(QStringLiteral("Not table refernce - can't change table name"));
    ref->SetTableName(Value);
}

void TqpSQLTable::SetTablePrefix(const QString& Value)
{
    auto* ref = dynamic_cast<TqpSQLTableReference*>(FDataReference.get());
    if (!ref)
        throw Exception(QStringLiteral("Not table refernce - can't change table prefixies"));
    ref->SetTablePrefix(Value);
}

QString TqpSQLTable::TableAlias() const
{
    if (!FTableAlias || !FTableAlias->IsValid() || !FTableAlias->TokenObj())
        return {};
    return FTableAlias->TokenObj()->TokenAsString();
}

void TqpSQLTable::SetTableAlias(const QString& Value)
{
    if (Value == TableAlias())
        return;
    RequireOwnerStatement();
    // Removing an alias stays possible where setting one is not allowed.
    if (!FIsAliasAllowed && !Value.isEmpty())
        throw Exception(QStringLiteral("Using table alias is not allowed"));
    auto holder = qp_parts::TokenizeArgument(OwnerStatement(), Value);
    // The last argument lets an empty text through; its count of 0 means that the alias is to be
    // removed.
    const int count = qp_parts::CheckSingleToken(holder.get(), QStringLiteral("Table alias"), true);
    const bool hasAlias = FTableAlias && FTableAlias->IsValid();
    const TqpSQLTokenObj* refLast =
        FDataReference && !FDataReference->IsEmpty() ? FDataReference->LastToken() : nullptr;
    if (count == 0) {
        if (!hasAlias)
            return;
        // The token is fetched before the bookmark that leads to it is dropped, and the bookmark
        // goes before the token is removed from the text.
        TqpSQLTokenObj* alias = FTableAlias->TokenObj();
        FTableAlias.reset();
        qp_parts::RemoveAlias(this, alias, refLast);
        return;
    }
    TqpSQLTokenObj* token = qp_parts::TakeFirstToken(holder.get());
    // An existing alias is replaced in place, so an AS and the blanks in front of it remain.
    if (hasAlias) {
        FTableAlias->SetTokenObj(token);
        return;
    }
    qp_parts::InsertAlias(this, token, refLast);
    // Relies on InsertAlias leaving the cursor of the table on the inserted token.
    FTableAlias = GetTokenBookmark();
}

// ---------------------------------------------------------------------------
// TqpSQLTableList

TqpSQLTableList::TqpSQLTableList(TqpCustomSQLStatement* AOwnerStatement)
    : TqpSQLStatementPartList(AOwnerStatement, qpStatementPartClass<TqpSQLTable>())
{
}

void TqpSQLTableList::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLTableList(this);
}

// Sets the permission that SwitchReference asks for; a table made elsewhere keeps the default and
// refuses a sub-select in one token.
TqpSQLStatementPart* TqpSQLTableList::NewListItem(TqpSQLTokenObj* AToken)
{
    TqpSQLStatementPart* item = TqpSQLStatementPartList::NewListItem(AToken);
    if (auto* table = dynamic_cast<TqpSQLTable*>(item))
        table->SetIsSubSelectAllowed(true);
    return item;
}

// Empty when the list has no current item.
QString TqpSQLTableList::TableName() const
{
    auto* table = dynamic_cast<TqpSQLTable*>(CurrentList());
    return table ? CleanAndTrim(table->TableName()) : QString();
}

QString TqpSQLTableList::TableAlias() const
{
    auto* table = dynamic_cast<TqpSQLTable*>(CurrentList());
    if (!table)
        return {};
    const QString alias = CleanAndTrim(table->TableAlias());
    // A table hint read as alias is none.
    if (qp_words::UpperIndex(alias, {QLatin1String("WITH"), QLatin1String("NOLOCK")}) >= 0)
        return {};
    return alias;
}
