#pragma once
// Helpers of the statement model that turn SQL text into tokens, and the
// base class of every comma-separated list of statement parts (described
// before its declaration below).
//
// qpSQLTextToTokens clears a holder list and fills it with the tokens of a
// text as a fresh TqpBasicSQLParser reads them: the text is normalised by
// FixSQLtext first, and every token up to (not including) stEnd becomes a new
// TqpSQLTokenObj of the holder. Scanner errors (a missing closing quote)
// propagate; the holder keeps the tokens read before the error.
//
// qpTrimTokenList removes the tokens of the given kinds from the start of a
// list and then from its end, stopping on each side at the first token of
// another kind; a holder that owns its tokens frees them.

#include <QString>

#include <initializer_list>

#include "sqlparser/qpAdvancedSQLParser.h"

void qpSQLTextToTokens(const QString& Text, TqpSQLTokenHolderList* Holder);
void qpTrimTokenList(TqpSQLTokenList* List, std::initializer_list<TqpSQLToken> Kinds);

// ---------------------------------------------------------------------------
// TqpSQLStatementPartList: the base of every comma-separated list of parts
// (select list, table list, ORDER BY and GROUP BY lists, expression lists).
//
// The list owns its items (parts of the class given at creation) and a
// token list that mirrors the statement's chain over the whole list,
// separators, blanks and comments included, from the statement's current
// token at creation. Tokens handed to ExecuteTokenAdded build the items: a
// comma outside an unfinished item ends the item before it and belongs to no
// item, blanks and comments between items belong to no item, and a comma
// inside an item that cannot end yet (inside a call's parentheses) stays in
// it. A parenthesis-enclosed list must start with "(" (blanks and comments
// before it are let through) and ends itself at its closing ")". A complete
// list refuses tokens with EqpSQLInvalidParseState. Setting AsString
// replaces the list's tokens in the chain and rebuilds the items.
//
// Only subclasses are made (the constructor is protected).

class TqpSQLStatementPartClassRef {
public:
    virtual ~TqpSQLStatementPartClassRef();
    virtual QString ClassName() const = 0;
    virtual TqpSQLStatementPart* Create(TqpCustomSQLStatement* AOwnerStatement) const = 0;
};
// A class reference to TqpSQLStatementPart or a descendant;
// qpStatementPartClass<T>() gives the one reference of T.
using TqpSQLStatementPartClass = const TqpSQLStatementPartClassRef*;

namespace qp_detail {
template <typename T>
class StatementPartClassRef final : public TqpSQLStatementPartClassRef {
public:
    explicit StatementPartClassRef(const char* name) : m_name(name) {}
    QString ClassName() const override { return DemangledName(m_name); }
    TqpSQLStatementPart* Create(TqpCustomSQLStatement* AOwnerStatement) const override
    {
        return new T(AOwnerStatement);
    }

private:
    const char* m_name;
};
}  // namespace qp_detail

template <typename T>
TqpSQLStatementPartClass qpStatementPartClass()
{
    static const qp_detail::StatementPartClassRef<T> ref(typeid(T).name());
    return &ref;
}

class TqpSQLStatementPartList : public TqpListOfSQLTokenLists {
public:
    ~TqpSQLStatementPartList() override;

    // The text of the token list.
    QString AsString() override;
    virtual void SetAsString(const QString& Value);
    void Clear() override;
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
    void ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken) override;

    virtual TqpSQLStatementPart* NewListItem(TqpSQLTokenObj* AToken);
    virtual void ClearListItems();
    virtual bool CanParseEnd() const;
    virtual void ResetParseFlags();
    virtual void FinishListParse();
    virtual bool IsItemSeparator(const TqpSQLTokenObj* AToken) const;
    virtual bool IsIgnorableToken(const TqpSQLTokenObj* AToken) const;
    virtual void CompleteParseAtPreviousToken();

    // Removes the items and the list's tokens; the list is not started.
    void RestartParse();

    TqpCustomSQLStatement* OwnerStatement() const { return FOwnerStatement; }
    TqpSQLStatementPartClass StatementPartType() const { return FStatementPartType; }
    TqpSQLTokenList* TokenList() const { return FTokenList.get(); }
    TqpSQLStatementPart* CurrentPart() const { return FCurrentPart; }
    bool ParenEnclosedList() const { return FParenEnclosedList; }
    void SetParenEnclosedList(bool Value) { FParenEnclosedList = Value; }
    bool ParseComplete() const { return FParseComplete; }
    // True ends the list (FinishListParse) unless it has ended already;
    // false changes nothing.
    void SetParseComplete(bool Value);
    bool ParseStarted() const { return FParseStarted; }
    void SetParseStarted(bool Value) { FParseStarted = Value; }

protected:
    TqpSQLStatementPartList(TqpCustomSQLStatement* AOwnerStatement,
                            TqpSQLStatementPartClass AStatementPartType);
    // The list has no current item any more (a subclass completed it); the
    // next significant token starts a new one.
    void ForgetCurrentPart() { FCurrentPart = nullptr; }

private:
    TqpCustomSQLStatement* FOwnerStatement = nullptr;
    bool FParenEnclosedList = false;
    bool FParseComplete = false;
    bool FParseStarted = false;
    TqpSQLStatementPartClass FStatementPartType = nullptr;
    std::unique_ptr<TqpSQLTokenList> FTokenList;
    TqpSQLStatementPart* FCurrentPart = nullptr;
};
