#pragma once
// The SQL text normalisation as it was before it was rewritten for speed,
// kept word for word as the reference: the differential test and the fuzz
// target check that the production FixSQLtext gives the same text for any
// input. Regular expressions and repeated whole-text passes, slow but
// plain. Not used by the product.
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <vector>

#include "platform/core/SysUtils.h"
#include "sqlparser/qpBasicSQLParser.h"

namespace reference_fix {

inline QString FixSQLtext(const QString& Value);
inline QString FixSQLtext(const QString& Value, const TqpSQLQuoteInfoCollection* Quotes);
inline QString AgregarSaltoLineaEnToken(const QString& Value, const QString& TokenString);
inline QString IdentificadoresEnMayusculas(const QString& Value);
inline QString LimpiarSaltoDeLineaInicioFinal(const QString& Value);
inline QString LimpiarSaltosDeLineaContinuos(const QString& Value);
inline QString regexReplace(const QString& Value, const QString& Pattern, const QString& Replacement);

namespace detail {
// ---------------------------------------------------------------------------
// Regular expressions

inline QRegularExpression MakeRegex(const QString& pattern, QRegularExpression::PatternOptions options)
{
    QRegularExpression re(pattern, options);
    if (!re.isValid())
        throw Exception(QStringLiteral("Invalid regular expression \"%1\": %2 at offset %3")
                            .arg(pattern, re.errorString())
                            .arg(re.patternErrorOffset()));
    return re;
}

inline constexpr auto kCaseless = QRegularExpression::CaseInsensitiveOption;
inline constexpr auto kMultiline = QRegularExpression::MultilineOption;
inline constexpr auto kDotAll = QRegularExpression::DotMatchesEverythingOption;

// Replaces every match of re in value with what replace returns for it.
template <typename Fn>
inline QString ReplaceEach(const QString& value, const QRegularExpression& re, Fn replace)
{
    QString out;
    qsizetype last = 0;
    bool any = false;
    auto it = re.globalMatch(value);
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
inline QString Expand(const QString& replacement, const QRegularExpressionMatch& m)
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

inline QString ReplaceAll(const QString& value, const QRegularExpression& re, const QString& replacement)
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

inline constexpr ushort kMarkLineComment = 0xE000;
inline constexpr ushort kMarkBlockComment = 0xE001;
inline constexpr ushort kMarkQuoted = 0xE002;
inline constexpr ushort kMarkVerbatim = 0xE003;
inline constexpr ushort kDigitBase = 0xE100;
inline constexpr int kDigitRadix = 4096;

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

inline const QString kLineCommentPunctuation = QStringLiteral(".,()[]{}=<>");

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
inline bool CommentEndsAt(const QString& text, qsizetype i)
{
    if (i < 3)
        return false;
    const ushort marker = text.at(i - 3).unicode();
    return (marker == kMarkLineComment || marker == kMarkBlockComment) &&
           IsPlaceholderDigit(text.at(i - 2).unicode()) && IsPlaceholderDigit(text.at(i - 1).unicode());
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
inline const QString kOperatorBeforeEq = QStringLiteral("<>!:=~@#%^&|`?+-*/");
inline const QString kOperatorAfterEq = QStringLiteral("<>=~!@#%^&|`?*/");

// Brackets every CASE ... END (matched by nesting, whole words only) that a
// "(" and a ")" do not already enclose: " (" goes before CASE and ") " after
// END, so both parentheses are added or neither is.
inline QString BracketCaseExpressions(const QString& text)
{
    static const QRegularExpression words(QStringLiteral("\\b(case|end)\\b"), kCaseless);
    struct Insertion {
        qsizetype pos;
        QString text;
    };
    std::vector<Insertion> insertions;
    std::vector<qsizetype> open;
    auto it = words.globalMatch(text);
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

// The spacing rules, in their order, on text whose comments and literals are
// placeholders.
inline QString ApplySpacingRules(QString t)
{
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

inline QString NormaliseLineBreaks(const QString& text)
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

inline const char* const kLineBreakKeywords[] = {"FROM",  "INNER", "LEFT",  "RIGHT",
                                                 "WHERE", "ORDER", "GROUP", "HAVING"};

// One pass of the normalisation over placeholder text.
inline QString NormalisationPass(const QString& masked)
{
    QString t = Trim(NormaliseLineBreaks(masked));
    // A line break before every run of three or more white-space characters
    // that follows a visible character.
    static const QRegularExpression longRun(QStringLiteral("(\\S)(\\s{3,})"));
    t = ReplaceAll(t, longRun, QStringLiteral("$1\r\n$2"));
    for (const char* keyword : kLineBreakKeywords)
        t = AgregarSaltoLineaEnToken(t, QString::fromLatin1(keyword));
    t = BracketCaseExpressions(t);
    t = LimpiarSaltosDeLineaContinuos(t);
    t = ApplySpacingRules(t);
    t = LimpiarSaltosDeLineaContinuos(t);
    t = LimpiarSaltoDeLineaInicioFinal(t);
    return IdentificadoresEnMayusculas(t);
}

}  // namespace detail

using namespace detail;

inline QString FixSQLtext(const QString& Value)
{
    TqpSQLQuoteInfoCollection quotes;
    quotes.AddDefaults();
    return FixSQLtext(Value, &quotes);
}

inline QString FixSQLtext(const QString& Value, const TqpSQLQuoteInfoCollection* Quotes)
{
    if (Trim(Value).isEmpty())
        return QString();
    MaskedSql masked(Value, Quotes);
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

inline QString AgregarSaltoLineaEnToken(const QString& Value, const QString& TokenString)
{
    // Per line: where T follows horizontal blanks (with something before
    // them on the line) and no "--" comes before, the blanks become a line
    // break. T matches as a word prefix in any case and keeps its case.
    const QString T = TokenString;
    if (T.isEmpty())
        return Value;
    const QChar first = T.at(0).toCaseFolded();
    QString out;
    out.reserve(Value.size() + 64);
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
            if (IsHorizontal(line.at(k - 1)) && line.at(k).toCaseFolded() == first &&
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
        if (!rewrite) {
            out.append(line);
        } else {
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
        if (lineEnd < n)
            out.append(QLatin1Char('\n'));
        lineStart = lineEnd + 1;
    }
    return out;
}

inline QString IdentificadoresEnMayusculas(const QString& Value)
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

inline QString LimpiarSaltoDeLineaInicioFinal(const QString& Value)
{
    QString result = Trim(Value);
    result = regexReplace(result, QStringLiteral("^(\\n|\\r|\\r\\n|\\n\\r)"), QString());
    return regexReplace(result, QStringLiteral("(\\n|\\r|\\r\\n|\\n\\r)\\z"), QString());
}

inline QString LimpiarSaltosDeLineaContinuos(const QString& Value)
{
    static const QRegularExpression twoBreaks(QStringLiteral("\\r\\s*\\r|\\n\\s*\\n"));
    static const QRegularExpression crlf(QStringLiteral("\\r\\n\\s*\\r\\n"),
                                         kCaseless | kMultiline | kDotAll);
    static const QRegularExpression cr(QStringLiteral("\\r\\s*\\r"), kCaseless | kMultiline | kDotAll);
    static const QRegularExpression lf(QStringLiteral("\\n\\s*\\n"), kCaseless | kMultiline | kDotAll);
    QString result = Trim(Value);
    while (twoBreaks.match(result).hasMatch()) {
        result = ReplaceAll(result, crlf, QStringLiteral("\r\n"));
        result = ReplaceAll(result, cr, QStringLiteral("\r"));
        result = ReplaceAll(result, lf, QStringLiteral("\n"));
    }
    return result;
}

inline bool regexMatch(const QString& Value, const QString& Pattern)
{
    return MakeRegex(Pattern, kCaseless | kMultiline).match(Value).hasMatch();
}

inline QString regexReplace(const QString& Value, const QString& Pattern, const QString& Replacement)
{
    return ReplaceAll(Value, MakeRegex(Pattern, kCaseless | kMultiline | kDotAll), Replacement);
}

inline QString regexUpperCase(const QString& Value, const QString& Ident)
{
    const QString w = Trim(Ident);
    return regexReplace(Value, QStringLiteral("\\b") + AnsiLowerCase(w) + QStringLiteral("\\b"),
                        AnsiUpperCase(w));
}

}  // namespace reference_fix
