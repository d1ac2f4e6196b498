#pragma once
// Tokens and token lists of the statement model.
//
// A parsed statement keeps each token once, as a TqpSQLTokenObj in one chain
// (the statement's CurrentSQL, a TqpSQLTokenHolderList that owns its tokens),
// and every part of the statement is a TqpSQLTokenList mirroring its own
// stretch of that chain (see qpLnkList.h for how mirrors and bookmarks keep
// in step). A list's AsString renders its tokens as written: quoted tokens
// with their quotes, parameters with their colon. Setting AsString turns the
// text into tokens (normalised by FixSQLtext) and appends them to the list, so
// they enter the statement's chain at the end of the list's stretch; the
// tokens the list held before stay.
//
// TqpListOfSQLTokenLists is a list whose items are token lists (a statement's
// fields or tables); with OwnsLists it frees the lists that leave it.
//
// Ownership: a token belongs to the holder list with OwnsAll set whose chain
// it is in, and is freed when it leaves that chain (deleted, cleared, or
// replaced through CurrentToken). Lists without an owning data owner never
// free tokens. The typed accessors (CurrentToken, LastToken, CurrentList,
// LastList) stand for the lists' CurrentItem and LastItem.
//
// The statement a token list belongs to is seen through TqpTokenChainStatement,
// which the statement classes implement.

#include <QString>

#include <initializer_list>
#include <memory>

#include "platform/core/Exceptions.h"
#include "sqlparser/qpBasicSQLParser.h"
#include "sqlparser/qpLnkList.h"
#include "sqlparser/qpParserVisitor.h"

OSTRAK_EXCEPTION(EqpSQLParserException, Exception);

class TqpSQLTokenHolderList;

// What a token list needs of the statement whose token chain it covers.
class TqpTokenChainStatement {
public:
    virtual ~TqpTokenChainStatement();
    // The tokens as edited: the statement's text.
    virtual TqpSQLTokenHolderList* CurrentSQL() const = 0;
    // The tokens as read.
    virtual TqpSQLTokenHolderList* OriginalSQL() const = 0;
    // The statement that owns this one (a sub-select), or null.
    virtual TqpTokenChainStatement* OwnerStm() const = 0;
};

class TqpSQLTokenObj {
public:
    TqpSQLTokenObj() = default;

    // Copies the current token of the parser: kind, text, quotes.
    void AssignTokenInfo(const TqpBasicSQLParser* ASQLParser);
    void SetTokenInfo(const QString& AString, TqpSQLToken ATokenType, bool AQuoted, QChar AStartQuote,
                      QChar AEndQuote);

    static std::unique_ptr<TqpSQLTokenObj> CreateDelimitier();
    static std::unique_ptr<TqpSQLTokenObj> CreatePlaceHolder();
    static std::unique_ptr<TqpSQLTokenObj> CreateSubStatementEnd();

    QChar EndQuote() const { return FEndQuote; }
    QChar StartQuote() const { return FStartQuote; }
    bool TokenQuoted() const { return FTokenQuoted; }
    QString TokenString() const { return FTokenString; }
    TqpSQLToken TokenType() const { return FTokenType; }
    // The token as written in SQL: with its quotes, and a colon in front of
    // a parameter.
    QString TokenAsString() const;
    // A stSymbol whose text equals S without regard to ASCII letter case.
    bool TokenSymbolIs(const QString& S) const;

private:
    QChar FEndQuote;
    QChar FStartQuote;
    bool FTokenQuoted = false;
    QString FTokenString;
    TqpSQLToken FTokenType = stSymbol;
};

class TqpSQLTokenListBookmark : public TqpDoubleListBookmark {
public:
    using TqpDoubleListBookmark::TqpDoubleListBookmark;
    TqpSQLTokenObj* TokenObj() const { return static_cast<TqpSQLTokenObj*>(Item()); }
    void SetTokenObj(TqpSQLTokenObj* Value) { SetItem(Value); }
};

class TqpSQLTokenList : public TqpSharedDoubleList {
public:
    // A data owner bound to the statement.
    explicit TqpSQLTokenList(TqpTokenChainStatement* AOwnerStatement);
    // A mirror of AMirroredList that begins at AMirroredList's current token
    // (strict start). AMirroredList must hold the statement's tokens;
    // otherwise Exception "List to be mirrored is not the OwnerStatement list".
    TqpSQLTokenList(TqpTokenChainStatement* AOwnerStatement, TqpSQLTokenList* AMirroredList);
    ~TqpSQLTokenList() override;

    virtual QString AsString() const;
    virtual void SetAsString(const QString& Value);
    virtual TqpSQLTokenObj* CurrentToken() const;
    // Replaces the token of the cursor's node; a token of the statement's
    // own chain is freed once.
    virtual void SetCurrentToken(TqpSQLTokenObj* Value);
    TqpSQLTokenObj* LastToken() const;
    virtual void AcceptParserVisitor(TqpParserVisitorBase* Visitor);
    // Moves the cursor onto AToken; EqpSQLParserException when the token is
    // not in the list. Statement parts extend it. Sender is whoever hands the
    // token on (a statement or a list) and is only passed along.
    virtual void ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken);
    std::unique_ptr<TqpDoubleListBookmark> GetBookmark() override;
    std::unique_ptr<TqpSQLTokenListBookmark> GetTokenBookmark();
    // The field name the list stands for when it is a select-list item (the
    // field parts override it); searched by TqpListOfSQLTokenLists::IndexOf.
    virtual QString GetFieldName() const;

    TqpTokenChainStatement* OwnerStatement() const { return FOwnerStatement; }

protected:
    void SetOwnerStatement(TqpTokenChainStatement* AOwnerStatement) { FOwnerStatement = AOwnerStatement; }
    // The node holding AToken, searched from the end (new tokens are
    // appended), or null.
    TdllNode* FindTokenNode(const TqpSQLTokenObj* AToken) const;

private:
    static TqpSQLTokenList* CheckMirrored(TqpTokenChainStatement* AOwnerStatement,
                                          TqpSQLTokenList* AMirroredList);

    TqpTokenChainStatement* FOwnerStatement = nullptr;
};

class TqpSQLTokenHolderList : public TqpSQLTokenList {
public:
    explicit TqpSQLTokenHolderList(TqpTokenChainStatement* AOwnerStatement);
    // A mirror, as TqpSQLTokenList's; it owns nothing itself.
    TqpSQLTokenHolderList(TqpTokenChainStatement* AOwnerStatement, TqpSQLTokenList* AMirroredList);
    ~TqpSQLTokenHolderList() override;

    // Adds the token at the end and moves the cursor onto it.
    void AddToken(TqpSQLTokenObj* AToken);
    // A new empty token, added by AddToken.
    virtual TqpSQLTokenObj* NewToken();
    void SetOwner(TqpTokenChainStatement* AOwner) { SetOwnerStatement(AOwner); }
    bool OwnsAll() const { return FOwnsAll; }
    void SetOwnsAll(bool Value) { FOwnsAll = Value; }

    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;

protected:
    void ItemNotify(void* Item, TqpItemNotification ChangeKind) override;

private:
    bool FOwnsAll = false;
};

class TqpListOfSQLTokenListsBookmark : public TqpDoubleListBookmark {
public:
    using TqpDoubleListBookmark::TqpDoubleListBookmark;
    TqpSQLTokenList* TokenList() const { return static_cast<TqpSQLTokenList*>(Item()); }
    void SetTokenList(TqpSQLTokenList* Value) { SetItem(Value); }
};

class TqpListOfSQLTokenLists : public TqpSharedDoubleList {
public:
    TqpListOfSQLTokenLists();
    ~TqpListOfSQLTokenLists() override;

    // The lists' texts joined; the list's own cursor ends at EOF.
    virtual QString AsString();
    virtual TqpSQLTokenList* CurrentList() const;
    virtual TqpSQLTokenList* LastList() const;
    virtual void AcceptParserVisitor(TqpParserVisitorBase* Visitor);
    virtual void ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken);
    std::unique_ptr<TqpDoubleListBookmark> GetBookmark() override;

    // The first list whose field name equals Token's text (cleaned, without
    // case) and that holds a qualifying token (any token, or with SameToken
    // Token itself): its zero-based position or -1, or the list or null.
    int IndexOf(const TqpSQLTokenObj* Token, bool SameToken);
    TqpSQLTokenList* getToken(const TqpSQLTokenObj* Token, bool SameToken);
    // Trimmed, then every CR, LF and tab removed.
    static QString CleanAndTrim(const QString& Value);

    bool OwnsLists() const { return FOwnsLists; }
    void SetOwnsLists(bool Value) { FOwnsLists = Value; }

protected:
    void ItemNotify(void* Item, TqpItemNotification ChangeKind) override;

private:
    int Search(const TqpSQLTokenObj* Token, bool SameToken, TqpSQLTokenList** Found);

    bool FOwnsLists = true;
};
