// Vacation postponement (AplazarVacacXAusentismo) and its writers of
// NM_DIASN, NM_AUSEN, NM_NOVED and NM_APLVA.
#include "pubfuncs/DGnFupub.h"
#include "pubfuncs/DGnFupubCampos.h"

#include "data/USDatabase.h"
#include "data/USQuery.h"
#include "formsvc/UGnLibre.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/DBClient.h"

#include <algorithm>
#include <cmath>

// Moves an employee's vacation when an absence falls on it and records the postponement.
// AplazarVacacXAusentismo finds the run of chained NM_DIASN rows, works out new dates, partly from
// the calendar, and stages the resulting stretches as pieces in the in-memory CdsNewVaca before it
// writes to any table. The staged pieces are then checked for collisions, written to NM_DIASN and
// NM_AUSEN, and recorded in NM_APLVA. The methods share the open row of QryNmContr, the current
// row of QryNmDiasnVaca, several caches and the company and user globals, so the order is fixed:
// contract, pieces, block read, writes.
struct TDtmGnFupub::TPiezaVaca {
    // Position of the piece in CdsNewVaca, so that DividirPorCalendario can go back and edit the
    // staged row after the reading loop has moved on.
    TBookmark marca;
    int codEmpr = 0;
    qint64 codEmpl = 0;
    QString nroCont;
    // New dates of the piece, both days included. The dates the source row had before the move are
    // in fecDesa and fecHasa.
    QDate fecDesd, fecHast;
    int codConc = 0;
    double numDias = 0, diaReal = 0, numHora = 0;
    // Key of the NM_DIASN row this piece rewrites. Zero means it has none: GrabarDiasNoTrabajados
    // then adds a row, and GenerarAplazamientos skips a TT piece that carries it.
    int rmtDias = 0;
    int casCont = 0;
    // Kind of piece. TT is a whole stretch, TD a stretch left after days off were cut out, IN a
    // run of those days off, and DA the calendar days by which the new range fell short. Only TT
    // and TD reach NM_DIASN.
    QString indHabi;
    // Dates of the source row as read, before any change. They find the row again in the block,
    // the NM_NOVED record and the vacation period, so they must stay as they were even when the
    // piece is split or moved.
    QDate fecDesa, fecHasa;
    // "I" when the source row had already begun before the absence, "A" when it is moved as a
    // whole. It goes unchanged into TIP_INTE of NM_APLVA.
    QString tipInte;
};

// Field pointers of CdsNewVaca, looked up once so that the loops over pieces don't search by name
// for each value. The dataset owns the fields; this struct only borrows them, and it has to be
// rebuilt whenever the dataset creates its fields anew.
struct TDtmGnFupub::TCamposVaca {
    explicit TCamposVaca(TDataSet* ds)
        : codEmpr(ds->FieldByName(QStringLiteral("COD_EMPR"))),
          codEmpl(ds->FieldByName(QStringLiteral("COD_EMPL"))),
          nroCont(ds->FieldByName(QStringLiteral("NRO_CONT"))),
          fecDesd(ds->FieldByName(QStringLiteral("FEC_DESD"))),
          fecHast(ds->FieldByName(QStringLiteral("FEC_HAST"))),
          codConc(ds->FieldByName(QStringLiteral("COD_CONC"))),
          numDias(ds->FieldByName(QStringLiteral("NUM_DIAS"))),
          diaReal(ds->FieldByName(QStringLiteral("DIA_REAL"))),
          numHora(ds->FieldByName(QStringLiteral("NUM_HORA"))),
          rmtDias(ds->FieldByName(QStringLiteral("RMT_DIAS"))),
          casCont(ds->FieldByName(QStringLiteral("CAS_CONT"))),
          indHabi(ds->FieldByName(QStringLiteral("IND_HABI"))),
          fecDesa(ds->FieldByName(QStringLiteral("FEC_DESA"))),
          fecHasa(ds->FieldByName(QStringLiteral("FEC_HASA"))),
          tipInte(ds->FieldByName(QStringLiteral("TIP_INTE"))),
          secPiez(ds->FieldByName(QStringLiteral("SEC_PIEZ")))
    {
    }
    TField *codEmpr, *codEmpl, *nroCont, *fecDesd, *fecHast, *codConc, *numDias, *diaReal, *numHora, *rmtDias,
        *casCont, *indHabi, *fecDesa, *fecHasa, *tipInte, *secPiez;
};

namespace {

// Trims because fixed-width columns can arrive padded, and the results are compared with bare
// literals: "S " would not equal "S".
QString VacaTexto(TDataSet* ds, const QString& campo)
{
    return ds->FieldByName(campo)->AsString().trimmed();
}

QString VacaTextoCampo(TField* f)
{
    return f->AsString().trimmed();
}

// A null field becomes an invalid QDate, not day zero of the date type, so callers can test it
// with isValid().
QDate VacaFechaCampo(TField* f)
{
    return f->IsNull() ? QDate() : DateTimeToQDate(f->AsDateTime());
}

// Reads a numeric column through a float and rounds it, so a stored 9.9999 counts as 10 days
// instead of being cut to 9. Null counts as 0.
int VacaEntero(TDataSet* ds, const QString& campo)
{
    TField* f = ds->FieldByName(campo);
    return f->IsNull() ? 0 : int(std::lround(f->AsFloat()));
}

// The type is set before the value so that a null still goes out as a typed date parameter. An
// invalid date is the way callers ask for null.
void VacaParamFecha(TParam* p, const QDate& d)
{
    p->SetDataType(ftDate);
    if (d.isValid())
        p->SetAsDate(QDateToDateTime(d));
    else
        p->SetValue(Null());
}

// Used for parameters of a statement that is executed many times: writing null explicitly clears
// the value a previous piece may have left there.
void VacaParamNulo(TParam* p, TFieldType tipo)
{
    p->SetDataType(tipo);
    p->SetValue(Null());
}

// Shared by CalcularDiasHorasHabiles and FechaFinDiasHabiles for the case where the calendar has
// no row at all on or after the asked date.
const QString kSinCalendarioEmpresa = QStringLiteral("No Existe Calendario Definido para esta Empresa!!!");

}  // namespace

// Builds the queries without opening them. The value lists given to ReConsultar elsewhere follow
// the order in which the parameters are declared here, so reordering a declaration means
// reordering the list at its call. QrGnCalen, for example, takes the date before the INI_TIPC
// text, while QryGnCalenH takes it after.
void TDtmGnFupub::CrearConsultasVacaciones()
{
    QryNmParco =
        fupub::Consulta(this, Database, QStringLiteral("QryNmParco"),
                        QStringLiteral("SELECT COD_VACT\nFROM NM_PARCO\nWHERE COD_EMPR = :P_COD_EMPR"),
                        {{"P_COD_EMPR", ftSmallint}});
    // The joins to NM_GPROT and NM_PARES are inner ones, so a contract without its group or that
    // group's parameters gives no row, and the call reports the contract as missing. NM_GRTUR is a
    // left join: a contract without a COD_GTUR match still comes back, with COD_PNAT null.
    QryNmContr =
        fupub::Consulta(this, Database, QStringLiteral("QryNmContr"),
                        QStringLiteral("SELECT C.COD_EMPR, C.COD_EMPL, C.NRO_CONT, C.COD_GPRO,\n"
                                       "C.OBS_ERVA, P.COD_PARE, C.COD_CCOS, P.DIA_TOMA,\n"
                                       "G.CAL_NORM, G.INI_CALN, C.TIP_REMU, G.CAL_VACA,\n"
                                       "C.COD_FREP, GR.COD_PNAT\n"
                                       "FROM NM_CONTR C\n"
                                       "JOIN NM_GPROT G ON (G.COD_EMPR = C.COD_EMPR\n"
                                       "AND G.COD_GPRO = C.COD_GPRO)\n"
                                       "JOIN NM_PARES P ON (P.COD_EMPR = G.COD_EMPR\n"
                                       "AND P.COD_PARE = G.COD_PARE)\n"
                                       "LEFT JOIN NM_GRTUR GR ON (GR.COD_EMPR = C.COD_EMPR\n"
                                       "AND GR.COD_GTUR = C.COD_GTUR)\n"
                                       "WHERE C.COD_EMPR = :P_COD_EMPR\n"
                                       "AND C.COD_EMPL = :P_COD_EMPL\n"
                                       "AND C.NRO_CONT = :P_NRO_CONT"),
                        {{"P_COD_EMPR", ftSmallint}, {"P_COD_EMPL", ftFloat}, {"P_NRO_CONT", ftString}});
    QryNmPavac =
        fupub::Consulta(this, Database, QStringLiteral("QryNmPavac"),
                        QStringLiteral("SELECT TOM_DAVA\nFROM NM_PAVAC\nWHERE COD_EMPR = :P_COD_EMPR\n"
                                       "AND COD_GPRO = :P_COD_GPRO"),
                        {{"P_COD_EMPR", ftSmallint}, {"P_COD_GPRO", ftSmallint}});
    // Common head of the next two queries. It ends in a line break so that the extra conditions
    // can be appended as they are; both queries must keep returning the columns
    // AgregarNuevaVacacion reads from its source row.
    const QString diasn = QStringLiteral(
        "select d.cod_empr, d.cod_empl, d.nro_cont, d.fec_desd, d.fec_hast,\n"
        "d.cod_conc, d.num_dias, d.dia_real, d.num_hora, d.rmt_dias,\n"
        "d.apl_vaca, d.cas_cont\n"
        "from nm_diasn d\n"
        "where d.cod_empr = :pCodEmpr\n"
        "and d.cod_empl = :PCodEmpl\n"
        "and d.nro_cont = :PNroCont\n");
    // Has no upper date limit: it returns every later vacation row of the contract too, and the
    // caller stops at the first gap. The order by start date is what makes that gap test work.
    QryVacacionesIniciales = fupub::Consulta(this, Database, QStringLiteral("QryVacacionesIniciales"),
                                             diasn + QStringLiteral("and d.fec_hast   >= :pFecInic\n"
                                                                    "and (d.cod_conc = :P_COD_CONC)\n"
                                                                    "order by d.fec_desd"),
                                             {{"pCodEmpr", ftSmallint},
                                              {"PCodEmpl", ftFloat},
                                              {"PNroCont", ftString},
                                              {"pFecInic", ftDate},
                                              {"P_COD_CONC", ftInteger}});
    // Same rows as above but bounded by the end of the block, so that RecordCount is the number of
    // rows to move and the last one can be recognised.
    QrUpdateDiasVacaciones =
        fupub::Consulta(this, Database, QStringLiteral("QrUpdateDiasVacaciones"),
                        diasn + QStringLiteral("and d.fec_hast between :pFecInic and :pFecFina\n"
                                               "and (d.cod_conc = :P_COD_CONC)\n"
                                               "order by d.fec_desd"),
                        {{"pCodEmpr", ftSmallint},
                         {"PCodEmpl", ftFloat},
                         {"PNroCont", ftString},
                         {"pFecInic", ftDate},
                         {"pFecFina", ftDate},
                         {"P_COD_CONC", ftInteger}});
    // Read only when FechaFinDiasHabiles runs out of calendar, to put the last date on file into
    // the error text.
    QrGnCalen = fupub::Consulta(this, Database, QStringLiteral("QrGnCalen"),
                                QStringLiteral("select  *  from gn_calen\n"
                                               "where cod_empr = :PSM_COD_EMPR\n"
                                               "and cod_tipc = :PSM_COD_TIPC\n"
                                               "and fec_cale >= :PDT_FEC_CALE\n"
                                               "and ini_tipc = :PST_INI_TIPC\n"
                                               "order by fec_cale"),
                                {{"PSM_COD_EMPR", ftSmallint},
                                 {"PSM_COD_TIPC", ftSmallint},
                                 {"PDT_FEC_CALE", ftDate},
                                 {"PST_INI_TIPC", ftString}});
    // The calendar of a date range, in date order; the call reads each
    // calendar once with it (CalendarioDesde), up to the calendar's end.
    QryGnCalenH = fupub::Consulta(this, Database, QStringLiteral("QryGnCalenH"),
                                  QStringLiteral("SELECT FEC_CALE, IND_LABO, TIP_DIAS\n"
                                                 "FROM GN_CALEN\n"
                                                 "WHERE COD_EMPR = :P_COD_EMPR AND\n"
                                                 "COD_TIPC = :P_COD_TIPC AND\n"
                                                 "INI_TIPC = :P_INI_TIPC  AND\n"
                                                 "FEC_CALE >= :P_FEC_INIC AND\n"
                                                 "FEC_CALE <= :P_FEC_FINA\n"
                                                 "ORDER BY FEC_CALE"),
                                  {{"P_COD_EMPR", ftSmallint},
                                   {"P_COD_TIPC", ftSmallint},
                                   {"P_INI_TIPC", ftString},
                                   {"P_FEC_INIC", ftDate},
                                   {"P_FEC_FINA", ftDate}});
    // The concepts come from NM_PROTO under the code held in gSmZ0000427. The NOT EXISTS on
    // NM_PARCO leaves out the main vacation concept, which the block already covers; without it a
    // row could be staged twice.
    QryNmVacacAdicionales =
        fupub::Consulta(this, Database, QStringLiteral("QryNmVacacAdicionales"),
                        QStringLiteral("SELECT D.COD_EMPR, D.COD_EMPL, D.NRO_CONT, D.COD_CONC,\n"
                                       "D.FEC_DESD, D.FEC_HAST, D.NUM_DIAS, D.RMT_DIAS\n"
                                       "FROM NM_DIASN D\n"
                                       "WHERE D.COD_EMPR = :P_COD_EMPR\n"
                                       "AND D.COD_EMPL = :P_COD_EMPL\n"
                                       "AND D.NRO_CONT = :P_NRO_CONT\n"
                                       "AND EXISTS (SELECT 1 FROM NM_PROTO P\n"
                                       "WHERE P.COD_EMPR = D.COD_EMPR AND P.COD_PROT = :P_COD_PROT\n"
                                       "AND P.COD_CONC = D.COD_CONC)\n"
                                       "AND NOT EXISTS (SELECT 1 FROM NM_PARCO V\n"
                                       "WHERE V.COD_EMPR = D.COD_EMPR AND V.COD_VACT = D.COD_CONC)\n"
                                       "AND D.FEC_HAST BETWEEN :P_FEC_DESD AND :P_FEC_HAST\n"
                                       "ORDER BY D.FEC_DESD, D.RMT_DIAS"),
                        {{"P_COD_EMPR", ftSmallint},
                         {"P_COD_EMPL", ftFloat},
                         {"P_NRO_CONT", ftString},
                         {"P_COD_PROT", ftSmallint},
                         {"P_FEC_DESD", ftDate},
                         {"P_FEC_HAST", ftDate}});
    // The call's own absence (its first and last day) is no collision.
    QryExistAusen =
        fupub::Consulta(this, Database, QStringLiteral("QryExistAusen"),
                        QStringLiteral("SELECT A.COD_EMPR, A.RMT_AUSE, A.COD_EMPL, A.NRO_CONT,\n"
                                       "A.COD_CONC, A.TIP_AUSE, A.FEC_DESD, A.FEC_HAST\n"
                                       "FROM NM_AUSEN A\n"
                                       "WHERE A.COD_EMPR = :P_COD_EMPR\n"
                                       "AND A.COD_EMPL = :P_COD_EMPL\n"
                                       "AND A.NRO_CONT = :P_NRO_CONT\n"
                                       "AND A.FEC_DESD <= :P_FEC_HAST\n"
                                       "AND A.FEC_HAST >= :P_FEC_DESD\n"
                                       "AND A.COD_CONC IS DISTINCT FROM :P_COD_CONC\n"
                                       "AND NOT EXISTS (SELECT 1 FROM NM_PROTO P\n"
                                       "WHERE P.COD_EMPR = A.COD_EMPR AND P.COD_PROT = :P_COD_PROT\n"
                                       "AND P.COD_CONC = A.COD_CONC)\n"
                                       "AND NOT (A.FEC_DESD = :P_AUS_INIC AND A.FEC_HAST = :P_AUS_FINA)\n"
                                       "ORDER BY A.FEC_DESD"),
                        {{"P_COD_EMPR", ftSmallint},
                         {"P_COD_EMPL", ftFloat},
                         {"P_NRO_CONT", ftString},
                         {"P_FEC_HAST", ftDate},
                         {"P_FEC_DESD", ftDate},
                         {"P_COD_CONC", ftInteger},
                         {"P_COD_PROT", ftSmallint},
                         {"P_AUS_INIC", ftDate},
                         {"P_AUS_FINA", ftDate}});
    // The NM_DIASN rows the call may rewrite, read once for the block: the
    // contract's rows from the earliest to the latest original start of the
    // pieces to write (LeerBloqueEscritura). A piece's row is the one of the
    // block with its concept and original dates, as the writes so far left
    // them.
    QryNmDiasnVaca = fupub::Consulta(this, Database, QStringLiteral("QryNmDiasnVaca"),
                                     QStringLiteral("SELECT\n"
                                                    "COD_EMPR, RMT_DIAS, COD_EMPL, NRO_CONT,\n"
                                                    "COD_CONC, FEC_DESD, FEC_HAST, NUM_DIAS,\n"
                                                    "UNI_AUSE, ACT_USUA, ACT_HORA, ACT_ESTA,\n"
                                                    "DIA_REAL, NUM_HORA, APL_VACA, CAS_CONT\n"
                                                    "FROM\n"
                                                    "NM_DIASN\n"
                                                    "WHERE\n"
                                                    "COD_EMPR = :P_COD_EMPR AND\n"
                                                    "COD_EMPL = :P_COD_EMPL AND\n"
                                                    "NRO_CONT = :P_NRO_CONT AND\n"
                                                    "FEC_DESD BETWEEN :P_FEC_DESD AND :P_FEC_HAST\n"
                                                    "ORDER BY FEC_DESD, RMT_DIAS"),
                                     {{"P_COD_EMPR", ftSmallint},
                                      {"P_COD_EMPL", ftFloat},
                                      {"P_NRO_CONT", ftString},
                                      {"P_FEC_DESD", ftDate},
                                      {"P_FEC_HAST", ftDate}});
    // The NM_AUSEN rows of those NM_DIASN rows, read with them: the columns
    // an edit of GrabarAusentismoVacaciones changes (and the key), so that
    // each posted change reads back no more. A row is added through
    // QryNmAusenVaca, which has them all.
    QryNmAusenBloque = fupub::Consulta(this, Database, QStringLiteral("QryNmAusenBloque"),
                                       QStringLiteral("SELECT\n"
                                                      "RMT_AUSE, RMT_DIAS, FEC_DESD, FEC_HAST,\n"
                                                      "CAN_AUSE, DIA_REAL, NUM_HORA, APL_VACA, CAS_CONT\n"
                                                      "FROM NM_AUSEN\n"
                                                      "WHERE COD_EMPR = :P_COD_EMPR\n"
                                                      "AND RMT_DIAS IN (SELECT D.RMT_DIAS FROM NM_DIASN D\n"
                                                      "WHERE D.COD_EMPR = :P_COD_EMPR\n"
                                                      "AND D.COD_EMPL = :P_COD_EMPL\n"
                                                      "AND D.NRO_CONT = :P_NRO_CONT\n"
                                                      "AND D.FEC_DESD BETWEEN :P_FEC_DESD AND :P_FEC_HAST)\n"
                                                      "ORDER BY RMT_DIAS, RMT_AUSE"),
                                       {{"P_COD_EMPR", ftSmallint},
                                        {"P_COD_EMPL", ftFloat},
                                        {"P_NRO_CONT", ftString},
                                        {"P_FEC_DESD", ftDate},
                                        {"P_FEC_HAST", ftDate}});
    // The NM_AUSEN rows of one NM_DIASN row the call added.
    QryNmAusenVaca = fupub::Consulta(this, Database, QStringLiteral("QryNmAusenVaca"),
                                     QStringLiteral("SELECT\n"
                                                    "COD_EMPR, RMT_AUSE, RMT_DIAS, COD_EMPL,\n"
                                                    "NRO_CONT, COD_CONC, TIP_AUSE, COD_MAUS,\n"
                                                    "NUM_RESO, FEC_RESO, UNI_AUSE, FEC_DESD,\n"
                                                    "FEC_HAST, FEC_INIC, CAN_AUSE, OBS_ERVA,\n"
                                                    "ACT_USUA, ACT_HORA, ACT_ESTA, DIA_REAL,\n"
                                                    "NUM_HORA, GEN_NOVE, CON_NOVE, CAN_NOVE,\n"
                                                    "FEC_NOVE, DIA_HABI, TIP_REMU, DIA_ATRA,\n"
                                                    "APL_VACA, CAS_CONT\n"
                                                    "FROM NM_AUSEN\n"
                                                    "WHERE COD_EMPR =  :P_COD_EMPR\n"
                                                    "AND RMT_DIAS   =  :P_RMT_DIAS\n"
                                                    "ORDER BY RMT_AUSE"),
                                     {{"P_COD_EMPR", ftSmallint}, {"P_RMT_DIAS", ftInteger}});
    // The parameter is called P_FEC_PAGO but it is compared with FEC_REAL. MoverNovedadVacaciones
    // changes both columns together.
    QryNmNoved = fupub::Consulta(this, Database, QStringLiteral("QryNmNoved"),
                                 QStringLiteral("SELECT COD_EMPR, COD_EMPL, NRO_CONT, COD_CONC,\n"
                                                "SEC_CONC, FEC_PAGO, FEC_REAL\n"
                                                "FROM NM_NOVED\n"
                                                "WHERE COD_EMPR = :P_COD_EMPR\n"
                                                "AND COD_EMPL = :P_COD_EMPL\n"
                                                "AND NRO_CONT = :P_NRO_CONT\n"
                                                "AND COD_CONC = :P_COD_CONC\n"
                                                "AND FEC_REAL = :P_FEC_PAGO\n"
                                                "ORDER BY SEC_CONC"),
                                 {{"P_COD_EMPR", ftSmallint},
                                  {"P_COD_EMPL", ftFloat},
                                  {"P_NRO_CONT", ftString},
                                  {"P_COD_CONC", ftInteger},
                                  {"P_FEC_PAGO", ftDate}});
    // Joins each postponement to its vacation period, so FEC_DIS1 here is the period's own start
    // from NM_VACAC and not a date of the NM_APLVA row. The caller uses it to see whether a period
    // starting on the absence date has been postponed already.
    QrNmAplaz =
        fupub::Consulta(this, Database, QStringLiteral("QrNmAplaz"),
                        QStringLiteral("select a.cod_empl,a.nro_cont,a.sec_empl, b.fec_dis1, b.fec_dis2\n"
                                       "from nm_aplva a,nm_vacac b\n"
                                       "where a.cod_empr =:pcodempr\n"
                                       "and a.cod_empl =:pcodempl\n"
                                       "and a.nro_cont =:pnrocont\n"
                                       "and a.cod_empr = b.cod_empr\n"
                                       "and a.cod_empl = b.cod_empl\n"
                                       "and a.nro_cont = b.nro_cont\n"
                                       "and a.sec_empl = b.sec_empl"),
                        {{"pcodempr", ftSmallint}, {"pcodempl", ftFloat}, {"pnrocont", ftString}});
    // A piece's vacation period (BuscarPeriodoAplazamiento): an earlier
    // postponement re-enabled from the piece's original start, else the
    // period whose enjoyment starts then. Both are read for the whole
    // contract at once, once per call (LeerPeriodos), and looked up by date.
    QryNmAplva =
        fupub::Consulta(this, Database, QStringLiteral("QryNmAplva"),
                        QStringLiteral("SELECT COD_EMPR, COD_EMPL, NRO_CONT, SEC_EMPL,\n"
                                       "FEC_DISD AS FEC_DIS1, FEC_DISH AS FEC_DIS2,\n"
                                       "FEC_APLA\n"
                                       "FROM NM_APLVA\n"
                                       "WHERE COD_EMPR  = :P_COD_EMPR\n"
                                       "AND COD_EMPL = :P_COD_EMPL\n"
                                       "AND NRO_CONT = :P_NRO_CONT\n"
                                       "AND IND_REAN = 'S'\n"
                                       "ORDER BY SEC_EMPL, SEC_APLA DESC"),
                        {{"P_COD_EMPR", ftSmallint}, {"P_COD_EMPL", ftFloat}, {"P_NRO_CONT", ftString}});
    QrNmVacac =
        fupub::Consulta(this, Database, QStringLiteral("QrNmVacac"),
                        QStringLiteral("select  * from NM_VACAC\n"
                                       "where COD_EMPR  =   :P_COD_EMPR\n"
                                       "and COD_EMPL   =  :P_COD_EMPL\n"
                                       "and NRO_CONT  =   :P_NRO_CONT\n"
                                       "ORDER BY SEC_EMPL"),
                        {{"P_COD_EMPR", ftSmallint}, {"P_COD_EMPL", ftFloat}, {"P_NRO_CONT", ftString}});
    QryNmVacacActual = fupub::Consulta(this, Database, QStringLiteral("QryNmVacacActual"),
                                       QStringLiteral("SELECT *\n"
                                                      "FROM NM_VACAC\n"
                                                      "WHERE COD_EMPR = :P_COD_EMPR\n"
                                                      "AND COD_EMPL = :P_COD_EMPL\n"
                                                      "AND NRO_CONT = :P_NRO_CONT\n"
                                                      "AND SEC_EMPL = :P_SEc_EMPL"),
                                       {{"P_COD_EMPR", ftSmallint},
                                        {"P_COD_EMPL", ftFloat},
                                        {"P_NRO_CONT", ftString},
                                        {"P_SEc_EMPL", ftInteger}});
    // An aggregate without GROUP BY returns one row even when the contract has no postponement,
    // with a null in it; LeerPeriodos turns that null into a first number of 1.
    QrySecApla = fupub::Consulta(this, Database, QStringLiteral("QrySecApla"),
                                 QStringLiteral("select max(sec_apla) AS secuencial from nm_aplva\n"
                                                "where  cod_empr = :PCODEMPR\n"
                                                "and    cod_empl = :PCODEMPL\n"
                                                "and    nro_cont = :PNROCONT"),
                                 {{"PCODEMPR", ftSmallint}, {"PCODEMPL", ftFloat}, {"PNROCONT", ftString}});
    // No parameter is declared with a type here. InsertarAplazamiento gives each one its type as
    // it assigns the value, which is why it must set all of them, nulls included.
    QrInsAplva = fupub::Consulta(
        this, Database, QStringLiteral("QrInsAplva"),
        QStringLiteral("INSERT INTO nm_aplva\n"
                       "(cod_empr, cod_empl, nro_cont, cod_conc, ind_func, sec_empl, sec_apla,\n"
                       "dia_apla, dia_toma, nro_reso, fec_reso, obs_erva, act_usua, act_hora,\n"
                       "act_esta, TIP_DIAS, TIP_INTE, IND_PAGO, VAL_PAGO, fec_apla, ind_rean,\n"
                       "for_reli, COD_RESP, FEC_INID, FEC_FIND, EST_PRVA, CAS_CONT, fec_disd, fec_dish)\n"
                       "VALUES\n"
                       "(:codempr, :codempl, :nrocont, :codconc, :indfunc, :secempl, :secapla,\n"
                       ":diaapla, :diatoma, :nroreso, :fecreso, :observa, :actusua, :acthora,\n"
                       ":actesta, :TIPDIAS, :TIPINTE, :INDPAGO, :VALPAGO, :fecapla, :indrean,\n"
                       ":forreli, :CODRESP, :FECINID, :FECFIND, :ESTPRVA, :CASCONT, :fecdisd, :fecdish)"),
        {});
    // The queries the call only reads: opening them needs no description of
    // their table (catalog reads). The writers' queries stay live.
    for (SQuery* q : {QryNmParco, QryNmContr, QryNmPavac, QryVacacionesIniciales, QrUpdateDiasVacaciones,
                      QrGnCalen, QryGnCalenH, QryNmVacacAdicionales, QryExistAusen, QrNmAplaz, QryNmAplva,
                      QrNmVacac, QryNmVacacActual, QrySecApla})
        q->UpdateOptions().ReadOnly = true;
}

// Defines the columns and the order of the staging dataset but does not create it;
// AplazarVacacXAusentismo does that on first use and empties it on later ones. Code that looks for
// "the next piece" relies on the index set here, which sorts by new start date and not by the
// order of addition.
void TDtmGnFupub::CrearCdsNewVaca()
{
    CdsNewVaca = new TClientDataSet(this);
    CdsNewVaca->SetName(QStringLiteral("CdsNewVaca"));
    TFieldDefs& defs = CdsNewVaca->FieldDefs();
    defs.Add(QStringLiteral("COD_EMPR"), ftInteger);
    defs.Add(QStringLiteral("COD_EMPL"), ftFloat);
    defs.Add(QStringLiteral("NRO_CONT"), ftString, 12);
    defs.Add(QStringLiteral("FEC_DESD"), ftDate);
    defs.Add(QStringLiteral("FEC_HAST"), ftDate);
    defs.Add(QStringLiteral("COD_CONC"), ftInteger);
    defs.Add(QStringLiteral("NUM_DIAS"), ftFloat);
    defs.Add(QStringLiteral("DIA_REAL"), ftFloat);
    defs.Add(QStringLiteral("NUM_HORA"), ftFloat);
    defs.Add(QStringLiteral("RMT_DIAS"), ftInteger);
    defs.Add(QStringLiteral("CAS_CONT"), ftInteger);
    defs.Add(QStringLiteral("IND_HABI"), ftString, 2);
    defs.Add(QStringLiteral("FEC_DESA"), ftDate);
    defs.Add(QStringLiteral("FEC_HASA"), ftDate);
    defs.Add(QStringLiteral("TIP_INTE"), ftString, 1);
    // Order of addition: pieces that start on the same day keep it.
    defs.Add(QStringLiteral("SEC_PIEZ"), ftInteger);
    CdsNewVaca->SetIndexFieldNames(QStringLiteral("FEC_DESD;SEC_PIEZ"));
}

// Makes the field pointers on first use, so CdsNewVaca must already have been created. When the
// dataset is created again, m_camposVaca has to be reset first or the pointers would refer to
// fields that no longer exist.
const TDtmGnFupub::TCamposVaca& TDtmGnFupub::CamposVaca() const
{
    // The fields stay while the dataset does (emptying keeps them).
    if (!m_camposVaca)
        const_cast<TDtmGnFupub*>(this)->m_camposVaca = std::make_shared<TCamposVaca>(CdsNewVaca);
    return *m_camposVaca;
}

// Returns copies of the staged pieces in index order, limited to the given kinds, or all of them
// for an empty list. Working on a copy matters to callers that edit: changing FEC_DESD moves a row
// within the index, and a loop over the live dataset could then skip or repeat pieces. The call
// leaves the dataset's cursor at the end.
QList<TDtmGnFupub::TPiezaVaca> TDtmGnFupub::PiezasVaca(const QStringList& pArTipos) const
{
    QList<TPiezaVaca> out;
    // Before the first call has created the dataset there is nothing to read, and asking for its
    // fields would come too early.
    if (!CdsNewVaca->Active())
        return out;
    const TCamposVaca& c = CamposVaca();
    for (CdsNewVaca->First(); !CdsNewVaca->Eof(); CdsNewVaca->Next()) {
        TPiezaVaca p;
        p.indHabi = VacaTextoCampo(c.indHabi);
        // The kind is read first so that a piece of another kind is passed over before a bookmark
        // and the remaining values are taken.
        if (!pArTipos.isEmpty() && !pArTipos.contains(p.indHabi))
            continue;
        p.marca = CdsNewVaca->GetBookmark();
        p.codEmpr = c.codEmpr->AsInteger();
        p.codEmpl = qint64(std::llround(c.codEmpl->AsFloat()));
        p.nroCont = VacaTextoCampo(c.nroCont);
        p.fecDesd = VacaFechaCampo(c.fecDesd);
        p.fecHast = VacaFechaCampo(c.fecHast);
        p.codConc = c.codConc->AsInteger();
        p.numDias = c.numDias->AsFloat();
        p.diaReal = c.diaReal->AsFloat();
        p.numHora = c.numHora->AsFloat();
        p.rmtDias = c.rmtDias->AsInteger();
        p.casCont = c.casCont->AsInteger();
        p.fecDesa = VacaFechaCampo(c.fecDesa);
        p.fecHasa = VacaFechaCampo(c.fecHasa);
        p.tipInte = VacaTextoCampo(c.tipInte);
        out.append(p);
    }
    return out;
}

// Returns the contract's calendar in date order and sets pInInicio to the first day on or after
// pDtDesde, or to the list's size when there is none. QryNmContr must stand on the contract, since
// it supplies both the calendar code and INI_CALN. The list belongs to the cache: a later call
// that has to read the same calendar from an earlier date replaces it, so callers use it at once
// or copy what they need.
const QList<TDtmGnFupub::TDiaCalendario>& TDtmGnFupub::CalendarioDesde(bool pBoVacaciones,
                                                                       const QDate& pDtDesde, int& pInInicio)
{
    const QVariant codigo = QryNmContr->FieldByName(pBoVacaciones ? "CAL_VACA" : "CAL_NORM")->Value();
    const QString inicial = VacaTexto(QryNmContr, "INI_CALN");
    const QString clave = VarToStr(codigo) + QLatin1Char('|') + inicial;
    auto it = m_calendarios.find(clave);
    // A calendar read from the 10th answers for the 10th and later. Asked for the 5th, it is read
    // again from the 5th, and the longer list takes the place of the shorter one.
    if (it == m_calendarios.end() || pDtDesde < it->desde) {
        // From the date on to the calendar's end, only the columns used.
        FDtmGnLibre->ReConsultar(QryGnCalenH, {int(gSmCodigoEmpresa), codigo, inicial, fupub::Fecha(pDtDesde),
                                               fupub::Fecha(QDate(9999, 12, 31))});
        TCalendarioLeido leido;
        leido.desde = pDtDesde;
        TField* fecha = QryGnCalenH->FieldByName("FEC_CALE");
        TField* labo = QryGnCalenH->FieldByName("IND_LABO");
        leido.dias.reserve(QryGnCalenH->RecordCount());
        for (QryGnCalenH->First(); !QryGnCalenH->Eof(); QryGnCalenH->Next())
            leido.dias.append({VacaFechaCampo(fecha), VacaTextoCampo(labo)});
        QryGnCalenH->Close();
        it = m_calendarios.insert(clave, leido);
    }
    const QList<TDiaCalendario>& dias = it->dias;
    // The binary search needs ascending dates, which the query's ORDER BY provides. With the list
    // starting on the 10th and a wanted date of the 15th, it gives index 5 if no day is missing.
    pInInicio = int(std::lower_bound(dias.begin(), dias.end(), pDtDesde,
                                     [](const TDiaCalendario& d, const QDate& f) { return d.fecha < f; }) -
                    dias.begin());
    return dias;
}

// Counts the days marked "S" in the range, both ends included, and turns them into hours through
// the contract's TIP_REMU. It fails instead of returning a partial count when the calendar is too
// short; ContarDiasHabiles is the tolerant counterpart.
void TDtmGnFupub::CalcularDiasHorasHabiles(const QDate& pDtDesde, const QDate& pDtHasta, double& pDbDias,
                                           double& pDbHoras)
{
    int k = 0;
    const QList<TDiaCalendario>& calendario = CalendarioDesde(true, pDtDesde, k);
    if (k >= calendario.size())
        throw Exception(kSinCalendarioEmpresa);
    int dias = 0;
    // The loop ends normally only on a day after pDtHasta, so the calendar has to reach at least
    // one day past the range. A calendar that stops exactly on pDtHasta raises the error below.
    for (;; ++k) {
        if (k >= calendario.size())
            throw Exception(
                QString::fromUtf8("No Existe Calendario Definido para Calculo de Días Habiles!!!"));
        if (calendario[k].fecha > pDtHasta)
            break;
        if (calendario[k].labo == QLatin1String("S"))
            ++dias;
    }
    pDbDias = dias;
    TField* remu = QryNmContr->FieldByName("TIP_REMU");
    const QString tipo = remu->AsString().trimmed();
    // Letters select a fixed number of hours a day and any other text is read as that number
    // itself. Five working days give 40 hours for "C", 20 for "M", "P" or "H", and 30 for "6". A
    // text that is neither, or a null, gives 0 hours and no error.
    if (tipo == QLatin1String("C"))
        pDbHoras = dias * 8.0;
    else if (tipo == QLatin1String("M") || tipo == QLatin1String("P") || tipo == QLatin1String("H"))
        pDbHoras = dias * 4.0;
    else if (!remu->IsNull()) {
        bool ok = false;
        const double porDia = tipo.toDouble(&ok);
        pDbHoras = ok ? dias * porDia : 0.0;
    } else
        pDbHoras = 0.0;
}

// Counts like CalcularDiasHorasHabiles but never throws for a short calendar: days that are not on
// file simply don't count, so an empty calendar gives 0.
int TDtmGnFupub::ContarDiasHabiles(bool pBoVacaciones, const QDate& pDtDesde, const QDate& pDtHasta)
{
    int k = 0;
    const QList<TDiaCalendario>& calendario = CalendarioDesde(pBoVacaciones, pDtDesde, k);
    int dias = 0;
    for (; k < calendario.size() && calendario[k].fecha <= pDtHasta; ++k)
        if (calendario[k].labo == QLatin1String("S"))
            ++dias;
    return dias;
}

// Finds the last day of a stretch that holds pInCantidad + 1 working days from pDtDesde on;
// callers therefore pass the wanted number less one. For 5 days from a Monday the argument is 4:
// the loop counts Monday to Friday, stops with k on Saturday, and the day before that is Friday.
// With -1, meaning no working days wanted, the loop does not run and the result is the day before
// pDtDesde, an empty range.
QDate TDtmGnFupub::FechaFinDiasHabiles(int pInCantidad, bool pBoVacaciones, const QDate& pDtDesde)
{
    int k = 0;
    const QList<TDiaCalendario>& calendario = CalendarioDesde(pBoVacaciones, pDtDesde, k);
    if (k >= calendario.size())
        throw Exception(kSinCalendarioEmpresa);
    int i = 0;
    QDate contado;
    // The bound is inclusive, which is where the extra day comes from. Days not marked "S" move k
    // forward without counting, so weekends and holidays lengthen the stretch.
    while (i <= pInCantidad) {
        if (k >= calendario.size()) {
            // The calendar's last row, as the query shows it.
            FDtmGnLibre->ReConsultar(
                QrGnCalen, {int(gSmCodigoEmpresa),
                            QryNmContr->FieldByName(pBoVacaciones ? "CAL_VACA" : "CAL_NORM")->Value(),
                            fupub::Fecha(pDtDesde), VacaTexto(QryNmContr, "INI_CALN")});
            QrGnCalen->Last();
            throw Exception(
                QString::fromUtf8(
                    "No Existe Calendario Definido para Calculo de Días Habiles  a Partir de la Fecha ") +
                QrGnCalen->FieldByName("FEC_CALE")->AsString() + QStringLiteral("!!!"));
        }
        if (calendario[k].labo == QLatin1String("S")) {
            ++i;
            // Kept for a calendar whose last row is the last day counted: there is then no
            // following row from which to step back one day.
            contado = calendario[k].fecha;
        }
        ++k;
    }
    // The last counted day when the calendar ends right on it.
    if (k >= calendario.size())
        return contado.isValid() ? contado : calendario.last().fecha.addDays(-1);
    return calendario[k].fecha.addDays(-1);
}

// Stages one piece with the given new dates. Q must stand on the source row, whose employee,
// contract, concept and original dates are copied; days and hours are computed afresh for the new
// dates and not taken from it. The calendar must cover the new range plus one day, or nothing is
// added and the exception leaves the call.
void TDtmGnFupub::AgregarNuevaVacacion(SQuery* Q, int pInRmt, int pInCasCont, const QString& pStTipInte,
                                       const QString& pStTipo, const QDate& pDtDesde, const QDate& pDtHasta)
{
    const int numDias = FDtmGnLibre->DiasEntre(QDateToDateTime(pDtDesde), QDateToDateTime(pDtHasta), "A");
    double diaReal = 0, numHora = 0;
    // Done before Append because it can throw: the dataset is then still in browse state, not left
    // halfway through an insert.
    CalcularDiasHorasHabiles(pDtDesde, pDtHasta, diaReal, numHora);
    // Keeps growing over the life of the process. Only its order counts, to keep pieces with equal
    // start dates in order of addition, so it needs no reset between calls.
    static int secuencia = 0;
    const TCamposVaca& c = CamposVaca();
    CdsNewVaca->Append();
    c.codEmpr->SetAsInteger(Q->FieldByName("COD_EMPR")->AsInteger());
    c.codEmpl->SetAsFloat(double(std::llround(Q->FieldByName("COD_EMPL")->AsFloat())));
    c.nroCont->SetAsString(VacaTexto(Q, "NRO_CONT"));
    c.codConc->SetAsInteger(Q->FieldByName("COD_CONC")->AsInteger());
    // Original dates of the source row, the same for all pieces cut from it. The new ones are set
    // further down from the arguments.
    fupub::AsignarFecha(c.fecDesa, fupub::CampoFecha(Q, "FEC_DESD"));
    fupub::AsignarFecha(c.fecHasa, fupub::CampoFecha(Q, "FEC_HAST"));
    c.casCont->SetAsInteger(pInCasCont);
    c.tipInte->SetAsString(pStTipInte);
    c.indHabi->SetAsString(pStTipo);
    c.rmtDias->SetAsInteger(pInRmt);
    fupub::AsignarFecha(c.fecDesd, pDtDesde);
    fupub::AsignarFecha(c.fecHast, pDtHasta);
    c.numDias->SetAsFloat(numDias);
    c.diaReal->SetAsFloat(diaReal);
    c.numHora->SetAsFloat(numHora);
    c.secPiez->SetAsInteger(++secuencia);
    CdsNewVaca->Post();
}

// Splits the moved vacation when its new dates span more calendar days than the old ones, so that
// pInExtra days off are left out. It walks from the last day back, cutting at each change between
// "S" and "N" days, until it has met pInExtra days off; what remains before them is one stretch.
// It returns true only when the calendar has no day in the range, which tells the caller to add
// the row whole; after a split it returns false.
bool TDtmGnFupub::DividirPorCalendario(SQuery* R, int pInExtra, int pInCasCont, const QString& pStTipInte,
                                       int pInRmt, const QDate& pDtUltInic, const QDate& pDtUltFina,
                                       const QDate& pDtPrimInic)
{
    // The range's days, the last first.
    struct Dia {
        QDate fecha;
        QString labo;
    };
    // The days are copied out of the cached calendar, and not referred to, because
    // AgregarNuevaVacacion consults the calendar again while they are still in use.
    QList<Dia> dias;
    int k = 0;
    const QList<TDiaCalendario>& calendario = CalendarioDesde(true, pDtPrimInic, k);
    for (; k < calendario.size() && calendario[k].fecha <= pDtUltFina; ++k)
        dias.prepend({calendario[k].fecha, calendario[k].labo});
    if (dias.isEmpty())
        return true;

    // The first piece staged, the one with the latest dates, takes over the source row's RMT_DIAS.
    // The others get 0 and so become new rows; giving the key to two pieces would make them
    // compete for one row.
    bool primera = true;
    // Turns a run's day mark into a kind of piece, "N" into IN and "S" into TD, and stages it. Any
    // other mark is kept as the kind.
    auto indicadorHabil = [&](const QString& tipoDia, QDate desde, const QDate& hasta) {
        const QString tipo = tipoDia == QLatin1String("N")   ? QStringLiteral("IN")
                             : tipoDia == QLatin1String("S") ? QStringLiteral("TD")
                                                             : tipoDia;
        // The walk covers the ranges of all rows of the block, but the earlier rows were already
        // staged whole. Working stretches are therefore cut to start no earlier than the last
        // row's start; days off are not cut, because the pass at the end takes them out of those
        // earlier pieces.
        if (tipo == QLatin1String("TD") && desde < pDtUltInic)
            desde = pDtUltInic;
        // A stretch that lies wholly before the last row's start is empty after the cut and adds
        // nothing.
        if (desde > hasta)
            return;
        AgregarNuevaVacacion(R, primera ? pInRmt : 0, pInCasCont, pStTipInte, tipo, desde, hasta);
        primera = false;
    };

    // Last day of the run being collected. As the walk goes backwards, the end of a run is known
    // first and its start only when the mark changes.
    QDate E;
    int vistos = 0;
    QString tipo = dias.first().labo;
    bool terminado = false;
    for (int k = 0; k < dias.size() && !terminado; ++k) {
        const Dia& fila = dias[k];
        if (!E.isValid())
            E = fila.fecha;
        QDate D = fila.fecha;
        if (fila.labo == QLatin1String("N"))
            ++vistos;
        // Nothing to do while the mark stays the same and the wanted number of days off has not
        // been reached.
        if (vistos != pInExtra && fila.labo == tipo)
            continue;
        // The run that ended began one day after this row, since this row already belongs to the
        // next, earlier run.
        D = D.addDays(1);
        if (fila.labo != tipo) {
            indicadorHabil(tipo, D, E);
            tipo = fila.labo;
            E = D.addDays(-1);
        }
        // Example with days 1 to 6, the 3rd and 4th off, and pInExtra 2. Going back, the change on
        // the 4th stages TD 5 to 6; the 3rd is the second day off, so IN 3 to 4 is staged, and the
        // rest becomes TD 1 to 2. When the range's first day is itself the last day off wanted,
        // the block below is skipped and the run is staged as IN up to that day.
        if (vistos == pInExtra) {
            if (tipo == QLatin1String("N") && k != dias.size() - 1) {
                // The run of days off ends here, at this row's date.
                D = fila.fecha;
                indicadorHabil(QStringLiteral("N"), D, E);
                E = D.addDays(-1);
                // From here back the remaining days count as one working stretch, whatever days
                // off are among them, because the number to leave out has been used up.
                tipo = QStringLiteral("S");
            }
            indicadorHabil(tipo, dias.last().fecha, E);
            terminado = true;
        }
    }
    // Fewer days off in the range than the schedule grew by: what is left
    // goes as one run, so that no day of the vacation is lost.
    if (!terminado && E.isValid())
        indicadorHabil(tipo, dias.last().fecha, E);

    // Takes the days off out of the pieces of earlier rows, which were staged whole. A TT piece
    // from the 3rd to the 9th and an IN piece from the 3rd to the 4th leave the TT starting on the
    // 5th, with the days and hours of the IN subtracted.
    for (const TPiezaVaca& in : PiezasVaca({QStringLiteral("IN")})) {
        // The pieces are read again for each IN, so the changes made for the previous one are
        // seen.
        for (const TPiezaVaca& p : PiezasVaca({})) {
            if (p.fecDesd != in.fecDesd)
                continue;
            // The first piece with the same start is the one looked at. An earlier row's piece
            // comes first, as it was staged before; if there is none, the match is the IN piece
            // itself, which is not longer than itself and stays as it is.
            if (p.numDias > in.numDias) {
                CdsNewVaca->GotoBookmark(p.marca);
                CdsNewVaca->Edit();
                fupub::AsignarFecha(CdsNewVaca->FieldByName("FEC_DESD"), in.fecHast.addDays(1));
                CdsNewVaca->FieldByName("NUM_DIAS")->SetAsFloat(p.numDias - in.numDias);
                CdsNewVaca->FieldByName("NUM_HORA")->SetAsFloat(p.numHora - in.numHora);
                CdsNewVaca->FieldByName("DIA_REAL")->SetAsFloat(p.diaReal - in.diaReal);
                CdsNewVaca->Post();
            }
            break;
        }
    }
    return false;
}

// Throws when another absence lies within the dates the vacation moves to. The query leaves out
// the vacation concept, the additional concepts of gSmZ0000427 and an absence with exactly the two
// dates given. It runs after all pieces are staged and before the first table write, so a
// collision changes nothing.
void TDtmGnFupub::ValidarAusentismosEnRango(const QDate& pDtFecInic, const QDate& pDtFecFina)
{
    const QList<TPiezaVaca> piezas = PiezasVaca({QStringLiteral("TT"), QStringLiteral("TD")});
    // The part enjoyed before the absence does not move: the range starts at
    // the first piece that does.
    QDate desde;
    // With an absence from the 10th and pieces 5 to 9 and 13 to 17, the checked range is 13 to 17.
    // Were the first piece included, absences on days already enjoyed would block the move.
    for (const TPiezaVaca& p : piezas)
        if (p.fecDesd >= pDtFecInic) {
            desde = p.fecDesd;
            break;
        }
    if (!desde.isValid())
        return;
    const TPiezaVaca& ultima = piezas.last();
    FDtmGnLibre->ReConsultar(
        QryExistAusen, {ultima.codEmpr, double(ultima.codEmpl), ultima.nroCont, fupub::Fecha(ultima.fecHast),
                        fupub::Fecha(desde), m_codVact, int(gSmZ0000427), fupub::Fecha(pDtFecInic),
                        fupub::Fecha(pDtFecFina)});
    if (!QryExistAusen->IsEmpty())
        throw Exception(QStringLiteral("Existen ausentismos en el rango del desplazamiento. Revise."));
}

// Loads the rows the writers may change and indexes them by bookmark, so that later steps find
// each one in memory. It must run after the pieces are final and before the first
// GrabarDiasNoTrabajados. All pieces have to belong to one contract, because the key values are
// taken from the first.
void TDtmGnFupub::LeerBloqueEscritura(const QList<TPiezaVaca>& piezas)
{
    m_diasnBloque.clear();
    m_ausenBloque.clear();
    // The old result sets are dropped even when there is nothing to write. QryNmAusenVaca in
    // particular has to be closed here, since GrabarAusentismoVacaciones opens it only if it is
    // not active.
    QryNmDiasnVaca->Close();
    QryNmAusenBloque->Close();
    QryNmAusenVaca->Close();
    if (piezas.isEmpty())
        return;
    // Every piece comes from a row of the call's contract.
    QDate desde = piezas.first().fecDesa, hasta = desde;
    // The range runs over original start dates, not new ones, since the rows still have their old
    // dates when they are read.
    for (const TPiezaVaca& p : piezas) {
        desde = std::min(desde, p.fecDesa);
        hasta = std::max(hasta, p.fecDesa);
    }
    const TPiezaVaca& p0 = piezas.first();
    const QVariantList bloque{p0.codEmpr, double(p0.codEmpl), p0.nroCont, fupub::Fecha(desde),
                              fupub::Fecha(hasta)};
    FDtmGnLibre->ReConsultar(QryNmDiasnVaca, bloque, true);
    FDtmGnLibre->ReConsultar(QryNmAusenBloque, bloque, true);
    TField* rmt = QryNmDiasnVaca->FieldByName("RMT_DIAS");
    TField* conc = QryNmDiasnVaca->FieldByName("COD_CONC");
    TField* desd = QryNmDiasnVaca->FieldByName("FEC_DESD");
    TField* hast = QryNmDiasnVaca->FieldByName("FEC_HAST");
    m_diasnBloque.reserve(QryNmDiasnVaca->RecordCount());
    for (QryNmDiasnVaca->First(); !QryNmDiasnVaca->Eof(); QryNmDiasnVaca->Next()) {
        m_diasnBloque.append({rmt->AsInteger(), conc->AsInteger(), VacaFechaCampo(desd), VacaFechaCampo(hast),
                              QryNmDiasnVaca->GetBookmark()});
        // An empty bookmark means "row of the block, no NM_AUSEN record seen". Rows that do have
        // one get it filled in by the next loop; a key that is absent from the map altogether
        // means the record has to be looked up in the table.
        m_ausenBloque.insert(rmt->AsInteger(), QByteArray());
    }
    // Rows come by RMT_DIAS, then RMT_AUSE: the first one of each wins.
    TField* rmtAusen = QryNmAusenBloque->FieldByName("RMT_DIAS");
    for (QryNmAusenBloque->First(); !QryNmAusenBloque->Eof(); QryNmAusenBloque->Next()) {
        auto it = m_ausenBloque.find(rmtAusen->AsInteger());
        if (it != m_ausenBloque.end() && it->isEmpty())
            *it = QryNmAusenBloque->GetBookmark();
    }
}

// Writes one piece to NM_DIASN: it rewrites the source row when that is still recognisable and
// adds a new row otherwise. Either way it leaves QryNmDiasnVaca on the row written, and
// GrabarAusentismoVacaciones depends on that position. Database errors are thrown again with a
// heading in front of the original message.
void TDtmGnFupub::GrabarDiasNoTrabajados(const TPiezaVaca& p, int CasCont)
{
    try {
        // The piece's own row (its RMT_DIAS) when it still has the piece's
        // concept and original dates, as the call's earlier writes left the
        // block. Another row that has them now (one an earlier piece moved
        // onto those dates) is not the piece's and is not rewritten again.
        int fila = -1;
        for (int i = 0; p.rmtDias != 0 && i < m_diasnBloque.size() && fila < 0; ++i) {
            const TFilaDiasnBloque& f = m_diasnBloque[i];
            if (f.rmtDias == p.rmtDias && f.codConc == p.codConc && f.desd == p.fecDesa &&
                f.hast == p.fecHasa)
                fila = i;
        }
        // Only dates, amounts and the postponement marks change here. Key, concept and the ACT_
        // columns keep what the row had.
        if (fila >= 0) {
            QryNmDiasnVaca->GotoBookmark(m_diasnBloque[fila].marca);
            QryNmDiasnVaca->Edit();
            QryNmDiasnVaca->FieldByName("DIA_REAL")->SetAsFloat(p.diaReal);
            QryNmDiasnVaca->FieldByName("NUM_DIAS")->SetAsFloat(p.numDias);
            QryNmDiasnVaca->FieldByName("NUM_HORA")->SetAsFloat(p.numHora);
            fupub::AsignarFecha(QryNmDiasnVaca->FieldByName("FEC_DESD"), p.fecDesd);
            fupub::AsignarFecha(QryNmDiasnVaca->FieldByName("FEC_HAST"), p.fecHast);
            QryNmDiasnVaca->FieldByName("APL_VACA")->SetAsString(QStringLiteral("S"));
            // A CasCont of 0 or less means none was given, and the value stored on the row is then
            // left alone.
            if (CasCont > 0)
                QryNmDiasnVaca->FieldByName("CAS_CONT")->SetAsInteger(CasCont);
            QryNmDiasnVaca->Post();
            // The in-memory copy follows the posted row. A later piece compares its original dates
            // with these, and with the old ones it could take a row that has already moved.
            m_diasnBloque[fila].desd = p.fecDesd;
            m_diasnBloque[fila].hast = p.fecHast;
        } else {
            QryNmDiasnVaca->Append();
            QryNmDiasnVaca->FieldByName("COD_EMPR")->SetAsInteger(p.codEmpr);
            QryNmDiasnVaca->FieldByName("COD_EMPL")->SetAsFloat(double(p.codEmpl));
            QryNmDiasnVaca->FieldByName("NRO_CONT")->SetAsString(p.nroCont);
            QryNmDiasnVaca->FieldByName("COD_CONC")->SetAsInteger(p.codConc);
            fupub::AsignarFecha(QryNmDiasnVaca->FieldByName("FEC_DESD"), p.fecDesd);
            fupub::AsignarFecha(QryNmDiasnVaca->FieldByName("FEC_HAST"), p.fecHast);
            QryNmDiasnVaca->FieldByName("NUM_DIAS")->SetAsFloat(p.numDias);
            QryNmDiasnVaca->FieldByName("DIA_REAL")->SetAsFloat(p.diaReal);
            QryNmDiasnVaca->FieldByName("NUM_HORA")->SetAsFloat(p.numHora);
            // The identifier is the server's to give (an identity column):
            // left unassigned, the insert leaves it out; the row comes back
            // as stored, with it, and the query stands on it.
            QryNmDiasnVaca->FieldByName("RMT_DIAS")->Clear();
            QryNmDiasnVaca->FieldByName("UNI_AUSE")->SetAsString(QStringLiteral("D"));
            QryNmDiasnVaca->FieldByName("ACT_USUA")->SetAsString(gStCodUsua);
            QryNmDiasnVaca->FieldByName("ACT_HORA")->SetAsDateTime(QDateTimeToDateTime(PubFuncsAhora()));
            QryNmDiasnVaca->FieldByName("ACT_ESTA")->SetAsString(QStringLiteral("A"));
            QryNmDiasnVaca->FieldByName("APL_VACA")->SetAsString(QStringLiteral("S"));
            if (CasCont > 0)
                QryNmDiasnVaca->FieldByName("CAS_CONT")->SetAsInteger(CasCont);
            QryNmDiasnVaca->Post();
            // RMT_DIAS is read back after Post because it has no value before. The new row is not
            // entered in m_ausenBloque, and that is how GrabarAusentismoVacaciones knows it must
            // query for its absence record.
            m_diasnBloque.append({QryNmDiasnVaca->FieldByName("RMT_DIAS")->AsInteger(), p.codConc,
                                  fupub::CampoFecha(QryNmDiasnVaca, "FEC_DESD"),
                                  fupub::CampoFecha(QryNmDiasnVaca, "FEC_HAST"),
                                  QryNmDiasnVaca->GetBookmark()});
        }
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("Problemas Insertando registro en Tabla de Dias No Trabajados.V3.\r") +
                        e.Message());
    }
}

// Gives the NM_DIASN row just written its NM_AUSEN record. It must follow GrabarDiasNoTrabajados
// directly, as it takes the row from the current position of QryNmDiasnVaca. There are three ways:
// edit the record read with the block, add one where the block read showed none, or look in the
// table for a row not known to the block.
void TDtmGnFupub::GrabarAusentismoVacaciones(int CasCont, double DiasAtra, const QDate& FecRadi,
                                             const QString& NumRadi)
{
    const int rmtDias = QryNmDiasnVaca->FieldByName("RMT_DIAS")->AsInteger();
    // Without a key there is nothing to link the absence record to, so none is written.
    if (rmtDias <= 0)
        return;
    auto it = m_ausenBloque.find(rmtDias);
    if (it != m_ausenBloque.end() && !it->isEmpty()) {
        // A row of the block with its NM_AUSEN record read with it.
        QryNmAusenBloque->GotoBookmark(*it);
        EscribirAusentismoVacaciones(QryNmAusenBloque, true, CasCont, DiasAtra, FecRadi, NumRadi);
        return;
    }
    if (it != m_ausenBloque.end()) {
        // A row of the block without one: the block read showed there is
        // none, so the record is added without looking again (on
        // QryNmAusenVaca, read once for that). Later look-ups of this row
        // read it from the table.
        m_ausenBloque.erase(it);
        // The result set is needed here only as a place to append to, so whichever row it was
        // opened for will do. If it is open already, no query is sent.
        if (!QryNmAusenVaca->Active())
            FDtmGnLibre->ReConsultar(QryNmAusenVaca, {int(gSmCodigoEmpresa), rmtDias}, true);
        EscribirAusentismoVacaciones(QryNmAusenVaca, false, CasCont, DiasAtra, FecRadi, NumRadi);
        return;
    }
    // A row the call added (or whose record the call added).
    FDtmGnLibre->ReConsultar(QryNmAusenVaca, {int(gSmCodigoEmpresa), rmtDias}, true);
    const bool existe = !QryNmAusenVaca->IsEmpty();
    if (existe)
        QryNmAusenVaca->First();
    EscribirAusentismoVacaciones(QryNmAusenVaca, existe, CasCont, DiasAtra, FecRadi, NumRadi);
}

// Copies dates and amounts from the current QryNmDiasnVaca row into the NM_AUSEN record, so the
// two tables agree. With existe true, A must stand on the record to edit and may be the narrow
// QryNmAusenBloque; with false it has to be QryNmAusenVaca, because the insert fills columns the
// other does not select. Any error is replaced by one fixed message, without the original text.
void TDtmGnFupub::EscribirAusentismoVacaciones(SQuery* A, bool existe, int CasCont, double DiasAtra,
                                               const QDate& FecRadi, const QString& NumRadi)
{
    SQuery* D = QryNmDiasnVaca;
    try {
        // This branch may touch only columns listed in QryNmAusenBloque. A further column here has
        // to be added to that query as well.
        if (existe) {
            A->Edit();
            fupub::AsignarFecha(A->FieldByName("FEC_DESD"), fupub::CampoFecha(D, "FEC_DESD"));
            fupub::AsignarFecha(A->FieldByName("FEC_HAST"), fupub::CampoFecha(D, "FEC_HAST"));
            A->FieldByName("CAN_AUSE")->SetAsFloat(D->FieldByName("NUM_DIAS")->AsFloat());
            A->FieldByName("DIA_REAL")->SetAsFloat(D->FieldByName("DIA_REAL")->AsFloat());
            A->FieldByName("NUM_HORA")->SetAsFloat(D->FieldByName("NUM_HORA")->AsFloat());
            A->FieldByName("APL_VACA")->SetAsString(QStringLiteral("S"));
            if (CasCont > 0)
                A->FieldByName("CAS_CONT")->SetAsInteger(CasCont);
            A->Post();
        } else {
            A->Append();
            A->FieldByName("COD_EMPR")->SetAsInteger(D->FieldByName("COD_EMPR")->AsInteger());
            A->FieldByName("RMT_DIAS")->SetAsInteger(D->FieldByName("RMT_DIAS")->AsInteger());
            A->FieldByName("COD_EMPL")->SetAsFloat(D->FieldByName("COD_EMPL")->AsFloat());
            A->FieldByName("NRO_CONT")->SetAsString(VacaTexto(D, "NRO_CONT"));
            A->FieldByName("COD_CONC")->SetAsInteger(D->FieldByName("COD_CONC")->AsInteger());
            A->FieldByName("RMT_AUSE")->SetAsInteger(0);
            A->FieldByName("TIP_AUSE")->SetAsString(QStringLiteral("R"));
            // Filing number, filing date, TIP_REMU and days in arrears are assigned only when
            // there is a value, which leaves the columns unassigned, not blank or 0, when there is
            // none. An edit does not touch any of them.
            if (!NumRadi.isEmpty())
                A->FieldByName("NUM_RESO")->SetAsString(NumRadi);
            if (FecRadi.isValid())
                fupub::AsignarFecha(A->FieldByName("FEC_RESO"), FecRadi);
            A->FieldByName("UNI_AUSE")->SetAsString(QStringLiteral("D"));
            fupub::AsignarFecha(A->FieldByName("FEC_DESD"), fupub::CampoFecha(D, "FEC_DESD"));
            fupub::AsignarFecha(A->FieldByName("FEC_HAST"), fupub::CampoFecha(D, "FEC_HAST"));
            // FEC_INIC gets the start date at the time the record is added. Later edits change
            // FEC_DESD but not this column.
            fupub::AsignarFecha(A->FieldByName("FEC_INIC"), fupub::CampoFecha(D, "FEC_DESD"));
            A->FieldByName("CAN_AUSE")->SetAsFloat(D->FieldByName("NUM_DIAS")->AsFloat());
            A->FieldByName("OBS_ERVA")->SetAsString(QStringLiteral("REGISTRO VACACIONES"));
            A->FieldByName("ACT_USUA")->SetAsString(gStCodUsua);
            A->FieldByName("ACT_HORA")->SetAsDateTime(QDateTimeToDateTime(PubFuncsAhora()));
            A->FieldByName("ACT_ESTA")->SetAsString(QStringLiteral("A"));
            A->FieldByName("DIA_REAL")->SetAsFloat(D->FieldByName("DIA_REAL")->AsFloat());
            A->FieldByName("NUM_HORA")->SetAsFloat(D->FieldByName("NUM_HORA")->AsFloat());
            A->FieldByName("GEN_NOVE")->SetAsString(QStringLiteral("N"));
            if (!QryNmContr->FieldByName("TIP_REMU")->IsNull())
                A->FieldByName("TIP_REMU")->SetAsString(VacaTexto(QryNmContr, "TIP_REMU"));
            if (DiasAtra != 0)
                A->FieldByName("DIA_ATRA")->SetAsFloat(DiasAtra);
            A->FieldByName("APL_VACA")->SetAsString(QStringLiteral("S"));
            if (CasCont > 0)
                A->FieldByName("CAS_CONT")->SetAsInteger(CasCont);
            A->Post();
        }
    } catch (const Exception&) {
        throw Exception(QStringLiteral("Problemas Insertando registro en Tabla de Ausentismos"));
    }
}

// Moves the NM_NOVED entry of a piece to the piece's new start. The entry is found by concept and
// original start date, and having none is normal. If there are several, only the one with the
// lowest SEC_CONC moves.
void TDtmGnFupub::MoverNovedadVacaciones(const TPiezaVaca& p)
{
    FDtmGnLibre->ReConsultar(QryNmNoved,
                             {p.codEmpr, double(p.codEmpl), p.nroCont, p.codConc, fupub::Fecha(p.fecDesa)});
    if (QryNmNoved->IsEmpty())
        return;
    QryNmNoved->First();
    QryNmNoved->Edit();
    fupub::AsignarFecha(QryNmNoved->FieldByName("FEC_PAGO"), p.fecDesd);
    fupub::AsignarFecha(QryNmNoved->FieldByName("FEC_REAL"), p.fecDesd);
    QryNmNoved->Post();
}

// Fills two maps from start date to SEC_EMPL, one for re-enabled postponements and one for the
// periods themselves, and works out the next SEC_APLA. The maps have no contract in their key, so
// what they hold is good for one contract; leidos keeps later calls from reading again and from
// losing the changes InsertarAplazamiento makes.
void TDtmGnFupub::LeerPeriodos(qint64 CodEmpl, const QString& NroCont)
{
    if (m_periodos.leidos)
        return;
    const QVariantList contrato{int(gSmCodigoEmpresa), double(CodEmpl), NroCont};
    auto leer = [&](SQuery* Q, QMap<QDate, int>& porFecha) {
        FDtmGnLibre->ReConsultar(Q, contrato);
        for (Q->First(); !Q->Eof(); Q->Next()) {
            const QDate fecha = fupub::CampoFecha(Q, "FEC_DIS1");
            if (!fecha.isValid() || porFecha.contains(fecha))
                continue;  // rows come by SEC_EMPL: the first one wins
            porFecha.insert(fecha, Q->FieldByName("SEC_EMPL")->AsInteger());
        }
        Q->Close();
    };
    leer(QryNmAplva, m_periodos.aplva);
    leer(QrNmVacac, m_periodos.vacac);
    QrySecApla->Close();
    QrySecApla->ParamByName("PCODEMPR")->SetAsSmallInt(int(gSmCodigoEmpresa));
    QrySecApla->ParamByName("PCODEMPL")->SetAsFloat(double(CodEmpl));
    QrySecApla->ParamByName("PNROCONT")->SetAsString(NroCont);
    QrySecApla->Open();
    TField* f = QrySecApla->FieldByName("SECUENCIAL");
    // A highest number of 7 gives 8 as the next; a contract without postponements starts at 1.
    m_periodos.siguienteSecApla = f->IsNull() ? 1 : f->AsInteger() + 1;
    QrySecApla->Close();
    m_periodos.leidos = true;
}

// Returns the SEC_EMPL of the period that starts on Fecha, or -1 if there is none. A re-enabled
// postponement goes before the period's own start: once a vacation has been moved, its current
// start is found there and no longer in NM_VACAC.
int TDtmGnFupub::BuscarPeriodoAplazamiento(const QString& NroCont, const QDate& Fecha, qint64 CodEmpl)
{
    LeerPeriodos(CodEmpl, NroCont);
    if (m_periodos.aplva.contains(Fecha))
        return m_periodos.aplva.value(Fecha);
    return m_periodos.vacac.value(Fecha, -1);
}

// Hands out the number and moves the counter on, so two calls give 8 and then 9 without a query
// between them. A number is used up even if its insert fails.
int TDtmGnFupub::SiguienteSecAplazamiento(const TPiezaVaca& p)
{
    // The call's own inserts follow one another; a row another session
    // added meanwhile makes NM_APLVA's key refuse the insert.
    LeerPeriodos(p.codEmpl, p.nroCont);
    return m_periodos.siguienteSecApla++;
}

// Adds one NM_APLVA row. periodo must stand on the NM_VACAC row, from which FECINID and FECFIND
// are taken, and QryNmContr on the contract, for COD_FREP. Mind the argument order: the end of the
// new dates, FecDish, comes before their start, FecDisd. An invalid date in either is stored as
// null.
void TDtmGnFupub::InsertarAplazamiento(const TPiezaVaca& p, SQuery* periodo, const QString& Obs,
                                       const QString& IndRean, const QString& TipInte, const QDate& FecApla,
                                       const QDate& FecDish, const QDate& FecDisd, int DiaToma, int DiaApla,
                                       int SecEmpl)
{
    const int secApla = SiguienteSecAplazamiento(p);
    auto par = [&](const char* nombre) { return QrInsAplva->ParamByName(QString::fromLatin1(nombre)); };
    par("codempr")->SetAsSmallInt(int(gSmCodigoEmpresa));
    par("codempl")->SetAsFloat(double(p.codEmpl));
    par("nrocont")->SetAsString(p.nroCont);
    par("codconc")->SetAsInteger(p.codConc);
    par("indfunc")->SetAsString(QStringLiteral("V"));
    par("secempl")->SetAsInteger(SecEmpl);
    par("secapla")->SetAsInteger(secApla);
    par("diaapla")->SetAsFloat(DiaApla);
    par("diatoma")->SetAsFloat(DiaToma);
    VacaParamNulo(par("nroreso"), ftString);
    VacaParamNulo(par("fecreso"), ftDate);
    par("observa")->SetAsString(Obs);
    par("actusua")->SetAsString(gStCodUsua);
    par("acthora")->SetAsDateTime(QDateTimeToDateTime(PubFuncsAhora()));
    par("actesta")->SetAsString(QStringLiteral("A"));
    par("TIPDIAS")->SetAsString(QStringLiteral("N"));
    par("TIPINTE")->SetAsString(TipInte);
    VacaParamNulo(par("INDPAGO"), ftString);
    VacaParamNulo(par("VALPAGO"), ftFloat);
    VacaParamFecha(par("fecapla"), FecApla);
    par("indrean")->SetAsString(IndRean);
    par("forreli")->SetAsString(QStringLiteral("T"));
    TField* frep = QryNmContr->FieldByName("COD_FREP");
    // The statement is reused for each row, so the other branch has to write null; otherwise the
    // value of an earlier execution would stay in the parameter. The same goes for CASCONT below.
    if (frep->IsNull())
        VacaParamNulo(par("CODRESP"), ftFloat);
    else
        par("CODRESP")->SetAsFloat(frep->AsFloat());
    VacaParamFecha(par("FECINID"), fupub::CampoFecha(periodo, "FEC_DIS1"));
    VacaParamFecha(par("FECFIND"), fupub::CampoFecha(periodo, "FEC_DIS2"));
    par("ESTPRVA")->SetAsString(QStringLiteral("A"));
    if (p.casCont >= 1)
        par("CASCONT")->SetAsInteger(p.casCont);
    else
        VacaParamNulo(par("CASCONT"), ftInteger);
    VacaParamFecha(par("fecdisd"), FecDisd);
    VacaParamFecha(par("fecdish"), FecDish);
    QrInsAplva->ExecSQL();
    // A later piece's look-up sees the row re-enabled from its new start.
    if (IndRean == QLatin1String("S") && FecDisd.isValid()) {
        auto it = m_periodos.aplva.find(FecDisd);
        if (it == m_periodos.aplva.end())
            m_periodos.aplva.insert(FecDisd, SecEmpl);
        else if (SecEmpl < it.value())
            it.value() = SecEmpl;
    }
}

// Writes two NM_APLVA rows for each moved piece: one that records the days postponed, with no new
// dates, and one with IND_REAN "S" that re-enables them from the new start. The second is what a
// later postponement finds through BuscarPeriodoAplazamiento. A piece whose start matches no
// period is passed over without an error.
void TDtmGnFupub::GenerarAplazamientos(const QString& Obs, const QDate& AbsStart)
{
    const QList<TPiezaVaca> piezas = PiezasVaca({});
    // Outlives the loop step on purpose: a DA piece has no look-up of its own and uses the period
    // of the piece before it. If that piece found none, the -1 makes the DA be skipped as well.
    int secFuente = -1;
    for (int i = 0; i < piezas.size(); ++i) {
        const TPiezaVaca& p = piezas[i];
        // Days off are no part of the vacation, and a TT with no source key is the part enjoyed
        // before the absence. Neither has been postponed.
        if (p.indHabi == QLatin1String("IN") || (p.indHabi == QLatin1String("TT") && p.rmtDias == 0))
            continue;
        // A row that starts on the 5th with the absence on the 10th is postponed from the 10th, as
        // the days before were taken. A row that starts on the 12th is postponed from the 12th.
        const QDate aplaFrom = std::max(p.fecDesa, AbsStart);
        if (p.indHabi != QLatin1String("DA"))
            secFuente = BuscarPeriodoAplazamiento(p.nroCont, p.fecDesa, p.codEmpl);
        if (secFuente < 0)
            continue;
        FDtmGnLibre->ReConsultar(QryNmVacacActual,
                                 {int(gSmCodigoEmpresa), double(p.codEmpl), p.nroCont, secFuente});
        const int secEmpl = QryNmVacacActual->FieldByName("SEC_EMPL")->AsInteger();
        const QDate newFrom = p.fecDesd;
        QDate newTo = p.fecHast;
        // The TT piece was staged with the DA days included. If it ends on the 22nd and the DA
        // piece after it has 2 days, the date recorded here is the 20th, and the DA piece records
        // the 21st and 22nd itself.
        if (p.indHabi == QLatin1String("TT") && i + 1 < piezas.size() &&
            piezas[i + 1].indHabi == QLatin1String("DA"))
            newTo = newTo.addDays(-qint64(std::lround(piezas[i + 1].numDias)));
        // The DA days are already within the day count of the TT piece, so counting them again
        // here would double them.
        const int dias = p.indHabi == QLatin1String("DA") ? 0 : int(std::lround(p.numDias));
        InsertarAplazamiento(p, QryNmVacacActual, Obs, QString(), p.tipInte, aplaFrom, QDate(), QDate(), 0,
                             dias, secEmpl);
        InsertarAplazamiento(p, QryNmVacacActual, Obs, QStringLiteral("S"), p.tipInte, aplaFrom, newTo,
                             newFrom, dias, dias, secEmpl);
    }
}

// Entry point: moves the vacation rows affected by an absence that starts on pDtFecInic and lasts
// pInDiasNov days. The work runs as a lambda inside EjecutarOperacion, and any exception ends it
// at that point, so the steps are ordered to read and check as much as possible before the first
// write. The company and user globals are set first because the helpers read them.
int TDtmGnFupub::AplazarVacacXAusentismo(QString& pStError, void* ACliHandle, qint16 pInCodEmpr,
                                         double pDbCodEmpl, const QString& pStNroCont,
                                         const QString& pStTipAuse, const QDate& pDtFecInic,
                                         const QDate& pDtFecFina, int pInDiasNov,
                                         const QString& pStSecuencial, int pInCasCont,
                                         const QString& pStNumRadi, const QDate& pDtFecRadi,
                                         double pDbDiasAtra, const QString& pStCodUsua)
{
    (void)pStSecuencial;
    return EjecutarOperacion(ACliHandle, QStringLiteral("Error aplazando vacaciones "), pStError, [&] {
        gSmCodigoEmpresa = pInCodEmpr;
        gStCodUsua = pStCodUsua;
        if (!std::isfinite(pDbCodEmpl))
            throw Exception(QStringLiteral("el código de empleado no es un número"));
        if (!pDtFecInic.isValid() || !pDtFecFina.isValid() || pDtFecFina < pDtFecInic)
            throw Exception(QStringLiteral("las fechas del ausentismo no son válidas"));
        // The upper limit is that of qint16, the type the value is converted to for SumaAFecha
        // below. A larger number would change its value in the conversion.
        if (pInDiasNov < 0 || pInDiasNov > 32767)
            throw Exception(QStringLiteral("los días del ausentismo (%1) no son válidos").arg(pInDiasNov));
        const qint64 empl = qint64(std::llround(pDbCodEmpl));
        const QString cont = pStNroCont.trimmed();

        FDtmGnLibre->ReConsultar(QryNmParco, {int(gSmCodigoEmpresa)});
        // Without a NM_PARCO row the vacation concept becomes 0, and the vacation queries below
        // then look for rows of that concept.
        m_codVact = QryNmParco->IsEmpty() ? 0 : QryNmParco->FieldByName("COD_VACT")->AsInteger();
        FDtmGnLibre->ReConsultar(QryNmContr, {int(gSmCodigoEmpresa), double(empl), cont});
        if (QryNmContr->IsEmpty())
            throw Exception(QStringLiteral("No existe el contrato %1 del empleado %2 en la compañía %3")
                                .arg(cont)
                                .arg(empl)
                                .arg(gSmCodigoEmpresa));
        FDtmGnLibre->ReConsultar(QryNmPavac,
                                 {int(gSmCodigoEmpresa), QryNmContr->FieldByName("COD_GPRO")->AsInteger()});
        const bool tomaAdicionales =
            !QryNmPavac->IsEmpty() && VacaTexto(QryNmPavac, "TOM_DAVA") == QLatin1String("S");

        bool porCalendario = false;
        // A flag that can't be read counts as not set, so the vacation moves by calendar days and
        // the call goes on.
        try {
            porCalendario = LeerPlexflag(QStringLiteral("Z0000332")) == QLatin1String("S");
        } catch (const Exception&) {
        }
        // Stays at -1 when additional days are not taken or the flag is unreadable or out of range
        // for qint16. Only 0 switches off the additional step further down; with -1 its query
        // still runs, looking for NM_PROTO rows of that code.
        gSmZ0000427 = -1;
        if (tomaAdicionales) {
            try {
                bool ok = false;
                const int v = LeerPlexflag(QStringLiteral("Z0000427")).toInt(&ok);
                gSmZ0000427 = ok && v >= -32768 && v <= 32767 ? qint16(v) : qint16(-1);
            } catch (const Exception&) {
            }
        }

        // The block: the first vacation row that ends on or after the
        // absence start and the rows chained to it day after day. A block
        // that starts after the absence is not touched by it.
        FDtmGnLibre->ReConsultar(QryVacacionesIniciales, {int(gSmCodigoEmpresa), double(empl), cont,
                                                          fupub::Fecha(pDtFecInic), m_codVact});
        QDate finBloque;
        bool bloqueAfectado = false;
        if (!QryVacacionesIniciales->IsEmpty()) {
            QryVacacionesIniciales->First();
            // The block counts as affected when its first row starts no later than the absence
            // ends. As the query already requires it to end on or after the absence start, this
            // completes the overlap test.
            bloqueAfectado = fupub::CampoFecha(QryVacacionesIniciales, "FEC_DESD") <= pDtFecFina;
            finBloque = fupub::CampoFecha(QryVacacionesIniciales, "FEC_HAST");
            for (QryVacacionesIniciales->Next(); !QryVacacionesIniciales->Eof();
                 QryVacacionesIniciales->Next()) {
                // With rows 1 to 10, 11 to 15 and 18 to 20, the 11th follows the 10th and extends
                // the block to the 15th; the 18th is not the 16th, so the third row stays out and
                // does not move.
                if (fupub::CampoFecha(QryVacacionesIniciales, "FEC_DESD") != finBloque.addDays(1))
                    break;
                finBloque = fupub::CampoFecha(QryVacacionesIniciales, "FEC_HAST");
            }
        }

        const int casCont = pInCasCont;
        QDate newStart = pDtFecInic;
        // Earliest day on which the vacation can go on, the absence start plus its length: the
        // 13th for 3 days from the 10th. It is held in newEnd until the first row of the loop
        // takes it as a lower limit.
        QDate newEnd = DateTimeToQDate(
            FDtmGnLibre->SumaAFecha(qint16(pInDiasNov), QChar(u'D'), QDateToDateTime(pDtFecInic), false));
        if (CdsNewVaca->Active())
            CdsNewVaca->EmptyDataSet();
        else {
            // Creating the dataset makes new fields, so the cached pointers are dropped first.
            // Emptying an existing one keeps its fields and needs no reset.
            m_camposVaca.reset();
            CdsNewVaca->CreateDataSet();
        }
        // Calendar days still to be taken according to the old rows. Compared at the last row with
        // newTotal, the calendar days of the new ranges, which is added up only when moving by
        // working days.
        int total = 0;
        int newTotal = 0;
        // New start of the first row. The split works on the whole moved range from here on,
        // because total and newTotal are sums over all rows.
        QDate firstStart;
        bool addWhole = true;
        QString tipInte = QStringLiteral("A");

        if (bloqueAfectado) {
            FDtmGnLibre->ReConsultar(QrUpdateDiasVacaciones,
                                     {int(gSmCodigoEmpresa), double(empl), cont, fupub::Fecha(pDtFecInic),
                                      fupub::Fecha(finBloque), m_codVact});
            SQuery* R = QrUpdateDiasVacaciones;
            const int filas = R->RecordCount();
            int idx = 0;
            // Lays the rows of the block one after another from the day after the absence, keeping
            // each row's length. R has to stay on its row through the body, as
            // AgregarNuevaVacacion copies from it.
            for (R->First(); !R->Eof(); R->Next(), ++idx) {
                const QDate desd = fupub::CampoFecha(R, "FEC_DESD");
                const int numDias = VacaEntero(R, "NUM_DIAS");
                const int rmt = R->FieldByName("RMT_DIAS")->AsInteger();
                const bool primera = idx == 0;
                const bool ultima = idx == filas - 1;
                // Only the first row can have begun before the absence; the others follow it and
                // move in full.
                const bool empezada = primera && desd < pDtFecInic;
                total += numDias;
                tipInte = QStringLiteral("A");
                int disfrutados = 0;
                if (primera) {
                    if (desd > pDtFecInic)
                        newStart = desd;
                    if (newStart < newEnd)
                        newStart = newEnd;
                    // The part before the absence becomes a piece of its own with key 0, so it is
                    // added as a new row, while the source row itself is rewritten with the part
                    // that moves.
                    if (empezada) {
                        AgregarNuevaVacacion(R, 0, casCont, QStringLiteral("I"), QStringLiteral("TT"), desd,
                                             pDtFecInic.addDays(-1));
                        disfrutados = FDtmGnLibre->DiasEntre(QDateToDateTime(desd),
                                                             QDateToDateTime(pDtFecInic.addDays(-1)), "A");
                        tipInte = QStringLiteral("I");
                    }
                } else {
                    // Later rows follow directly on the end of the one before, which keeps the
                    // block free of gaps.
                    newStart = newEnd.addDays(1);
                }
                // Only the days not yet enjoyed move.
                newEnd = newStart.addDays(numDias - (porCalendario ? 0 : disfrutados) - 1);
                if (!firstStart.isValid())
                    firstStart = newStart;
                // Here a row keeps its number of working days, DIA_REAL, in place of its calendar
                // days. The calendar length may then change, and the difference is settled once,
                // on the last row.
                if (porCalendario) {
                    int work = VacaEntero(R, "DIA_REAL");
                    if (empezada) {
                        // Working days already taken are deducted from the row's number, and the
                        // calendar days taken from total, so that both sides of the later
                        // comparison cover only what is left.
                        work -= ContarDiasHabiles(true, desd, pDtFecInic.addDays(-1));
                        total -= disfrutados;
                    }
                    newEnd = FechaFinDiasHabiles(work - 1, true, newStart);
                    newTotal +=
                        FDtmGnLibre->DiasEntre(QDateToDateTime(newStart), QDateToDateTime(newEnd), "A");
                    if (ultima) {
                        // More calendar days than before means that more days off fall in the new
                        // range, and the surplus is cut out. The result goes into addWhole: after
                        // a split the pieces are already staged, and adding the row whole would
                        // count its days twice.
                        if (total < newTotal)
                            addWhole = DividirPorCalendario(R, newTotal - total, casCont, tipInte, rmt,
                                                            newStart, newEnd, firstStart);
                        else if (newTotal < total) {
                            // The new range is shorter in calendar days, so the missing ones are
                            // added at the end. With 10 days before, 8 now and an end on the 20th,
                            // the DA piece is 21 to 22 and newEnd moves to the 22nd, which the TT
                            // piece added below then includes.
                            AgregarNuevaVacacion(R, 0, casCont, tipInte, QStringLiteral("DA"),
                                                 newEnd.addDays(1), newEnd.addDays(total - newTotal));
                            newEnd = newEnd.addDays(total - newTotal);
                        }
                    }
                }
                if (addWhole)
                    AgregarNuevaVacacion(R, rmt, casCont, tipInte, QStringLiteral("TT"), newStart, newEnd);
            }
        }

        if (gSmZ0000427 != 0) {
            // Looks for additional rows that end within the last new range. If no block was
            // affected, newStart and newEnd still hold the absence start and the day the vacation
            // could resume. The limits are fixed before the loop changes newEnd.
            FDtmGnLibre->ReConsultar(QryNmVacacAdicionales,
                                     {int(gSmCodigoEmpresa), double(empl), cont, int(gSmZ0000427),
                                      fupub::Fecha(newStart), fupub::Fecha(newEnd)});
            SQuery* A = QryNmVacacAdicionales;
            for (A->First(); !A->Eof(); A->Next()) {
                const QDate desde = newEnd.addDays(1);
                // The additional rows are queued behind the vacation in order of their old start.
                // Their NUM_DIAS is taken as a number of working days, so days off in between
                // lengthen the range.
                newEnd = FechaFinDiasHabiles(VacaEntero(A, "NUM_DIAS") - 1, true, desde);
                AgregarNuevaVacacion(A, A->FieldByName("RMT_DIAS")->AsInteger(), casCont, tipInte,
                                     QStringLiteral("TT"), desde, newEnd);
            }
        }

        // IN and DA pieces are left out: the first are days that are not taken as vacation, and
        // the second are already inside a TT piece. They stay staged for GenerarAplazamientos.
        const QList<TPiezaVaca> escritas = PiezasVaca({QStringLiteral("TT"), QStringLiteral("TD")});
        if (!escritas.isEmpty())
            ValidarAusentismosEnRango(pDtFecInic, pDtFecFina);

        // The rows the pieces rewrite and their absence records, read once.
        LeerBloqueEscritura(escritas);
        // The two writers go in this order for each piece because the second reads the NM_DIASN
        // row on which the first stopped. Two separate loops would link all absence records to the
        // last row.
        for (const TPiezaVaca& p : escritas) {
            GrabarDiasNoTrabajados(p, casCont);
            GrabarAusentismoVacaciones(casCont, pDbDiasAtra, pDtFecRadi, pStNumRadi);
            // The main vacation concept has no NM_NOVED entry moved here; only pieces of other
            // concepts, which come from the additional rows, do.
            if (p.codConc != m_codVact)
                MoverNovedadVacaciones(p);
        }

        const QString obs =
            pStTipAuse.trimmed() == QLatin1String("A")
                ? QString::fromUtf8("INTERRUPCIÓN DE VACACIONES POR NOVEDAD DE LUTO DESDE AUSEN N.")
                : QStringLiteral("INTERRUPCION DE VACACIONES POR INCAPACIDAD N.");
        FDtmGnLibre->ReConsultar(QrNmAplaz, {int(gSmCodigoEmpresa), double(empl), cont});
        // If a period that starts on the absence date has a postponement already, no NM_APLVA rows
        // are added. The dates in NM_DIASN and NM_AUSEN have been written by then all the same.
        bool yaAplazado = false;
        for (QrNmAplaz->First(); !QrNmAplaz->Eof(); QrNmAplaz->Next())
            if (fupub::CampoFecha(QrNmAplaz, "FEC_DIS1") == pDtFecInic)
                yaAplazado = true;
        if (!yaAplazado)
            GenerarAplazamientos(obs, pDtFecInic);
    });
}
