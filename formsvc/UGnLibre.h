#pragma once
// TDtmGnLibre: the utility data module every screen, batch process and the
// public-functions library creates for itself. It holds stateless helpers
// (civil and commercial calendar arithmetic, rounding, type tests, text
// padding and formatting, the process-wide stopwatches) and the services of
// a run: its process log, process flags, per-table sequence numbers, error
// report, the clean-up of a run's rows through the application server, the
// re-query of parameterised datasets and the political-division look-ups.
//
// The module owns its components (see the layout below); none is created
// lazily except the flags' statement. DBGnLibre is the module's own
// connection, configured by the caller; flags and sequence numbers run on it.
// The log runs on the connection InicLog is given.
//
// The process log (InicLog ... CerrarLog):
// - A line is "<b>" + code + ":</b>  " + the cleaned message; inserted rows
//   and client lines are cut to 1024 characters, text appended to an existing
//   row is not. Cleaning removes the driver prefixes of kLimpiezaMensajes,
//   every occurrence, without case, in that order.
// - Direct mode writes one GN_DLOGE row per run (company, session, user,
//   program, thread) and appends further lines to it with CR LF; database
//   errors raise with "Error GrabarLog: " in front, the class kept.
// - Cached mode (InicLogCache) collects rows in QryInsGnDlogeCache and applies
//   them at 50 pending rows and on AplicarLogCache, in one transaction: all
//   rows go or none, a failure keeps every row pending, sets gBoIndErro and
//   counts in AplicacionesFallidas(); it never raises and never leaves a
//   transaction open.
// - Client-only lines go to CdsRptErrores (GrabarLogCli, CopiarErrores).
//
// Sequence numbers: GenerarRMT draws under a row lock of GN_CORMT in its own
// transaction (a savepoint when the caller has one open), so two sessions
// never get the same number; table and column names must be plain
// identifiers (letters, digits, "_") or it raises before touching the
// database.
//
// Re-query (ReConsultar): skips when the open dataset already has the given
// values; otherwise closes, stores the non-null values by the parameter's
// type, raises "No se ha asignado el parámetro %d de la consulta %s" for a
// null input parameter, and opens; an open, non-empty dataset ends on its
// first row. Called with no values it always re-queries.
//
// What callers rely on for the helpers:
// - Dates are TDateTime; an impossible date or time raises EConvertError
//   from the platform's encoding. Amounts and date parts are 16-bit, as the
//   screens pass them; day counts are 32-bit, so a span of more than 32,767
//   days (a date left at day 0, for one) comes back whole.
// - Leap years are years divisible by 4, 1900 and 2100 included, here and
//   wherever February's last day is decided: stored documents were made so.
// - Commercial day counts (calendar "C"): a 31st counts as the 30th and the
//   last day of February as the 30th; both ends count. A calendar text that
//   is empty or starts with another letter gives 0 days.
// - Units and actions are single letters; a letter the function does not
//   know raises with the function's own message (SumaAFecha, Cronometro).
// - Extended arithmetic is long double; rounding follows the steps of each
//   function, so values that are not exact in binary round as the hardware
//   sees them (2.675 is a little below the half).
// - The 256 stopwatches are process globals; ResetCronometros() puts them
//   back to never-started (start 0) for tests.

#include "platform/core/DataModule.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/TextFile.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>

enum class TTipoRedondeo { trNormal, trPorArriba, trPorAbajo };
using enum TTipoRedondeo;

using TArrayPalabras = QStringList;
// Indices 0 and 1.
using TArrayVar = std::array<QVariant, 2>;

// The platform's division error (a rounding step of 0).
OSTRAK_EXCEPTION(EZeroDivide, Exception);

class SClientDataSet;
class SDatabase;
class SProvider;
class SQuery;
class TADConnection;
class TADQuery;
class TClientDataSet;
class TCustomRemoteServer;
class TDataSet;
class TDBGrid;
class TParams;
class TfrxDBDataset;
class TfrxReport;

// Removed from every log message, in this order, without case.
inline const QStringList kLimpiezaMensajes = {
    QStringLiteral("[Phys]"),
    QStringLiteral("[ODBC]"),
    QStringLiteral("[Microsoft]"),
    QStringLiteral("[SQL Server Native Client 10.0]"),
    QStringLiteral("[SQL Server Native Client 11.0]"),
    QStringLiteral("[SQL Server Native Client 12.0]"),
    QStringLiteral("[SQL Server]"),
    QStringLiteral("dbo."),
    QStringLiteral("[Firedac]"),
};

// Pending cached log rows that trigger an apply.
inline constexpr int kLogCacheUmbral = 50;
// Longest line text stored in an inserted row or a client line.
inline constexpr int kLogLongitudLinea = 1024;
// Random names GenerarSecuenciaArchivo (with extension) tries before it
// gives up.
inline constexpr int kSecuenciaArchivoIntentos = 1000;

class TDtmGnLibre : public TDataModule {
    Q_OBJECT
public:
    explicit TDtmGnLibre(TComponent* AOwner = nullptr);
    ~TDtmGnLibre() override;

    // ---- dates ----
    // Units (any case): "A"/"Y" years, "M" months, "D" days, "S" weeks. Years
    // and months land on a valid day of the target month (EncodeDateC) and
    // lose the time of day; days and weeks keep it. pBoAjusteUnDia moves the
    // date one day forward first.
    TDateTime SumaAFecha(qint16 pSmCantidad, QChar pChUnidad, TDateTime pTDFecha, bool pBoAjusteUnDia);
    // As SumaAFecha; with unit "D" and calendar "C" every 31st from the
    // (adjusted) date up to the result, both included, adds one day more.
    TDateTime SumaAFechaComerc(qint16 pSmCantidad, QChar pChUnidad, TDateTime pTDFecha, bool pBoAjusteUnDia,
                               QChar pChTipoCalen);
    // A month outside 1..12 moves the year; a day past the end of February,
    // April, June, September or November becomes that month's last day.
    TDateTime EncodeDateC(qint16 pSmAno, qint16 pSmMes, qint16 pSmDia);
    // Adds to the hours ("H"), minutes ("M"), seconds ("S") or milliseconds
    // ("L") of the time of day, carrying and borrowing across the parts; the
    // date part is dropped. A result before 00:00 or at 24:00 or later raises
    // EConvertError; another unit adds nothing.
    TDateTime SumaATiempo(qint16 pSmCantidad, QChar pChUnidad, TDateTime pTDTiempo);
    // Calendar "A": whole days between the two moments plus one, never
    // negative. Calendar "C": the commercial count.
    int DiasEntre(TDateTime pDTFechaIni, TDateTime pDTFechaFin, const QString& pStTipoDeCalentario);
    // As DiasEntre, but "A" is the signed whole part of end - start + 1 and a
    // start on a 31st always counts as the 30th.
    int DiasEntreConsol(TDateTime pDTFechaIni, TDateTime pDTFechaFin, const QString& pStTipoDeCalentario);
    // The 31st (and February's last day) becomes 30.
    void ValidarLimFecCalCom(quint16& pWoYear, quint16& pWoMonth, quint16& pWoDay);
    // The 31st becomes 30; February is left alone.
    void ValidarLimFecCalComInic(quint16& pWoYear, quint16& pWoMonth, quint16& pWoDay);

    quint16 Year(TDateTime pTDFecha);
    quint16 Month(TDateTime pTDFecha);
    quint16 Day(TDateTime pTDFecha);
    TDateTime EneroPrimero(TDateTime pDTFecha);
    TDateTime DiciembreUltimo(TDateTime pDTFecha);
    TDateTime PrimerDiaDelMes(TDateTime pDTFecha);
    TDateTime UltimoDiaDelMes(TDateTime pDTFecha);
    bool EsBisiesto(quint16 Year);
    // "C": "ENERO".."DICIEMBRE"; any other kind "ENE".."DIC"; "" outside 1..12.
    QString NombreMes(qint16 pSmMes, QChar pChTipo);

    // ---- numbers ----
    // To a multiple of 10^p, halves upward; negatives are truncated.
    long double RedondearFloat(long double pExNumero, qint16 pSmPotenciaDiez);
    // To a multiple of pNumeroDeRedondeo; a step of 0 raises EZeroDivide.
    long double RedondearValor(long double pNumeroARedondear, int pNumeroDeRedondeo,
                               TTipoRedondeo pTipoRedondeo);
    // Two decimals, the third (itself rounded by the rest) deciding.
    long double RedondearVenez(long double pExNumero);
    // The number formatted with the picture and read back.
    long double FormatearFloat(const QString& pStFormato, long double pExNumero);
    // Value formatted when it converts to a number, else Default.
    QString FormatFloatDef(const QString& Format, const QVariant& Value, long double Default);
    // General form with "." as the decimal point whatever the settings.
    QString FStFormatearFlotante(long double PExValFlot);
    // Rounded integer part, the separator, and the rounded fraction times
    // 10^pSmDecimales (padded only when it is "0").
    QString FormatearNumero(long double pExNumero, const QString& pStSeparador, qint16 pSmDecimales);

    // ---- type and range tests ----
    // Converts to a number; any failure is false.
    bool EsNumero(const QVariant& pVrNumero);
    // Converts to a date; a variant conversion error is false, any other
    // error propagates.
    bool EsFecha(const QVariant& pVrFecha);
    // The overlap of the two ranges, or [Null, Null].
    TArrayVar IntersecRangNum(const QVariant& pVrRango1Izq, const QVariant& pVrRango1Der,
                              const QVariant& pVrRango2Izq, const QVariant& pVrRango2Der);

    // ---- text ----
    // Pads ("D" fills on the left, "I" on the right) or cuts ("D" keeps the
    // start, "I" the end) to the length; an unknown letter gives "".
    QString CorregirLongitud(qint16 pSmLongitud, const QString& pStCadena, QChar pChTruncamiento,
                             QChar pChRelleno, QChar pChJustificacion);
    // Words between blanks (character 32 only), empty ones left out.
    TArrayPalabras SepararPalabras(const QString& pStFrase);
    // Formatted with the format in lower case.
    QString FormatearFecha(TDateTime pTDFecha, const QString& pStFormato);
    // Formatted as textos.ini's [FormatoFechaServidor] Formato says; raises
    // when it says nothing.
    QString FechaServidor(TDateTime pDTFecha);
    // "<d>D:<h>H:<m>M:<s>S." of the span, milliseconds dropped.
    QString TimeEllapsed(TDateTime pDtHorInic, TDateTime pDtHorFina);

    // ---- stopwatches ----
    void IniciarCronometro(quint8 pByCronometro);
    TDateTime GetTiempoCronometro(quint8 pByCronometro);
    // "I" starts stopwatch n and returns the start; "R" returns the time
    // since its start. Any other action raises.
    TDateTime Cronometro(quint8 pByCronometro, QChar pChAccion);

    // ---- process log ----
    void InicLog(const QString& pStNomProg, qint16 pSmCodigoEmpresa, int pInSessionID,
                 TADConnection* pDataBase, const QString& pStCodUsua, TDateTime pDtFecProc,
                 const QString& pStSqlQbe, int pInThreadID);
    // A client-only log.
    void InicLog();
    void InicLogCache(const QString& pStNomProg, qint16 pSmCodigoEmpresa, int pInSessionID,
                      TADConnection* pDataBase, const QString& pStCodUsua, TDateTime pDtFecProc,
                      const QString& pStSqlQbe, int pInThreadID);
    void AplicarLogCache();
    void GrabarLog(const QVariant& pVaCodigo, const QString& pStMenErro);
    void GrabarLogQ2(const QString& pStMenErro);
    void GrabarLogCli(const QVariant& pVaCodigo, const QString& pStMenErro);
    void GrabarLogQ2Cli(const QString& pStMenErro);
    // The text and one blank as a line of gTxArcErro.
    void GrabarTitulo(const QString& pStMenErro);
    void CerrarLog(TDateTime pDtHorInic, TDateTime& pDtHorFina);
    // Appends every TEX_EROR of the data packet (XML) to CdsRptErrores.
    void CopiarErrores(const QString& pStErrores);
    // Binds the report to the run's lines and the company, and shows it.
    void GenerarRptError(int pInSessionID, SClientDataSet* pQryGnEmpre, bool pBoCliente);
    // As GenerarRptError, but only lays the report out (no preview).
    bool PrepararRptError(int pInSessionID, SClientDataSet* pQryGnEmpre);
    // Cached applies that failed since the module was made.
    int AplicacionesFallidas() const { return m_aplicacionesFallidas; }

    // ---- flags and numbers ----
    void InicBanderas(const QString& pStArchivoBanderas, TADConnection* pDataBase, const QString& pStCodUsua,
                      TDateTime pDtFecProc);
    void GenerarBandera(const QString& pStMenBand);
    void CerrarBanderas(TDateTime pDtHorInic, TDateTime pDtHorFina);
    // pDataIn = [company, table name, column name]; the next number.
    int GenerarRMT(const QVariant& pDataIn);

    // ---- server clean-up ----
    void LimpiarLogErrores(TCustomRemoteServer* pDcomCnction, qint16 pSmCodEmpr, int pInSessionID,
                           const QString& pStCodUsua, const QString& pStCodProg);
    void LimpiarRegistroProc(TCustomRemoteServer* pDcomCnction, qint16 pSmCodEmpr, int pInSessionID,
                             const QString& pStCodUsua, const QString& pStCodProg);

    // ---- datasets ----
    void ReConsultar(SClientDataSet* pDataSet, const QVariantList& pArValores);
    void ReConsultar(SClientDataSet* pDataSet, const QVariantList& pArValores, bool pBoForzar);
    void ReConsultar(SQuery* pDataSet, const QVariantList& pArValores);
    void ReConsultar(SQuery* pDataSet, const QVariantList& pArValores, bool pBoForzar);
    // Fills the fields (edit or insert state) with the names the server
    // gives for the key values; the server's message raises.
    void DiviPol(TCustomRemoteServer* pServidor, TDataSet* pDataSet, const QVariantList& pArValores,
                 const QStringList& pArCampos);
    void LocalQuerys(TCustomRemoteServer* DComConnection, const QVariant& Pais, const QVariant& Dpto,
                     const QVariant& Mpio, const QVariant& Loca, QString& NomPais, QString& NomDpto,
                     QString& NomMpio, QString& NomLoca);
    // The condition of the command text from "WHERE" up to "ORDER BY" or
    // "GROUP BY" (excluded), or to its end; "" without "WHERE".
    QString SentenciaWhere(SClientDataSet* pQry);
    void VerOrden(SQuery* pQuery, const QString& pStFiltro);
    TDataSet* BuscarDataset(TDataSet* pDataset);
    int NumeroColumna(TDBGrid* Grilla, const QString& NomCampo);
    qint16 VersionMSSQL();

    // ---- files ----
    QString GenerarSecuenciaArchivo(const QString& pStFileName, bool pBoUseExist);
    // Raises EInOutError after kSecuenciaArchivoIntentos names in use.
    void GenerarSecuenciaArchivo(const QString& pStFileName, const QString& pStFileExt,
                                 QString& pStArchivoError);
    bool ArchivoenUso(const QString& pStFileName);

    // ---- handlers ----
    void DBGnLibreAfterConnect(TComponent* Sender);
    void RptErroresGetValue(const QString& VarName, QVariant& Value);

    // ---- public fields ----
    qint16 gSmCodigoEmpresa = 0;
    TTextFile gTxArcErro;
    TTextFile gTxArcBand;
    bool gBoBanderasAbierto = false;
    bool gBoIndErro = false;
    bool gBoArchivoAbierto = false;
    SQuery* gQrTemporalB = nullptr;
    SProvider* gDtsProvider = nullptr;
    QString gStCodUsua;
    QString gStCodProg;
    QString gStRptDefinicion;
    QString gStTituloRpt;
    TDateTime gDtFecProc = 0;
    int gInRmtLogP = 0;
    int gInRmtThrd = 0;
    QVariant gDataIB;

    // ---- components ----
    SDatabase* DBGnLibre = nullptr;
    TADQuery* QryInsGnDlogeCache = nullptr;
    SQuery* QryTemporal = nullptr;
    SQuery* QryInsGnDloge = nullptr;
    SQuery* QryUpdGnDloge = nullptr;
    SQuery* QryGnProgr = nullptr;
    SQuery* QryGnDlogeCount = nullptr;
    SQuery* QryGnDlogeIns = nullptr;
    SClientDataSet* QryGnDloge = nullptr;
    TClientDataSet* CdsRptErrores = nullptr;
    TClientDataSet* CdsRptErrorAux = nullptr;
    SClientDataSet* QryPais = nullptr;
    SClientDataSet* QryDpto = nullptr;
    SClientDataSet* QryMpio = nullptr;
    SClientDataSet* QryLoca = nullptr;
    TfrxReport* RptErrores = nullptr;
    TfrxDBDataset* frxDtsErrorres = nullptr;
    TfrxDBDataset* frxDtsGnDloge = nullptr;
    TfrxDBDataset* frxDtsGnEmpre = nullptr;

private:
    void PrepararCdsRptErrores();
    void EscribirLinea(const QString& pStTexto, bool pBoCortar);
    void ReConsultarDataSet(TDataSet* pDataSet, TParams& pParams, const QVariantList& pArValores,
                            bool pBoForzar);
    void EjecutarLimpieza(TCustomRemoteServer* pServidor, const QString& pStSql,
                          const QVariantList& pArValores, const QString& pStPrefijo);
    void DisenarRptErrores();

    bool gBoCacheLogErrores = false;
    bool m_rmtErroExplicito = false;
    int m_aplicacionesFallidas = 0;
};

// The statements the log and the connection hook build for a driver name
// ("PG", "MSSQL", "ORA" ...), as InicLog and DBGnLibreAfterConnect use them.
QStringList TextoUpdGnDloge(const QString& pStDriver);
QStringList TextoInsGnDloge(const QString& pStDriver);
QStringList SentenciasAfterConnect(const QString& pStDriver);
// The message without the driver prefixes of kLimpiezaMensajes.
QString LimpiarMensajeLog(const QString& pStMensaje);

// Every stopwatch back to never started.
void ResetCronometros();

// The settings file of the amount-in-words texts and the server date format.
inline const QString TextosIniFile = QStringLiteral("C:\\Ostrak\\Version\\Textos.ini");
