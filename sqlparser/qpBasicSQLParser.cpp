#include "sqlparser/qpBasicSQLParser.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/core/SysUtils.h"

#if defined(__SANITIZE_ADDRESS__)
#define QP_SANITIZED_ADDRESS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QP_SANITIZED_ADDRESS 1
#endif
#endif
#ifndef QP_SANITIZED_ADDRESS
#define QP_SANITIZED_ADDRESS 0
#endif

using qp_detail::ScanState;

namespace {

// ---------------------------------------------------------------------------
// Scanner

enum class ScanMode { Parser, Tokens };

inline ushort At(const ScanState& s, int i)
{
    if (i < 0 || i >= s.Text.size())
        return 0;
    return s.Text.at(i).unicode();
}

constexpr bool IsAsciiLetter(ushort c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr bool IsDigit(ushort c)
{
    return c >= '0' && c <= '9';
}

inline bool IsSymbolStart(ushort c)
{
    return c == '$' || IsAsciiLetter(c) || c == '_' || (c >= 127 && c <= 255);
}

constexpr bool IsSymbolChar(ushort c)
{
    return c == '"' || c == '$' || IsDigit(c) || IsAsciiLetter(c) || c == '_' || (c >= 127 && c <= 255);
}

inline bool IsAlnum(ushort c)
{
    return c != 0 && QChar(c).isLetterOrNumber();
}

// IsSymbolChar for every character below 256 (none above is one).
constexpr auto kSymbolChars = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[size_t(c)] = IsSymbolChar(ushort(c));
    return table;
}();

void ScanSymbol(ScanState& s)
{
    // The same walk as At and IsSymbolChar character by character, straight
    // over the text: past its end At reads 0, which ends a symbol.
    int i = s.CurrentPos + 1;
    if (i >= 0) {
        const char16_t* d = reinterpret_cast<const char16_t*>(s.Text.constData());
        const int n = int(s.Text.size());
        while (i < n && d[i] < 256 && kSymbolChars[d[i]])
            ++i;
    }
    s.CurrentPos = i;
}

void ScanNumber(ScanState& s)
{
    ++s.CurrentPos;
    for (;;) {
        const ushort c = At(s, s.CurrentPos);
        if (c == '+' || c == '-' || c == '.' || IsDigit(c) || c == 'E' || c == 'e')
            ++s.CurrentPos;
        else
            break;
    }
}

void ScanLineComment(ScanState& s)
{
    s.CurrentPos += 2;
    for (;;) {
        const ushort c = At(s, s.CurrentPos);
        if (c == 0 || c == '\r' || c == '\n')
            break;
        ++s.CurrentPos;
    }
}

void ScanBlockComment(ScanState& s)
{
    s.CurrentPos += 2;
    for (;;) {
        const ushort c = At(s, s.CurrentPos);
        if (c == 0)
            break;
        if (c == '*' && At(s, s.CurrentPos + 1) == '/') {
            s.CurrentPos += 2;
            break;
        }
        ++s.CurrentPos;
    }
}

// Reads quoted text starting at the quote character c; the token text is
// what stands between the quotes.
TqpSQLToken ScanQuoted(ScanState& s, const TqpSQLQuoteInfoCollection* quotes, TqpSQLToken parameterKind)
{
    const QChar c = QChar(At(s, s.CurrentPos));
    s.StartQuote = c;
    const TqpSQLQuoteInfoItem* item = quotes ? quotes->FindStart(c) : nullptr;
    // A quoted parameter name may use a quote the collection does not list;
    // it then closes with the same character.
    TqpSQLQuoteInfoItem fallback;
    if (!item) {
        fallback.StartDelimitier = c;
        fallback.EndDelimitier = c;
        fallback.QuotedIdentifierType = c == QLatin1Char('\'') ? qtString : qtSymbol;
        item = &fallback;
    }
    if (item->QuotedIdentifierType == qtUnknown)
        throw Exception(QStringLiteral("The type of quote %1<text>%2 is unknown")
                            .arg(item->StartDelimitier, item->EndDelimitier));
    const ushort end = item->EndDelimitier.unicode();
    ++s.CurrentPos;
    s.TokenStart = s.CurrentPos;
    for (;;) {
        const ushort ch = At(s, s.CurrentPos);
        if (ch == 0 || ch == end)
            break;
        ++s.CurrentPos;
    }
    if (At(s, s.CurrentPos) == 0)
        throw Exception(QStringLiteral("No end quote (%1) found in SQL text for start quote (%2)")
                            .arg(item->EndDelimitier, item->StartDelimitier));
    s.EndQuote = item->EndDelimitier;
    s.TokenEnd = s.CurrentPos;
    ++s.CurrentPos;
    s.TokenQuoted = true;
    if (parameterKind == stParameter)
        return stParameter;
    return item->QuotedIdentifierType == qtString ? stString : stQuotedSymbol;
}

// Runs from the opening parenthesis through the one that closes it. Quoted
// text and comments are skipped, so that a parenthesis inside a literal or a
// comment neither opens nor closes anything; the token runs to the end of
// the text when nothing closes it.
void ScanSubSelect(ScanState& s, ScanMode mode, const TqpSQLQuoteInfoCollection* quotes)
{
    int depth = 0;
    for (;;) {
        const ushort c = At(s, s.CurrentPos);
        if (c == 0)
            return;
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
            if (depth <= 0) {
                ++s.CurrentPos;
                return;
            }
        } else if (c == '-' && At(s, s.CurrentPos + 1) == '-') {
            ScanLineComment(s);
            continue;
        } else if (c == '/' && At(s, s.CurrentPos + 1) == '*') {
            ScanBlockComment(s);
            continue;
        } else {
            ushort endQuote = 0;
            if (mode == ScanMode::Parser) {
                if (const TqpSQLQuoteInfoItem* item = quotes ? quotes->FindStart(QChar(c)) : nullptr)
                    endQuote = item->EndDelimitier.unicode();
            } else if (c == '\'' || c == '"') {
                endQuote = c;
            }
            if (endQuote) {
                ++s.CurrentPos;
                while (At(s, s.CurrentPos) != 0 && At(s, s.CurrentPos) != endQuote)
                    ++s.CurrentPos;
                if (At(s, s.CurrentPos) == 0)
                    return;
            }
        }
        ++s.CurrentPos;
    }
}

// The letters and digits next to position pos, skipping every other
// character: up to count of them before pos (nearest last) or after it.
// A short walk serves ordinary text; past that the index of the text's
// letters and digits answers, so that a long run of punctuation is not
// walked again for every one of its characters.
constexpr int kShortWalk = 64;

const std::vector<int>& AlnumIndex(ScanState& s)
{
    if (!s.AlnumIndexed) {
        s.AlnumPositions.clear();
        const int n = int(s.Text.size());
        for (int i = 0; i < n; ++i) {
            if (IsAlnum(s.Text.at(i).unicode()))
                s.AlnumPositions.push_back(i);
        }
        s.AlnumIndexed = true;
    }
    return s.AlnumPositions;
}

// A few letters and digits gathered by AlnumBefore or AlnumAfter, in the
// order of the text; no string is made for them.
struct AlnumWord {
    static constexpr int kMax = 8;
    char16_t chars[kMax];
    int size = 0;
    QStringView View() const { return QStringView(chars, size); }
};

template <int Count>
AlnumWord AlnumBefore(ScanState& s, int pos)
{
    static_assert(Count > 0 && Count <= AlnumWord::kMax);
    // Gathered nearest first, then turned round into text order.
    AlnumWord out;
    int i = pos - 1;
    for (int walked = 0; i >= 0 && out.size < Count && walked < kShortWalk; --i, ++walked) {
        const ushort c = At(s, i);
        if (IsAlnum(c))
            out.chars[out.size++] = c;
    }
    if (out.size < Count && i >= 0) {
        const std::vector<int>& index = AlnumIndex(s);
        auto it = std::lower_bound(index.begin(), index.end(), i + 1);
        while (out.size < Count && it != index.begin()) {
            --it;
            out.chars[out.size++] = At(s, *it);
        }
    }
    std::reverse(out.chars, out.chars + out.size);
    return out;
}

template <int Count>
AlnumWord AlnumAfter(ScanState& s, int pos)
{
    static_assert(Count > 0 && Count <= AlnumWord::kMax);
    AlnumWord out;
    const int n = int(s.Text.size());
    int i = pos + 1;
    for (int walked = 0; i < n && out.size < Count && walked < kShortWalk; ++i, ++walked) {
        const ushort c = At(s, i);
        if (IsAlnum(c))
            out.chars[out.size++] = c;
    }
    if (out.size == Count || i >= n)
        return out;
    const std::vector<int>& index = AlnumIndex(s);
    for (auto it = std::lower_bound(index.begin(), index.end(), i); it != index.end() && out.size < Count; ++it)
        out.chars[out.size++] = At(s, *it);
    return out;
}

TqpSQLToken ScanPunctuation(ScanState& s, ScanMode mode, const TqpSQLQuoteInfoCollection* quotes)
{
    const ushort c = At(s, s.CurrentPos);
    if (c == '(') {
        if (AlnumBefore<4>(s, s.CurrentPos).View().compare(QLatin1String("FROM"), Qt::CaseInsensitive) == 0) {
            ScanSubSelect(s, mode, quotes);
            return stFromSubSelect;
        }
        if (AlnumAfter<6>(s, s.CurrentPos).View().compare(QLatin1String("SELECT"), Qt::CaseInsensitive) == 0) {
            ScanSubSelect(s, mode, quotes);
            return stSubQuery;
        }
    }
    ++s.CurrentPos;
    switch (c) {
        case '(':
            return stLParen;
        case ')':
            return stRParen;
        case ',':
            return stComma;
        case '.':
            return stPeriod;
        default:
            return stEQ;
    }
}

TqpSQLToken ScanConditionEscape(ScanState& s)
{
    const AlnumWord word = AlnumAfter<2>(s, s.CurrentPos);
    const QStringView letters = word.View();
    const bool isIf = letters.compare(QLatin1String("IF"), Qt::CaseInsensitive) == 0;
    const bool isFi = letters.compare(QLatin1String("FI"), Qt::CaseInsensitive) == 0;
    if (!isIf && !isFi) {
        ++s.CurrentPos;
        return stOther;
    }
    // The brace and the two characters after it, then on to the closing
    // brace (or the end of the text when none follows).
    for (int i = 0; i < 3 && At(s, s.CurrentPos) != 0; ++i)
        ++s.CurrentPos;
    while (At(s, s.CurrentPos - 1) != '}' && At(s, s.CurrentPos) != 0)
        ++s.CurrentPos;
    return isIf ? stFiredacConditionStart : stFiredacConditionEnd;
}

// Token texts are copied into blocks of about this many characters (a text
// longer than that gets a block to itself).
constexpr qsizetype kTokenTextBlock = 4096;
constexpr qsizetype kTokenTextMinBlock = 512;

// A fresh block for the token texts, with room for a text of n characters
// and, where that is not too much, for those of the rest of the text.
[[gnu::noinline]] void NewTokenTextBlock(QString::DataPointer& block, qsizetype n, qsizetype rest)
{
    // The texts of the rest of Text, each with its zero, take at most twice
    // its length and one: every token but the last reads at least one
    // character.
    const qsizetype wanted = 2 * rest + 2;
    const qsizetype capacity = std::max(n + 1, std::min(std::max(wanted, kTokenTextMinBlock), kTokenTextBlock));
    auto allocated = QTypedArrayData<char16_t>::allocate(capacity);
    if (!allocated.first)
        throw std::bad_alloc();
    block = QString::DataPointer(allocated, 0);
}

// The current token's text, Text.mid(TokenStart, TokenEnd - TokenStart). A
// part of the text is copied into the shared block of token texts; an empty
// text, the whole text and bounds outside the text go through mid itself
// (which shares the whole text and reads such bounds its own way).
void SetTokenText(ScanState& s)
{
    const qsizetype start = s.TokenStart;
    const qsizetype n = qsizetype(s.TokenEnd) - start;
    const qsizetype total = s.Text.size();
    if (n <= 0 || start < 0 || n >= total || start + n > total) {
        s.TokenString = s.Text.mid(s.TokenStart, s.TokenEnd - s.TokenStart);
        return;
    }
    QString::DataPointer& block = s.TokenTexts;
#if !QP_SANITIZED_ADDRESS
    // No text refers to the block any more: its room is free again. (Under
    // AddressSanitizer every block is used once, so that a view kept on a
    // text that is gone still shows as a use after free.)
    if (block.d && !block.d->isShared())
        block.size = 0;
#endif
    if (!block.d || block.d->constAllocatedCapacity() - block.size < n + 1) [[unlikely]]
        NewTokenTextBlock(block, n, total - start);
    char16_t* text = block.ptr + block.size;
    std::memcpy(text, s.Text.constData() + start, size_t(n) * sizeof(char16_t));
    text[n] = u'\0';
    block.size += n + 1;
    QString::DataPointer shared(block);
    shared.ptr = text;
    shared.size = n;
    s.TokenString = QString(std::move(shared));
}

TqpSQLToken Scan(ScanState& s, ScanMode mode, const TqpSQLQuoteInfoCollection* quotes)
{
    if (s.Token == stEnd)
        Abort();
    s.TokenString.clear();
    s.TokenQuoted = false;
    s.StartQuote = QLatin1Char(' ');
    s.EndQuote = QLatin1Char(' ');
    s.CurrentPos = s.SourcePos;
    s.TokenStart = s.SourcePos;
    s.TokenEnd = -1;

    const ushort c = At(s, s.CurrentPos);
    const ushort next = At(s, s.CurrentPos + 1);
    TqpSQLToken kind = stOther;
    if (c == 0) {
        kind = stEnd;
    } else if (c <= 32) {
        while (At(s, s.CurrentPos) >= 1 && At(s, s.CurrentPos) <= 32)
            ++s.CurrentPos;
        kind = stDelimitier;
    } else if (IsSymbolStart(c)) {
        ScanSymbol(s);
        kind = stSymbol;
    } else if (c == '(' || c == ')' || c == ',' || c == '.' || c == '=') {
        kind = ScanPunctuation(s, mode, quotes);
    } else if (c == '-') {
        if (next == '-') {
            ScanLineComment(s);
            kind = stComment;
        } else if (mode == ScanMode::Parser) {
            ScanNumber(s);
            kind = stNumber;
        } else if (next == '*') {
            ScanBlockComment(s);
            kind = stComment;
        } else if (next == '/') {
            ScanLineComment(s);
            kind = stComment;
        } else {
            ++s.CurrentPos;
            kind = stOther;
        }
    } else if (c == '/') {
        if (next == '*') {
            ScanBlockComment(s);
            kind = stComment;
        } else if (next == '/') {
            ScanLineComment(s);
            kind = stComment;
        } else {
            ++s.CurrentPos;
            kind = stOther;
        }
    } else if (IsDigit(c)) {
        ScanNumber(s);
        kind = stNumber;
    } else if (c == ':' && mode == ScanMode::Parser) {
        if (next == ':') {
            ScanSymbol(s);
            kind = stSymbol;
        } else {
            ++s.CurrentPos;
            s.TokenStart = s.CurrentPos;
            const ushort n = At(s, s.CurrentPos);
            if (n <= 32 || n == ',')
                s.TokenEnd = s.CurrentPos;
            else if (n == '"' || n == '\'')
                ScanQuoted(s, quotes, stParameter);
            else
                ScanSymbol(s);
            kind = stParameter;
        }
    } else if (c == '{') {
        kind = ScanConditionEscape(s);
    } else if (mode == ScanMode::Parser && quotes && quotes->FindStart(QChar(c))) {
        kind = ScanQuoted(s, quotes, stOther);
    } else if (c == '#') {
        ScanSymbol(s);
        kind = stSymbol;
    } else {
        ++s.CurrentPos;
        kind = stOther;
    }

    s.Token = kind;
    s.SourcePos = s.CurrentPos;
    if (s.TokenEnd < 0)
        s.TokenEnd = s.CurrentPos;
    SetTokenText(s);
    return kind;
}

// ---------------------------------------------------------------------------
// Regular expressions

QRegularExpression MakeRegex(const QString& pattern, QRegularExpression::PatternOptions options)
{
    QRegularExpression re(pattern, options);
    if (!re.isValid())
        throw Exception(QStringLiteral("Invalid regular expression \"%1\": %2 at offset %3")
                            .arg(pattern, re.errorString())
                            .arg(re.patternErrorOffset()));
    return re;
}

constexpr auto kCaseless = QRegularExpression::CaseInsensitiveOption;
constexpr auto kMultiline = QRegularExpression::MultilineOption;
constexpr auto kDotAll = QRegularExpression::DotMatchesEverythingOption;

// Set while FixSQLtext works on a text it has found to be valid UTF-16:
// the regular expressions then skip checking the whole text again at every
// search, which costs more than most of the searches themselves.
thread_local bool t_subjectChecked = false;

QRegularExpression::MatchOptions SubjectOptions()
{
    return t_subjectChecked ? QRegularExpression::DontCheckSubjectStringMatchOption
                            : QRegularExpression::NoMatchOption;
}

class SubjectChecked {
public:
    explicit SubjectChecked(bool valid) : m_saved(t_subjectChecked) { t_subjectChecked = valid; }
    ~SubjectChecked() { t_subjectChecked = m_saved; }
    SubjectChecked(const SubjectChecked&) = delete;
    SubjectChecked& operator=(const SubjectChecked&) = delete;

private:
    bool m_saved;
};

// Replaces every match of re in value with what replace returns for it.
template <typename Fn>
QString ReplaceEach(const QString& value, const QRegularExpression& re, Fn replace)
{
    QString out;
    qsizetype last = 0;
    bool any = false;
    auto it = re.globalMatch(value, 0, QRegularExpression::NormalMatch, SubjectOptions());
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (!any) {
            out.reserve(value.size() + value.size() / 8);
            any = true;
        }
        out.append(QStringView(value).mid(last, m.capturedStart() - last));
        out.append(replace(m));
        last = m.capturedEnd();
    }
    if (!any)
        return value;
    out.append(QStringView(value).mid(last));
    return out;
}

// Expands "$1", "$2" ... in a replacement text.
QString Expand(const QString& replacement, const QRegularExpressionMatch& m)
{
    if (!replacement.contains(QLatin1Char('$')))
        return replacement;
    QString out;
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const QChar c = replacement.at(i);
        if (c == QLatin1Char('$') && i + 1 < replacement.size() && replacement.at(i + 1).isDigit()) {
            int group = 0;
            qsizetype j = i + 1;
            while (j < replacement.size() && replacement.at(j).isDigit() &&
                   group * 10 + replacement.at(j).digitValue() <= m.lastCapturedIndex()) {
                group = group * 10 + replacement.at(j).digitValue();
                ++j;
            }
            if (j == i + 1) {
                out.append(c);
                continue;
            }
            out.append(m.captured(group));
            i = j - 1;
        } else {
            out.append(c);
        }
    }
    return out;
}

QString ReplaceAll(const QString& value, const QRegularExpression& re, const QString& replacement)
{
    return ReplaceEach(value, re, [&](const QRegularExpressionMatch& m) { return Expand(replacement, m); });
}

// ---------------------------------------------------------------------------
// Protection of quoted text and comments
//
// Before the rules run, every comment and the inside of every quoted text is
// replaced by a placeholder: a marker character followed by two digits, all
// from Unicode's private use area. The rules see placeholders as visible,
// non-word characters, so no rule can change what they stand for, and "--"
// inside a literal is never taken for a comment. A private-use character
// that the SQL itself holds is protected the same way.

constexpr ushort kMarkLineComment = 0xE000;
constexpr ushort kMarkBlockComment = 0xE001;
constexpr ushort kMarkQuoted = 0xE002;
constexpr ushort kMarkVerbatim = 0xE003;
constexpr ushort kDigitBase = 0xE100;
constexpr int kDigitRadix = 4096;

inline bool IsMarker(ushort c)
{
    return c >= kMarkLineComment && c <= kMarkVerbatim;
}

inline bool IsPlaceholderDigit(ushort c)
{
    return c >= kDigitBase && c < kDigitBase + kDigitRadix;
}

inline bool IsPrivateUse(ushort c)
{
    return c >= 0xE000 && c <= 0xF8FF;
}

const QString kLineCommentPunctuation = QStringLiteral(".,()[]{}=<>");

// The first position from `from` on whose character passes `one`, n when
// there is none. `lanes` is the same test on eight characters at a time,
// giving all ones in the lanes that pass; sixteen characters are looked at
// a turn, their two tests packed into one mask.
template <typename Lanes, typename One>
inline size_t FindWhere(const char16_t* d, size_t n, size_t from, Lanes lanes, One one)
{
    size_t i = from;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 8));
        const int m = _mm_movemask_epi8(_mm_packs_epi16(lanes(a), lanes(b)));
        if (m)
            return i + size_t(__builtin_ctz(unsigned(m)));
    }
    for (; i + 8 <= n; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const int m = _mm_movemask_epi8(lanes(x));
        if (m)
            return i + size_t(__builtin_ctz(unsigned(m)) >> 1);
    }
#else
    (void)lanes;
#endif
    for (; i < n; ++i) {
        if (one(d[i]))
            return i;
    }
    return n;
}

#if defined(__SSE2__)
// The lanes of x that hold white space (up to code 32).
inline __m128i WhiteLanes(__m128i x)
{
    return _mm_cmpeq_epi16(_mm_subs_epu16(x, _mm_set1_epi16(32)), _mm_setzero_si128());
}

// The sixteen places from p as bits, set where a lane passes `lanes`.
template <typename Lanes>
inline uint64_t Bits16(const char16_t* p, Lanes lanes)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    return uint64_t(unsigned(_mm_movemask_epi8(_mm_packs_epi16(lanes(a), lanes(b)))));
}
#endif

// The first position from i on that is not printable ASCII, or holds "-",
// "/" or one of the quotes (when it is, the scan stops short of the end).
inline qsizetype SkipOrdinary(const char16_t* d, qsizetype n, qsizetype i, const char16_t (&quotes)[3])
{
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi16(31);
    const __m128i high = _mm_set1_epi16(126);
    const __m128i zero = _mm_setzero_si128();
    const __m128i minus = _mm_set1_epi16('-');
    const __m128i slash = _mm_set1_epi16('/');
    const __m128i q0 = _mm_set1_epi16(short(quotes[0]));
    const __m128i q1 = _mm_set1_epi16(short(quotes[1]));
    const __m128i q2 = _mm_set1_epi16(short(quotes[2]));
    for (; i + 8 <= n; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        // Below 32, or above 126 (unsigned): saturating subtraction.
        __m128i m =
            _mm_or_si128(_mm_cmpeq_epi16(_mm_subs_epu16(x, low), zero),
                         _mm_xor_si128(_mm_cmpeq_epi16(_mm_subs_epu16(x, high), zero), _mm_set1_epi16(-1)));
        m = _mm_or_si128(m, _mm_or_si128(_mm_cmpeq_epi16(x, minus), _mm_cmpeq_epi16(x, slash)));
        m = _mm_or_si128(m, _mm_or_si128(_mm_cmpeq_epi16(x, q0),
                                         _mm_or_si128(_mm_cmpeq_epi16(x, q1), _mm_cmpeq_epi16(x, q2))));
        const int bits = _mm_movemask_epi8(m);
        if (bits)
            return i + (__builtin_ctz(unsigned(bits)) >> 1);
    }
#else
    (void)d;
    (void)n;
    (void)quotes;
#endif
    return i;
}

class MaskedSql {
public:
    MaskedSql(const QString& text, const TqpSQLQuoteInfoCollection* quotes) : m_text(text)
    {
        // The quote that each ASCII character opens (the first listed wins,
        // as with FindStart); other characters are looked up in the list.
        char16_t asciiEnd[128] = {};
        bool asciiStart[128] = {};
        bool otherStarts = false;
        if (quotes) {
            for (int k = quotes->Count() - 1; k >= 0; --k) {
                const TqpSQLQuoteInfoItem* item = quotes->GetItem(k);
                const ushort start = item->StartDelimitier.unicode();
                if (start < 128) {
                    asciiStart[start] = true;
                    asciiEnd[start] = item->EndDelimitier.unicode();
                } else {
                    otherStarts = true;
                }
            }
        }
        const char16_t* d = reinterpret_cast<const char16_t*>(text.utf16());
        const qsizetype n = text.size();
        m_masked.reserve(n);
        qsizetype i = 0;
        qsizetype copied = 0;
        auto flush = [&](qsizetype upTo) {
            if (upTo > copied)
                m_masked.append(QStringView(d + copied, upTo - copied));
        };
        auto plainChar = [](char16_t c) {
            return c < 128 ? (c >= 32 ? c != 127 : (c == '\t' || c == '\n' || c == '\r')) : IsPrivateUse(c);
        };
        // Up to three ASCII quotes are looked for eight characters at a time.
        char16_t asciiQuotes[3] = {u'-', u'-', u'-'};
        int quoteCount = 0;
        for (char16_t q = 0; q < 128; ++q) {
            if (asciiStart[q] && quoteCount++ < 3)
                asciiQuotes[quoteCount - 1] = q;
        }
        while (i < n) {
            if (quoteCount <= 3)
                i = SkipOrdinary(d, n, i, asciiQuotes);
            if (i >= n)
                break;
            const char16_t c = d[i];
            if (!plainChar(c))
                m_plain = false;
            const TqpSQLQuoteInfoItem* other = nullptr;
            if (c < 128) {
                if (c != '-' && c != '/' && !asciiStart[c]) {
                    ++i;
                    continue;
                }
            } else {
                other = otherStarts ? quotes->FindStart(QChar(c)) : nullptr;
                if (!other && !IsPrivateUse(c)) {
                    ++i;
                    continue;
                }
            }
            const char16_t next = i + 1 < n ? d[i + 1] : 0;
            if (c == '-' && next == '-') {
                flush(i);
                qsizetype j = i + 2;
                bool punctuation = false;
                while (j < n && d[j] != '\r' && d[j] != '\n') {
                    punctuation =
                        punctuation || (d[j] < 128 && kLineCommentPunctuation.contains(QChar(d[j])));
                    ++j;
                }
                if (punctuation) {
                    // Punctuation in a line comment is neutralised, from the
                    // hyphens on; the code before them is left alone.
                    QString comment = text.mid(i, j - i);
                    comment.removeIf([](QChar ch) { return kLineCommentPunctuation.contains(ch); });
                    AddPlaceholder(kMarkLineComment, -1 - qsizetype(m_edited.size()), 0);
                    m_edited.push_back(std::move(comment));
                } else {
                    AddPlaceholder(kMarkLineComment, i, j - i);
                }
                i = copied = j;
            } else if (c == '/' && next == '*') {
                flush(i);
                qsizetype j = text.indexOf(QLatin1String("*/"), i + 2);
                j = j < 0 ? n : j + 2;
                AddPlaceholder(kMarkBlockComment, i, j - i);
                i = copied = j;
            } else if ((c < 128 && asciiStart[c]) || other) {
                const char16_t endQuote = other ? other->EndDelimitier.unicode() : asciiEnd[c];
                flush(i + 1);
                qsizetype j = QStringView(d, n).indexOf(QChar(endQuote), i + 1);
                const bool closed = j >= 0;
                if (!closed)
                    j = n;
                if (j > i + 1)
                    AddPlaceholder(kMarkQuoted, i + 1, j - i - 1);
                if (closed) {
                    m_masked.append(QChar(d[j]));
                    if (!plainChar(d[j]))
                        m_plain = false;
                }
                i = copied = closed ? j + 1 : n;
            } else if (IsPrivateUse(c)) {
                flush(i);
                AddPlaceholder(kMarkVerbatim, i, 1);
                i = copied = i + 1;
            } else {
                ++i;
            }
        }
        flush(n);
    }

    QString& Text() { return m_masked; }

    // True when the masked text holds nothing but printable ASCII, tabs,
    // line breaks and placeholders.
    bool Plain() const { return m_plain; }

    QString Unmask(QStringView masked) const
    {
        QString out;
        out.reserve(masked.size() + masked.size() / 2);
        const qsizetype n = masked.size();
        qsizetype copied = 0;
        const char16_t* d = masked.utf16();
#if defined(__SSE2__)
        // From kMarkLineComment on: what is left after taking one less away.
        const __m128i below = _mm_set1_epi16(short(kMarkLineComment - 1));
        const __m128i zero = _mm_setzero_si128();
        const __m128i ones = _mm_set1_epi16(-1);
        auto lanes = [&](__m128i x) {
            return _mm_xor_si128(_mm_cmpeq_epi16(_mm_subs_epu16(x, below), zero), ones);
        };
#else
        auto lanes = 0;
#endif
        auto marked = [](char16_t x) { return x >= kMarkLineComment; };
        for (qsizetype i = qsizetype(FindWhere(d, size_t(n), 0, lanes, marked)); i < n;
             i = qsizetype(FindWhere(d, size_t(n), size_t(i + 1), lanes, marked))) {
            const ushort c = d[i];
            if (IsMarker(c) && i + 2 < n && IsPlaceholderDigit(masked.at(i + 1).unicode()) &&
                IsPlaceholderDigit(masked.at(i + 2).unicode())) {
                out.append(masked.mid(copied, i - copied));
                const int index = (masked.at(i + 1).unicode() - kDigitBase) * kDigitRadix +
                                  (masked.at(i + 2).unicode() - kDigitBase);
                const Segment& segment = m_segments.at(size_t(index));
                if (segment.start < 0)
                    out.append(m_edited.at(size_t(-1 - segment.start)));
                else
                    out.append(QStringView(m_text).mid(segment.start, segment.length));
                i += 2;
                copied = i + 1;
            }
        }
        out.append(masked.mid(copied));
        return out;
    }

private:
    // Where the text a placeholder stands for lies in the original text; a
    // negative start -1-k names the k-th edited text instead.
    struct Segment {
        qsizetype start;
        qsizetype length;
    };

    void AddPlaceholder(ushort marker, qsizetype start, qsizetype length)
    {
        const int index = int(m_segments.size());
        if (index >= kDigitRadix * kDigitRadix)
            throw Exception(QStringLiteral("SQL text has too many comments and literals to normalise"));
        m_segments.push_back({start, length});
        const QChar placeholder[3] = {QChar(marker), QChar(ushort(kDigitBase + index / kDigitRadix)),
                                      QChar(ushort(kDigitBase + index % kDigitRadix))};
        m_masked.append(placeholder, 3);
    }

    QString m_text;
    QString m_masked;
    std::vector<Segment> m_segments;
    std::vector<QString> m_edited;
    bool m_plain = true;
};

// True when the placeholder of a comment ends just before position i.
bool CommentEndsAt(const QString& text, qsizetype i)
{
    if (i < 3)
        return false;
    const ushort marker = text.at(i - 3).unicode();
    return (marker == kMarkLineComment || marker == kMarkBlockComment) &&
           IsPlaceholderDigit(text.at(i - 2).unicode()) && IsPlaceholderDigit(text.at(i - 1).unicode());
}

// Case folding with the ASCII letters done in line.
inline QChar FoldCase(QChar c)
{
    const ushort u = c.unicode();
    if (u < 128)
        return QChar(ushort(u >= 'A' && u <= 'Z' ? u + 32 : u));
    return c.toCaseFolded();
}

inline bool IsHorizontal(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

inline bool IsLineBreak(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// Characters that make a multi-character operator with an adjacent "=".
const QString kOperatorBeforeEq = QStringLiteral("<>!:=~@#%^&|`?+-*/");
const QString kOperatorAfterEq = QStringLiteral("<>=~!@#%^&|`?*/");

// Brackets every CASE ... END (matched by nesting, whole words only) that a
// "(" and a ")" do not already enclose: " (" goes before CASE and ") " after
// END, so both parentheses are added or neither is.
QString BracketCaseExpressions(const QString& text)
{
    static const QRegularExpression words(QStringLiteral("\\b(case|end)\\b"), kCaseless);
    struct Insertion {
        qsizetype pos;
        QString text;
    };
    std::vector<Insertion> insertions;
    std::vector<qsizetype> open;
    auto it = words.globalMatch(text, 0, QRegularExpression::NormalMatch, SubjectOptions());
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1).compare(QLatin1String("case"), Qt::CaseInsensitive) == 0) {
            open.push_back(m.capturedStart());
            continue;
        }
        if (open.empty())
            continue;
        const qsizetype caseStart = open.back();
        open.pop_back();
        const qsizetype endEnd = m.capturedEnd();
        qsizetype before = caseStart - 1;
        while (before >= 0 && text.at(before).isSpace())
            --before;
        qsizetype after = endEnd;
        while (after < text.size() && text.at(after).isSpace())
            ++after;
        const bool enclosed = before >= 0 && text.at(before) == QLatin1Char('(') && after < text.size() &&
                              text.at(after) == QLatin1Char(')');
        if (!enclosed) {
            insertions.push_back({caseStart, QStringLiteral(" (")});
            insertions.push_back({endEnd, QStringLiteral(") ")});
        }
    }
    if (insertions.empty())
        return text;
    std::sort(insertions.begin(), insertions.end(),
              [](const Insertion& a, const Insertion& b) { return a.pos < b.pos; });
    QString out;
    out.reserve(text.size() + qsizetype(insertions.size()) * 2);
    qsizetype last = 0;
    for (const Insertion& ins : insertions) {
        out.append(QStringView(text).mid(last, ins.pos - last));
        out.append(ins.text);
        last = ins.pos;
    }
    out.append(QStringView(text).mid(last));
    return out;
}

// The character classes of the regular expressions above, which run without
// Unicode properties: \s is ASCII white space (VT included), \w an ASCII
// letter, digit or underscore, and \h every horizontal space of Unicode.
inline bool IsRegexSpace(ushort c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

inline bool IsRegexWord(ushort c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

inline bool IsRegexHorizontal(ushort c)
{
    return c == ' ' || c == '\t' || c == 0xA0 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// One left-to-right pass in the manner of a global regex replacement: at
// each position rule(t, i, out) either appends the replacement of a match
// starting there and returns the position after it, or returns -1.
// A rule whose matches all hold a trigger character at a fixed offset from
// their start is only tried where that character is.
template <typename Rule>
QString Rewrite(const QString& t, Rule rule, char16_t trigger = 0, qsizetype offset = 0)
{
    const qsizetype n = t.size();
    const QChar* d = t.constData();
    QString out;
    bool any = false;
    qsizetype copied = 0;
    for (qsizetype i = 0; i < n;) {
        if (trigger) {
            const qsizetype p = QStringView(d, n).indexOf(QChar(trigger), i + offset);
            if (p < 0)
                break;
            i = p - offset;
        }
        // A match appends its replacement; the text before it since the
        // last match is put in front of that short replacement afterwards.
        const qsizetype before = out.size();
        const qsizetype end = rule(d, n, i, out);
        if (end < 0) {
            ++i;
            continue;
        }
        if (!any) {
            any = true;
            QString replacement = out;
            out.reserve(n + n / 8 + 16);
            out.resize(0);
            out.append(d, i);
            out.append(replacement);
        } else if (i > copied) {
            out.insert(before, d + copied, i - copied);
        }
        copied = end;
        i = end;
    }
    if (!any)
        return t;
    out.append(d + copied, n - copied);
    return out;
}

// The spacing rules of ApplySpacingRules written out by hand, for text
// known to be valid UTF-16; every rule has the effect of its expression.
QString ApplySpacingRulesDirect(QString t)
{
    // (\s+)(,) -> "," unless the blanks hold a line break and end a comment.
    {
        const QString& src = t;
        t = Rewrite(src, [&src](const QChar* d, qsizetype n, qsizetype i, QString& out) -> qsizetype {
            if (!IsRegexSpace(d[i].unicode()) || (i > 0 && IsRegexSpace(d[i - 1].unicode())))
                return -1;
            qsizetype j = i;
            bool lineBreak = false;
            while (j < n && IsRegexSpace(d[j].unicode())) {
                lineBreak = lineBreak || d[j] == QLatin1Char('\r') || d[j] == QLatin1Char('\n');
                ++j;
            }
            if (j >= n || d[j] != QLatin1Char(','))
                return -1;
            if (lineBreak && CommentEndsAt(src, i))
                out.append(d + i, j + 1 - i);
            else
                out.append(QLatin1Char(','));
            return j + 1;
        });
    }
    // (,)\h{2,}(\S) -> "$1 $2"
    t = Rewrite(
        t,
        [](const QChar* d, qsizetype n, qsizetype i, QString& out) -> qsizetype {
            if (d[i] != QLatin1Char(','))
                return -1;
            qsizetype j = i + 1;
            while (j < n && IsRegexHorizontal(d[j].unicode()))
                ++j;
            // The blanks run to j; \S may also be the last of them when that
            // one is no ASCII space.
            qsizetype last = -1;
            if (j < n && !IsRegexSpace(d[j].unicode()) && j - (i + 1) >= 2) {
                last = j;
            } else {
                for (qsizetype p = j - 1; p >= i + 3 && last < 0; --p) {
                    if (!IsRegexSpace(d[p].unicode()))
                        last = p;
                }
            }
            if (last < 0)
                return -1;
            out.append(QLatin1Char(','));
            out.append(QLatin1Char(' '));
            qsizetype end = last + 1;
            if (d[last].isHighSurrogate() && end < n && d[end].isLowSurrogate())
                ++end;
            out.append(d + last, end - last);
            return end;
        },
        u',');
    // A character and its follower, with a blank put between them.
    auto spaceAfter = [](auto isFirst) {
        return [isFirst](const QChar* d, qsizetype n, qsizetype i, QString& out) -> qsizetype {
            const qsizetype len = isFirst(d, n, i);
            if (len == 0 || i + len >= n || IsRegexSpace(d[i + len].unicode()))
                return -1;
            out.append(d + i, len);
            out.append(QLatin1Char(' '));
            qsizetype end = i + len + 1;
            if (d[end - 1].isHighSurrogate() && end < n && d[end].isLowSurrogate())
                ++end;
            out.append(d + i + len, end - i - len);
            return end;
        };
    };
    auto one = [](char c) {
        return [c](const QChar* d, qsizetype, qsizetype i) -> qsizetype {
            return d[i] == QLatin1Char(c) ? 1 : 0;
        };
    };
    auto notEqualSign = [](const QChar* d, qsizetype n, qsizetype i) -> qsizetype {
        return i + 1 < n && d[i] == QLatin1Char('<') && d[i + 1] == QLatin1Char('>') ? 2 : 0;
    };
    // (,)(\S) -> "$1 $2"
    t = Rewrite(t, spaceAfter(one(',')), u',');
    // (=)(\S), unless the follower makes an operator with it.
    t = Rewrite(
        t,
        [](const QChar* d, qsizetype n, qsizetype i, QString& out) -> qsizetype {
            if (d[i] != QLatin1Char('=') || i + 1 >= n || IsRegexSpace(d[i + 1].unicode()))
                return -1;
            qsizetype end = i + 2;
            if (d[i + 1].isHighSurrogate() && end < n && d[end].isLowSurrogate())
                ++end;
            out.append(QLatin1Char('='));
            if (!(end == i + 2 && kOperatorAfterEq.contains(d[i + 1])))
                out.append(QLatin1Char(' '));
            out.append(d + i + 1, end - i - 1);
            return end;
        },
        u'=');
    // A visible character and its follower put apart by a blank.
    auto spaceBefore = [](auto isSecond) {
        return [isSecond](const QChar* d, qsizetype n, qsizetype i, QString& out) -> qsizetype {
            if (IsRegexSpace(d[i].unicode()))
                return -1;
            // \S takes a whole surrogate pair.
            qsizetype first = 1;
            if (d[i].isHighSurrogate() && i + 1 < n && d[i + 1].isLowSurrogate())
                first = 2;
            const qsizetype len = i + first < n ? isSecond(d, n, i + first) : 0;
            if (len == 0)
                return -1;
            out.append(d + i, first);
            out.append(QLatin1Char(' '));
            out.append(d + i + first, len);
            return i + first + len;
        };
    };
    // (\S)(=), unless the character before makes an operator with it.
    t = Rewrite(
        t,
        [](const QChar* d, qsizetype n, qsizetype i, QString& out) -> qsizetype {
            if (IsRegexSpace(d[i].unicode()))
                return -1;
            qsizetype first = 1;
            if (d[i].isHighSurrogate() && i + 1 < n && d[i + 1].isLowSurrogate())
                first = 2;
            if (i + first >= n || d[i + first] != QLatin1Char('='))
                return -1;
            out.append(d + i, first);
            if (!(first == 1 && kOperatorBeforeEq.contains(d[i])))
                out.append(QLatin1Char(' '));
            out.append(QLatin1Char('='));
            return i + first + 1;
        },
        u'=', 1);
    t = Rewrite(t, spaceAfter(notEqualSign), u'<');
    t = Rewrite(t, spaceBefore(notEqualSign), u'<', 1);
    t = Rewrite(t, spaceBefore(one('{')), u'{', 1);
    t = Rewrite(t, spaceAfter(one('}')), u'}');
    // (\()\h+ -> "("
    t = Rewrite(
        t,
        [](const QChar* d, qsizetype n, qsizetype i, QString& out) -> qsizetype {
            if (d[i] != QLatin1Char('(') || i + 1 >= n || !IsRegexHorizontal(d[i + 1].unicode()))
                return -1;
            qsizetype j = i + 1;
            while (j < n && IsRegexHorizontal(d[j].unicode()))
                ++j;
            out.append(QLatin1Char('('));
            return j;
        },
        u'(');
    // \h+(\)) -> ")"
    t = Rewrite(t, [](const QChar* d, qsizetype n, qsizetype i, QString& out) -> qsizetype {
        if (!IsRegexHorizontal(d[i].unicode()) || (i > 0 && IsRegexHorizontal(d[i - 1].unicode())))
            return -1;
        qsizetype j = i;
        while (j < n && IsRegexHorizontal(d[j].unicode()))
            ++j;
        if (j >= n || d[j] != QLatin1Char(')'))
            return -1;
        out.append(QLatin1Char(')'));
        return j + 1;
    });
    t = Rewrite(t, spaceAfter(one(')')), u')');
    // (\w+)\s*(\.)\s*(?=\w) -> "$1$2"
    t = Rewrite(t, [](const QChar* d, qsizetype n, qsizetype i, QString& out) -> qsizetype {
        if (!IsRegexWord(d[i].unicode()) || (i > 0 && IsRegexWord(d[i - 1].unicode())))
            return -1;
        qsizetype j = i;
        while (j < n && IsRegexWord(d[j].unicode()))
            ++j;
        qsizetype k = j;
        while (k < n && IsRegexSpace(d[k].unicode()))
            ++k;
        if (k >= n || d[k] != QLatin1Char('.'))
            return -1;
        qsizetype m = k + 1;
        while (m < n && IsRegexSpace(d[m].unicode()))
            ++m;
        if (m >= n || !IsRegexWord(d[m].unicode()))
            return -1;
        out.append(d + i, j - i);
        out.append(QLatin1Char('.'));
        return m;
    });
    return t;
}

// The spacing rules, in their order, on text whose comments and literals are
// placeholders.
QString ApplySpacingRules(QString t)
{
    if (t_subjectChecked)
        return ApplySpacingRulesDirect(std::move(t));
    // No white space before a comma, unless that white space ends a comment
    // line: the comma would become part of the comment.
    static const QRegularExpression r1(QStringLiteral("(\\s+)(\\,)"));
    t = ReplaceEach(t, r1, [&](const QRegularExpressionMatch& m) {
        const QString ws = m.captured(1);
        if ((ws.contains(QLatin1Char('\n')) || ws.contains(QLatin1Char('\r'))) &&
            CommentEndsAt(t, m.capturedStart()))
            return m.captured(0);
        return m.captured(2);
    });
    static const QRegularExpression r2(QStringLiteral("(\\,)\\h{2,}(\\S)"));
    t = ReplaceAll(t, r2, QStringLiteral("$1 $2"));
    static const QRegularExpression r3(QStringLiteral("(\\,)(\\S)"));
    t = ReplaceAll(t, r3, QStringLiteral("$1 $2"));
    // A blank after and before "=", but an "=" that belongs to an operator
    // such as >=, <=, !=, := or => stays joined to it.
    static const QRegularExpression r4(QStringLiteral("(\\=)(\\S)"));
    t = ReplaceEach(t, r4, [](const QRegularExpressionMatch& m) {
        if (kOperatorAfterEq.contains(m.captured(2)))
            return m.captured(0);
        return m.captured(1) + QLatin1Char(' ') + m.captured(2);
    });
    static const QRegularExpression r5(QStringLiteral("(\\S)(\\=)"));
    t = ReplaceEach(t, r5, [](const QRegularExpressionMatch& m) {
        if (kOperatorBeforeEq.contains(m.captured(1)))
            return m.captured(0);
        return m.captured(1) + QLatin1Char(' ') + m.captured(2);
    });
    static const QRegularExpression r6(QStringLiteral("(\\<\\>)(\\S)"));
    t = ReplaceAll(t, r6, QStringLiteral("$1 $2"));
    static const QRegularExpression r7(QStringLiteral("(\\S)(\\<\\>)"));
    t = ReplaceAll(t, r7, QStringLiteral("$1 $2"));
    static const QRegularExpression r8(QStringLiteral("(\\S)(\\{)"));
    t = ReplaceAll(t, r8, QStringLiteral("$1 $2"));
    static const QRegularExpression r9(QStringLiteral("(\\})(\\S)"));
    t = ReplaceAll(t, r9, QStringLiteral("$1 $2"));
    // Blanks just inside parentheses go; a line break stays, so that no line
    // is joined to a comment and CR LF is never split.
    static const QRegularExpression r10(QStringLiteral("(\\()\\h+"));
    t = ReplaceAll(t, r10, QStringLiteral("$1"));
    static const QRegularExpression r11(QStringLiteral("\\h+(\\))"));
    t = ReplaceAll(t, r11, QStringLiteral("$1"));
    static const QRegularExpression r12(QStringLiteral("(\\))(\\S)"));
    t = ReplaceAll(t, r12, QStringLiteral("$1 $2"));
    // No white space around a dot between two words; the word after the dot
    // is only looked at, so that a chain a . b . c is joined in one go.
    static const QRegularExpression r13(QStringLiteral("(\\w+)\\s*(\\.)\\s*(?=\\w)"));
    t = ReplaceAll(t, r13, QStringLiteral("$1$2"));
    return t;
}

QString NormaliseLineBreaks(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            out.append(QLatin1String("\r\n"));
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            out.append(QLatin1String("\r\n"));
        } else {
            out.append(c);
        }
    }
    return out;
}

const char* const kLineBreakKeywords[] = {"FROM",  "INNER", "LEFT",  "RIGHT",
                                          "WHERE", "ORDER", "GROUP", "HAVING"};

// One pass of the normalisation over placeholder text.
QString NormalisationPass(const QString& masked)
{
    QString t = Trim(NormaliseLineBreaks(masked));
    // A line break before every run of three or more white-space characters
    // that follows a visible character.
    static const QRegularExpression longRun(QStringLiteral("(\\S)(\\s{3,})"));
    if (t_subjectChecked) {
        t = Rewrite(t, [](const QChar* d, qsizetype n, qsizetype i, QString& out) -> qsizetype {
            if (IsRegexSpace(d[i].unicode()))
                return -1;
            qsizetype first = 1;
            if (d[i].isHighSurrogate() && i + 1 < n && d[i + 1].isLowSurrogate())
                first = 2;
            qsizetype j = i + first;
            while (j < n && IsRegexSpace(d[j].unicode()))
                ++j;
            if (j - (i + first) < 3)
                return -1;
            out.append(d + i, first);
            out.append(QLatin1String("\r\n"));
            out.append(d + i + first, j - i - first);
            return j;
        });
    } else {
        t = ReplaceAll(t, longRun, QStringLiteral("$1\r\n$2"));
    }
    for (const char* keyword : kLineBreakKeywords)
        t = TqpBasicSQLParser::AgregarSaltoLineaEnToken(t, QString::fromLatin1(keyword));
    t = BracketCaseExpressions(t);
    t = TqpBasicSQLParser::LimpiarSaltosDeLineaContinuos(t);
    t = ApplySpacingRules(t);
    t = TqpBasicSQLParser::LimpiarSaltosDeLineaContinuos(t);
    t = TqpBasicSQLParser::LimpiarSaltoDeLineaInicioFinal(t);
    return TqpBasicSQLParser::IdentificadoresEnMayusculas(t);
}

// ---------------------------------------------------------------------------
// The normalisation for plain texts
//
// Nearly every text, once masked, holds nothing but printable ASCII, tabs,
// line breaks and placeholders. On that alphabet white space (\s, isSpace,
// what Trim removes) is exactly the characters up to code 32, the horizontal
// blanks are space and tab, a word character is an ASCII letter, digit or
// underscore, and case-insensitive matching is ASCII only. There every rule
// of NormalisationPass becomes a plain scan over a buffer reused from call
// to call, with the same effect as the rule itself; every other text takes
// the general route above.
namespace plain {

using Text = std::u16string;

// Scratch lists reused from call to call.
thread_local std::vector<size_t> t_hits;
thread_local std::vector<size_t> t_open;

inline bool IsWhite(char16_t c)
{
    return c <= 32;
}

inline bool IsBlank(char16_t c)
{
    return c == ' ' || c == '\t';
}

inline bool IsWord(char16_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Case-insensitive comparison with a lower-case ASCII word.
inline bool SameWord(const char16_t* d, const char* lower, size_t len)
{
    for (size_t k = 0; k < len; ++k) {
        const char16_t c = d[k];
        if ((c >= 'A' && c <= 'Z' ? c + 32 : c) != char16_t(lower[k]))
            return false;
    }
    return true;
}

// The first position from `from` on that holds c (or either of c and its
// other case when both is set), n when there is none.
inline size_t Find(const char16_t* d, size_t n, size_t from, char16_t c, bool bothCases = false)
{
    const char16_t mask = bothCases ? 0x20 : 0;
    const char16_t want = char16_t(c | mask);
#if defined(__SSE2__)
    const __m128i vmask = _mm_set1_epi16(short(mask));
    const __m128i vwant = _mm_set1_epi16(short(want));
    auto lanes = [&](__m128i x) { return _mm_cmpeq_epi16(_mm_or_si128(x, vmask), vwant); };
#else
    auto lanes = 0;
#endif
    return FindWhere(d, n, from, lanes, [&](char16_t x) { return char16_t(x | mask) == want; });
}

// The first CR or LF from `from` on, n when there is none.
inline size_t FindBreak(const char16_t* d, size_t n, size_t from)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi16(short('\r'));
    const __m128i lf = _mm_set1_epi16(short('\n'));
    auto lanes = [&](__m128i x) { return _mm_or_si128(_mm_cmpeq_epi16(x, cr), _mm_cmpeq_epi16(x, lf)); };
#else
    auto lanes = 0;
#endif
    return FindWhere(d, n, from, lanes, [](char16_t x) { return x == u'\r' || x == u'\n'; });
}

// The first start of a run of three or more white-space characters from
// `from` (at least 1) on, that follows a visible character and does not
// start with a CR; n when there is none.
inline size_t FindLongRun(const char16_t* d, size_t n, size_t from)
{
    auto found = [&](size_t i) {
        return !IsWhite(d[i - 1]) && d[i] != u'\r' && IsWhite(d[i]) && IsWhite(d[i + 1]) && IsWhite(d[i + 2]);
    };
    size_t i = from;
#if defined(__SSE2__)
    // Sixty-four places from i - 1 on as bits, white space set: the runs
    // starting at i to i + 60 are read off them, with what comes before and
    // after each start.
    auto white = [](const char16_t* p) { return Bits16(p, WhiteLanes); };
    for (; i + 63 <= n; i += 61) {
        const char16_t* p = d + i - 1;
        const uint64_t w = white(p) | white(p + 16) << 16 | white(p + 32) << 32 | white(p + 48) << 48;
        uint64_t starts = w & (w >> 1) & (w >> 2) & ~(w << 1) & 0x3FFFFFFFFFFFFFFEull;
        for (; starts; starts &= starts - 1) {
            const size_t at = i - 1 + size_t(__builtin_ctzll(starts));
            if (d[at] != u'\r')
                return at;
        }
    }
#endif
    for (; i + 2 < n; ++i) {
        if (found(i))
            return i;
    }
    return n;
}

// Bit k set when d[from + k] is a word character, for up to 64 places.
inline uint64_t WordBits(const char16_t* d, size_t n, size_t from)
{
    const size_t len = std::min<size_t>(64, n - from);
    uint64_t bits = 0;
    size_t k = 0;
#if defined(__SSE2__)
    // Compared as signed: placeholders, from 0xE000 on, are below them all.
    const __m128i fold = _mm_set1_epi16(0x20);
    const __m128i beforeA = _mm_set1_epi16('a' - 1);
    const __m128i afterZ = _mm_set1_epi16('z' + 1);
    const __m128i before0 = _mm_set1_epi16('0' - 1);
    const __m128i after9 = _mm_set1_epi16('9' + 1);
    const __m128i underscore = _mm_set1_epi16('_');
    auto word = [&](const char16_t* p) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i lower = _mm_or_si128(x, fold);
        const __m128i letter = _mm_and_si128(_mm_cmpgt_epi16(lower, beforeA), _mm_cmplt_epi16(lower, afterZ));
        const __m128i digit = _mm_and_si128(_mm_cmpgt_epi16(x, before0), _mm_cmplt_epi16(x, after9));
        return _mm_or_si128(_mm_or_si128(letter, digit), _mm_cmpeq_epi16(x, underscore));
    };
    for (; k + 16 <= len; k += 16) {
        const __m128i both = _mm_packs_epi16(word(d + from + k), word(d + from + k + 8));
        bits |= uint64_t(unsigned(_mm_movemask_epi8(both))) << k;
    }
#endif
    for (; k < len; ++k) {
        if (IsWord(d[from + k]))
            bits |= uint64_t(1) << k;
    }
    return bits;
}

// Calls fn(start, end) for every word (a maximal run of word characters),
// from left to right.
template <typename Fn>
void ForEachWord(const char16_t* d, size_t n, Fn fn)
{
    bool inWord = false;
    size_t start = 0;
    for (size_t i = 0; i < n; i += 64) {
        const size_t len = std::min<size_t>(64, n - i);
        const uint64_t valid = len == 64 ? ~uint64_t(0) : (uint64_t(1) << len) - 1;
        const uint64_t bits = WordBits(d, n, i);
        size_t bit = 0;
        while (bit < len) {
            const uint64_t from = ~uint64_t(0) << bit;
            if (inWord) {
                const uint64_t rest = ~bits & valid & from;
                if (!rest)
                    break;
                bit = size_t(__builtin_ctzll(rest));
                inWord = false;
                fn(start, i + bit);
            } else {
                const uint64_t rest = bits & from;
                if (!rest)
                    break;
                bit = size_t(__builtin_ctzll(rest));
                inWord = true;
                start = i + bit;
            }
        }
    }
    if (inWord)
        fn(start, n);
}

// Collects a rewritten text: the text between matches is copied when the
// next match begins, and a text without match is never copied at all.
class Sink {
public:
    Sink(const Text& in, Text& out) : m_in(in.data()), m_n(in.size()), m_out(out) {}

    void Begin(size_t i)
    {
        if (!m_any) {
            m_any = true;
            m_out.clear();
            m_out.reserve(m_n + m_n / 4 + 16);
        }
        m_out.append(m_in + m_copied, i - m_copied);
        m_begun = true;
    }
    // Ends a match at e: what it covered is replaced when it began.
    void End(size_t e)
    {
        if (m_begun)
            m_copied = e;
        m_begun = false;
    }
    void Put(char16_t c) { m_out.push_back(c); }
    void Put(const char16_t* p, size_t len) { m_out.append(p, len); }
    void PutLineBreak()
    {
        m_out.push_back(u'\r');
        m_out.push_back(u'\n');
    }
    // True when anything was rewritten; out then holds the whole new text.
    bool Finish()
    {
        if (m_any)
            m_out.append(m_in + m_copied, m_n - m_copied);
        return m_any;
    }

private:
    const char16_t* m_in;
    size_t m_n;
    Text& m_out;
    size_t m_copied = 0;
    bool m_any = false;
    bool m_begun = false;
};

// A global replacement in the manner of a regular expression: matches are
// tried from left to right where the trigger character stands at `offset`
// from the start of the match, and the search goes on after each match.
// rule(d, n, i, sink) returns the end of a match starting at i, or npos; a
// match that changes its text calls sink.Begin(i) and puts the replacement.
template <typename Rule>
bool Rewrite(const Text& in, Text& out, char16_t trigger, size_t offset, Rule rule)
{
    const char16_t* d = in.data();
    const size_t n = in.size();
    Sink sink(in, out);
    size_t i = 0;
    while (i < n) {
        const size_t p = Find(d, n, i + offset, trigger);
        if (p >= n)
            break;
        i = p - offset;
        const size_t end = rule(d, n, i, sink);
        if (end == Text::npos) {
            ++i;
            continue;
        }
        sink.End(end);
        i = end;
    }
    return sink.Finish();
}

constexpr size_t npos = Text::npos;

// CR LF for every line break, as NormaliseLineBreaks; then trimmed.
void LineBreaksTrimmed(const char16_t* d, size_t n, Text& out)
{
    // Trimming first is the same: line breaks are white space either way.
    size_t e = n;
    while (e > 0 && IsWhite(d[e - 1]))
        --e;
    size_t i = 0;
    while (i < e && IsWhite(d[i]))
        ++i;
    out.clear();
    out.reserve(n + n / 8 + 16);
    while (i < e) {
        const size_t p = FindBreak(d, e, i);
        out.append(d + i, p - i);
        if (p >= e)
            break;
        out.push_back(u'\r');
        out.push_back(u'\n');
        i = p + 1;
        if (d[p] == u'\r' && i < e && d[i] == u'\n')
            ++i;
    }
}

// Trim, in place.
void TrimText(Text& t)
{
    size_t e = t.size();
    while (e > 0 && IsWhite(t[e - 1]))
        --e;
    size_t b = 0;
    while (b < e && IsWhite(t[b]))
        ++b;
    if (b > 0 || e < t.size()) {
        t.resize(e);
        t.erase(0, b);
    }
}

// (\S)(\s{3,}) -> "$1\r\n$2": a line break before every run of three or
// more white-space characters that follows a visible one.
bool BreakLongRuns(const Text& in, Text& out)
{
    // The text is trimmed: every run follows a visible character.
    //
    // A run that starts with a line break is left as it is: the line break
    // put before it would make an empty line, which no later rule of the
    // pass looks at (the keyword breaks work line by line, CASE bracketing
    // skips white space) and which JoinBlankLines takes out again together
    // with whatever blank lines the run holds anyway.
    const char16_t* d = in.data();
    const size_t n = in.size();
    Sink sink(in, out);
    for (size_t i = FindLongRun(d, n, 1); i < n; i = FindLongRun(d, n, i)) {
        sink.Begin(i);
        sink.PutLineBreak();
        sink.End(i);
        i += 3;
        while (i < n && IsWhite(d[i]))
            ++i;
    }
    return sink.Finish();
}

struct LineBreakKeyword {
    const char* lower;
    size_t len;
};
constexpr LineBreakKeyword kBreakKeywords[] = {{"from", 4},  {"inner", 5}, {"left", 4},  {"right", 5},
                                               {"where", 5}, {"order", 5}, {"group", 5}, {"having", 6}};

// Which of the keywords that get a line break stand anywhere right after a
// blank (bit k for kBreakKeywords[k]); a keyword nowhere so placed is left
// alone by AgregarSaltoLineaEnToken. Breaking before one keyword never puts
// another after a blank: the keywords all start with different letters.
unsigned KeywordsAfterBlanks(const Text& in)
{
    const char16_t* d = in.data();
    const size_t n = in.size();
    unsigned found = 0;
    auto check = [&](size_t i) {
        int k = -1;
        switch (d[i] | 0x20) {
            case 'f':
                k = 0;
                break;
            case 'i':
                k = 1;
                break;
            case 'l':
                k = 2;
                break;
            case 'r':
                k = 3;
                break;
            case 'w':
                k = 4;
                break;
            case 'o':
                k = 5;
                break;
            case 'g':
                k = 6;
                break;
            case 'h':
                k = 7;
                break;
            default:
                return;
        }
        const LineBreakKeyword& kw = kBreakKeywords[k];
        if (i + kw.len <= n && SameWord(d + i, kw.lower, kw.len))
            found |= 1u << k;
    };
    size_t i = 1;
#if defined(__SSE2__)
    // Sixteen places a turn: the words that follow a blank (a blank after
    // a blank starts none).
    const __m128i space = _mm_set1_epi16(' ');
    const __m128i tab = _mm_set1_epi16('\t');
    auto blank = [&](__m128i x) { return _mm_or_si128(_mm_cmpeq_epi16(x, space), _mm_cmpeq_epi16(x, tab)); };
    for (; i + 16 <= n; i += 16) {
        for (uint64_t m = Bits16(d + i - 1, blank) & ~Bits16(d + i, WhiteLanes); m; m &= m - 1)
            check(i + size_t(__builtin_ctzll(m)));
    }
#endif
    for (; i < n; ++i) {
        if (IsBlank(d[i - 1]))
            check(i);
    }
    return found;
}

// AgregarSaltoLineaEnToken for one keyword. On a line whose last keyword
// after blanks lies past its second character (and no "--" before it), each
// keyword after blanks up to that one gets a line break in place of the
// blanks, as the character-by-character walk there does: the walk looks at
// the blanks after the character it stands on, so blanks right after an
// earlier replaced keyword, or at the start of the line, keep their first
// character and need two or more.
bool BreakBeforeKeyword(const Text& in, Text& out, const LineBreakKeyword& kw)
{
    const char16_t* d = in.data();
    const size_t n = in.size();
    const size_t L = kw.len;
    Sink sink(in, out);
    std::vector<size_t>& hits = t_hits;
    size_t from = 0;
    while (from < n) {
        // The next occurrence after a blank, and with it the line it is on.
        size_t p = from;
        for (;;) {
            p = Find(d, n, p, char16_t(kw.lower[0]), true);
            if (p >= n || (p > 0 && IsBlank(d[p - 1]) && p + L <= n && SameWord(d + p, kw.lower, L)))
                break;
            ++p;
        }
        if (p >= n)
            break;
        size_t lineStart = p;
        while (lineStart > 0 && d[lineStart - 1] != u'\n')
            --lineStart;
        const size_t lineEnd = Find(d, n, p, u'\n');
        hits.clear();
        for (size_t q = p; q < lineEnd;) {
            if (q > 0 && IsBlank(d[q - 1]) && q + L <= lineEnd && SameWord(d + q, kw.lower, L) &&
                q >= lineStart + 2)
                hits.push_back(q);
            q = Find(d, lineEnd, q + 1, char16_t(kw.lower[0]), true);
        }
        from = lineEnd + 1;
        if (hits.empty())
            continue;
        const size_t lastT = hits.back();
        // "--" on the line before the blank of the last keyword.
        bool rewrite = true;
        for (size_t h = lineStart; h + 1 < lineEnd; ++h) {
            if (d[h] == u'-' && d[h + 1] == u'-') {
                rewrite = lastT - 1 < h + 2;
                break;
            }
        }
        if (!rewrite)
            continue;
        size_t prevEnd = lineStart;
        for (const size_t h : hits) {
            size_t s = h;
            while (s > lineStart && IsBlank(d[s - 1]))
                --s;
            size_t cut = s;
            if (s == prevEnd || s == lineStart) {
                // The walk stands on the first blank itself.
                if (h - s < 2)
                    continue;
                cut = s + 1;
            }
            sink.Begin(cut);
            sink.PutLineBreak();
            sink.End(h);
            prevEnd = h + L;
        }
    }
    return sink.Finish();
}

#if defined(__SSE2__)
// The lanes of the eight characters from p that are c (a lower-case letter)
// in either case.
inline __m128i FoldedIs(const char16_t* p, char16_t c)
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_cmpeq_epi16(_mm_or_si128(x, _mm_set1_epi16(0x20)), _mm_set1_epi16(short(c)));
}

// The lanes of the eight places from p where "case" starts, in any case.
inline __m128i CaseStarts(const char16_t* p)
{
    return _mm_and_si128(_mm_and_si128(FoldedIs(p, 'c'), FoldedIs(p + 1, 'a')),
                         _mm_and_si128(FoldedIs(p + 2, 's'), FoldedIs(p + 3, 'e')));
}
#endif

// Calls fn(start, isCase) for every word "case" and "end", in any case,
// from left to right, beginning at `from`.
template <typename Fn>
void ForEachCaseOrEnd(const char16_t* d, size_t n, size_t from, Fn fn)
{
    auto word = [&](size_t p, size_t len) {
        return (p == 0 || !IsWord(d[p - 1])) && (p + len == n || !IsWord(d[p + len]));
    };
    size_t i = from;
#if defined(__SSE2__)
    for (; i + 11 <= n; i += 8) {
        const __m128i c = CaseStarts(d + i);
        const __m128i e = _mm_and_si128(_mm_and_si128(FoldedIs(d + i, 'e'), FoldedIs(d + i + 1, 'n')),
                                        FoldedIs(d + i + 2, 'd'));
        const unsigned mc = unsigned(_mm_movemask_epi8(c)) & 0x5555u;
        const unsigned me = unsigned(_mm_movemask_epi8(e)) & 0x5555u;
        for (unsigned m = mc | me; m; m &= m - 1) {
            const unsigned bit = unsigned(__builtin_ctz(m));
            const size_t p = i + (bit >> 1);
            const bool isCase = (mc >> bit) & 1u;
            if (word(p, isCase ? 4 : 3))
                fn(p, isCase);
        }
    }
#endif
    for (; i < n; ++i) {
        if (i + 4 <= n && SameWord(d + i, "case", 4) && word(i, 4))
            fn(i, true);
        else if (i + 3 <= n && SameWord(d + i, "end", 3) && word(i, 3))
            fn(i, false);
    }
}

// The first place from which "case" stands, in any case, or n.
inline size_t FindCase(const char16_t* d, size_t n)
{
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 11 <= n; i += 8) {
        if (const unsigned bits = unsigned(_mm_movemask_epi8(CaseStarts(d + i))))
            return i + (__builtin_ctz(bits) >> 1);
    }
#endif
    for (; i + 4 <= n; ++i) {
        if (SameWord(d + i, "case", 4))
            return i;
    }
    return n;
}

// BracketCaseExpressions.
bool BracketCase(const Text& in, Text& out)
{
    const char16_t* d = in.data();
    const size_t n = in.size();
    // An "end" before the first "case" closes nothing.
    const size_t first = FindCase(d, n);
    if (first >= n)
        return false;
    std::vector<size_t>& open = t_open;
    std::vector<size_t>& inserts = t_hits;  // " (" at odd codes, ") " at even ones
    open.clear();
    inserts.clear();
    ForEachCaseOrEnd(d, n, first, [&](size_t start, bool isCase) {
        if (isCase) {
            open.push_back(start);
            return;
        }
        if (open.empty())
            return;
        const size_t end = start + 3;
        const size_t caseStart = open.back();
        open.pop_back();
        size_t before = caseStart;
        while (before > 0 && IsWhite(d[before - 1]))
            --before;
        size_t after = end;
        while (after < n && IsWhite(d[after]))
            ++after;
        const bool enclosed = before > 0 && d[before - 1] == u'(' && after < n && d[after] == u')';
        if (!enclosed) {
            inserts.push_back(caseStart * 2 + 1);
            inserts.push_back(end * 2);
        }
    });
    if (inserts.empty())
        return false;
    std::sort(inserts.begin(), inserts.end());
    Sink sink(in, out);
    for (const size_t code : inserts) {
        const size_t pos = code / 2;
        sink.Begin(pos);
        if (code & 1) {
            sink.Put(u' ');
            sink.Put(u'(');
        } else {
            sink.Put(u')');
            sink.Put(u' ');
        }
        sink.End(pos);
    }
    return sink.Finish();
}

// Whether two LFs stand with nothing but white space between them: a run of
// white space holds two or more.
inline bool HasBlankLine(const char16_t* d, size_t n)
{
    // Sixty-four places a turn as bits: white space and LFs.
    bool visibleSinceLf = true;  // nothing before the first LF counts
    for (size_t i = 0; i < n; i += 64) {
        const size_t len = std::min<size_t>(64, n - i);
        uint64_t white = 0;
        uint64_t lf = 0;
        size_t k = 0;
#if defined(__SSE2__)
        const __m128i lfs = _mm_set1_epi16(short('\n'));
        auto isLf = [&](__m128i x) { return _mm_cmpeq_epi16(x, lfs); };
        for (; k + 16 <= len; k += 16) {
            white |= Bits16(d + i + k, WhiteLanes) << k;
            lf |= Bits16(d + i + k, isLf) << k;
        }
#endif
        for (; k < len; ++k) {
            white |= uint64_t(IsWhite(d[i + k])) << k;
            lf |= uint64_t(d[i + k] == u'\n') << k;
        }
        const uint64_t visible = ~white & (len == 64 ? ~uint64_t(0) : (uint64_t(1) << len) - 1);
        uint64_t upTo = 0;  // the places up to the last LF of this turn
        bool lfHere = false;
        for (uint64_t m = lf; m; m &= m - 1) {
            const unsigned at = unsigned(__builtin_ctzll(m));
            const uint64_t between = visible & ((uint64_t(1) << at) - 1) & ~upTo;
            if (between == 0 && (lfHere || !visibleSinceLf))
                return true;
            lfHere = true;
            upTo = at == 63 ? ~uint64_t(0) : (uint64_t(2) << at) - 1;
        }
        visibleSinceLf = lfHere ? (visible & ~upTo) != 0 : visibleSinceLf || visible != 0;
    }
    return false;
}

// LimpiarSaltosDeLineaContinuos on text whose line breaks are all CR LF:
// in a run of white space holding two or more of them, everything from the
// first CR to the last LF becomes one CR LF. Trimmed first, in place.
bool JoinBlankLines(Text& t, Text& out)
{
    TrimText(t);
    const char16_t* d = t.data();
    const size_t n = t.size();
    // Most texts have no blank line, and most lines something on them:
    // looking at the whole text as bits costs less than a search per line.
    if (!HasBlankLine(d, n))
        return false;
    Sink sink(t, out);
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi16(short('\n'));
    // A visible character or a LF.
    auto lanes = [&](__m128i x) {
        return _mm_or_si128(_mm_andnot_si128(WhiteLanes(x), _mm_set1_epi16(-1)), _mm_cmpeq_epi16(x, lf));
    };
#else
    auto lanes = 0;
#endif
    for (size_t p = Find(d, n, 0, u'\n'); p < n;) {
        // Most lines have something on them: the white space after this LF
        // ends at a visible character, and the next LF lies past it.
        size_t q = FindWhere(d, n, p + 1, lanes, [](char16_t c) { return !IsWhite(c) || c == u'\n'; });
        if (q >= n)
            break;
        if (d[q] != u'\n') {
            p = Find(d, n, q + 1, u'\n');
            continue;
        }
        size_t lastLf = npos;
        while (q < n && IsWhite(d[q])) {
            if (d[q] == u'\n')
                lastLf = q;
            ++q;
        }
        if (lastLf != npos) {
            sink.Begin(p - 1);
            sink.PutLineBreak();
            sink.End(lastLf + 1);
        }
        p = Find(d, n, q, u'\n');
    }
    return sink.Finish();
}

inline bool CommentEndsBefore(const char16_t* d, size_t i)
{
    return i >= 3 && (d[i - 3] == kMarkLineComment || d[i - 3] == kMarkBlockComment) &&
           IsPlaceholderDigit(d[i - 2]) && IsPlaceholderDigit(d[i - 1]);
}

inline bool OneOf(const char* set, char16_t c)
{
    for (; *set; ++set) {
        if (char16_t(*set) == c)
            return true;
    }
    return false;
}

constexpr const char* kBeforeEq = "<>!:=~@#%^&|`?+-*/";
constexpr const char* kAfterEq = "<>=~!@#%^&|`?*/";

// Whether any spacing rule could change the text: a rule changes nothing
// where none of its punctuation has the neighbour that the rule adds a
// blank to or takes white space from (matches that keep their text, such
// as an "=" of an operator, change nothing either).
inline bool SpacingMayChange(const Text& t)
{
    const char16_t* d = t.data();
    const size_t n = t.size();
    auto before = [&](size_t p) { return p > 0 ? d[p - 1] : char16_t(' '); };
    auto after = [&](size_t p) { return p + 1 < n ? d[p + 1] : char16_t(' '); };
    // ") )" with white space after it, as the two ")" rules leave every
    // pair of brackets they meet: the first takes the blank out, the second
    // puts it back, as long as the first ")" starts its pair (the character
    // before it is neither white nor another ")"), so the pair is unchanged.
    auto secondOfSpacedPair = [&](size_t p) {
        return p >= 2 && d[p - 1] == u' ' && d[p - 2] == u')' &&
               (p == 2 || (!IsWhite(d[p - 3]) && d[p - 3] != u')')) && IsWhite(after(p));
    };
    auto at = [&](size_t p) {
        const char16_t c = d[p];
        switch (c) {
            case u',': {
                if (IsWhite(before(p)) || !IsWhite(after(p)))
                    return true;
                size_t j = p + 1;
                while (j < n && IsBlank(d[j]))
                    ++j;
                return j - p - 1 >= 2 && j < n && !IsWhite(d[j]);
            }
            case u'=':
                return (!IsWhite(after(p)) && !OneOf(kAfterEq, after(p))) ||
                       (!IsWhite(before(p)) && !OneOf(kBeforeEq, before(p)));
            case u'<':
                return p + 1 < n && d[p + 1] == u'>' &&
                       ((p + 2 < n && !IsWhite(d[p + 2])) || !IsWhite(before(p)));
            case u'{':
                return !IsWhite(before(p));
            case u'}':
                return !IsWhite(after(p));
            case u'(':
                return IsBlank(after(p));
            case u')':
                return (IsBlank(before(p)) && !secondOfSpacedPair(p)) || !IsWhite(after(p));
            case u'.':
                return IsWhite(before(p)) || IsWhite(after(p));
            default:
                return false;
        }
    };
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i chars[] = {_mm_set1_epi16(','), _mm_set1_epi16('='), _mm_set1_epi16('<'),
                             _mm_set1_epi16('{'), _mm_set1_epi16('}'), _mm_set1_epi16('('),
                             _mm_set1_epi16(')'), _mm_set1_epi16('.')};
    for (; i + 8 <= n; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        __m128i m = _mm_cmpeq_epi16(x, chars[0]);
        for (int k = 1; k < 8; ++k)
            m = _mm_or_si128(m, _mm_cmpeq_epi16(x, chars[k]));
        unsigned bits = unsigned(_mm_movemask_epi8(m)) & 0x5555u;
        while (bits) {
            if (at(i + size_t(__builtin_ctz(bits) >> 1)))
                return true;
            bits &= bits - 1;
        }
    }
#endif
    for (; i < n; ++i) {
        if (at(i))
            return true;
    }
    return false;
}

// The spacing rules of ApplySpacingRules, in their order; true when they
// changed the text.
bool SpacingRules(Text& cur, Text& tmp)
{
    if (!SpacingMayChange(cur))
        return false;
    bool changed = false;
    auto apply = [&](char16_t trigger, size_t offset, auto rule) {
        if (Rewrite(cur, tmp, trigger, offset, rule)) {
            cur.swap(tmp);
            changed = true;
        }
    };
    // (\s+)(,) -> "," unless the blanks hold a line break and end a comment.
    apply(u',', 0, [](const char16_t* d, size_t, size_t j, Sink& s) -> size_t {
        // Matches begin where the white space before the comma does; the
        // previous match ends on a comma, so the run cannot reach into it.
        size_t i = j;
        bool lineBreak = false;
        while (i > 0 && IsWhite(d[i - 1])) {
            --i;
            lineBreak = lineBreak || d[i] == u'\r' || d[i] == u'\n';
        }
        if (i == j)
            return npos;
        if (!(lineBreak && CommentEndsBefore(d, i))) {
            s.Begin(i);
            s.Put(u',');
        }
        return j + 1;
    });
    // (,)\h{2,}(\S) -> "$1 $2"
    apply(u',', 0, [](const char16_t* d, size_t n, size_t i, Sink& s) -> size_t {
        size_t j = i + 1;
        while (j < n && IsBlank(d[j]))
            ++j;
        if (j - i - 1 < 2 || j >= n || IsWhite(d[j]))
            return npos;
        s.Begin(i);
        s.Put(u',');
        s.Put(u' ');
        s.Put(d[j]);
        return j + 1;
    });
    // A character and its follower, with a blank put between them.
    auto spaceAfter = [](size_t len) {
        return [len](const char16_t* d, size_t n, size_t i, Sink& s) -> size_t {
            if (i + len >= n || IsWhite(d[i + len]) || (len == 2 && d[i + 1] != u'>'))
                return npos;
            s.Begin(i + len);
            s.Put(u' ');
            s.Put(d[i + len]);
            return i + len + 1;
        };
    };
    // (,)(\S) -> "$1 $2"
    apply(u',', 0, spaceAfter(1));
    // (=)(\S), unless the follower makes an operator with it.
    apply(u'=', 0, [](const char16_t* d, size_t n, size_t i, Sink& s) -> size_t {
        if (i + 1 >= n || IsWhite(d[i + 1]))
            return npos;
        if (!OneOf(kAfterEq, d[i + 1])) {
            s.Begin(i + 1);
            s.Put(u' ');
            s.Put(d[i + 1]);
        }
        return i + 2;
    });
    // A visible character before the trigger, put apart from it by a blank.
    auto spaceBefore = [](size_t len) {
        return [len](const char16_t* d, size_t n, size_t i, Sink& s) -> size_t {
            if (IsWhite(d[i]) || (len == 2 && (i + 2 >= n || d[i + 2] != u'>')))
                return npos;
            s.Begin(i + 1);
            s.Put(u' ');
            s.Put(d + i + 1, len);
            return i + 1 + len;
        };
    };
    // (\S)(=), unless the character before makes an operator with it.
    apply(u'=', 1, [](const char16_t* d, size_t, size_t i, Sink& s) -> size_t {
        if (IsWhite(d[i]))
            return npos;
        if (!OneOf(kBeforeEq, d[i])) {
            s.Begin(i + 1);
            s.Put(u' ');
            s.Put(u'=');
        }
        return i + 2;
    });
    // The rules move punctuation but never add or take any away: a text
    // without "<", "{" and "}" has none for the next four rules either.
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi16(short('<'));
    const __m128i open = _mm_set1_epi16(short('{'));
    const __m128i close = _mm_set1_epi16(short('}'));
    auto lanes = [&](__m128i x) {
        return _mm_or_si128(_mm_cmpeq_epi16(x, lt),
                            _mm_or_si128(_mm_cmpeq_epi16(x, open), _mm_cmpeq_epi16(x, close)));
    };
#else
    auto lanes = 0;
#endif
    if (FindWhere(cur.data(), cur.size(), 0, lanes,
                  [](char16_t c) { return c == u'<' || c == u'{' || c == u'}'; }) < cur.size()) {
        apply(u'<', 0, spaceAfter(2));
        apply(u'<', 1, spaceBefore(2));
        apply(u'{', 1, spaceBefore(1));
        apply(u'}', 0, spaceAfter(1));
    }
    // (\()\h+ -> "("
    apply(u'(', 0, [](const char16_t* d, size_t n, size_t i, Sink& s) -> size_t {
        size_t j = i + 1;
        while (j < n && IsBlank(d[j]))
            ++j;
        if (j == i + 1)
            return npos;
        s.Begin(i);
        s.Put(u'(');
        return j;
    });
    // \h+(\)) -> ")"; the previous match ends on a ")", so the blanks
    // before this one cannot reach into it.
    apply(u')', 0, [](const char16_t* d, size_t, size_t j, Sink& s) -> size_t {
        size_t i = j;
        while (i > 0 && IsBlank(d[i - 1]))
            --i;
        if (i == j)
            return npos;
        s.Begin(i);
        s.Put(u')');
        return j + 1;
    });
    apply(u')', 0, spaceAfter(1));
    // (\w+)\s*(\.)\s*(?=\w) -> "$1$2". A match ends where a word begins, so
    // the word before the next dot cannot reach back into an earlier match.
    apply(u'.', 0, [](const char16_t* d, size_t n, size_t k, Sink& s) -> size_t {
        size_t j = k;
        while (j > 0 && IsWhite(d[j - 1]))
            --j;
        if (j == 0 || !IsWord(d[j - 1]))
            return npos;
        size_t m = k + 1;
        while (m < n && IsWhite(d[m]))
            ++m;
        if (m >= n || !IsWord(d[m]))
            return npos;
        if (j < k || m > k + 1) {
            s.Begin(j);
            s.Put(u'.');
        }
        return m;
    });
    return changed;
}

// A word of up to eight ASCII letters in lower case, one byte a letter.
constexpr uint64_t WordKey(const char* w)
{
    uint64_t key = 0;
    for (int k = 0; w[k]; ++k)
        key |= uint64_t(uint8_t(w[k])) << (8 * k);
    return key;
}

// The keywords by length; 0 fills the rows.
constexpr uint64_t kUpperWords[9][5] = {
    {},
    {},
    {WordKey("as"), WordKey("on"), WordKey("or")},
    {WordKey("sum"), WordKey("max"), WordKey("and"), WordKey("asc")},
    {WordKey("case"), WordKey("from"), WordKey("left"), WordKey("join"), WordKey("desc")},
    {WordKey("count"), WordKey("inner"), WordKey("right"), WordKey("outer"), WordKey("where")},
    {WordKey("select")},
    {WordKey("between")},
    {WordKey("distinct"), WordKey("coalesce")}};

// IdentificadoresEnMayusculas, in place: the keywords as whole words, and
// ORDER BY and GROUP BY with one blank between the words (BY, the next
// word, is no keyword by itself).
void UpperKeywords(Text& t)
{
    char16_t* d = t.data();
    const size_t n = t.size();
    auto upper = [d](size_t from, size_t to) {
        for (size_t k = from; k < to; ++k) {
            if (d[k] >= 'a' && d[k] <= 'z')
                d[k] = char16_t(d[k] - 32);
        }
    };
    ForEachWord(d, n, [&](size_t i, size_t j) {
        const size_t len = j - i;
        // The first letters of the keywords, as bits of 'a' + k.
        constexpr uint32_t kFirst = (1u << ('a' - 'a')) | (1u << ('b' - 'a')) | (1u << ('c' - 'a')) |
                                    (1u << ('d' - 'a')) | (1u << ('f' - 'a')) | (1u << ('g' - 'a')) |
                                    (1u << ('i' - 'a')) | (1u << ('j' - 'a')) | (1u << ('l' - 'a')) |
                                    (1u << ('m' - 'a')) | (1u << ('o' - 'a')) | (1u << ('r' - 'a')) |
                                    (1u << ('s' - 'a')) | (1u << ('w' - 'a'));
        const unsigned first = unsigned((d[i] | 0x20) - 'a');
        if (len < 2 || len > 8 || first >= 26 || !(kFirst & (1u << first)))
            return;
        // The word's letters folded to lower case, one byte a letter.
        uint64_t key = 0;
        for (size_t k = 0; k < len; ++k)
            key |= uint64_t(uint8_t(d[i + k] | 0x20)) << (8 * k);
        if (key == WordKey("order") || key == WordKey("group")) {
            if (j + 3 <= n && d[j] == u' ' && SameWord(d + j + 1, "by", 2) &&
                (j + 3 == n || !IsWord(d[j + 3])))
                upper(i, j + 3);
            return;
        }
        for (const uint64_t w : kUpperWords[len]) {
            if (w == key) {
                upper(i, j);
                return;
            }
        }
    });
}

// One NormalisationPass from `in` into cur, but for its last step,
// IdentificadoresEnMayusculas, which Normalise applies once to the result.
// A text that a pass made has CR LF line breaks only and is trimmed, as
// every step keeps line breaks whole: `made` skips that first step.
void Pass(const Text& in, Text& cur, Text& tmp, bool made)
{
    auto apply = [&](auto step) {
        if (step(cur, tmp))
            cur.swap(tmp);
    };
    if (made)
        cur.assign(in);
    else
        LineBreaksTrimmed(in.data(), in.size(), cur);
    apply(BreakLongRuns);
    const unsigned keywords = KeywordsAfterBlanks(cur);
    for (size_t k = 0; k < std::size(kBreakKeywords); ++k) {
        if (keywords & (1u << k))
            apply([&](const Text& a, Text& b) { return BreakBeforeKeyword(a, b, kBreakKeywords[k]); });
    }
    apply(BracketCase);
    if (JoinBlankLines(cur, tmp))
        cur.swap(tmp);
    // Joining again after spacing rules that changed nothing finds nothing.
    if (SpacingRules(cur, tmp) && JoinBlankLines(cur, tmp))
        cur.swap(tmp);
    TrimText(cur);
}

struct Buffers {
    Text current;
    Text next;
    Text scratch;
};

thread_local Buffers t_buffers;

// The normalised form of a masked plain text, as FixSQLtext's loop of
// passes makes it; valid until the next call or Release.
//
// Upper-casing the keywords is left out of the passes and done once at the
// end, which gives the same text: no other step looks at letter case, none
// adds or takes away a word character or joins or splits a word, and none
// touches the single blank of "order by" or "group by". So upper-casing
// after any pass and again after the next is the same as only after the
// next, and two passes' texts are the same exactly when they are the same
// upper-cased: a pass never changes a letter, so texts that differ only in
// the case of some letters cannot come from one another.
inline const Text& Normalise(const QString& masked)
{
    Buffers& b = t_buffers;
    b.current.assign(reinterpret_cast<const char16_t*>(masked.utf16()), size_t(masked.size()));
    for (int pass = 0; pass < 8; ++pass) {
        Pass(b.current, b.next, b.scratch, pass > 0);
        if (b.next.size() == b.current.size() &&
            std::memcmp(b.next.data(), b.current.data(), b.next.size() * sizeof(char16_t)) == 0)
            break;
        b.current.swap(b.next);
    }
    UpperKeywords(b.current);
    return b.current;
}

// Gives back the memory of the buffers after a large text; statement-sized
// ones keep it for the next call.
inline void Release()
{
    constexpr size_t kKept = 256 * 1024;
    Buffers& b = t_buffers;
    if (b.current.capacity() + b.next.capacity() + b.scratch.capacity() > 3 * kKept) {
        Text().swap(b.current);
        Text().swap(b.next);
        Text().swap(b.scratch);
    }
    if (t_hits.capacity() > kKept)
        std::vector<size_t>().swap(t_hits);
    if (t_open.capacity() > kKept)
        std::vector<size_t>().swap(t_open);
}

}  // namespace plain

}  // namespace

// ---------------------------------------------------------------------------
// TqpSQLQuoteInfoItem / TqpSQLQuoteInfoCollection

void TqpSQLQuoteInfoItem::Assign(const TqpSQLQuoteInfoItem& Source)
{
    StartDelimitier = Source.StartDelimitier;
    EndDelimitier = Source.EndDelimitier;
    QuotedIdentifierType = Source.QuotedIdentifierType;
}

TqpSQLQuoteInfoCollection::TqpSQLQuoteInfoCollection(TqpBasicSQLParser* AOwner) : m_owner(AOwner) {}

TqpSQLQuoteInfoItem* TqpSQLQuoteInfoCollection::Add()
{
    m_items.push_back(std::make_unique<TqpSQLQuoteInfoItem>());
    return m_items.back().get();
}

TqpSQLQuoteInfoItem* TqpSQLQuoteInfoCollection::Insert(int Index)
{
    if (Index < 0 || Index > Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    auto it = m_items.insert(m_items.begin() + Index, std::make_unique<TqpSQLQuoteInfoItem>());
    return it->get();
}

void TqpSQLQuoteInfoCollection::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    m_items.erase(m_items.begin() + Index);
}

void TqpSQLQuoteInfoCollection::Clear()
{
    m_items.clear();
}

TqpSQLQuoteInfoItem* TqpSQLQuoteInfoCollection::GetItem(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return m_items[size_t(Index)].get();
}

void TqpSQLQuoteInfoCollection::SetItem(int Index, const TqpSQLQuoteInfoItem& Value)
{
    GetItem(Index)->Assign(Value);
}

void TqpSQLQuoteInfoCollection::Assign(const TqpSQLQuoteInfoCollection& Source)
{
    if (&Source == this)
        return;
    std::vector<std::unique_ptr<TqpSQLQuoteInfoItem>> items;
    for (const auto& item : Source.m_items) {
        items.push_back(std::make_unique<TqpSQLQuoteInfoItem>());
        items.back()->Assign(*item);
    }
    m_items = std::move(items);
}

const TqpSQLQuoteInfoItem* TqpSQLQuoteInfoCollection::FindStart(QChar c) const
{
    for (const auto& item : m_items) {
        if (item->StartDelimitier == c)
            return item.get();
    }
    return nullptr;
}

void TqpSQLQuoteInfoCollection::AddDefaults()
{
    TqpSQLQuoteInfoItem* symbol = Add();
    symbol->StartDelimitier = QLatin1Char('"');
    symbol->EndDelimitier = QLatin1Char('"');
    symbol->QuotedIdentifierType = qtSymbol;
    TqpSQLQuoteInfoItem* string = Add();
    string->StartDelimitier = QLatin1Char('\'');
    string->EndDelimitier = QLatin1Char('\'');
    string->QuotedIdentifierType = qtString;
}

// ---------------------------------------------------------------------------
// TqpTokens

TqpTokens::TqpTokens(const QString& S)
{
    Tokenize(S);
}

TqpTokens::~TqpTokens() = default;

int TqpTokens::Add()
{
    m_items.push_back(std::make_unique<TqpToken>());
    return int(m_items.size()) - 1;
}

void TqpTokens::Clear()
{
    m_items.clear();
}

TqpToken* TqpTokens::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return m_items[size_t(Index)].get();
}

TqpSQLToken TqpTokens::NextToken()
{
    return Scan(m_state, ScanMode::Tokens, nullptr);
}

void TqpTokens::Tokenize(const QString& S)
{
    if (Trim(S).isEmpty())
        return;
    m_state = ScanState();
    m_state.SetText(S);
    m_items.clear();
    TqpToken* start = m_items.emplace_back(std::make_unique<TqpToken>()).get();
    start->SQLType = stStart;
    m_state.Token = stStart;
    while (m_state.Token != stEnd) {
        const TqpSQLToken kind = NextToken();
        TqpToken* token = m_items.emplace_back(std::make_unique<TqpToken>()).get();
        token->Value = m_state.TokenString;
        token->SQLType = kind;
        if (kind == stEnd)
            break;
        token->PosStart = m_state.TokenStart;
        switch (kind) {
            case stDelimitier:
            case stComma:
            case stPeriod:
            case stLParen:
            case stRParen:
                token->Length = 1;
                break;
            default:
                token->Length = int(token->Value.size());
                break;
        }
        token->PosEnd = token->PosStart + token->Length;
    }
}

int TqpTokens::PosToken(const QStringList& Tokens, int LimitPos, bool Reverse) const
{
    const QString& source = m_state.Text;
    if (Tokens.isEmpty() || Trim(source).isEmpty())
        return -1;
    QStringList entries;
    qsizetype shortest = -1;
    bool anyInSource = false;
    for (const QString& t : Tokens) {
        const QString e = AnsiUpperCase(Trim(t));
        entries.append(e);
        if (shortest < 0 || e.size() < shortest)
            shortest = e.size();
        anyInSource = anyInSource || source.contains(e);
    }
    if (!anyInSource)
        return -1;
    auto matches = [&](const TqpToken& token) {
        const QString v = AnsiUpperCase(Trim(token.Value));
        return v.size() >= shortest && entries.contains(v);
    };
    if (!Reverse) {
        if (LimitPos == 0)
            LimitPos = int(source.size());
        for (const auto& token : m_items) {
            if (token->SQLType != stSymbol)
                continue;
            if (matches(*token))
                return token->PosStart;
            if (token->PosStart >= LimitPos)
                return -1;
        }
        return -1;
    }
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        const TqpToken& token = **it;
        if (token.SQLType != stSymbol)
            continue;
        if (matches(token))
            return token.PosStart;
        if (token.PosStart <= LimitPos)
            return -1;
    }
    return -1;
}

int TqpTokens::PosToken(const QString& Text, const QStringList& Tokens, int LimitPos, bool Reverse)
{
    const QString upper = AnsiUpperCase(Text);
    bool any = false;
    for (const QString& t : Tokens)
        any = any || upper.contains(AnsiUpperCase(t));
    if (!any)
        return -1;
    TqpTokens tokens(upper);
    return tokens.PosToken(Tokens, LimitPos, Reverse);
}

// ---------------------------------------------------------------------------
// TqpBasicSQLParser

TqpBasicSQLParser::TqpBasicSQLParser(TComponent* AOwner, bool ParseTokens)
    : TComponent(AOwner),
      FSQLText(std::make_unique<TStringList>()),
      FSymbolQuotes(std::make_unique<TqpSQLQuoteInfoCollection>(this)),
      FTokenList(std::make_unique<TqpTokens>()),
      FParseTokens(ParseTokens)
{
    FSymbolQuotes->AddDefaults();
    FSQLText->OnChange = [this](TComponent*) { SQLTextChanged(); };
}

TqpBasicSQLParser::~TqpBasicSQLParser()
{
    FSQLText->OnChange = nullptr;
}

void TqpBasicSQLParser::NotifyTokenParsed()
{
    ++FTokenCount;
    if (OnTokenParsed)
        OnTokenParsed(this);
}

TqpSQLToken TqpBasicSQLParser::NextToken()
{
    const TqpSQLToken kind = Scan(m_scan, ScanMode::Parser, FSymbolQuotes.get());
    if (kind == stFromSubSelect) {
        FHaveFromSubSelect = true;
        FFromSubSelectString = m_scan.TokenString;
    }
    if (FParseTokens)
        NotifyTokenParsed();
    return kind;
}

void TqpBasicSQLParser::Reset()
{
    m_scan.SetText(FText);
    m_scan.SourcePos = 0;
    m_scan.Token = stSymbol;
    FTokenList->Clear();
    FTokenCount = 0;
    NextToken();
}

int TqpBasicSQLParser::PosToken(const QStringList& Tokens, int LimitPos, bool Reverse)
{
    if (Trim(FText).isEmpty())
        return -1;
    if (FTokenList->Count() == 0 || FTokenList->Source() != FText)
        FTokenList->Tokenize(FText);
    return FTokenList->PosToken(Tokens, LimitPos, Reverse);
}

void TqpBasicSQLParser::SetTokenList(std::unique_ptr<TqpTokens> Value)
{
    FTokenList = Value ? std::move(Value) : std::make_unique<TqpTokens>();
}

void TqpBasicSQLParser::ApplyText(const QString& Normalised)
{
    FText = Normalised;
    m_settingText = true;
    try {
        FSQLText->SetText(FText);
    } catch (...) {
        m_settingText = false;
        throw;
    }
    m_settingText = false;
    Reset();
}

void TqpBasicSQLParser::SetText(const QString& Value)
{
    if (Value == FText)
        return;
    ApplyText(FixSQLtext(Value, FSymbolQuotes.get()));
}

void TqpBasicSQLParser::ScanRawText(const QString& Value)
{
    ApplyText(Value);
}

void TqpBasicSQLParser::SetSQLText(TStrings* L)
{
    if (!L || L == FSQLText.get())
        return;
    if (L->Text() == FSQLText->Text())
        return;
    // The scanner reads the normalised text itself: the list would turn a
    // line break inside a literal into CR LF.
    const QString fixed = FixSQLtext(L->Text(), FSymbolQuotes.get());
    L->SetText(fixed);
    FText = fixed;
    m_settingText = true;
    try {
        FSQLText->Assign(*L);
    } catch (...) {
        m_settingText = false;
        throw;
    }
    m_settingText = false;
    Reset();
}

void TqpBasicSQLParser::SetSymbolQuotes(const TqpSQLQuoteInfoCollection* Value)
{
    if (Value)
        FSymbolQuotes->Assign(*Value);
}

void TqpBasicSQLParser::SQLTextChanged()
{
    if (m_settingText)
        return;
    const QString listText = FSQLText->Text();
    if (listText == FText)
        return;
    const QString normalised = FixSQLtext(listText, FSymbolQuotes.get());
    if (normalised == FText)
        return;
    FText = normalised;
    // The scanner must not go on reading the old text.
    Reset();
}

// ---------------------------------------------------------------------------
// Normalisation

QString TqpBasicSQLParser::FixSQLtext(const QString& Value)
{
    // The default kinds, made once per thread: nothing changes them.
    static thread_local const std::unique_ptr<const TqpSQLQuoteInfoCollection> quotes = [] {
        auto q = std::make_unique<TqpSQLQuoteInfoCollection>();
        q->AddDefaults();
        return q;
    }();
    return FixSQLtext(Value, quotes.get());
}

QString TqpBasicSQLParser::FixSQLtext(const QString& Value, const TqpSQLQuoteInfoCollection* Quotes)
{
    // Trim leaves nothing when every character is up to code 32.
    if (std::all_of(Value.cbegin(), Value.cend(), [](QChar c) { return c.unicode() <= 32; }))
        return QString();
    MaskedSql masked(Value, Quotes);
    if (masked.Plain()) {
        const plain::Text& normalised = plain::Normalise(masked.Text());
        QString result = masked.Unmask(QStringView(normalised.data(), qsizetype(normalised.size())));
        plain::Release();
        return result;
    }
    const SubjectChecked checked(QStringView(Value).isValidUtf16());
    // The rules are applied until they change nothing more, so that a
    // normalised text is its own normalisation; two or three passes suffice.
    QString current = masked.Text();
    for (int pass = 0; pass < 8; ++pass) {
        QString next = NormalisationPass(current);
        if (next == current)
            break;
        current = std::move(next);
    }
    return masked.Unmask(current);
}

QString TqpBasicSQLParser::AgregarSaltoLineaEnToken(const QString& Value, const QString& TokenString)
{
    // Per line: where T follows horizontal blanks (with something before
    // them on the line) and no "--" comes before, the blanks become a line
    // break. T matches as a word prefix in any case and keeps its case.
    const QString T = TokenString;
    if (T.isEmpty())
        return Value;
    const QChar first = FoldCase(T.at(0));
    // Lines left as they are are copied in one piece with the next line
    // that changes; a text with no change is returned as it is.
    QString out;
    qsizetype copied = 0;
    qsizetype lineStart = 0;
    const qsizetype n = Value.size();
    while (lineStart <= n) {
        qsizetype lineEnd = Value.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = n;
        const QStringView line = QStringView(Value).mid(lineStart, lineEnd - lineStart);
        // The last T on the line with a blank before it, past the first
        // character: the end of the match that covers this line.
        qsizetype lastT = -1;
        for (qsizetype k = line.size() - T.size(); k >= 2; --k) {
            if (IsHorizontal(line.at(k - 1)) && FoldCase(line.at(k)) == first &&
                line.mid(k, T.size()).compare(T, Qt::CaseInsensitive) == 0) {
                lastT = k;
                break;
            }
        }
        bool rewrite = lastT >= 0;
        if (rewrite) {
            const qsizetype hyphens = line.indexOf(QLatin1String("--"));
            if (hyphens >= 0 && lastT - 1 >= hyphens + 2)
                rewrite = false;
        }
        if (rewrite) {
            if (out.isNull())
                out.reserve(Value.size() + 64);
            out.append(QStringView(Value).mid(copied, lineStart - copied));
            copied = lineEnd;
            const qsizetype matchEnd = lastT + T.size();
            qsizetype i = 0;
            while (i < matchEnd) {
                qsizetype h = i + 1;
                while (h < matchEnd && IsHorizontal(line.at(h)))
                    ++h;
                if (h > i + 1 && h + T.size() <= matchEnd &&
                    line.mid(h, T.size()).compare(T, Qt::CaseInsensitive) == 0) {
                    out.append(line.at(i));
                    out.append(QLatin1String("\r\n"));
                    out.append(line.mid(h, T.size()));
                    i = h + T.size();
                } else {
                    out.append(line.at(i));
                    ++i;
                }
            }
            out.append(line.mid(matchEnd));
        }
        lineStart = lineEnd + 1;
    }
    if (out.isNull())
        return Value;
    out.append(QStringView(Value).mid(copied));
    return out;
}

QString TqpBasicSQLParser::IdentificadoresEnMayusculas(const QString& Value)
{
    // One pass over the words of the list, with the effect of upper-casing
    // them one after another: the words do not overlap.
    static const QRegularExpression keywords(
        QStringLiteral(
            "\\b(select|distinct|as|coalesce|sum|max|count|case|from|inner|left|right|outer|join|on|"
            "where|and|or|between|order by|asc|desc|group by)\\b"),
        kCaseless | kMultiline | kDotAll);
    return ReplaceEach(Value, keywords,
                       [](const QRegularExpressionMatch& m) { return m.captured(0).toUpper(); });
}

QString TqpBasicSQLParser::LimpiarSaltoDeLineaInicioFinal(const QString& Value)
{
    // A line break at the start or the end is gone with the trimming
    // already: trimming removes every character up to code 32.
    return Trim(Value);
}

QString TqpBasicSQLParser::LimpiarSaltosDeLineaContinuos(const QString& Value)
{
    static const QRegularExpression twoBreaks(QStringLiteral("\\r\\s*\\r|\\n\\s*\\n"));
    static const QRegularExpression crlf(QStringLiteral("\\r\\n\\s*\\r\\n"),
                                         kCaseless | kMultiline | kDotAll);
    static const QRegularExpression cr(QStringLiteral("\\r\\s*\\r"), kCaseless | kMultiline | kDotAll);
    static const QRegularExpression lf(QStringLiteral("\\n\\s*\\n"), kCaseless | kMultiline | kDotAll);
    QString result = Trim(Value);
    // Two CRs (or two LFs) with nothing but white space between them.
    const auto hasTwoBreaks = [](const QString& text) {
        if (!t_subjectChecked)
            return twoBreaks.match(text, 0, QRegularExpression::NormalMatch, SubjectOptions()).hasMatch();
        bool cr = false;
        bool lf = false;
        for (const QChar ch : text) {
            const ushort c = ch.unicode();
            if (c == '\r') {
                if (cr)
                    return true;
                cr = true;
            } else if (c == '\n') {
                if (lf)
                    return true;
                lf = true;
            } else if (!IsRegexSpace(c)) {
                cr = false;
                lf = false;
            }
        }
        return false;
    };
    while (hasTwoBreaks(result)) {
        result = ReplaceAll(result, crlf, QStringLiteral("\r\n"));
        result = ReplaceAll(result, cr, QStringLiteral("\r"));
        result = ReplaceAll(result, lf, QStringLiteral("\n"));
    }
    return result;
}

bool TqpBasicSQLParser::regexMatch(const QString& Value, const QString& Pattern)
{
    return MakeRegex(Pattern, kCaseless | kMultiline).match(Value).hasMatch();
}

QString TqpBasicSQLParser::regexReplace(const QString& Value, const QString& Pattern,
                                        const QString& Replacement)
{
    return ReplaceAll(Value, MakeRegex(Pattern, kCaseless | kMultiline | kDotAll), Replacement);
}

QString TqpBasicSQLParser::regexUpperCase(const QString& Value, const QString& Ident)
{
    const QString w = Trim(Ident);
    return regexReplace(Value, QStringLiteral("\\b") + AnsiLowerCase(w) + QStringLiteral("\\b"),
                        AnsiUpperCase(w));
}
