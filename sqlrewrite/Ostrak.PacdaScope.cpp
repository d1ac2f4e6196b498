/*
 * Cuts a SQL text into tokens and walks them once, either to list the places where a SELECT reads
 * a restricted table or to give a reason for refusing the text. PgLex makes the tokens as offsets
 * into the text; Scan follows the parentheses with a stack of levels, so that it can tell a FROM
 * list from other uses of the same words. Scan leaves the verdict on a name to the caller's
 * Restricted and returns character ranges, changing no text itself. WithoutMarks runs the same
 * lexer for another task, taking out marker comments and a closing semicolon.
 */
#include "sqlrewrite/Ostrak.PacdaScope.h"

#include <QRegularExpression>

#include <array>
#include <initializer_list>

namespace {

// Ident is an unquoted word, keywords included, and QIdent a name in double quotes. Scan looks for
// keywords among Ident tokens alone, so a column written "from" in quotes never opens a FROM list.
enum class PgTok { Ident, QIdent, String, Number, Comment, LParen, RParen, Comma, Dot, Semicolon, Op };

// A token of the text. The key form of a name (upper case, quotes taken
// off) is only made as a string of its own for quoted names and names
// beyond ASCII; a plain ASCII name reads its key from the upper-cased copy
// of the whole text (PgLexed::Upper), so that lexing makes no string per
// token.
struct PgToken {
    PgTok Kind = PgTok::Op;
    // Offsets in UTF-16 units into the lexed text, End exclusive; two tokens touch when the End of
    // one equals the Start of the next, which PgLex uses for E'...' and U&"...".
    int Start = 0;
    int End = 0;
    bool OwnKey = false;  // Key holds the key form
    QString Key;          // quoted names and names beyond ASCII only
};

// Letters, "_" and everything beyond ASCII start a name; digits and "$"
// go on one. For ASCII the answers come from a table.
constexpr unsigned char kPgIdentStart = 1;
constexpr unsigned char kPgIdentChar = 2;
// Built at compile time. A letter or "_" gets both bits (3), a digit or "$" only the second (2),
// the rest 0, so "A1$" is one name while "1A" does not start one.
constexpr auto kPgAsciiClass = [] {
    std::array<unsigned char, 128> t{};
    for (int c = 0; c < 128; ++c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        t[size_t(c)] = (letter ? kPgIdentStart | kPgIdentChar : 0) | (digit || c == '$' ? kPgIdentChar : 0);
    }
    return t;
}();

bool PgIdentStart(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return kPgAsciiClass[u] & kPgIdentStart;
    return true;
}

bool PgIdentChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return kPgAsciiClass[u] & kPgIdentChar;
    return true;
}

// The tokens of a text as PostgreSQL's lexer cuts it; Refusal is set for
// what this scan will not read.
struct PgLexed {
    std::vector<PgToken> Tokens;
    QString Refusal;
    QString Upper;  // the text with its ASCII letters upper-cased

    // The key form of a name token.
    QStringView KeyOf(const PgToken& t) const
    {
        if (t.OwnKey)
            return t.Key;
        // Upper has exactly the length of the text, so a token's offsets fit both. The view points
        // into this object and must not outlive it.
        return QStringView(Upper).mid(t.Start, t.End - t.Start);
    }
};

// Each round skips one white-space character or cuts one token, and every branch must leave i just
// past what it read, since that becomes the token's End. A refusal stops the loop after the
// current token, so Tokens then covers only the front of the text.
PgLexed PgLex(const QString& s)
{
    PgLexed r;
    const int n = int(s.size());
    r.Tokens.reserve(size_t(n / 3 + 8));
    // Filled unit by unit with ASCII letters changed only. QString::toUpper could change the
    // length (a sharp s becomes SS) and shift every offset behind it.
    r.Upper = QString(n, Qt::Uninitialized);
    {
        const char16_t* from = reinterpret_cast<const char16_t*>(s.constData());
        char16_t* to = reinterpret_cast<char16_t*>(r.Upper.data());
        for (int k = 0; k < n; ++k) {
            const char16_t u = from[k];
            to[k] = u >= u'a' && u <= u'z' ? char16_t(u - 32) : u;
        }
    }
    int i = 0;
    const char16_t* d = reinterpret_cast<const char16_t*>(s.constData());
    // Past the end this gives the null character, which equals none of the characters tested and
    // starts no name, so looking ahead needs no bounds check of its own.
    auto at = [&](int k) { return k < n ? QChar(d[k]) : QChar(); };
    while (i < n && r.Refusal.isEmpty()) {
        const char16_t u = d[i];
        if (u == u' ' || (u >= u'\t' && u <= u'\r') || (u >= 0x80 && QChar(u).isSpace())) {
            ++i;
            continue;
        }
        const QChar c(u);
        PgToken t;
        t.Start = i;
        if (c == QLatin1Char('-') && at(i + 1) == QLatin1Char('-')) {
            while (i < n && s.at(i) != QLatin1Char('\n') && s.at(i) != QLatin1Char('\r'))
                ++i;
            t.Kind = PgTok::Comment;
        } else if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
            int depth = 0;
            while (i < n) {
                if (s.at(i) == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
                    if (++depth > 1)
                        r.Refusal = QStringLiteral("a block comment inside another");
                    i += 2;
                } else if (s.at(i) == QLatin1Char('*') && at(i + 1) == QLatin1Char('/')) {
                    i += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++i;
                }
            }
            if (depth != 0)
                r.Refusal = QStringLiteral("a block comment without its end");
            t.Kind = PgTok::Comment;
        } else if (c == QLatin1Char('\'')) {
            // An escape string (E'...') reads backslashes as escapes.
            const bool escapes = !r.Tokens.empty() && r.Tokens.back().End == i &&
                                 r.Tokens.back().Kind == PgTok::Ident &&
                                 r.KeyOf(r.Tokens.back()).endsWith(QLatin1Char('E'));
            ++i;
            bool closed = false;
            while (i < n) {
                // A backslash takes the next character with it, so E'a\'b' is one literal up to
                // the last quote. A text ending in the backslash moves i past n; closed is then
                // still false and the text is refused.
                if (escapes && s.at(i) == QLatin1Char('\\')) {
                    i += 2;
                } else if (s.at(i) == QLatin1Char('\'')) {
                    // A doubled quote is a quote inside the literal: 'it''s' stays one token, and
                    // a FROM written inside it is never seen as a keyword.
                    if (at(i + 1) == QLatin1Char('\'')) {
                        i += 2;
                    } else {
                        ++i;
                        closed = true;
                        break;
                    }
                } else {
                    ++i;
                }
            }
            if (!closed)
                r.Refusal = QStringLiteral("a literal without its end");
            t.Kind = PgTok::String;
        } else if (c == QLatin1Char('"')) {
            // U&"..." arrives as the name U, the operator & and then the quote, each touching the
            // next. The key could not be read from the raw characters, because the escapes stand
            // for others.
            if (!r.Tokens.empty() && r.Tokens.back().End == i && r.Tokens.back().Kind == PgTok::Op &&
                QStringView(s).mid(r.Tokens.back().Start, i - r.Tokens.back().Start) == QLatin1String("&"))
                r.Refusal = QStringLiteral("a name written with Unicode escapes (U&\"...\")");
            ++i;
            QString name;
            bool closed = false;
            while (i < n) {
                if (s.at(i) == QLatin1Char('"')) {
                    if (at(i + 1) == QLatin1Char('"')) {
                        name += QLatin1Char('"');
                        i += 2;
                    } else {
                        ++i;
                        closed = true;
                        break;
                    }
                } else {
                    name += s.at(i++);
                }
            }
            if (!closed)
                r.Refusal = QStringLiteral("a quoted name without its end");
            t.Kind = PgTok::QIdent;
            // Quoted names are folded to upper case and trimmed like this so that "nm_contr" and
            // NM_CONTR give the same key and meet the same checks.
            t.Key = name.trimmed().toUpper();
            t.OwnKey = true;
        } else if (c == QLatin1Char('$') && (at(i + 1) == QLatin1Char('$') || PgIdentStart(at(i + 1)))) {
            // A dollar-quoted literal: $tag$ ... $tag$.
            int k = i + 1;
            // "$" counts as a name character in the class table, so it has to be tested apart for
            // the tag to stop at it.
            while (k < n && s.at(k) != QLatin1Char('$') && PgIdentChar(s.at(k)) && s.at(k) != QLatin1Char('$'))
                ++k;
            // Without a second "$" this opens no literal: "$a b" gives an operator token "$a", and
            // the scan goes on behind it.
            if (k >= n || s.at(k) != QLatin1Char('$')) {
                t.Kind = PgTok::Op;
                i = k;
            } else {
                const QStringView tag = QStringView(s).mid(i, k - i + 1);
                // The tag includes both "$", and the search starts after the opening one. In
                // $a$x$a$ the tag is the first three characters, the closing one is found at
                // offset 4, and i becomes 7. Quotes and comment signs in between are skipped as
                // content.
                const qsizetype end = QStringView(s).indexOf(tag, k + 1);
                if (end < 0) {
                    r.Refusal = QStringLiteral("a literal without its end");
                    i = n;
                } else {
                    i = int(end + tag.size());
                }
                t.Kind = PgTok::String;
            }
        } else if (c == QLatin1Char('$') && at(i + 1).isDigit()) {
            // A numbered parameter such as $1 becomes one operator token, so its digits are not
            // taken for a number.
            ++i;
            while (i < n && s.at(i).isDigit())
                ++i;
            t.Kind = PgTok::Op;
        } else if (PgIdentStart(c)) {
            // Stays true while every character is below 0x80. Otherwise the key needs the full
            // Unicode upper-casing, whose length may differ from the text, and so the token
            // carries its own string.
            bool ascii = true;
            while (i < n) {
                const char16_t v = d[i];
                if (v < 0x80) {
                    if (!(kPgAsciiClass[v] & kPgIdentChar))
                        break;
                } else {
                    ascii = false;
                }
                ++i;
            }
            t.Kind = PgTok::Ident;
            // A plain ASCII name reads its key from Upper.
            if (!ascii) {
                t.Key = s.mid(t.Start, i - t.Start).toUpper();
                t.OwnKey = true;
            }
        } else if (c.isDigit()) {
            while (i < n && (s.at(i).isLetterOrNumber() || s.at(i) == QLatin1Char('.') || s.at(i) == QLatin1Char('_')))
                ++i;
            t.Kind = PgTok::Number;
        } else {
            ++i;
            switch (c.unicode()) {
            case '(':
                t.Kind = PgTok::LParen;
                break;
            case ')':
                t.Kind = PgTok::RParen;
                break;
            case ',':
                t.Kind = PgTok::Comma;
                break;
            case '.':
                t.Kind = PgTok::Dot;
                break;
            case ';':
                t.Kind = PgTok::Semicolon;
                break;
            default:
                t.Kind = PgTok::Op;
            }
        }
        t.End = i;
        r.Tokens.push_back(std::move(t));
    }
    return r;
}

const QRegularExpression& PadMarkPattern()
{
    static const QRegularExpression re(QStringLiteral("^/\\*PAD\\S+\\*/$"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Whether a comment reads "/*PAD-", then one or more characters none of
// them white space, then `end` ("-IN*/" or "-FN*/"), letters in any case.
bool PadMarkOfKind(QStringView comment, QLatin1String end)
{
    const QLatin1String head("/*PAD-");
    if (comment.size() < head.size() + 1 + end.size() || !comment.startsWith(head, Qt::CaseInsensitive) ||
        !comment.endsWith(end, Qt::CaseInsensitive))
        return false;
    for (const QChar c : comment.mid(head.size(), comment.size() - head.size() - end.size())) {
        const char16_t u = c.unicode();
        if (u == u' ' || (u >= u'\t' && u <= u'\r'))
            return false;
    }
    return true;
}

// Gives 1 for an opening mark, -1 for a closing one and 0 for any other comment, so that a running
// sum tells how many blocks are open.
int MarkDirection(QStringView comment)
{
    if (PadMarkOfKind(comment, QLatin1String("-IN*/")))
        return 1;
    if (PadMarkOfKind(comment, QLatin1String("-FN*/")))
        return -1;
    return 0;
}

// TZPacdaScope::SuiteTable on a key that is not a string of its own.
bool SuiteTableKey(QStringView key)
{
    // Two letters, "_", five more (\w{2}_\w{5}), not a general table;
    // asked for every name of a text, so without a regular expression.
    if (key.size() != 8 || key.at(2) != QLatin1Char('_') || key.startsWith(QLatin1String("GN_")))
        return false;
    // The key must already be in upper case, since the "GN_" test before this heeds case. NM_CONTR
    // passes; NM_CONT fails on its length and GN_CONTR on its prefix.
    for (int i = 0; i < 8; ++i)
        if (i != 2 && !key.at(i).isLetterOrNumber() && key.at(i) != QLatin1Char('_'))
            return false;
    return true;
}

// Whether a key is one of the words of a list (upper case).
template <size_t N>
bool PgWordIn(QStringView key, const std::array<QLatin1String, N>& words)
{
    for (const QLatin1String& w : words)
        if (w.size() == key.size() && key == w)
            return true;
    return false;
}

// Built-ins that run SQL given to them as text.
constexpr std::array kSqlTextFunctions{
    QLatin1String("QUERY_TO_XML"),       QLatin1String("QUERY_TO_XMLSCHEMA"),
    QLatin1String("QUERY_TO_XML_AND_XMLSCHEMA"), QLatin1String("TABLE_TO_XML"),
    QLatin1String("TABLE_TO_XMLSCHEMA"), QLatin1String("TABLE_TO_XML_AND_XMLSCHEMA"),
    QLatin1String("CURSOR_TO_XML"),      QLatin1String("CURSOR_TO_XMLSCHEMA"),
    QLatin1String("SCHEMA_TO_XML"),      QLatin1String("SCHEMA_TO_XMLSCHEMA"),
    QLatin1String("SCHEMA_TO_XML_AND_XMLSCHEMA"), QLatin1String("DATABASE_TO_XML"),
    QLatin1String("DATABASE_TO_XMLSCHEMA"), QLatin1String("DATABASE_TO_XML_AND_XMLSCHEMA"),
    QLatin1String("TS_STAT"),            QLatin1String("DBLINK"),
    QLatin1String("DBLINK_EXEC"),        QLatin1String("DBLINK_OPEN"),
    QLatin1String("DBLINK_FETCH"),       QLatin1String("DBLINK_SEND_QUERY"),
    QLatin1String("DBLINK_GET_RESULT"),
};

// Functions that may stand in FROM: they read no table.
constexpr std::array kRowFunctions{
    QLatin1String("GENERATE_SERIES"),   QLatin1String("UNNEST"),
    QLatin1String("JSON_EACH"),         QLatin1String("JSON_EACH_TEXT"),
    QLatin1String("JSONB_EACH"),        QLatin1String("JSONB_EACH_TEXT"),
    QLatin1String("JSON_ARRAY_ELEMENTS"), QLatin1String("JSONB_ARRAY_ELEMENTS"),
    QLatin1String("JSON_ARRAY_ELEMENTS_TEXT"), QLatin1String("JSONB_ARRAY_ELEMENTS_TEXT"),
    QLatin1String("REGEXP_MATCHES"),    QLatin1String("REGEXP_SPLIT_TO_TABLE"),
    QLatin1String("STRING_TO_TABLE"),   QLatin1String("GENERATE_SUBSCRIPTS"),
};

// Views that show the values of any table's columns.
constexpr std::array kStatisticsViews{QLatin1String("PG_STATS"), QLatin1String("PG_STATISTIC"),
                                      QLatin1String("PG_STATS_EXT"), QLatin1String("PG_STATS_EXT_EXPRS"),
                                      QLatin1String("PG_STATISTIC_EXT_DATA")};

// Words after a FROM entry's name that are not its alias.
constexpr std::array kNotAnAlias{
    QLatin1String("WHERE"),   QLatin1String("JOIN"),      QLatin1String("INNER"),
    QLatin1String("LEFT"),    QLatin1String("RIGHT"),     QLatin1String("FULL"),
    QLatin1String("CROSS"),   QLatin1String("NATURAL"),   QLatin1String("ON"),
    QLatin1String("USING"),   QLatin1String("GROUP"),     QLatin1String("ORDER"),
    QLatin1String("HAVING"),  QLatin1String("LIMIT"),     QLatin1String("OFFSET"),
    QLatin1String("FETCH"),   QLatin1String("FOR"),       QLatin1String("WINDOW"),
    QLatin1String("UNION"),   QLatin1String("INTERSECT"), QLatin1String("EXCEPT"),
    QLatin1String("TABLESAMPLE"), QLatin1String("RETURNING"), QLatin1String("INTO"),
    QLatin1String("LATERAL"), QLatin1String("OUTER"),
};

// Words that end a FROM list.
constexpr std::array kEndOfFrom{
    QLatin1String("WHERE"),  QLatin1String("GROUP"),     QLatin1String("HAVING"),
    QLatin1String("ORDER"),  QLatin1String("LIMIT"),     QLatin1String("OFFSET"),
    QLatin1String("FETCH"),  QLatin1String("FOR"),       QLatin1String("WINDOW"),
    QLatin1String("UNION"),  QLatin1String("INTERSECT"), QLatin1String("EXCEPT"),
    QLatin1String("RETURNING"), QLatin1String("SELECT"), QLatin1String("INTO"),
};

}  // namespace

// Drops only the marker comments themselves and keeps the text between an opening and a closing
// one. Everything else is copied unchanged, white space and ordinary comments included, because
// out is put together from the stretches between the dropped tokens.
QString TZPacdaScope::WithoutMarks(const QString& Text)
{
    const PgLexed lexed = PgLex(Text);
    QString out;
    int from = 0;
    // The last token that is not a comment. A semicolon is dropped only there, so "SELECT 1; -- x"
    // loses it while one between two statements stays for Scan to refuse.
    int lastSignificant = -1;
    for (int k = 0; k < int(lexed.Tokens.size()); ++k)
        if (lexed.Tokens[k].Kind != PgTok::Comment)
            lastSignificant = k;
    for (int k = 0; k < int(lexed.Tokens.size()); ++k) {
        const PgToken& t = lexed.Tokens[k];
        const bool mark = t.Kind == PgTok::Comment &&
                          PadMarkPattern().match(Text.mid(t.Start, t.End - t.Start)).hasMatch();
        const bool lastSemicolon = k == lastSignificant && t.Kind == PgTok::Semicolon;
        if (mark || lastSemicolon) {
            out += Text.mid(from, t.Start - from);
            from = t.End;
        }
    }
    // A dropped token ends at 1 or later, so 0 means that nothing was dropped and the text can go
    // back as it came.
    if (from == 0)
        return Text;
    out += Text.mid(from);
    return out;
}

bool TZPacdaScope::SuiteTable(const QString& key)
{
    return SuiteTableKey(key);
}

// Restricted is asked only for names of the suite form, with the key in upper case, and may be
// asked again for the same name. When Refusal is set, Uses may already hold entries found before
// it, so the caller has to look at Refusal first.
TZPacdaScopeResult TZPacdaScope::Scan(const QString& Text, const std::function<bool(const QString&)>& Restricted)
{
    TZPacdaScopeResult r;
    const PgLexed lexed = PgLex(Text);
    if (!lexed.Refusal.isEmpty()) {
        r.Refusal = lexed.Refusal;
        return r;
    }
    // The significant tokens, without the rewriting's own blocks.
    // Pointers into lexed: the tokens are not copied.
    struct PgTokenRefs {
        // The pointers stay good because lexed is const and lives until Scan returns.
        std::vector<const PgToken*> Refs;
        const PgToken& operator[](size_t k) const { return *Refs[k]; }
        size_t size() const { return Refs.size(); }
        void push_back(const PgToken& t) { Refs.push_back(&t); }
    } tokens;
    tokens.Refs.reserve(lexed.Tokens.size());
    {
        // Number of marked blocks open at this point; tokens are kept only at 0. Nested blocks
        // count up and down, as in 1, 2, 1, 0.
        int generated = 0;
        for (const PgToken& t : lexed.Tokens) {
            if (t.Kind == PgTok::Comment) {
                generated += MarkDirection(QStringView(Text).mid(t.Start, t.End - t.Start));
                // A closing mark without its opening one must not leave -1 here, as every token
                // after it would then be left out of the scan.
                if (generated < 0)
                    generated = 0;
                continue;
            }
            if (generated == 0)
                tokens.push_back(t);
        }
    }
    const int n = int(tokens.size());
    // Past the end this answers Semicolon, so a look ahead finds no dot, name or parenthesis
    // there.
    auto kindAt = [&](int k) { return k < n ? tokens[k].Kind : PgTok::Semicolon; };
    // The lower bound matters because the DISTINCT FROM test looks one and two tokens back.
    auto isWord = [&](int k, const char* w) {
        return k >= 0 && k < n && tokens[k].Kind == PgTok::Ident && lexed.KeyOf(tokens[k]) == QLatin1String(w);
    };
    // The first reason wins; the loop condition then ends the walk, so callers of this need no
    // break.
    auto refuse = [&](const QString& why) {
        if (r.Refusal.isEmpty())
            r.Refusal = why;
    };
    auto written = [&](int k) { return Text.mid(tokens[k].Start, tokens[k].End - tokens[k].Start); };

    // State of one parenthesis depth. The level below keeps its own while an inner one is open, so
    // after "(SELECT ...)" the outer FROM list goes on where it stopped.
    struct Level {
        bool Query = false;        // a statement's own level (not a function's or list's)
        bool From = false;         // inside its FROM list
        bool ExpectTable = false;  // the next token names a FROM entry
        bool Only = false;
        int OnlyStart = -1;
        bool TableCommand = false;  // TABLE x
        int Entries = 0;
    };
    std::vector<Level> levels{Level{true}};
    if (n == 0 || !isWord(0, "SELECT"))
        refuse(n == 0 ? QStringLiteral("an empty statement")
                      : QStringLiteral("a statement that is not a SELECT (%1)").arg(written(0)));

    for (int k = 0; k < n && r.Refusal.isEmpty(); ++k) {
        const PgToken& t = tokens[k];
        // This reference dies when levels grows or shrinks, so the branches that push or pop leave
        // the round at once and touch level only before that.
        Level& level = levels.back();
        if (t.Kind == PgTok::Semicolon) {
            refuse(QStringLiteral("a second statement after a semicolon"));
            break;
        }
        if (t.Kind == PgTok::LParen) {
            Level inner;
            if (level.ExpectTable) {
                // A FROM entry in parentheses: a sub-select or a join group.
                level.ExpectTable = false;
                // What stands inside is not known yet, so the level starts as a FROM list that
                // awaits a table. In "(A JOIN B ON ...)" that holds; in "(SELECT ...)" the word
                // SELECT turns it off again.
                inner.Query = true;
                inner.From = true;
                inner.ExpectTable = true;
                ++level.Entries;
            } else {
                // Inside a function call or a value list this is false, so the FROM of
                // EXTRACT(YEAR FROM X) and the commas between arguments start no table entry.
                inner.Query = isWord(k + 1, "SELECT") || isWord(k + 1, "WITH") || isWord(k + 1, "VALUES") ||
                              isWord(k + 1, "TABLE");
            }
            levels.push_back(inner);
            continue;
        }
        if (t.Kind == PgTok::RParen) {
            // A stray closing parenthesis must not remove the outermost level, because
            // levels.back() needs one.
            if (levels.size() > 1)
                levels.pop_back();
            continue;
        }
        if (level.ExpectTable) {
            level.ExpectTable = false;
            const QStringView tKey = lexed.KeyOf(t);
            if (t.Kind == PgTok::Ident &&
                (tKey == QLatin1String("SELECT") || tKey == QLatin1String("WITH") || tKey == QLatin1String("VALUES"))) {
                // The parenthesis held a sub-select after all: its select list is no FROM list,
                // and its commas must not announce tables until its own FROM comes.
                level.From = false;
                level.Query = true;
                // falls through to the keywords below
            } else if (t.Kind == PgTok::Ident && tKey == QLatin1String("ONLY")) {
                level.ExpectTable = true;
                level.Only = true;
                level.OnlyStart = t.Start;
                continue;
            } else if (t.Kind == PgTok::Ident && tKey == QLatin1String("LATERAL")) {
                level.ExpectTable = true;
                continue;
            } else if (t.Kind == PgTok::QIdent ||
                       (t.Kind == PgTok::Ident && !PgWordIn(tKey, kEndOfFrom) && !PgWordIn(tKey, kNotAnAlias))) {
                // Walks a dotted name to its last part, which alone decides the table:
                // public.nm_contr gives the key NM_CONTR and Written nm_contr, while the range
                // starts at public.
                int last = k;
                while (kindAt(last + 1) == PgTok::Dot &&
                       (kindAt(last + 2) == PgTok::Ident || kindAt(last + 2) == PgTok::QIdent))
                    last += 2;
                const QStringView key = lexed.KeyOf(tokens[last]);
                if (kindAt(last + 1) == PgTok::LParen) {
                    // Functions in FROM are accepted by name from a fixed list; any other is
                    // refused, because its rows may come from a table this scan can not see.
                    if (!PgWordIn(key, kRowFunctions) || PgWordIn(key, kSqlTextFunctions))
                        refuse(QStringLiteral("the function %1 in FROM, whose rows the profiles can not "
                                              "follow")
                                   .arg(written(last)));
                    // Leaves the opening parenthesis for the next round, where it opens an
                    // ordinary argument level, since ExpectTable is already off.
                    k = last;
                    level.Only = false;
                    continue;
                }
                if (PgWordIn(key, kStatisticsViews))
                    refuse(QStringLiteral("the statistics view %1").arg(written(last)));
                const bool tableCommand = level.TableCommand;
                level.TableCommand = false;
                if (SuiteTableKey(key) && Restricted(key.toString())) {
                    // TABLE x has no FROM entry that a sub-select could replace, so a restricted
                    // table read this way is refused instead of listed.
                    if (tableCommand) {
                        refuse(QStringLiteral("TABLE %1").arg(written(last)));
                        break;
                    }
                    TZPacdaTableUse use;
                    // The range takes in a leading ONLY and leaves out the alias. For "SELECT *
                    // FROM ONLY NM_CONTR C" Start is 14 and End is 27.
                    use.Start = level.Only ? level.OnlyStart : t.Start;
                    use.End = tokens[last].End;
                    use.Key = key.toString();
                    use.Written = written(last);
                    const int next = last + 1;
                    // "NM_CONTR C" and "NM_CONTR AS C" have an alias, "NM_CONTR WHERE" has none. A
                    // quoted name after the table counts as one whatever it spells.
                    use.HasAlias =
                        isWord(next, "AS") || kindAt(next) == PgTok::QIdent ||
                        (kindAt(next) == PgTok::Ident && !PgWordIn(lexed.KeyOf(tokens[next]), kNotAnAlias));
                    // True in every arm of a UNION written without parentheses, and Order starts
                    // again at 0 with each FROM, so TopLevel with Order 0 can occur more than once
                    // in a text.
                    use.TopLevel = levels.size() == 1;
                    use.Order = level.Entries;
                    r.Uses.push_back(use);
                }
                if (!tableCommand)
                    ++level.Entries;
                level.Only = false;
                // Steps over the whole dotted name. Its last part would otherwise reach the check
                // at the end of the loop and be refused as a use that can not be filtered.
                k = last;
                continue;
            } else {
                // A keyword, a number or a sign stood where a table was awaited; the flags are
                // cleared and the token goes on to the checks below.
                level.Only = false;
                level.TableCommand = false;
            }
        }
        if (t.Kind == PgTok::Comma) {
            // Only in a FROM list does a comma announce another table; in a select list, ORDER BY
            // or an argument list it does not.
            if (level.Query && level.From)
                level.ExpectTable = true;
            continue;
        }
        if (t.Kind == PgTok::Ident) {
            const QStringView w = lexed.KeyOf(t);
            if (w == QLatin1String("FROM")) {
                // "A IS DISTINCT FROM B" and "A IS NOT DISTINCT FROM B" are comparisons. The word
                // before DISTINCT has to be checked too, because "SELECT DISTINCT FROM T" does
                // open a FROM list.
                const bool distinctFrom = isWord(k - 1, "DISTINCT") && (isWord(k - 2, "IS") || isWord(k - 2, "NOT"));
                if (level.Query && !distinctFrom) {
                    level.From = true;
                    level.ExpectTable = true;
                    level.Entries = 0;
                }
                continue;
            }
            if (w == QLatin1String("JOIN")) {
                // ON and USING do not end the FROM list, so From still holds when a second JOIN
                // follows a join condition.
                if (level.From)
                    level.ExpectTable = true;
                continue;
            }
            if (w == QLatin1String("TABLE")) {
                // Makes the next name go through the table branch above, which refuses it if
                // restricted. This serves a TABLE after UNION or in parentheses, as a statement
                // beginning with it is refused before the loop.
                level.ExpectTable = true;
                level.TableCommand = true;
                continue;
            }
            if (w == QLatin1String("WITH") && k == 0)
                refuse(QStringLiteral("a statement that is not a SELECT (WITH)"));
            if (PgWordIn(w, kEndOfFrom)) {
                // After UNION the next SELECT starts afresh on the same level: From stays off
                // until that arm's own FROM, so its select list is not read as tables.
                level.From = false;
                if (w == QLatin1String("SELECT"))
                    level.Query = true;
            }
            if (kindAt(k + 1) == PgTok::LParen && PgWordIn(w, kSqlTextFunctions))
                refuse(QStringLiteral("the function %1, which runs SQL given as text").arg(written(k)));
        }
        // The same check for a function name in quotes, which the keyword branch for Ident tokens
        // does not see.
        if (t.Kind == PgTok::QIdent && kindAt(k + 1) == PgTok::LParen && PgWordIn(lexed.KeyOf(t), kSqlTextFunctions))
            refuse(QStringLiteral("the function %1, which runs SQL given as text").arg(written(k)));
        if ((t.Kind == PgTok::Ident || t.Kind == PgTok::QIdent) && kindAt(k + 1) != PgTok::Dot &&
            kindAt(k + 1) != PgTok::LParen) {
            // Catches a restricted name outside a table position, such as the whole row in "SELECT
            // NM_CONTR FROM ...". A name followed by a dot only qualifies a column and passes. An
            // alias spelled like a restricted table, as in "NM_CONTR NM_CONTR", is refused here as
            // well.
            const QStringView key = lexed.KeyOf(t);
            if (PgWordIn(key, kStatisticsViews))
                refuse(QStringLiteral("the statistics view %1").arg(written(k)));
            if (SuiteTableKey(key) && Restricted(key.toString()))
                refuse(QStringLiteral("%1 where its rows can not be filtered").arg(written(k)));
        }
    }
    return r;
}
