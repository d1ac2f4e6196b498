/*
 * Writes an amount in words in two steps: first the currency texts in gTextos are refreshed from a
 * dataset or the ini file, then Escribir puts the sentence together. PalabrasDe supplies the words
 * for the whole part and, with the "$U" format, for the cents. The texts stay in globals between
 * calls, so a call that finds no source reuses what an earlier one loaded.
 */
#include "formsvc/MontoEscrito.h"

#include "formsvc/UGnLibre.h"
#include "platform/core/IniFiles.h"
#include "platform/core/SysUtils.h"
#include "platform/core/WinPaths.h"
#include "platform/db/ADQuery.h"
#include "platform/db/DB.h"
#include "platform/db/DBClient.h"

#include <cmath>

qint16 gSmEmpPais = 0;

namespace {

// Words for one digit as unit, ten and hundred; digit n is at index n - 1, so callers must rule
// out 0 first.
struct rStUnidades {
    const char* lStUnidad;
    const char* lStDecena;
    const char* lStcentena;
};

const rStUnidades kUnidades[9] = {
    {"UN", "DIEZ", "CIEN"},
    {"DOS", "VEINTE", "DOSCIENTOS"},
    {"TRES", "TREINTA", "TRESCIENTOS"},
    {"CUATRO", "CUARENTA", "CUATROCIENTOS"},
    {"CINCO", "CINCUENTA", "QUINIENTOS"},
    {"SEIS", "SESENTA", "SEISCIENTOS"},
    {"SIETE", "SETENTA", "SETECIENTOS"},
    {"OCHO", "OCHENTA", "OCHOCIENTOS"},
    {"NUEVE", "NOVENTA", "NOVECIENTOS"},
};

// Indexed by the units digit less one: 15 takes index 4, "QUINCE". Ten is not here; it comes from
// kUnidades.
const char* const kOnceADiecinueve[9] = {"ONCE",      "DOCE",       "TRECE",     "CATORCE",   "QUINCE",
                                         "DIECISEIS", "DIECISIETE", "DIECIOCHO", "DIECINUEVE"};

struct TTextosMoneda {
    QString Unidad;
    QString Unidades;
    QString Centavos;
    QString Terminal;
    QString FormatoCentavo;
};

const TTextosMoneda kPorDefecto = {QStringLiteral("PESO"), QStringLiteral("PESOS"),
                                   QStringLiteral("CENTAVOS"), QStringLiteral("MCTE"), QStringLiteral("$U")};

TTextosMoneda gTextos;
bool gBoTextosLeidos = false;

// Throws for a null dataset, one of another class or a missing column; the dataset form of
// ValorEscrito catches all of these and turns to the ini file.
void LeerDeDataSet(int empresa, TDataSet* dataSet)
{
    if (!dataSet)
        throw Exception(QStringLiteral("DataSet No Asignado"));
    const QString sql =
        QStringLiteral(
            "SELECT UNI_DADE, UNI_DADS, CEN_TAVO, TER_MINA, FOR_CTVO  FROM GN_EMPRE WHERE COD_EMPR = ") +
        QString::number(empresa);
    dataSet->Close();
    if (auto* cds = qobject_cast<TClientDataSet*>(dataSet))
        cds->SetCommandText(sql);
    else if (auto* qry = qobject_cast<TADQuery*>(dataSet))
        qry->SQL()->SetText(sql);
    else
        throw Exception(QStringLiteral("El DataSet no tiene SQL"));
    dataSet->Open();
    // A missing column is an error even when there is no row, whereas a missing row or a null
    // gives the default.
    auto columna = [dataSet](const char* name, const QString& defecto) {
        TField* field = dataSet->FindField(QString::fromLatin1(name));
        if (!field)
            throw Exception(QStringLiteral("Campo No Asignado"));
        if (dataSet->IsEmpty() || field->IsNull())
            return defecto;
        return field->AsString();
    };
    // Collected in a local first, so a failure at a later column leaves the stored texts whole
    // instead of half replaced.
    TTextosMoneda leidos;
    leidos.Unidad = columna("UNI_DADE", kPorDefecto.Unidad);
    leidos.Unidades = columna("UNI_DADS", kPorDefecto.Unidades);
    leidos.Centavos = columna("CEN_TAVO", kPorDefecto.Centavos);
    leidos.Terminal = columna("TER_MINA", kPorDefecto.Terminal);
    leidos.FormatoCentavo = columna("FOR_CTVO", kPorDefecto.FormatoCentavo);
    gTextos = leidos;
    gBoTextosLeidos = true;
}

// Without the file the stored texts stay as they are; the defaults are loaded only if the caller
// asks for them and nothing was read before. With the file, it is read again on each call, so
// edits to it take effect at once.
void LeerDeArchivo(bool porDefectoSinArchivo)
{
    if (!FileExists(TextosIniFile)) {
        if (porDefectoSinArchivo && !gBoTextosLeidos) {
            gTextos = kPorDefecto;
            gBoTextosLeidos = true;
        }
        return;
    }
    TIniFile ini(TextosIniFile);
    // Country 1 reads "MONTO", 2 reads "MONTO2", and the initial 0 reads "MONTO0".
    const QString seccion =
        gSmEmpPais == 1 ? QStringLiteral("MONTO") : QStringLiteral("MONTO") + QString::number(gSmEmpPais);
    gTextos.Unidad = ini.ReadString(seccion, QStringLiteral("unidad"), kPorDefecto.Unidad);
    gTextos.Unidades = ini.ReadString(seccion, QStringLiteral("unidades"), kPorDefecto.Unidades);
    gTextos.Centavos = ini.ReadString(seccion, QStringLiteral("Centavos"), kPorDefecto.Centavos);
    gTextos.Terminal = ini.ReadString(seccion, QStringLiteral("terminal"), kPorDefecto.Terminal);
    gTextos.FormatoCentavo =
        ini.ReadString(seccion, QStringLiteral("formato_centavo"), kPorDefecto.FormatoCentavo);
    gBoTextosLeidos = true;
}

// The words of a whole number given as plain digits, each word followed by
// its blank; "" for 0.
QString PalabrasDe(const QString& texto)
{
    // Goes from the last digit to the first, putting each word in front of the result. For 1234:
    // "CUATRO ", "TREINTA Y ", "DOSCIENTOS ", then "MIL " and "UN ", which gives "UN MIL
    // DOSCIENTOS TREINTA Y CUATRO ". It relies on having no leading zeros, since the length N
    // decides several scale words.
    const int N = int(texto.size());
    // Positions count from 1 at the left, so d(k + 1) is the digit to the right of k, already
    // handled.
    auto d = [&](int k) -> int {
        // Positions outside the number read as zeros.
        if (k < 1 || k > N)
            return 0;
        return texto.at(k - 1).unicode() - u'0';
    };
    QString resultado;
    // The scale word chosen when a group of three closes. It is written on the next pass, so it is
    // dropped when no digit is left: 234 sets "MIL " but ends without it.
    QString pendiente;
    // Place within the group of three: 1 units, 2 tens, 3 hundreds.
    int lugar = 1;
    int grupos = 0;
    for (int k = N; k >= 1; --k) {
        resultado.prepend(pendiente);
        const int dk = d(k);
        bool consumida = false;
        if (dk != 0) {
            switch (lugar) {
                case 1:
                    // 11 to 19 are one word, so the units digit looks ahead to the tens and uses
                    // up both.
                    if (k >= 2 && d(k - 1) == 1) {
                        resultado.prepend(QString::fromLatin1(kOnceADiecinueve[dk - 1]) + u' ');
                        consumida = true;
                    } else {
                        resultado.prepend(QString::fromLatin1(kUnidades[dk - 1].lStUnidad) + u' ');
                    }
                    break;
                case 2:
                    // 20 gives "VEINTE ", 23 joins up as "VEINTITRES " and 34 takes " Y ". A ten
                    // of 1 gets here only with units 0, as "DIEZ ".
                    if (d(k + 1) == 0)
                        resultado.prepend(QString::fromLatin1(kUnidades[dk - 1].lStDecena) + u' ');
                    else if (dk == 2)
                        resultado.prepend(QStringLiteral("VEINTI"));
                    else
                        resultado.prepend(QString::fromLatin1(kUnidades[dk - 1].lStDecena) +
                                          QStringLiteral(" Y "));
                    break;
                case 3:
                    // Looks at its own group only, so 100000 gives "CIEN MIL ".
                    if (dk == 1)
                        resultado.prepend(d(k + 1) == 0 && d(k + 2) == 0 ? QStringLiteral("CIEN ")
                                                                         : QStringLiteral("CIENTO  "));
                    else
                        resultado.prepend(QString::fromLatin1(kUnidades[dk - 1].lStcentena) + u' ');
                    break;
            }
        }
        // Steps over the tens digit already spoken; k and lugar must move together, or the
        // hundreds would be read as tens.
        if (consumida) {
            --k;
            ++lugar;
        }
        ++lugar;
        if (lugar > 3) {
            lugar = 1;
            ++grupos;
            // k is now the leftmost digit of the group just closed, so k - 1 to k - 3 are the next
            // group to the left.
            const bool grupoCero = d(k) == 0 && d(k + 1) == 0 && d(k + 2) == 0;
            const bool grupoLleno = d(k) != 0 && d(k + 1) != 0 && d(k + 2) != 0;
            switch (grupos) {
                case 1:
                    // Up to six digits, whatever lies further left is thousands. In longer numbers
                    // a thousands group of 000 gets no "MIL ": 1000000 becomes "UN MILLON DE ",
                    // and 1000001 becomes "UN MILLON UN ".
                    if (N <= 6)
                        pendiente = QStringLiteral("MIL ");
                    else if (d(k - 1) != 0 || d(k - 2) != 0 || d(k - 3) != 0)
                        pendiente = QStringLiteral("MIL ");
                    else if (grupoCero)
                        pendiente = QStringLiteral("DE ");
                    break;
                case 2:
                    if (N <= 12 || grupoLleno)
                        pendiente =
                            N == 7 && d(k - 1) == 1 ? QStringLiteral("MILLON ") : QStringLiteral("MILLONES ");
                    break;
                case 3:
                    if (grupoLleno || (d(k) == 0 && d(k + 1) != 0) || d(k + 2) != 0 || d(k - 1) != 0 ||
                        d(k + 3) != 0)
                        pendiente = QStringLiteral("MIL ");
                    break;
                case 4:
                    // Singular only for thirteen digits that start with 1.
                    pendiente =
                        N == 13 && d(k - 1) == 1 ? QStringLiteral("BILLON ") : QStringLiteral("BILLONES ");
                    break;
                default:
                    break;
            }
        } else {
            pendiente = ((N == 11 && k == 2) || (N == 12 && k == 3)) && d(k) == 0 ? QStringLiteral("MIL ")
                                                                                  : QString();
        }
    }
    return resultado;
}

// The integer part as plain digits; 10^15 and more do not have them.
QString DigitosDe(long double entero)
{
    // Checked before the conversion, which keeps the number within qint64 and at most 15 digits
    // long.
    if (entero >= 1e15L) {
        const QString texto = FloatToStr(double(entero));
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(texto));
    }
    return QString::number(qint64(entero));
}

QString Escribir(long double valor, bool escribirCeroCentavos)
{
    // Zero leaves early with "CERO PESOS MCTE": one blank before the closing word, no asterisks
    // and no cents, even when zero cents were asked for.
    if (valor == 0)
        return QStringLiteral("CERO ") + gTextos.Unidades + u' ' + gTextos.Terminal;
    QString resultado;
    if (valor < 0) {
        // The sign is taken off here, so the digits and cents below come from a positive amount.
        resultado = QStringLiteral("MENOS ");
        valor = -valor;
    }
    const long double entero = std::trunc(valor);
    // Rounded, not cut: the fraction of 1234.56 has no exact binary form and could come out just
    // under 56.
    const long double centavosL = std::nearbyint((valor - entero) * 100);
    const int centavos = int(centavosL);
    const QString digitos = DigitosDe(entero);
    const QString palabras = entero == 0 ? QString() : PalabrasDe(digitos);

    QString parteCentavos;
    if (centavos > 0 || escribirCeroCentavos) {
        // Edited for this call only; the stored format stays as read.
        QString formato = gTextos.FormatoCentavo;
        // Must be tested before the general case, because "$U" also holds a U and would come out
        // as "$56".
        if (formato == QLatin1String("$U")) {
            parteCentavos =
                QStringLiteral("CON ") + PalabrasDe(QString::number(centavos)) + gTextos.Centavos + u' ';
        } else if (formato.contains(u'U')) {
            formato.replace(formato.indexOf(u'U'), 1, QString::number(centavos));
            parteCentavos = QStringLiteral("CON ") + formato + u' ' + gTextos.Centavos + u' ';
        } else {
            parteCentavos = QStringLiteral("CON ") + QString::number(centavos) + gTextos.Centavos + u' ';
        }
    }
    // Two blanks come before the closing word with or without cents, as one of them follows the
    // optional part.
    return resultado + palabras + gTextos.Unidades + u' ' + parteCentavos + u' ' + gTextos.Terminal +
           QStringLiteral(" *****");
}

}  // namespace

// Asks for the defaults, so a first call without an ini file still has currency words.
QString ValorEscrito(long double Valor)
{
    LeerDeArchivo(true);
    return Escribir(Valor, false);
}

QString ValorEscrito(long double Valor, int Empresa, TDataSet* DataSet)
{
    return ValorEscrito(Valor, Empresa, DataSet, false);
}

QString ValorEscrito(long double Valor, int Empresa, TDataSet* DataSet, bool EscribirCeroCentavos)
{
    // Any failure of the dataset is swallowed here. Escribir stays outside the try, so its
    // EConvertError for a too large amount reaches the caller.
    try {
        LeerDeDataSet(Empresa, DataSet);
    } catch (...) {
        LeerDeArchivo(false);
    }
    return Escribir(Valor, EscribirCeroCentavos);
}

void ResetMontoEscrito()
{
    // The flag is cleared along with the texts; otherwise a later call without an ini file would
    // take the empty texts as already read.
    gTextos = TTextosMoneda();
    gBoTextosLeidos = false;
    gSmEmpPais = 0;
}
