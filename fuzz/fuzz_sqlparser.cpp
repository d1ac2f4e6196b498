// libFuzzer target: the SQL text normalisation (FixSQLtext), both scanners
// and the statement parser over any text. Every input must end without a
// crash and without an internal assertion or list error: what the grammar
// does not accept is refused with the parser's own exceptions (or the
// scanner's messages for an unclosed quote), and a text the parser read to
// its end renders back exactly as it was scanned. The normalisation must
// give what the reference normalisation (tests/sqlparser/
// ReferenceFixSQLtext.h) gives.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QString>

#include "sqlparser/qpAdvancedSQLParser.h"
#include "tests/sqlparser/ReferenceFixSQLtext.h"

namespace {

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

// Errors that input must never reach.
bool IsInternal(const Exception& e)
{
    return dynamic_cast<const EAssertionFailed*>(&e) || dynamic_cast<const EqpLinkListError*>(&e) ||
           dynamic_cast<const EqpListBookmarkError*>(&e) || dynamic_cast<const EListError*>(&e);
}

// Runs fn; true when it raised an error the input may cause.
template <typename Fn>
bool Refused(Fn fn)
{
    try {
        fn();
        return false;
    } catch (const Exception& e) {
        if (IsInternal(e)) {
            std::fprintf(stderr, "internal error: %s\n", e.what());
            std::abort();
        }
        return true;
    }
}

void ScanAll(const QString& text)
{
    TqpTokens tokens(text);
    if (tokens.Count() > 0)
        Check(tokens[tokens.Count() - 1]->SQLType == stEnd, "token list ends with stEnd");
    TqpBasicSQLParser scanner(nullptr, false);
    if (Refused([&] { scanner.ScanRawText(text); }))
        return;
    while (scanner.TokenType() != stEnd) {
        // A scanner error leaves the scanner on the token that failed.
        if (Refused([&] { scanner.NextToken(); }))
            return;
    }
}

void ParseAll(const QString& text)
{
    TqpAdvancedSQLParser parser(nullptr, true);
    bool scannerStuck = false;
    Refused([&] { parser.SetText(text); });
    while (parser.TokenType() != stEnd) {
        const int before = parser.TokenStartPos();
        const TqpSQLToken kind = parser.TokenType();
        if (Refused([&] { parser.NextToken(); }) && parser.TokenStartPos() == before &&
            parser.TokenType() == kind) {
            // The scanner refused the token itself (an unclosed quote).
            scannerStuck = true;
            break;
        }
    }
    TqpCustomSQLStatement* statement = nullptr;
    Refused([&] { statement = parser.CurrentStatement(); });
    if (!scannerStuck && statement) {
        QString rendered;
        // The scanner ends the text at its first NUL character.
        const QString scanned = parser.Text().left(parser.Text().indexOf(QChar(0)));
        if (!Refused([&] { rendered = statement->AsString(); }))
            Check(rendered == scanned, "statement renders the scanned text");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QString fixed;
    QString reference;
    const bool refused = Refused([&] { fixed = TqpBasicSQLParser::FixSQLtext(text); });
    const bool referenceRefused = Refused([&] { reference = reference_fix::FixSQLtext(text); });
    Check(refused == referenceRefused && fixed == reference, "normalisation equals the reference");
    // The same with other quote kinds: brackets, backticks and a quote
    // beyond ASCII.
    static const TqpSQLQuoteInfoCollection* const otherQuotes = [] {
        auto* quotes = new TqpSQLQuoteInfoCollection();
        const QChar kinds[][2] = {{QLatin1Char('['), QLatin1Char(']')},
                                  {QLatin1Char('`'), QLatin1Char('`')},
                                  {QLatin1Char('\''), QLatin1Char('\'')},
                                  {QChar(0x00AB), QChar(0x00BB)}};
        for (const auto& kind : kinds) {
            TqpSQLQuoteInfoItem* item = quotes->Add();
            item->StartDelimitier = kind[0];
            item->EndDelimitier = kind[1];
            item->QuotedIdentifierType = qtSymbol;
        }
        return quotes;
    }();
    const bool otherRefused = Refused([&] { fixed = TqpBasicSQLParser::FixSQLtext(text, otherQuotes); });
    const bool otherReferenceRefused =
        Refused([&] { reference = reference_fix::FixSQLtext(text, otherQuotes); });
    Check(otherRefused == otherReferenceRefused && fixed == reference,
          "normalisation with other quotes equals the reference");
    ScanAll(text);
    ParseAll(text);
    return 0;
}
