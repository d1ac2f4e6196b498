#include "data/QbeTexto.h"

#include <QRegularExpression>
#include <QSet>

#include <vector>

#include "platform/core/SysUtils.h"
#include "sqlparser/qpBasicSQLParser.h"

namespace {

constexpr auto kInsensible = QRegularExpression::CaseInsensitiveOption;

const QRegularExpression& PatronOrderBy()
{
    static const QRegularExpression re(QStringLiteral("(ORDER)\\s+(BY)"), kInsensible);
    return re;
}

const QRegularExpression& PatronExpresion()
{
    static const QRegularExpression re(QStringLiteral("\\bexpr\\b\\s*\\(.*\\)$"), kInsensible);
    return re;
}

const QRegularExpression& MarcaExpresion()
{
    static const QRegularExpression re(QStringLiteral("\\bexpr\\b\\s*"), kInsensible);
    return re;
}

// "in" counts as the operator only before a blank or "(": INES, INGRID or
// INDUSTRIAS are values to compare with LIKE.
const QRegularExpression& PatronOperador()
{
    static const QRegularExpression re(QStringLiteral("^\\s*(?:in(?=[\\s(])|=|<>)+\\s*.*$"), kInsensible);
    return re;
}

// Statement words that only count on their own: as substrings they would
// hit everyday values (CALLE, EMERGENCIA).
const QRegularExpression& PalabrasSentencia()
{
    static const QRegularExpression re(
        QStringLiteral("(?<![\\p{L}_])(?:TRUNCATE|EXECUTE|EXEC|MERGE|CALL)(?![\\p{L}_])"));
    return re;
}

// A sort term names a column, qualified or not.
const QRegularExpression& PatronNombreOrden()
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*[\\p{L}_][\\p{L}\\p{N}_$#]*(?:\\.[\\p{L}_][\\p{L}\\p{N}_$#]*)*\\s*$"));
    return re;
}

const QStringList& PalabrasProhibidas()
{
    static const QStringList palabras{"SELECT", "INSERT", "DELETE", "UPDATE", "CREATE",
                                      "ALTER",  "MODIFY", "DROP",   "GRANT"};
    return palabras;
}

const std::array<const char*, 20>& ColumnasContrato()
{
    static const std::array<const char*, 20> columnas{
        "cod_carg", "cod_ccos", "cod_cenp", "cod_area", "cod_gpro", "cod_tnom", "tip_cont",
        "tip_sala", "for_pago", "cod_arbo", "ide_arbo", "cod_niv1", "cod_niv2", "cod_niv3",
        "cod_niv4", "cod_niv5", "cod_niv6", "cod_niv7", "rmt_nive", "fec_ingr"};
    return columnas;
}

// How one SQL reading sees a text: quoted spans ('…', "…" and, when
// corchetes is set, SQL Server's […]) with doubled closing characters as
// escapes; parentheses, statement marks and "$" counted outside them. A span
// left open hides nothing: what follows its opening counts as outside.
struct Lectura {
    bool cerrada = true;
    bool balanceada = true;
    bool marca = false;
    bool dolar = false;
    // Position of the ")" that first brings the depth back to zero, -1 if none.
    qsizetype primerCierre = -1;
};

bool EsMarca(const QString& s, qsizetype i)
{
    const QChar c = s[i];
    const QChar sig = i + 1 < s.size() ? s[i + 1] : QChar();
    return c == u';' || (c == u'-' && sig == u'-') || (c == u'/' && sig == u'*');
}

Lectura Leer(const QString& s, bool corchetes)
{
    Lectura r;
    int nivel = 0;
    QChar cierre;
    qsizetype inicioSpan = -1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (inicioSpan >= 0) {
            if (c == cierre) {
                if (i + 1 < s.size() && s[i + 1] == cierre)
                    ++i;
                else
                    inicioSpan = -1;
            }
            continue;
        }
        if (c == u'\'' || c == u'"') {
            cierre = c;
            inicioSpan = i;
        } else if (corchetes && c == u'[') {
            cierre = u']';
            inicioSpan = i;
        } else if (c == u'(') {
            ++nivel;
        } else if (c == u')') {
            if (--nivel < 0)
                r.balanceada = false;
            else if (nivel == 0 && r.primerCierre < 0)
                r.primerCierre = i;
        } else if (c == u'$') {
            r.dolar = true;
        } else if (EsMarca(s, i)) {
            r.marca = true;
        }
    }
    if (inicioSpan >= 0) {
        r.cerrada = false;
        for (qsizetype i = inicioSpan; i < s.size(); ++i) {
            if (EsMarca(s, i))
                r.marca = true;
            if (s[i] == u'$')
                r.dolar = true;
        }
    }
    if (nivel != 0)
        r.balanceada = false;
    return r;
}

// One parenthesised group from the first to the last character, in both
// readings.
bool UnGrupo(const QString& s)
{
    if (!s.startsWith(u'(') || !s.endsWith(u')'))
        return false;
    return Leer(s, false).primerCierre == s.size() - 1 && Leer(s, true).primerCierre == s.size() - 1;
}

// ---------------------------------------------------------------------------
// The condition grammar of text placed as written. The SQL tokenizer splits
// the text; its pieces become the elements below, and a text passes only when
// every element is one the grammar allows where it stands.

enum class Clase { Literal, Numero, Nombre, Punto, Operador, Coma, Abre, Cierra };

struct Elemento {
    Clase clase;
    QString texto;  // upper-cased for names
    // No blank between this element and the one before.
    bool pegado = false;
};

const QSet<QString>& PalabrasCondicion()
{
    static const QSet<QString> s{"AND", "OR", "NOT", "IN", "LIKE", "BETWEEN", "IS", "NULL", "TRUE", "FALSE"};
    return s;
}

const QSet<QString>& FuncionesEscalares()
{
    static const QSet<QString> s{"UPPER", "LOWER", "TRIM",    "SUBSTRING", "COALESCE",
                                 "ABS",   "ROUND", "EXTRACT", "DATE_PART"};
    return s;
}

// Words that only count inside the parentheses of these functions.
bool PalabraDeFuncion(const QString& funcion, const QString& palabra)
{
    static const QSet<QString> partes{"YEAR",    "MONTH", "DAY", "HOUR", "MINUTE", "SECOND",
                                      "QUARTER", "WEEK",  "DOW", "DOY",  "EPOCH"};
    if (funcion == QLatin1String("SUBSTRING"))
        return palabra == QLatin1String("FROM") || palabra == QLatin1String("FOR");
    if (funcion == QLatin1String("TRIM"))
        return palabra == QLatin1String("FROM") || palabra == QLatin1String("BOTH") ||
               palabra == QLatin1String("LEADING") || palabra == QLatin1String("TRAILING");
    if (funcion == QLatin1String("EXTRACT"))
        return palabra == QLatin1String("FROM") || partes.contains(palabra);
    return false;
}

// Words that make the quoted text after them a date or time literal.
bool PrefijoDeFecha(const QString& palabra)
{
    return palabra == QLatin1String("DATE") || palabra == QLatin1String("TIME") ||
           palabra == QLatin1String("TIMESTAMP");
}

// An operator written as one run of operator characters, read as the server
// reads it: the whole run is one operator, except that trailing "+" and "-"
// come off as signs unless the run holds one of ~ ! @ # % ^ & | ` ?.
bool OperadorAdmitido(const QString& run)
{
    if (run.contains(QLatin1String("--")) || run.contains(QLatin1String("/*")))
        return false;
    static const QString especiales = QStringLiteral("~!@#%^&|`?");
    for (QChar c : run)
        if (especiales.contains(c))
            return run == QLatin1String("!=") || run == QLatin1String("%");
    QString cabeza = run;
    while (cabeza.size() > 1 && (cabeza.back() == u'+' || cabeza.back() == u'-'))
        cabeza.chop(1);
    static const QSet<QString> admitidos{"=", "<>", "<", ">", "<=", ">=", "+", "-", "*", "/"};
    return admitidos.contains(cabeza);
}

bool EsCaracterOperador(QChar c)
{
    return QStringLiteral("<>=!+-*/%").contains(c);
}

// The tokenizer reads a "-" and whatever digits, signs, points and exponent
// letters follow as one number; this splits such a piece into numbers,
// signs, points and names.
bool PartirNumero(const QString& texto, bool pegado, std::vector<Elemento>& out)
{
    static const QRegularExpression pieza(QStringLiteral(
        "\\G(?:(\\d+(?:\\.\\d*)?(?:[eE][+-]?\\d+)?|\\.\\d+(?:[eE][+-]?\\d+)?)|([+-])|(\\.)|([eE]))"));
    qsizetype pos = 0;
    while (pos < texto.size()) {
        const QRegularExpressionMatch m = pieza.match(texto, pos);
        if (!m.hasMatch() || m.capturedLength() == 0)
            return false;
        Clase clase = Clase::Numero;
        if (m.capturedLength(2) > 0)
            clase = Clase::Operador;
        else if (m.capturedLength(3) > 0)
            clase = Clase::Punto;
        else if (m.capturedLength(4) > 0)
            clase = Clase::Nombre;
        out.push_back({clase, m.captured(0).toUpper(), pegado || pos > 0});
        pos = m.capturedEnd();
    }
    return true;
}

// The elements of a text, or false when the tokenizer meets something the
// grammar has no element for (comments, parameters, quoted names, sub-query
// parentheses, stray characters) or cannot read the text at all.
bool Elementos(const QString& texto, std::vector<Elemento>& out)
{
    try {
        TqpBasicSQLParser lector(nullptr, false);
        lector.ScanRawText(texto);
        bool pegado = false;
        while (lector.TokenType() != stEnd) {
            const QString t = lector.TokenString();
            switch (lector.TokenType()) {
                case stDelimitier:
                    break;
                case stString:
                    out.push_back({Clase::Literal, t, pegado});
                    break;
                case stNumber:
                    if (!PartirNumero(t, pegado, out))
                        return false;
                    break;
                case stSymbol:
                    if (t.contains(u'$') || t.contains(u'"') || t.contains(u'#'))
                        return false;
                    out.push_back({Clase::Nombre, t.toUpper(), pegado});
                    break;
                case stPeriod:
                    out.push_back({Clase::Punto, t, pegado});
                    break;
                case stComma:
                    out.push_back({Clase::Coma, t, pegado});
                    break;
                case stLParen:
                    out.push_back({Clase::Abre, t, pegado});
                    break;
                case stRParen:
                    out.push_back({Clase::Cierra, t, pegado});
                    break;
                case stEQ:
                case stOther:
                    if (t.size() != 1 || !EsCaracterOperador(t[0]))
                        return false;
                    out.push_back({Clase::Operador, t, pegado});
                    break;
                default:
                    return false;
            }
            pegado = lector.TokenType() != stDelimitier;
            lector.NextToken();
        }
    } catch (const Exception&) {
        return false;
    }
    // Names and numbers split across tokens ("E" + "_X") join again, and
    // operator characters written together form one operator.
    std::vector<Elemento> unidos;
    for (Elemento& e : out) {
        if (!unidos.empty() && e.pegado) {
            Elemento& previo = unidos.back();
            if (e.clase == Clase::Nombre && previo.clase == Clase::Nombre) {
                previo.texto += e.texto;
                continue;
            }
            if (e.clase == Clase::Operador && previo.clase == Clase::Operador) {
                previo.texto += e.texto;
                continue;
            }
        }
        unidos.push_back(std::move(e));
    }
    out = std::move(unidos);
    return true;
}

bool Admitido(const std::vector<Elemento>& el, const QSet<QString>& columnas)
{
    if (el.empty())
        return false;
    // The function each open parenthesis belongs to; empty for plain grouping.
    std::vector<QString> abiertas;
    for (size_t i = 0; i < el.size(); ++i) {
        const Elemento& e = el[i];
        const Elemento* sig = i + 1 < el.size() ? &el[i + 1] : nullptr;
        const Elemento* ant = i > 0 ? &el[i - 1] : nullptr;
        switch (e.clase) {
            case Clase::Literal:
                // A quoted text straight after a name or a number would be
                // read with that prefix (E'…', U&'…', B'…'); two quoted texts
                // written together are one text with a doubled apostrophe.
                if (e.pegado && ant && ant->clase != Clase::Literal && ant->clase != Clase::Abre &&
                    ant->clase != Clase::Operador && ant->clase != Clase::Coma)
                    return false;
                break;
            case Clase::Numero:
                if (e.pegado && ant && (ant->clase == Clase::Nombre || ant->clase == Clase::Literal))
                    return false;
                break;
            case Clase::Operador:
                if (!OperadorAdmitido(e.texto))
                    return false;
                break;
            case Clase::Coma:
                break;
            case Clase::Abre:
                abiertas.emplace_back();
                break;
            case Clase::Cierra:
                if (abiertas.empty())
                    return false;
                abiertas.pop_back();
                break;
            case Clase::Punto:
                // Points only stand inside qualified names, read below.
                return false;
            case Clase::Nombre: {
                if (e.pegado && ant && (ant->clase == Clase::Numero || ant->clase == Clase::Literal))
                    return false;
                // Qualified name: X.Y, the column Y of the screen.
                if (sig && sig->clase == Clase::Punto && sig->pegado) {
                    if (i + 2 >= el.size() || el[i + 2].clase != Clase::Nombre || !el[i + 2].pegado)
                        return false;
                    const Elemento* tras = i + 3 < el.size() ? &el[i + 3] : nullptr;
                    if (!columnas.contains(el[i + 2].texto) ||
                        (tras && (tras->clase == Clase::Punto || tras->clase == Clase::Abre)))
                        return false;
                    i += 2;
                    break;
                }
                const bool llamada = sig && sig->clase == Clase::Abre;
                if (llamada && FuncionesEscalares().contains(e.texto)) {
                    abiertas.push_back(e.texto);
                    ++i;
                    break;
                }
                if (PalabrasCondicion().contains(e.texto))
                    break;
                if (PrefijoDeFecha(e.texto) && sig && sig->clase == Clase::Literal && !sig->pegado)
                    break;
                if (!abiertas.empty() && PalabraDeFuncion(abiertas.back(), e.texto))
                    break;
                if (!llamada && columnas.contains(e.texto))
                    break;
                return false;
            }
        }
    }
    return abiertas.empty();
}

}  // namespace

QString TQbeTexto::Citar(const QString& Texto)
{
    QString r = Texto;
    r.replace(u'\'', QStringLiteral("''"));
    return u'\'' + r + u'\'';
}

bool TQbeTexto::TextoProhibido(const QString& Texto)
{
    const QString mayus = UpperCase(Texto);
    for (const QString& palabra : PalabrasProhibidas())
        if (mayus.contains(palabra))
            return true;
    if (PalabrasSentencia().match(mayus).hasMatch())
        return true;
    if (PatronOrderBy().match(Texto).hasMatch())
        return true;
    return Leer(Texto, false).marca || Leer(Texto, true).marca;
}

bool TQbeTexto::TextoLiteralSeguro(const QString& Texto)
{
    if (Texto.contains(u'\\'))
        return false;
    for (bool corchetes : {false, true}) {
        const Lectura l = Leer(Texto, corchetes);
        if (!l.cerrada || !l.balanceada || l.marca || l.dolar)
            return false;
    }
    return true;
}

bool TQbeTexto::TextoAdmitido(const QString& Texto, const QStringList& Columnas)
{
    // The tokenizer stops at a zero character; nothing after one is read.
    if (Texto.contains(u'\\') || Texto.contains(QChar(0)))
        return false;
    QSet<QString> columnas;
    for (const QString& c : Columnas) {
        const QString nombre = Trim(c.mid(c.lastIndexOf(u'.') + 1)).toUpper();
        if (!nombre.isEmpty())
            columnas.insert(nombre);
    }
    std::vector<Elemento> elementos;
    return Elementos(Texto, elementos) && Admitido(elementos, columnas);
}

bool TQbeTexto::FechaIncompleta(const QString& Texto)
{
    const QString mayus = UpperCase(Texto);
    const QChar sep = FormatSettings.DateSeparator;
    auto esLetra = [](QChar c) { return c == u'Y' || c == u'M' || c == u'D'; };
    for (qsizetype i = 0; i < mayus.size(); ++i) {
        if (mayus[i] != sep)
            continue;
        if ((i > 0 && esLetra(mayus[i - 1])) || (i + 1 < mayus.size() && esLetra(mayus[i + 1])))
            return true;
    }
    return false;
}

QString TQbeTexto::Prefijo() const
{
    const QString recortada = Trim(Tabla);
    if (recortada.isEmpty() || recortada == QStringLiteral("."))
        return QString();
    if (Tabla.contains(u'.'))
        return Tabla;
    return Tabla + u'.';
}

QString TQbeTexto::Condicion(const TQbeFila& Fila) const
{
    const QString& t = Fila.Expresion;
    const QString& K = Fila.Tipo;
    const QString& N = Fila.Campo;
    if (t.isEmpty() || TextoProhibido(t) || t.contains(u'\\'))
        return QString();
    if (t.compare(FormatoSesion, Qt::CaseInsensitive) == 0)
        return QString();
    if (K == TipoFecha && FechaIncompleta(t))
        return QString();
    if (K == TipoTexto && t.contains(QStringLiteral("''")) &&
        !t.contains(QStringLiteral("EXPR"), Qt::CaseInsensitive))
        return QString();

    const QString T = Trim(t);
    const QString F = N.contains(u'.') ? N : Prefijo() + N;
    // What goes in as written has to stay inside its own parentheses and
    // read as a condition over the screen's own columns.
    QStringList columnas = Columnas;
    for (const TQbeFila& f : Filas)
        columnas << f.Campo;
    columnas << N;
    auto comoEscrito = [&columnas](const QString& texto, const QString& resultado) {
        return TextoLiteralSeguro(texto) && TextoAdmitido(texto, columnas) ? resultado : QString();
    };

    if (PatronExpresion().match(T).hasMatch()) {
        QString expresion = T;
        expresion.remove(MarcaExpresion());
        if (!TextoLiteralSeguro(expresion) || !TextoAdmitido(expresion, columnas))
            return QString();
        if (!UnGrupo(Trim(expresion)))
            expresion = u'(' + expresion + u')';
        return expresion;
    }
    if ((K == TipoTexto || K == TipoMemo) && t.contains(QStringLiteral("NULL"))) {
        if (K == TipoTexto)
            return comoEscrito(t, "(UPPER(" + F + ") " + t + ")");
        return comoEscrito(t, "(" + F + " " + t + ")");
    }
    if (K == TipoMemo) {
        if (UpperCase(T).startsWith(QStringLiteral("IN ")))
            return QString();
        return "(" + F + " like " + Citar(t) + ")";
    }
    if (K == TipoTexto) {
        if (PatronOperador().match(T).hasMatch())
            return comoEscrito(t, "(" + F + " " + t + ")");
        double numero = 0;
        if (TryStrToFloat(t, numero))
            return "(" + F + " = " + Citar(t) + ")";
        return "(UPPER(" + F + ") like UPPER(" + Citar(t) + "))";
    }
    if (T.isEmpty())
        return QString();
    if (T[0] >= u'0' && T[0] <= u'9') {
        if (K == TipoFecha)
            return "(" + F + " = " + Citar(T) + ")";
        return comoEscrito(T, "(" + F + "=" + T + ")");
    }
    return comoEscrito(T, "(" + F + " " + T + ")");
}

QString TQbeTexto::TextoOrden() const
{
    const QString P = Prefijo();
    QStringList terminos;
    for (const QString& item : Orden) {
        QString nombre;
        QString sentido;
        if (item.contains(QStringLiteral("- ASC"))) {
            nombre = item.left(item.size() - 6);
            sentido = QStringLiteral(" ASC");
        } else if (item.contains(QStringLiteral("- DESC"))) {
            nombre = item.left(item.size() - 7);
            sentido = QStringLiteral(" DESC");
        } else {
            continue;
        }
        // Items can come back from a saved query file: only column names sort.
        if (!PatronNombreOrden().match(nombre).hasMatch())
            continue;
        terminos << (item.contains(u'.') ? QString() : P) + nombre + sentido;
    }
    if (terminos.isEmpty())
        return QString();
    return QStringLiteral(" order by ") + terminos.join(u',');
}

void TQbeTexto::AsignarSQL(TListaCampos& nombres1, std::int16_t clauswhere, QString& SQL,
                           int CantCampos) const
{
    SQL.clear();
    bool primera = true;
    for (int r = 1; r <= CantCampos; ++r) {
        const TQbeFila fila = r - 1 < Filas.size() ? Filas[r - 1] : TQbeFila{};
        if (r - 1 < nombres1.size())
            nombres1[r - 1].lStValoCampo = fila.Expresion;
        const QString condicion = Condicion(fila);
        if (condicion.isEmpty())
            continue;
        if (clauswhere == 1 && primera)
            SQL += QStringLiteral(" where ") + u' ';
        else
            SQL += QStringLiteral(" and ");
        SQL += condicion;
        primera = false;
    }
    SQL += TextoOrden();
}

void TQbeTexto::ConfigurarSQL(QString& S) const
{
    if (!FiltroAdicionalContr)
        return;
    bool hayValor = false;
    for (const QString& valor : ValoresContrato)
        hayValor = hayValor || !valor.isEmpty();
    if (!hayValor)
        return;

    const QString mayus = UpperCase(S);
    const qsizetype iFrom = mayus.indexOf(QStringLiteral("FROM"));
    if (iFrom < 0)
        return;
    const qsizetype iWhere = mayus.indexOf(QStringLiteral("WHERE"), iFrom);
    QString parteFrom = iWhere >= 0 ? S.mid(iFrom, iWhere - iFrom) : S.mid(iFrom);
    QString parteWhere;
    if (iWhere >= 0) {
        const qsizetype iOrder = mayus.indexOf(QStringLiteral("ORDER BY"), iWhere);
        parteWhere = iOrder >= 0 ? S.mid(iWhere, iOrder - iWhere) : S.mid(iWhere);
    }

    if (!UpperCase(parteFrom).contains(QStringLiteral("NM_CONTR")))
        parteFrom += QStringLiteral(", nm_contr");
    QString A = Trim(Tabla);
    if (A.isEmpty()) {
        // The main table is the first one listed; its alias, when it has one,
        // is the word that qualifies its columns.
        const qsizetype coma = parteFrom.indexOf(u',');
        const QStringList palabras =
            Trim(parteFrom.mid(4, coma - 4))
                .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        A = palabras.isEmpty() ? QString() : palabras.last();
    }
    // The dialog keeps the qualifier with its "." for field names.
    if (A.endsWith(u'.'))
        A.chop(1);

    parteWhere += Trim(parteWhere).isEmpty() ? QStringLiteral(" where ") : QStringLiteral(" and ");
    parteWhere += " " + A + ".cod_empr = nm_contr.cod_empr and";
    parteWhere += " " + A + ".cod_empl = nm_contr.cod_empl and";
    parteWhere += " " + A + ".nro_cont = nm_contr.nro_cont";
    for (size_t i = 0; i < ValoresContrato.size(); ++i) {
        if (ValoresContrato[i].isEmpty() || ValoresContrato[i].contains(u'\\'))
            continue;
        parteWhere += QStringLiteral(" and nm_contr.") + QLatin1String(ColumnasContrato()[i]) + u'=' +
                      Citar(ValoresContrato[i]);
    }
    if (!ValorIndicador.isEmpty()) {
        QStringList letras;
        for (QChar letra : ValorIndicador)
            if (letra != u'\\')
                letras << Citar(QString(letra));
        if (!letras.isEmpty())
            parteWhere += QStringLiteral(" and nm_contr.ind_acti in (") + letras.join(u',') + u')';
    }
    // Keep the table list and WHERE apart when the list ended without a blank.
    const bool pegados = !parteFrom.isEmpty() && !parteFrom.back().isSpace() && !parteWhere.isEmpty() &&
                         !parteWhere.front().isSpace();
    S = parteFrom + (pegados ? QStringLiteral(" ") : QString()) + parteWhere;
}
