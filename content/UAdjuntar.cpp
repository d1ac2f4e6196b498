/*
 * Lists, adds, downloads, opens and deletes the files attached to one record of another screen, on
 * one of two paths that ServiceMode() selects. On the local path a GN_RADJU row stands for the
 * record, GN_ADJUN rows for its attachments, and each row's ADJ_TIPO tells whether the content is
 * in GN_ADJFI, in a folder or on an FTP server. On the service path the files live in a remote
 * document service, and FCDSClone is a read-only list rebuilt from its XML answer after an upload
 * or a delete. The caller sets the record's identity and rights and calls GetSQLAdjuntos before
 * the window is shown, because AbrirListas fills the parameters of the command built there.
 * FormShow then reads the settings and loads the list, and gBoAdjuntos holds the answer to whether
 * the record has files.
 */
#include "content/UAdjuntar.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QSaveFile>
#include <QXmlStreamReader>

#include "content/MTOMClientLibrary.h"
#include "content/UGWEncripta.h"
#include "data/USClientDataSet.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/TableProviders.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ShellApi.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/core/WinPaths.h"
#include "platform/db/DB.h"
#include "platform/db/DataSource.h"
#include "platform/db/RemoteServer.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/net/FtpSession.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/ToolWin.h"

// The constructor does not set this pointer. The destructor clears it only when it still points to
// the window being destroyed, so the pointer to another window survives.
TFrmAdjuntar* FrmAdjuntar = nullptr;

// ---- providers ----

void RegisterAdjuntarProviders()
{
    // The provider names must equal those passed to AdjDataset in the constructor, since the name
    // is what ties a dataset to its table. DtsPTemporal, which three datasets use, is not in this
    // list.
    static const struct {
        const char* provider;
        const char* table;
    } adjuntarTablas[] = {
        {"DtsPGnRadju", "GN_RADJU"},
        {"DtsPGnAdjun", "GN_ADJUN"},
        {"DtsPGnAdjFile", "GN_ADJFI"},
        {"DtsPAGnPaost", "GN_PAOST"},
    };
    for (const auto& b : adjuntarTablas) {
        const QString provider = QString::fromLatin1(b.provider);
        const QString table = QString::fromLatin1(b.table);
        // provider and table are captured by value because the server calls this factory after the
        // loop has moved on; references to the loop's locals would dangle by then.
        TOstrakAppServer::RegisterProviderClass(provider, [provider, table](TOstrakAppServer& server) {
            return std::make_shared<TTableProvider>(server.Connection(), provider, table);
        });
    }
}

namespace {

// Initialising this constant runs the registration once at program start; the comma expression
// then supplies the true that it stores.
const bool kAdjuntarProvidersRegistered = (RegisterAdjuntarProviders(), true);

const QString kAdjSelectAdjun = QStringLiteral(
    "SELECT COD_EMPR, RAD_CONT, ADJ_CONT, ADJ_NOMB, ACT_ESTA, ACT_HORA, ADJ_TIPO, ACT_USUA FROM GN_ADJUN "
    "WHERE COD_EMPR = :COD_EMPR AND RAD_CONT = :RAD_CONT ORDER BY ADJ_CONT");
// The content is read apart from the list, one attachment at a time, so filling the grid does not
// fetch the bytes of the files.
const QString kAdjSelectFile = QStringLiteral(
    "SELECT COD_EMPR, RAD_CONT, ADJ_CONT, ADJ_FILE, ACT_HORA, ACT_ESTA, ACT_USUA FROM GN_ADJFI "
    "WHERE COD_EMPR = :COD_EMPR AND RAD_CONT = :RAD_CONT AND ADJ_CONT = :ADJ_CONT");
// The company's storage settings: USA_BASD and USA_RFTP choose the store in ElegirAlmacen, the
// FTP_ columns feed ConectarFTP, ARC_PHAT is the folder and PES_ARCH the size limit in KBytes.
const QString kAdjSelectPaost = QStringLiteral(
    "SELECT COD_EMPR, USA_BASD, USA_RFTP, FTP_HOST, FTP_PUER, FTP_USUA, FTP_PASS, FTP_RUTA, ARC_PHAT, PES_ARCH, "
    "ACT_USUA, ACT_HORA, ACT_ESTA FROM GN_PAOST WHERE COD_EMPR = :PSM_COD_EMPR");
// The first SELECT returns the document types linked to the program. The second returns the
// company's whole list, but its NOT EXISTS repeats the first join and so lets rows through only
// when that join is empty. A program with two linked types gets those two; a program with none
// gets them all.
const QString kAdjTiposDocumento = QStringLiteral(
    " SELECT A.COD_DOCU, A.NOM_DOCU  FROM BI_DOCUM A, BI_DDOPR B  WHERE A.COD_EMPR = B.COD_EMPR    AND "
    "A.COD_DOCU = B.COD_DOCU    AND A.COD_EMPR = :P_COD_EMPR    AND UPPER(B.COD_PROG) = UPPER(:P_COD_PROG)  "
    "UNION  SELECT COD_DOCU, NOM_DOCU  FROM BI_DOCUM  WHERE COD_EMPR = :P_COD_EMPR    AND NOT EXISTS (      "
    "SELECT 1      FROM BI_DOCUM A, BI_DDOPR B      WHERE A.COD_EMPR = B.COD_EMPR        AND A.COD_DOCU = "
    "B.COD_DOCU        AND A.COD_EMPR = :P_COD_EMPR        AND UPPER(B.COD_PROG) = UPPER(:P_COD_PROG)    ) ");
// Name of the folder that ElegirAlmacen creates and removes again to find out whether the user can
// write in the attachments folder.
const char* const kAdjPruebaEscritura = "AdjButton_Prueba_Escritura";

// Creates a control owned by the form, which therefore destroys it, and placed inside parent; the
// bounds count from the parent's corner, not from the window's.
template <class T>
T* AdjCtl(TFrmAdjuntar* form, TWinControl* parent, const char* name, int l, int t, int w, int h)
{
    auto* c = new T(form);
    c->SetName(QString::fromLatin1(name));
    c->SetParent(parent);
    c->SetBounds(l, t, w, h);
    return c;
}

// The dataset belongs to the form and is still without a connection; the constructor gives the
// remote server to all its datasets in one loop at the end.
SClientDataSet* AdjDataset(TFrmAdjuntar* form, const char* name, const char* provider)
{
    auto* ds = new SClientDataSet(form);
    ds->SetName(QString::fromLatin1(name));
    ds->SetProviderName(QString::fromLatin1(provider));
    return ds;
}

void AdjErrorBox(const QString& text)
{
    Application->MessageBox(text, Application->Title(), MB_OK | MB_ICONERROR);
}

void AdjInfoBox(const QString& text)
{
    Application->MessageBox(text, Application->Title(), MB_OK | MB_ICONINFORMATION);
}

// A missing field, a null and a text of blanks all count as empty, so the result of FindField can
// be passed without a check first.
bool AdjVacio(TField* f)
{
    return !f || f->IsNull() || f->AsString().trimmed().isEmpty();
}

// A missing column reads as an empty text, and trimming makes comparisons with one-letter codes
// such as "S" or "U" independent of blank padding in the database.
QString AdjTexto(TDataSet* ds, const char* campo)
{
    TField* f = ds->FindField(QString::fromLatin1(campo));
    return f ? f->AsString().trimmed() : QString();
}

// Writes a file through a temporary one in the target's folder; the target
// is replaced only when the writer finished without error.
void AdjEscribirCompleto(const QString& destino, const std::function<void(QSaveFile&)>& escribir,
                         const QString& error)
{
    QSaveFile out(MapWindowsPath(destino));
    if (!out.open(QIODevice::WriteOnly))
        throw EInOutError(error);
    // If the writer throws, out is destroyed without a commit; QSaveFile then discards the
    // temporary file and a target that already existed keeps its old content.
    escribir(out);
    // commit also fails when an earlier write on the device failed, so an error the writer did not
    // notice still ends in the exception.
    if (!out.commit())
        throw EInOutError(error);
}

// Copies a file in pieces through AdjEscribirCompleto; a source that cannot
// be opened or read, or a short write, raises with the caller's error text.
void AdjCopiarCompleto(const QString& origen, const QString& destino, const QString& error)
{
    QFile fuente(MapWindowsPath(origen));
    // The source is opened before AdjEscribirCompleto starts, so an unreadable source raises
    // before anything is created beside the target.
    if (!fuente.open(QIODevice::ReadOnly))
        throw Exception(error);
    AdjEscribirCompleto(
        destino,
        [&](QSaveFile& out) {
            while (!fuente.atEnd()) {
                // Pieces of 1,048,576 bytes keep memory use flat whatever the file size: a file of
                // 2,500,000 bytes is copied in three reads, the last of 402,848 bytes.
                const QByteArray trozo = fuente.read(1 << 20);
                // An empty piece alone is not taken as a failure; only together with a device
                // error does it stop the copy.
                if (trozo.isEmpty() && fuente.error() != QFileDevice::NoError)
                    throw EInOutError(error);
                // write returns -1 on failure, which also differs from the size of the piece, so
                // this one comparison covers both a failed and a partial write.
                if (out.write(trozo) != trozo.size())
                    throw EInOutError(error);
            }
        },
        error);
}

}  // namespace

// Reduces a stored name to its last part so that it can be appended to a folder: "docs\a.pdf"
// becomes "a.pdf". A name that leaves nothing, "." or ".." raises instead, because appended to a
// folder it would name a directory and not a file. The save dialogs, the bulk download and the
// temporary copies for opening all take their names from here.
QString AdjNombreLocal(const QString& adjNomb)
{
    const QString nombre = ExtractFileName(adjNomb.trimmed()).trimmed();
    if (nombre.isEmpty() || nombre == QLatin1String(".") || nombre == QLatin1String(".."))
        throw Exception(QStringLiteral("El nombre del archivo adjunto \"%1\" no es un nombre de archivo válido.")
                            .arg(adjNomb.trimmed()));
    return nombre;
}

namespace {

// "Descargar Todo" in both storage modes: asks for a folder, then downloads
// every row `incluir` lets through into it, asking before it replaces a file
// (Yes / No / No to all / Yes to all). A failed file does not stop the
// others; the end says whether any failed.
void AdjDescargarTodos(TDataSet* ds, const std::function<bool()>& incluir,
                       const std::function<void(const QString&)>& descargar)
{
    // Cancelling the folder dialog, or getting no folder from it, ends the run without a message;
    // carpeta gets its trailing delimiter because the file names are simply appended to it.
    QString carpeta;
    if (!SelectDirectory(QStringLiteral("Seleccione directorio destino"), QString(), carpeta) ||
        carpeta.isEmpty())
        return;
    carpeta = IncludeTrailingPathDelimiter(carpeta);
    bool fallo = false;
    {
        // The guard lives in this inner block so that it is released before the closing message
        // box appears.
        TScreenCursorGuard reloj;
        ds->First();
        // The bound grid stays still while the loop walks the rows. Each way out of the loop must
        // reach EnableControls, which is why the catch-all below repeats the call before it
        // rethrows.
        ds->DisableControls();
        try {
            // Once the user has answered "Yes to all" this stays true for the rest of the run, and
            // FileExists is no longer asked.
            bool siATodo = false;
            while (!ds->Eof()) {
                if (incluir()) {
                    try {
                        // The name is built inside the inner try, so a row whose ADJ_NOMB is not a
                        // usable file name counts as one failed file and the next row is still
                        // handled.
                        const QString destino = carpeta + AdjNombreLocal(AdjTexto(ds, "ADJ_NOMB"));
                        bool bajar = true;
                        if (!siATodo && FileExists(destino)) {
                            const int r = MessageDlg(QStringLiteral("Ya existe un Archivo con el nombre \"%1\".\r"
                                                                    "¿Desea reemplazar el archivo existente?")
                                                         .arg(destino),
                                                     mtConfirmation, {mbYes, mbNo, mbNoToAll, mbYesToAll});
                            // "No to all" leaves the loop, so the rows after this one are not
                            // downloaded even if no file of that name exists. Files already
                            // written stay, and the run still ends with its normal message.
                            if (r == mrNoToAll)
                                break;
                            if (r == mrYesToAll)
                                siATodo = true;
                            bajar = r != mrNo;
                        }
                        if (bajar)
                            descargar(destino);
                    } catch (const EAbort&) {
                        // EAbort is caught ahead of Exception, its base class, because it means a
                        // deliberate cancel: it must end the whole run and not be counted as a
                        // failed file.
                        throw;
                    } catch (const Exception&) {
                        // The error's own text is dropped here; the user gets a single message
                        // after the last row, whether one file failed or ten.
                        fallo = true;
                    }
                }
                ds->Next();
            }
        } catch (...) {
            ds->EnableControls();
            throw;
        }
        ds->EnableControls();
    }
    ds->First();
    if (fallo)
        AdjErrorBox(QStringLiteral("Se presentaron errores durante la descarga."));
    else
        AdjInfoBox(QStringLiteral("Proceso Terminado."));
}

}  // namespace

// ---- layout ----

TFrmAdjuntar::TFrmAdjuntar(TComponent* AOwner, TCustomRemoteServer* pSrvDcom) : TForm(AOwner)
{
    (void)kAdjuntarProvidersRegistered;
    SetName(QStringLiteral("FrmAdjuntar"));
    SetCaption(QStringLiteral("Archivos adjuntos"));
    QWidget* w = Widget();
    w->setFixedSize(780, 430);
    w->setFont(QFont(QStringLiteral("Arial"), 8));

    // This dataset gets no command here, unlike QryGnAdjun: its text depends on whether the record
    // has a GUID and is built by GetSQLAdjuntos.
    QryGnRadju = AdjDataset(this, "QryGnRadju", "DtsPGnRadju");
    QryGnAdjun = AdjDataset(this, "QryGnAdjun", "DtsPGnAdjun");
    QryGnAdjun->SetCommandText(kAdjSelectAdjun);
    QryAdjFile = AdjDataset(this, "QryAdjFile", "DtsPGnAdjFile");
    QryAdjFile->SetCommandText(kAdjSelectFile);
    // A refused content row comes back as an error of the add, which then
    // removes the row it was for.
    QryAdjFile->OnReconcileError = [this](TClientDataSet* d, EReconcileError& e, TUpdateKind k,
                                          TReconcileAction& a) { QryAdjFile->OstrakReconcileError(d, e, k, a); };
    QryGnPaost = AdjDataset(this, "QryGnPaost", "DtsPAGnPaost");
    QryGnPaost->SetCommandText(kAdjSelectPaost);
    // SClntDtStGnWebse and SClntDtStBiDocum go through the general provider and receive their SQL
    // in GetMtomServicesSettings.
    SClntDtStGnWebse = AdjDataset(this, "SClntDtStGnWebse", "DtsPTemporal");
    SClntDtStBiDocum = AdjDataset(this, "SClntDtStBiDocum", "DtsPTemporal");
    QryTemporal = AdjDataset(this, "QryTemporal", "DtsPTemporal");

    // The rows' fields as the window declares them: the service mode's list
    // copies them.
    {
        const struct {
            const char* name;
            TFieldType type;
            int size;
            const char* label;
        } campos[] = {
            {"COD_EMPR", ftSmallint, 0, "Empresa"},         {"RAD_CONT", ftInteger, 0, "Secuencial"},
            {"ADJ_CONT", ftInteger, 0, "Adjunto"},          {"ADJ_NOMB", ftString, 255, "Nombre Adjunto"},
            {"ACT_ESTA", ftString, 1, "Estado"},            {"ACT_HORA", ftDateTime, 0, "Fecha"},
            {"ADJ_TIPO", ftString, 1, "Tipo Adjunto"},      {"ACT_USUA", ftString, 8, "Usuario"},
        };
        for (const auto& c : campos) {
            // Creating the fields now means they exist before the dataset is ever opened.
            // ViewListOfFilesFromStorage relies on that, because it copies them to build its list
            // while QryGnAdjun may still be closed. Names and types have to stay in step with the
            // columns of kAdjSelectAdjun.
            TField* f = CreateFieldOfType(c.type, QryGnAdjun, QString::fromLatin1(c.name));
            // Size 0 in the table marks the types that take no length, such as integers and dates;
            // their default is left alone.
            if (c.size > 0)
                f->SetSize(c.size);
            f->SetDisplayLabel(QString::fromUtf8(c.label));
            f->SetDataSet(QryGnAdjun);
        }
    }

    // The events stamp the audit columns, fill the key fields and guard inserts, so code that adds
    // a row sets only what the handlers do not.
    QryGnRadju->OnNewRecord = [this](TDataSet* d) { QryGnRadjuNewRecord(d); };
    QryGnRadju->BeforeEdit = [this](TDataSet* d) { QryGnRadjuBeforeEdit(d); };
    QryGnRadju->BeforePost = [this](TDataSet* d) { QryGnRadjuBeforePost(d); };
    QryGnAdjun->OnNewRecord = [this](TDataSet* d) { QryGnAdjunNewRecord(d); };
    QryGnAdjun->BeforeInsert = [this](TDataSet* d) { QryGnAdjunBeforeInsert(d); };
    QryGnAdjun->BeforeEdit = [this](TDataSet* d) { QryGnAdjunBeforeEdit(d); };
    QryGnAdjun->BeforePost = [this](TDataSet* d) { QryGnAdjunBeforePost(d); };
    QryGnAdjun->AfterScroll = [this](TDataSet* d) { QryGnAdjunAfterScroll(d); };

    DtsGnRadju = new TDataSource(this);
    DtsGnRadju->SetName(QStringLiteral("DtsGnRadju"));
    DtsGnRadju->SetDataSet(QryGnRadju);
    DtsGnAdjun = new TDataSource(this);
    DtsGnAdjun->SetName(QStringLiteral("DtsGnAdjun"));
    DtsGnAdjun->SetDataSet(QryGnAdjun);
    // The handler hangs on the data source and not on QryGnAdjun, so it keeps working when the
    // service path puts FCDSClone behind the same data source.
    DtsGnAdjun->OnStateChange = [this](TComponent* s) { DtsGnAdjunStateChange(s); };
    DtsBiDocum = new TDataSource(this);
    DtsBiDocum->SetName(QStringLiteral("DtsBiDocum"));
    DtsBiDocum->SetDataSet(SClntDtStBiDocum);

    SttBOnlineService = AdjCtl<TStatusBar>(this, this, "SttBOnlineService", 0, 411, 780, 19);
    SttBOnlineService->Panels()->Add()->SetWidth(700);
    SttBOnlineService->Panels()->Add()->SetWidth(50);

    PgCtrlAdjuntos = AdjCtl<TPageControl>(this, this, "PgCtrlAdjuntos", 4, 4, 772, 403);
    auto pagina = [this](const char* name, const QString& caption) {
        auto* p = new TTabSheet(this);
        p->SetName(QString::fromLatin1(name));
        p->SetCaption(caption);
        p->SetPageControl(PgCtrlAdjuntos);
        return p;
    };
    TbShtAdjuntos = pagina("TbShtAdjuntos", QStringLiteral("Lista de Archivos adjuntos"));
    TbShtDocumentos = pagina("TbShtDocumentos", QStringLiteral("Tipos de Documentos"));

    DBGrdAdjuntos = AdjCtl<TDBGrid>(this, TbShtAdjuntos, "DBGrdAdjuntos", 4, 4, 640, 364);
    DBGrdAdjuntos->SetDataSource(DtsGnAdjun);
    DBGrdAdjuntos->Columns()->Add()->SetFieldName(QStringLiteral("ADJ_CONT"));
    TColumn* nombre = DBGrdAdjuntos->Columns()->Add();
    nombre->SetFieldName(QStringLiteral("ADJ_NOMB"));
    nombre->SetWidth(550);

    // fila is a slot in the button column, 34 pixels apart from a top of 4: slot 5 lands at 174
    // and slot 10, the close button, at 344, which leaves a gap between them.
    auto boton = [this](const char* name, const QString& caption, int fila, TWinControl* parent,
                        std::function<void(TComponent*)> accion) {
        auto* b = AdjCtl<TButton>(this, parent, name, 654, 4 + fila * 34, 104, 28);
        b->SetCaption(caption);
        b->OnClick = std::move(accion);
        return b;
    };
    btnAdicionar = boton("btnAdicionar", QStringLiteral("Adicionar"), 0, TbShtAdjuntos,
                         [this](TComponent* s) { btnAdicionarClick(s); });
    btnDescargar = boton("btnDescargar", QStringLiteral("Descargar"), 1, TbShtAdjuntos,
                         [this](TComponent* s) { btnDescargarClick(s); });
    btnDescargarTodo = boton("btnDescargarTodo", QStringLiteral("Descargar Todo"), 2, TbShtAdjuntos,
                             [this](TComponent* s) { btnDescargarTodoClick(s); });
    btnAbrir = boton("btnAbrir", QStringLiteral("Abrir"), 3, TbShtAdjuntos,
                     [this](TComponent* s) { btnAbrirClick(s); });
    btnEliminar = boton("btnEliminar", QStringLiteral("Eliminar"), 4, TbShtAdjuntos,
                        [this](TComponent* s) { btnEliminarClick(s); });
    btnEliminarTodo = boton("btnEliminarTodo", QStringLiteral("Eliminar Todo"), 5, TbShtAdjuntos,
                            [this](TComponent* s) { btnEliminarTodoClick(s); });
    BtnCerrar = boton("BtnCerrar", QStringLiteral("Cerrar"), 10, TbShtAdjuntos,
                      [this](TComponent* s) { BtnCerrarClick(s); });

    LblTipDocu = AdjCtl<TLabel>(this, TbShtDocumentos, "LblTipDocu", 6, 8, 500, 14);
    LblTipDocu->SetCaption(QStringLiteral("Seleccione Tipo de Documento asociado al archivo a adjuntar.."));
    DBGrdTipDocu = AdjCtl<TDBGrid>(this, TbShtDocumentos, "DBGrdTipDocu", 4, 28, 640, 340);
    DBGrdTipDocu->SetDataSource(DtsBiDocum);
    DBGrdTipDocu->Columns()->Add()->SetFieldName(QStringLiteral("COD_DOCU"));
    DBGrdTipDocu->Columns()->Items(0)->Title()->SetCaption(QStringLiteral("Documento"));
    DBGrdTipDocu->Columns()->Add()->SetFieldName(QStringLiteral("NOM_DOCU"));
    DBGrdTipDocu->Columns()->Items(1)->Title()->SetCaption(QStringLiteral("Descripción"));
    DBGrdTipDocu->Columns()->Items(1)->SetWidth(480);
    BitBtnAddNativeStorage = boton("BitBtnAddNativeStorage", QStringLiteral("Adicionar"), 0, TbShtDocumentos,
                                   [this](TComponent* s) { BitBtnAddNativeStorageClick(s); });
    BtBtnCancelStorage = boton("BtBtnCancelStorage", QStringLiteral("Cancelar"), 1, TbShtDocumentos,
                               [this](TComponent* s) { BtBtnCancelStorageClick(s); });
    DBGrdTipDocu->OnDblClick = [this](TComponent* s) { DBGrdTipDocuDblClick(s); };
    // Enter on a document type does the same as a double click or the "Adicionar" button of that
    // page: it starts the upload with the current type.
    DBGrdTipDocu->OnKeyDown = [this](TComponent* s, TWordKey& key, TShiftState) {
        if (key == VK_RETURN)
            BitBtnAddNativeStorageClick(s);
    };

    AbrirArchivo = new TOpenDialog(this);
    AbrirArchivo->SetName(QStringLiteral("AbrirArchivo"));
    AbrirArchivo->SetFilter(QStringLiteral("Todos los archivos|*.*"));
    SalvarArchivo = new TSaveDialog(this);
    SalvarArchivo->SetName(QStringLiteral("SalvarArchivo"));
    SalvarArchivo->SetFilter(QStringLiteral("Todos los archivos|*.*"));
    // One session object serves the window's whole life, but it is connected only around a check
    // or a transfer; ConectarFTP opens it and its callers close it.
    FTP = std::make_unique<TFtpSession>();

    // No dataset is opened in the constructor, so the connection can be set for all of them here,
    // ahead of the first query in GetSQLAdjuntos, FormShow or BorrarTodo.
    for (SClientDataSet* ds :
         {QryGnRadju, QryGnAdjun, QryAdjFile, QryGnPaost, SClntDtStGnWebse, SClntDtStBiDocum, QryTemporal})
        ds->SetRemoteServer(pSrvDcom);

    OnShow = [this](TComponent* s) { FormShow(s); };
    OnCloseQuery = [this](TComponent* s, bool& can) { FormCloseQuery(s, can); };
    FormCreate(this);
}

TFrmAdjuntar::~TFrmAdjuntar()
{
    // The datasets close as they go: no handler of this window runs then.
    for (SClientDataSet* ds :
         {QryGnRadju, QryGnAdjun, QryAdjFile, QryGnPaost, SClntDtStGnWebse, SClntDtStBiDocum, QryTemporal}) {
        // These handlers are lambdas that hold this window's pointer; called while the datasets
        // close, they would touch buttons and members that are going away.
        ds->AfterScroll = nullptr;
        ds->OnNewRecord = ds->BeforeInsert = ds->BeforeEdit = ds->BeforePost = nullptr;
    }
    // Closing the list is a state change too, and would call ActivateButtons on controls that may
    // already be destroyed.
    DtsGnAdjun->OnStateChange = nullptr;
    if (FTP && FTP->Connected())
        FTP->Disconnect();
    if (FrmAdjuntar == this)
        FrmAdjuntar = nullptr;
}

void TFrmAdjuntar::FormCreate(TComponent*)
{
    FMaximoArchivos = 0;
    PgCtrlAdjuntos->SetActivePage(TbShtAdjuntos);
}

// ---- opening ----

void TFrmAdjuntar::GetSQLAdjuntos(bool pBoExisteGUID)
{
    GetSQLAdjuntos(pBoExisteGUID, true);
}

// Builds the command that finds the record's GN_RADJU row. The last condition is the GUID when the
// column exists and the service is in use, and the key text RAD_LLAV otherwise, so the command has
// exactly one of the two parameters. The code that opens QryGnRadju has to look each one up with
// FindParam instead of assuming it.
void TFrmAdjuntar::GetSQLAdjuntos(bool pBoExisteGUID, bool pBoInvocarService)
{
    // Must run first, because it sets FUseMTOM, on which both the last condition and the call to
    // the service below depend. It needs emp_codi and pro_codi to be set already.
    GetMtomServicesSettings();
    QStringList lineas = {
        QStringLiteral(" SELECT GN_RADJU.ACT_ESTA, GN_RADJU.ACT_USUA, GN_RADJU.ACT_HORA,"),
        QStringLiteral("        GN_RADJU.COD_EMPR, GN_RADJU.RAD_CONT, GN_RADJU.RAD_TABL,"),
        QStringLiteral("        GN_RADJU.PRO_CODI, GN_RADJU.RAD_LLAV"),
    };
    if (pBoExisteGUID)
        lineas << QStringLiteral(" ,GN_RADJU.ADJ_GUID ");
    lineas << QStringLiteral("FROM    GN_RADJU") << QStringLiteral("WHERE GN_RADJU.COD_EMPR = :COD_EMPR")
           << QStringLiteral("  AND GN_RADJU.PRO_CODI = :PRO_CODI")
           << QStringLiteral("  AND UPPER (GN_RADJU.RAD_TABL) = UPPER (:PST_RAD_TABL)");
    // With the column present but no service configured, ADJ_GUID is still selected while the
    // search goes by RAD_LLAV.
    lineas << (pBoExisteGUID && FUseMTOM ? QStringLiteral("  AND GN_RADJU.ADJ_GUID = :ADJ_GUID")
                                         : QStringLiteral("  AND GN_RADJU.RAD_LLAV = :RAD_LLAV"));
    // Pads the last line to 64 characters and the others to 67. leftJustified does not cut a
    // longer line, and the trailing blanks do not change what the query means.
    for (int i = 0; i < lineas.size(); ++i)
        lineas[i] = lineas[i].leftJustified(i + 1 == lineas.size() ? 64 : 67, QLatin1Char(' '));
    QryGnRadju->Close();
    QryGnRadju->SetCommandText(lineas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    // Lets a caller learn whether the service holds files for the record without showing the
    // window: the answer is left in gBoAdjuntos. FGUID must be set before the call. BorrarTodo
    // passes false to skip this request.
    if (pBoInvocarService && FUseMTOM)
        VerifyFilesOnStorage();
}

void TFrmAdjuntar::GetMtomServicesSettings()
{
    // Both values are reset before the query, so a company without a service row falls back to the
    // local path even if an earlier call had found one.
    FUseMTOM = false;
    FURLService.clear();
    SClntDtStGnWebse->Close();
    QStringList lineas = {QStringLiteral("Select * from Gn_WEBSE"), QStringLiteral("where  COD_EMPR = :P_COD_EMPR"),
                          QStringLiteral("and    TIP_SERV = :P_TIP_SERV")};
    for (QString& l : lineas)
        l = l.leftJustified(59, QLatin1Char(' '));
    SClntDtStGnWebse->SetCommandText(lineas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    SClntDtStGnWebse->Params().ParamByName(QStringLiteral("P_COD_EMPR"))->SetAsSmallInt(emp_codi);
    SClntDtStGnWebse->Params().ParamByName(QStringLiteral("P_TIP_SERV"))->SetAsString(QStringLiteral("M"));
    SClntDtStGnWebse->Open();
    // The existence of the row is what turns the service on; the row then supplies the address
    // each client object is given in NuevoCliente.
    if (!SClntDtStGnWebse->IsEmpty()) {
        FUseMTOM = true;
        FURLService = AdjTexto(SClntDtStGnWebse, "WES_URLU");
    }
    SClntDtStBiDocum->Close();
    SClntDtStBiDocum->SetCommandText(kAdjTiposDocumento);
    SClntDtStBiDocum->Params().ParamByName(QStringLiteral("P_COD_EMPR"))->SetAsSmallInt(emp_codi);
    SClntDtStBiDocum->Params().ParamByName(QStringLiteral("P_COD_PROG"))->SetAsString(pro_codi);
    SClntDtStBiDocum->Open();
    // The labels are set after Open because this dataset has no fields declared beforehand;
    // FindField tolerates an answer without the column.
    if (TField* f = SClntDtStBiDocum->FindField(QStringLiteral("COD_DOCU")))
        f->SetDisplayLabel(QStringLiteral("Documento"));
    if (TField* f = SClntDtStBiDocum->FindField(QStringLiteral("NOM_DOCU")))
        f->SetDisplayLabel(QStringLiteral("Descripción"));
}

void TFrmAdjuntar::FormShow(TComponent*)
{
    gBoAdjuntos = false;
    FBoGestorExterno = false;
    {
        TScreenCursorGuard reloj;
        // The document types page is visible only while a file is being added through the service,
        // so each showing starts with it hidden.
        TbShtDocumentos->SetTabVisible(false);
        PgCtrlAdjuntos->SetActivePage(TbShtAdjuntos);
        GetMtomServicesSettings();
        // The settings row is opened on both paths: the local one chooses its store from it, and
        // ValidaPeso reads the size limit from it for service uploads as well.
        QryGnPaost->Close();
        QryGnPaost->Params().ParamByName(QStringLiteral("PSM_COD_EMPR"))->SetAsSmallInt(emp_codi);
        QryGnPaost->Open();
        if (ServiceMode()) {
            // Off line, the list buttons stay off and no list is asked.
            if (IsServiceOnline())
                ViewListOfFilesFromStorage();
        } else {
            InsertarDet = false;
            // The order matters. ElegirAlmacen can take away the insert and delete rights, and
            // ActivateButtons must see the rights as they are after that and the list as it is
            // after AbrirListas.
            ElegirAlmacen();
            AbrirListas();
            ActivateButtons();
        }
    }
    // Shown once the list is loaded and the wait cursor's block has ended. It is a notice to the
    // user; the window stays open.
    if (FNullValKeys)
        AdjErrorBox(QStringLiteral("DataSet \"%1\" tiene mal definidos los campos llave.\r"
                                   "Proceda a devolver el programa a Desarrollo.\r\rERROR CODE: LazyDev")
                        .arg(FDataSetName));
}

QString TFrmAdjuntar::Carpeta() const
{
    return AdjTexto(QryGnPaost, "ARC_PHAT");
}

void TFrmAdjuntar::ElegirAlmacen()
{
    try {
        // The database wins over FTP when both flags are "S", and the folder is used when neither
        // is. The choice applies to files added from now on: gStAdjTipo goes into their ADJ_TIPO,
        // while existing rows keep the type they were stored with.
        if (AdjTexto(QryGnPaost, "USA_BASD") == QLatin1String("S")) {
            gStAdjTipo = QStringLiteral("A");
            FTipoAlmacen = 0;
        } else if (AdjTexto(QryGnPaost, "USA_RFTP") == QLatin1String("S")) {
            gStAdjTipo = QStringLiteral("F");
            FTipoAlmacen = 1;
            // Connects and disconnects at once to test the settings when the window opens, so a
            // wrong host or password shows before a file is chosen.
            ConectarFTP();
            FTP->Disconnect();
        } else {
            gStAdjTipo = QStringLiteral("D");
            FTipoAlmacen = 2;
            const QString carpeta = Carpeta();
            if (carpeta.isEmpty())
                throw Exception(QStringLiteral("No se ha Parametrizado Directorio en AttachSetup."));
            if (DirectoryExists(carpeta)) {
                const QString prueba = IncludeTrailingPathDelimiter(carpeta) + QLatin1String(kAdjPruebaEscritura);
                // Creating a folder is the test for write permission. A user who cannot write
                // loses the insert and delete rights for this window, but can still download and
                // open files.
                if (CreateDir(prueba)) {
                    RemoveDir(prueba);
                } else {
                    FInsert = 0;
                    FDelete = 0;
                }
            } else {
                AdjErrorBox(QStringLiteral("No Existe ó No Tiene Permisos en el Directorio \"%1\".").arg(carpeta));
            }
        }
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        // The error is shown and not passed on, so FormShow goes on to open the lists and the user
        // can still see the attachments.
        if (FTP->Connected())
            FTP->Disconnect();
        AdjErrorBox(e.Message());
    }
}

void TFrmAdjuntar::AbrirListas()
{
    QryGnRadju->Close();
    QryGnRadju->Params().ParamByName(QStringLiteral("COD_EMPR"))->SetAsSmallInt(emp_codi);
    QryGnRadju->Params().ParamByName(QStringLiteral("PRO_CODI"))->SetAsString(pro_codi);
    // GetSQLAdjuntos puts only one of these two parameters into the command, so each is filled
    // only when it is found.
    if (TParam* p = QryGnRadju->Params().FindParam(QStringLiteral("RAD_LLAV")))
        p->SetAsString(rad_llav);
    if (TParam* p = QryGnRadju->Params().FindParam(QStringLiteral("ADJ_GUID")))
        p->SetAsString(FGUID.trimmed());
    QryGnRadju->Params().ParamByName(QStringLiteral("PST_RAD_TABL"))->SetAsString(rad_tabl.trimmed().toUpper());
    QryGnRadju->Open();
    QryGnAdjun->Close();
    QryGnAdjun->Params().ParamByName(QStringLiteral("COD_EMPR"))->SetAsSmallInt(emp_codi);
    // A record without a GN_RADJU row opens its list with number 0. btnAdicionarClick creates the
    // missing row with the first file and reopens the list with the real number.
    QryGnAdjun->Params().ParamByName(QStringLiteral("RAD_CONT"))->SetValue(
        QryGnRadju->IsEmpty() ? QVariant(0) : QryGnRadju->FieldByName(QStringLiteral("RAD_CONT"))->Value());
    QryGnAdjun->Open();
    if (!QryGnAdjun->IsEmpty())
        AbrirAdjFile(QryGnAdjun->FieldByName(QStringLiteral("RAD_CONT"))->Value(),
                     QryGnAdjun->FieldByName(QStringLiteral("ADJ_CONT"))->Value());
}

// Points QryAdjFile at the content of one attachment. It must be closed before the parameters
// change and opened again for them to take effect. Readers then check IsEmpty, and GuardarArchivo
// needs the open dataset to append its row.
void TFrmAdjuntar::AbrirAdjFile(const QVariant& radCont, const QVariant& adjCont)
{
    QryAdjFile->Close();
    QryAdjFile->Params().ParamByName(QStringLiteral("COD_EMPR"))->SetAsSmallInt(emp_codi);
    QryAdjFile->Params().ParamByName(QStringLiteral("RAD_CONT"))->SetValue(radCont);
    QryAdjFile->Params().ParamByName(QStringLiteral("ADJ_CONT"))->SetValue(adjCont);
    QryAdjFile->Open();
}

// ---- buttons and rights ----

TDataSet* TFrmAdjuntar::Lista() const
{
    // On the service path the result can be null until a listing has succeeded, so callers have to
    // check it.
    if (ServiceMode())
        return FCDSClone;
    return QryGnAdjun;
}

void TFrmAdjuntar::ActivateButtons()
{
    if (ServiceMode()) {
        // Deleting needs three things together: the delete right at 1, a user type other than "A"
        // (the auditor, whom ValidarPermisos also refuses), and permission to change attachments.
        const bool puedeBorrar = FDelete == 1 && TipoUsuario != QLatin1String("A") && FModAdjuntos;
        btnAdicionar->SetEnabled(FInsert == 1 && FModAdjuntos);
        // Before the first listing there is no dataset to ask, and the download buttons keep the
        // state they had.
        if (FCDSClone) {
            // A row kept by the external integration can be looked at but not taken: with
            // FBoGestorExterno set this button goes off, and "Abrir" and the delete buttons follow
            // because they are derived from it below.
            btnDescargar->SetEnabled(FCDSClone->Active() && FCDSClone->State() == dsBrowse && !FCDSClone->IsEmpty() &&
                                     !FBoGestorExterno);
            // The bulk buttons need at least two rows; with one file the single buttons do the
            // same work. This line has to come after the one above, whose result it reads.
            btnDescargarTodo->SetEnabled(btnDescargar->Enabled() && FCDSClone->RecordCount() > 1);
        }
        btnAbrir->SetEnabled(btnDescargar->Enabled());
        btnEliminar->SetEnabled(btnDescargar->Enabled() && puedeBorrar);
        btnEliminarTodo->SetEnabled(btnDescargarTodo->Enabled() && puedeBorrar);
        return;
    }
    // Requires browse state, so while a row is being inserted or edited the list buttons are off;
    // the data source's state change calls this method again when the post is done.
    const bool lista = QryGnAdjun->Active() && QryGnAdjun->State() == dsBrowse && !QryGnAdjun->IsEmpty();
    const bool puedeBorrar = FDelete == 1 && TipoUsuario != QLatin1String("A") && FModAdjuntos;
    btnAdicionar->SetEnabled(FInsert == 1 && FModAdjuntos);
    btnDescargar->SetEnabled(lista);
    btnDescargarTodo->SetEnabled(lista && QryGnAdjun->RecordCount() > 1);
    btnAbrir->SetEnabled(btnDescargar->Enabled());
    btnEliminar->SetEnabled(btnDescargar->Enabled() && puedeBorrar);
    btnEliminarTodo->SetEnabled(btnDescargarTodo->Enabled() && puedeBorrar);
}

void TFrmAdjuntar::DtsGnAdjunStateChange(TComponent*)
{
    ActivateButtons();
}

void TFrmAdjuntar::QryGnAdjunAfterScroll(TDataSet* DataSet)
{
    // A "U" row is a URL and has no stored file, so the two download buttons go off. The other
    // buttons keep the state they had on the previous row; the next row of another type
    // recalculates them all.
    if (AdjTexto(DataSet, "ADJ_TIPO") != QLatin1String("U")) {
        ActivateButtons();
    } else {
        btnDescargar->SetEnabled(false);
        btnDescargarTodo->SetEnabled(false);
    }
}

// Raises for an auditor, which ends the calling action. The list page is brought back first
// because the call can come from the document types page, where the user would otherwise be left.
void TFrmAdjuntar::ValidarPermisos()
{
    if (TipoUsuario == QLatin1String("A")) {
        TbShtDocumentos->SetTabVisible(false);
        TbShtAdjuntos->SetTabVisible(true);
        PgCtrlAdjuntos->SetActivePage(TbShtAdjuntos);
        throw Exception(QStringLiteral("Un Usuario Auditor no puede modificar Archivos Adjuntos."));
    }
}

void TFrmAdjuntar::ValidaPeso(const QString& archivo)
{
    // No settings row, an empty value and a limit of 0 or less all mean that size is not checked.
    const int limite = QryGnPaost->Active() && !QryGnPaost->IsEmpty()
                           ? QryGnPaost->FieldByName(QStringLiteral("PES_ARCH"))->AsInteger()
                           : 0;
    if (limite <= 0)
        return;
    const qint64 bytes = FileSize(archivo);
    if (bytes < 0)
        throw EInOutError(QStringLiteral("No se puede leer el tamaño del archivo \"%1\".").arg(archivo));
    // The division is done in floating point so that part of a KByte counts. With a limit of 100,
    // a file of 102,400 bytes is exactly 100.0 and passes, while 102,401 bytes is refused; an
    // integer division would give 100 for both.
    if (double(bytes) / 1024.0 > double(limite))
        throw Exception(QStringLiteral("El Tamaño del Archivo Seleccionado Supera el Máximo Permitido %1 KBytes.")
                            .arg(limite));
}

// Builds the name a file has in the folder or on the FTP server from the current row: program
// "ABC", company 1, RAD_CONT 25 and ADJ_CONT 3 give "ABC_1_25_3". Storing, downloading and
// deleting all recompute it, so a change in the pattern would lose the files already stored. It
// carries no extension; the user's file name is kept only in ADJ_NOMB.
void TFrmAdjuntar::NombreArchivo()
{
    nom_arch = QStringLiteral("%1_%2_%3_%4")
                   .arg(pro_codi.trimmed())
                   .arg(emp_codi)
                   .arg(QryGnAdjun->FieldByName(QStringLiteral("RAD_CONT"))->AsInteger())
                   .arg(QryGnAdjun->FieldByName(QStringLiteral("ADJ_CONT"))->AsInteger());
}

// Returns with the session connected and standing in the configured directory, or raises with it
// disconnected or never connected. The caller must disconnect when its transfer ends.
void TFrmAdjuntar::ConectarFTP()
{
    TField* host = QryGnPaost->FindField(QStringLiteral("FTP_HOST"));
    TField* puerto = QryGnPaost->FindField(QStringLiteral("FTP_PUER"));
    TField* usuario = QryGnPaost->FindField(QStringLiteral("FTP_USUA"));
    TField* clave = QryGnPaost->FindField(QStringLiteral("FTP_PASS"));
    // Host, port, user and password are all required; the directory FTP_RUTA is optional, and
    // without it the session stays where the server puts it.
    if (QryGnPaost->IsEmpty() || AdjVacio(host) || AdjVacio(puerto) || AdjVacio(usuario) || AdjVacio(clave))
        throw Exception(QStringLiteral("Parámetros de Conexión FTP inconsistentes en AttachSetup"));
    if (FTP->Connected())
        FTP->Disconnect();
    FTP->Host = host->AsString().trimmed();
    FTP->Port = puerto->AsInteger();
    FTP->UserName = usuario->AsString().trimmed();
    try {
        // Decoding the password sits inside the try, so a stored value that makes it fail is
        // reported like a failed connection. The plain password stays in the session object only
        // for the duration of Connect and is cleared on both ways out.
        FTP->Password = desencripta(clave->AsString().trimmed());
        FTP->Connect();
    } catch (const Exception&) {
        FTP->Password.clear();
        throw Exception(QStringLiteral("No se ha podido conectar con el servidor ") + FTP->Host);
    }
    FTP->Password.clear();
    const QString ruta = AdjTexto(QryGnPaost, "FTP_RUTA");
    try {
        if (!ruta.isEmpty())
            FTP->ChangeDir(ruta);
    } catch (const Exception&) {
        // The connection is good at this point but the directory is not, so it is closed before
        // raising; otherwise callers would inherit an open session from a failed call.
        FTP->Disconnect();
        throw Exception(QStringLiteral("No se pudo acceder al directorio \"%1\" en el FTP.\rVerifique con el "
                                       "Administrador.")
                            .arg(ruta));
    }
}

// ---- adding ----

void TFrmAdjuntar::btnAdicionarClick(TComponent*)
{
    ValidarPermisos();
    if (ServiceMode()) {
        // On the service path this button only opens the page where the document type is chosen;
        // BitBtnAddNativeStorageClick does the upload. The new page is shown and activated before
        // the list page is hidden, so there is always a page to display.
        TbShtDocumentos->SetTabVisible(true);
        PgCtrlAdjuntos->SetActivePage(TbShtDocumentos);
        TbShtAdjuntos->SetTabVisible(false);
        return;
    }
    // A maximum of 0 means no limit. With a maximum of 5, the fifth file is accepted because the
    // list holds four, and the sixth is refused.
    if (FMaximoArchivos > 0 && QryGnAdjun->Active() && QryGnAdjun->RecordCount() >= FMaximoArchivos) {
        Application->MessageBox(QStringLiteral("Máximo número de archivos permitidos: %1").arg(FMaximoArchivos),
                                Application->Title(), MB_OK | MB_ICONWARNING);
        return;
    }
    // A pending edit of the list is saved before a new row is appended, and also before the file
    // dialog, so it is kept even if the user then cancels.
    if (QryGnAdjun->State() == dsEdit || QryGnAdjun->State() == dsInsert)
        QryGnAdjun->Post();
    if (!AbrirArchivo->Execute())
        return;
    const QString archivo = AbrirArchivo->FileName();
    // The extension includes its dot: "informe" gives an empty text and "informe." just the dot,
    // so a size of 0 or 1 means there is no real extension.
    if (ExtractFileExt(archivo).size() <= 1)
        throw Exception(QStringLiteral("El archivo a adjuntar debe tener una extensión."));
    ValidaPeso(archivo);

    // Opens the gate in QryGnAdjunBeforeInsert, which cancels inserts while this is false. It has
    // to be closed again on success and on an exception alike, or the grid could add rows of its
    // own.
    InsertarDet = true;
    TScreenCursorGuard reloj;
    try {
        if (QryGnRadju->State() == dsEdit || QryGnRadju->State() == dsInsert)
            QryGnRadju->Post();
        // The GN_RADJU row is made with the first attachment, so records that never had one have
        // no row. Insert fills it through QryGnRadjuNewRecord; after the post the list is reopened
        // under the new RAD_CONT, because it was open for number 0.
        if (QryGnRadju->IsEmpty()) {
            QryGnRadju->Insert();
            QryGnRadju->Post();
            QryGnAdjun->Close();
            QryGnAdjun->Params().ParamByName(QStringLiteral("RAD_CONT"))->SetValue(
                QryGnRadju->FieldByName(QStringLiteral("RAD_CONT"))->Value());
            QryGnAdjun->Open();
        }
        QryGnAdjun->Append();
        QryGnAdjun->FieldByName(QStringLiteral("COD_EMPR"))->SetAsInteger(emp_codi);
        QryGnAdjun->FieldByName(QStringLiteral("RAD_CONT"))->SetValue(
            QryGnRadju->FieldByName(QStringLiteral("RAD_CONT"))->Value());
        QryGnAdjun->FieldByName(QStringLiteral("ADJ_NOMB"))->SetAsString(ExtractFileName(archivo));
        QryGnAdjun->FieldByName(QStringLiteral("ADJ_TIPO"))->SetAsString(gStAdjTipo);
        // The row is posted before the file is stored, since the file's name or its content row is
        // built from the numbers the row has after the post.
        QryGnAdjun->Post();
        // The row holds its numbers now; without its file it must not stay.
        try {
            GuardarArchivo(archivo);
        } catch (const EAbort&) {
            throw;
        } catch (const Exception& e) {
            // Undoes the half-finished add: the session and the content dataset are closed, then
            // the row just posted, still the current one, is deleted. The error is shown here and
            // not raised.
            if (FTP->Connected())
                FTP->Disconnect();
            QryAdjFile->Close();
            QryGnAdjun->Delete();
            AdjErrorBox(e.Message());
        }
    } catch (...) {
        InsertarDet = false;
        throw;
    }
    InsertarDet = false;
}

// Puts the file into the store ElegirAlmacen chose, for the current row of QryGnAdjun. It reports
// failure by raising, and btnAdicionarClick depends on that to take the row out again.
void TFrmAdjuntar::GuardarArchivo(const QString& origen)
{
    if (FTipoAlmacen == 1 || FTipoAlmacen == 2)
        NombreArchivo();
    if (FTipoAlmacen == 1) {
        ConectarFTP();
        try {
            FTP->Put(MapWindowsPath(origen), nom_arch);
        } catch (const Exception&) {
            FTP->Disconnect();
            throw Exception(QStringLiteral("Error Transfiriendo Archivo al FTP."));
        }
        FTP->Disconnect();
    } else if (FTipoAlmacen == 2) {
        const QString carpeta = Carpeta();
        const QString error = QStringLiteral("Error Copiando Archivo al Directorio ") + carpeta;
        bool existe = false;
        try {
            // A missing folder is created. An error while checking or creating it is treated as a
            // folder that does not exist, so the user gets the one message that names the folder.
            existe = !carpeta.isEmpty() && (DirectoryExists(carpeta) || ForceDirectories(carpeta));
        } catch (const Exception&) {
            existe = false;
        }
        if (!existe)
            throw Exception(error);
        const QString destino = IncludeTrailingPathDelimiter(carpeta) + nom_arch;
        AdjCopiarCompleto(origen, destino, error);
    } else {
        QFile fuente(MapWindowsPath(origen));
        if (!fuente.open(QIODevice::ReadOnly))
            throw EInOutError(QStringLiteral("No se puede leer el archivo \"%1\".").arg(origen));
        // The database store takes the content as one value, so the whole file is held in memory.
        const QByteArray contenido = fuente.readAll();
        const QVariant rad = QryGnAdjun->FieldByName(QStringLiteral("RAD_CONT"))->Value();
        const QVariant adj = QryGnAdjun->FieldByName(QStringLiteral("ADJ_CONT"))->Value();
        // Opens the content under the new row's own key, so the dataset is active for the Append
        // and holds nothing from an attachment viewed earlier.
        AbrirAdjFile(rad, adj);
        QryAdjFile->Append();
        QryAdjFile->FieldByName(QStringLiteral("COD_EMPR"))->SetAsInteger(emp_codi);
        QryAdjFile->FieldByName(QStringLiteral("RAD_CONT"))->SetValue(rad);
        QryAdjFile->FieldByName(QStringLiteral("ADJ_CONT"))->SetValue(adj);
        QryAdjFile->FieldByName(QStringLiteral("ACT_HORA"))->SetAsDateTime(Now());
        QryAdjFile->FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(aud_usua);
        QryAdjFile->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("A"));
        QryAdjFile->FieldByName(QStringLiteral("ADJ_FILE"))->SetAsBytes(contenido);
        QryAdjFile->Post();
    }
}

// ---- audit stamps ----

void TFrmAdjuntar::QryGnRadjuNewRecord(TDataSet* d)
{
    // Runs when Insert creates the row and fills in the complete identity of the record, so
    // btnAdicionarClick can post right after it. ACT_ESTA is "A" for a new row.
    d->FieldByName(QStringLiteral("COD_EMPR"))->SetAsInteger(emp_codi);
    d->FieldByName(QStringLiteral("RAD_TABL"))->SetAsString(rad_tabl);
    d->FieldByName(QStringLiteral("PRO_CODI"))->SetAsString(pro_codi);
    d->FieldByName(QStringLiteral("RAD_LLAV"))->SetAsString(rad_llav);
    d->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("A"));
    d->FieldByName(QStringLiteral("ACT_HORA"))->SetAsDateTime(Now());
    d->FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(aud_usua);
}

void TFrmAdjuntar::QryGnRadjuBeforeEdit(TDataSet* d)
{
    d->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("M"));
    d->FieldByName(QStringLiteral("ACT_HORA"))->SetAsDateTime(Now());
    d->FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(aud_usua);
}

void TFrmAdjuntar::QryGnRadjuBeforePost(TDataSet* d)
{
    // The new row is sent with number 0. btnAdicionarClick reads RAD_CONT back after the post to
    // open the list and link the attachments.
    if (d->State() == dsInsert)
        d->FieldByName(QStringLiteral("RAD_CONT"))->SetAsInteger(0);
}

void TFrmAdjuntar::QryGnAdjunNewRecord(TDataSet* d)
{
    d->FieldByName(QStringLiteral("COD_EMPR"))->SetAsInteger(emp_codi);
    d->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("A"));
    d->FieldByName(QStringLiteral("ACT_HORA"))->SetAsDateTime(Now());
    d->FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(aud_usua);
}

void TFrmAdjuntar::QryGnAdjunBeforeInsert(TDataSet*)
{
    // Abort raises the silent exception that cancels the insert without a message. It stops rows
    // started from the grid, which would have no file behind them.
    if (!InsertarDet)
        Abort();
}

void TFrmAdjuntar::QryGnAdjunBeforeEdit(TDataSet* d)
{
    d->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("M"));
    d->FieldByName(QStringLiteral("ACT_HORA"))->SetAsDateTime(Now());
    d->FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(aud_usua);
}

void TFrmAdjuntar::QryGnAdjunBeforePost(TDataSet* d)
{
    if (d->State() == dsInsert)
        d->FieldByName(QStringLiteral("ADJ_CONT"))->SetAsInteger(0);
    // A URL row keeps its address in ADJ_NOMB, so an empty name would leave nothing to open. The
    // exception stops the post, and the cursor is put in the field to correct.
    if (AdjTexto(d, "ADJ_TIPO") == QLatin1String("U") && AdjTexto(d, "ADJ_NOMB").isEmpty()) {
        d->FieldByName(QStringLiteral("ADJ_NOMB"))->FocusControl();
        throw Exception(QStringLiteral("Debe digitar una URL"));
    }
}

// ---- downloading and opening ----

void TFrmAdjuntar::DescargarArchivo(const QString& destino)
{
    // The row's own type decides where to read, not the store in use today, so files added before
    // the setting was changed are looked for where they were put. A row of another type, such as a
    // URL, writes nothing and raises nothing.
    const QString tipo = AdjTexto(QryGnAdjun, "ADJ_TIPO");
    if (tipo == QLatin1String("A")) {
        AbrirAdjFile(QryGnAdjun->FieldByName(QStringLiteral("RAD_CONT"))->Value(),
                     QryGnAdjun->FieldByName(QStringLiteral("ADJ_CONT"))->Value());
        if (QryAdjFile->IsEmpty()) {
            QryAdjFile->Close();
            throw Exception(QStringLiteral("No Existe el Archivo Solicitado en la Base de Datos."));
        }
        // The bytes are taken out before the dataset closes, so the content dataset is not left
        // open while the file is written.
        const QByteArray contenido = QryAdjFile->FieldByName(QStringLiteral("ADJ_FILE"))->AsBytes();
        QryAdjFile->Close();
        const QString error = QStringLiteral("Error Descargando Archivo desde la Base de Datos.");
        AdjEscribirCompleto(
            destino,
            [&](QSaveFile& out) {
                if (out.write(contenido) != contenido.size())
                    throw EInOutError(error);
            },
            error);
    } else if (tipo == QLatin1String("D")) {
        NombreArchivo();
        const QString carpeta = Carpeta();
        const QString origen = IncludeTrailingPathDelimiter(carpeta) + nom_arch;
        // Checked ahead of the copy so that a missing file or folder gets its own message and not
        // the general copy error.
        if (carpeta.isEmpty() || !FileExists(origen))
            throw Exception(QStringLiteral("No Existe el Archivo Solicitado ó No Tiene Permisos en el Directorio ") +
                            carpeta);
        const QString error = QStringLiteral("Error Descargando Archivo desde Directorio.");
        AdjCopiarCompleto(origen, destino, error);
    } else if (tipo == QLatin1String("F")) {
        NombreArchivo();
        ConectarFTP();
        try {
            // Replaces the target only once the whole file has arrived.
            FTP->Get(nom_arch, MapWindowsPath(destino), true, false);
        } catch (const Exception&) {
            FTP->Disconnect();
            throw Exception(QStringLiteral("Error Descargando Archivo desde FTP."));
        }
        FTP->Disconnect();
    }
}

void TFrmAdjuntar::btnDescargarClick(TComponent*)
{
    if (ServiceMode()) {
        if (!FCDSClone || FCDSClone->IsEmpty())
            throw Exception(QStringLiteral("Debe seleccionar un Archivo."));
        DownloadFileFromStorage();
        return;
    }
    if (!QryGnAdjun->Active() || QryGnAdjun->IsEmpty())
        throw Exception(QStringLiteral("Debe seleccionar un Archivo."));
    // The stored name is only the dialog's suggestion; the user's choice is what is written.
    SalvarArchivo->SetFileName(AdjNombreLocal(AdjTexto(QryGnAdjun, "ADJ_NOMB")));
    if (!SalvarArchivo->Execute())
        return;
    TScreenCursorGuard reloj;
    const QString destino = SalvarArchivo->FileName();
    if (FileExists(destino)) {
        const int r = Application->MessageBox(QStringLiteral("Ya existe un Archivo con el nombre \"%1\". "
                                                             "¿Desea reemplazar el archivo existente?")
                                                  .arg(destino),
                                              Application->Title(), MB_YESNO | MB_ICONQUESTION);
        if (r == IDNO)
            return;
    }
    // A failure raises out of this call, so the message of success below is reached only after the
    // file is complete.
    DescargarArchivo(destino);
    AdjInfoBox(QStringLiteral("Archivo Descargado Correctamente."));
}

void TFrmAdjuntar::btnDescargarTodoClick(TComponent*)
{
    if (ServiceMode())
        ProcesarDescargaTotalMTOM();
    else
        ProcesarDescargaTotalDCOM();
}

void TFrmAdjuntar::ProcesarDescargaTotalDCOM()
{
    if (!QryGnAdjun->Active() || QryGnAdjun->IsEmpty())
        throw Exception(QStringLiteral("No existen Archivos para descargar."));
    // The filter lets all rows through. A URL row reaches DescargarArchivo too, writes nothing
    // there and does not count as a failure.
    AdjDescargarTodos(QryGnAdjun, [] { return true; },
                      [this](const QString& destino) { DescargarArchivo(destino); });
}

void TFrmAdjuntar::btnAbrirClick(TComponent*)
{
    if (ServiceMode()) {
        if (!FCDSClone || FCDSClone->IsEmpty())
            throw Exception(QStringLiteral("Debe seleccionar un Archivo."));
        // The copy to be opened goes to the temporary folder under its real name, because the
        // extension decides which program opens it. A copy left there earlier is replaced without
        // asking.
        const QString destino =
            IncludeTrailingPathDelimiter(QDir::tempPath()) + AdjNombreLocal(AdjTexto(FCDSClone, "ADJ_NOMB"));
        if (FBoGestorExterno)
            return;
        // The download finishes or raises before ShellExecute runs, so a program is never started
        // on a partial file.
        InternalTaskDownload(destino);
        ShellExecute(QString(), destino, QString(), QString(), SW_SHOWNORMAL);
        return;
    }
    if (!QryGnAdjun->Active() || QryGnAdjun->IsEmpty())
        throw Exception(QStringLiteral("Debe seleccionar un Archivo."));
    const QString destino =
        IncludeTrailingPathDelimiter(QDir::tempPath()) + AdjNombreLocal(AdjTexto(QryGnAdjun, "ADJ_NOMB"));
    TScreenCursorGuard reloj;
    const QString tipo = AdjTexto(QryGnAdjun, "ADJ_TIPO");
    // Rows without a stored file end here quietly, before anything is written or started.
    if (tipo != QLatin1String("A") && tipo != QLatin1String("D") && tipo != QLatin1String("F"))
        return;
    DescargarArchivo(destino);
    ShellExecute(QString(), destino, QString(), QString(), SW_SHOWNORMAL);
}

// ---- deleting ----

void TFrmAdjuntar::BorrarArchivo()
{
    // Removes the stored file but not the list row, which EliminarActual deletes afterwards. Like
    // the download, it goes by the type saved in the row.
    const QString tipo = AdjTexto(QryGnAdjun, "ADJ_TIPO");
    if (tipo == QLatin1String("A")) {
        AbrirAdjFile(QryGnAdjun->FieldByName(QStringLiteral("RAD_CONT"))->Value(),
                     QryGnAdjun->FieldByName(QStringLiteral("ADJ_CONT"))->Value());
        if (!QryAdjFile->IsEmpty())
            QryAdjFile->Delete();
    } else if (tipo == QLatin1String("D")) {
        NombreArchivo();
        const QString carpeta = Carpeta();
        if (!carpeta.isEmpty())
            DeleteFile(IncludeTrailingPathDelimiter(carpeta) + nom_arch);
    } else if (tipo == QLatin1String("F")) {
        NombreArchivo();
        // The connection is made outside the try: when the server cannot be reached the exception
        // ends the deletion and the row stays, so the file is not forgotten.
        ConectarFTP();
        try {
            FTP->Delete(nom_arch);
        } catch (const Exception&) {
            // A file already gone from the server leaves only the row to delete.
        }
        FTP->Disconnect();
    }
}

// Returns false when the user answers anything but yes, which btnEliminarTodoClick takes as the
// signal to stop. An empty list and an auditor are reported by an exception instead.
bool TFrmAdjuntar::EliminarActual()
{
    if (!QryGnAdjun->Active() || QryGnAdjun->IsEmpty())
        throw Exception(QStringLiteral("Debe seleccionar un Archivo."));
    TScreenCursorGuard reloj;
    const QString tipo = AdjTexto(QryGnAdjun, "ADJ_TIPO");
    QString pregunta;
    if (tipo == QLatin1String("A") || tipo == QLatin1String("D") || tipo == QLatin1String("F"))
        pregunta = QStringLiteral("Esta seguro de borrar el Archivo");
    else if (tipo == QLatin1String("U"))
        pregunta = QStringLiteral("Esta seguro de borrar la URL");
    pregunta += QStringLiteral(" \"%1\"?").arg(AdjTexto(QryGnAdjun, "ADJ_NOMB"));
    if (Application->MessageBox(pregunta, QStringLiteral("Adjuntar Archivos"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    ValidarPermisos();
    // The file goes first and the row after it, because the row's numbers and type are needed to
    // find the file; with the row deleted it could no longer be located.
    if (tipo == QLatin1String("A") || tipo == QLatin1String("D") || tipo == QLatin1String("F"))
        BorrarArchivo();
    QryGnAdjun->Delete();
    return true;
}

void TFrmAdjuntar::btnEliminarClick(TComponent*)
{
    if (ServiceMode()) {
        if (!FCDSClone || FCDSClone->IsEmpty())
            throw Exception(QStringLiteral("Debe seleccionar un Archivo."));
        ValidarPermisos();
        InternalTaskDelete();
        return;
    }
    EliminarActual();
}

void TFrmAdjuntar::btnEliminarTodoClick(TComponent*)
{
    if (ServiceMode()) {
        if (!FCDSClone || FCDSClone->IsEmpty())
            throw Exception(QStringLiteral("No Hay Archivos para Eliminar."));
        ValidarPermisos();
        InternalTaskDeleteAll();
        return;
    }
    if (!QryGnAdjun->Active())
        throw Exception(QStringLiteral("Debe seleccionar un Archivo."));
    // EliminarActual works on the current row, so the run is placed on the first one here and
    // again after each deletion until none is left.
    QryGnAdjun->First();
    // A No ends the run: the loop works on the first row and would ask again.
    while (!QryGnAdjun->IsEmpty()) {
        if (!EliminarActual())
            break;
        QryGnAdjun->First();
    }
}

void TFrmAdjuntar::BorrarTodo()
{
    TScreenCursorGuard reloj;
    try {
        QryGnRadju->Close();
        // The window need not have been shown: the command is built here if GetSQLAdjuntos has not
        // run yet. The false keeps it from asking the service for its list.
        if (QryGnRadju->CommandText().trimmed().isEmpty())
            GetSQLAdjuntos(FUseGUID, false);
        QryGnRadju->Params().ParamByName(QStringLiteral("COD_EMPR"))->SetAsSmallInt(emp_codi);
        QryGnRadju->Params().ParamByName(QStringLiteral("PRO_CODI"))->SetAsString(pro_codi);
        if (TParam* p = QryGnRadju->Params().FindParam(QStringLiteral("RAD_LLAV")))
            p->SetAsString(rad_llav);
        if (TParam* p = QryGnRadju->Params().FindParam(QStringLiteral("ADJ_GUID")))
            p->SetAsString(FGUID.trimmed());
        QryGnRadju->Params().ParamByName(QStringLiteral("PST_RAD_TABL"))->SetAsString(rad_tabl.trimmed().toUpper());
        QryGnRadju->Open();
        QryGnAdjun->Close();
        QryGnAdjun->Params().ParamByName(QStringLiteral("COD_EMPR"))->SetAsSmallInt(emp_codi);
        QryGnAdjun->Params().ParamByName(QStringLiteral("RAD_CONT"))->SetValue(
            QryGnRadju->IsEmpty() ? QVariant(0) : QryGnRadju->FieldByName(QStringLiteral("RAD_CONT"))->Value());
        QryGnAdjun->Open();
        // The deletion always takes the first row until the list is empty, and content goes before
        // the row that names it.
        while (!QryGnAdjun->IsEmpty()) {
            QryGnAdjun->First();
            // A content row left behind would be served for a later
            // attachment that reuses these numbers.
            AbrirAdjFile(QryGnAdjun->FieldByName(QStringLiteral("RAD_CONT"))->Value(),
                         QryGnAdjun->FieldByName(QStringLiteral("ADJ_CONT"))->Value());
            if (!QryAdjFile->IsEmpty())
                QryAdjFile->Delete();
            QryAdjFile->Close();
            QryGnAdjun->Delete();
        }
        // The record's own row goes last, after its attachments; deleted first, it would leave
        // rows whose RAD_CONT leads nowhere.
        if (!QryGnRadju->IsEmpty())
            QryGnRadju->Delete();
    } catch (const Exception&) {
    }
    // Reached after an exception as well, so the datasets are closed whether or not the deletion
    // ran to its end.
    QryAdjFile->Close();
    QryGnAdjun->Close();
    QryGnRadju->Close();
}

// ---- closing ----

void TFrmAdjuntar::BtnCerrarClick(TComponent*)
{
    // Pending edits are saved before Close, because FormCloseQuery closes both datasets and
    // nothing could be posted after that.
    if (QryGnRadju->State() == dsEdit || QryGnRadju->State() == dsInsert)
        QryGnRadju->Post();
    if (QryGnAdjun->State() == dsEdit || QryGnAdjun->State() == dsInsert)
        QryGnAdjun->Post();
    Close();
}

void TFrmAdjuntar::FormCloseQuery(TComponent*, bool& CanClose)
{
    // The result for the caller must be taken while the list is still open. On the service path it
    // is left as the listing and the uploads set it.
    if (!ServiceMode())
        gBoAdjuntos = QryGnAdjun->Active() && !QryGnAdjun->IsEmpty();
    QryGnRadju->Close();
    QryGnAdjun->Close();
    CanClose = true;
}

// ---- service mode ----

void TFrmAdjuntar::NuevoCliente()
{
    // A new client is made for each call, so the key, data and file details of an earlier request
    // cannot slip into the next one. Its address comes from GetMtomServicesSettings, which must
    // have run.
    FMTOMDBStoreNativeObject = std::make_unique<MTOMClientLibrary::TMTOMDBStoreNativeObject>();
    FMTOMDBStoreNativeObject->URL = FURLService;
}

void TFrmAdjuntar::LiberarCliente()
{
    FMTOMDBStoreNativeObject.reset();
}

bool TFrmAdjuntar::IsServiceOnline()
{
    QString razon;
    bool enLinea = false;
    try {
        NuevoCliente();
        const MTOMClientLibrary::PSalida r = FMTOMDBStoreNativeObject->IsServiceOnline();
        // A null reply, a code other than 0 and an exception all count as off line. Only a reply
        // that did arrive supplies a reason for the status bar.
        if (r) {
            enLinea = r->CODIGO_SALIDA() == 0;
            razon = r->DESCRIPCION_SALIDA();
        }
    } catch (const Exception&) {
        enLinea = false;
    }
    LiberarCliente();
    if (enLinea) {
        SttBOnlineService->Panels()->Items(0)->SetText(QStringLiteral("Servicio en Linea..."));
        SttBOnlineService->Panels()->Items(1)->SetText(QStringLiteral("OK"));
    } else {
        // FormShow asks for no list when the service is off line, so nothing else would set the
        // buttons; they are turned off here.
        for (TButton* b : {btnAdicionar, btnDescargar, btnDescargarTodo, btnAbrir, btnEliminar, btnEliminarTodo})
            b->SetEnabled(false);
        SttBOnlineService->Panels()->Items(0)->SetText(razon);
    }
    return enLinea;
}

void TFrmAdjuntar::VerifyFilesOnStorage()
{
    NuevoCliente();
    FMTOMDBStoreNativeObject->KEY.EMPRESA = emp_codi;
    FMTOMDBStoreNativeObject->KEY.GUID = FGUID;
    const MTOMClientLibrary::PSalida r = FMTOMDBStoreNativeObject->ViewListOfAttachments();
    // Needs a reply, code 0 and a text that is not empty. The text is not parsed here, since the
    // caller only wants to know whether there is something.
    gBoAdjuntos = r && r->CODIGO_SALIDA() == 0 && !r->DESCRIPCION_SALIDA().isEmpty();
    LiberarCliente();
}

void TFrmAdjuntar::ViewListOfFilesFromStorage()
{
    NuevoCliente();
    FMTOMDBStoreNativeObject->KEY.EMPRESA = emp_codi;
    FMTOMDBStoreNativeObject->KEY.GUID = FGUID;
    const MTOMClientLibrary::PSalida r = FMTOMDBStoreNativeObject->ViewListOfAttachments();
    LiberarCliente();
    if (!r || r->CODIGO_SALIDA() != 0)
        return;  // the previous list stays

    auto* lista = new TClientDataSet(this);
    // Component names must be unique within the form. Earlier lists remain its components, so the
    // count, which already includes this one, gives a new number at each listing.
    lista->SetName(QStringLiteral("FCDSClone%1").arg(ComponentCount()));
    for (int i = 0; i < QryGnAdjun->FieldCount(); ++i) {
        TField* f = QryGnAdjun->Fields()[i];
        lista->FieldDefs().Add(f->FieldName(), f->DataType(), f->Size());
    }
    // These three columns exist only in the service's answer and are added to the ones copied from
    // QryGnAdjun; the definitions must be complete before CreateDataSet turns them into fields.
    lista->FieldDefs().Add(QStringLiteral("TIP_DOCU"), ftInteger);
    lista->FieldDefs().Add(QStringLiteral("ADJ_GUID"), ftString, 36);
    lista->FieldDefs().Add(QStringLiteral("UPL_INTF"), ftString, 1);
    lista->CreateDataSet();
    for (int i = 0; i < QryGnAdjun->FieldCount(); ++i)
        lista->FieldByName(QryGnAdjun->Fields()[i]->FieldName())->SetDisplayLabel(QryGnAdjun->Fields()[i]->DisplayLabel());
    lista->FieldByName(QStringLiteral("TIP_DOCU"))->SetDisplayLabel(QStringLiteral("Tipo Documento"));
    lista->FieldByName(QStringLiteral("ADJ_GUID"))->SetDisplayLabel(QStringLiteral("Identificador Lumeria"));
    lista->FieldByName(QStringLiteral("UPL_INTF"))->SetDisplayLabel(QStringLiteral("Aplica Integración"));

    // The rows, in document order: every child of the document element is
    // one file, whatever its name.
    const QString texto = r->DESCRIPCION_SALIDA();
    if (!texto.isEmpty()) {
        QXmlStreamReader xml(texto);
        // nivel is the number of open elements: 1 inside the document element, 2 inside a file, 3
        // inside one of its fields. Text at another depth is ignored, which also drops the line
        // breaks between elements.
        int nivel = 0;
        QString campo;
        QMap<QString, QString> valores;
        auto agregar = [&] {
            lista->Append();
            for (const char* n : {"COD_EMPR", "RAD_CONT", "ADJ_CONT", "ADJ_NOMB", "ADJ_GUID", "UPL_INTF"}) {
                const QString nombre = QString::fromLatin1(n);
                TField* f = lista->FieldByName(nombre);
                const QString v = valores.value(nombre);
                // An integer column that is absent or blank raises, because an empty text does not
                // convert. A missing text column is just stored empty.
                if (f->DataType() == ftSmallint || f->DataType() == ftInteger) {
                    bool ok = false;
                    const int numero = v.trimmed().toInt(&ok);
                    if (!ok)
                        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(v));
                    f->SetAsInteger(numero);
                } else {
                    f->SetAsString(v);
                }
            }
            bool ok = false;
            const QString tipo = valores.value(QStringLiteral("TIP_DOCU"));
            const int numero = tipo.trimmed().toInt(&ok);
            if (!ok)
                throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(tipo));
            lista->FieldByName(QStringLiteral("TIP_DOCU"))->SetAsInteger(numero);
            lista->Post();
        };
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType t = xml.readNext();
            if (t == QXmlStreamReader::StartElement) {
                ++nivel;
                // Cleared at the start of each file so that a field missing from this one does not
                // keep the value of the file before it.
                if (nivel == 2)
                    valores.clear();
                else if (nivel == 3)
                    campo = xml.name().toString();
            } else if (t == QXmlStreamReader::Characters && nivel == 3) {
                // The text is appended because the reader may deliver one field in several pieces,
                // for example around a CDATA section.
                valores[campo] += xml.text().toString();
            } else if (t == QXmlStreamReader::EndElement) {
                // The row is added when the file's element closes, with its fields all read, and
                // before nivel is lowered. Three children of the document element therefore give
                // three rows.
                if (nivel == 2)
                    agregar();
                --nivel;
            }
        }
        // The reader also ends the loop on malformed text, so the error is checked afterwards.
        // Raising here leaves FCDSClone unchanged and the previous list on screen, since the new
        // one is not connected yet.
        if (xml.hasError())
            throw EConvertError(QStringLiteral("La lista de adjuntos del servicio no es XML válido: %1")
                                    .arg(xml.errorString()));
        gBoAdjuntos = true;
    }
    // Set only after the rows are in, because it would refuse the appends above. From here on the
    // list changes by asking the service and building a new one.
    lista->SetReadOnly(true);
    FCDSClone = lista;
    DtsGnAdjun->SetDataSet(FCDSClone);
    // The handler is attached once the list is complete, so loading did not trigger it row by row.
    // The First below then runs it, which sets the integration flag and the buttons for the first
    // row.
    FCDSClone->AfterScroll = [this](TDataSet* d) { AfterScrollFCDSClone(d); };
    FBoGestorExterno = false;
    FCDSClone->First();
    // With no rows there may be nothing to scroll to, so the buttons are brought up to date
    // directly.
    if (FCDSClone->IsEmpty())
        ActivateButtons();
}

void TFrmAdjuntar::AfterScrollFCDSClone(TDataSet* DataSet)
{
    const QString intf = AdjTexto(DataSet, "UPL_INTF");
    // The flag must be set before ActivateButtons, which reads it: on a row marked "S" the
    // download, open and delete buttons go off, and they return on the next row without the mark.
    FBoGestorExterno = !intf.isEmpty() && intf == QLatin1String("S");
    ActivateButtons();
}

void TFrmAdjuntar::BtBtnCancelStorageClick(TComponent*)
{
    // Besides serving the cancel button, this is how an upload ends in success and in failure, so
    // it must not depend on which button was pressed; it is also called with a null sender.
    TbShtDocumentos->SetTabVisible(false);
    TbShtAdjuntos->SetTabVisible(true);
    PgCtrlAdjuntos->SetActivePage(TbShtAdjuntos);
}

void TFrmAdjuntar::DBGrdTipDocuDblClick(TComponent* Sender)
{
    BitBtnAddNativeStorageClick(Sender);
}

void TFrmAdjuntar::BitBtnAddNativeStorageClick(TComponent*)
{
    ValidarPermisos();
    if (!ServiceMode())
        return;
    // A list that has not been loaded counts as empty, so a failed listing does not block the
    // upload by itself.
    const int filas = FCDSClone ? FCDSClone->RecordCount() : 0;
    if (FMaximoArchivos > 0 && filas >= FMaximoArchivos) {
        Application->MessageBox(QStringLiteral("Máximo número de archivos permitidos: %1").arg(FMaximoArchivos),
                                Application->Title(), MB_OK | MB_ICONWARNING);
        return;
    }
    if (!AbrirArchivo->Execute())
        return;
    const QString archivo = AbrirArchivo->FileName();
    if (ExtractFileExt(archivo).size() <= 1)
        throw Exception(QStringLiteral("El archivo a adjuntar debe tener una extensión."));
    ValidaPeso(archivo);
    // The type comes from the current row of the grid; 0 is sent when there are no document types
    // to choose from.
    tip_docu = SClntDtStBiDocum->Active() && !SClntDtStBiDocum->IsEmpty()
                   ? SClntDtStBiDocum->FieldByName(QStringLiteral("COD_DOCU"))->AsInteger()
                   : 0;
    QString fallo;
    bool fallido = false;
    {
        TScreenCursorGuard reloj;
        try {
            NuevoCliente();
            auto& data = FMTOMDBStoreNativeObject->DATA;
            data.EMPRESA = emp_codi;
            data.GUID = FGUID;
            data.ARCHIVO = ExtractFileName(archivo);
            data.PROGRAMA = pro_codi;
            data.TABLA = rad_tabl;
            data.LLAVE.clear();
            data.TIPO = tip_docu;
            const QByteArray bytes = FMTOMDBStoreNativeObject->FileToByteArray(MapWindowsPath(archivo));
            const MTOMClientLibrary::PSalida r = FMTOMDBStoreNativeObject->LoadFileOnNativeStorage(bytes);
            if (r && r->CODIGO_SALIDA() == 0) {
                // The service answers with the record's GUID. Keeping it makes the listing below
                // and later uploads refer to the same group of files, which matters most for the
                // first file, when FGUID may still be empty.
                FGUID = r->DESCRIPCION_SALIDA();
                gBoAdjuntos = true;
            } else {
                fallido = true;
                fallo = r ? r->DESCRIPCION_SALIDA() : QString();
            }
        } catch (...) {
            // An exception must not leave the user on the document types page or the client alive,
            // so both are put right before it goes on.
            LiberarCliente();
            BtBtnCancelStorageClick(nullptr);
            throw;
        }
        LiberarCliente();
        // The list is requested again after a refused upload too, so the grid shows what the
        // service really holds.
        ViewListOfFilesFromStorage();
    }
    // The list page returns before the error box, so the message appears over the refreshed list.
    BtBtnCancelStorageClick(nullptr);
    if (fallido)
        AdjErrorBox(QStringLiteral("Error Cargando Archivo: ") + fallo);
}

void TFrmAdjuntar::InternalTaskDownload(const QString& destino)
{
    QByteArray bytes;
    {
        TScreenCursorGuard reloj;
        NuevoCliente();
        auto& info = FMTOMDBStoreNativeObject->INFO;
        info.EMPRESA = emp_codi;
        // The service finds the file by the row's two numbers, ADJ_CONT in CURRENT and RAD_CONT in
        // KEY. Callers have already checked that the list has a current row.
        info.CURRENT = FCDSClone->FieldByName(QStringLiteral("ADJ_CONT"))->AsInteger();
        info.KEY = FCDSClone->FieldByName(QStringLiteral("RAD_CONT"))->AsInteger();
        bytes = FMTOMDBStoreNativeObject->GetFileFromNativeStorage();
        // If the call above throws, this line is skipped; the next NuevoCliente then replaces the
        // leftover object.
        LiberarCliente();
    }
    // The client answers a failed call with no bytes: nothing is written then.
    if (bytes.isEmpty())
        throw Exception(QStringLiteral("Error Descargando Archivo \"%1\" del Servicio de Almacenamiento.")
                            .arg(AdjTexto(FCDSClone, "ADJ_NOMB")));
    const QString error = QStringLiteral("Error Descargando Archivo del Servicio de Almacenamiento.");
    AdjEscribirCompleto(
        destino,
        [&](QSaveFile& out) {
            if (out.write(bytes) != bytes.size())
                throw EInOutError(error);
        },
        error);
}

void TFrmAdjuntar::DownloadFileFromStorage()
{
    // Expects btnDescargarClick to have checked that a list exists and is not empty.
    SalvarArchivo->SetFileName(AdjNombreLocal(AdjTexto(FCDSClone, "ADJ_NOMB")));
    if (!SalvarArchivo->Execute())
        return;
    TScreenCursorGuard reloj;
    const QString destino = SalvarArchivo->FileName();
    if (FileExists(destino)) {
        const int r = Application->MessageBox(QStringLiteral("Ya existe un Archivo con el nombre \"%1\". "
                                                             "¿Desea reemplazar el archivo existente?")
                                                  .arg(destino),
                                              Application->Title(), MB_YESNO | MB_ICONQUESTION);
        if (r == IDNO)
            return;
    }
    InternalTaskDownload(destino);
}

void TFrmAdjuntar::ProcesarDescargaTotalMTOM()
{
    if (!FCDSClone || FCDSClone->IsEmpty())
        throw Exception(QStringLiteral("No existen Archivos para descargar."));
    // Rows stored by the integration are not the user's to download.
    AdjDescargarTodos(FCDSClone, [this] { return AdjTexto(FCDSClone, "UPL_INTF") != QLatin1String("S"); },
                      [this](const QString& destino) { InternalTaskDownload(destino); });
}

void TFrmAdjuntar::InternalTaskDelete()
{
    InternalTaskDrop(false);
}

void TFrmAdjuntar::InternalTaskDeleteAll()
{
    InternalTaskDrop(true);
}

// Deletes the current file (or all files of the record) on the storage
// service and lists what is left; a refusal shows the service's description.
void TFrmAdjuntar::InternalTaskDrop(bool todos)
{
    QString fallo;
    bool fallido = false;
    {
        TScreenCursorGuard reloj;
        NuevoCliente();
        auto& info = FMTOMDBStoreNativeObject->INFO;
        info.EMPRESA = emp_codi;
        // The current row is sent even when everything is to be deleted, and the choice between
        // one file and all lies in the method called below. The list must therefore have a row,
        // which the button handlers check first.
        info.CURRENT = FCDSClone->FieldByName(QStringLiteral("ADJ_CONT"))->AsInteger();
        info.KEY = FCDSClone->FieldByName(QStringLiteral("RAD_CONT"))->AsInteger();
        const MTOMClientLibrary::PSalida r = todos ? FMTOMDBStoreNativeObject->DropAllFilesOnNativeStorage()
                                                   : FMTOMDBStoreNativeObject->DropFileOnNativeStorage();
        // No reply is treated like a refusal, with an empty description after the message.
        if (!r || r->CODIGO_SALIDA() != 0) {
            fallido = true;
            fallo = r ? r->DESCRIPCION_SALIDA() : QString();
        }
        LiberarCliente();
        // Listed again whether or not the deletion succeeded, and before the error box, so the
        // user reads the message with the remaining files in view.
        ViewListOfFilesFromStorage();
    }
    if (fallido)
        AdjErrorBox((todos ? QStringLiteral("Error Eliminando Archivos: ") : QStringLiteral("Error Eliminando Archivo: ")) +
                    fallo);
}
