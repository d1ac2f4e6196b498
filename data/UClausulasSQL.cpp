/*
 * Splits SQL text into words, commas and a per-character ownership mask in one pass of Escanear,
 * and answers the clause questions from that result. UbicarClausulas gives offsets, Partes gives
 * trimmed pieces, TextoPropio gives a blanked copy, and QuitarAlias edits by word position.
 * Nothing is kept between calls, so offsets belong to the text passed in and go stale once it is
 * edited.
 */
#include "data/UClausulasSQL.h"

#include <QRegularExpression>

#include "platform/core/SysUtils.h"

namespace ClausulasSQL {

namespace {

bool ClausulaEsLetraDeNombre(QChar c)
{
    // Digits, $ and # count inside a name, so T#1 stays one word.
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

// The end (one past) of a quoted literal or name opening at i; n when the
// text ends first (ok false then).
int ClausulaFinDeComillas(const QString& s, int i, bool& ok)
{
    // Serves both quote signs, since a doubled sign stands for one inside the text: 'O''B' opening
    // at 0 skips the pair at 2 and 3 and returns 6. ok is lowered but not raised, so one flag can
    // serve a whole scan.
    const int n = int(s.size());
    const QChar q = s[i];
    int j = i + 1;
    while (j < n) {
        if (s[j] == q) {
            if (j + 1 < n && s[j + 1] == q) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    ok = false;
    return n;
}

}  // namespace

TEscaneoSQL Escanear(const QString& s)
{
    TEscaneoSQL out;
    const int n = int(s.size());
    out.Propio = QList<bool>(n, true);
    int depth = 0;
    int i = 0;
    auto ajeno = [&](int desde, int hasta) {
        for (int k = desde; k < hasta && k < n; ++k)
            out.Propio[k] = false;
    };
    while (i < n) {
        const QChar c = s[i];
        if (c == u'\'' || c == u'"') {
            const int j = ClausulaFinDeComillas(s, i, out.Ok);
            ajeno(i, j);
            i = j;
        } else if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            // The line break belongs to the comment; a comment on the last line ends with the text
            // and is no error.
            const int j = int(s.indexOf(u'\n', i));
            const int fin = j < 0 ? n : j + 1;
            ajeno(i, fin);
            i = fin;
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const int j = int(s.indexOf(QStringLiteral("*/"), i + 2));
            if (j < 0)
                out.Ok = false;
            const int fin = j < 0 ? n : j + 2;
            ajeno(i, fin);
            i = fin;
        } else if (c == u'(') {
            ++depth;
            out.Propio[i] = false;
            ++i;
        } else if (c == u')') {
            out.Propio[i] = false;
            --depth;
            ++i;
        } else {
            if (depth > 0)
                out.Propio[i] = false;
            if (c == u',') {
                out.Comas.append({i, depth});
                ++i;
            } else if ((c.isLetter() || c == u'_') &&
                       (i == 0 || (!ClausulaEsLetraDeNombre(s[i - 1]) && s[i - 1] != u':'))) {
                // A word starts neither after a name character nor after a colon, so the bind
                // parameter :FROM is stepped over letter by letter and not taken for the clause.
                int j = i + 1;
                while (j < n && ClausulaEsLetraDeNombre(s[j]))
                    ++j;
                if (depth > 0)
                    ajeno(i, j);
                out.Palabras.append({s.mid(i, j - i).toUpper(), i, j, depth});
                i = j;
            } else {
                ++i;
            }
        }
    }
    return out;
}

TClausulasSQL UbicarClausulas(const QString& pStSql)
{
    TClausulasSQL c;
    const TEscaneoSQL e = Escanear(pStSql);
    // Positions after an unclosed quote or comment mean nothing, so the offsets stay -1.
    if (!e.Ok)
        return c;
    const QList<TPalabraSQL>& w = e.Palabras;
    for (int k = 0; k < w.size(); ++k) {
        if (w[k].Depth != 0)
            continue;
        const QString& palabra = w[k].Upper;
        // ORDER and GROUP count as clause words when BY is the next word, also at depth 0.
        const bool porSigue = k + 1 < w.size() && w[k + 1].Depth == 0 && w[k + 1].Upper == u"BY";
        if (palabra == u"FROM" && c.From < 0) {
            c.From = w[k].Start;
        } else if (palabra == u"WHERE" && c.From >= 0) {
            if (c.Where < 0)
                c.Where = w[k].Start;
            if (c.FinFrom < 0)
                c.FinFrom = w[k].Start;
        } else if (palabra == u"ORDER" && porSigue) {
            // Overwritten at each match, which leaves the last one, while From, Where and FinFrom
            // keep their first.
            c.Order = w[k].Start;
            if (c.From >= 0 && c.FinFrom < 0)
                c.FinFrom = w[k].Start;
        } else if (palabra == u"GROUP" && porSigue && c.From >= 0 && c.FinFrom < 0) {
            c.FinFrom = w[k].Start;
        }
    }
    c.Ok = true;
    return c;
}

QList<bool> FueraDeParentesis(const QString& pStSql)
{
    TEscaneoSQL e = Escanear(pStSql);
    if (!e.Ok)
        return QList<bool>(pStSql.size(), true);
    return e.Propio;
}

QString TextoPropio(const QString& pStSql)
{
    // Blanking keeps the length, so an offset found in the result fits the original text too.
    const QList<bool> fuera = FueraDeParentesis(pStSql);
    QString propio = pStSql;
    for (int i = 0; i < propio.size(); ++i)
        if (!fuera[i])
            propio[i] = QLatin1Char(' ');
    return propio;
}

TPartesSQL Partes(const QString& sql)
{
    TPartesSQL p;
    const TEscaneoSQL e = Escanear(sql);
    int from = -1;
    for (int k = 0; k < e.Palabras.size(); ++k)
        if (e.Palabras[k].Depth == 0 && e.Palabras[k].Upper == u"FROM") {
            from = k;
            break;
        }
    if (from < 0)
        return p;
    p.TieneFrom = true;
    // where holds the first WHERE, tail the first GROUP BY or ORDER BY, order the last ORDER BY; a
    // WHERE after tail is ignored. "SELECT * FROM A X, B WHERE X.C = 1 ORDER BY C" gives the items
    // "A X" and "B", "WHERE X.C = 1" and "ORDER BY C".
    int where = -1, tail = -1, order = -1;
    for (int k = from + 1; k < e.Palabras.size(); ++k) {
        const TPalabraSQL& w = e.Palabras[k];
        if (w.Depth != 0)
            continue;
        const bool by = k + 1 < e.Palabras.size() && e.Palabras[k + 1].Upper == u"BY";
        if (where < 0 && tail < 0 && w.Upper == u"WHERE")
            where = k;
        else if ((w.Upper == u"ORDER" || w.Upper == u"GROUP") && by) {
            if (tail < 0)
                tail = k;
            if (w.Upper == u"ORDER")
                order = k;
        }
    }
    const int listStart = e.Palabras[from].End;
    const int listEnd = where >= 0  ? e.Palabras[where].Start
                        : tail >= 0 ? e.Palabras[tail].Start
                                    : int(sql.size());
    p.Tablas = Trim(sql.mid(listStart, listEnd - listStart));
    int itemStart = listStart;
    for (const auto& [pos, depth] : e.Comas) {
        if (depth != 0 || pos < listStart || pos >= listEnd)
            continue;
        p.Items << Trim(sql.mid(itemStart, pos - itemStart));
        itemStart = pos + 1;
    }
    // The piece after the last comma is added outside the loop, so Items has an entry even without
    // commas.
    p.Items << Trim(sql.mid(itemStart, listEnd - itemStart));
    if (where >= 0) {
        const int condEnd = tail >= 0 ? e.Palabras[tail].Start : int(sql.size());
        p.Condicion = Trim(sql.mid(e.Palabras[where].Start, condEnd - e.Palabras[where].Start));
    }
    if (order >= 0)
        p.Orden = Trim(sql.mid(e.Palabras[order].Start));
    return p;
}

QString AliasDe(const QString& item)
{
    // The item must come trimmed, as Partes gives it: a leading blank would turn the table name
    // into the alias.
    const int blank = int(item.indexOf(QRegularExpression(QStringLiteral("\\s"))));
    if (blank < 0)
        return QString();
    QString alias = Trim(item.mid(blank));
    if (alias.startsWith(QLatin1String("AS "), Qt::CaseInsensitive) ||
        alias.startsWith(QLatin1String("AS\t"), Qt::CaseInsensitive))
        alias = Trim(alias.mid(3));
    return alias;
}

QString PrimeraPalabra(const QString& item)
{
    const int blank = int(item.indexOf(QRegularExpression(QStringLiteral("\\s"))));
    return (blank < 0 ? item : item.left(blank)).toUpper();
}

QString QuitarAlias(const QString& condicion, const QString& alias)
{
    if (alias.isEmpty())
        return condicion;
    const TEscaneoSQL e = Escanear(condicion);
    QString out = condicion;
    const QString upper = alias.toUpper();
    // Goes backwards so that a removal leaves the offsets of the words still to come valid. With
    // alias E, "E.A = E.B" loses 2 characters at 6, then 2 at 0, and gives "A = B".
    for (int k = int(e.Palabras.size()) - 1; k >= 0; --k) {
        const TPalabraSQL& w = e.Palabras[k];
        if (w.Upper != upper || w.End >= condicion.size() || condicion[w.End] != u'.')
            continue;
        // A dot before the word makes it the middle of a longer name (X.E.COD), not the qualifier.
        if (w.Start > 0 && condicion[w.Start - 1] == u'.')
            continue;
        out.remove(w.Start, w.End - w.Start + 1);
    }
    return out;
}

QString MayusculasFueraDeLiterales(const QString& pStSql)
{
    QString out = pStSql;
    const int n = int(out.size());
    int i = 0;
    while (i < n) {
        const QChar c = out[i];
        if (c == u'\'' || c == u'"') {
            bool ok = true;
            i = ClausulaFinDeComillas(out, i, ok);
        } else {
            // QChar maps one character to one, so the length in n stays right.
            out[i] = c.toUpper();
            ++i;
        }
    }
    return out;
}

}  // namespace ClausulasSQL
