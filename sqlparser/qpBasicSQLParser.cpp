#include "sqlparser/qpBasicSQLParser.h"

#include <QRegularExpression>

#include <algorithm>

#include "platform/core/SysUtils.h"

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

inline bool IsAsciiLetter(ushort c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

inline bool IsDigit(ushort c)
{
    return c >= '0' && c <= '9';
}

inline bool IsSymbolStart(ushort c)
{
    return c == '$' || IsAsciiLetter(c) || c == '_' || (c >= 127 && c <= 255);
}

inline bool IsSymbolChar(ushort c)
{
    return c == '"' || c == '$' || IsDigit(c) || IsAsciiLetter(c) || c == '_' || (c >= 127 && c <= 255);
}

inline bool IsAlnum(ushort c)
{
    return c != 0 && QChar(c).isLetterOrNumber();
}

void ScanSymbol(ScanState& s)
{
    ++s.CurrentPos;
    while (IsSymbolChar(At(s, s.CurrentPos)))
        ++s.CurrentPos;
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

QString AlnumBefore(ScanState& s, int pos, int count)
{
    QString out;
    int i = pos - 1;
    for (int walked = 0; i >= 0 && out.size() < count && walked < kShortWalk; --i, ++walked) {
        if (IsAlnum(At(s, i)))
            out.prepend(QChar(At(s, i)));
    }
    if (out.size() == count || i < 0)
        return out;
    const std::vector<int>& index = AlnumIndex(s);
    auto it = std::lower_bound(index.begin(), index.end(), i + 1);
    while (out.size() < count && it != index.begin()) {
        --it;
        out.prepend(QChar(At(s, *it)));
    }
    return out;
}

QString AlnumAfter(ScanState& s, int pos, int count)
{
    QString out;
    const int n = int(s.Text.size());
    int i = pos + 1;
    for (int walked = 0; i < n && out.size() < count && walked < kShortWalk; ++i, ++walked) {
        if (IsAlnum(At(s, i)))
            out.append(QChar(At(s, i)));
    }
    if (out.size() == count || i >= n)
        return out;
    const std::vector<int>& index = AlnumIndex(s);
    for (auto it = std::lower_bound(index.begin(), index.end(), i); it != index.end() && out.size() < count;
         ++it)
        out.append(QChar(At(s, *it)));
    return out;
}

TqpSQLToken ScanPunctuation(ScanState& s, ScanMode mode, const TqpSQLQuoteInfoCollection* quotes)
{
    const ushort c = At(s, s.CurrentPos);
    if (c == '(') {
        if (AlnumBefore(s, s.CurrentPos, 4).compare(QLatin1String("FROM"), Qt::CaseInsensitive) == 0) {
            ScanSubSelect(s, mode, quotes);
            return stFromSubSelect;
        }
        if (AlnumAfter(s, s.CurrentPos, 6).compare(QLatin1String("SELECT"), Qt::CaseInsensitive) == 0) {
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
    const QString letters = AlnumAfter(s, s.CurrentPos, 2);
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
    s.TokenString = s.Text.mid(s.TokenStart, s.TokenEnd - s.TokenStart);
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

class MaskedSql {
public:
    MaskedSql(const QString& text, const TqpSQLQuoteInfoCollection* quotes)
    {
        m_masked.reserve(text.size());
        const qsizetype n = text.size();
        qsizetype i = 0;
        while (i < n) {
            const ushort c = text.at(i).unicode();
            const ushort next = i + 1 < n ? text.at(i + 1).unicode() : 0;
            if (c == '-' && next == '-') {
                qsizetype j = i + 2;
                while (j < n && text.at(j) != QLatin1Char('\r') && text.at(j) != QLatin1Char('\n'))
                    ++j;
                QString comment = text.mid(i, j - i);
                // Punctuation in a line comment is neutralised, from the
                // hyphens on; the code before them is left alone.
                comment.removeIf([](QChar ch) { return kLineCommentPunctuation.contains(ch); });
                AddPlaceholder(kMarkLineComment, comment);
                i = j;
            } else if (c == '/' && next == '*') {
                qsizetype j = text.indexOf(QLatin1String("*/"), i + 2);
                j = j < 0 ? n : j + 2;
                AddPlaceholder(kMarkBlockComment, text.mid(i, j - i));
                i = j;
            } else if (const TqpSQLQuoteInfoItem* item = quotes ? quotes->FindStart(QChar(c)) : nullptr) {
                qsizetype j = text.indexOf(item->EndDelimitier, i + 1);
                const bool closed = j >= 0;
                if (!closed)
                    j = n;
                m_masked.append(QChar(c));
                if (j > i + 1)
                    AddPlaceholder(kMarkQuoted, text.mid(i + 1, j - i - 1));
                if (closed)
                    m_masked.append(text.at(j));
                i = closed ? j + 1 : n;
            } else if (IsPrivateUse(c)) {
                AddPlaceholder(kMarkVerbatim, text.mid(i, 1));
                ++i;
            } else {
                m_masked.append(text.at(i));
                ++i;
            }
        }
    }

    QString& Text() { return m_masked; }

    QString Unmask(const QString& masked) const
    {
        QString out;
        out.reserve(masked.size() + masked.size() / 2);
        const qsizetype n = masked.size();
        for (qsizetype i = 0; i < n; ++i) {
            const ushort c = masked.at(i).unicode();
            if (IsMarker(c) && i + 2 < n && IsPlaceholderDigit(masked.at(i + 1).unicode()) &&
                IsPlaceholderDigit(masked.at(i + 2).unicode())) {
                const int index = (masked.at(i + 1).unicode() - kDigitBase) * kDigitRadix +
                                  (masked.at(i + 2).unicode() - kDigitBase);
                out.append(m_segments.at(index));
                i += 2;
            } else {
                out.append(masked.at(i));
            }
        }
        return out;
    }

private:
    void AddPlaceholder(ushort marker, const QString& original)
    {
        const int index = int(m_segments.size());
        if (index >= kDigitRadix * kDigitRadix)
            throw Exception(QStringLiteral("SQL text has too many comments and literals to normalise"));
        m_segments.push_back(original);
        m_masked.append(QChar(marker));
        m_masked.append(QChar(ushort(kDigitBase + index / kDigitRadix)));
        m_masked.append(QChar(ushort(kDigitBase + index % kDigitRadix)));
    }

    QString m_masked;
    std::vector<QString> m_segments;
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
    TqpSQLQuoteInfoCollection quotes;
    quotes.AddDefaults();
    return FixSQLtext(Value, &quotes);
}

QString TqpBasicSQLParser::FixSQLtext(const QString& Value, const TqpSQLQuoteInfoCollection* Quotes)
{
    if (Trim(Value).isEmpty())
        return QString();
    MaskedSql masked(Value, Quotes);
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
