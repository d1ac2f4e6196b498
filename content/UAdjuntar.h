#pragma once
// TFrmAdjuntar: the attachments window of one record ("Archivos adjuntos").
// The attachment button fills its public fields (company, program, table and
// key text of the record, user, rights), calls GetSQLAdjuntos and shows it
// modally; afterwards it reads Adjuntos (the record has attachments).
//
// Storage is fixed at opening from the company's attachment parameters
// (GN_PAOST through DtsPAGnPaost): USA_BASD "S" keeps each file in a
// file-content row (DtsPGnAdjFile, letter "A"), else USA_RFTP "S" on the
// company's FTP server in FTP_RUTA (letter "F"), else in the shared folder
// ARC_PHAT (letter "D"). The list lives in the header (GN_RADJU) and rows
// (GN_ADJUN) of the record; a file on FTP or in the folder is stored under
// <program>_<company>_<RAD_CONT>_<ADJ_CONT>, numbers the server assigns.
//
// What holds whatever fails:
// - a row never stays without its file: the file is stored right after the
//   row's post, and a failed store deletes the row again (error box);
// - a download writes a temporary file in the target folder and replaces
//   the target only when complete, so a failed one leaves it as it was;
// - ADJ_NOMB comes from the database: only its base name forms a local
//   path, and a name with nothing left is refused;
// - the FTP password is unscrambled only to log in, never shown or logged.
//
// Service mode (the company has a document storage service, a GN_WEBSE row
// of TIP_SERV "M", and the attached dataset has ADJ_GUID): the list and the
// files live in the service under the record's GUID; the window keeps the
// list in a fresh read-only in-memory dataset per refresh (a failed refresh
// keeps the previous one), adds a file with a document type chosen on the
// "Tipos de Documentos" tab, and downloads, opens and deletes through the
// service (one client per action). Rows that came through an integration
// interface (UPL_INTF "S") are neither downloaded nor opened. A failed
// download writes nothing; a failed upload or delete shows the service's
// reason in an error box.
//
// Every message box is titled with the application title unless a caption
// is named; raised errors reach the caller (the button's click handler).

#include <QString>

#include <memory>

#include "platform/ui/Forms.h"

class SClientDataSet;
class TButton;
class TClientDataSet;
class TCustomRemoteServer;
class TDataSet;
class TDataSource;
class TDBGrid;
class TFtpSession;
namespace MTOMClientLibrary {
class TMTOMDBStoreNativeObject;
}
class TLabel;
class TOpenDialog;
class TPageControl;
class TSaveDialog;
class TStatusBar;
class TTabSheet;

class TFrmAdjuntar : public TForm {
    Q_OBJECT
public:
    TFrmAdjuntar(TComponent* AOwner, TCustomRemoteServer* pSrvDcom);
    ~TFrmAdjuntar() override;

    // Fields the attachment button fills before showing the window.
    int emp_codi = 0;
    int tip_docu = 0;
    QString rad_tabl;
    QString aud_usua;
    QString nom_arch;  // stored name of the row at hand (computed)
    QString rad_llav;
    QString pro_codi;
    QString TipoUsuario;
    QString user;
    QString PassWord;
    QString Alias;
    int FInsert = 0;
    int FUpdate = 0;
    int FDelete = 0;
    bool FModAdjuntos = false;
    int FTipoAlmacen = 0;
    QString DatabaseOrigen;
    int FMaximoArchivos = 0;
    QString FLlave;
    bool FNullValKeys = false;
    QString FDataSetName;

    QString URLService() const { return FURLService; }
    void SetURLService(const QString& v) { FURLService = v; }
    bool UseMTOM() const { return FUseMTOM; }
    void SetUseMTOM(bool v) { FUseMTOM = v; }
    bool UseGUID() const { return FUseGUID; }
    void SetUseGUID(bool v) { FUseGUID = v; }
    QString GUID() const { return FGUID; }
    void SetGUID(const QString& v) { FGUID = v; }
    bool Adjuntos() const { return gBoAdjuntos; }
    // Storage letter of new rows ("A", "F", "D"), set at opening.
    QString AdjTipo() const { return gStAdjTipo; }

    void GetSQLAdjuntos(bool pBoExisteGUID);
    void GetSQLAdjuntos(bool pBoExisteGUID, bool pBoInvocarService);
    // Deletes the header, the rows and the rows' file contents of the record.
    void BorrarTodo();

    // Handlers of the layout.
    void FormCreate(TComponent* Sender);
    void FormShow(TComponent* Sender);
    void FormCloseQuery(TComponent* Sender, bool& CanClose);
    void btnAdicionarClick(TComponent* Sender);
    void btnDescargarClick(TComponent* Sender);
    void btnDescargarTodoClick(TComponent* Sender);
    void btnAbrirClick(TComponent* Sender);
    void btnEliminarClick(TComponent* Sender);
    void btnEliminarTodoClick(TComponent* Sender);
    void BtnCerrarClick(TComponent* Sender);
    void DtsGnAdjunStateChange(TComponent* Sender);
    void QryGnRadjuNewRecord(TDataSet* DataSet);
    void QryGnRadjuBeforeEdit(TDataSet* DataSet);
    void QryGnRadjuBeforePost(TDataSet* DataSet);
    void QryGnAdjunNewRecord(TDataSet* DataSet);
    void QryGnAdjunBeforeInsert(TDataSet* DataSet);
    void QryGnAdjunBeforeEdit(TDataSet* DataSet);
    void QryGnAdjunBeforePost(TDataSet* DataSet);
    void QryGnAdjunAfterScroll(TDataSet* DataSet);

    // Service mode.
    void BitBtnAddNativeStorageClick(TComponent* Sender);
    void BtBtnCancelStorageClick(TComponent* Sender);
    void DBGrdTipDocuDblClick(TComponent* Sender);
    void AfterScrollFCDSClone(TDataSet* DataSet);
    // The in-memory list of the last successful refresh; null before one.
    TClientDataSet* ListaServicio() const { return FCDSClone; }
    bool ServiceMode() const { return FUseMTOM && FUseGUID; }

    // Datasets.
    SClientDataSet* QryGnRadju = nullptr;
    SClientDataSet* QryGnAdjun = nullptr;
    SClientDataSet* QryAdjFile = nullptr;
    SClientDataSet* QryGnPaost = nullptr;
    SClientDataSet* SClntDtStGnWebse = nullptr;
    SClientDataSet* SClntDtStBiDocum = nullptr;
    SClientDataSet* QryTemporal = nullptr;
    TDataSource* DtsGnRadju = nullptr;
    TDataSource* DtsGnAdjun = nullptr;
    TDataSource* DtsBiDocum = nullptr;

    // Layout.
    TStatusBar* SttBOnlineService = nullptr;
    TPageControl* PgCtrlAdjuntos = nullptr;
    TTabSheet* TbShtAdjuntos = nullptr;
    TTabSheet* TbShtDocumentos = nullptr;
    TDBGrid* DBGrdAdjuntos = nullptr;
    TButton* btnAdicionar = nullptr;
    TButton* btnDescargar = nullptr;
    TButton* btnDescargarTodo = nullptr;
    TButton* btnAbrir = nullptr;
    TButton* btnEliminar = nullptr;
    TButton* btnEliminarTodo = nullptr;
    TButton* BtnCerrar = nullptr;
    TLabel* LblTipDocu = nullptr;
    TDBGrid* DBGrdTipDocu = nullptr;
    TButton* BitBtnAddNativeStorage = nullptr;
    TButton* BtBtnCancelStorage = nullptr;
    TOpenDialog* AbrirArchivo = nullptr;
    TSaveDialog* SalvarArchivo = nullptr;

private:
    void GetMtomServicesSettings();
    void ActivateButtons();
    void ValidarPermisos();
    void ValidaPeso(const QString& archivo);
    void NombreArchivo();
    void ConectarFTP();
    void DescargarArchivo(const QString& destino);
    void BorrarArchivo();
    void ProcesarDescargaTotalDCOM();
    void ElegirAlmacen();
    void AbrirListas();
    // "Eliminar" on the current row; false when the user answered No.
    bool EliminarActual();
    void GuardarArchivo(const QString& origen);
    void AbrirAdjFile(const QVariant& radCont, const QVariant& adjCont);
    QString Carpeta() const;
    // The dataset the list grid shows: the service list or QryGnAdjun.
    TDataSet* Lista() const;

    // True when the service answered code 0.
    bool IsServiceOnline();
    void ViewListOfFilesFromStorage();
    void VerifyFilesOnStorage();
    void DownloadFileFromStorage();
    void InternalTaskDownload(const QString& destino);
    void InternalTaskDelete();
    void InternalTaskDeleteAll();
    void InternalTaskDrop(bool todos);
    void ProcesarDescargaTotalMTOM();
    void NuevoCliente();
    void LiberarCliente();

    QString FURLService;
    QString FURLHTTPRIO;
    bool FUseMTOM = false;
    bool FUseGUID = false;
    bool FUseHTTPRIO = false;
    QString FGUID;
    bool FBoGestorExterno = false;
    bool gBoAdjuntos = false;
    QString gStAdjTipo;
    bool InsertarDet = false;
    std::unique_ptr<TFtpSession> FTP;
    TClientDataSet* FCDSClone = nullptr;
    std::unique_ptr<MTOMClientLibrary::TMTOMDBStoreNativeObject> FMTOMDBStoreNativeObject;
};

extern TFrmAdjuntar* FrmAdjuntar;

// The base name of an attachment name kept in the database ("a\b/c.pdf"
// gives "c.pdf"); raises for a name with nothing left ("", ".", "..", a
// bare folder).
QString AdjNombreLocal(const QString& adjNomb);

// Registers DtsPGnRadju, DtsPGnAdjun, DtsPGnAdjFile and DtsPAGnPaost with
// every local application server created afterwards; linking this unit
// registers them at start-up already. Calling it again changes nothing.
void RegisterAdjuntarProviders();
