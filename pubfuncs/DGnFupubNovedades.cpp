// Overdue payroll events (GenNovedAtrasadas): events in the first open
// period for the accumulated values that an absence recorded late affects,
// and the register of absence spans (NM_MNOAT).
#include "pubfuncs/DGnFupub.h"
#include "pubfuncs/DGnFupubCampos.h"

#include "data/USDatabase.h"
#include "data/USQuery.h"
#include "formsvc/UGnLibre.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Variants.h"

#include <QLocale>

#include <cmath>

namespace {

// Opens the query afresh with the values in parameter order.
void NoveAbrir(SQuery* q, const QVariantList& valores)
{
    // Closing first drops the rows of the previous call, because the same query objects are
    // reopened many times with other values, even inside loops.
    q->Close();
    for (int i = 0; i < valores.size(); ++i) {
        // Values are matched to parameters by position, not by name, so each caller's list must
        // follow the declaration order in CrearConsultasNovedades. QryNmDiasn, for example, takes
        // the end date before the start date, and QryAcumulados takes the protocol before the
        // company.
        TParam* p = q->Params().Items(i);
        const QVariant& v = valores[i];
        // Null is tested before the type, since the conversions below need a real value. After
        // that the declared type decides, not the type held by the variant: an employee code
        // reaches an ftFloat parameter as a double, and types not listed here go in as integers.
        if (VarIsNull(v))
            p->SetValue(Null());
        else if (p->DataType() == ftDate)
            p->SetAsDate(VarToDateTime(v));
        else if (p->DataType() == ftString)
            p->SetAsString(VarToStr(v));
        else if (p->DataType() == ftFloat)
            p->SetAsFloat(VarToDouble(v));
        else
            p->SetAsInteger(VarToInt(v));
    }
    q->Open();
}

// A decimal number as mantissa x 10^-escala, from the shortest text that
// reads back as the same double.
bool NoveDecimal(double v, __int128& mantisa, int& escala)
{
    // The 'f' format keeps exponents out of the text, and the shortest form gives 0.1 as "0.1"
    // instead of its long binary expansion. The caller can then compute with the decimal figure
    // that was meant.
    QString t = QString::number(v, 'f', QLocale::FloatingPointShortest);
    bool negativo = t.startsWith(u'-');
    if (negativo)
        t.remove(0, 1);
    const int punto = t.indexOf(u'.');
    // The scale is the number of digits after the point, and 0 without a point. For 12.5 the text
    // "12.5" gives scale 1, and removing the point leaves "125", so the result is 125 x 10^-1.
    escala = punto < 0 ? 0 : int(t.size() - punto - 1);
    t.remove(u'.');
    // Thirty digits fit in a signed 128-bit integer, which holds any number of 38 digits. Longer
    // texts are refused so that the mantissa built below cannot overflow.
    if (t.size() > 30)
        return false;
    mantisa = 0;
    for (QChar c : t) {
        // Infinity and NaN are written as letters and end here. The false result sends
        // ValorNovedadAtrasada to its floating point branch.
        if (!c.isDigit())
            return false;
        mantisa = mantisa * 10 + (c.unicode() - u'0');
    }
    if (negativo)
        mantisa = -mantisa;
    return true;
}

// Integer power of ten. It gives 1 for n of 0 or less, and the result still fits for n up to 38;
// the caller asks for at most 18.
__int128 NovePotencia(int n)
{
    __int128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

}  // namespace

// Reads a date from the first eight characters of a free text, as year, month and day without
// separators, and ignores what follows. "20240315 nota" gives 15 March 2024. A short text, a
// non-digit or an impossible day such as "20240230" gives a null date, which callers must test
// with isValid.
QDate FechaDeObservacion(const QString& pStTexto)
{
    auto numero = [&](int desde, int largo, int& valor) {
        const QString parte = pStTexto.mid(desde, largo);
        // mid returns fewer characters when the text ends early, so comparing the size rejects a
        // truncated date.
        if (parte.size() != largo)
            return false;
        // Digits are checked one by one because toInt alone would also accept a sign or
        // surrounding spaces, as in "+3" or " 3".
        for (QChar c : parte)
            if (c < u'0' || c > u'9')
                return false;
        valor = parte.toInt();
        return true;
    };
    int y = 0, m = 0, d = 0;
    if (!numero(0, 4, y) || !numero(4, 2, m) || !numero(6, 2, d))
        return QDate();
    const QDate fecha(y, m, d);
    return fecha.isValid() ? fecha : QDate();
}

// Computes value * days / quantity rounded to hundredths, with exact ties going to the even
// hundredth. The work is done on integers so that binary fractions do not shift a tie: 0.25 * 1 /
// 2 is 0.125 and gives 0.12, while 0.75 * 1 / 2 is 0.375 and gives 0.38. A quantity of zero
// throws.
double ValorNovedadAtrasada(double pDbValor, double pDbDias, double pDbCantidad)
{
    if (pDbCantidad == 0)
        throw Exception(
            QStringLiteral("la cantidad acumulada es 0: no se puede calcular el valor de la novedad"));
    __int128 mv = 0, md = 0, mc = 0;
    int ev = 0, ed = 0, ec = 0;
    // The integer path needs all three numbers to be readable as decimals and no more than 18
    // decimal places between them, which also keeps the powers of ten below within 10^18.
    // Otherwise the long double calculation at the end is used.
    if (NoveDecimal(pDbValor, mv, ev) && NoveDecimal(pDbDias, md, ed) && NoveDecimal(pDbCantidad, mc, ec) &&
        ev + ed + ec <= 18) {
        // Hundredths: (mv * md * 100 * 10^ec) / (mc * 10^(ev+ed)).
        __int128 num = mv * md * 100 * NovePotencia(ec);
        // For value 0.25, days 1 and quantity 2, num is 25 * 1 * 100 = 2500 and den is 2 * 10^2 =
        // 200. The quotient is 12 with remainder 100, exactly half of den.
        __int128 den = mc * NovePotencia(ev + ed);
        // A negative quantity moves its sign to the numerator, because the remainder tests below
        // assume a positive divisor.
        if (den < 0) {
            den = -den;
            num = -num;
        }
        __int128 q = num / den;
        __int128 r = num % den;
        // C++ division truncates toward zero, so a negative result is turned into a floor division
        // with a remainder from 0 to den - 1. With -2500 / 200, quotient -12 and remainder -100
        // become -13 and 100; the tie rule then returns to -12, the mirror of the positive case.
        if (r < 0) {
            r += den;
            q -= 1;
        }
        const __int128 dos = r * 2;
        // Doubling the remainder compares it with half the divisor without a fraction. Above half
        // rounds up, and exactly half rounds up only from an odd quotient.
        if (dos > den || (dos == den && (q % 2 != 0)))
            q += 1;
        return double(q) / 100.0;
    }
    // nearbyint follows the current rounding mode, which by default also sends ties to even, so
    // both paths share the rule. Here, though, a tie depends on the binary value of the operands.
    const long double x = (long double)pDbValor * pDbDias / pDbCantidad * 100.0L;
    return double(std::nearbyint(x) / 100.0L);
}

// Builds the queries used by the methods below. The parameter list of each one fixes the order in
// which NoveAbrir must receive its values, so adding or moving a parameter means changing every
// call that opens that query.
void TDtmGnFupub::CrearConsultasNovedades()
{
    QryNmEparc =
        fupub::Consulta(this, Database, QStringLiteral("QryNmEparc"),
                     QStringLiteral("SELECT COD_PROA, MAN_NATR\nFROM NM_EPARC\nWHERE COD_EMPR = :P_COD_EMPR"),
                     {{"P_COD_EMPR", ftSmallint}});
    QryNmCnoav = fupub::Consulta(this, Database, QStringLiteral("QryNmCnoav"),
                              QStringLiteral("SELECT COD_EMPR, COD_CONC, COD_COVA\nFROM NM_CNOAV\n"
                                             "WHERE COD_EMPR = :P_COD_EMPR\nAND COD_CONC = :P_COD_CONC"),
                              {{"P_COD_EMPR", ftSmallint}, {"P_COD_CONC", ftInteger}});
    QryNmMause = fupub::Consulta(this, Database, QStringLiteral("QryNmMause"),
                              QStringLiteral("SELECT COD_MAUS, LIC_LUTO\nFROM NM_MAUSE\n"
                                             "WHERE COD_EMPR = :P_COD_EMPR\nAND COD_MAUS = :P_COD_MAUS"),
                              {{"P_COD_EMPR", ftSmallint}, {"P_COD_MAUS", ftInteger}});
    // Used only as a membership test: a row means that the concept belongs to the protocol.
    QryNmProtoConc =
        fupub::Consulta(this, Database, QStringLiteral("QryNmProtoConc"),
                     QStringLiteral("SELECT COD_CONC\nFROM NM_PROTO\nWHERE COD_EMPR = :P_COD_EMPR\n"
                                    "AND COD_PROT = :P_COD_PROT\nAND COD_CONC = :P_COD_CONC"),
                     {{"P_COD_EMPR", ftSmallint}, {"P_COD_PROT", ftSmallint}, {"P_COD_CONC", ftInteger}});
    // The filter is on the end date and the order on the start date, so the first row is the
    // earliest period that has not ended before the given date. With monthly periods, 15 March
    // finds March, and so does 1 March. Callers read only that first row.
    QryNmPerio = fupub::Consulta(
        this, Database, QStringLiteral("QryNmPerio"),
        QStringLiteral("SELECT COD_EMPR, COD_PARE, NUM_MESE,\nFEC_DESD, FEC_HAST\nFROM NM_PERIO\n"
                       "WHERE COD_EMPR = :P_COD_EMPR\nAND COD_PARE = :p_COD_PARE\n"
                       "AND FEC_HAST >= :P_FEC_DESD\nORDER BY FEC_DESD"),
        {{"P_COD_EMPR", ftSmallint}, {"p_COD_PARE", ftSmallint}, {"P_FEC_DESD", ftDate}});
    // The join with NM_PROTO limits the rows to concepts of the given protocol with INC_VARI 'N',
    // and brings the concept codes from which the event is chosen later. A null end date makes
    // BETWEEN match nothing.
    QryAcumulados = fupub::Consulta(this, Database, QStringLiteral("QryAcumulados"),
                                 QStringLiteral("SELECT A.COD_EMPR, A.COD_EMPL, A.NRO_CONT, A.COD_CONC,\n"
                                                "A.VAL_ACUM, A.CAN_ACUM, C.DIA_CONT,  P.COD_PROT,\n"
                                                "P.INC_VARI, P.RAN_VARI, A.FEC_ACUM\n"
                                                "FROM NM_ACUMU A\n"
                                                "JOIN NM_CONCE C ON (C.COD_EMPR = A.COD_EMPR AND\n"
                                                "C.COD_CONC = A.COD_CONC)\n"
                                                "JOIN NM_PROTO P ON (P.COD_EMPR = C.COD_EMPR AND\n"
                                                "P.COD_CONC = C.COD_CONC AND\n"
                                                "P.COD_PROT = :P_COD_PROT)\n"
                                                "WHERE A.COD_EMPR = :P_COD_EMPR\n"
                                                "AND A.COD_EMPL = :P_COD_EMPL\n"
                                                "AND A.NRO_CONT = :P_NRO_CONT\n"
                                                "AND A.FEC_ACUM BETWEEN :P_FEC_INIC AND :P_FEC_FINA\n"
                                                "AND P.INC_VARI = 'N'\n"
                                                "ORDER BY A.FEC_ACUM, A.COD_CONC"),
                                 {{"P_COD_PROT", ftSmallint},
                                  {"P_COD_EMPR", ftSmallint},
                                  {"P_COD_EMPL", ftFloat},
                                  {"P_NRO_CONT", ftString},
                                  {"P_FEC_INIC", ftDate},
                                  {"P_FEC_FINA", ftDate}});
    // Every vacation interval that overlaps the range, each clipped to it.
    QryNmDiasn = fupub::Consulta(this, Database, QStringLiteral("QryNmDiasn"),
                              QStringLiteral("SELECT COD_EMPL, NRO_CONT, COD_CONC, NUM_DIAS,\n"
                                             "FEC_DESD, FEC_HAST\n"
                                             "FROM NM_DIASN\n"
                                             "WHERE COD_EMPR = :P_COD_EMPR\n"
                                             "AND COD_EMPL = :P_COD_EMPL\n"
                                             "AND NRO_CONT = :P_NRO_CONT\n"
                                             "AND FEC_DESD <= :P_FEC_HAST\n"
                                             "AND FEC_HAST >= :P_FEC_DESD\n"
                                             "AND COD_CONC = :P_COD_CONC\n"
                                             "ORDER BY FEC_DESD"),
                              {{"P_COD_EMPR", ftSmallint},
                               {"P_COD_EMPL", ftFloat},
                               {"P_NRO_CONT", ftString},
                               {"P_FEC_HAST", ftDate},
                               {"P_FEC_DESD", ftDate},
                               {"P_COD_CONC", ftInteger}});
    // There is no upper date limit, so the reader must stop by itself at the end of its range; the
    // order by fec_cale makes that possible.
    QryGnCalen = fupub::Consulta(
        this, Database, QStringLiteral("QryGnCalen"),
        QStringLiteral("select  *  from gn_calen\nwhere cod_empr = :pcodempr and\n"
                       "cod_tipc = :pcodtipc and\nini_tipc = :pinitipc and\n"
                       "fec_cale >= :pfeccale\norder by fec_cale"),
        {{"pcodempr", ftSmallint}, {"pcodtipc", ftSmallint}, {"pinitipc", ftString}, {"pfeccale", ftDate}});
    // Serves to look up, delete and append rows through the same result set. Both dates are
    // compared for equality, so a span that merely overlaps another one is not found.
    QryInsNmMnoat = fupub::Consulta(this, Database, QStringLiteral("QryInsNmMnoat"),
                                 QStringLiteral("SELECT * FROM\nNM_MNOAT\nWHERE COD_EMPR = :P_COD_EMPR\n"
                                                "AND COD_EMPL = :P_COD_EMPL\nAND NRO_CONT = :P_NRO_CONT\n"
                                                "AND FEC_INIC = :P_FEC_INIC\nAND FEC_FINA = :P_FEC_FINA"),
                                 {{"P_COD_EMPR", ftSmallint},
                                  {"P_COD_EMPL", ftFloat},
                                  {"P_NRO_CONT", ftString},
                                  {"P_FEC_INIC", ftDate},
                                  {"P_FEC_FINA", ftDate}});
    // These six fields select the events that a replacement may delete. The same query object also
    // receives the new rows, and it must therefore be open before an append.
    QryInsNmNoved = fupub::Consulta(this, Database, QStringLiteral("QryInsNmNoved"),
                                 QStringLiteral("SELECT * FROM NM_NOVED\nWHERE COD_EMPR = :P_COD_EMPR\n"
                                                "AND COD_EMPL = :P_COD_EMPL\nAND NRO_CONT = :P_NRO_CONT\n"
                                                "AND COD_CONC = :P_COD_CONC\nAND FEC_PAGO = :P_FEC_PAGO\n"
                                                "AND FEC_REAL = :P_FEC_REAL"),
                                 {{"P_COD_EMPR", ftSmallint},
                                  {"P_COD_EMPL", ftFloat},
                                  {"P_NRO_CONT", ftString},
                                  {"P_COD_CONC", ftInteger},
                                  {"P_FEC_PAGO", ftDate},
                                  {"P_FEC_REAL", ftDate}});
    // The aggregate returns a row even when nothing matches: coalesce turns the missing maximum
    // into 0 and the first number is 1. With a highest number of 4 the next is 5.
    QrySecConc =
        fupub::Consulta(this, Database, QStringLiteral("QrySecConc"),
                     QStringLiteral("select coalesce(max(sec_conc),0) + 1 AS sec_conc\nfrom nm_noved\n"
                                    "where  cod_empr = :P_COD_EMPR\nand    cod_empl = :P_COD_EMPL\n"
                                    "and    nro_cont = :P_NRO_CONT\nand    cod_conc = :P_COD_CONC"),
                     {{"P_COD_EMPR", ftSmallint},
                      {"P_COD_EMPL", ftFloat},
                      {"P_NRO_CONT", ftString},
                      {"P_COD_CONC", ftInteger}});
}

// Counts the calendar rows from one date to the other, both included, that carry TIP_DIAS 'H' and
// IND_LABO 'S'. The calendar comes from the current row of QryNmContr, so the contract must
// already be open. Dates without a calendar row do not count.
int TDtmGnFupub::ContarDiasHabilesNormales(const QDate& pDtDesde, const QDate& pDtHasta)
{
    try {
        NoveAbrir(QryGnCalen,
                  {int(gSmCodigoEmpresa), QryNmContr->FieldByName("CAL_NORM")->Value(),
                   QryNmContr->FieldByName("INI_CALN")->AsString().trimmed(), fupub::Fecha(pDtDesde)});
        int dias = 0;
        for (QryGnCalen->First(); !QryGnCalen->Eof(); QryGnCalen->Next()) {
            // Rows arrive in date order, so the first one past the end finishes the count.
            if (fupub::CampoFecha(QryGnCalen, "FEC_CALE") > pDtHasta)
                break;
            if (QryGnCalen->FieldByName("TIP_DIAS")->AsString().trimmed() == QLatin1String("H") &&
                QryGnCalen->FieldByName("IND_LABO")->AsString().trimmed() == QLatin1String("S"))
                ++dias;
        }
        return dias;
    } catch (Exception& e) {
        // The step is added to the message and the same exception continues, so the caller still
        // sees the original cause.
        e.SetMessage(QStringLiteral("Calculando dias habiles: ") + e.Message());
        throw;
    }
}

// Finds the rest days that follow an absence, from the day after its end up to the Sunday of that
// week. Both results are null when the absence ends on a Sunday. From Monday 4 to Friday 8 March
// 2024 with five working days it gives 9 to 10 March; with fewer working days it gives only Sunday
// the 10th.
void TDtmGnFupub::CalcularFinDeSemana(const QDate& pDtInic, const QDate& pDtFina, QDate& pDtFinSemIni,
                                      QDate& pDtFinSemFin)
{
    const int span = FDtmGnLibre->DiasEntre(QDateToDateTime(pDtInic), QDateToDateTime(pDtFina), "A");
    const int diaFin = pDtFina.dayOfWeek();
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Friday adds 2 days to reach Sunday.
    pDtFinSemFin = diaFin == 7 ? QDate() : pDtFina.addDays(7 - diaFin);
    int habiles = 0;
    // An exact Monday to Friday absence is counted over its own dates. Any other absence ending on
    // Friday is counted from five days before, the previous Sunday. For other end days the count
    // stays 0, and the start falls back to Sunday.
    if (span == 5 && pDtInic.dayOfWeek() == 1 && diaFin == 5)
        habiles = ContarDiasHabilesNormales(pDtInic, pDtFina);
    else if (diaFin == 5)
        habiles = ContarDiasHabilesNormales(pDtFina.addDays(-5), pDtFina);
    // Both conditions are needed for Saturday to be included: the absence must span at least five
    // days and the count must be exactly five. Otherwise start and end are the same Sunday, or
    // both null.
    pDtFinSemIni = (span >= 5 && habiles == 5) ? pDtFina.addDays(1) : pDtFinSemFin;
}

// Tells whether exactly this span, with the same two dates, is already registered for the
// contract. It leaves QryInsNmMnoat open on that result.
bool TDtmGnFupub::ExisteMarcaNovedad(const QString& pStNroCont, const QDate& pDtIni, const QDate& pDtFin,
                                     qint64 pDbCodEmpl)
{
    NoveAbrir(QryInsNmMnoat,
              {int(gSmCodigoEmpresa), double(pDbCodEmpl), pStNroCont, fupub::Fecha(pDtIni), fupub::Fecha(pDtFin)});
    return !QryInsNmMnoat->IsEmpty();
}

// Registers one span of absence, either the absence itself or the weekend added to it. Without
// replacement an existing row for the same dates is kept untouched, so repeating a call does not
// duplicate it.
void TDtmGnFupub::GrabarMarcaNovedad(const QString& pStNroCont, const QString& pStTipAuse, int pInCasCont,
                                     bool pBoReemplazar, int pInDias, const QDate& pDtFecFint,
                                     const QDate& pDtFecFina, const QDate& pDtFecInic, qint64 pDbCodEmpl)
{
    NoveAbrir(QryInsNmMnoat, {int(gSmCodigoEmpresa), double(pDbCodEmpl), pStNroCont, fupub::Fecha(pDtFecInic),
                              fupub::Fecha(pDtFecFina)});
    if (pBoReemplazar && !QryInsNmMnoat->IsEmpty()) {
        QryInsNmMnoat->First();
        QryInsNmMnoat->Delete();
    }
    // Tested again after the possible deletion: a row still present for these dates prevents the
    // insert.
    if (!QryInsNmMnoat->IsEmpty())
        return;
    // The clock is read once, so that ACT_HORA and FEC_NOVE cannot fall on different days around
    // midnight.
    const QDateTime ahora = PubFuncsAhora();
    QryInsNmMnoat->Append();
    QryInsNmMnoat->FieldByName("ACT_USUA")->SetAsString(gStCodUsua);
    QryInsNmMnoat->FieldByName("ACT_ESTA")
        ->SetAsString(gStActEsta.isEmpty() ? QStringLiteral("A") : gStActEsta);
    QryInsNmMnoat->FieldByName("ACT_HORA")->SetAsDateTime(QDateTimeToDateTime(ahora));
    QryInsNmMnoat->FieldByName("COD_EMPR")->SetAsInteger(gSmCodigoEmpresa);
    QryInsNmMnoat->FieldByName("COD_EMPL")->SetAsFloat(double(pDbCodEmpl));
    QryInsNmMnoat->FieldByName("NRO_CONT")->SetAsString(pStNroCont);
    QryInsNmMnoat->FieldByName("TIP_AUSE")->SetAsString(pStTipAuse);
    fupub::AsignarFecha(QryInsNmMnoat->FieldByName("FEC_INIC"), pDtFecInic);
    // FEC_FINT is not a limit of the span: GenNovedAtrasadas passes the observation date here.
    fupub::AsignarFecha(QryInsNmMnoat->FieldByName("FEC_FINT"), pDtFecFint);
    fupub::AsignarFecha(QryInsNmMnoat->FieldByName("FEC_FINA"), pDtFecFina);
    fupub::AsignarFecha(QryInsNmMnoat->FieldByName("FEC_NOVE"), ahora.date());
    QryInsNmMnoat->FieldByName("DIA_NOVE")->SetAsInteger(pInDias);
    // Zero means that no value was given, and the field is then left unassigned instead of storing
    // a 0.
    if (pInCasCont != 0)
        QryInsNmMnoat->FieldByName("CAS_CONT")->SetAsInteger(pInCasCont);
    QryInsNmMnoat->Post();
}

// Writes one event into NM_NOVED, deleting the earlier ones with the same key first when
// replacement is asked for. Without replacement QryInsNmNoved is not opened here, so the caller
// must have left it open, as GenNovedAtrasadas does before its loop.
void TDtmGnFupub::GrabarNovedadAtrasada(const QString& pStNroCont, int pInConcepto, int pInCasCont,
                                        bool pBoReemplazar, int pInSecApli, const QString& pStAbrApli,
                                        const QVariant& pVaCodCcos, double pDbValor, double pDbDias,
                                        const QDate& pDtFecReal, const QDate& pDtFecPago, qint64 pDbCodEmpl)
{
    if (pBoReemplazar) {
        NoveAbrir(QryInsNmNoved, {int(gSmCodigoEmpresa), double(pDbCodEmpl), pStNroCont, pInConcepto,
                                  fupub::Fecha(pDtFecPago), fupub::Fecha(pDtFecReal)});
        QryInsNmNoved->First();
        while (!QryInsNmNoved->Eof()) {
            // With pInSecApli 0 every event of the key is deleted; otherwise only those with that
            // SEC_APLI. The cursor advances only when a row is kept, because a deletion already
            // leaves it on the following row and another Next would skip one.
            if (pInSecApli == 0 || QryInsNmNoved->FieldByName("SEC_APLI")->AsInteger() == pInSecApli)
                QryInsNmNoved->Delete();
            else
                QryInsNmNoved->Next();
        }
    }
    // The number is requested after the deletions and just before the insert. It runs per contract
    // and concept over all dates, not per payment date.
    NoveAbrir(QrySecConc, {int(gSmCodigoEmpresa), double(pDbCodEmpl), pStNroCont, pInConcepto});
    const int secConc = QrySecConc->FieldByName("SEC_CONC")->AsInteger();
    const QDateTime ahora = PubFuncsAhora();
    QryInsNmNoved->Append();
    QryInsNmNoved->FieldByName("cod_empr")->SetAsInteger(gSmCodigoEmpresa);
    QryInsNmNoved->FieldByName("cod_empl")->SetAsFloat(double(pDbCodEmpl));
    QryInsNmNoved->FieldByName("nro_cont")->SetAsString(pStNroCont);
    QryInsNmNoved->FieldByName("rmt_nove")->SetAsInteger(0);
    QryInsNmNoved->FieldByName("cod_conc")->SetAsInteger(pInConcepto);
    QryInsNmNoved->FieldByName("sec_conc")->SetAsInteger(secConc);
    fupub::AsignarFecha(QryInsNmNoved->FieldByName("fec_pago"), pDtFecPago);
    fupub::AsignarFecha(QryInsNmNoved->FieldByName("fec_real"), pDtFecReal);
    QryInsNmNoved->FieldByName("tip_nove")->SetAsString(QStringLiteral("V"));
    // The whole value goes into val_cuot with num_cuot 1, and can_nove keeps the days from which
    // it was calculated. val_tota and sal_nove are written as 0.
    QryInsNmNoved->FieldByName("can_nove")->SetAsFloat(pDbDias);
    QryInsNmNoved->FieldByName("val_cuot")->SetAsFloat(pDbValor);
    QryInsNmNoved->FieldByName("num_cuot")->SetAsInteger(1);
    QryInsNmNoved->FieldByName("val_tota")->SetAsFloat(0);
    QryInsNmNoved->FieldByName("sal_nove")->SetAsFloat(0);
    // Both forms of missing value are tested, the database null and the empty variant, since
    // converting either would store a code nobody gave.
    if (!VarIsNull(pVaCodCcos) && pVaCodCcos.isValid())
        QryInsNmNoved->FieldByName("cod_ccos")->SetAsInteger(VarToInt(pVaCodCcos));
    QryInsNmNoved->FieldByName("cod_terc")->SetAsFloat(0);
    QryInsNmNoved->FieldByName("est_nove")->SetAsString(QStringLiteral("D"));
    QryInsNmNoved->FieldByName("act_usua")->SetAsString(gStCodUsua);
    QryInsNmNoved->FieldByName("act_hora")->SetAsDateTime(QDateTimeToDateTime(ahora));
    QryInsNmNoved->FieldByName("act_esta")
        ->SetAsString(gStActEsta.isEmpty() ? QStringLiteral("A") : gStActEsta);
    if (pInSecApli != 0)
        QryInsNmNoved->FieldByName("sec_apli")->SetAsInteger(pInSecApli);
    if (!pStAbrApli.isEmpty())
        QryInsNmNoved->FieldByName("abr_apli")->SetAsString(pStAbrApli);
    if (pInCasCont != 0)
        QryInsNmNoved->FieldByName("CAS_CONT")->SetAsInteger(pInCasCont);
    QryInsNmNoved->Post();
}

// Registers a late absence and creates an event for each accumulated row it affects. It settles
// the settings, the contract and the observation date, registers the span, finds the payment
// period and then goes through the accumulated rows. The body runs inside EjecutarOperacion, whose
// result is returned. A plain return in the body means there is nothing more to do, and an
// exception means failure.
int TDtmGnFupub::GenNovedAtrasadas(QString& pStError, void* ACliHandle, qint16 pInCodEmpr, double pDbCodEmpl,
                                   const QString& pStNroCont, const QString& pStTipAuse,
                                   const QDate& pDtFecInic, const QDate& pDtFecFina, double pDbDiasNov,
                                   const QString& pStBorrarAInsert, const QDate& pDtFecObsCont,
                                   const QString& pStAbrApli, int pInSecApli, const QString& pStActEsta,
                                   int pInCasCont, int pInCodConcAuse, const QString& pStActUsua)
{
    return EjecutarOperacion(ACliHandle, QStringLiteral("Error creando novedades atrasadas "), pStError, [&] {
        // The company is set before any query is opened, because the queries here and in the
        // helper methods take it from this field.
        gSmCodigoEmpresa = pInCodEmpr;
        gStCodUsua = pStActUsua;
        NoveAbrir(QryNmEparc, {int(gSmCodigoEmpresa)});
        // A company without MAN_NATR 'S' leaves here before the arguments are checked, so for it
        // even invalid dates raise no error and nothing is written.
        if (QryNmEparc->IsEmpty() ||
            QryNmEparc->FieldByName("MAN_NATR")->AsString().trimmed() != QLatin1String("S"))
            return;
        // This check comes before llround and the conversion of the days to int, neither of which
        // has a usable result for NaN or infinity.
        if (!std::isfinite(pDbCodEmpl) || !std::isfinite(pDbDiasNov))
            throw Exception(QStringLiteral("el código de empleado o los días no son un número"));
        if (!pDtFecInic.isValid() || !pDtFecFina.isValid() || pDtFecFina < pDtFecInic)
            throw Exception(QStringLiteral("las fechas del ausentismo no son válidas"));
        gStActEsta = pStActEsta;
        const qint64 empl = qint64(std::llround(pDbCodEmpl));
        const QString cont = pStNroCont.trimmed();
        const QString tipo = pStTipAuse.trimmed();
        const bool reemplazar = pStBorrarAInsert.trimmed() == QLatin1String("S");

        try {
            // Concept 0 is only a probe: the rows do not matter, only that the table can be
            // opened. A failure becomes a clear message before anything has been written.
            NoveAbrir(QryNmCnoav, {int(gSmCodigoEmpresa), 0});
        } catch (const Exception&) {
            throw Exception(QStringLiteral(
                "No se encuentra la tabla NM_CNOAV, no se pueden generar las novedades atrazadas"));
        }

        bool restar = false;
        if (tipo == QLatin1String("I"))
            restar = true;
        else if (tipo == QLatin1String("A")) {
            NoveAbrir(QryNmMause, {int(gSmCodigoEmpresa), pInCodConcAuse});
            restar = !QryNmMause->IsEmpty() &&
                     QryNmMause->FieldByName("LIC_LUTO")->AsString().trimmed() == QLatin1String("S");
        }
        if (restar) {
            NoveAbrir(QryNmParco, {int(gSmCodigoEmpresa)});
            // Only needed for the deduction, where it selects the vacation rows in QryNmDiasn.
            // Without a parameter row it is 0.
            m_codVact = QryNmParco->IsEmpty() ? 0 : QryNmParco->FieldByName("COD_VACT")->AsInteger();
        }

        try {
            NoveAbrir(QryNmContr, {int(gSmCodigoEmpresa), double(empl), cont});
            // The empty exception is caught just below, so a missing contract and a query that
            // fails end in the same message.
            if (QryNmContr->IsEmpty())
                throw Exception(QString());
        } catch (const Exception&) {
            throw Exception(
                QStringLiteral("Hacen falta campos o no existen las tablas de contratos, periodos de "
                               "pagos o grupos de trabajo"));
        }
        // The date given by the caller wins. Only when it is missing is the start of the
        // contract's OBS_ERVA read as a date, and the result may still be null.
        QDate fecObs = pDtFecObsCont;
        if (!fecObs.isValid())
            fecObs = FechaDeObservacion(QryNmContr->FieldByName("OBS_ERVA")->AsString());
        int protocolo = QryNmContr->FieldByName("COD_PNAT")->AsInteger();
        // The contract's own protocol has priority, and 0 falls back to the one of the company.
        if (protocolo == 0)
            protocolo = QryNmEparc->FieldByName("COD_PROA")->AsInteger();

        // Weekend days to add to each event. They are considered only for type A without
        // deduction, so extra and the vacation deduction never apply together.
        int extra = 0;
        if (tipo == QLatin1String("A") && !restar) {
            int p169 = 0;
            QString p208 = QStringLiteral("N");
            try {
                (void)LeerPlexflag(QStringLiteral("Z0000168")).toInt();
            } catch (const Exception&) {
            }
            // A setting that cannot be read keeps its initial value. Here that is 0, which turns
            // the weekend calculation off, and for p208 it is "N", with the same effect.
            try {
                p169 = LeerPlexflag(QStringLiteral("Z0000169")).toInt();
            } catch (const Exception&) {
            }
            try {
                p208 = LeerPlexflag(QStringLiteral("Z0000208"));
            } catch (const Exception&) {
            }
            try {
                (void)LeerPlexflag(QStringLiteral("Z0000224"));
            } catch (const Exception&) {
            }
            if (p169 != 0) {
                // p169 is used as a protocol code: the weekend is considered only if the cause of
                // the absence belongs to that protocol.
                NoveAbrir(QryNmProtoConc, {int(gSmCodigoEmpresa), p169, pInCodConcAuse});
                if (!QryNmProtoConc->IsEmpty()) {
                    QDate semIni, semFin;
                    CalcularFinDeSemana(pDtFecInic, pDtFecFina, semIni, semFin);
                    // The dates are null when the absence ends on a Sunday, so no weekend is added
                    // or registered in that case.
                    if (p208 == QLatin1String("S") && semIni.isValid() && semFin.isValid()) {
                        extra = FDtmGnLibre->DiasEntre(QDateToDateTime(semIni), QDateToDateTime(semFin), "A");
                        // A weekend registered before adds nothing again,
                        // unless the call replaces what it wrote then.
                        if (ExisteMarcaNovedad(cont, semIni, semFin, empl) && !reemplazar)
                            extra = 0;
                        else
                            GrabarMarcaNovedad(cont, tipo, pInCasCont, reemplazar, extra, fecObs, semFin,
                                               semIni, empl);
                    }
                }
            }
        }

        // The absence itself is registered even when no event results later, for instance because
        // there are no accumulated rows. The days are cut to a whole number, so 2.5 is stored as
        // 2.
        GrabarMarcaNovedad(cont, tipo, pInCasCont, reemplazar, int(pDbDiasNov), fecObs, pDtFecFina,
                           pDtFecInic, empl);

        const int codPare = QryNmContr->FieldByName("COD_PARE")->AsInteger();
        // Payment goes to the first period that has not ended by the day after the observation
        // date: with 31 January the search starts on 1 February. Without an observation date it
        // starts at the end of 1899 and finds the earliest period.
        const QDate desdePago = fecObs.isValid() ? fecObs.addDays(1) : QDate(1899, 12, 31);
        NoveAbrir(QryNmPerio, {int(gSmCodigoEmpresa), codPare, fupub::Fecha(desdePago)});
        // Month and start date are copied now, because QryNmPerio is opened again just below for
        // another date.
        const int mesPago = QryNmPerio->IsEmpty() ? 0 : QryNmPerio->FieldByName("NUM_MESE")->AsInteger();
        const QDate fecPago = QryNmPerio->IsEmpty() ? QDate() : fupub::CampoFecha(QryNmPerio, "FEC_DESD");
        NoveAbrir(QryNmPerio, {int(gSmCodigoEmpresa), codPare, fupub::Fecha(pDtFecFina)});
        // End of the period in which the absence finishes. If there is none the date is null,
        // QryAcumulados returns no rows and no event is created.
        const QDate finLimite = QryNmPerio->IsEmpty() ? QDate() : fupub::CampoFecha(QryNmPerio, "FEC_HAST");
        // Without an observation date the year is 1899, which matches no later period, so the rows
        // take their concept from NM_CNOAV.
        const int anoCorte = fecObs.isValid() ? fecObs.year() : 1899;
        const QString diaToma = QryNmContr->FieldByName("DIA_TOMA")->AsString().trimmed();
        const QVariant codCcos = QryNmContr->FieldByName("COD_CCOS")->Value();

        // The range ends with the last period, not with the absence, so that a value accumulated
        // on 31 March is found for an absence that ended on the 10th.
        NoveAbrir(QryAcumulados, {protocolo, int(gSmCodigoEmpresa), double(empl), cont, fupub::Fecha(pDtFecInic),
                                  fupub::Fecha(finLimite)});
        if (QryAcumulados->IsEmpty())
            return;
        // With every parameter null the equalities match no row. This opens an empty result, to
        // which GrabarNovedadAtrasada can append when it is not replacing.
        QryInsNmNoved->Close();
        for (int i = 0; i < QryInsNmNoved->Params().Count(); ++i)
            QryInsNmNoved->Params().Items(i)->SetValue(Null());
        QryInsNmNoved->Open();

        struct Acumulado {
            qint64 empl;
            QString cont;
            int conc, diaCont, ranVari;
            double valor, cantidad;
            QDate fecha;
        };
        // The rows are copied to memory first, so the loop does not depend on the cursor of
        // QryAcumulados while other queries are opened and events are written.
        QList<Acumulado> acumulados;
        for (QryAcumulados->First(); !QryAcumulados->Eof(); QryAcumulados->Next())
            acumulados.append({qint64(std::llround(QryAcumulados->FieldByName("COD_EMPL")->AsFloat())),
                               QryAcumulados->FieldByName("NRO_CONT")->AsString().trimmed(),
                               QryAcumulados->FieldByName("COD_CONC")->AsInteger(),
                               QryAcumulados->FieldByName("DIA_CONT")->AsInteger(),
                               QryAcumulados->FieldByName("RAN_VARI")->AsInteger(),
                               QryAcumulados->FieldByName("VAL_ACUM")->AsFloat(),
                               QryAcumulados->FieldByName("CAN_ACUM")->AsFloat(),
                               fupub::CampoFecha(QryAcumulados, "FEC_ACUM")});

        for (const Acumulado& a : acumulados) {
            // Finds the period of this accumulated row. A row dated after the last known period
            // has none and is skipped.
            NoveAbrir(QryNmPerio, {int(gSmCodigoEmpresa), codPare, fupub::Fecha(a.fecha)});
            if (QryNmPerio->IsEmpty())
                continue;
            const QDate perDesde = fupub::CampoFecha(QryNmPerio, "FEC_DESD");
            const QDate perHasta = fupub::CampoFecha(QryNmPerio, "FEC_HAST");
            const int perMes = QryNmPerio->FieldByName("NUM_MESE")->AsInteger();
            // Each accumulated row decides its own concept.
            int concepto = 0;
            // With an observation date in March 2024 and a payment month of 3, a row of March 2024
            // takes DIA_CONT, one of February 2024 takes RAN_VARI, and one of December 2023 takes
            // COD_COVA from NM_CNOAV.
            if (anoCorte == perDesde.year()) {
                if (mesPago == perMes)
                    concepto = a.diaCont;
                else if (a.ranVari != 0)
                    concepto = a.ranVari;
            } else {
                NoveAbrir(QryNmCnoav, {int(gSmCodigoEmpresa), a.conc});
                concepto = QryNmCnoav->IsEmpty() ? 0 : QryNmCnoav->FieldByName("COD_COVA")->AsInteger();
                // For another year a missing concept is an error that stops the whole operation,
                // while in the same year a concept of 0 only skips the row below.
                if (concepto == 0)
                    throw Exception(
                        QStringLiteral("No se encuentra parametrizado concepto (ZNmCnoav), valide.."));
            }
            if (concepto == 0)
                continue;
            // Only the part of the absence inside this period counts. An absence from 25 January
            // to 5 February gives 25 to 31 January in one period and 1 to 5 February in the next.
            const QDate desde = std::max(perDesde, pDtFecInic);
            const QDate hasta = std::min(perHasta, pDtFecFina);
            // One day or less, such as 0.5, is kept as given, since counting dates would lose the
            // fraction. Longer absences are counted again over the clipped dates in the mode set
            // by the contract's DIA_TOMA.
            double dias = pDbDiasNov;
            if (pDbDiasNov > 1)
                dias = FDtmGnLibre->DiasEntre(QDateToDateTime(desde), QDateToDateTime(hasta), diaToma);
            if (restar) {
                NoveAbrir(QryNmDiasn, {int(gSmCodigoEmpresa), double(a.empl), a.cont, fupub::Fecha(hasta),
                                       fupub::Fecha(desde), m_codVact});
                int solapados = 0;
                for (QryNmDiasn->First(); !QryNmDiasn->Eof(); QryNmDiasn->Next()) {
                    // Each vacation interval is clipped to the same dates, so its days outside
                    // this part of the absence are not deducted. For 1 to 10 March, a vacation
                    // from 8 to 15 March counts only from the 8th to the 10th.
                    const QDate vDesde = std::max(desde, fupub::CampoFecha(QryNmDiasn, "FEC_DESD"));
                    const QDate vHasta = std::min(hasta, fupub::CampoFecha(QryNmDiasn, "FEC_HAST"));
                    solapados +=
                        FDtmGnLibre->DiasEntre(QDateToDateTime(vDesde), QDateToDateTime(vHasta), "A");
                }
                if (solapados > 0) {
                    dias -= solapados;
                    // After a deduction, less than one day counts as none: 10 days with 3
                    // overlapping leave 7, but 3 with 3 leave 0 and no event is written. Without
                    // overlap a half day is left as it was.
                    if (dias < 1)
                        dias = 0;
                }
            }
            dias += extra;
            if (dias > 0) {
                // Checked here although ValorNovedadAtrasada also rejects zero, because only here
                // are the concept and date known for the message.
                if (a.cantidad == 0)
                    throw Exception(
                        QStringLiteral("la cantidad acumulada (CAN_ACUM) del concepto %1 del %2 es 0: "
                                       "no se puede calcular el valor de la novedad")
                            .arg(a.conc)
                            .arg(a.fecha.toString(Qt::ISODate)));
                // The accumulated value is taken in proportion to the days: 300000 over a quantity
                // of 30, for 2 days, gives 20000.
                const double valor = ValorNovedadAtrasada(a.valor, dias, a.cantidad);
                // The event is dated by the first affected day of this period and paid in the
                // period found earlier, so an absence over two periods gives events with different
                // real dates and the same payment date.
                GrabarNovedadAtrasada(a.cont, concepto, pInCasCont, reemplazar, pInSecApli, pStAbrApli,
                                      codCcos, valor, dias, desde, fecPago, a.empl);
            }
        }
    });
}
