/*
 * Takes a hyperlink condition apart, checks it and writes it back as SQL text to append to a WHERE
 * clause. ValidarCondiciones is the checking path: it splits the text at its ANDs, parses each
 * piece and looks its field up in the dataset. ReemitirCondiciones then builds its output from the
 * parsed list, so it relies on pieces that already passed the parser. Whatever does not fit the
 * accepted form ends in an exception, and no partial list is returned.
 */
#include "ancestors/UHiperCondiciones.h"

#include <QRegularExpression>

#include "platform/core/Exceptions.h"
#include "platform/db/DB.h"

namespace UHiperCondiciones {

namespace {

bool HiperEsLetraDeNombre(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

[[noreturn]] void HiperRechazar(const QString& pieza)
{
    throw Exception(QStringLiteral("Condición de hipervínculo no válida: ") + pieza);
}

}  // namespace

// Scans once, tracking whether the position is inside a quoted text, so an AND within quotes never
// splits. "A = 1 AND B = 'X AND Y'" gives two pieces.
QStringList DividirCondiciones(const QString& pStTexto)
{
    QStringList piezas;
    const int n = int(pStTexto.size());
    int inicio = 0;
    bool enComillas = false;
    int i = 0;
    auto cortar = [&](int fin) {
        // Empty pieces are dropped, so a leading, trailing or repeated AND adds nothing to the
        // list.
        const QString pieza = pStTexto.mid(inicio, fin - inicio).trimmed();
        if (!pieza.isEmpty())
            piezas << pieza;
    };
    while (i < n) {
        const QChar c = pStTexto[i];
        if (c == u'\'') {
            // A doubled apostrophe inside a text is one character of it.
            if (enComillas && i + 1 < n && pStTexto[i + 1] == u'\'') {
                i += 2;
                continue;
            }
            enComillas = !enComillas;
            ++i;
            continue;
        }
        // AND counts only as a whole word: the neighbours on both sides must not be name
        // characters, which keeps a field such as BRAND in one piece.
        if (!enComillas && i + 3 <= n && pStTexto.mid(i, 3).compare(QLatin1String("AND"), Qt::CaseInsensitive) == 0 &&
            (i == 0 || !HiperEsLetraDeNombre(pStTexto[i - 1])) &&
            (i + 3 == n || !HiperEsLetraDeNombre(pStTexto[i + 3]))) {
            cortar(i);
            i += 3;
            inicio = i;
            continue;
        }
        ++i;
    }
    if (enComillas)
        HiperRechazar(pStTexto.trimmed());
    cortar(n);
    return piezas;
}

TCondicionHiper AnalizarCondicion(const QString& pStPieza)
{
    // field = value, or UPPER(field) = value; the value one number or one
    // quoted text with its inner apostrophes doubled.
    static const QRegularExpression forma(
        QStringLiteral("^(?:(UPPER)\\s*\\(\\s*([A-Za-z_][A-Za-z0-9_$#]*)\\s*\\)|([A-Za-z_][A-Za-z0-9_$#]*))"
                       "\\s*=\\s*(?:([+-]?(?:\\d+(?:\\.\\d+)?|\\.\\d+))|'((?:[^']|'')*)')$"),
        QRegularExpression::CaseInsensitiveOption);
    TCondicionHiper c;
    c.Texto = pStPieza.trimmed();
    const QRegularExpressionMatch m = forma.match(c.Texto);
    if (!m.hasMatch())
        HiperRechazar(c.Texto);
    c.Mayusculas = m.capturedLength(1) > 0;
    c.Campo = (c.Mayusculas ? m.captured(2) : m.captured(3)).toUpper();
    // Tests whether the group took part in the match, not its length, so the empty text '' still
    // counts as a text.
    c.EsTexto = m.capturedStart(5) >= 0;
    if (c.EsTexto) {
        c.Valor = m.captured(5);
        c.Valor.replace(QLatin1String("''"), QLatin1String("'"));
    } else {
        c.Valor = m.captured(4);
    }
    return c;
}

QList<TCondicionHiper> ValidarCondiciones(const QString& pStTexto, const TDataSet* pDataset)
{
    const QStringList piezas = DividirCondiciones(pStTexto);
    if (piezas.isEmpty())
        HiperRechazar(pStTexto.trimmed());
    QList<TCondicionHiper> condiciones;
    for (const QString& pieza : piezas) {
        TCondicionHiper c = AnalizarCondicion(pieza);
        // A field known only through the definitions is accepted too; with a null dataset every
        // condition is refused.
        const bool existe = pDataset && (pDataset->FindField(c.Campo) != nullptr ||
                                         pDataset->FieldDefs().IndexOf(c.Campo) >= 0);
        if (!existe)
            throw Exception(QStringLiteral("Condición de hipervínculo no válida: el campo ") + c.Campo +
                            QStringLiteral(" no existe en la consulta (") + c.Texto + QLatin1Char(')'));
        condiciones << c;
    }
    return condiciones;
}

// Each condition gets its own leading " AND ", and an empty list gives an empty string.
QString ReemitirCondiciones(const QList<TCondicionHiper>& pCondiciones, const QString& pStPrefijo)
{
    QString salida;
    for (const TCondicionHiper& c : pCondiciones) {
        const QString pieza = c.Texto.toUpper();
        if (c.Mayusculas) {
            // The prefix must go inside the parenthesis: with "A.", "upper( nombre) = 'X'" becomes
            // " AND UPPER(A.NOMBRE) = 'X'".
            const int abre = int(pieza.indexOf(QLatin1Char('(')));
            salida += QStringLiteral(" AND UPPER(") + pStPrefijo + pieza.mid(abre + 1).trimmed();
        } else {
            salida += QStringLiteral(" AND ") + pStPrefijo + pieza;
        }
    }
    return salida;
}

}  // namespace UHiperCondiciones
