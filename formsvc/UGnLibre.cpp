/*
 * Gives forms and processes one data module with date, number and text helpers, stopwatches, a
 * process log with its printed report, progress flags and query utilities. A log run begins with
 * InicLog or InicLogCache, which store company, session, user, program and thread in members;
 * later writes and the report read that identity from there. Server-side lines go through
 * EscribirLinea, either straight to GN_DLOGE or through a cached query flushed by AplicarLogCache,
 * while client-side lines gather in CdsRptErrores, and the report prints both. Flags need
 * InicBanderas, then GenerarBandera, then CerrarBanderas, and take their numbers from GenerarRMT.
 * The commercial day counts rest on the file-local helpers at the top, which treat a month as 30
 * days.
 */
#include "formsvc/UGnLibre.h"

#include "data/USClientDataSet.h"
#include "data/USDatabase.h"
#include "data/USProvider.h"
#include "data/USQuery.h"
#include "platform/appserver/MConnect.h"
#include "platform/core/IniFiles.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/core/WinPaths.h"
#include "platform/db/ADConnection.h"
#include "platform/db/ADQuery.h"
#include "platform/db/DBClient.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/office/frxClass.h"
#include "platform/ui/Forms.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cmath>

namespace {

// Start times of the stopwatches, shared by the module's instances because the array is global.
// Its 256 slots match the range of the quint8 index, so no number a caller can pass falls outside
// it. Zero means not started.
std::array<TDateTime, 256> gDtCronometros{};

// Both name tables are indexed by month minus one, so NombreMes has to reject anything outside 1
// to 12 before it reads them.
const char* const kMesesLargos[12] = {"ENERO", "FEBRERO", "MARZO",      "ABRIL",   "MAYO",      "JUNIO",
                                      "JULIO", "AGOSTO",  "SEPTIEMBRE", "OCTUBRE", "NOVIEMBRE", "DICIEMBRE"};
const char* const kMesesCortos[12] = {"ENE", "FEB", "MAR", "ABR", "MAY", "JUN",
                                      "JUL", "AGO", "SEP", "OCT", "NOV", "DIC"};

// February's last day as the whole module counts it: every fourth year leaps.
int UltimoDiaFebrero(int year)
{
    // 2023 % 4 is 3, which gives 28; 2024 % 4 is 0, which gives 29. The commercial count and
    // EncodeDateC both rely on this one answer for the end of February.
    return year % 4 == 0 ? 29 : 28;
}

// Day number of the date part, whatever the sign of the value.
qint64 NumeroDia(TDateTime value)
{
    // floor goes down where a plain cast would go toward zero: -0.25 gives -1, not 0.
    return qint64(std::floor(value));
}

// 31sts from 0001-01-01 up to the date, both included: seven a year, then
// the 31-day months before the date's month, then the date itself; no
// walk over days or months.
qint64 TreintaYUnosHasta(int y, int m, int d)
{
    // Entry m holds how many 31-day months come before month m; entry 0 is a filler so that months
    // index directly. September has 5: January, March, May, July and August.
    static const int kAntesDelMes[13] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6};
    // For 2024-03-31 this is 7 * 2023 = 14161, plus 1 for January, plus 1 for the date itself:
    // 14163. The absolute figure matters little, as Contar31 takes the difference of two of them.
    return qint64(7) * (y - 1) + kAntesDelMes[m] + (d == 31 ? 1 : 0);
}

// The 31sts from the day of first up to the day of last, both included.
int Contar31(TDateTime first, TDateTime last)
{
    // Compares whole days, so two times on one day still count as a valid range. A reversed range
    // gives 0 instead of a negative count; SumaAFechaComerc depends on that when it subtracts
    // days.
    if (NumeroDia(last) < NumeroDia(first))
        return 0;
    int y1, m1, d1, y2, m2, d2;
    DecodeDate(first, y1, m1, d1);
    DecodeDate(last, y2, m2, d2);
    // The running count at the first date already includes that date if it is a 31st, so the
    // subtraction would lose it and the last term puts it back. From 2024-01-31 to 2024-03-31:
    // 14163 - 14162 + 1 = 2.
    return int(TreintaYUnosHasta(y2, m2, d2) - TreintaYUnosHasta(y1, m1, d1) + (d1 == 31 ? 1 : 0));
}

// Cuts toward zero on both sides of it: 2.7 gives 2 and -2.7 gives -2. The rounding methods below
// take their fractions from this.
long double TruncL(long double x)
{
    return std::trunc(x);
}

// The platform's Round: halves to the even neighbour.
long double RoundL(long double x)
{
    // Follows the current floating-point rounding mode; under the default one 2.5 gives 2 and 3.5
    // gives 4. RedondearVenez is the user of this rule.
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
    // The special case covers a span from the last day of one February to the day before the last
    // of another. Moving the end to the last day and leaving out the final + 1 makes 2023-02-28 to
    // 2024-02-28 come out as exactly 360.
    const bool febrero = m1 == 2 && m2 == 2;
    if (febrero && d1 == UltimoDiaFebrero(y1) && d2 + 1 == UltimoDiaFebrero(y2)) {
        ++d2;
        // Both days are ends of February by now, so both become 30 and cancel out; what remains is
        // the difference in years.
        m.ValidarLimFecCalCom(y1, m1, d1);
        m.ValidarLimFecCalCom(y2, m2, d2);
        return 360 * (int(y2) - int(y1)) + 30 * (int(m2) - int(m1)) + (int(d2) - int(d1));
    }
    // The general case. Start and end are brought to the 30-day month before subtracting, and the
    // + 1 counts both ends: 2024-02-01 to 2024-02-29 has its end moved to 30 and gives 30 - 1 + 1
    // = 30, a full month.
    ajusteInicio(y1, m1, d1);
    m.ValidarLimFecCalCom(y2, m2, d2);
    return 360 * (int(y2) - int(y1)) + 30 * (int(m2) - int(m1)) + (int(d2) - int(d1)) + 1;
}

}  // namespace

// Puts the 256 stopwatches back to the not-started state, for every module instance at once. A
// reading taken afterwards without a new start returns the current moment itself, because zero is
// subtracted.
void ResetCronometros()
{
    gDtCronometros.fill(0);
}

namespace {

// Creates a component owned by the module and names it. Ownership puts it in Components(), which
// InicLog and InicBanderas walk to redirect queries, and leaves its release to the owner.
template <class T>
T* Componente(TComponent* owner, const QString& name)
{
    T* c = new T(owner);
    c->SetName(name);
    return c;
}

// Builds a lookup dataset but leaves it closed and without a server or provider; LocalQuerys
// supplies both when it first opens it. The filter drops the rows whose code is zero.
SClientDataSet* DivisionPolitica(TComponent* owner, const QString& name, const QString& sql,
                                 const QString& filter)
{
    SClientDataSet* q = Componente<SClientDataSet>(owner, name);
    q->SetCommandText(sql);
    q->SetFilter(filter);
    q->SetFiltered(true);
    return q;
}

}  // namespace

// The order of construction matters: the connection comes before the queries attached to it, the
// datasets before the report datasets that wrap them, and the report layout last, since it reads
// the user names of those wrappers.
TDtmGnLibre::TDtmGnLibre(TComponent* AOwner) : TDataModule(AOwner)
{
    DBGnLibre = Componente<SDatabase>(this, QStringLiteral("DBGnLibre"));
    DBGnLibre->SetLoginPrompt(false);
    TADFormatOptions& fo = DBGnLibre->FormatOptions();
    // With its own rules on, the connection delivers both decimal kinds as double, timestamps as
    // plain date-times and wide strings as single-byte strings, so the fields reach the callers in
    // those types.
    fo.OwnMapRules = true;
    fo.MapRules.append(TADMapRule{dtBCD, dtDouble});
    fo.MapRules.append(TADMapRule{dtFmtBCD, dtDouble});
    fo.MapRules.append(TADMapRule{dtDateTimeStamp, dtDateTime});
    fo.MapRules.append(TADMapRule{dtWideString, dtAnsiString});
    // Runs the session statements after a connect, because date format settings belong to the
    // session and a new session starts without them.
    DBGnLibre->AfterConnect = [this](TComponent* sender) { DBGnLibreAfterConnect(sender); };

    QryInsGnDlogeCache = Componente<TADQuery>(this, QStringLiteral("QryInsGnDlogeCache"));
    QryInsGnDlogeCache->SetConnection(DBGnLibre);
    QryInsGnDlogeCache->SetCachedUpdates(true);
    // The condition is false for every row, so opening the query fetches just the column layout.
    // The log appends its rows to that empty set and they wait there as cached updates.
    QryInsGnDlogeCache->SQL()->SetText(QStringLiteral(
        "SELECT ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, FEC_PROC, "
        "RMT_ERRO, RMT_THRD, TXT_ERRO FROM GN_DLOGE WHERE 1 = 0"));

    QryTemporal = Componente<SQuery>(this, QStringLiteral("QryTemporal"));
    QryInsGnDloge = Componente<SQuery>(this, QStringLiteral("QryInsGnDloge"));
    // Has no text yet, like QryGnDlogeIns below: InicLog writes both, since joining text and
    // numbering rows differ between database drivers. Executing either one needs a full InicLog
    // first.
    QryUpdGnDloge = Componente<SQuery>(this, QStringLiteral("QryUpdGnDloge"));
    QryGnProgr = Componente<SQuery>(this, QStringLiteral("QryGnProgr"));
    // Compares without regard to case and returns the stored code, so InicLog can replace what the
    // caller typed with the spelling of the program master.
    QryGnProgr->SQL()->SetText(
        QStringLiteral("SELECT COD_PROG FROM GN_PROGR WHERE UPPER (COD_PROG) = UPPER (:PSTCODPROG)"));
    QryGnDlogeCount = Componente<SQuery>(this, QStringLiteral("QryGnDlogeCount"));
    // Here UPPER is applied to the columns and not to the parameters, so EscribirLinea must pass
    // user and program already trimmed and in upper case. Otherwise an existing row is missed and
    // a second one inserted.
    QryGnDlogeCount->SQL()->SetText(
        QStringLiteral("SELECT COUNT(*) AS CANTIDAD FROM GN_DLOGE WHERE COD_EMPR = :PSM_COD_EMPR "
                       "AND RMT_LOGP = :PIN_RMT_LOGP AND UPPER(RTRIM(COD_USUA)) = :PST_COD_USUA "
                       "AND UPPER(RTRIM(COD_PROG)) = :PST_COD_PROG AND RMT_THRD = :PIN_RMT_THRD"));
    QryGnDlogeIns = Componente<SQuery>(this, QStringLiteral("QryGnDlogeIns"));
    for (SQuery* q : {QryTemporal, QryInsGnDloge, QryUpdGnDloge, QryGnProgr, QryGnDlogeCount, QryGnDlogeIns})
        q->SetConnection(DBGnLibre);

    QryGnDloge = Componente<SClientDataSet>(this, QStringLiteral("QryGnDloge"));
    QryGnDloge->SetProviderName(QStringLiteral("DtsPGnDloge"));
    // Selects by company, session and program but not by user or thread, so the report shows the
    // lines of every user and thread that logged under that session number.
    QryGnDloge->SetCommandText(
        QStringLiteral("SELECT * FROM GN_DLOGE WHERE COD_EMPR = :PSM_COD_EMPR AND RMT_LOGP = :PIN_RMT_LOGP "
                       "AND UPPER(RTRIM(COD_PROG)) = UPPER(:PST_COD_PROG) ORDER BY RMT_ERRO"));

    CdsRptErrores = Componente<TClientDataSet>(this, QStringLiteral("CdsRptErrores"));
    // The field holds kLogLongitudLinea characters, which is why each method that appends here
    // cuts its text to that length. Just the definition is set now; PrepararCdsRptErrores creates
    // the dataset on first use.
    CdsRptErrores->FieldDefs().Add(QStringLiteral("TXT_ERRO"), ftString, kLogLongitudLinea);
    CdsRptErrorAux = Componente<TClientDataSet>(this, QStringLiteral("CdsRptErrorAux"));
    // A memo, because CopiarErrores loads texts from XML here first and cuts them to length when
    // it copies them over.
    CdsRptErrorAux->FieldDefs().Add(QStringLiteral("TEX_EROR"), ftMemo);

    QryPais = DivisionPolitica(this, QStringLiteral("QryPais"), QStringLiteral("select * from gn_paise"),
                               QStringLiteral("cod_pais > 0"));
    // One table, gn_divip, holds three levels told apart by zeros: a department has cod_mpio 0, a
    // municipality has cod_mpio above 0 and cod_loca 0, a locality has cod_loca above 0. The name
    // is in nom_mpio at each of the three levels.
    QryDpto = DivisionPolitica(
        this, QStringLiteral("QryDpto"),
        QStringLiteral("select  cod_pais,cod_dpto,nom_mpio from gn_divip where  cod_mpio =  0"),
        QStringLiteral("cod_dpto > 0"));
    QryMpio = DivisionPolitica(this, QStringLiteral("QryMpio"),
                               QStringLiteral("select   cod_pais,cod_dpto,cod_mpio,nom_mpio from gn_divip "
                                              "where   cod_mpio  >  0 and cod_loca = 0"),
                               QStringLiteral("cod_mpio > 0"));
    QryLoca = DivisionPolitica(
        this, QStringLiteral("QryLoca"),
        QStringLiteral(
            "select cod_pais,cod_dpto,cod_mpio,cod_loca,nom_mpio from gn_divip where cod_loca > 0"),
        QStringLiteral("cod_loca > 0"));

    gDtsProvider = new SProvider(*DBGnLibre, this);
    gDtsProvider->SetName(QStringLiteral("gDtsProvider"));

    frxDtsErrorres = Componente<TfrxDBDataset>(this, QStringLiteral("frxDtsErrorres"));
    frxDtsErrorres->SetDataSet(CdsRptErrores);
    frxDtsGnDloge = Componente<TfrxDBDataset>(this, QStringLiteral("frxDtsGnDloge"));
    frxDtsGnDloge->SetDataSet(QryGnDloge);
    frxDtsGnEmpre = Componente<TfrxDBDataset>(this, QStringLiteral("frxDtsGnEmpre"));
    RptErrores = Componente<TfrxReport>(this, QStringLiteral("RptErrores"));
    RptErrores->DataSets().Add(frxDtsErrorres);
    RptErrores->DataSets().Add(frxDtsGnDloge);
    RptErrores->DataSets().Add(frxDtsGnEmpre);
    // The header texts hold bracketed names that are not dataset fields, such as gStCodUsua. The
    // report asks for them through this callback, which reads the current member values when the
    // report is prepared.
    RptErrores->OnGetValue = [this](const QString& name, QVariant& value) {
        RptErroresGetValue(name, value);
    };
    DisenarRptErrores();
}

TDtmGnLibre::~TDtmGnLibre()
{
    // The report's datasets live on this module; the report must not reach
    // them while the owner frees its components in reverse order.
    if (RptErrores)
        RptErrores->DataSets().Clear();
}

// ---- dates ----

TDateTime TDtmGnLibre::SumaAFecha(qint16 pSmCantidad, QChar pChUnidad, TDateTime pTDFecha,
                                  bool pBoAjusteUnDia)
{
    // The extra day is added before the unit is applied, so it can change the month from which
    // months or years are counted: 31 January plus one day plus one month starts from 1 February
    // and gives 1 March.
    if (pBoAjusteUnDia)
        pTDFecha += 1;
    int y, m, d;
    // The unit is accepted in either case. Year and month results lose the time of day, because
    // they are rebuilt from a decoded date; day and week results keep it.
    switch (pChUnidad.toUpper().unicode()) {
        case u'A':
        case u'Y':
            DecodeDate(pTDFecha, y, m, d);
            // EncodeDateC brings a day the target month lacks back to its end: 2024-02-29 plus one
            // year asks for 29 February 2025 and gets the 28th.
            return EncodeDateC(qint16(y + pSmCantidad), qint16(m), qint16(d));
        case u'D':
            return pTDFecha + pSmCantidad;
        case u'M':
            DecodeDate(pTDFecha, y, m, d);
            // The month may leave the range 1 to 12 here; EncodeDateC moves the surplus into the
            // year. 2024-01-31 plus one month becomes month 2, day 31, and then 29 February.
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
    // The plain result stands unless the unit is days and the calendar is C. Years, months and
    // weeks get no correction for the 31sts.
    const TDateTime result = SumaAFecha(pSmCantidad, pChUnidad, pTDFecha, pBoAjusteUnDia);
    if (pChUnidad.toUpper() != u'D' || pChTipoCalen != u'C')
        return result;
    // Repeats the one-day shift that SumaAFecha made on its own copy, so that the 31sts are
    // counted from the real starting day.
    const TDateTime start = pBoAjusteUnDia ? pTDFecha + 1 : pTDFecha;
    // Each 31st between start and plain result does not count as a commercial day, so the date
    // moves one further for it: 2024-01-30 plus 5 days is 4 February, the range holds one 31st,
    // and the result is 5 February. With a negative amount the range is reversed, the count is 0
    // and nothing is added.
    return result + Contar31(start, result);
}

TDateTime TDtmGnLibre::EncodeDateC(qint16 pSmAno, qint16 pSmMes, qint16 pSmDia)
{
    int year = pSmAno, month = pSmMes, day = pSmDia;
    // Brings the month into 1 to 12 and carries whole years: month 0 of 2024 becomes December
    // 2023, and month 14 becomes February 2025. This must come before the day check, which needs
    // the final month and year.
    while (month < 1) {
        month += 12;
        --year;
    }
    while (month > 12) {
        month -= 12;
        ++year;
    }
    // Corrects just the days that exist in some months and not in others. Values such as 0 or 32
    // pass through unchanged and are left for EncodeDate to judge.
    if (month == 2 && day >= 29 && day <= 31)
        day = UltimoDiaFebrero(year);
    else if (day == 31 && (month == 4 || month == 6 || month == 9 || month == 11))
        day = 30;
    return EncodeDate(year, month, day);
}

TDateTime TDtmGnLibre::SumaATiempo(qint16 pSmCantidad, QChar pChUnidad, TDateTime pTDTiempo)
{
    // Works on the time of day alone, so the date part of the argument does not reach the result.
    int h, n, s, ms;
    DecodeTime(pTDTiempo, h, n, s, ms);
    // Unlike SumaAFecha, the unit must be in upper case, with L for milliseconds, and an unknown
    // unit raises nothing: the time comes back unchanged.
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
        // C++ division cuts toward zero, so a negative remainder has to be lifted into range by
        // borrowing one from the next unit. For -10 seconds, q is 0 and r is -10; they become -1
        // and 50.
        int q = low / base;
        int r = low % base;
        if (r < 0) {
            r += base;
            --q;
        }
        low = r;
        high += q;
    };
    // Runs from the smallest unit to the largest because each step may change the value the next
    // one reads.
    carry(ms, s, MSecsPerSec);
    carry(s, n, SecsPerMin);
    // Hours do not roll over into a new day: 23:30 plus 45 minutes leaves 15 minutes and hour 24,
    // which the check below refuses.
    carry(n, h, MinsPerHour);
    // A time of day ends before 24:00, which the encoding alone would take.
    if (h >= HoursPerDay)
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return EncodeTime(h, n, s, ms);
}

int TDtmGnLibre::DiasEntre(TDateTime pDTFechaIni, TDateTime pDTFechaFin, const QString& pStTipoDeCalentario)
{
    // The switch reads the first character, so an empty type must leave here. Both an empty and an
    // unknown calendar type give 0, so a caller can't tell them apart from the result.
    if (pStTipoDeCalentario.isEmpty())
        return 0;
    switch (pStTipoDeCalentario.at(0).unicode()) {
        case u'A':
            // The + 1 counts both ends, so a date compared with itself gives 1.
            return DaysBetween(pDTFechaFin, pDTFechaIni) + 1;
        case u'C':
            // The start rule moves a 31st to 30 but leaves the end of February alone, while the
            // end date does get that adjustment. From 2024-02-29 to 2024-03-31 the count is 30 +
            // (30 - 29) + 1 = 32.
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
            // Takes the signed difference, so an end before the start can give zero or less: from
            // 5 to 3 January is -2 + 1 = -1. Times of day take part, and a left-over fraction of a
            // day is cut off.
            return int(Trunc(pDTFechaFin - pDTFechaIni + 1));
        case u'C':
            return DiasComerciales(
                *this, pDTFechaIni, pDTFechaFin,
                [this](quint16& y, quint16& m, quint16& d) { ValidarLimFecCalComInic(y, m, d); });
        default:
            return 0;
    }
}

// Turns the last day of a month into day 30 in the caller's variables, as the 30-day month
// requires; months of 30 days need no change. The year is read to find February's end: the 28th
// becomes 30 in 2023 but stays 28 in 2024.
void TDtmGnLibre::ValidarLimFecCalCom(quint16& pWoYear, quint16& pWoMonth, quint16& pWoDay)
{
    if (pWoMonth == 2) {
        if (pWoDay == UltimoDiaFebrero(pWoYear))
            pWoDay = 30;
    } else if (pWoDay == 31) {
        pWoDay = 30;
    }
}

// The rule for the start of a span in DiasEntreConsol: a 31st becomes 30 and February's last day
// keeps its number, which is where it differs from ValidarLimFecCalCom.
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
    // Goes to the first of the next month and one day back, so no table of month lengths is
    // needed. Starting from day 1 also keeps EncodeDateC from shortening the day on the way:
    // 2023-02-10 goes to 1 February, 1 March, 28 February.
    return SumaAFecha(1, u'M', PrimerDiaDelMes(pDTFecha), false) - 1;
}

bool TDtmGnLibre::EsBisiesto(quint16 Year)
{
    // Must stay in step with UltimoDiaFebrero, which applies the same test to the day counts.
    return Year % 4 == 0;
}

QString TDtmGnLibre::NombreMes(qint16 pSmMes, QChar pChTipo)
{
    // A month out of range gives an empty string, not an error.
    if (pSmMes < 1 || pSmMes > 12)
        return QString();
    // Type C selects the long names; any other character, a lower-case c included, selects the
    // three-letter ones.
    return QString::fromLatin1(pChTipo == u'C' ? kMesesLargos[pSmMes - 1] : kMesesCortos[pSmMes - 1]);
}

// ---- numbers ----

long double TDtmGnLibre::RedondearFloat(long double pExNumero, qint16 pSmPotenciaDiez)
{
    // The exponent names the decimal place to round to: 2 rounds to hundreds and -2 to hundredths.
    // For 1250 with 2, the quotient 12.5 is cut to 12, the half lifts it to 13, and the result is
    // 1300.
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
    // Checked by hand because a floating-point division by zero would normally yield infinity
    // without an exception, and that value would travel on to the caller.
    if (pNumeroDeRedondeo == 0)
        throw EZeroDivide(QStringLiteral("Floating point division by zero"));
    long double q = pNumeroARedondear / pNumeroDeRedondeo;
    const long double entero = TruncL(q);
    const long double fraccion = q - entero;
    // An exact multiple has no fraction and is returned as it is in all three modes. Otherwise the
    // mode decides: 1234 in steps of 100 has quotient 12.34, which gives 1200 for trNormal and
    // trPorAbajo and 1300 for trPorArriba.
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
    // h is the fraction in hundredths, so its own fraction holds the digits from the third decimal
    // on.
    const long double h = (x - TruncL(x)) * 100;
    // Rounds those digits to one before testing for 5, so a later digit can push the hundredths
    // up. For 1.2346, h is 23.46, the rest 4.6 rounds to 5, and x becomes 1.24, where ordinary
    // rounding to two decimals gives 1.23.
    if (RoundL((h - TruncL(h)) * 10) >= 5)
        x = TruncL(x) + (TruncL(h) + 1) / 100;
    const long double cien = x * 100;
    // Doubling the fraction and cutting it yields 1 from a half upward. This also repairs a
    // product that falls just short of a whole number: 123.9999 gives 123 + 1 = 124 hundredths.
    return (TruncL(cien) + TruncL(2 * (cien - TruncL(cien)))) / 100;
}

long double TDtmGnLibre::FormatearFloat(const QString& pStFormato, long double pExNumero)
{
    // Rounds by way of text, so the format decides how many decimals survive. The text has to
    // convert back, hence a format that adds words or other signs ends in a conversion error.
    return StrToFloat(FormatFloat(pStFormato, double(pExNumero)));
}

QString TDtmGnLibre::FormatFloatDef(const QString& Format, const QVariant& Value, long double Default)
{
    double value;
    // The try covers the conversion alone. If the value converts but the format fails, that error
    // reaches the caller instead of being hidden behind the default.
    try {
        value = VarToDouble(Value);
    } catch (...) {
        return FormatFloat(Format, double(Default));
    }
    return FormatFloat(Format, value);
}

QString TDtmGnLibre::FStFormatearFlotante(long double PExValFlot)
{
    // The text follows the regional decimal sign, so a comma is turned into a point. Replacing one
    // comma is enough because FloatToStr writes no thousands separators.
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
    // A zero fraction is widened to the requested number of places: 7 with two decimals and a
    // point as separator ends in .00.
    if (decimales == QLatin1String("0"))
        decimales = decimales.rightJustified(pSmDecimales, u'0');
    return entero + pStSeparador + decimales;
}

// ---- type and range tests ----

bool TDtmGnLibre::EsNumero(const QVariant& pVrNumero)
{
    // The conversion itself is the test, so text that converts counts as a number. Whatever it
    // throws means no.
    try {
        VarToDouble(pVrNumero);
        return true;
    } catch (...) {
        return false;
    }
}

bool TDtmGnLibre::EsFecha(const QVariant& pVrFecha)
{
    // Just the variant conversion error is read as no; an exception of another kind passes to the
    // caller, which differs from EsNumero.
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
    // The overlap runs from the larger left end to the smaller right end: 1 to 10 and 5 to 20 give
    // 5 to 10.
    const QVariant izq =
        VarCompareValue(pVrRango1Izq, pVrRango2Izq) == vrGreaterThan ? pVrRango1Izq : pVrRango2Izq;
    const QVariant der =
        VarCompareValue(pVrRango1Der, pVrRango2Der) == vrLessThan ? pVrRango1Der : pVrRango2Der;
    // Ranges that touch at one point still overlap, so 1 to 5 and 5 to 9 give 5 and 5. Disjoint
    // ranges give two nulls, as do ends whose comparison is neither less nor equal.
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
    // A negative length is treated as zero, since left and right would return the whole string for
    // a negative count.
    const int keep = qMax<int>(pSmLongitud, 0);
    // The letter names the side that is cut: ABCDE at length 3 gives ABC with D and CDE with I. As
    // with filling, an unknown letter gives an empty string.
    if (pChTruncamiento == u'D')
        return pStCadena.left(keep);
    if (pChTruncamiento == u'I')
        return pStCadena.right(keep);
    return QString();
}

TArrayPalabras TDtmGnLibre::SepararPalabras(const QString& pStFrase)
{
    // Runs of spaces produce no empty words, and a blank sentence gives an empty list. A tab or
    // line break is not a separator here and stays inside its word.
    return pStFrase.split(QChar(u' '), Qt::SkipEmptyParts);
}

QString TDtmGnLibre::FormatearFecha(TDateTime pTDFecha, const QString& pStFormato)
{
    // Lowering the whole format also lowers any literal text quoted inside it.
    return FormatDateTime(LowerCase(pStFormato), pTDFecha);
}

QString TDtmGnLibre::FechaServidor(TDateTime pDTFecha)
{
    // The setting is read from the file on each call, so a changed format takes effect without a
    // restart. An absent or empty one raises instead of falling back on the local format.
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
    // Whole milliseconds in 64 bits: as a 32-bit product the days would overflow after 24 of them.
    const qint64 ms = (qint64(b.Date) - a.Date) * MSecsPerDay + (qint64(b.Time) - a.Time);
    const qint64 secs = ms / MSecsPerSec;
    // Each part is the remainder left by the larger unit, so days may grow without limit while the
    // rest stay in range. 90061 seconds give 1D:1H:1M:1S.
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

// ---- texts of the log and the connection hook ----

QStringList TextoUpdGnDloge(const QString& pStDriver)
{
    // Builds the statement that adds a line to an existing log row, with the line break made by
    // the database. On SQL Server the cast to NVARCHAR(MAX) keeps the joined text from being cut
    // at the limit for ordinary strings; other drivers use the || operator.
    QStringList lines{QStringLiteral("UPDATE GN_DLOGE SET")};
    if (pStDriver.compare(QLatin1String("MSSQL"), Qt::CaseInsensitive) == 0)
        lines << QStringLiteral(
            "TXT_ERRO = CAST(TXT_ERRO AS NVARCHAR(MAX)) + CHAR(13) + CHAR(10) + :PST_TXT_ERRO");
    else
        lines << QStringLiteral("TXT_ERRO = TXT_ERRO || CHR(13)||CHR(10) || :PST_TXT_ERRO");
    // These five conditions name the same row that QryGnDlogeCount looks for. They must change
    // together, or a line would be counted in one row and appended to another.
    lines << QStringLiteral("WHERE COD_EMPR = :PSM_COD_EMPR")
          << QStringLiteral("AND RMT_LOGP = :PIN_RMT_LOGP")
          << QStringLiteral("AND UPPER(RTRIM(COD_USUA)) = UPPER(:PST_COD_USUA)")
          << QStringLiteral("AND UPPER(RTRIM(COD_PROG)) = UPPER(:PST_COD_PROG)")
          << QStringLiteral("AND RMT_THRD = :PIN_RMT_THRD");
    return lines;
}

QStringList TextoInsGnDloge(const QString& pStDriver)
{
    // Just for Oracle does the statement carry RMT_ERRO. EscribirLinea does not ask for the driver
    // again but looks for the parameter, so its name must stay the same in both places.
    const bool ora = pStDriver.compare(QLatin1String("ORA"), Qt::CaseInsensitive) == 0;
    QString columns = QStringLiteral(
        "INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, "
        "FEC_PROC, "
        "RMT_THRD, TXT_ERRO");
    // The values stand in the order of the columns above; a new column needs its parameter at the
    // same position in this list.
    QString values = QStringLiteral(
        "VALUES (:PST_ACT_USUA, :PDT_ACT_HORA, :PST_ACT_ESTA, :PSM_COD_EMPR, :PIN_RMT_LOGP, :PST_COD_USUA, "
        ":PST_COD_PROG, :PDT_FEC_PROC, :PIN_RMT_THRD, :PST_TXT_ERRO");
    if (ora) {
        columns += QStringLiteral(", RMT_ERRO");
        values += QStringLiteral(", :PIN_RMT_ERRO");
    }
    return {columns + u')', values + u')'};
}

QStringList SentenciasAfterConnect(const QString& pStDriver)
{
    // Both known drivers are set to read dates day first, so date text means the same on either.
    // NOCOUNT OFF makes SQL Server report the number of affected rows. Other drivers get an empty
    // list and run nothing.
    const QString driver = pStDriver.toUpper();
    if (driver == QLatin1String("MSSQL"))
        return {QStringLiteral("SET NOCOUNT OFF"), QStringLiteral("SET DATEFORMAT dmy")};
    if (driver == QLatin1String("ORA"))
        return {QStringLiteral("ALTER SESSION SET NLS_DATE_FORMAT = 'DD/MM/YYYY'")};
    return {};
}

QString LimpiarMensajeLog(const QString& pStMensaje)
{
    QString s = pStMensaje;
    // Removes each listed text wherever it occurs in the message, not just at the start, and in
    // any mix of case. If one entry contains another, their order in the list affects what is
    // left.
    for (const QString& prefix : kLimpiezaMensajes)
        s.remove(prefix, Qt::CaseInsensitive);
    return s;
}

namespace {

QString CodigoTexto(const QVariant& code)
{
    // A numeric code is written without decimals or exponent, so 1001.0 appears as 1001; text
    // codes are left as they are.
    if (VarIsNumeric(code))
        return FormatFloat(QStringLiteral("0"), VarToDouble(code));
    return VarToStr(code);
}

QString LineaLog(const QVariant& code, const QString& message)
{
    // The bold tags become part of the stored text and count toward the kLogLongitudLinea limit
    // when the line is cut.
    return QStringLiteral("<b>") + CodigoTexto(code) + QStringLiteral(":</b>  ") + message;
}

// The executable's name without ".exe", wherever and however it is written.
QString NombreEjecutable()
{
    // applicationFilePath needs an application object, so without one the path comes from the
    // process link that Linux keeps under /proc.
    QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    QString name = QFileInfo(path).fileName();
    name.remove(QStringLiteral(".exe"), Qt::CaseInsensitive);
    return name;
}

bool EsIdentificador(const QString& name)
{
    // Needs at least one character and accepts letters, digits and underscores, so an empty name
    // or one qualified with a dot is refused. GenerarRMT uses it because table and column names
    // can't be bound as parameters.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]+$"));
    return re.match(name).hasMatch();
}

// Undoes nested transactions until the depth falls to hasta; the default 0 undoes the lot. It
// swallows its own database errors because it runs inside catch blocks, where a second exception
// would hide the first.
void RollbackTodo(TADConnection* connection, int hasta = 0)
{
    try {
        while (connection->Connected() && connection->TransactionDepth() > hasta)
            connection->Rollback();
    } catch (const Exception&) {
        // A session lost inside the transaction has nothing left to undo.
    }
}

}  // namespace

// ---- process log ----

void TDtmGnLibre::PrepararCdsRptErrores()
{
    // The client-side writers call this first, so they can be used without a preceding InicLog. An
    // active dataset keeps its lines.
    if (!CdsRptErrores->Active())
        CdsRptErrores->CreateDataSet();
}

void TDtmGnLibre::InicLog(const QString& pStNomProg, qint16 pSmCodigoEmpresa, int pInSessionID,
                          TADConnection* pDataBase, const QString& pStCodUsua, TDateTime pDtFecProc,
                          const QString& pStSqlQbe, int pInThreadID)
{
    Q_UNUSED(pStSqlQbe);
    // Comes before any member is changed, so a call without a connection leaves the previous log
    // run as it was.
    if (!pDataBase)
        throw Exception(QStringLiteral("Error al iniciar Log de Errores: no se indicó la conexión."));
    // A full start means direct writing; InicLogCache turns the cached mode back on after calling
    // this method.
    gBoCacheLogErrores = false;
    m_rmtErroExplicito = false;
    // The first user that is not blank stays for later runs, whereas program and company are
    // replaced on each call.
    if (gStCodUsua.trimmed().isEmpty())
        gStCodUsua = pStCodUsua;
    gStCodProg = pStNomProg;
    gSmCodigoEmpresa = pSmCodigoEmpresa;
    gBoIndErro = false;
    PrepararCdsRptErrores();
    CdsRptErrores->EmptyDataSet();

    // Points every TADQuery on the module at the caller's connection, the cached one included, so
    // log lines are written in that session. DBGnLibre itself is unchanged, and GenerarRMT goes on
    // using it.
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* q = qobject_cast<TADQuery*>(Components(i)))
            q->SetConnection(pDataBase);

    if (gStCodProg.trimmed().isEmpty())
        gStCodProg = NombreEjecutable();

    // A program unknown to the master stops the run before any line can be written under it. A
    // blank name was already replaced by the executable's name, which must therefore be registered
    // too.
    QryGnProgr->ParamByName(QStringLiteral("PSTCODPROG"))->SetAsString(gStCodProg);
    QryGnProgr->Open();
    try {
        if (QryGnProgr->IsEmpty())
            throw Exception(
                QStringLiteral("Error al iniciar Log de Errores: El código de programa no ha sido "
                               "encontrado en el maestro de programas."));
        gStCodProg = QryGnProgr->FieldByName(QStringLiteral("COD_PROG"))->AsString().trimmed();
    } catch (...) {
        // The query is closed on the failing path as well, so the next InicLog can set the
        // parameter and open it afresh.
        QryGnProgr->Close();
        throw;
    }
    QryGnProgr->Close();

    gDtFecProc = pDtFecProc;
    gInRmtLogP = pInSessionID;
    gInRmtThrd = pInThreadID;

    // The texts are rebuilt on each start because the new connection may use another driver than
    // the last one.
    const QString driver = pDataBase->DriverName();
    QryUpdGnDloge->SQL()->Clear();
    for (const QString& line : TextoUpdGnDloge(driver))
        QryUpdGnDloge->SQL()->Add(line);
    QryGnDlogeIns->SQL()->Clear();
    for (const QString& line : TextoInsGnDloge(driver))
        QryGnDlogeIns->SQL()->Add(line);
}

// Restarts the list of errors within the same run: it lowers the flags and empties the client
// lines. Identity, connection and SQL texts stay from the last full InicLog, which direct writing
// still needs.
void TDtmGnLibre::InicLog()
{
    gBoCacheLogErrores = false;
    gBoIndErro = false;
    PrepararCdsRptErrores();
    CdsRptErrores->EmptyDataSet();
}

void TDtmGnLibre::InicLogCache(const QString& pStNomProg, qint16 pSmCodigoEmpresa, int pInSessionID,
                               TADConnection* pDataBase, const QString& pStCodUsua, TDateTime pDtFecProc,
                               const QString& pStSqlQbe, int pInThreadID)
{
    // InicLog switches cached mode off and may throw, so the mode is set after it. If the start
    // fails, the log is not left in cached mode.
    InicLog(pStNomProg, pSmCodigoEmpresa, pInSessionID, pDataBase, pStCodUsua, pDtFecProc, pStSqlQbe,
            pInThreadID);
    // Oracle has no identity column: the row carries its number itself.
    if (pDataBase->DriverName().compare(QLatin1String("ORA"), Qt::CaseInsensitive) == 0 &&
        !QryInsGnDlogeCache->Active())
        m_rmtErroExplicito = true;
    gBoCacheLogErrores = true;
}

void TDtmGnLibre::EscribirLinea(const QString& pStTexto, bool pBoCortar)
{
    const QString texto = pBoCortar ? pStTexto.left(kLogLongitudLinea) : pStTexto;
    const TDateTime ahora = Now();
    try {
        // In cached mode each line becomes a row of its own and no database statement runs for it
        // until the cache is applied.
        if (gBoCacheLogErrores) {
            TADQuery& q = *QryInsGnDlogeCache;
            // Opened on the first line and kept open, so later lines join the rows already
            // pending.
            if (!q.Active())
                q.Open();
            q.Append();
            q.FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(gStCodUsua);
            q.FieldByName(QStringLiteral("ACT_HORA"))->SetAsDateTime(ahora);
            q.FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("A"));
            q.FieldByName(QStringLiteral("COD_EMPR"))->SetAsInteger(gSmCodigoEmpresa);
            q.FieldByName(QStringLiteral("RMT_LOGP"))->SetAsInteger(gInRmtLogP);
            q.FieldByName(QStringLiteral("COD_USUA"))->SetAsString(gStCodUsua);
            q.FieldByName(QStringLiteral("COD_PROG"))->SetAsString(gStCodProg);
            q.FieldByName(QStringLiteral("FEC_PROC"))->SetAsDateTime(gDtFecProc);
            if (m_rmtErroExplicito)
                q.FieldByName(QStringLiteral("RMT_ERRO"))->SetAsInteger(0);
            q.FieldByName(QStringLiteral("RMT_THRD"))->SetAsInteger(gInRmtThrd);
            q.FieldByName(QStringLiteral("TXT_ERRO"))->SetAsString(texto);
            q.Post();
            // Reaching kLogCacheUmbral pending rows sends them in one go. Fewer than that stay in
            // memory, so whoever ends a cached run has to call AplicarLogCache for the rest.
            if (q.ChangeCount() >= kLogCacheUmbral)
                AplicarLogCache();
            return;
        }

        SQuery& cnt = *QryGnDlogeCount;
        cnt.ParamByName(QStringLiteral("PSM_COD_EMPR"))->SetAsSmallInt(gSmCodigoEmpresa);
        cnt.ParamByName(QStringLiteral("PIN_RMT_LOGP"))->SetAsInteger(gInRmtLogP);
        // Trimmed and in upper case to match the count query, which converts just its columns.
        cnt.ParamByName(QStringLiteral("PST_COD_USUA"))->SetAsString(gStCodUsua.trimmed().toUpper());
        cnt.ParamByName(QStringLiteral("PST_COD_PROG"))->SetAsString(gStCodProg.trimmed().toUpper());
        cnt.ParamByName(QStringLiteral("PIN_RMT_THRD"))->SetAsInteger(gInRmtThrd);
        cnt.Open();
        const int filas = cnt.Fields().Fields(0)->AsInteger();
        cnt.Close();

        // In direct mode there is one row per company, session, user, program and thread. The
        // first line inserts it and later lines are appended to its text, so the log of a run is
        // read from a single row.
        if (filas == 0) {
            SQuery& ins = *QryGnDlogeIns;
            ins.ParamByName(QStringLiteral("PST_ACT_USUA"))->SetAsString(gStCodUsua);
            ins.ParamByName(QStringLiteral("PDT_ACT_HORA"))->SetAsDateTime(ahora);
            ins.ParamByName(QStringLiteral("PST_ACT_ESTA"))->SetAsString(QStringLiteral("A"));
            ins.ParamByName(QStringLiteral("PSM_COD_EMPR"))->SetAsSmallInt(gSmCodigoEmpresa);
            ins.ParamByName(QStringLiteral("PIN_RMT_LOGP"))->SetAsInteger(gInRmtLogP);
            ins.ParamByName(QStringLiteral("PST_COD_USUA"))->SetAsString(gStCodUsua);
            ins.ParamByName(QStringLiteral("PST_COD_PROG"))->SetAsString(gStCodProg);
            ins.ParamByName(QStringLiteral("PDT_FEC_PROC"))->SetAsDateTime(gDtFecProc);
            ins.ParamByName(QStringLiteral("PIN_RMT_THRD"))->SetAsInteger(gInRmtThrd);
            ins.ParamByName(QStringLiteral("PST_TXT_ERRO"))->SetAsMemo(texto);
            // The parameter exists just in the Oracle text; with other drivers FindParam finds
            // nothing and the step is skipped.
            if (TParam* p = ins.Params().FindParam(QStringLiteral("PIN_RMT_ERRO")))
                p->SetAsInteger(0);
            ins.ExecSQL();
        } else {
            SQuery& upd = *QryUpdGnDloge;
            upd.ParamByName(QStringLiteral("PST_TXT_ERRO"))->SetAsMemo(pStTexto);
            upd.ParamByName(QStringLiteral("PSM_COD_EMPR"))->SetAsSmallInt(gSmCodigoEmpresa);
            upd.ParamByName(QStringLiteral("PIN_RMT_LOGP"))->SetAsInteger(gInRmtLogP);
            upd.ParamByName(QStringLiteral("PST_COD_USUA"))->SetAsString(gStCodUsua.trimmed());
            upd.ParamByName(QStringLiteral("PST_COD_PROG"))->SetAsString(gStCodProg.trimmed());
            upd.ParamByName(QStringLiteral("PIN_RMT_THRD"))->SetAsInteger(gInRmtThrd);
            upd.ExecSQL();
        }
    } catch (const Exception& e) {
        // The prefix lets the caller tell a failure of the log from a failure of the process being
        // logged.
        RaiseWithMessage(e, QStringLiteral("Error GrabarLog: ") + e.Message());
    }
}

void TDtmGnLibre::GrabarLog(const QVariant& pVaCodigo, const QString& pStMenErro)
{
    const QString mensaje = LimpiarMensajeLog(pStMenErro);
    // Raised before writing, so the run counts as having errors even if the write itself throws.
    gBoIndErro = true;
    EscribirLinea(LineaLog(pVaCodigo, mensaje), true);
}

void TDtmGnLibre::GrabarLogQ2(const QString& pStMenErro)
{
    const QString mensaje = LimpiarMensajeLog(pStMenErro);
    gBoIndErro = true;
    // Passes the message without a code and asks for no cut, for texts longer than one log line.
    EscribirLinea(mensaje, false);
}

// Adds the line to the client dataset alone and touches no database, so it works without a
// connection. The message is trimmed before the code is put in front, and the whole is cut to the
// field's size.
void TDtmGnLibre::GrabarLogCli(const QVariant& pVaCodigo, const QString& pStMenErro)
{
    gBoIndErro = true;
    PrepararCdsRptErrores();
    CdsRptErrores->Append();
    CdsRptErrores->FieldByName(QStringLiteral("TXT_ERRO"))
        ->SetAsString(LineaLog(pVaCodigo, LimpiarMensajeLog(pStMenErro).trimmed()).left(kLogLongitudLinea));
    CdsRptErrores->Post();
}

// Leaves gBoIndErro as it is, so a line added here does not mark the run as failed, unlike
// GrabarLogCli.
void TDtmGnLibre::GrabarLogQ2Cli(const QString& pStMenErro)
{
    PrepararCdsRptErrores();
    CdsRptErrores->Append();
    CdsRptErrores->FieldByName(QStringLiteral("TXT_ERRO"))
        ->SetAsString(LimpiarMensajeLog(pStMenErro).trimmed().left(kLogLongitudLinea));
    CdsRptErrores->Post();
}

void TDtmGnLibre::GrabarTitulo(const QString& pStMenErro)
{
    // Needs gTxArcErro to be open already; the line gets one trailing space.
    gTxArcErro.WriteLn(pStMenErro + u' ');
}

void TDtmGnLibre::CerrarLog(TDateTime pDtHorInic, TDateTime& pDtHorFina)
{
    Q_UNUSED(pDtHorInic);
    // Records the finishing time and nothing else. Cached lines are not sent from here, so
    // AplicarLogCache has to be called separately.
    pDtHorFina = Now();
}

void TDtmGnLibre::CopiarErrores(const QString& pStErrores)
{
    // Empties the rows of the previous call before new XML is loaded. The lines already in
    // CdsRptErrores stay, and the new ones follow them.
    if (CdsRptErrorAux->Active())
        CdsRptErrorAux->EmptyDataSet();
    CdsRptErrorAux->SetXMLData(pStErrores);
    PrepararCdsRptErrores();
    // Looked up after the load, because loading may rebuild the dataset's fields, and once for the
    // whole loop.
    TField* texto = CdsRptErrorAux->FieldByName(QStringLiteral("TEX_EROR"));
    for (CdsRptErrorAux->First(); !CdsRptErrorAux->Eof(); CdsRptErrorAux->Next()) {
        CdsRptErrores->Append();
        CdsRptErrores->FieldByName(QStringLiteral("TXT_ERRO"))
            ->SetAsString(texto->AsString().left(kLogLongitudLinea));
        CdsRptErrores->Post();
    }
}

void TDtmGnLibre::AplicarLogCache()
{
    TADQuery& q = *QryInsGnDlogeCache;
    // Makes the call harmless when nothing was logged, so a process may make it at its end in
    // direct mode too.
    if (!q.Active() || q.ChangeCount() == 0)
        return;
    TADConnection* connection = q.Connection();
    if (!connection)
        return;
    try {
        // Any transaction open on this connection is rolled back so that the log begins at depth
        // 0. The connection given to InicLogCache must therefore carry no unfinished work the
        // caller wants to keep.
        RollbackTodo(connection);
        connection->StartTransaction();
        // All or nothing: the first refused row undoes the apply and keeps
        // every row pending for the next one.
        const int errores = q.ApplyUpdates(0);
        if (errores == 0) {
            q.CommitUpdates();
            connection->Commit();
            return;
        }
        RollbackTodo(connection);
    } catch (const Exception&) {
        RollbackTodo(connection);
    }
    // A failed apply raises nothing: the process goes on, the flag and the counter record it, and
    // the rows stay pending. As their number is still at or above the threshold after an automatic
    // apply, the next line tries again.
    gBoIndErro = true;
    ++m_aplicacionesFallidas;
}

// ---- error report ----

void TDtmGnLibre::DisenarRptErrores()
{
    // Builds the page in code. Every object is created with its parent, which places it: the texts
    // in the header or a band, and those on the page.
    auto* page = new TfrxReportPage(RptErrores);
    page->SetName(QStringLiteral("Page1"));
    auto* header = new TfrxHeader(page);
    header->SetName(QStringLiteral("PageHeader1"));
    header->SetHeight(30 * fr1mm);
    struct Memo {
        const char* name;
        const char* text;
        double top;
        bool bold;
    };
    // Text in brackets is an expression: either a dataset field or a name answered by
    // RptErroresGetValue. The tops step by 6 mm at a height of 5, so the last line ends at 29 mm
    // and fits the 30 mm header.
    const Memo memos[] = {
        {"MemEmpresa", "[frxDtsGnEmpre.\"NOM_EMPR\"]", 0, true},
        {"MemTitulo", "[gStTituloReporte]", 6, true},
        {"MemDefinicion", "[gStRptDefinicion]", 12, false},
        {"MemUsuario", "Usuario: [gStCodUsua]", 18, false},
        {"MemPrograma", "Programa: [gStNomProg]", 24, false},
    };
    for (const Memo& m : memos) {
        auto* memo = new TfrxMemoView(header);
        memo->SetName(QString::fromLatin1(m.name));
        memo->SetText(QString::fromUtf8(m.text));
        memo->SetTop(m.top * fr1mm);
        memo->SetWidth(190 * fr1mm);
        memo->SetHeight(5 * fr1mm);
        if (m.bold)
            memo->SetFontStyle(fsBold);
    }
    struct Band {
        const char* band;
        const char* memo;
        TfrxDBDataset* dataSet;
        const char* field;
    };
    // Lines read from the server print first, lines gathered on the client after them.
    const Band bands[] = {
        {"MasterData1", "MemLinea", frxDtsGnDloge, "TXT_ERRO"},
        {"MasterData2", "MemLineaCliente", frxDtsErrorres, "TXT_ERRO"},
    };
    for (const Band& b : bands) {
        auto* band = new TfrxMasterData(page);
        band->SetName(QString::fromLatin1(b.band));
        band->SetDataSetName(b.dataSet->UserName());
        band->SetHeight(5 * fr1mm);
        // A log text can hold many lines. The memo grows to its content and the band stretches
        // with it, so both settings are needed to show the text in full.
        band->SetStretched(true);
        auto* memo = new TfrxMemoView(band);
        memo->SetName(QString::fromLatin1(b.memo));
        memo->SetDataSetName(b.dataSet->UserName());
        memo->SetDataField(QString::fromLatin1(b.field));
        memo->SetWidth(190 * fr1mm);
        memo->SetHeight(5 * fr1mm);
        memo->SetStretchMode(TfrxStretchMode::smActualHeight);
    }
}

bool TDtmGnLibre::PrepararRptError(int pInSessionID, SClientDataSet* pQryGnEmpre)
{
    frxDtsGnEmpre->SetDataSet(pQryGnEmpre);
    // Closed before server and parameters change, so that reopening fetches the lines of the
    // requested session and not those of an earlier report.
    QryGnDloge->Close();
    QryGnDloge->SetRemoteServer(pQryGnEmpre ? pQryGnEmpre->RemoteServer() : nullptr);
    // Company and program come from the members that InicLog set, and just the session is an
    // argument. A report on another program's session needs those members changed first.
    QryGnDloge->Params().ParamByName(QStringLiteral("PSM_COD_EMPR"))->SetAsSmallInt(gSmCodigoEmpresa);
    QryGnDloge->Params().ParamByName(QStringLiteral("PIN_RMT_LOGP"))->SetAsInteger(pInSessionID);
    QryGnDloge->Params().ParamByName(QStringLiteral("PST_COD_PROG"))->SetAsString(gStCodProg.trimmed());
    QryGnDloge->Open();
    // The client band reads this dataset even when no line was added, so it has to exist before
    // the report is prepared.
    PrepararCdsRptErrores();
    return RptErrores->PrepareReport(true);
}

void TDtmGnLibre::GenerarRptError(int pInSessionID, SClientDataSet* pQryGnEmpre, bool pBoCliente)
{
    Q_UNUSED(pBoCliente);
    PrepararRptError(pInSessionID, pQryGnEmpre);
    RptErrores->ShowPreparedReport();
}

void TDtmGnLibre::RptErroresGetValue(const QString& VarName, QVariant& Value)
{
    // Names are compared without regard to case, and an unknown one leaves Value as it came.
    // gStNomProg is answered with the program code. A title of one single space stands for the
    // default title, while an empty title prints as empty.
    if (SameText(VarName, QStringLiteral("gStCodUsua")))
        Value = gStCodUsua;
    else if (SameText(VarName, QStringLiteral("gStNomProg")))
        Value = gStCodProg;
    else if (SameText(VarName, QStringLiteral("gStTituloReporte")))
        Value = gStTituloRpt == QLatin1String(" ") ? QStringLiteral("Reporte Errores") : gStTituloRpt;
    else if (SameText(VarName, QStringLiteral("gStRptDefinicion")))
        Value = gStRptDefinicion;
}

// ---- flags and numbers ----

void TDtmGnLibre::InicBanderas(const QString& pStArchivoBanderas, TADConnection* pDataBase,
                               const QString& pStCodUsua, TDateTime pDtFecProc)
{
    const QString folder = ExtractFilePath(pStArchivoBanderas);
    if (!folder.isEmpty())
        ForceDirectories(folder);
    // Redirects the existing SQuery components to the caller's connection. The flag query is
    // created after this loop, so it stays on DBGnLibre, the connection on which GenerarRMT
    // numbers the flags.
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* q = qobject_cast<SQuery*>(Components(i)))
            q->SetConnection(pDataBase);
    // A repeated start replaces the query of the previous one instead of leaving it on the module.
    if (gQrTemporalB)
        gQrTemporalB->Free();
    gQrTemporalB = new SQuery(this);
    gQrTemporalB->SetConnection(DBGnLibre);
    // Program and user are filled in just when still empty, so the identity set by InicLog wins;
    // the process date is replaced in any case.
    if (gStCodProg.isEmpty())
        gStCodProg = NombreEjecutable();
    if (gStCodUsua.isEmpty())
        gStCodUsua = pStCodUsua;
    gDtFecProc = pDtFecProc;
    // Company, table and column in the order GenerarRMT expects. The company is copied now, so a
    // later change of gSmCodigoEmpresa does not reach the numbering until InicBanderas runs again.
    gDataIB = QVariant(QVariantList{QVariant::fromValue<qint16>(gSmCodigoEmpresa), QStringLiteral("GN_DLOGF"),
                                    QStringLiteral("RMT_FLAG")});
}

void TDtmGnLibre::GenerarBandera(const QString& pStMenBand)
{
    // The text goes to the file first, so it is kept there even if the numbering or the insert
    // below fails.
    gTxArcBand.WriteLn(pStMenBand);
    if (!gQrTemporalB)
        throw Exception(QStringLiteral("GenerarBandera: las banderas no se han iniciado (InicBanderas)."));
    // The number is committed in its own transaction when no outer one is open, so an insert that
    // fails afterwards leaves a gap in the sequence and not a repeated number.
    const int flag = GenerarRMT(gDataIB);
    SQuery& q = *gQrTemporalB;
    q.SQL()->SetText(
        QStringLiteral("INSERT INTO GN_DLOGF (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, "
                       "COD_PROG, FEC_PROC, RMT_FLAG, TXT_FLAG) VALUES (:PSTACT_USUA, :PDTACT_HORA, "
                       ":PSTACT_ESTA, :PSMCOD_EMPR, :PINRMT_LOGP, :PSTCOD_USUA, :PSTCOD_PROG, :PDTFEC_PROC, "
                       ":PINRMT_FLAG, :PSTTXT_FLAG)"));
    q.ParamByName(QStringLiteral("PSTACT_USUA"))->SetAsString(gStCodUsua);
    q.ParamByName(QStringLiteral("PDTACT_HORA"))->SetAsDateTime(Now());
    q.ParamByName(QStringLiteral("PSTACT_ESTA"))->SetAsString(QStringLiteral("A"));
    q.ParamByName(QStringLiteral("PSMCOD_EMPR"))->SetAsSmallInt(gSmCodigoEmpresa);
    q.ParamByName(QStringLiteral("PINRMT_LOGP"))->SetAsInteger(gInRmtLogP);
    q.ParamByName(QStringLiteral("PSTCOD_USUA"))->SetAsString(gStCodUsua);
    q.ParamByName(QStringLiteral("PSTCOD_PROG"))->SetAsString(gStCodProg);
    q.ParamByName(QStringLiteral("PDTFEC_PROC"))->SetAsDateTime(gDtFecProc);
    q.ParamByName(QStringLiteral("PINRMT_FLAG"))->SetAsInteger(flag);
    q.ParamByName(QStringLiteral("PSTTXT_FLAG"))->SetAsMemo(pStMenBand);
    q.ExecSQL();
}

void TDtmGnLibre::CerrarBanderas(TDateTime pDtHorInic, TDateTime pDtHorFina)
{
    Q_UNUSED(pDtHorInic);
    Q_UNUSED(pDtHorFina);
    if (gBoBanderasAbierto)
        gTxArcBand.CloseFile();
    gBoBanderasAbierto = false;
    // Clearing the pointer after the release makes GenerarBandera refuse further flags until
    // InicBanderas runs, and makes a second close do nothing.
    if (gQrTemporalB) {
        gQrTemporalB->Free();
        gQrTemporalB = nullptr;
    }
}

// Hands out the next number for a column of a table within a company, keeping the last one in
// GN_CORMT. The input is a list of company, table and column; further elements are ignored.
int TDtmGnLibre::GenerarRMT(const QVariant& pDataIn)
{
    const QVariantList in = VarArrayElements(pDataIn);
    if (in.size() < 3)
        throw Exception(QStringLiteral("GenerarRMT: se esperaban empresa, tabla y columna."));
    const qint16 empresa = qint16(VarToInt(in[0]));
    const QString tabla = VarToStr(in[1]).trimmed();
    const QString columna = VarToStr(in[2]).trimmed();
    // The names become part of the statement text: only plain identifiers.
    if (!EsIdentificador(tabla))
        throw Exception(QStringLiteral("GenerarRMT: nombre de tabla no válido: \"%1\"").arg(tabla));
    if (!EsIdentificador(columna))
        throw Exception(QStringLiteral("GenerarRMT: nombre de columna no válido: \"%1\"").arg(columna));

    TADConnection& db = *DBGnLibre;
    const QVariant pEmpresa = QVariant::fromValue<qint16>(empresa);
    // FOR UPDATE asks the database to hold the counter row until the transaction ends, so a second
    // session waits and then reads the raised value.
    const QString sqlLeer = QStringLiteral(
        "SELECT RMT_MAXI FROM GN_CORMT WHERE COD_EMPR = :P_COD_EMPR AND UPPER (NOM_TABL) = UPPER "
        "(:P_NOM_TABL) "
        "FOR UPDATE");
    const QString sqlMaximo = QStringLiteral("SELECT MAX (") + columna + QStringLiteral(") AS SECUENCIAL") +
                              QStringLiteral(" FROM ") + tabla +
                              QStringLiteral(" WHERE (COD_EMPR = :P_COD_EMPR)");
    // Transactions need the session: the statements would connect on their
    // own, StartTransaction does not.
    if (!db.Connected())
        db.Open();
    // Remembers how deep the caller's transactions already were, so a failure here undoes just the
    // level opened below and leaves the caller's work standing.
    const int fuera = db.TransactionDepth();
    for (int intento = 0;; ++intento) {
        db.StartTransaction();
        try {
            const TADRowSet fila = db.OpenSQL(sqlLeer, {pEmpresa, tabla});
            const QVariant maximo = db.ExecSQLScalar(sqlMaximo, {pEmpresa});
            // MAX over no rows is null, which counts as 0, so the first number for an empty table
            // is 1.
            const qint64 secuencial = VarIsEmptyOrNull(maximo) ? 0 : VarToInt64(maximo);
            qint64 n;
            if (!fila.Rows.isEmpty()) {
                // A stored null counts as the table's own maximum.
                const QVariant guardado = fila.Rows[0][0];
                // The larger of counter and real maximum is used, so rows added without this
                // method can't cause a repeated number. With 40 stored and 57 in the table, the
                // next one is 58.
                n = VarIsEmptyOrNull(guardado) ? secuencial : std::max(VarToInt64(guardado), secuencial);
                ++n;
                db.ExecSQL(
                    QStringLiteral("UPDATE GN_CORMT SET RMT_MAXI = :P_RMT_MAXI WHERE COD_EMPR = :P_COD_EMPR "
                                   "AND UPPER (NOM_TABL) = UPPER (:P_NOM_TABL)"),
                    {int(n), pEmpresa, tabla});
            } else {
                // No counter row yet: numbering continues from the table's maximum, so 12 gives
                // 13, and the row is created with the table name in upper case.
                n = secuencial + 1;
                db.ExecSQL(QStringLiteral("INSERT INTO GN_CORMT (COD_EMPR, NOM_TABL, RMT_MAXI) VALUES "
                                          "(:P_COD_EMPR, :P_NOM_TABL, :P_RMT_MAXI)"),
                           {pEmpresa, tabla.toUpper(), int(n)});
            }
            db.Commit();
            return int(n);
        } catch (const EADDBEngineException& e) {
            // The failed attempt is undone before anything else. A duplicate key on the first
            // attempt then goes round once more, where the read finds the other session's row; a
            // second one is passed on.
            RollbackTodo(&db, fuera);
            // Another session inserted the pair first: its row is there now.
            if (e.Kind() == ekUKViolated && intento == 0)
                continue;
            throw;
        } catch (...) {
            RollbackTodo(&db, fuera);
            throw;
        }
    }
}

// ---- server clean-up ----

void TDtmGnLibre::EjecutarLimpieza(TCustomRemoteServer* pServidor, const QString& pStSql,
                                   const QVariantList& pArValores, const QString& pStPrefijo)
{
    // The server method takes one list holding the statement followed by its values, so the values
    // must stand in the order of the placeholders.
    QVariantList params{pStSql};
    params.append(pArValores);
    // The three arguments are the input list, an output list and the error text. Wrapping the
    // lists in QVariant keeps each as a single argument.
    QVariantList args{QVariant(params), QVariant(QVariantList()), QString()};
    const QVariant rc = pServidor->AppServer()->Call(QStringLiteral("EjecutarSQL"), args);
    // A return code of 1 means failure, and the server's text is then in the third argument. The
    // prefix tells which deletion it was.
    if (VarToInt(rc) == 1)
        throw Exception(pStPrefijo + VarToStr(args[2]));
}

void TDtmGnLibre::LimpiarLogErrores(TCustomRemoteServer* pDcomCnction, qint16 pSmCodEmpr, int pInSessionID,
                                    const QString& pStCodUsua, const QString& pStCodProg)
{
    const QString condicion = QStringLiteral(
        " WHERE COD_EMPR = :PSM_COD_EMPR AND RMT_LOGP = :PIN_RMT_LOGP AND UPPER(RTRIM(COD_USUA)) = "
        "UPPER(RTRIM(:PST_COD_USUA)) AND UPPER(RTRIM(COD_PROG)) = UPPER(RTRIM(:PST_COD_PROG))");
    // Same order as the condition: company, session, user, program. The thread is not part of it,
    // so the rows of every thread of the session are deleted.
    const QVariantList valores{QVariant::fromValue<qint16>(pSmCodEmpr), pInSessionID,
                               pStCodUsua.trimmed().toUpper(), pStCodProg.trimmed().toUpper()};
    // Detail rows go before the header rows. The first failure throws, so the header is not
    // deleted while its detail may still be there.
    EjecutarLimpieza(pDcomCnction, QStringLiteral("DELETE FROM GN_DLOGE") + condicion, valores,
                     QStringLiteral("Error al Borrar el Detalle del Log de Errores: "));
    EjecutarLimpieza(pDcomCnction, QStringLiteral("DELETE FROM GN_LOGPR") + condicion, valores,
                     QStringLiteral("Error al Borrar el Log de Errores: "));
}

void TDtmGnLibre::LimpiarRegistroProc(TCustomRemoteServer* pDcomCnction, qint16 pSmCodEmpr, int pInSessionID,
                                      const QString& pStCodUsua, const QString& pStCodProg)
{
    const QString condicion = QStringLiteral(
        " WHERE UPPER(COD_PROG) = UPPER(:PST_COD_PROG) AND UPPER(COD_USUA) = UPPER(:PST_COD_USUA) AND "
        "RMT_IPRO = :PIN_RMT_IPRO AND COD_EMPR = :PSM_COD_EMPR");
    // Here the order is program, user, session, company, following this condition and not the one
    // in LimpiarLogErrores.
    const QVariantList valores{pStCodProg, pStCodUsua, pInSessionID, QVariant::fromValue<qint16>(pSmCodEmpr)};
    const QString prefijo = QStringLiteral("Error al Borrar el Registro del Proceso: ");
    EjecutarLimpieza(pDcomCnction, QStringLiteral("DELETE FROM GN_RGPRO") + condicion, valores, prefijo);
    EjecutarLimpieza(pDcomCnction, QStringLiteral("DELETE FROM GN_TOTRG") + condicion, valores, prefijo);
}

// ---- datasets ----

namespace {

void AsignarParametro(TParam* p, const QVariant& v)
{
    // A declared parameter type decides the conversion, so text such as 12 reaches a numeric
    // parameter as a number. A value that can't be converted raises here, before the query runs.
    switch (p->DataType()) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
            p->SetAsString(VarToStr(v));
            return;
        case ftSmallint:
            p->SetAsSmallInt(VarToInt(v));
            return;
        case ftInteger:
        case ftWord:
        case ftLongWord:
        case ftShortint:
        case ftByte:
            p->SetAsInteger(VarToInt(v));
            return;
        case ftFloat:
        case ftCurrency:
        case ftSingle:
            p->SetAsFloat(VarToDouble(v));
            return;
        case ftDate:
            p->SetAsDate(VarToDateTime(v));
            return;
        case ftDateTime:
            p->SetAsDateTime(VarToDateTime(v));
            return;
        default:
            break;
    }
    // Without a listed type the value's own type decides; the mask strips the flags so that just
    // the base type is compared. What matches neither list is handed over unconverted.
    switch (VarType(v) & varTypeMask) {
        case varSmallint:
            p->SetAsSmallInt(VarToInt(v));
            return;
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord:
        case varUInt64:
            p->SetAsInteger(VarToInt(v));
            return;
        case varSingle:
        case varDouble:
        case varCurrency:
            p->SetAsFloat(VarToDouble(v));
            return;
        case varDate:
            p->SetAsDateTime(VarToDateTime(v));
            return;
        case varOleStr:
        case varString:
        case varUString:
            p->SetAsString(VarToStr(v));
            return;
        default:
            p->SetValue(v);
    }
}

}  // namespace

void TDtmGnLibre::ReConsultarDataSet(TDataSet* pDataSet, TParams& pParams, const QVariantList& pArValores,
                                     bool pBoForzar)
{
    // An open dataset is reused when each value given equals the current parameter. An empty list,
    // a null among the values or one value too many leads to a fresh query.
    bool iguales = pDataSet->Active() && !pBoForzar && !pArValores.isEmpty();
    for (int i = 0; iguales && i < pArValores.size(); ++i) {
        const QVariant& v = pArValores[i];
        iguales = !VarIsEmptyOrNull(v) && i < pParams.Count() && VarSameValue(v, pParams.Items(i)->Value());
    }
    if (!iguales) {
        // Closed before the parameters change. If an assignment or the check below throws, the
        // dataset stays closed instead of showing rows for other values.
        pDataSet->Close();
        for (int i = 0; i < pArValores.size(); ++i) {
            const QVariant& v = pArValores[i];
            // A null means leave this parameter alone, so it keeps its earlier value. Callers can
            // thus set later positions while skipping earlier ones.
            if (VarIsEmptyOrNull(v))
                continue;
            if (i >= pParams.Count())
                throw EDatabaseError(QStringLiteral("La consulta %1 no tiene el parámetro %2")
                                         .arg(pDataSet->Name())
                                         .arg(i + 1));
            AsignarParametro(pParams.Items(i), v);
        }
        // Catches input parameters that no call has filled yet, before the database sees them.
        // Output parameters are passed over; positions in the message count from 1.
        for (int i = 0; i < pParams.Count(); ++i) {
            TParam* p = pParams.Items(i);
            const bool entrada =
                p->ParamType() == ptInput || p->ParamType() == ptInputOutput || p->ParamType() == ptUnknown;
            if (entrada && VarIsEmptyOrNull(p->Value()))
                throw Exception(Format(QStringLiteral("No se ha asignado el parámetro %d de la consulta %s"),
                                       {i + 1, pDataSet->Name()}));
        }
        pDataSet->Open();
    }
    // The cursor goes to the first row on both paths, so callers find the same position whether or
    // not the query ran again.
    if (pDataSet->Active() && !pDataSet->IsEmpty())
        pDataSet->First();
}

void TDtmGnLibre::ReConsultar(SClientDataSet* pDataSet, const QVariantList& pArValores)
{
    ReConsultar(pDataSet, pArValores, false);
}

void TDtmGnLibre::ReConsultar(SClientDataSet* pDataSet, const QVariantList& pArValores, bool pBoForzar)
{
    // The parameters are taken from the concrete class and passed along, which lets both kinds of
    // dataset share one routine.
    ReConsultarDataSet(pDataSet, pDataSet->Params(), pArValores, pBoForzar);
}

void TDtmGnLibre::ReConsultar(SQuery* pDataSet, const QVariantList& pArValores)
{
    ReConsultar(pDataSet, pArValores, false);
}

void TDtmGnLibre::ReConsultar(SQuery* pDataSet, const QVariantList& pArValores, bool pBoForzar)
{
    ReConsultarDataSet(pDataSet, pDataSet->Params(), pArValores, pBoForzar);
}

void TDtmGnLibre::DiviPol(TCustomRemoteServer* pServidor, TDataSet* pDataSet, const QVariantList& pArValores,
                          const QStringList& pArCampos)
{
    QVariantList claves;
    // Missing codes are sent as 0, so the list keeps its length and each code its position.
    for (const QVariant& v : pArValores)
        claves.append(VarIsEmptyOrNull(v) ? QVariant(0) : v);
    QVariantList args{QVariant(claves), QVariant(QVariantList()), QString()};
    const QVariant rc = pServidor->AppServer()->Call(QStringLiteral("DiviPol"), args);
    // Any code other than 0 is an error here, whereas EjecutarLimpieza reacts just to 1.
    if (VarToInt(rc) != 0)
        throw Exception(VarToStr(args[2]));
    const QVariantList nombres = VarArrayElements(args[1]);
    // Names and fields are paired by position, and the shorter list ends the loop. The dataset
    // must already be in edit or insert state, as this method does not start one.
    for (int i = 0; i < pArCampos.size() && i < nombres.size(); ++i)
        pDataSet->FieldByName(pArCampos[i])->SetAsString(VarToStr(nombres[i]));
}

void TDtmGnLibre::LocalQuerys(TCustomRemoteServer* DComConnection, const QVariant& Pais, const QVariant& Dpto,
                              const QVariant& Mpio, const QVariant& Loca, QString& NomPais, QString& NomDpto,
                              QString& NomMpio, QString& NomLoca)
{
    for (SClientDataSet* q : {QryPais, QryDpto, QryMpio, QryLoca}) {
        // Each list is fetched once and then kept open, so later calls search in memory. Rows
        // changed on the server are not seen, and another connection is not used, until the
        // dataset is closed.
        if (q->Active())
            continue;
        q->SetRemoteServer(DComConnection);
        q->SetProviderName(QStringLiteral("DtsPTemporal"));
        q->Open();
    }
    const QString noExiste = QStringLiteral("NO EXISTE");
    auto nombre = [&](SClientDataSet* q, const QString& keys, const QVariant& values, const QString& field) {
        // The codes repeat under different parents, so the search uses the full key from the
        // country down and not the last code alone.
        return q->Locate(keys, values) ? q->FieldByName(field)->AsString().trimmed() : noExiste;
    };
    NomPais = nombre(QryPais, QStringLiteral("cod_pais"), Pais, QStringLiteral("nom_pais"));
    NomDpto = nombre(QryDpto, QStringLiteral("cod_pais;cod_dpto"), VarArrayOf({Pais, Dpto}),
                     QStringLiteral("nom_mpio"));
    NomMpio = nombre(QryMpio, QStringLiteral("cod_pais;cod_dpto;cod_mpio"), VarArrayOf({Pais, Dpto, Mpio}),
                     QStringLiteral("nom_mpio"));
    // A locality is optional: null gives an empty name without a search, and 0 that is not found
    // does too. Just another code that is missing gives NO EXISTE.
    NomLoca.clear();
    if (!VarIsNull(Loca)) {
        if (QryLoca->Locate(QStringLiteral("cod_pais;cod_dpto;cod_mpio;cod_loca"),
                            VarArrayOf({Pais, Dpto, Mpio, Loca})))
            NomLoca = QryLoca->FieldByName(QStringLiteral("nom_mpio"))->AsString().trimmed();
        else if (VarToInt(Loca) != 0)
            NomLoca = noExiste;
    }
}

QString TDtmGnLibre::SentenciaWhere(SClientDataSet* pQry)
{
    const QString texto = pQry->CommandText();
    // The search runs on an upper-case copy and the result is cut from the original, so the
    // literals in the condition keep their case.
    const QString mayus = texto.toUpper();
    const int w = Pos(QStringLiteral("WHERE"), mayus);
    if (w == 0)
        return QString();
    int e = Pos(QStringLiteral("ORDER BY"), mayus);
    if (e == 0)
        e = Pos(QStringLiteral("GROUP BY"), mayus);
    // One past the last character, as positions count from 1: in a text of 30 with WHERE at 21, e
    // is 31 and e - w covers the 10 characters to the end. The result includes the word WHERE.
    if (e == 0)
        e = int(texto.size()) + 1;
    return Copy(texto, w, e - w);
}

void TDtmGnLibre::VerOrden(SQuery* pQuery, const QString& pStFiltro)
{
    pQuery->Close();
    QString sql = pQuery->SQL()->Text();
    // An existing order is cut off from its first occurrence to the end, so repeated calls replace
    // the order instead of piling it up.
    const int p = Pos(QStringLiteral("ORDER BY"), sql.toUpper());
    if (p > 0)
        sql = Copy(sql, 1, p - 1);
    // pStFiltro is the column list for ORDER BY, not a condition, and enters the statement as
    // written. A blank one leaves the query unordered.
    if (!pStFiltro.trimmed().isEmpty())
        sql += QStringLiteral(" ORDER BY ") + pStFiltro;
    pQuery->SQL()->SetText(sql);
    pQuery->Open();
}

TDataSet* TDtmGnLibre::BuscarDataset(TDataSet* pDataset)
{
    TComponent* owner = pDataset->Owner();
    // An owner whose name has no underscore is taken as it is. With one, the dataset of the same
    // name is looked up in the form that the application currently knows under that name.
    if (!owner || !owner->Name().contains(u'_'))
        return pDataset;
    TComponent* form = Application->FindComponent(owner->Name());
    // Null means that no such form exists; the cast below also gives null when the component is
    // absent or not a dataset, so callers must test the result.
    if (!form)
        return nullptr;
    return qobject_cast<TDataSet*>(form->FindComponent(pDataset->Name()));
}

// Returns a position counted from 0. The field name must match in case as well.
int TDtmGnLibre::NumeroColumna(TDBGrid* Grilla, const QString& NomCampo)
{
    // Past the last column the grid raises its own range error.
    for (int i = 0;; ++i)
        if (Grilla->Columns()->Items(i)->FieldName() == NomCampo)
            return i;
}

qint16 TDtmGnLibre::VersionMSSQL()
{
    // 65 is the answer both when the entry is missing and when its text is not a number.
    TIniFile ini(QStringLiteral("c:\\ostrak\\version\\textos.ini"));
    return qint16(StrToIntDef(
        ini.ReadString(QStringLiteral("VERSION"), QStringLiteral("MSSQL"), QStringLiteral("65")), 65));
}

// ---- files ----

QString TDtmGnLibre::GenerarSecuenciaArchivo(const QString& pStFileName, bool pBoUseExist)
{
    const QString ext = ExtractFileExt(pStFileName);
    const QString base = pStFileName.left(pStFileName.size() - ext.size());
    auto nombre = [&](int n) {
        // Puts the number between name and extension: errores.txt gives errores_001.txt. Three
        // digits are a minimum, so after 999 comes 1000.
        return base + u'_' + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')) + ext;
    };
    QString candidato = nombre(1);
    if (!FileExists(candidato))
        return candidato;
    // Takes the lowest number whose file is missing or, with pBoUseExist, exists without being in
    // use. The name is just tested, not reserved: no file is created here.
    for (int n = 2;; ++n) {
        candidato = nombre(n);
        if (!FileExists(candidato))
            return candidato;
        if (pBoUseExist && !ArchivoenUso(candidato))
            return candidato;
    }
}

void TDtmGnLibre::GenerarSecuenciaArchivo(const QString& pStFileName, const QString& pStFileExt,
                                          QString& pStArchivoError)
{
    auto sortear = [&] {
        // The random part is a number from 0 to 99, so repeated draws can return the same name.
        return pStFileName + FormatFloat(QStringLiteral("00#"), QRandomGenerator::global()->bounded(100)) +
               u'.' + pStFileExt;
    };
    pStArchivoError = sortear();
    // A name is acceptable if its file is missing or exists but is not in use, so an old file may
    // be chosen again. The first draw counts as attempt 1, and the limit stops the loop when the
    // names drawn stay occupied.
    for (int intento = 1; FileExists(pStArchivoError) && ArchivoenUso(pStArchivoError); ++intento) {
        if (intento >= kSecuenciaArchivoIntentos)
            throw EInOutError(
                QStringLiteral("GenerarSecuenciaArchivo: no hay un nombre libre para \"%1\" tras %2 "
                               "intentos")
                    .arg(pStFileName)
                    .arg(kSecuenciaArchivoIntentos));
        pStArchivoError = sortear();
    }
}

bool TDtmGnLibre::ArchivoenUso(const QString& pStFileName)
{
    return FileInExclusiveUse(pStFileName);
}

// ---- handlers ----

void TDtmGnLibre::DBGnLibreAfterConnect(TComponent* Sender)
{
    auto* connection = qobject_cast<TADConnection*>(Sender);
    if (!connection)
        return;
    // The statements run on the connection that raised the event, in list order, so the session is
    // set up before the caller's first statement. A driver with no entries runs none.
    for (const QString& sql : SentenciasAfterConnect(connection->DriverName()))
        connection->ExecSQL(sql);
}
