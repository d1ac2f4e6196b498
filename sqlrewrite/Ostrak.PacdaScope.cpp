#include "sqlrewrite/Ostrak.PacdaScope.h"

#include <QRegularExpression>
#include <QSet>

namespace {

enum class PgTok { Ident, QIdent, String, Number, Comment, LParen, RParen, Comma, Dot, Semicolon, Op };

struct PgToken {
    PgTok Kind = PgTok::Op;
    int Start = 0;
    int End = 0;
    QString Key;  // names: upper case, quotes taken off
};

bool PgIdentStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c.unicode() >= 0x80;
}

bool PgIdentChar(QChar c)
{
    return PgIdentStart(c) || c.isDigit() || c == QLatin1Char('$');
}

// The tokens of a text as PostgreSQL's lexer cuts it; Refusal is set for
// what this scan will not read.
struct PgLexed {
    std::vector<PgToken> Tokens;
    QString Refusal;
};

PgLexed PgLex(const QString& s)
{
    PgLexed r;
    const int n = int(s.size());
    r.Tokens.reserve(size_t(n / 3 + 8));
    int i = 0;
    auto at = [&](int k) { return k < n ? s.at(k) : QChar(); };
    while (i < n && r.Refusal.isEmpty()) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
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
                                 r.Tokens.back().Key.endsWith(QLatin1Char('E'));
            ++i;
            bool closed = false;
            while (i < n) {
                if (escapes && s.at(i) == QLatin1Char('\\')) {
                    i += 2;
                } else if (s.at(i) == QLatin1Char('\'')) {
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
            if (!r.Tokens.empty() && r.Tokens.back().End == i && r.Tokens.back().Kind == PgTok::Op &&
                s.mid(r.Tokens.back().Start, i - r.Tokens.back().Start) == QLatin1String("&"))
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
            t.Key = name.trimmed().toUpper();
        } else if (c == QLatin1Char('$') && (at(i + 1) == QLatin1Char('$') || PgIdentStart(at(i + 1)))) {
            // A dollar-quoted literal: $tag$ ... $tag$.
            int k = i + 1;
            while (k < n && s.at(k) != QLatin1Char('$') && PgIdentChar(s.at(k)) && s.at(k) != QLatin1Char('$'))
                ++k;
            if (k >= n || s.at(k) != QLatin1Char('$')) {
                t.Kind = PgTok::Op;
                i = k;
            } else {
                const QString tag = s.mid(i, k - i + 1);
                const qsizetype end = s.indexOf(tag, k + 1);
                if (end < 0) {
                    r.Refusal = QStringLiteral("a literal without its end");
                    i = n;
                } else {
                    i = int(end + tag.size());
                }
                t.Kind = PgTok::String;
            }
        } else if (c == QLatin1Char('$') && at(i + 1).isDigit()) {
            ++i;
            while (i < n && s.at(i).isDigit())
                ++i;
            t.Kind = PgTok::Op;
        } else if (PgIdentStart(c)) {
            bool ascii = true;
            while (i < n && PgIdentChar(s.at(i))) {
                ascii = ascii && s.at(i).unicode() < 0x80;
                ++i;
            }
            t.Kind = PgTok::Ident;
            if (ascii) {
                // Most names: upper-cased in place, one string made.
                t.Key = QString(i - t.Start, Qt::Uninitialized);
                QChar* key = t.Key.data();
                for (int k = t.Start; k < i; ++k) {
                    const char16_t u = s.at(k).unicode();
                    key[k - t.Start] = QChar(u >= u'a' && u <= u'z' ? char16_t(u - 32) : u);
                }
            } else {
                t.Key = s.mid(t.Start, i - t.Start).toUpper();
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

int MarkDirection(QStringView comment)
{
    if (PadMarkOfKind(comment, QLatin1String("-IN*/")))
        return 1;
    if (PadMarkOfKind(comment, QLatin1String("-FN*/")))
        return -1;
    return 0;
}

bool SuiteTableKey(const QString& key)
{
    return TZPacdaScope::SuiteTable(key);
}

// Built-ins that run SQL given to them as text.
const QSet<QString>& SqlTextFunctions()
{
    static const QSet<QString> names{
        QStringLiteral("QUERY_TO_XML"),       QStringLiteral("QUERY_TO_XMLSCHEMA"),
        QStringLiteral("QUERY_TO_XML_AND_XMLSCHEMA"), QStringLiteral("TABLE_TO_XML"),
        QStringLiteral("TABLE_TO_XMLSCHEMA"), QStringLiteral("TABLE_TO_XML_AND_XMLSCHEMA"),
        QStringLiteral("CURSOR_TO_XML"),      QStringLiteral("CURSOR_TO_XMLSCHEMA"),
        QStringLiteral("SCHEMA_TO_XML"),      QStringLiteral("SCHEMA_TO_XMLSCHEMA"),
        QStringLiteral("SCHEMA_TO_XML_AND_XMLSCHEMA"), QStringLiteral("DATABASE_TO_XML"),
        QStringLiteral("DATABASE_TO_XMLSCHEMA"), QStringLiteral("DATABASE_TO_XML_AND_XMLSCHEMA"),
        QStringLiteral("TS_STAT"),            QStringLiteral("DBLINK"),
        QStringLiteral("DBLINK_EXEC"),        QStringLiteral("DBLINK_OPEN"),
        QStringLiteral("DBLINK_FETCH"),       QStringLiteral("DBLINK_SEND_QUERY"),
        QStringLiteral("DBLINK_GET_RESULT"),
    };
    return names;
}

// Functions that may stand in FROM: they read no table.
const QSet<QString>& RowFunctions()
{
    static const QSet<QString> names{
        QStringLiteral("GENERATE_SERIES"),   QStringLiteral("UNNEST"),
        QStringLiteral("JSON_EACH"),         QStringLiteral("JSON_EACH_TEXT"),
        QStringLiteral("JSONB_EACH"),        QStringLiteral("JSONB_EACH_TEXT"),
        QStringLiteral("JSON_ARRAY_ELEMENTS"), QStringLiteral("JSONB_ARRAY_ELEMENTS"),
        QStringLiteral("JSON_ARRAY_ELEMENTS_TEXT"), QStringLiteral("JSONB_ARRAY_ELEMENTS_TEXT"),
        QStringLiteral("REGEXP_MATCHES"),    QStringLiteral("REGEXP_SPLIT_TO_TABLE"),
        QStringLiteral("STRING_TO_TABLE"),   QStringLiteral("GENERATE_SUBSCRIPTS"),
    };
    return names;
}

// Views that show the values of any table's columns.
const QSet<QString>& StatisticsViews()
{
    static const QSet<QString> names{QStringLiteral("PG_STATS"), QStringLiteral("PG_STATISTIC"),
                                     QStringLiteral("PG_STATS_EXT"), QStringLiteral("PG_STATS_EXT_EXPRS"),
                                     QStringLiteral("PG_STATISTIC_EXT_DATA")};
    return names;
}

// Words after a FROM entry's name that are not its alias.
const QSet<QString>& NotAnAlias()
{
    static const QSet<QString> words{
        QStringLiteral("WHERE"),   QStringLiteral("JOIN"),      QStringLiteral("INNER"),
        QStringLiteral("LEFT"),    QStringLiteral("RIGHT"),     QStringLiteral("FULL"),
        QStringLiteral("CROSS"),   QStringLiteral("NATURAL"),   QStringLiteral("ON"),
        QStringLiteral("USING"),   QStringLiteral("GROUP"),     QStringLiteral("ORDER"),
        QStringLiteral("HAVING"),  QStringLiteral("LIMIT"),     QStringLiteral("OFFSET"),
        QStringLiteral("FETCH"),   QStringLiteral("FOR"),       QStringLiteral("WINDOW"),
        QStringLiteral("UNION"),   QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT"),
        QStringLiteral("TABLESAMPLE"), QStringLiteral("RETURNING"), QStringLiteral("INTO"),
        QStringLiteral("LATERAL"), QStringLiteral("OUTER"),
    };
    return words;
}

// Words that end a FROM list.
const QSet<QString>& EndOfFrom()
{
    static const QSet<QString> words{
        QStringLiteral("WHERE"),  QStringLiteral("GROUP"),     QStringLiteral("HAVING"),
        QStringLiteral("ORDER"),  QStringLiteral("LIMIT"),     QStringLiteral("OFFSET"),
        QStringLiteral("FETCH"),  QStringLiteral("FOR"),       QStringLiteral("WINDOW"),
        QStringLiteral("UNION"),  QStringLiteral("INTERSECT"), QStringLiteral("EXCEPT"),
        QStringLiteral("RETURNING"), QStringLiteral("SELECT"), QStringLiteral("INTO"),
    };
    return words;
}

}  // namespace

QString TZPacdaScope::WithoutMarks(const QString& Text)
{
    const PgLexed lexed = PgLex(Text);
    QString out;
    int from = 0;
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
    if (from == 0)
        return Text;
    out += Text.mid(from);
    return out;
}

bool TZPacdaScope::SuiteTable(const QString& key)
{
    // Two letters, "_", five more (\w{2}_\w{5}), not a general table;
    // asked for every name of a text, so without a regular expression.
    if (key.size() != 8 || key.at(2) != QLatin1Char('_') || key.startsWith(QLatin1String("GN_")))
        return false;
    for (int i = 0; i < 8; ++i)
        if (i != 2 && !key.at(i).isLetterOrNumber() && key.at(i) != QLatin1Char('_'))
            return false;
    return true;
}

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
        std::vector<const PgToken*> Refs;
        const PgToken& operator[](size_t k) const { return *Refs[k]; }
        size_t size() const { return Refs.size(); }
        void push_back(const PgToken& t) { Refs.push_back(&t); }
    } tokens;
    tokens.Refs.reserve(lexed.Tokens.size());
    {
        int generated = 0;
        for (const PgToken& t : lexed.Tokens) {
            if (t.Kind == PgTok::Comment) {
                generated += MarkDirection(QStringView(Text).mid(t.Start, t.End - t.Start));
                if (generated < 0)
                    generated = 0;
                continue;
            }
            if (generated == 0)
                tokens.push_back(t);
        }
    }
    const int n = int(tokens.size());
    auto kindAt = [&](int k) { return k < n ? tokens[k].Kind : PgTok::Semicolon; };
    auto isWord = [&](int k, const char* w) {
        return k >= 0 && k < n && tokens[k].Kind == PgTok::Ident && tokens[k].Key == QLatin1String(w);
    };
    auto refuse = [&](const QString& why) {
        if (r.Refusal.isEmpty())
            r.Refusal = why;
    };
    auto written = [&](int k) { return Text.mid(tokens[k].Start, tokens[k].End - tokens[k].Start); };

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
                inner.Query = true;
                inner.From = true;
                inner.ExpectTable = true;
                ++level.Entries;
            } else {
                inner.Query = isWord(k + 1, "SELECT") || isWord(k + 1, "WITH") || isWord(k + 1, "VALUES") ||
                              isWord(k + 1, "TABLE");
            }
            levels.push_back(inner);
            continue;
        }
        if (t.Kind == PgTok::RParen) {
            if (levels.size() > 1)
                levels.pop_back();
            continue;
        }
        if (level.ExpectTable) {
            level.ExpectTable = false;
            if (t.Kind == PgTok::Ident &&
                (t.Key == QLatin1String("SELECT") || t.Key == QLatin1String("WITH") || t.Key == QLatin1String("VALUES"))) {
                level.From = false;
                level.Query = true;
                // falls through to the keywords below
            } else if (t.Kind == PgTok::Ident && t.Key == QLatin1String("ONLY")) {
                level.ExpectTable = true;
                level.Only = true;
                level.OnlyStart = t.Start;
                continue;
            } else if (t.Kind == PgTok::Ident && t.Key == QLatin1String("LATERAL")) {
                level.ExpectTable = true;
                continue;
            } else if (t.Kind == PgTok::QIdent ||
                       (t.Kind == PgTok::Ident && !EndOfFrom().contains(t.Key) && !NotAnAlias().contains(t.Key))) {
                int last = k;
                while (kindAt(last + 1) == PgTok::Dot &&
                       (kindAt(last + 2) == PgTok::Ident || kindAt(last + 2) == PgTok::QIdent))
                    last += 2;
                const QString key = tokens[last].Key;
                if (kindAt(last + 1) == PgTok::LParen) {
                    if (!RowFunctions().contains(key) || SqlTextFunctions().contains(key))
                        refuse(QStringLiteral("the function %1 in FROM, whose rows the profiles can not "
                                              "follow")
                                   .arg(written(last)));
                    k = last;
                    level.Only = false;
                    continue;
                }
                if (StatisticsViews().contains(key))
                    refuse(QStringLiteral("the statistics view %1").arg(written(last)));
                const bool tableCommand = level.TableCommand;
                level.TableCommand = false;
                if (SuiteTableKey(key) && Restricted(key)) {
                    if (tableCommand) {
                        refuse(QStringLiteral("TABLE %1").arg(written(last)));
                        break;
                    }
                    TZPacdaTableUse use;
                    use.Start = level.Only ? level.OnlyStart : t.Start;
                    use.End = tokens[last].End;
                    use.Key = key;
                    use.Written = written(last);
                    const int next = last + 1;
                    use.HasAlias =
                        isWord(next, "AS") || kindAt(next) == PgTok::QIdent ||
                        (kindAt(next) == PgTok::Ident && !NotAnAlias().contains(tokens[next].Key));
                    use.TopLevel = levels.size() == 1;
                    use.Order = level.Entries;
                    r.Uses.push_back(use);
                }
                if (!tableCommand)
                    ++level.Entries;
                level.Only = false;
                k = last;
                continue;
            } else {
                level.Only = false;
                level.TableCommand = false;
            }
        }
        if (t.Kind == PgTok::Comma) {
            if (level.Query && level.From)
                level.ExpectTable = true;
            continue;
        }
        if (t.Kind == PgTok::Ident) {
            const QString& w = t.Key;
            if (w == QLatin1String("FROM")) {
                const bool distinctFrom = isWord(k - 1, "DISTINCT") && (isWord(k - 2, "IS") || isWord(k - 2, "NOT"));
                if (level.Query && !distinctFrom) {
                    level.From = true;
                    level.ExpectTable = true;
                    level.Entries = 0;
                }
                continue;
            }
            if (w == QLatin1String("JOIN")) {
                if (level.From)
                    level.ExpectTable = true;
                continue;
            }
            if (w == QLatin1String("TABLE")) {
                level.ExpectTable = true;
                level.TableCommand = true;
                continue;
            }
            if (w == QLatin1String("WITH") && k == 0)
                refuse(QStringLiteral("a statement that is not a SELECT (WITH)"));
            if (EndOfFrom().contains(w)) {
                level.From = false;
                if (w == QLatin1String("SELECT"))
                    level.Query = true;
            }
            if (kindAt(k + 1) == PgTok::LParen && SqlTextFunctions().contains(w))
                refuse(QStringLiteral("the function %1, which runs SQL given as text").arg(written(k)));
        }
        if (t.Kind == PgTok::QIdent && kindAt(k + 1) == PgTok::LParen && SqlTextFunctions().contains(t.Key))
            refuse(QStringLiteral("the function %1, which runs SQL given as text").arg(written(k)));
        if ((t.Kind == PgTok::Ident || t.Kind == PgTok::QIdent) && kindAt(k + 1) != PgTok::Dot &&
            kindAt(k + 1) != PgTok::LParen) {
            if (StatisticsViews().contains(t.Key))
                refuse(QStringLiteral("the statistics view %1").arg(written(k)));
            if (SuiteTableKey(t.Key) && Restricted(t.Key))
                refuse(QStringLiteral("%1 where its rows can not be filtered").arg(written(k)));
        }
    }
    return r;
}
