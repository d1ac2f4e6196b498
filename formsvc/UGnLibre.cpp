#include "formsvc/UGnLibre.h"

#include "platform/core/IniFiles.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"

#include <cmath>

namespace {

std::array<TDateTime, 256> gDtCronometros{};

const char* const kMesesLargos[12] = {"ENERO", "FEBRERO", "MARZO",      "ABRIL",   "MAYO",      "JUNIO",
                                      "JULIO", "AGOSTO",  "SEPTIEMBRE", "OCTUBRE", "NOVIEMBRE", "DICIEMBRE"};
const char* const kMesesCortos[12] = {"ENE", "FEB", "MAR", "ABR", "MAY", "JUN",
                                      "JUL", "AGO", "SEP", "OCT", "NOV", "DIC"};

// February's last day as the whole module counts it: every fourth year leaps.
int UltimoDiaFebrero(int year)
{
    return year % 4 == 0 ? 29 : 28;
}

// Day number of the date part, whatever the sign of the value.
qint64 NumeroDia(TDateTime value)
{
    return qint64(std::floor(value));
}

// 31sts from 0001-01-01 up to the date, both included: seven a year, then
// the 31-day months before the date's month, then the date itself; no
// walk over days or months.
qint64 TreintaYUnosHasta(int y, int m, int d)
{
    static const int kAntesDelMes[13] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6};
    return qint64(7) * (y - 1) + kAntesDelMes[m] + (d == 31 ? 1 : 0);
}

// The 31sts from the day of first up to the day of last, both included.
int Contar31(TDateTime first, TDateTime last)
{
    if (NumeroDia(last) < NumeroDia(first))
        return 0;
    int y1, m1, d1, y2, m2, d2;
    DecodeDate(first, y1, m1, d1);
    DecodeDate(last, y2, m2, d2);
    return int(TreintaYUnosHasta(y2, m2, d2) - TreintaYUnosHasta(y1, m1, d1) + (d1 == 31 ? 1 : 0));
}

long double TruncL(long double x)
{
    return std::trunc(x);
}

// The platform's Round: halves to the even neighbour.
long double RoundL(long double x)
{
    return std::nearbyint(x);
}

// The commercial count, shared by DiasEntre and DiasEntreConsol; outside the
// February case the start day is adjusted by the caller's rule.
template <class AjusteInicio>
int DiasComerciales(TDtmGnLibre& m, TDateTime ini, TDateTime fin, AjusteInicio ajusteInicio)
{
    quint16 y1, m1, d1, y2, m2, d2;
    DecodeDate(ini, y1, m1, d1);
    DecodeDate(fin, y2, m2, d2);
    const bool febrero = m1 == 2 && m2 == 2;
    if (febrero && d1 == UltimoDiaFebrero(y1) && d2 + 1 == UltimoDiaFebrero(y2)) {
        ++d2;
        m.ValidarLimFecCalCom(y1, m1, d1);
        m.ValidarLimFecCalCom(y2, m2, d2);
        return 360 * (int(y2) - int(y1)) + 30 * (int(m2) - int(m1)) + (int(d2) - int(d1));
    }
    ajusteInicio(y1, m1, d1);
    m.ValidarLimFecCalCom(y2, m2, d2);
    return 360 * (int(y2) - int(y1)) + 30 * (int(m2) - int(m1)) + (int(d2) - int(d1)) + 1;
}

}  // namespace

void ResetCronometros()
{
    gDtCronometros.fill(0);
}

TDtmGnLibre::TDtmGnLibre(TComponent* AOwner) : TDataModule(AOwner) {}

TDtmGnLibre::~TDtmGnLibre() = default;

// ---- dates ----

TDateTime TDtmGnLibre::SumaAFecha(qint16 pSmCantidad, QChar pChUnidad, TDateTime pTDFecha,
                                  bool pBoAjusteUnDia)
{
    if (pBoAjusteUnDia)
        pTDFecha += 1;
    int y, m, d;
    switch (pChUnidad.toUpper().unicode()) {
        case u'A':
        case u'Y':
            DecodeDate(pTDFecha, y, m, d);
            return EncodeDateC(qint16(y + pSmCantidad), qint16(m), qint16(d));
        case u'D':
            return pTDFecha + pSmCantidad;
        case u'M':
            DecodeDate(pTDFecha, y, m, d);
            return EncodeDateC(qint16(y), qint16(m + pSmCantidad), qint16(d));
        case u'S':
            return pTDFecha + 7 * pSmCantidad;
        default:
            throw Exception(QStringLiteral("Unidad de Tiempo inválida para la función SumaAFecha"));
    }
}

TDateTime TDtmGnLibre::SumaAFechaComerc(qint16 pSmCantidad, QChar pChUnidad, TDateTime pTDFecha,
                                        bool pBoAjusteUnDia, QChar pChTipoCalen)
{
    const TDateTime result = SumaAFecha(pSmCantidad, pChUnidad, pTDFecha, pBoAjusteUnDia);
    if (pChUnidad.toUpper() != u'D' || pChTipoCalen != u'C')
        return result;
    const TDateTime start = pBoAjusteUnDia ? pTDFecha + 1 : pTDFecha;
    return result + Contar31(start, result);
}

TDateTime TDtmGnLibre::EncodeDateC(qint16 pSmAno, qint16 pSmMes, qint16 pSmDia)
{
    int year = pSmAno, month = pSmMes, day = pSmDia;
    while (month < 1) {
        month += 12;
        --year;
    }
    while (month > 12) {
        month -= 12;
        ++year;
    }
    if (month == 2 && day >= 29 && day <= 31)
        day = UltimoDiaFebrero(year);
    else if (day == 31 && (month == 4 || month == 6 || month == 9 || month == 11))
        day = 30;
    return EncodeDate(year, month, day);
}

TDateTime TDtmGnLibre::SumaATiempo(qint16 pSmCantidad, QChar pChUnidad, TDateTime pTDTiempo)
{
    int h, n, s, ms;
    DecodeTime(pTDTiempo, h, n, s, ms);
    switch (pChUnidad.unicode()) {
        case u'H':
            h += pSmCantidad;
            break;
        case u'M':
            n += pSmCantidad;
            break;
        case u'S':
            s += pSmCantidad;
            break;
        case u'L':
            ms += pSmCantidad;
            break;
        default:
            break;
    }
    // Floor division carries upward and borrows downward alike.
    auto carry = [](int& low, int& high, int base) {
        int q = low / base;
        int r = low % base;
        if (r < 0) {
            r += base;
            --q;
        }
        low = r;
        high += q;
    };
    carry(ms, s, MSecsPerSec);
    carry(s, n, SecsPerMin);
    carry(n, h, MinsPerHour);
    // A time of day ends before 24:00, which the encoding alone would take.
    if (h >= HoursPerDay)
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return EncodeTime(h, n, s, ms);
}

int TDtmGnLibre::DiasEntre(TDateTime pDTFechaIni, TDateTime pDTFechaFin, const QString& pStTipoDeCalentario)
{
    if (pStTipoDeCalentario.isEmpty())
        return 0;
    switch (pStTipoDeCalentario.at(0).unicode()) {
        case u'A':
            return DaysBetween(pDTFechaFin, pDTFechaIni) + 1;
        case u'C':
            return DiasComerciales(*this, pDTFechaIni, pDTFechaFin, [](quint16& y, quint16& m, quint16& d) {
                if (m != 2 && d == 31)
                    d = 30;
                (void)y;
            });
        default:
            return 0;
    }
}

int TDtmGnLibre::DiasEntreConsol(TDateTime pDTFechaIni, TDateTime pDTFechaFin,
                                 const QString& pStTipoDeCalentario)
{
    if (pStTipoDeCalentario.isEmpty())
        return 0;
    switch (pStTipoDeCalentario.at(0).unicode()) {
        case u'A':
            return int(Trunc(pDTFechaFin - pDTFechaIni + 1));
        case u'C':
            return DiasComerciales(
                *this, pDTFechaIni, pDTFechaFin,
                [this](quint16& y, quint16& m, quint16& d) { ValidarLimFecCalComInic(y, m, d); });
        default:
            return 0;
    }
}

void TDtmGnLibre::ValidarLimFecCalCom(quint16& pWoYear, quint16& pWoMonth, quint16& pWoDay)
{
    if (pWoMonth == 2) {
        if (pWoDay == UltimoDiaFebrero(pWoYear))
            pWoDay = 30;
    } else if (pWoDay == 31) {
        pWoDay = 30;
    }
}

void TDtmGnLibre::ValidarLimFecCalComInic(quint16& pWoYear, quint16& pWoMonth, quint16& pWoDay)
{
    Q_UNUSED(pWoYear);
    Q_UNUSED(pWoMonth);
    if (pWoDay == 31)
        pWoDay = 30;
}

quint16 TDtmGnLibre::Year(TDateTime pTDFecha)
{
    return quint16(YearOf(pTDFecha));
}

quint16 TDtmGnLibre::Month(TDateTime pTDFecha)
{
    return quint16(MonthOf(pTDFecha));
}

quint16 TDtmGnLibre::Day(TDateTime pTDFecha)
{
    return quint16(DayOf(pTDFecha));
}

TDateTime TDtmGnLibre::EneroPrimero(TDateTime pDTFecha)
{
    return EncodeDate(YearOf(pDTFecha), 1, 1);
}

TDateTime TDtmGnLibre::DiciembreUltimo(TDateTime pDTFecha)
{
    return EncodeDate(YearOf(pDTFecha), 12, 31);
}

TDateTime TDtmGnLibre::PrimerDiaDelMes(TDateTime pDTFecha)
{
    int y, m, d;
    DecodeDate(pDTFecha, y, m, d);
    return EncodeDate(y, m, 1);
}

TDateTime TDtmGnLibre::UltimoDiaDelMes(TDateTime pDTFecha)
{
    return SumaAFecha(1, u'M', PrimerDiaDelMes(pDTFecha), false) - 1;
}

bool TDtmGnLibre::EsBisiesto(quint16 Year)
{
    return Year % 4 == 0;
}

QString TDtmGnLibre::NombreMes(qint16 pSmMes, QChar pChTipo)
{
    if (pSmMes < 1 || pSmMes > 12)
        return QString();
    return QString::fromLatin1(pChTipo == u'C' ? kMesesLargos[pSmMes - 1] : kMesesCortos[pSmMes - 1]);
}

// ---- numbers ----

long double TDtmGnLibre::RedondearFloat(long double pExNumero, qint16 pSmPotenciaDiez)
{
    const long double potencia = std::pow(10.0L, (long double)pSmPotenciaDiez);
    const long double q = pExNumero / potencia;
    long double entero = TruncL(q);
    if (q - entero >= 0.5L)
        entero += 1;
    return potencia * entero;
}

long double TDtmGnLibre::RedondearValor(long double pNumeroARedondear, int pNumeroDeRedondeo,
                                        TTipoRedondeo pTipoRedondeo)
{
    if (pNumeroDeRedondeo == 0)
        throw EZeroDivide(QStringLiteral("Floating point division by zero"));
    long double q = pNumeroARedondear / pNumeroDeRedondeo;
    const long double entero = TruncL(q);
    const long double fraccion = q - entero;
    if (fraccion > 0) {
        switch (pTipoRedondeo) {
            case trNormal:
                q = fraccion >= 0.5L ? entero + 1 : entero;
                break;
            case trPorArriba:
                q = entero + 1;
                break;
            case trPorAbajo:
                q = entero;
                break;
        }
    }
    return pNumeroDeRedondeo * q;
}

long double TDtmGnLibre::RedondearVenez(long double pExNumero)
{
    long double x = pExNumero;
    const long double h = (x - TruncL(x)) * 100;
    if (RoundL((h - TruncL(h)) * 10) >= 5)
        x = TruncL(x) + (TruncL(h) + 1) / 100;
    const long double cien = x * 100;
    return (TruncL(cien) + TruncL(2 * (cien - TruncL(cien)))) / 100;
}

long double TDtmGnLibre::FormatearFloat(const QString& pStFormato, long double pExNumero)
{
    return StrToFloat(FormatFloat(pStFormato, double(pExNumero)));
}

QString TDtmGnLibre::FormatFloatDef(const QString& Format, const QVariant& Value, long double Default)
{
    double value;
    try {
        value = VarToDouble(Value);
    } catch (...) {
        return FormatFloat(Format, double(Default));
    }
    return FormatFloat(Format, value);
}

QString TDtmGnLibre::FStFormatearFlotante(long double PExValFlot)
{
    QString text = FloatToStr(double(PExValFlot));
    const qsizetype comma = text.indexOf(u',');
    if (comma >= 0)
        text[comma] = u'.';
    return text;
}

QString TDtmGnLibre::FormatearNumero(long double pExNumero, const QString& pStSeparador, qint16 pSmDecimales)
{
    const QString entero = FormatFloat(QStringLiteral("0"), double(pExNumero));
    const long double fraccion = pExNumero - TruncL(pExNumero);
    QString decimales =
        FormatFloat(QStringLiteral("0"), double(fraccion * std::pow(10.0L, (long double)pSmDecimales)));
    if (decimales == QLatin1String("0"))
        decimales = decimales.rightJustified(pSmDecimales, u'0');
    return entero + pStSeparador + decimales;
}

// ---- type and range tests ----

bool TDtmGnLibre::EsNumero(const QVariant& pVrNumero)
{
    try {
        VarToDouble(pVrNumero);
        return true;
    } catch (...) {
        return false;
    }
}

bool TDtmGnLibre::EsFecha(const QVariant& pVrFecha)
{
    try {
        VarToDateTime(pVrFecha);
        return true;
    } catch (const EVariantError&) {
        return false;
    }
}

TArrayVar TDtmGnLibre::IntersecRangNum(const QVariant& pVrRango1Izq, const QVariant& pVrRango1Der,
                                       const QVariant& pVrRango2Izq, const QVariant& pVrRango2Der)
{
    const QVariant izq =
        VarCompareValue(pVrRango1Izq, pVrRango2Izq) == vrGreaterThan ? pVrRango1Izq : pVrRango2Izq;
    const QVariant der =
        VarCompareValue(pVrRango1Der, pVrRango2Der) == vrLessThan ? pVrRango1Der : pVrRango2Der;
    const TVariantRelationship rel = VarCompareValue(izq, der);
    if (rel == vrLessThan || rel == vrEqual)
        return {izq, der};
    return {Null(), Null()};
}

// ---- text ----

QString TDtmGnLibre::CorregirLongitud(qint16 pSmLongitud, const QString& pStCadena, QChar pChTruncamiento,
                                      QChar pChRelleno, QChar pChJustificacion)
{
    const int length = int(pStCadena.size());
    if (length == pSmLongitud)
        return pStCadena;
    if (length < pSmLongitud) {
        const QString relleno(pSmLongitud - length, pChRelleno);
        if (pChJustificacion == u'D')
            return relleno + pStCadena;
        if (pChJustificacion == u'I')
            return pStCadena + relleno;
        return QString();
    }
    const int keep = qMax<int>(pSmLongitud, 0);
    if (pChTruncamiento == u'D')
        return pStCadena.left(keep);
    if (pChTruncamiento == u'I')
        return pStCadena.right(keep);
    return QString();
}

TArrayPalabras TDtmGnLibre::SepararPalabras(const QString& pStFrase)
{
    return pStFrase.split(QChar(u' '), Qt::SkipEmptyParts);
}

QString TDtmGnLibre::FormatearFecha(TDateTime pTDFecha, const QString& pStFormato)
{
    return FormatDateTime(LowerCase(pStFormato), pTDFecha);
}

QString TDtmGnLibre::FechaServidor(TDateTime pDTFecha)
{
    TIniFile ini(TextosIniFile);
    const QString formato =
        ini.ReadString(QStringLiteral("FormatoFechaServidor"), QStringLiteral("Formato"), QString());
    if (formato.isEmpty())
        throw Exception(QStringLiteral("No se ha configurado un formato para fecha de servidor"));
    return FormatDateTime(formato, pDTFecha);
}

QString TDtmGnLibre::TimeEllapsed(TDateTime pDtHorInic, TDateTime pDtHorFina)
{
    const TTimeStamp a = DateTimeToTimeStamp(pDtHorInic);
    const TTimeStamp b = DateTimeToTimeStamp(pDtHorFina);
    const qint64 ms = (qint64(b.Date) - a.Date) * MSecsPerDay + (qint64(b.Time) - a.Time);
    const qint64 secs = ms / MSecsPerSec;
    return QStringLiteral("%1D:%2H:%3M:%4S.")
        .arg(secs / SecsPerDay)
        .arg(secs % SecsPerDay / 3600)
        .arg(secs % 3600 / 60)
        .arg(secs % 60);
}

// ---- stopwatches ----

void TDtmGnLibre::IniciarCronometro(quint8 pByCronometro)
{
    Cronometro(pByCronometro, u'I');
}

TDateTime TDtmGnLibre::GetTiempoCronometro(quint8 pByCronometro)
{
    return Cronometro(pByCronometro, u'R');
}

TDateTime TDtmGnLibre::Cronometro(quint8 pByCronometro, QChar pChAccion)
{
    if (pChAccion == u'I') {
        gDtCronometros[pByCronometro] = Now();
        return gDtCronometros[pByCronometro];
    }
    if (pChAccion == u'R')
        return Now() - gDtCronometros[pByCronometro];
    throw Exception(QStringLiteral("Accion inválida para la función Cronometro"));
}
