#pragma once
// TfrmFormaProcesos: the ancestor of every batch-process screen. A
// descendant puts its parameter controls in the scroll box ScBFrm, links its
// query to the data source DtsFrm and to the selection button ZSDBQbe1, and
// runs its process from BitBtnAcepta; the ancestor gives that button no
// handler, no progress logic and no thread.
//
// The layout is built in code by the constructor (738 x 470, no border,
// Arial 8): the menu bar MnMnuPrincipal ("E&xportar Datos" with "&Texto",
// "&Parámetros" with "Plex&Flags", and a third top-level item without caption
// of its own that the start-up fills with the engine and database), the top
// band GridPanel1 (PnlMenu with the notes button, PnlOstrak 185 pixels wide
// with the logo), Panel2 with the scroll box ScBFrm (the accept/cancel panel
// PnlOkCancel kept centred, the progress band Panel3), and the status row
// PnlStatus (PD hint, pnlEmpresa, pnlUsuario, pnlPrograma, PnlMotor).
// PBJustOne1 is made while the form is loading: a third copy of the
// application ends there (controls/PBJustOne.h).
//
// OnShow runs the start-up (FormCreate; tests call it as a method): the
// hand-over values (the globals of namespace UGNPSE50), the exception
// handler, the connection, ProgramLogin, the session hand-off from the
// suite's menu, the user check, the rights of the permission string, the
// connection handed to lookups and notes, the engine text, the date format,
// the selection button (the query opened empty, or on the hyperlink
// condition the host gave), the menu item "Administrador de Tareas", the
// notes glyph, the thread count and the translation.
//
// Rights: the process form reads the second flag after the user-type letter
// (the execute flag). Type "C" needs it present and takes its value, "D"
// executes, "A" (auditor) does not execute; a user who is refused gets "El
// Usuario No Tiene Permiso Para Acceder Al Programa" and the application is
// asked to terminate, while the rest of the start-up still runs. Without
// the execute flag the selection button is disabled; BitBtnAcepta stays
// enabled and a descendant reads gStParPerIns or gBoUsuaAudi itself.
//
// Document numbers (GN_DOCUM, GN_CONSE, GN_PERCO) through CdsTemporal:
// Leer_Consecutivo reads a document's number for the period of a date (-1
// no document or failure, 0 not numbered on line, -3 no counter or no row
// for the period, -2 the period is used up), Actualizar_Consecutivo advances
// it (false when nothing advanced), and Tomar_Consecutivo does both in one
// server statement, so two users never draw the same number. Every value is
// bound as a parameter; a period row with MAX_CONS 0 has no limit.
//
// Exceptions that reach the application while this form holds its handler
// go to ErrorLib with their kind letter ("R", "D", "C", "X", "G"); closing
// calls ActualizarSalidas and ignores what it raises.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>

#include "ancestors/MakerLibraries.h"
#include "formsvc/UCliAncestro.h"
#include "platform/core/DateUtils.h"
#include "platform/ui/Controls.h"

class QObject;
class SClientDataSet;
class SDCOMConnection;
class TApplicationEvents;
class TBitBtn;
class TClientDataSet;
class TComponent;
class TControl;
class TDataSource;
class TDBText;
class TField;
class TImage;
class TMainMenu;
class TMenuItem;
class TPanel;
class TPBJustOne;
class TSaveDialog;
class TScrollBox;
class TStringList;
class TZNotas;
class TZSDBQbe;
class TfrmFormaProcesos;

// The progress bar of the process band: Position between Min and Max
// (0..100 by default), kept within the range.
class TProgressBar : public TWinControl {
    Q_OBJECT
public:
    explicit TProgressBar(TComponent* AOwner);
    ~TProgressBar() override;

    int Min() const { return m_min; }
    int Max() const { return m_max; }
    // Sets both ends; a Max below Min becomes Min.
    void SetRange(int min, int max);
    int Position() const { return m_position; }
    void SetPosition(int position);
    void StepBy(int step) { SetPosition(m_position + step); }

private:
    void MostrarBarra();

    int m_min = 0;
    int m_max = 100;
    int m_position = 0;
};

// The unit's globals: the host's hand-over values and what the start-up
// leaves for the descendant.
namespace UGNPSE50 {

extern TfrmFormaProcesos* frmFormaProcesos;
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
// Set by the start-up.
extern QString gStDriver;
extern QString gStCodiUsua;
extern QString gStCodiUsuaSys;
extern QString gStPassUsua;
extern QString gStCodiEmpr;
extern QString gStCodiEmprOrg;
// 1-based position of the user-type letter in gStParEmp.
extern std::int16_t gSmPosTipUs;
extern bool gBoUsuaAudi;
extern QString gStTipoUsuario;
extern QString gStParPerMod;
extern QString gStParPerIns;
extern QString gStParPerBor;
extern QString gStParPerCon;
extern QString gStParPerRep;
extern int gInSessionID;
extern QString gStSqlOrig;
extern QString gStSrvDB;
extern QString gStNomDB;
extern QString gStDirIP;
// For the host and the descendants; gBoParametro opens the screen's query
// on gStParHpv once.
extern std::uint8_t gByParametro;
extern bool gBoParametro;
extern bool gBoHipervinculo;
extern TStringList* gSlParams;
extern QStringList gArStPlexFlag;
extern QString a[200];
extern bool lBoClick;

// Clears every global above, for tests and a new host run.
void ResetGlobals();

// The text export's choice of fields: no calculated or lookup field; the
// audit columns ACT_USUA, ACT_HORA and ACT_ESTA (any letter case) only for
// an auditor.
bool FiltrarCampoCopia(const TField* pFdCampo, bool pBoAuditor);
// The text export: one line per record, the values of the chosen fields
// separated by one tab, no title line; the dataset's position and controls
// are given back whatever happens.
void ExportarTextoDataset(TDataSet* pDataset, const QString& pStArchivo, bool pBoAuditor);

// The document numbers, on a client dataset bound to the ad-hoc provider
// "DtsPTemporal" (the form's CdsTemporal). Company and document are 16-bit
// unsigned codes; year and month come from pDtFecha.
int LeerConsecutivo(TClientDataSet& pCds, std::uint16_t pWrEmpresa, std::uint16_t pWrDocumento,
                    TDateTime pDtFecha);
bool ActualizarConsecutivo(TClientDataSet& pCds, std::uint16_t pWrEmpresa, std::uint16_t pWrDocumento,
                           TDateTime pDtFecha);
int TomarConsecutivo(TClientDataSet& pCds, std::uint16_t pWrEmpresa, std::uint16_t pWrDocumento,
                     TDateTime pDtFecha);

}  // namespace UGNPSE50

class TfrmFormaProcesos : public TFrmCliAncestro {
    Q_OBJECT
public:
    // conexion, when given, becomes DComCnction (owned by the form); else
    // the form makes its own SDCOMConnection.
    explicit TfrmFormaProcesos(TComponent* AOwner, SDCOMConnection* conexion = nullptr);
    ~TfrmFormaProcesos() override;

    // ---- components ----
    TMainMenu* MnMnuPrincipal = nullptr;
    TMenuItem *ExportarDatos1 = nullptr, *Texto1 = nullptr, *MnuParametros = nullptr, *MnuIGnPlexf = nullptr,
              *Vacio01 = nullptr;
    TPanel* GridPanel1 = nullptr;
    TPanel* PnlMenu = nullptr;
    TZNotas* NotasOstrak = nullptr;
    TPanel* PnlOstrak = nullptr;
    TImage* ImgOstrak = nullptr;
    TPanel* Panel2 = nullptr;
    TScrollBox* ScBFrm = nullptr;
    TPanel* PnlOkCancel = nullptr;
    TZSDBQbe* ZSDBQbe1 = nullptr;
    TBitBtn* BitBtnAcepta = nullptr;
    TBitBtn* BitBtnCancela = nullptr;
    TBitBtn* BitBtnAyuda = nullptr;
    TPanel* Panel3 = nullptr;
    TProgressBar* ProgressBar1 = nullptr;
    TPanel* PnlStatus = nullptr;
    TPanel *PD = nullptr, *pnlEmpresa = nullptr, *pnlUsuario = nullptr, *pnlPrograma = nullptr,
           *PnlMotor = nullptr;
    TDBText* dbtEmpresa = nullptr;
    TPBJustOne* PBJustOne1 = nullptr;
    SDCOMConnection* DComCnction = nullptr;
    SClientDataSet* CdsTemporal = nullptr;
    TDataSource* DtsFrm = nullptr;
    TApplicationEvents* ApplicationEvents = nullptr;
    TSaveDialog* Exportar = nullptr;

    // ---- fields ----
    TMakerWindow gHandleTareas = 0;
    std::uint32_t gWrTamano = 0;
    const wchar_t* gStMachine = nullptr;
    QString gStMaquina;
    std::int16_t gSmCantHilos = 1;

    bool TrazaActiva() const { return gBoTraza; }
    QString SvrVersion() const { return gStSvrVersion; }
    QString SvrDate() const { return gStSvrDate; }
    // The idle text of the hint panel PD.
    static QString TextoAyudaInactiva();

    // ---- events ----
    void GnPse50FormCreate(TComponent* Sender);
    void FormCreate(TComponent* Sender);
    void FormClose(TComponent* Sender, TCloseAction& Action);
    void FormDestroy(TComponent* Sender);
    // Key is the character typed; a consumed Tab becomes 0.
    void FormKeyPress(TComponent* Sender, QChar& Key, bool pBoShift = false);
    void FormResize(TComponent* Sender);
    void BitBtnCancelaClick(TComponent* Sender);
    void ImgOstrakClick(TComponent* Sender);
    void NotasOstrakClick(TComponent* Sender);
    void Texto1Click(TComponent* Sender);
    void ApplicationEventsModalBegin(TComponent* Sender);
    void ApplicationEventsModalEnd(TComponent* Sender);
    void ObjectMouseEnter(TComponent* Sender);
    void ObjectMouseLeave(TComponent* Sender);
    void AppException(QObject* Sender, const Exception& E);

    // ---- operations ----
    int ExecRemoteFunction(const QString& FunctionName, const QVariant& pDataIn, QVariant& pDataOut,
                           QString& pStError);
    void ExportarCDS(std::int16_t pSmOpcion, const QString& pStArchivo);
    bool pGFiltrarCopia(const TField* pFdCampo) const;
    bool VerificarUsuario(const QString& pStResultado, bool pBoResultado, bool PBoCambioClave);
    void PgnVerificarPermisos();
    void PEjePerm(const QString& pStPerIns);
    void pLeerParametros();
    void SetupEventosForma();
    void SetupControlesFoma();
    void SetupQBE();
    void FormatoFechaQBE(const QString& pStDateFormat);
    void ActualizarBitMapNota();
    void AsignarIconos();
    void AsignarServidor();
    void BuscarMaquina();
    void InformacionBDE(const QString& pStMotor, const QString& pStBase, const QString& pStServidor);
    void IniciarIdioma();
    void EstablecerLogoCompania();
    void CambiarAltura(int Alto);
    void CambiarTamano(int Alto, int Ancho);
    void VtAsignarRptPreview(const QList<TComponent*>& components);
    void VtRptPreview(TComponent* Sender);
    void MostrarAdmonTareas(TComponent* Sender);
    void MostrarAyuda(TComponent* Sender);
    void MostrarHint(TComponent* Sender);
    void KillHint();
    // A new list the caller frees.
    TStringList* GetLocalIP();
    void SetupDepuracionSQL();
    bool AbrirRegistroPrograma(const QString& pStPrograma);
    void BorrarRegistroPrograma(const QString& pStPrograma);

    // ---- document numbering ----
    int Leer_Consecutivo(std::uint16_t Empresa, std::uint16_t Documento, TDateTime Fecha);
    bool Actualizar_Consecutivo(std::uint16_t Empresa, std::uint16_t Documento, TDateTime Fecha);
    int Tomar_Consecutivo(std::uint16_t Empresa, std::uint16_t Documento, TDateTime Fecha);

    // What the form recorded, for the host and tests.
    int MaxHeight() const { return m_maxHeight; }
    int MaxWidth() const { return m_maxWidth; }
    // MostrarAdmonTareas: the requests made and those that reached a window
    // of this process.
    int SolicitudesTareas() const { return m_solicitudesTareas; }
    int TareasActivadas() const { return m_tareasActivadas; }
    // The engine item (Vacio01) as the menu bar shows it.
    QString TextoMenuMotor() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Trace mode from the login (output element 15).
    bool gBoTraza = false;

private:
    void ConstruirMenu();
    void ConstruirControles();
    void Acomodar();
    void EventosRaton(TControl* control);
    TMakerWindow Ventana() const;

    QString gStSvrVersion;
    QString gStSvrDate;
    HMODULE gHSundryLib = 0;
    HMODULE gHErrorLib = 0;
    int m_maxHeight = 0;
    int m_maxWidth = 0;
    int m_solicitudesTareas = 0;
    int m_tareasActivadas = 0;
    bool m_qbeInicializado = false;
};
