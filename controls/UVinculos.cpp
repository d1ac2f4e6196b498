/*
 * Rebuilds, checks and formats the links that start programs or open web pages. For a web link,
 * ArmarVinculoWeb unscrambles the part after "K=", edits it as a list of items and scrambles it
 * again, so EncriptarUrl and DesencriptarURL must stay exact inverses. The value checks and
 * ComillasSql are helpers for building the condition text, while LineaComandoVinculo wraps a
 * finished condition for a program. Apart from AvisarParamStore, which loads a library and calls
 * it, the functions work on their arguments and keep no state.
 */
#include "controls/UVinculos.h"

#include <QStringList>

#include <vector>

#include "platform/core/DynLibs.h"

namespace Vinculos {
QString MensajeSinParamStore()
{
    return QStringLiteral(
        "No ha sido posible encontrar la librería de parámetros Ostrak Lumeria: ParamStore.dll\r"
        "Verifique con el administrador del sistema por favor.");
}
}  // namespace Vinculos

using namespace Vinculos;

QString EncriptarUrl(const QString& texto)
{
    const int n = int(texto.size());
    if (n > kLargoMaximo)
        throw EVinculoInvalido(QStringLiteral("El texto del vínculo tiene %1 caracteres; el máximo es %2.")
                                   .arg(n)
                                   .arg(kLargoMaximo));
    // Two indexes fill the result from both ends. For "ABC" the codes are 202, 203 and 204: 202
    // goes to the last place, 203 to the first and 204 to the middle, giving "203204202".
    std::vector<int> salida(size_t(n), 0);
    int frente = 0;
    int fondo = n - 1;
    for (int pos = 1; pos <= n; ++pos) {
        const int codigo = texto.at(pos - 1).unicode() + kDesplazamiento;
        // Each code must have exactly three digits, because nothing separates them and the reader
        // cuts the text every three characters.
        if (codigo < 100 || codigo > 999)
            throw EVinculoInvalido(QStringLiteral("El carácter \"%1\" del vínculo no se puede codificar.")
                                       .arg(texto.at(pos - 1)));
        if (pos % 2 == 0)
            salida[size_t(frente++)] = codigo;
        else
            salida[size_t(fondo--)] = codigo;
    }
    QString digitos;
    digitos.reserve(n * 3);
    for (int codigo : salida)
        digitos += QString::number(codigo);
    return digitos;
}

QString DesencriptarURL(const QString& digitos)
{
    // An empty text passes this test and comes back empty.
    if (digitos.size() % 3 != 0)
        throw EVinculoInvalido(
            QStringLiteral("La parte codificada del vínculo no está hecha de grupos de tres dígitos."));
    const int n = int(digitos.size() / 3);
    if (n > kLargoMaximo)
        throw EVinculoInvalido(
            QStringLiteral("La parte codificada del vínculo tiene %1 caracteres; el máximo es %2.")
                .arg(n)
                .arg(kLargoMaximo));
    std::vector<char16_t> grupos;
    grupos.reserve(size_t(n));
    for (int g = 0; g < n; ++g) {
        int valor = 0;
        for (int k = 0; k < 3; ++k) {
            const QChar c = digitos.at(g * 3 + k);
            if (c < u'0' || c > u'9')
                throw EVinculoInvalido(
                    QStringLiteral("La parte codificada del vínculo tiene un carácter que no es "
                                   "un dígito: \"%1\".")
                        .arg(c));
            valor = valor * 10 + (c.unicode() - u'0');
        }
        // Groups from 100 to 136 have three digits but would give a negative character code, so
        // they are refused too.
        if (valor < 100 || valor - kDesplazamiento < 0)
            throw EVinculoInvalido(
                QStringLiteral("La parte codificada del vínculo tiene un grupo inválido: %1.")
                    .arg(valor, 3, 10, QChar(u'0')));
        grupos.push_back(char16_t(valor - kDesplazamiento));
    }
    QString texto;
    texto.reserve(n);
    // Takes the groups from both ends in the order EncriptarUrl placed them: "203204202" holds B,
    // C, A, and reading last, first, middle gives "ABC".
    int frente = 0;
    int fondo = n - 1;
    for (int c = 1; c <= n; ++c)
        texto += QChar(c % 2 == 1 ? grupos[size_t(fondo--)] : grupos[size_t(frente++)]);
    return texto;
}

bool EsVinculoWeb(const QString& path)
{
    return path.toUpper().contains(QLatin1String("HTTP"));
}

bool ValorValidoGrid(const QString& texto, bool esCadena)
{
    static const QString prohibidos = QStringLiteral("\"'&;()");
    // An empty text has nothing to refuse and is accepted.
    for (QChar c : texto) {
        if (prohibidos.contains(c))
            return false;
        if (!esCadena && c == u' ')
            return false;
    }
    return true;
}

bool ValorValidoEtiqueta(const QString& texto)
{
    // Single quotes, blanks and parentheses pass here, unlike in ValorValidoGrid.
    return !texto.contains(u'"') && !texto.contains(u'&');
}

QString ComillasSql(const QString& texto)
{
    // D'Or becomes 'D''Or', and an empty text becomes a pair of quotes.
    QString t = texto;
    t.replace(u'\'', QLatin1String("''"));
    return u'\'' + t + u'\'';
}

QString LineaComandoVinculo(const QString& path, const QString& condicion)
{
    // The command is split by the platform's rules: a run of backslashes
    // right before the closing quote would escape it, so it is doubled.
    int barras = 0;
    while (barras < condicion.size() && condicion.at(condicion.size() - 1 - barras) == u'\\')
        ++barras;
    // Only the backslashes at the end are doubled; those inside the condition are not next to the
    // quote and stay single. The path is written without quotes of its own.
    return path + QLatin1String(" \"") + condicion + QString(barras, u'\\') + u'"';
}

QString ArmarVinculoWeb(const QString& path, int codigoEmpresa, const QString& condicion)
{
    // The first "K=" counts, and everything after it must be scrambled digits.
    const int k = int(path.indexOf(QLatin1String("K="), 0, Qt::CaseInsensitive));
    if (k < 0)
        throw EVinculoInvalido(
            QStringLiteral("El vínculo \"%1\" no tiene la parte de parámetros \"K=\".").arg(path));
    const QString parametros = DesencriptarURL(path.mid(k + 2));

    QStringList items = parametros.split(u'&');
    // The items are the lines of a list: a text ending in "&" has no empty
    // last item.
    if (items.size() > 1 && items.last().isEmpty())
        items.removeLast();
    // Splitting an empty text still gives one empty item, so the message reports zero for that
    // case.
    if (items.size() < 3 || parametros.isEmpty())
        throw EVinculoInvalido(
            QStringLiteral("Los parámetros del vínculo tienen %1 elementos; se necesitan al menos tres.")
                .arg(parametros.isEmpty() ? 0 : items.size()));

    // A reference, so the change lands in the list that is joined below. With company 7, "12ABC"
    // becomes "7ABC"; an item without leading digits stays as it is.
    QString& tercero = items[2];
    int digitos = 0;
    // isDigit also accepts digits of other scripts, so the code is limited to ASCII.
    while (digitos < tercero.size() && tercero.at(digitos).isDigit() && tercero.at(digitos).unicode() < 128)
        ++digitos;
    if (digitos > 0)
        tercero = QString::number(qint16(codigoEmpresa)) + tercero.mid(digitos);

    QString texto = items.join(u'&').trimmed();
    const QString citada = u'"' + condicion + u'"';
    // The separators are counted before the condition is added. "a&b&3" with company 12 and
    // condition X=1 has two and becomes a&b&12&"X=1".
    if (texto.count(u'&') > 5)
        texto += u' ' + citada;
    else
        texto += u'&' + citada;
    // The length limit applies to the text with the condition included, so a long condition can
    // make this raise.
    return path.left(k + 2) + EncriptarUrl(texto);
}

void AvisarParamStore()
{
    const HMODULE h = LoadLibrary(QStringLiteral("ParamStore.dll"));
    if (!h)
        throw Exception(MensajeSinParamStore());
    // The lookup checks only the name. The library's SetParams must really take a QString by
    // constant reference, since nothing verifies the signature given here.
    auto setParams = GetProcAddressAs<void (*)(const QString&)>(h, "SetParams");
    if (!setParams)
        throw Exception(MensajeSinParamStore());
    setParams(QString::fromLatin1(kBannerProducto));
}
