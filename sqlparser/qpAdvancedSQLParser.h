#pragma once
// The statement model: tokens, token lists, the statement classes, the
// statement parts and the statement parser that feeds them (the parser and
// statements are described further down, before their declarations).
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

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <typeinfo>
#include <vector>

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

// Keyword tests on token texts without an upper-cased copy. The parser
// compares words as QString::toUpper (AnsiUpperCase) gives them; an ASCII
// text upper-cases letter by letter, so it is compared in place, and any
// other text (which may upper-case to a different length or to ASCII
// letters: "\u017F" gives "S") goes through toUpper as before.
namespace qp_words {
// AText upper-cased into ABuffer when it is all ASCII and at most ACapacity
// characters long: its length; otherwise -1.
int AsciiUpper(QStringView AText, char* ABuffer, int ACapacity);
// toUpper(AText) == AUpper, for an upper-case ASCII AUpper.
bool UpperIs(QStringView AText, QLatin1String AUpper);
// The same for Trim(AText): blanks and control characters at either end
// do not count.
bool TrimmedUpperIs(QStringView AText, QLatin1String AUpper);
// The position of the first of AUppers (upper-case ASCII words) that
// toUpper(AText) equals, or -1.
int UpperIndex(QStringView AText, std::initializer_list<QLatin1String> AUppers);
}  // namespace qp_words

class TqpSQLTokenObj {
public:
    TqpSQLTokenObj() = default;

    // Tokens come and go by the thousand with every statement: their
    // memory comes from the parser's block cache.
    static void* operator new(std::size_t ASize);
    static void operator delete(void* APtr, std::size_t ASize) noexcept;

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
    const QString& TokenString() const { return FTokenString; }
    TqpSQLToken TokenType() const { return FTokenType; }
    // The token as written in SQL: with its quotes, and a colon in front of
    // a parameter.
    QString TokenAsString() const;
    // TokenAsString's length, and TokenAsString appended to ATarget.
    qsizetype TokenAsStringLength() const;
    void AppendTokenAsString(QString& ATarget) const;
    // TokenAsString written at ATarget, which has room for
    // TokenAsStringLength characters; the position after it.
    QChar* WriteTokenAsString(QChar* ATarget) const;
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
    // The same mirror ending just after that token (end not strict).
    TqpSQLTokenList(TqpTokenChainStatement* AOwnerStatement, TqpSQLTokenList* AMirroredList, AroundCursor);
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
    // Moves the cursor onto AToken, searched from the end; false (cursor
    // unchanged) when the list does not hold it.
    bool LocateToken(const TqpSQLTokenObj* AToken);

    TqpTokenChainStatement* OwnerStatement() const { return FOwnerStatement; }

protected:
    void SetOwnerStatement(TqpTokenChainStatement* AOwnerStatement) { FOwnerStatement = AOwnerStatement; }
    // The node holding AToken, searched from the end (new tokens are
    // appended), or null.
    TdllNode* FindTokenNode(const TqpSQLTokenObj* AToken) const;
    // Moves the cursor onto AToken as LocateToken does.
    bool CursorOntoToken(const TqpSQLTokenObj* AToken);

private:
    // CursorOntoToken's search when the token is not at, right after or
    // at the end of the cursor.
    [[gnu::noinline]] bool CursorOntoTokenFromEnd(const TqpSQLTokenObj* AToken, bool ACursorValid);
    // ExecuteTokenAdded's error: the token is not in the list.
    [[noreturn, gnu::noinline, gnu::cold]] void TokenNotInList() const;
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

// ---------------------------------------------------------------------------
// Statements, statement parts and the statement parser.
//
// TqpAdvancedSQLParser reads a text token by token (Reset, then NextToken
// until stEnd) and hands every token, blanks, comments and the final stEnd
// included, to its CurrentStatement. The statement is made at the first
// token: its class comes from a process-wide registry keyed by the first
// symbol (upper-cased; the entry added last wins). A text that starts with
// anything but a symbol (a comment, a number, an empty text) gets a
// TqpNoSQLStatement, which hands its tokens over to the real statement at the
// first symbol, so leading comments stay at the front of that statement's
// text; a symbol nobody registered gets a TqpUnkownSQLStatement.
//
// A statement records every token twice: as read (OriginalSQL, never
// edited) and as edited (CurrentSQL, the chain its parts mirror). AsString
// renders CurrentSQL, so edits made through the parts show in it. Parts that
// have started and not completed sit on the statement's part stack,
// innermost last; they must complete in reverse order of their start.
//
// Destroying any parser discards the whole registry (registrations of other
// callers included); the next lookup fills it with the default classes
// again. The registry has no lock: one thread only.

OSTRAK_EXCEPTION(EqpSQLInvalidParseState, EqpSQLParserException);
// A statement nested deeper than kqpMaxNestingDepth.
OSTRAK_EXCEPTION(EqpSQLNestingTooDeep, EqpSQLParserException);

class TqpAdvancedSQLParser;
class TqpCustomSQLStatement;
class TqpNoSQLStatement;
class TqpSQLStatementPart;

// A token that a statement part refuses; the message names the part's class
// and the token.
class EqpSQLInvalidTokenEncountered : public EqpSQLParserException {
public:
    EqpSQLInvalidTokenEncountered(TqpSQLStatementPart* AStatementPart, TqpSQLTokenObj* AToken);
    QString ClassName() const override { return QStringLiteral("EqpSQLInvalidTokenEncountered"); }
    bool InheritsFrom(const QString& className) const override
    {
        return className == ClassName() || EqpSQLParserException::InheritsFrom(className);
    }
    std::unique_ptr<Exception> Clone() const override
    {
        return std::make_unique<EqpSQLInvalidTokenEncountered>(*this);
    }
    [[noreturn]] void Raise() const override { throw *this; }

    TqpSQLStatementPart* StatementPart() const { return FStatementPart; }
    TqpSQLTokenObj* Token() const { return FToken; }

private:
    TqpSQLStatementPart* FStatementPart = nullptr;
    TqpSQLTokenObj* FToken = nullptr;
};

enum class TSQLStatementType {
    sstSelect,
    sstInsert,
    sstUpdate,
    sstDelete,
    sstCreate,
    sstAlter,
    sstDrop,
    sstUnknown,
    sstNoStatementFound,
};
using enum TSQLStatementType;

// A class reference to TqpCustomSQLStatement or a descendant: what the
// registry stores. Two references name the same class when they are the
// same pointer; qpStatementClass<T>() gives the one reference of T.
class TqpSQLStatementClassRef {
public:
    virtual ~TqpSQLStatementClassRef();
    virtual QString ClassName() const = 0;
    virtual TqpCustomSQLStatement* Create(TqpAdvancedSQLParser* AOwner) const = 0;
    virtual TqpCustomSQLStatement* CreateFromStatement(TqpAdvancedSQLParser* AOwner,
                                                       TqpNoSQLStatement* AStatement) const = 0;
};
using TqpSQLSTatementClass = const TqpSQLStatementClassRef*;

template <typename T>
TqpSQLSTatementClass qpStatementClass();

using TqpAdvancedSQLParserEvent = std::function<void(TqpAdvancedSQLParser* Sender)>;

class TqpAdvancedSQLParser : public TqpBasicSQLParser {
    Q_OBJECT
public:
    TqpAdvancedSQLParser(TComponent* AOwner, bool ParseTokens);
    ~TqpAdvancedSQLParser() override;

    // Made on first use with the class GetStatementClass chooses; the parser
    // owns it until the next Reset.
    TqpCustomSQLStatement* CurrentStatement();
    TqpAdvancedSQLParserEvent OnStatementComplete;

    // Frees the current statement, then reads the first token, whose
    // notification makes the next statement.
    void Reset() override;
    virtual void NotifyStatementComplete();

    // TqpNoSQLStatement's class unless the current token is a stSymbol;
    // otherwise the registry's class for its text.
    TqpSQLSTatementClass GetStatementClass() const;
    // A stSymbol, stEQ or stOther token whose text is one of the operator
    // symbols (ALL AND ANY BETWEEN EXISTS IN LIKE NOT OR SOME + - * / = > <
    // >= <= <>), without regard to case.
    bool IsTokenOperator(const TqpSQLTokenObj* AToken) const;

    static int AddStatementClass(const QString& ATokenSymbol, TqpSQLSTatementClass AStatementClass);
    static TqpSQLSTatementClass GetStatementClassForToken(const QString& ATokenSymbol);
    static void RemoveStatementClass(const QString& ATokenSymbol, TqpSQLSTatementClass AStatementClass);

protected:
    void NotifyTokenParsed() override;

private:
    friend class TqpNoSQLStatement;
    // The hand-over: AReplacement becomes current; the statement it replaces
    // is kept alive until the token that caused the hand-over has been
    // handled, since it is still on the call stack.
    void HandOverStatement(TqpCustomSQLStatement* AReplacement);

    std::unique_ptr<TqpCustomSQLStatement> FCurrentStatement;
    std::unique_ptr<TqpCustomSQLStatement> FRetiredStatement;
    TStringList& OperatorSymbolList() const;
    mutable std::unique_ptr<TStringList> FOperatorSymbolList;
};

class TqpCustomSQLStatement : public TqpTokenChainStatement {
public:
    // A statement fed by AOwner (which may be null: a statement fed by hand).
    explicit TqpCustomSQLStatement(TqpAdvancedSQLParser* AOwner);
    // Takes over AStatement's current token and its five lists; AStatement
    // forgets them.
    TqpCustomSQLStatement(TqpAdvancedSQLParser* AOwner, TqpNoSQLStatement* AStatement);
    // A sub-statement: its lists mirror AOwnerStatement's CurrentSQL from
    // that list's current token on, so its tokens stay in the owner's chain.
    explicit TqpCustomSQLStatement(TqpCustomSQLStatement* AOwnerStatement);
    TqpCustomSQLStatement(const TqpCustomSQLStatement&) = delete;
    TqpCustomSQLStatement& operator=(const TqpCustomSQLStatement&) = delete;
    ~TqpCustomSQLStatement() override;

    TqpSQLTokenHolderList* CurrentSQL() const override { return FCurrentSQL.get(); }
    TqpSQLTokenHolderList* OriginalSQL() const override;
    TqpCustomSQLStatement* OwnerStm() const override { return FOwnerStm; }
    TqpAdvancedSQLParser* OwnerParser() const { return FOwnerParser; }

    TqpListOfSQLTokenLists* AllFieldReferences() const { return FAllFieldReferences.get(); }
    TqpListOfSQLTokenLists* AllFields() const { return FAllFields.get(); }
    TqpListOfSQLTokenLists* AllTables() const { return FAllTables.get(); }
    TqpSQLTokenObj* CurrentToken() const { return FCurrentToken; }
    int StatusCode() const { return FStatusCode; }
    void SetStatusCode(int Value) { FStatusCode = Value; }
    int InternalStatementState() const { return FInternalStatementState; }
    void SetInternalStatementState(int Value) { FInternalStatementState = Value; }
    // The innermost part whose parse has started and not finished, or null.
    TqpSQLStatementPart* TopStatementPart() const;
    int PartStackCount() const { return int(FStatementPartStack.size()); }
    // Completes APart at the token before its last the way a clause being
    // left completes: parts started inside it and still open end first,
    // where they stand.
    void CompleteClosingInner(TqpSQLStatementPart* APart);
    // True when ALevels more parts may start before the nesting limit.
    bool HasNestingRoom(int ALevels) const;

    virtual void StatementStateChanged();
    virtual void StatementStateChanging();
    virtual void DoStatementComplete();
    virtual QString AsString() const;
    virtual TSQLStatementType StatementType() const = 0;
    // ";", the end of a sub-statement (owned statements only) and stEnd.
    virtual bool IsStatementEndToken(const TqpSQLTokenObj* AToken) const;
    virtual void ProcessTokenInErrorState(void* Sender, TqpSQLTokenObj* AToken);
    virtual void ProcessStatementToken(void* Sender, TqpSQLTokenObj* AToken);
    virtual void PartParseFinished(TqpSQLStatementPart* APart);
    virtual void PartParseStarted(TqpSQLStatementPart* APart);
    virtual void AcceptParserVisitor(TqpParserVisitorBase* Visitor);
    virtual bool CanParseEnd() const;
    virtual void Clear();
    virtual void DoTokenAdded(void* Sender, TqpSQLTokenObj* AToken);

    // Records the parser's current token in both lists and hands it on.
    void DoTokenParsed();
    // Appends the part to this statement's collection and to that of every
    // statement owning this one; the Remove forms take it out the same way.
    void AddField(TqpSQLTokenList* AList);
    void AddFieldReference(TqpSQLTokenList* AList);
    void AddTable(TqpSQLTokenList* AList);
    void RemoveField(TqpSQLTokenList* AList);
    void RemoveFieldReference(TqpSQLTokenList* AList);
    void RemoveTable(TqpSQLTokenList* AList);
    // Ends an owned statement: a stSubStatementEnd token goes into
    // CurrentSQL after its cursor and through DoTokenAdded.
    void FinishSubStatement();
    bool IsTokenOperator(const TqpSQLTokenObj* AToken) const;
    // Forgets the current token and the five lists without freeing them.
    void ReleaseOwnedItems();

protected:
    // The state step every statement class shares: a change the class's
    // table AAllowed permits is made; any other sets StatusCode
    // kqpStatusForbiddenChange and is made only when it is the move to
    // AComplete, which is always made. Making a change runs
    // StatementStateChanging, stores the state, resets the step counter and
    // runs StatementStateChanged.
    template <typename TState>
    void MoveStatementState(TState& AState, TState ANewState, TState AComplete,
                            bool (*AAllowed)(TState, TState));
    // A new, completed part or list of class T whose single token is a
    // placeholder inserted before CurrentSQL's cursor; setting its text puts
    // the clause in there.
    template <typename T>
    std::unique_ptr<T> MakeEmptyClause();
    // A clause the statement has reached, with CurrentSQL's cursor on the
    // current token: when the text has the clause (AHasKeyword) it starts on
    // its keyword, the current token; else it is an empty one on a
    // placeholder (MakeEmptyClause).
    template <typename T>
    std::unique_ptr<T> MakeReachedClause(bool AHasKeyword);
    // The first step of a statement class's destructor, before its parts go.
    // The chains this statement holds go with it: their parts leave them
    // without the bookkeeping nobody will read again.
    void BeginTeardown()
    {
        FTearingDown = true;
        for (TqpSQLTokenHolderList* chain : {FCurrentSQL.get(), FOriginalSQL.get()}) {
            if (chain)
                chain->BeginRelease();
        }
    }

private:
    friend class TqpSQLStatementPart;
    void LeavePartStack(TqpSQLStatementPart* APart);
    // Raises EqpSQLNestingTooDeep when one more level would pass the limit.
    void CheckNestingDepth();
    void ReportPartStack(TqpSQLStatementPart* APart) const;
    // Applies Op to this statement's collection chosen by Pick and to those
    // of every owning statement.
    template <typename Pick, typename Op>
    void ForEachLevel(Pick pick, Op op);

    std::unique_ptr<TqpListOfSQLTokenLists> FAllFieldReferences;
    std::unique_ptr<TqpListOfSQLTokenLists> FAllFields;
    std::unique_ptr<TqpListOfSQLTokenLists> FAllTables;
    std::unique_ptr<TqpSQLTokenHolderList> FCurrentSQL;
    TqpSQLTokenObj* FCurrentToken = nullptr;
    int FInternalStatementState = 0;
    std::unique_ptr<TqpSQLTokenHolderList> FOriginalSQL;
    // The tokens read and not yet recorded in FOriginalSQL: the list is
    // filled when first asked for, and from then on with every token read.
    struct TqpReadToken {
        QString Text;
        TqpSQLToken Type;
        bool Quoted;
        QChar StartQuote;
        QChar EndQuote;
    };
    mutable std::vector<TqpReadToken> FUnrecordedOriginal;
    // The thread's spare room for FUnrecordedOriginal (statements come and
    // go one after another with about as many tokens each).
    static std::vector<TqpReadToken>& SpareReadTokens();
    static std::vector<TqpReadToken> TakeSpareReadTokens();
    mutable bool FOriginalInUse = false;
    void RecordOriginal() const;
    TqpAdvancedSQLParser* FOwnerParser = nullptr;
    TqpCustomSQLStatement* FOwnerStm = nullptr;
    std::vector<TqpSQLStatementPart*> FStatementPartStack;
    int FStatusCode = 0;
    // Set while the clause being left closes its parts.
    bool FClosingClause = false;
    // A close raised part way: the parts it left open end at the next close.
    bool FCloseCutShort = false;
    // Set once the statement is being freed: its parts leave its
    // collections all at once, not one by one.
    bool FTearingDown = false;
};

// The statement of a text that does not start with a symbol: it records
// tokens until the first symbol whose class is another one, and then hands
// everything over to a statement of that class.
class TqpNoSQLStatement : public TqpCustomSQLStatement {
public:
    using TqpCustomSQLStatement::TqpCustomSQLStatement;
    TSQLStatementType StatementType() const override { return sstNoStatementFound; }
    void ProcessStatementToken(void* Sender, TqpSQLTokenObj* AToken) override;
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
};

// The statement of a keyword nobody registered: it records and parses
// nothing, so its text is the text as read.
class TqpUnkownSQLStatement : public TqpCustomSQLStatement {
public:
    using TqpCustomSQLStatement::TqpCustomSQLStatement;
    TSQLStatementType StatementType() const override { return sstUnknown; }
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
};

// The status a statement sets for a clause out of order.
inline constexpr int kqpStatusForbiddenChange = 257;

// How deep a statement may nest. Every part in parse counts one level (a
// parenthesis, a CASE, a function call and the expression inside each take
// one or two), and so does every sub-statement (a sub-select read token by
// token, each statement after a UNION). Each token passes through every open
// level, so the cost of a parse grows with the square of its depth or worse;
// the limit keeps the worst text to a fraction of a second. Ordinary SQL
// stays far below it: a CASE inside a function inside a parenthesised
// condition takes about six levels.
//
// The part that would go deeper raises EqpSQLNestingTooDeep (an
// EqpSQLParserException) and the statement and every statement owning it get
// StatusCode kqpStatusNestingTooDeep: the rest of the text is still recorded,
// so AsString gives the whole text, but no longer parsed.
inline constexpr int kqpMaxNestingDepth = 256;
inline constexpr int kqpStatusNestingTooDeep = 259;

template <typename TState>
void TqpCustomSQLStatement::MoveStatementState(TState& AState, TState ANewState, TState AComplete,
                                               bool (*AAllowed)(TState, TState))
{
    if (ANewState == AState)
        return;
    bool change = ANewState == AComplete;
    if (StatusCode() == 0) {
        if (AAllowed(AState, ANewState))
            change = true;
        else
            SetStatusCode(kqpStatusForbiddenChange);
    }
    if (!change)
        return;
    FClosingClause = true;
    try {
        StatementStateChanging();
    } catch (...) {
        FClosingClause = false;
        FCloseCutShort = true;
        throw;
    }
    FClosingClause = false;
    AState = ANewState;
    SetInternalStatementState(0);
    StatementStateChanged();
}

template <typename T>
std::unique_ptr<T> TqpCustomSQLStatement::MakeEmptyClause()
{
    TqpSQLTokenHolderList* chain = CurrentSQL();
    chain->Previous();
    chain->InsertAfterCurrent(TqpSQLTokenObj::CreatePlaceHolder().release(), true);
    auto clause = std::make_unique<T>(this);
    clause->SetParseComplete(true);
    chain->Next();
    return clause;
}

template <typename T>
std::unique_ptr<T> TqpCustomSQLStatement::MakeReachedClause(bool AHasKeyword)
{
    if (!AHasKeyword)
        return MakeEmptyClause<T>();
    auto clause = std::make_unique<T>(this);
    clause->ExecuteTokenAdded(this, CurrentToken());
    return clause;
}

namespace qp_detail {
QString DemangledName(const char* mangled);
// The name of an enumeration value for messages: ANames[AIndex], or the
// number when it is out of range.
QString EnumValueName(int AIndex, std::initializer_list<const char*> ANames);
template <typename T>
class StatementClassRef final : public TqpSQLStatementClassRef {
public:
    explicit StatementClassRef(const char* name) : m_name(name) {}
    QString ClassName() const override { return DemangledName(m_name); }
    TqpCustomSQLStatement* Create(TqpAdvancedSQLParser* AOwner) const override { return new T(AOwner); }
    TqpCustomSQLStatement* CreateFromStatement(TqpAdvancedSQLParser* AOwner,
                                               TqpNoSQLStatement* AStatement) const override
    {
        return new T(AOwner, AStatement);
    }

private:
    const char* m_name;
};
}  // namespace qp_detail

template <typename T>
TqpSQLSTatementClass qpStatementClass()
{
    static const qp_detail::StatementClassRef<T> ref(typeid(T).name());
    return &ref;
}

// ---------------------------------------------------------------------------
// TqpSQLStatementPart: one syntactic piece of a statement, the stretch of
// the statement's chain that holds its tokens.
//
// A part is made on the statement's current token and covers just that
// token. The first token handed to it (ExecuteTokenAdded) starts the parse:
// the part then begins at that token and sits on the statement's part stack.
// Until it completes its end is open, so every token the statement appends
// falls into its stretch, whether handed to it or not. Completing fixes the
// end at the part's current token (FinishParse, ParseComplete := true) or at
// the token before its last (CompleteParseAtPreviousToken: the token that
// ended the part belongs to what follows) and takes it off the stack. A
// complete or invalid part refuses every further token with
// EqpSQLInvalidParseState; a token the part's class does not accept raises
// EqpSQLInvalidTokenEncountered. Setting AsString deletes the part's tokens
// from the chain and parses the new text in their place; the part is then
// started again and not complete. Destroying a part takes it off the stack.
//
// Constructors cannot dispatch to a subclass: a part made here gets the base
// ResetParsePositions.
class TqpSQLStatementPart : public TqpSQLTokenList {
public:
    explicit TqpSQLStatementPart(TqpCustomSQLStatement* AOwnerStatement);
    TqpSQLStatementPart(TqpCustomSQLStatement* AOwnerStatement, TqpSQLTokenList* AMirroredList);
    ~TqpSQLStatementPart() override;

    TqpCustomSQLStatement* OwnerStatement() const { return FStatement; }

    void SetAsString(const QString& Value) override;
    void AcceptParserVisitor(TqpParserVisitorBase* Visitor) override;
    void ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken) override;

    virtual void RequireOwnerStatement() const;
    virtual void LeaveStatementStack();
    virtual bool CanParseEnd() const;
    virtual void ResetParsePositions();
    virtual void FinishParse();
    virtual void StartParse();
    virtual QString InvalidTokenMessage(const TqpSQLTokenObj* AToken) const;
    virtual bool IsValidNextToken(const TqpSQLTokenObj* AToken) const;
    virtual bool IsValidFirstToken(const TqpSQLTokenObj* AToken) const;
    virtual void CompleteParseAtPreviousToken();

    void CheckTokenValid(TqpSQLTokenObj* AToken);
    bool IsTokenValid(const TqpSQLTokenObj* AToken) const;
    // True when ExecuteTokenAdded refuses every token before it does
    // anything else: the part is invalid or its parse is complete.
    bool RefusesEveryToken() const { return FIsInvalid || FParseComplete; }
    // The EqpSQLInvalidParseState that ExecuteTokenAdded raises then (a
    // copy of it). It is made apart from the raise, so that the frame
    // raising it holds nothing to clean up on the way out.
    [[gnu::noinline]] const EqpSQLInvalidParseState& Refusal() const;
    void RestartParse();

    bool IsInvalid() const { return FIsInvalid; }
    void SetIsInvalid(bool Value) { FIsInvalid = Value; }
    bool ParseComplete() const { return FParseComplete; }
    void SetParseComplete(bool Value);
    bool ParseStarted() const { return FParseStarted; }

private:
    static TqpSQLTokenList* CurrentSQLOf(TqpCustomSQLStatement* AOwnerStatement);

    TqpCustomSQLStatement* FStatement = nullptr;
    bool FIsInvalid = false;
    bool FParseComplete = false;
    bool FParseStarted = false;
};
