#pragma once
// The SQL tokenizer and the text normalisation in front of it.
//
// TqpBasicSQLParser turns a SQL text into tokens, one per NextToken, and keeps
// the kind, text and quote information of the current token. Every text given
// to it (Text, SQLText) is first normalised by FixSQLtext, and the parser
// scans the normalised text; setting a new text resets the scanner onto the
// first token. Scanning past stEnd raises the silent EAbort. Quoted text is
// read by the quote kinds of SymbolQuotes (double quotes: quoted symbol,
// apostrophes: string, no escapes: a doubled quote ends the text); a missing
// closing quote and a quote kind qtUnknown raise Exception. Parentheses that
// open a sub-select (after FROM, or before SELECT) give one token that runs
// through the matching closing parenthesis, not counting parentheses inside
// quotes and comments. The tokens of a text always concatenate back to the
// text (quoted tokens with their quotes, parameters with their colon).
//
// FixSQLtext normalises spacing, line breaks and keyword case (see the .cpp
// for the rules). It never changes the inside of string literals, quoted
// identifiers or comments (line comments only lose the punctuation
// . , ( ) [ ] { } = < > that would confuse later steps), treats "--" as a
// comment only outside quotes, keeps multi-character operators such as >=,
// <=, <>, != and := whole, keeps every comment on its own line, brackets a
// CASE ... END that is not already in parentheses, and is idempotent:
// FixSQLtext(FixSQLtext(s)) == FixSQLtext(s).
//
// TqpTokens is a second scanner that lists every token of a text with its
// offset, and finds the first (or last) of a set of keywords as a whole symbol
// token (PosToken). It has no quote kinds: quote characters are single tokens.
//
// Neither class is thread-safe; the static functions keep no state.

#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/core/Component.h"
#include "platform/core/Exceptions.h"

// The order is fixed: token lists and statement parts compare ordinals.
enum class TqpSQLToken {
    stSymbol,
    stQuotedSymbol,
    stString,
    stDelimitier,
    stParameter,
    stNumber,
    stComment,
    stComma,
    stPeriod,
    stEQ,
    stLParen,
    stRParen,
    stOther,
    stPlaceHolder,
    stSubStatementEnd,
    stStart,
    stEnd,
    stFiredacConditionStart,
    stFiredacConditionEnd,
    stSubQuery,
    stFromSubSelect,
};
using enum TqpSQLToken;

enum class TqpQuoteType { qtUnknown, qtString, qtSymbol };
using enum TqpQuoteType;

class TqpBasicSQLParser;

class TqpSQLQuoteInfoItem {
public:
    QChar StartDelimitier = QLatin1Char('"');
    QChar EndDelimitier = QLatin1Char('"');
    TqpQuoteType QuotedIdentifierType = qtUnknown;

    void Assign(const TqpSQLQuoteInfoItem& Source);
};

// The quote kinds of a parser, in order; the scanner uses the first item
// whose StartDelimitier equals the character met. An index out of range
// raises EListError.
class TqpSQLQuoteInfoCollection {
public:
    explicit TqpSQLQuoteInfoCollection(TqpBasicSQLParser* AOwner = nullptr);
    TqpSQLQuoteInfoCollection(const TqpSQLQuoteInfoCollection&) = delete;
    TqpSQLQuoteInfoCollection& operator=(const TqpSQLQuoteInfoCollection&) = delete;

    TqpSQLQuoteInfoItem* Add();
    TqpSQLQuoteInfoItem* Insert(int Index);
    void Delete(int Index);
    void Clear();
    int Count() const { return int(m_items.size()); }
    TqpSQLQuoteInfoItem* GetItem(int Index) const;
    // Assigns Value's contents to the item at Index.
    void SetItem(int Index, const TqpSQLQuoteInfoItem& Value);
    // Replaces every item with copies of Source's items.
    void Assign(const TqpSQLQuoteInfoCollection& Source);
    // The first item that starts with c, or null.
    const TqpSQLQuoteInfoItem* FindStart(QChar c) const;
    TqpBasicSQLParser* Owner() const { return m_owner; }

    // The two kinds of a new parser: '"' symbol, '\'' string.
    void AddDefaults();

private:
    TqpBasicSQLParser* m_owner;
    std::vector<std::unique_ptr<TqpSQLQuoteInfoItem>> m_items;
};

class TqpToken {
public:
    QString Value;
    TqpSQLToken SQLType = stSymbol;
    int PosStart = 0;
    int PosEnd = 0;
    int Length = 0;
};

namespace qp_detail {
// Scanner state shared by the parser and TqpTokens. Positions are indexes
// into Text; an index at or past the end reads as the terminating zero.
struct ScanState {
    QString Text;
    int SourcePos = 0;
    int CurrentPos = 0;
    int TokenStart = 0;
    int TokenEnd = -1;
    TqpSQLToken Token = stSymbol;
    QString TokenString;
    // The block the token texts are copied into, one after another, each
    // followed by a terminating zero as in any string of its own: a token's
    // text shares this block instead of taking an allocation of its own.
    // size counts the characters in use; once no text refers to the block
    // any more it is filled again from the start.
    QString::DataPointer TokenTexts;
    bool TokenQuoted = false;
    QChar StartQuote = QLatin1Char(' ');
    QChar EndQuote = QLatin1Char(' ');
    // Offsets of the letters and digits of Text, in order: built the first
    // time a look for the word next to a brace or parenthesis has to pass a
    // long stretch of other characters, so that a text of many such
    // characters in a row is still scanned in linear time.
    std::vector<int> AlnumPositions;
    bool AlnumIndexed = false;

    void SetText(const QString& AText)
    {
        Text = AText;
        AlnumPositions.clear();
        AlnumIndexed = false;
    }
};
}  // namespace qp_detail

class TqpTokens {
public:
    explicit TqpTokens(const QString& S = QString());
    TqpTokens(const TqpTokens&) = delete;
    TqpTokens& operator=(const TqpTokens&) = delete;
    ~TqpTokens();

    // Appends a new, zeroed token and returns its index.
    int Add();
    void Clear();
    int Count() const { return int(m_items.size()); }
    TqpToken* Items(int Index) const;
    TqpToken* operator[](int Index) const { return Items(Index); }

    // Lists the tokens of S: one stStart, the tokens, one stEnd. A blank S
    // changes nothing.
    void Tokenize(const QString& S);
    // Reads the next token of the text last tokenized; EAbort after stEnd.
    TqpSQLToken NextToken();

    // Offset of the first (or, with Reverse, last) symbol token equal to one
    // of Tokens (without case), or -1; LimitPos ends the search early (see
    // the .cpp). The static form tokenizes Text first.
    int PosToken(const QStringList& Tokens, int LimitPos, bool Reverse) const;
    static int PosToken(const QString& Text, const QStringList& Tokens, int LimitPos, bool Reverse);

    QString Source() const { return m_state.Text; }
    TqpSQLToken TokenType() const { return m_state.Token; }
    QString TokenString() const { return m_state.TokenString; }

private:
    std::vector<std::unique_ptr<TqpToken>> m_items;
    qp_detail::ScanState m_state;
};

using TqpBasicSQLParserEvent = std::function<void(TqpBasicSQLParser* Sender)>;

class TqpBasicSQLParser : public TComponent {
    Q_OBJECT
public:
    TqpBasicSQLParser(TComponent* AOwner, bool ParseTokens);
    ~TqpBasicSQLParser() override;

    TqpSQLToken NextToken();
    virtual void Reset();
    int PosToken(const QStringList& Tokens, int LimitPos, bool Reverse);

    QString Text() const { return FText; }
    void SetText(const QString& Value);
    // Scans Value as written, without normalising it: Text becomes Value, the
    // lines follow and the scanner is reset onto the first token. For text
    // that is already normalised, or whose tokens are needed as written.
    void ScanRawText(const QString& Value);
    TStringList* SQLText() const { return FSQLText.get(); }
    // Normalises L's text in place (the caller's list changes), then takes it.
    void SetSQLText(TStrings* L);
    TqpSQLQuoteInfoCollection* SymbolQuotes() const { return FSymbolQuotes.get(); }
    void SetSymbolQuotes(const TqpSQLQuoteInfoCollection* Value);

    TqpBasicSQLParserEvent OnTokenParsed;

    TqpSQLToken TokenType() const { return m_scan.Token; }
    QString TokenString() const { return m_scan.TokenString; }
    bool TokenQuoted() const { return m_scan.TokenQuoted; }
    QChar StartQuote() const { return m_scan.StartQuote; }
    QChar EndQuote() const { return m_scan.EndQuote; }
    int TokenCount() const { return FTokenCount; }
    bool HaveFromSubSelect() const { return FHaveFromSubSelect; }
    QString FromSubSelectString() const { return FFromSubSelectString; }
    // Offsets of the current token's text in Text (quotes excluded).
    int TokenStartPos() const { return m_scan.TokenStart; }
    int TokenEndPos() const { return m_scan.TokenEnd; }
    TqpTokens* TokenList() const { return FTokenList.get(); }
    // Replaces the token list; the parser frees the one it held.
    void SetTokenList(std::unique_ptr<TqpTokens> Value);

    static QString FixSQLtext(const QString& Value);
    // The same, with the quote characters of Quotes in force.
    static QString FixSQLtext(const QString& Value, const TqpSQLQuoteInfoCollection* Quotes);
    static QString AgregarSaltoLineaEnToken(const QString& Value, const QString& TokenString);
    static QString IdentificadoresEnMayusculas(const QString& Value);
    static QString LimpiarSaltoDeLineaInicioFinal(const QString& Value);
    static QString LimpiarSaltosDeLineaContinuos(const QString& Value);
    static bool regexMatch(const QString& Value, const QString& Pattern);
    static QString regexReplace(const QString& Value, const QString& Pattern,
                                const QString& Replacement = QString());
    static QString regexUpperCase(const QString& Value, const QString& Ident);

protected:
    virtual void NotifyTokenParsed();

private:
    void SQLTextChanged();
    void ApplyText(const QString& Normalised);

    std::unique_ptr<TStringList> FSQLText;
    std::unique_ptr<TqpSQLQuoteInfoCollection> FSymbolQuotes;
    QString FText;
    int FTokenCount = 0;
    bool FHaveFromSubSelect = false;
    QString FFromSubSelectString;
    std::unique_ptr<TqpTokens> FTokenList;
    bool FParseTokens = false;
    bool m_settingText = false;
    qp_detail::ScanState m_scan;
};
