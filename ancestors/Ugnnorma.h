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

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>

#include "ancestors/MakerLibraries.h"
#include "formsvc/GnSesion.h"
#include "formsvc/UCliAncestro.h"
#include "formsvc/UGnUpdate.h"
#include "platform/core/Classes.h"
#include "platform/core/DateUtils.h"
#include "platform/db/DB.h"
#include "platform/dbctrls/DBNavigator.h"

class QMenuBar;
class SClientDataSet;
class SDCOMConnection;
class TAdjButton;
class TApplicationEvents;
class TColorDialog;
class TDataSource;
class TDBEdit;
class TDBRadioGroup;
class TDBText;
class TImage;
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
    void InsertarItemTareas() {}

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
    int MaxHeight() const { return m_maxHeight; }
    int MaxWidth() const { return m_maxWidth; }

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
    void Ayuda1Click(TComponent* Sender);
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

protected:
    // Trace mode from the login (output element 15).
    bool gBoTraza = false;

private:
    QVariant GetCasCont() const { return FCasCont; }
    void SetCasContImpl(const QVariant&) {}
    void ConstruirMenu();
    void ConstruirControles();
    void InstalarHooks();
    void LeerVariablesPrograma();
    void ReiniciarCursor();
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
