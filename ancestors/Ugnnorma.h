#pragma once
// TfrmFormaMaestro: the ancestor of every master-data screen that works on
// one company at a time. A descendant brings its master dataset (normally an
// SClientDataSet on an application-server provider), links it to the data
// source dtsFrm and to the query-by-example button DBQbe1, and puts its edit
// controls in the scroll box ScBFrm; the ancestor does the rest around it.
//
// The form's layout is built in code by the constructor (866 x 554: menu
// bar MMnFrm, tool bar PnlMenu, the grid DBGFrm and the form view ScBFrm in
// one place, the audit row pnlAuditor, the status row PnlStatus); its
// components carry the names the screens and their translations use.
//
// OnCreate (GnNormaFormCreate) adds the run-time menus "MnuParametros"
// ("&Parámetros", just before "?"), "MnuIGnPlexf" and
// "MnuParametrosDependInfo" under it, the translator "ZLngDefiOstrak" and
// the change-logger list gDtsLogsDeta.
//
// OnShow runs the start-up, FormCreate, on every show (tests call it as a
// method): it reads the host's hand-over values (the globals of namespace
// Ugnnorma), installs the master-dataset hooks (once per form), connects
// DCOMCnction, calls Set_Appserver for a protocol other than "DCOM", logs in
// with ProgramLogin, checks the session hand-off from the suite's menu
// (ParamStore's text or the registry value "CusVerK" when the server
// answered 2), applies the rights of the permission string, hands the
// connection, user and rights to the lookups, notes and attachment buttons,
// fills the company chooser and opens the master dataset empty for the
// company, translates the form and sets up the notes glyph and the change
// logger. A step that raises stops the start-up there.
//
// The user-type letter of a company value ("15CSSNSSNNSN") is the first
// character after its leading digits and must be C, D or A; the company code
// is the digits. The same rule finds it again in the server's permission
// string, so a code of another width moves no right.
//
// Rights: user type "C" takes the nine flags (modify, insert, delete,
// consult, report, group update by record, group update general, group
// delete by record, group delete general) as given, "D" has the first five
// and the group flags as given, "A" (auditor) consults and reports only; any
// other letter, or type "C" with a flag missing, has no right at all.
// Without consult there is no modify and no report either. Edit, insert and
// delete without the right are aborted silently (EAbort); a delete asks
// "Eliminar Registro ?".
//
// The company chooser acts on the user's choice only (the start-up fires its
// change once itself): the server is told the company (AsignaEmpresa), the
// master dataset reopens empty for it, the program variables, translation
// and currency are read again. Company "0" stands for all companies: the
// application's tag becomes 0 and insert is hidden until a real company is
// chosen again.
//
// Exceptions that reach the application while a master form owns its
// handler go to ErrorLib with their kind letter ("R", "D", "C", "X", "G");
// EAbort stays silent. Closing calls ActualizarSalidas on the server and
// ignores what it raises. The password handed over never reaches a log, a
// trace or a message.
//
// A bare form (no master dataset, as PFormCreate makes it from this class)
// starts without a fault: the steps that need the dataset are skipped.

// MasterSolo (OSTRAK_MASTERSOLO, set for its copy of this code and for the
// screens built on it) carries its own copy of the master form: its unit
// globals live in namespace UGNNRMSE and its classes go by names of their
// own, so that MasterComp's and MasterSolo's never meet in one process.
#ifdef OSTRAK_MASTERSOLO
#define Ugnnorma UGNNRMSE
#define TfrmFormaMaestro TfrmFormaMaestroSolo
#define TBeforePost TBeforePostSolo
#endif

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>

#include "ancestors/MakerLibraries.h"
#include "data/UClausulasSQL.h"
#include "formsvc/GnSesion.h"
#include "formsvc/UCliAncestro.h"
#include "formsvc/UGnUpdate.h"
#include "platform/core/Classes.h"
#include "platform/core/DateUtils.h"
#include "platform/db/DB.h"
#include "platform/dbctrls/DBNavigator.h"
#include "platform/ui/GridTypes.h"

class QMenuBar;
class SClientDataSet;
class TClientDataSet;
class SDCOMConnection;
class TAdjButton;
class TApplicationEvents;
class TBitBtn;
class TColorDialog;
class TDataSource;
class TDBEdit;
class TDBRadioGroup;
class TDBText;
class TEdit;
class TImage;
class TImageList;
class TMainMenu;
class TMenuItem;
class TOstrakDBgrid;
class TPanel;
class TPopupMenu;
class TSaveDialog;
class TScrollBox;
class TSpeedButton;
class TToolBar;
class TToolButton;
class TZDatasetLog;
class TZNavegador;
class TZNotas;
class TZSDBQbe;
class TZsCmbCodigo;
class TfrmFormaMaestro;
class TFrmCrearWord;
class TFrmUDRepor;
class TZsListCodigo;
class TZDatasetToExportItem;

// A record whose BeforePost the form stamps (registered by descendants).
class TBeforePost {
public:
    explicit TBeforePost(TDataSet* pDataset);
    static TBeforePost* Crear(TDataSet* pDataset) { return new TBeforePost(pDataset); }
    TDataSet* FDataset = nullptr;
    TDataSetNotifyEvent FEvent;
};

// The unit's globals: the host's hand-over values and the form's shared
// state. gStCodiEmpr is the session's one (formsvc/GnSesion.h).
namespace Ugnnorma {

extern TfrmFormaMaestro* frmFormaMaestro;
extern TMakerWindow gHandleTareas;
// Set by the host before the form is shown.
extern QString gStNombProg;
extern QString gStParSrv;
extern QString gStParUsu;
extern QString gStParPas;
extern QString gStParEmp;
extern QString gStParHpv;
extern QString gStAliasCnx;
extern QString gStProtocolo;
extern QString gStServerGUID;
extern QString gStServerName;
extern QString gStServerGUIDNet;
extern QString gStServerNameNet;
extern QString gStPublicKeyToken;
extern QString gStVersionCliente;
extern QString gStFechaCliente;
// Set by the start-up and the company chooser.
extern QString gStCodiUsua;
extern QString gStPassUsua;
extern QString gStCodiUsuaSys;
using ::gStCodiEmpr;
extern QString gStCodiEmprOrg;
extern QString gStTipoUsuario;
// 1-based position of the user-type letter in gStParEmp (0: none).
extern std::int16_t gSmPosTipUs;
extern QString gpStPerMod;
extern QString gpStPerIns;
extern QString gpStPerBor;
extern QString gpStPerCon;
extern QString gpStPerRep;
extern bool gBoUsuaAudi;
extern bool gBoParametro;
extern bool gBoHipervinculo;
extern QString gStDriver;
extern QString gStNomDB;
extern QString gStSrvDB;
extern int gInSessionID;
extern QString gStDirIP;
extern QString gStSqlOrig;
extern QString gStName;
extern QVariant ArrCopia;
extern TDataSetNotifyEvent pO;
extern TDataSetNotifyEvent pBeforeDele;
extern TDataSetNotifyEvent pBeforeEdit;
extern TDataSetNotifyEvent pBeforeInsert;
extern TDataSetNotifyEvent pBeforePost;
extern bool gBoCambioGrilla;
extern TStringList* gSlPlexFlag;
// For descendants; the ancestor neither sets nor reads them.
extern QString gStCampoLlave;
extern std::uint8_t gByParametro;
extern TDateTime gDtFecInic;
extern TDateTime gDtFecFina;
extern TStringList* gSlParams;

// The record count of the last master-dataset open and the company's
// currency symbol (not exported by the original; read by tests and exports).
int CantidadRegistros();
QString SimboloMoneda();

// Clears every global above (the lists freed), for tests and a new host run.
void ResetGlobals();

// The window the last MostrarAdmonTareas asked for (0: none yet), whether or
// not it was a window of this process; ResetGlobals clears it.
TMakerWindow UltimaSolicitudTareas();

// The Qt resource of the help cursor that becomes screen cursor 5.
inline const QString kRecursoCursorAyuda = QStringLiteral(":/Ugnnorma/AYUDA");
inline constexpr int kCursorAyuda = 5;

// The company code and the 1-based position of the user-type letter in a
// company value: the leading digits, then C, D or A. Raises Exception
// "Tipo de Usuario Invalido" when that character is anything else.
std::int16_t PosicionTipoUsuario(const QString& pStParEmp);

// The count statement for a master command text: the text upper-cased
// outside its quoted literals, cut before its top-level ORDER BY (any case).
QString SentenciaConteo(const QString& pStComando);

}  // namespace Ugnnorma

class TfrmFormaMaestro : public TFrmCliAncestro {
    Q_OBJECT
public:
    // conexion, when given, becomes DCOMCnction (owned by the form); else
    // the form makes its own SDCOMConnection.
    explicit TfrmFormaMaestro(TComponent* AOwner, SDCOMConnection* conexion = nullptr);
    ~TfrmFormaMaestro() override;

    // ---- components ----
    TMainMenu* MMnFrm = nullptr;
    TMenuItem *Archivo1 = nullptr, *Imprimir3 = nullptr, *PrepararPgina1 = nullptr, *Imprimir1 = nullptr,
              *GenerarReportes1 = nullptr;
    TMenuItem *Edicion1 = nullptr, *Cortar1 = nullptr, *Copiar1 = nullptr, *Pegar1 = nullptr, *QBE1 = nullptr,
              *Tabla1 = nullptr, *BorradoenGrupo1 = nullptr, *LogRegistro1 = nullptr, *LogGeneral1 = nullptr,
              *ActualizacionenGrupo1 = nullptr, *LogRegistro2 = nullptr, *LogGeneral2 = nullptr;
    TMenuItem *Exportar1 = nullptr, *Texto1 = nullptr, *MnuIExportXML = nullptr, *Correo1 = nullptr;
    TMenuItem *N1 = nullptr, *Ayuda1 = nullptr, *N4 = nullptr, *zzz1 = nullptr, *AcercadeOstrak1 = nullptr;
    TMenuItem* InfoBde = nullptr;

    TPanel* PnlMenu = nullptr;
    TSpeedButton *SpdBttnCorreo = nullptr, *SpeedButton2 = nullptr, *SpeedButton4 = nullptr,
                 *spbReporte = nullptr, *spbPreview = nullptr, *SpeedButton1 = nullptr,
                 *SpdBttnGraph = nullptr, *SpdBttnReportes = nullptr, *SpBAyuda = nullptr,
                 *SpExportaExcel = nullptr, *spAccessExport = nullptr, *SpFiltroFecha = nullptr,
                 *SBReglas = nullptr, *SBReglasInactivo = nullptr;
    TZNavegador* ZNvgdrFrm = nullptr;
    TZSDBQbe* DBQbe1 = nullptr;
    TZNotas* NotasOstrak = nullptr;
    TZsCmbCodigo* cmbEmpresa = nullptr;
    TPanel* PnlFecFilt = nullptr;
    TPanel* PnlFiltQbe = nullptr;
    TToolBar* ToolBar1 = nullptr;
    TToolButton* TBtnFiltro = nullptr;
    TPanel* PnlOstrak = nullptr;
    TImage* ImgOstrak = nullptr;
    TPanel* Panel2 = nullptr;

    TOstrakDBgrid* DBGFrm = nullptr;
    TScrollBox* ScBFrm = nullptr;
    TPanel* pnlAuditor = nullptr;
    TDBEdit* DBEUsuario = nullptr;
    TDBEdit* DBEFecha = nullptr;
    TDBRadioGroup* dbrgAuditor = nullptr;
    TPanel* PnlStatus = nullptr;
    TPanel *Panel4 = nullptr, *PD = nullptr, *pnlEmpresa = nullptr, *pnlUsuario = nullptr,
           *pnlPrograma = nullptr, *pnlMotor = nullptr;
    TDBText* dbtEmpresa = nullptr;

    TDataSource* dtsFrm = nullptr;
    SClientDataSet* CdsGnEmpre = nullptr;
    TDataSource* DtsGnEmpre = nullptr;
    SClientDataSet* CdsTemporal = nullptr;
    SClientDataSet* CdsGnUempr = nullptr;
    SClientDataSet* CdsTmpExpExcel = nullptr;
    SDCOMConnection* DCOMCnction = nullptr;
    TZDatasetLog* ZDtstLgFrm = nullptr;
    TApplicationEvents* ApplicationEvents = nullptr;
    TSaveDialog* Exportar = nullptr;
    TColorDialog* ColorGrilla = nullptr;
    TPopupMenu* PpMGrilla = nullptr;
    TPopupMenu* PpFiltro = nullptr;

    // ---- fields ----
    QVariant FWFCodEmpl;
    bool gBoCopyPaste = false;
    bool gBoActivarSound = false;
    std::uint32_t gWrTamano = 0;
    QString gStMaquina;
    TFrmGnUpdate::TListaCampos* Lista = nullptr;
    QList<TBeforePost*>* ListaBeforePost = nullptr;
    bool Bandera = true;
    TNavButtonSet BtnNavigator;
    std::int16_t gSmCantHilos = 1;
    QString gStSqlExcel;

    bool TrazaActiva() const { return gBoTraza; }
    QString SvrVersion() const { return gStSvrVersion; }
    QString SvrDate() const { return gStSvrDate; }
    QVariant CasCont() const { return GetCasCont(); }
    void SetCasCont(const QVariant& value) { SetCasContImpl(value); }

    // ---- events ----
    void GnNormaFormCreate(TComponent* Sender);
    void FormCreate(TComponent* Sender);
    void FormClose(TComponent* Sender, TCloseAction& Action);
    void FormDestroy(TComponent* Sender);
    void ApplicationEventsModalBegin(TComponent* Sender);
    void ApplicationEventsModalEnd(TComponent* Sender);
    void AppException(QObject* Sender, const Exception& E);
    void cmbEmpresaChange(TComponent* Sender);
    void MostrarAyuda(TComponent* Sender);

    // ---- start-up steps ----
    void pLeerParametros();
    // A new list the caller owns.
    TStringList* GetLocalIP();
    bool VerificarUsuario(const QString& pStTexto, bool pBoBloqueado, bool pBoTercero);
    void PgnVerificarPermisos();
    void PEjePerm(const QString& pStMod, const QString& pStIns, const QString& pStBor, const QString& pStCon,
                  const QString& pStRep, const QString& pStBorReg, const QString& pStBorGen,
                  const QString& pStActReg, const QString& pStActGen);
    void SetDetailsPermissions(TWinControl* pContenedor, const QStringList& pArPermisos);
    void AsignarServidor();
    void CargarEmpresa(const TStringList& pCodigos, const TStringList& pTextos);
    void SetupEmpresaDefault();
    void SetupInicialForma();
    void SetupControlesFoma();
    void BuscarMaquina();
    void InformacionBDE(const QString& pStMotor, const QString& pStBase, const QString& pStServidor);
    void FormatoFechaQBE(const QString& pStFormato);
    void IniciarIdioma();
    void DibujarPanels(TColor pColor);
    void SetupEventosForma();
    void SetupQBE();
    void pFiltrarColumnas();
    void SetupBeforePost();
    void SetupLogTransacciones();
    void ActualizarBitMapNota();
    // Nothing here; the form without company appends "Administrador de Tareas".
    virtual void InsertarItemTareas() {}

    // ---- master-dataset hooks ----
    void AfterOpenMaestro(TDataSet* DataSet);
    void BeforeDeleteMaestro(TDataSet* DataSet);
    void BeforeEditMaestro(TDataSet* DataSet);
    void BeforeInsertMaestro(TDataSet* DataSet);
    void BeforePostMaestro(TDataSet* DataSet);

    // ---- public methods for descendants ----
    int ExecRemoteFunction(const QString& FunctionName, const QVariant& pDataIn, QVariant& pDataOut,
                           QString& pStError);
    void CambiarAltura(int Alto);
    void CambiarTamano(int Alto, int Ancho);
    void CrearRegistroPrograma(const QString& pStTexto);
    void BorrarRegistroPrograma(const QString&) {}
    void AbrirRegistroPrograma(const QString&) {}
    void SetupDepuracionSQL() {}
    void EstablecerLogoCompania() {}
    // ---- keys, task manager, navigator hints ----
    // Tab (Shift+Tab) moves the focus to the next (previous) control and is
    // consumed, unless a data grid has the focus.
    void FormKeyPress(TComponent* Sender, QChar& Key);
    // Restores gHandleTareas and gives it the focus when it is a window of
    // this process; another process's window is left alone (the request is
    // recorded either way).
    void MostrarAdmonTareas(TComponent* Sender);
    // The task manager's window: the unit's gHandleTareas here, the form's
    // own field in the form without company.
    virtual TMakerWindow VentanaTareas() const { return Ugnnorma::gHandleTareas; }

    int MaxHeight() const { return m_maxHeight; }
    int MaxWidth() const { return m_maxWidth; }

    // ---- query by example: hyperlink start and clause positions (UgnnormaFiltros.cpp) ----
    // The start on the host's hyperlink conditions (gStParHpv): checked
    // first, then appended to the master query; a start without rows appends
    // one record filled from them. Raises and leaves the dataset closed for
    // conditions that do not read (UHiperCondiciones.h).
    void SetupQBEHipervinculo();
    // Takes the next condition off pCadena ("AND cond AND cond ..."): the
    // field in pStVari, the value (trimmed, its enclosing quotes stripped)
    // in pStValo; pBoCade false once the last was taken.
    void HallarVariyValor(QString& pCadena, bool& pBoCade, QString& pStVari, QString& pStValo);
    // The alias of the main table in the master query ("" for none) and
    // whether the master query reads one table only.
    QString GetTableAlias();
    bool ValidarTabla();
    // Saved filters: the ".zqb" files of the screen's folder as items of
    // PpFiltro; a chosen one rebuilds the master query. Every key must name
    // a field of the master dataset and every condition pass the checks of
    // query by example (data/QbeTexto.h): a failing entry raises and nothing
    // runs (the master dataset stays closed).
    void TBtnFiltroClick(TComponent* Sender);
    void PpFiltroPopup(TComponent* Sender);
    void MyPopupHandler(TComponent* Sender);
    // The master statement a saved filter file gives (what MyPopupHandler
    // runs); raises for an entry it refuses.
    QString SentenciaFiltroGuardado(const QString& pStArchivo);
    // The grid's keys: with insert right "N", Down and Tab out of the last
    // column of the last row append nothing; a column with tag 1 upper-cases.
    void DBGFrmKeyDown(TComponent* Sender, TWordKey& Key, TShiftState Shift);
    void DBGFrmKeyPress(TComponent* Sender, QChar& Key);
    void dtsFrmDataChange(TComponent* Sender, TField* Field);
    // Copy and paste of a whole record: paste inserts one with the copied
    // values and the audit columns of the user, the server's clock and "A".
    void SpeedButton2Click(TComponent* Sender);
    void spCopiarClick(TComponent* Sender) { SpeedButton2Click(Sender); }
    void SpeedButton4Click(TComponent* Sender);
    void SpbPegarClick(TComponent* Sender) { SpeedButton4Click(Sender); }
    // Connects the handlers above and the group and export commands to their
    // controls and menu items (called by the constructor).
    void ConectarFiltrosYGrupo();

    // ---- audit-date filter (UgnnormaFiltros.cpp) ----
    // Made by AdicionarFiltros (once; a later show finds them by name).
    TImageList* ImageList1 = nullptr;
    TBitBtn* SpFecFiltr = nullptr;
    TEdit* EdtFecIfil = nullptr;
    TEdit* EdtFecFfil = nullptr;
    void AdicionarFiltros();
    // Shows the two date edits (today) and the apply button on PnlFecFilt.
    void SpFiltroFechaClick(TComponent* Sender);
    // Control keys (7, 8, 9, 13), digits and the date separator pass.
    void EdtFecFiltKeyPress(TComponent* Sender, QChar& Key);
    // "Formato de Fecha no Válido" (the edit keeps the focus).
    void EdtFecFiltExit(TComponent* Sender);
    // Reopens the master dataset on the audit dates from the start date to
    // the end date, the whole end day included; the base query's own
    // parameters keep their values.
    void SpFecFiltrClick(TComponent* Sender);

    // ---- views, grid column menu, cut, query by example, notes (UgnnormaVistas.cpp) ----
    // Form view (ScBFrm) or table view (the grid).
    void SpeedButton1Click(TComponent* Sender);
    void DBGFrmDblClick(TComponent* Sender);
    void Tabla1Click(TComponent* Sender);
    // The grid's popup gets a separator and one item per column (titles in
    // sorted order); an item selects its column.
    void GenerarListaCamposGrilla();
    void SetupColumnaGrilla(TComponent* Sender);
    // Copies the record, empties its fields (the master dataset in edit) and
    // cuts the selection of the active edit to the clipboard.
    void SpbCortarClick(TComponent* Sender);
    void DBQbe1Click(TComponent* Sender);
    void QBE1Click(TComponent* Sender);
    void NotasOstrakClick(TComponent* Sender);

    // ---- group delete and update, general log, text export, column sum (UgnnormaGrupo.cpp) ----
    void LogRegistro1Click(TComponent* Sender);
    void LogGeneral1Click(TComponent* Sender);
    void LogRegistro2Click(TComponent* Sender);
    void LogGeneral2Click(TComponent* Sender);
    // The delete statement of the selection, cut from the master command
    // text with the shared clause scanner. Raises for a join whose master
    // dataset marks no key field (it would delete every row of the table).
    virtual void GenerarSqlBorrado(TStringList* pStSql);
    // Its two forms: one table (DELETE, the table, the condition without the
    // alias) and a join (the main table's rows tied by the key fields).
    void GenerarSqlBorradoTabla(const ClausulasSQL::TPartesSQL& partes, TStringList* pStSql);
    void GenerarSqlBorradoUnion(TClientDataSet* cds, const QString& principal, const ClausulasSQL::TPartesSQL& partes,
                                TStringList* pStSql);
    // Writes the general-log row of a group statement (server clock) and
    // gives its key (LOG_CONT); raises when the row cannot be stored.
    qint64 GenerarLog(const QString& pStSentencia, const QString& pStTipo);
    // Removes a general-log row again by its key (the statement failed).
    void QuitarLog(qint64 pInLlave);
    void Texto1Click(TComponent* Sender);
    void MnuIExportXMLClick(TComponent* Sender);
    // 1: tab-separated text (UTF-8, CR LF, no title line); 2: XML packet.
    void ExportarCDS(int pInTipo, const QString& pStArchivo);
    bool pGFiltrarCopia(TField* pField);
    void SumatoriaColumna(TComponent* Sender);
    void TrimAppMemorySize();

    // ---- Excel and Access exports (UgnnormaExportar.cpp) ----
    // Excel: the master dataset, or a registered detail dataset
    // (gExportarConDetalle) narrowed by the master's condition, through the
    // field chooser; with a descendant's own SELECT head (gStSqlExcel) the
    // export runs on CdsTmpExpExcel with the level-name fields. The master
    // dataset ends closed on every path (also when cancelled or failed) and
    // gStSqlExcel keeps its value.
    void SpBExcelClick(TComponent* Sender);
    void spAccessExportClick(TComponent* Sender);
    // The level names of CdsTmpExpExcel's row (DtmGnArbol's CalcNomNiveles).
    void ExpExcelOnCalcFields(TDataSet* DataSet);
    // Connects the two export buttons (called by the constructor).
    void ConectarExportaciones();
    // The steps of the Excel export, each its own so that a form of another
    // kind can word one differently.
    // The dataset to export: the master, or the registered detail the user
    // picks (prepared by PrepararDetalleExcel); false when the user cancels.
    virtual bool ElegirDatasetExcel(TDataSet*& pDataset);
    // The detail's statement with the master's condition and order, its
    // parameters those of the master by name; opened.
    virtual void PrepararDetalleExcel(TZDatasetToExportItem* pItem);
    // Every detail parameter the master also has takes its type and value.
    virtual void ParametrosDetalleExcel(TClientDataSet* pDetalle, TClientDataSet* pMaestro);
    // The export on the descendant's own head: structure (ExcelCabezaPropiaEstructura),
    // data (ExcelCabezaPropiaAbrir), then the chooser (ExcelCabezaPropiaExportar).
    void ExportarExcelCabezaPropia(TDataSet* pDataset);
    // CdsTmpExpExcel opened on the head with a false condition: raises for a
    // binary field or a field the export dataset lacks; makes the persistent
    // and the level-name fields.
    virtual void ExcelCabezaPropiaEstructura(TDataSet* pDataset, const QString& pStWhere, const QString& pStOrder);
    // CdsTmpExpExcel opened on the head with the real condition; raises when
    // it reads no record.
    virtual void ExcelCabezaPropiaAbrir(const QString& pStWhere, const QString& pStOrder);
    virtual void ExcelCabezaPropiaExportar();
    // The company whose level names a row takes: the row's COD_EMPR.
    virtual qint16 EmpresaNivelesExcel(TDataSet* DataSet);
    // The currency symbol of the export: the company's.
    virtual QString MonedaExcel();
    // Where and order of a statement as its own clauses stand (the shared
    // clause scanner): "WHERE ..." up to ORDER BY, and "ORDER BY ..." to the end.
    static void CondicionYOrden(const QString& pStSql, QString& pStWhere, QString& pStOrder);

    // The master dataset: DBQbe1's (hooks, count) and dtsFrm's (the rest).
    TDataSet* DatasetQbe() const;
    TDataSet* DatasetFrm() const;
    // The engine panel's colour, the InfoBde caption and the menu bar.
    QMenuBar* MenuBar() const;

    // ---- tool menus: reports, charts, Word merges, mail, help, grid colours ----
    // "Herramientas" after start-up: Correo, -, Reportes, Graficas, Word, -
    // (the event rules hang below it), Sumatoria Columna, Calculadora.
    TMenuItem *MnuHCorreo = nullptr, *MnuHReportes = nullptr, *MnuHGraficas = nullptr, *MnuHWord = nullptr,
              *MnuHReglas = nullptr, *MnuHSumatoria = nullptr, *MnuHCalculadora = nullptr;
    TMenuItem *MnuXExcel = nullptr, *MnuXAccess = nullptr;
    // The grid's popup: colour items.
    TMenuItem *ColorFoco1 = nullptr, *DesactivarColores1 = nullptr, *ColoresDefault1 = nullptr,
              *ColorFilaA1 = nullptr, *ColorFilaB1 = nullptr;
    void AnadirHerramientas();
    void AdicionarImagenes();
    void AsignarIconos();
    // The first query-by-example click: builds the per-program entries and
    // the event rules once (Bandera), as DBQbe1's click asks for it.
    void HerramientasPrimeraConsulta();
    void AsignarReportesDinamicos();
    void AsignarGraficasDinamicas();
    void AsignarCombinacionWord();
    void AsignarReglasEvento();
    // The record number of a per-program entry ("&12 Nombre" gives 12);
    // EConvertError when the caption gives no number.
    static int BuscarRmtHerramienta(const QString& pStCaption);
    void EventoClickReportes(TComponent* Sender);
    void GenerarReportes1Click(TComponent* Sender);
    void VtAsignarRptPreview(const QList<TComponent*>& pComponentes);
    void VtAsignarRptPreview();
    void VtRptPreview(TComponent* Sender);
    void SpdBttnReportesClick(TComponent* Sender);
    void ClickReporteDinamico(TComponent* Sender);
    void EliminarReportesDinamicos1Click(TComponent* Sender);
    void EditarReporteDinamicos1Click(TComponent* Sender);
    void SpdBttnGraphClick(TComponent* Sender);
    void ClickGraficaDinamica(TComponent* Sender);
    void EditarGraficaDinamicaClick(TComponent* Sender);
    void Eliminar2Click(TComponent* Sender);
    void SpBAyudaClick(TComponent* Sender);
    void ClickCombinacionWord(TComponent* Sender);
    void EliminarCombinacionWord1Click(TComponent* Sender);
    void EditarCombinacionWord1Click(TComponent* Sender);
    void SpdBttnCorreoClick(TComponent* Sender);
    void Correo2Click(TComponent* Sender);
    void MnuIGnPlexfClick(TComponent* Sender);
    virtual void Ayuda1Click(TComponent* Sender);
    void zzz1Click(TComponent* Sender);
    void ImgOstrakClick(TComponent* Sender);
    void AcercadeOstrak1Click(TComponent* Sender);
    void EstablecerColoresGrilla();
    void CustomColor(TComponent* Sender);
    void ColorFoco1Click(TComponent* Sender) { CustomColor(Sender); }
    void ColorFilaA1Click(TComponent* Sender) { CustomColor(Sender); }
    void ColorFilaB1Click(TComponent* Sender) { CustomColor(Sender); }
    void DesactivarColores1Click(TComponent* Sender);
    void ColoresDefault1Click(TComponent* Sender);
    void GuardarColoresGrilla();
    void ObjectMouseEnter(TComponent* Sender);
    void ObjectMouseLeave(TComponent* Sender);
    void MostrarHint(TComponent* Sender);
    void KillHint();
    // The text PD shows when no control has a hint.
    static QString TextoBannerHint();
    void AdicionarReglaEventoClick(TComponent*) {}
    void EditarReglaEventoClick(TComponent*) {}
    void EliminarReglaEventoClick(TComponent*) {}
    void ClickReglaEvento(TComponent*) {}

    // ---- the form without company (UGNNRMSE.h) ----
    // True for TfrmMaestroSinEmpresa: the one company the host hands over
    // (application tag), no chooser, no AsignaEmpresa, no program variables;
    // the shared code switches on it where that form differs.
    bool SinEmpresa() const { return m_sinEmpresa; }

protected:
    // Trace mode from the login (output element 15).
    bool gBoTraza = false;
    // Set by TfrmMaestroSinEmpresa's constructor, never changed after.
    bool m_sinEmpresa = false;
    // The form without company: the rights refusal ends the start-up.
    bool m_rechazado = false;

    // The company condition the filters (saved filters, audit-date filter)
    // add for the main table's alias, with pStValor as the company (the
    // application's tag, or a parameter): "A.COD_EMPR = 3". Empty for all
    // companies (tag 0). A form without company returns empty: its filters
    // then continue the screen's own query.
    virtual QString CondicionEmpresaFiltro(const QString& pStAlias, const QString& pStValor) const;
    // The statement of a filter over gStSqlOrig: its head, the company
    // condition with pStValorEmpresa, pStCondiciones (without WHERE, joined
    // with AND; may be empty) and the order (the screen's own when empty).
    QString SentenciaSobreBase(const QString& pStAlias, const QString& pStValorEmpresa,
                               const QString& pStCondiciones, QString pStOrden) const;

private:
    QVariant GetCasCont() const { return FCasCont; }
    void SetCasContImpl(const QVariant&) {}
    void ConstruirMenu();
    void ConstruirControles();
    void InstalarHooks();
    void LeerVariablesPrograma();
    void ReiniciarCursor();
    void RegistrarCursorAyuda();
    void EnlazarHintsNavegador();
    TMakerWindow Ventana() const;

    // ---- tool menus (private part) ----
    void ConstruirPopupGrilla();
    void InstalarHooksReportes();
    TMenuItem* NuevoItemHerramienta(TMenuItem* pPadre, const QString& pStCaption, TNotifyEvent pEvento);
    void LlenarSubmenu(TMenuItem* pItem, const QString& pStSql, const QString& pStParametro,
                       const QString& pStNumero, const QString& pStNombre, TNotifyEvent pInsertar,
                       TNotifyEvent pEliminar, TNotifyEvent pEditar, TNotifyEvent pEntrada);
    void PrepararReporteDinamico(TFrmUDRepor* pForma, TBookmark& pMarca);
    void TerminarReporteDinamico(TBookmark& pMarca);
    TFrmCrearWord* CrearFormaWord();
    void LlenarListaWord(TZsListCodigo* pLista, SClientDataSet* pCdsCWord);
    bool m_hooksReportesInstalados = false;
    QObject* m_filtroHints = nullptr;
    QVariant FCasCont;
    HMODULE gHChartLib = 0, gHMailLib = 0, gHErrorLib = 0, gHReportLib = 0, gHUpdateLib = 0;
    QString gStSvrVersion;
    QString gStSvrDate;
    bool m_hooksInstalados = false;
    bool m_logInstalado = false;
    bool m_qbeInicializado = false;
    int m_maxHeight = 0;
    int m_maxWidth = 0;
};

// ---- the export of MasterComp ----
// PFormCreate (also under its unit-qualified name Ugnnorma_PFormCreate): the
// host's window handle becomes the application's handle, then the master
// form is created owned by the application and shown, which runs its
// start-up, and it is stored in Ugnnorma::frmFormaMaestro. A bare form (no
// descendant dataset) starts like any other. Nothing raises out of the
// export: a failure goes to the application's exception handler (the form's
// AppException once the start-up installed it), as a show event's would.
extern "C" {
void PFormCreate(std::uint32_t Handle);
void Ugnnorma_PFormCreate(std::uint32_t Handle);
}
