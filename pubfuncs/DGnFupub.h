#pragma once
// TDtmGnFupub: the data module of one business call of the public-functions
// library. It owns its utility module (FDtmGnLibre), the connection
// component Database and the queries of the call; it lives for one export
// call and is freed before the call returns.
//
// Binding (EnlazarConexion): Database adopts the host's session through the
// session handle the host passes (TADConnection::CliHandle() of the shared
// platform library): both work on one physical session, one transaction
// state and one set of prepared statements. Closing Database never ends the
// host's session. A handle that is not a live session raises
// EDatabaseError. The data-type map rules come from the maker's TypeMapLib
// when it loads and exports AsignarMapeo, else from the built-in table
// (ReglasMapeoIncorporadas).
//
// All or nothing (EjecutarOperacion): the steps of a business call run in a
// level of their own on the shared session: a nested level (savepoint) when
// the host already has a transaction open, else a transaction of the call.
// A failure anywhere undoes every row the call wrote and leaves the host's
// own work and transaction as they were; success keeps it all (committed
// when the call opened the transaction, else left to the host's commit).
// Every exception ends as result 1 with the method's prefix and the
// message; none leaves the method.
//
// Program parameters (LeerPlexflag): the most specific GN_PLEXF row wins, a
// company row over a country row over a general row; "0" when no row
// matches. The read runs in a nested level of its own, so its failure (which
// every caller swallows, taking the default) cannot abort the host's
// transaction.

#include "platform/core/DataModule.h"
#include "platform/db/ADConnection.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QVariant>
#include <QList>
#include <QHash>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>

class SDatabase;
class SQuery;
class TClientDataSet;
class TDtmGnLibre;

// The built-in map rules of a driver name, compared exactly ("PG", "MSSQL",
// "ORA"); none for any other name.
QList<TADMapRule> ReglasMapeoIncorporadas(const QString& pStDriver);

class TDtmGnFupub : public TDataModule {
    Q_OBJECT
public:
    explicit TDtmGnFupub(TComponent* AOwner = nullptr);
    ~TDtmGnFupub() override;

    // ---- public fields ----
    QString gStActEsta;
    QString gStCodUsua;
    qint16 gSmCodigoEmpresa = 0;
    qint16 gSmZ0000427 = -1;
    TDtmGnLibre* FDtmGnLibre = nullptr;

    // ---- handlers ----
    void DataModuleCreate(TComponent* Sender);
    void DataModuleDestroy(TComponent* Sender);

    // ---- the frame of a business call ----
    // Binds the host's session, then runs pasos in a level of its own
    // (see above). Returns 0, or 1 with pStError = pStPrefijo + message.
    int EjecutarOperacion(void* ACliHandle, const QString& pStPrefijo, QString& pStError,
                          const std::function<void()>& pasos);
    void EnlazarConexion(void* ACliHandle);
    // The parameter's VAL_VARI trimmed, "0" when no row matches. Raises
    // "Error leyendo PLEXFLAG '<code>': <message>" on failure.
    QString LeerPlexflag(const QString& pStCodVari);
    // The driver name of the bound session ("PG" for a platform session).
    QString NombreDriver() const;

    // ---- vacation postponement ----
    // Moves the vacation days that the absence pDtFecInic..pDtFecFina
    // (pInDiasNov days) interrupts to after it. 0, or 1 with pStError =
    // "Error aplazando vacaciones " + message; nothing is kept on failure.
    int AplazarVacacXAusentismo(QString& pStError, void* ACliHandle, qint16 pInCodEmpr, double pDbCodEmpl,
                                const QString& pStNroCont, const QString& pStTipAuse, const QDate& pDtFecInic,
                                const QDate& pDtFecFina, int pInDiasNov, const QString& pStSecuencial,
                                int pInCasCont, const QString& pStNumRadi, const QDate& pDtFecRadi,
                                double pDbDiasAtra, const QString& pStCodUsua);

    // Working days and hours of From..To on the contract's vacation calendar.
    void CalcularDiasHorasHabiles(const QDate& pDtDesde, const QDate& pDtHasta, double& pDbDias,
                                  double& pDbHoras);
    // Working days of From..To on the vacation (true) or normal calendar.
    int ContarDiasHabiles(bool pBoVacaciones, const QDate& pDtDesde, const QDate& pDtHasta);
    // The day before the calendar row that follows the (pInCantidad + 1)-th
    // working day from pDtDesde on; pDtDesde - 1 for a count of -1.
    QDate FechaFinDiasHabiles(int pInCantidad, bool pBoVacaciones, const QDate& pDtDesde);

    // ---- overdue payroll events ----
    // Writes the overdue NM_NOVED events of the absence and registers its
    // span in NM_MNOAT. 0 (also when nothing is due), or 1 with pStError =
    // "Error creando novedades atrasadas " + message; nothing is kept on
    // failure.
    int GenNovedAtrasadas(QString& pStError, void* ACliHandle, qint16 pInCodEmpr, double pDbCodEmpl,
                          const QString& pStNroCont, const QString& pStTipAuse, const QDate& pDtFecInic,
                          const QDate& pDtFecFina, double pDbDiasNov, const QString& pStBorrarAInsert,
                          const QDate& pDtFecObsCont, const QString& pStAbrApli, int pInSecApli,
                          const QString& pStActEsta, int pInCasCont, int pInCodConcAuse,
                          const QString& pStActUsua);
    // The Saturday-or-Sunday extension after an absence (null dates: none).
    void CalcularFinDeSemana(const QDate& pDtInic, const QDate& pDtFina, QDate& pDtFinSemIni,
                             QDate& pDtFinSemFin);
    // Business days ("H" and working) of From..To on the normal calendar.
    int ContarDiasHabilesNormales(const QDate& pDtDesde, const QDate& pDtHasta);

    // ---- components ----
    SDatabase* Database = nullptr;
    SQuery* QryGnPlexf = nullptr;
    SQuery* QrGnEmpre = nullptr;
    SQuery* QryNmParco = nullptr;
    SQuery* QryNmContr = nullptr;
    SQuery* QryNmPavac = nullptr;
    SQuery* QryVacacionesIniciales = nullptr;
    SQuery* QrUpdateDiasVacaciones = nullptr;
    SQuery* QrGnCalen = nullptr;
    SQuery* QryGnCalenH = nullptr;
    SQuery* QryNmVacacAdicionales = nullptr;
    SQuery* QryExistAusen = nullptr;
    SQuery* QryNmDiasnVaca = nullptr;
    SQuery* QryNmAusenVaca = nullptr;
    SQuery* QryNmAusenBloque = nullptr;
    SQuery* QryNmNoved = nullptr;
    SQuery* QrNmAplaz = nullptr;
    SQuery* QryNmAplva = nullptr;
    SQuery* QrNmVacac = nullptr;
    SQuery* QryNmVacacActual = nullptr;
    SQuery* QrySecApla = nullptr;
    SQuery* QrInsAplva = nullptr;
    TClientDataSet* CdsNewVaca = nullptr;
    SQuery* QryNmEparc = nullptr;
    SQuery* QryNmCnoav = nullptr;
    SQuery* QryNmMause = nullptr;
    SQuery* QryNmProtoConc = nullptr;
    SQuery* QryNmPerio = nullptr;
    SQuery* QryAcumulados = nullptr;
    SQuery* QryNmDiasn = nullptr;
    SQuery* QryGnCalen = nullptr;
    SQuery* QryInsNmMnoat = nullptr;
    SQuery* QryInsNmNoved = nullptr;
    SQuery* QrySecConc = nullptr;

private:
    struct TPiezaVaca;
    // CdsNewVaca's fields, found once (CamposVaca).
    struct TCamposVaca;
    std::shared_ptr<TCamposVaca> m_camposVaca;
    const TCamposVaca& CamposVaca() const;
    void CrearConsultasVacaciones();
    void CrearCdsNewVaca();
    QList<TPiezaVaca> PiezasVaca(const QStringList& pArTipos) const;
    void AgregarNuevaVacacion(SQuery* Q, int pInRmt, int pInCasCont, const QString& pStTipInte,
                              const QString& pStTipo, const QDate& pDtDesde, const QDate& pDtHasta);
    bool DividirPorCalendario(SQuery* R, int pInExtra, int pInCasCont, const QString& pStTipInte, int pInRmt,
                              const QDate& pDtUltInic, const QDate& pDtUltFina, const QDate& pDtPrimInic);
    void ValidarAusentismosEnRango(const QDate& pDtFecInic, const QDate& pDtFecFina);
    void GrabarDiasNoTrabajados(const TPiezaVaca& pieza, int CasCont);
    void GrabarAusentismoVacaciones(int CasCont, double DiasAtra, const QDate& FecRadi,
                                    const QString& NumRadi);
    // Edits the current row of A (existe) or appends one, for the NM_DIASN
    // row QryNmDiasnVaca stands on.
    void EscribirAusentismoVacaciones(SQuery* A, bool existe, int CasCont, double DiasAtra,
                                      const QDate& FecRadi, const QString& NumRadi);
    // Reads, in one statement each, the NM_DIASN rows the pieces may
    // rewrite (QryNmDiasnVaca) and their NM_AUSEN rows (QryNmAusenBloque).
    void LeerBloqueEscritura(const QList<TPiezaVaca>& piezas);
    void MoverNovedadVacaciones(const TPiezaVaca& pieza);
    void GenerarAplazamientos(const QString& Obs, const QDate& AbsStart);
    // The SEC_EMPL of the period a piece that started on Fecha belongs to
    // (an NM_APLVA re-enabled row first, then NM_VACAC); -1 when none.
    int BuscarPeriodoAplazamiento(const QString& NroCont, const QDate& Fecha, qint64 CodEmpl);
    void InsertarAplazamiento(const TPiezaVaca& pieza, SQuery* periodo, const QString& Obs,
                              const QString& IndRean, const QString& TipInte, const QDate& FecApla,
                              const QDate& FecDish, const QDate& FecDisd, int DiaToma, int DiaApla,
                              int SecEmpl);
    int SiguienteSecAplazamiento(const TPiezaVaca& pieza);

    void CrearConsultasNovedades();
    bool ExisteMarcaNovedad(const QString& pStNroCont, const QDate& pDtIni, const QDate& pDtFin,
                            qint64 pDbCodEmpl);
    void GrabarMarcaNovedad(const QString& pStNroCont, const QString& pStTipAuse, int pInCasCont,
                            bool pBoReemplazar, int pInDias, const QDate& pDtFecFint, const QDate& pDtFecFina,
                            const QDate& pDtFecInic, qint64 pDbCodEmpl);
    void GrabarNovedadAtrasada(const QString& pStNroCont, int pInConcepto, int pInCasCont, bool pBoReemplazar,
                               int pInSecApli, const QString& pStAbrApli, const QVariant& pVaCodCcos,
                               double pDbValor, double pDbDias, const QDate& pDtFecReal,
                               const QDate& pDtFecPago, qint64 pDbCodEmpl);

    int m_codVact = 0;

    // Where the writers find their rows in the block read by
    // LeerBloqueEscritura, kept as the call's writes change them: per
    // NM_DIASN row of QryNmDiasnVaca its identifier, concept and dates now
    // (the rows the call adds included), and per RMT_DIAS read with the
    // block the first of its NM_AUSEN rows in QryNmAusenBloque (an empty
    // mark: it had none; gone once the call added one).
    struct TFilaDiasnBloque {
        int rmtDias = 0;
        int codConc = 0;
        QDate desd, hast;
        QByteArray marca;  // the row's bookmark
    };
    QList<TFilaDiasnBloque> m_diasnBloque;
    QHash<int, QByteArray> m_ausenBloque;

    // The contract's calendars as the call reads them: per calendar (code
    // and initial), every day from the earliest date asked for to the
    // calendar's end, read in one statement and read again only for an
    // earlier start. GN_CALEN is not written during a call.
    struct TDiaCalendario {
        QDate fecha;
        QString labo;
    };
    struct TCalendarioLeido {
        QDate desde;
        QList<TDiaCalendario> dias;
    };
    QMap<QString, TCalendarioLeido> m_calendarios;
    // The days of the vacation (true) or normal calendar from pDtDesde on;
    // pInInicio is the index of the first day not before pDtDesde.
    const QList<TDiaCalendario>& CalendarioDesde(bool pBoVacaciones, const QDate& pDtDesde, int& pInInicio);

    // The postponement records' periods as the call sees them: the
    // NM_APLVA rows re-enabled from a date ("IND_REAN" "S", by FEC_DISD)
    // and the NM_VACAC periods by FEC_DIS1, each with the lowest SEC_EMPL,
    // read once per contract; the rows the call inserts are added as they
    // are written, so a later look-up sees them. The next SEC_APLA too.
    struct TPeriodosLeidos {
        bool leidos = false;
        QMap<QDate, int> aplva;
        QMap<QDate, int> vacac;
        int siguienteSecApla = 1;
    };
    TPeriodosLeidos m_periodos;
    void LeerPeriodos(qint64 CodEmpl, const QString& NroCont);

    // The company's country, read once per call (QrGnEmpre).
    int PaisEmpresa();

    bool m_paisLeido = false;
    int m_pais = 0;
};

// The module of the running call; set when it is created, cleared before it
// is freed.
extern TDtmGnFupub* DtmGnFupub;

// Makes the running module for one export call and frees it whatever
// happens, the running-module variable cleared first. The company must fit
// 16 bits; otherwise the result is 1 with pStPrefijo and a clear text and no
// module is made. Any exception of metodo ends as 1 with the prefix.
int PubFuncsEjecutarLlamada(QString& pStError, int pInCodEmpr, const QString& pStPrefijo,
                            const std::function<int(TDtmGnFupub& modulo, qint16 empresa)>& metodo);

// The cut-off date written at the start of a contract's observation text
// (year, month, day as eight digits); a null date when the text does not
// start with a valid one.
QDate FechaDeObservacion(const QString& pStTexto);

// Value x days / quantity to hundredths, a tie going to the even hundredth,
// decided on the decimal values the database holds (the shortest decimal
// text of each double). A quantity of 0 raises.
double ValorNovedadAtrasada(double pDbValor, double pDbDias, double pDbCantidad);

// The local clock of the writers (ACT_HORA, FEC_NOVE); a test may set it.
QDateTime PubFuncsAhora();
void PubFuncsFijarReloj(const QDateTime& pDtAhora);

// OLE Automation date (days from 30 December 1899, time of day ignored) as
// a date; 0 is the null date.
QDate PubFuncsFecha(double pDtOle);
