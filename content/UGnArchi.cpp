/*
 * Lets a user attach files to one record of an employee: each file is a GN_ARCHI row plus a stored
 * copy on the FTP server or in the shared folder. FormShow must run first, since it checks the
 * caller's properties and opens the parameters, rights and rows the other handlers read. The grid
 * button only remembers a chosen file; posting the row numbers it and stores the file, and
 * deleting the row removes the file. Viewing fetches a local copy in FTP mode, and closing the
 * window clears those copies. The providers behind the rows and the rights are registered here
 * too.
 */
#include "content/UGnArchi.h"

#include <QFile>
#include <QFont>
#include <QTextStream>

#include "content/UGWEncripta.h"
#include "content/UPuImage.h"
#include "controls/UZNavegador.h"
#include "data/USClientDataSet.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/TableProviders.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ShellApi.h"
#include "platform/core/WinPaths.h"
#include "platform/db/DB.h"
#include "platform/db/DataSource.h"
#include "platform/db/RemoteServer.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/dbctrls/DBNavigator.h"
#include "platform/net/FtpSession.h"
#include "platform/net/NetSettings.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StdControls.h"

// ---- providers ----

namespace {

// The rights of a user on a program, from the one place the server keeps
// them (AS_PERMI.PER_FLAG, positions 1 modify, 2 add, 3 delete, 4 consult,
// 5 report, 6 and 7 group update by record and in general, 8 and 9 group
// delete by record and in general), for the session's company; user types
// "D" and "A" get the flags the login gives them.
const QString kGnPermiSql = QStringLiteral(
    "SELECT U.COD_USUA, CAST(:PCODPROG AS varchar(30)) AS COD_PROG, substr(F.FLAGS, 2, 1) AS PER_ADIC, "
    "substr(F.FLAGS, 1, 1) AS PER_MODI, substr(F.FLAGS, 3, 1) AS PER_BORR, substr(F.FLAGS, 4, 1) AS PER_CONS, "
    "substr(F.FLAGS, 5, 1) AS PER_REPO, substr(F.FLAGS, 8, 1) AS PER_BORE, substr(F.FLAGS, 9, 1) AS PER_BOGE, "
    "substr(F.FLAGS, 6, 1) AS PER_ACRE, substr(F.FLAGS, 7, 1) AS PER_ACGE "
    "FROM GN_USUAR U CROSS JOIN LATERAL (SELECT CASE U.TIP_USUA WHEN 'D' THEN 'SSSSSSSSS' WHEN 'A' THEN "
    "'NNNSSNNNN' ELSE rpad(COALESCE((SELECT rtrim(P.PER_FLAG) FROM AS_PERMI P WHERE P.COD_USUA = U.COD_USUA "
    "AND P.COD_EMPR = :PSM_COD_EMPR AND upper(P.COD_PROG) = upper(:PCODPROG)), ''), 9, 'N') END AS FLAGS) F "
    "WHERE upper(rtrim(U.COD_USUA)) = upper(rtrim(:PCODUSUA))");

// Answers rights queries with kGnPermiSql, taking only the user and program from the client's
// parameters.
class TGnPermiProvider : public TDataSetProvider {
public:
    explicit TGnPermiProvider(TOstrakAppServer& server) : TDataSetProvider(server.Connection()), m_server(server)
    {
        SetOptions({poReadOnly});
    }
    // Whatever the client sends, the answer is the rights of the user and
    // program it names.
    TDataPacket GetRecords(const QString&, const TParams& params, int maxRecords) override
    {
        TParams p;
        // A parameter the client did not send becomes a null value instead of an error.
        auto valor = [&](const char* n) {
            const TParam* q = params.FindParam(QString::fromLatin1(n));
            return q ? q->Value() : QVariant();
        };
        p.CreateParam(ftString, QStringLiteral("PCODPROG"), ptInput)->SetValue(valor("PCODPROG"));
        p.CreateParam(ftString, QStringLiteral("PCODUSUA"), ptInput)->SetValue(valor("PCODUSUA"));
        // The company comes from the server session, read again at each request, so a client
        // cannot ask for the rights of another company.
        p.CreateParam(ftSmallint, QStringLiteral("PSM_COD_EMPR"), ptInput)->SetAsSmallInt(m_server.Company());
        return TDataSetProvider::GetRecords(kGnPermiSql, p, maxRecords);
    }

private:
    // Held by reference, so the server must outlive the provider.
    TOstrakAppServer& m_server;
};

}  // namespace

// Registers factories, not providers: each one builds its provider from the server it is handed,
// using that server's connection.
void RegisterGnArchiProviders()
{
    TOstrakAppServer::RegisterProviderClass(QStringLiteral("DtsPAGnArchiv"), [](TOstrakAppServer& server) {
        return std::make_shared<TTableProvider>(server.Connection(), QStringLiteral("DtsPAGnArchiv"),
                                                QStringLiteral("GN_ARCHI"));
    });
    TOstrakAppServer::RegisterProviderClass(QStringLiteral("DtsPAGnPermi"), [](TOstrakAppServer& server) {
        return std::make_shared<TGnPermiProvider>(server);
    });
}

namespace {

// The comma expression runs the registration during static initialisation, before any form is
// built.
const bool kGnArchiProvidersRegistered = (RegisterGnArchiProviders(), true);

const QString kGnArchiSelect = QStringLiteral(
    "SELECT ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, COD_EMPL, RMT_REGI, COD_MODU, COD_PROG, COD_ARCH, RMT_ARCH, "
    "NOM_PRAR, NOM_ARCH, EXT_ARCH, NUM_ARCH FROM GN_ARCHI WHERE COD_EMPR = :PSM_COD_EMPR AND COD_EMPL = "
    ":PFL_COD_EMPL AND RMT_REGI = :PIN_RMT_REGI AND UPPER(COD_PROG) = UPPER(:PST_COD_PROG) ORDER BY RMT_ARCH");
// The maximum is taken per company, employee and program, without RMT_REGI. Attachments of
// different records therefore share one number series, which lets the stored name do without the
// record number.
const QString kGnArchiSiguiente = QStringLiteral(
    " SELECT MAX(RMT_ARCH) AS RMT_ARCH FROM GN_ARCHI  WHERE COD_EMPR = :PSM_COD_EMPR AND        COD_EMPL = "
    ":PFL_COD_EMPL AND        UPPER (COD_PROG) = UPPER (:PST_COD_PROG) ");
const QString kGnArchiPaost = QStringLiteral(
    "SELECT COD_EMPR, USA_RFTP, FTP_HOST, FTP_PUER, FTP_USUA, FTP_PASS, FTP_RUTA, ARC_PHAT, PES_ARCH FROM GN_PAOST "
    "WHERE COD_EMPR = :PSM_COD_EMPR");
// TGnPermiProvider ignores this text and runs its own query; what counts is that the parameter
// names match the ones it looks up.
const QString kGnArchiPermi = QStringLiteral(
    "SELECT COD_USUA, COD_PROG, PER_ADIC, PER_MODI, PER_BORR, PER_CONS, PER_REPO FROM AS_PERMI WHERE "
    "COD_USUA = :PCODUSUA AND COD_PROG = :PCODPROG");
const QString kGnArchiCaption = QStringLiteral("Cargue de Archivos");
const QString kGnArchiProblema = QStringLiteral("Problemas transfiriendo archivo..!!");

// The form owns the dataset and so frees it. The remote server is assigned afterwards by the
// constructor.
SClientDataSet* GnArchiDataset(TFrmGnArchi* form, const char* name, const char* provider)
{
    auto* ds = new SClientDataSet(form);
    ds->SetName(QString::fromLatin1(name));
    ds->SetProviderName(QString::fromLatin1(provider));
    return ds;
}

// Gives trimmed text, and an empty string when the dataset is null or closed or lacks the field,
// so callers can test parameters without checking the dataset first.
QString GnArchiTexto(TDataSet* ds, const char* campo)
{
    TField* f = ds && ds->Active() ? ds->FindField(QString::fromLatin1(campo)) : nullptr;
    return f ? f->AsString().trimmed() : QString();
}

// Fifteen significant digits keep a long code whole: 1234567890 stays "1234567890", where the
// default six digits would give "1.23457e+09".
QString GnArchiEmpleado(double codigo)
{
    return QString::number(codigo, 'g', 15);
}

}  // namespace

// Reduces a name to its last path component, so a value from the database or the caller cannot
// lead out of the folder it is joined to: "C:\tmp\a.pdf" gives "a.pdf". It raises when nothing
// usable is left, which stops the calling action before it touches a file.
QString GnArchiNombreLocal(const QString& nombre)
{
    const QString base = ExtractFileName(nombre.trimmed()).trimmed();
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        throw Exception(QStringLiteral("El nombre de archivo \"%1\" no es válido.").arg(nombre.trimmed()));
    return base;
}

// Replaces each plain space, so "hoja de vida" becomes "hoja_de_vida" in the stored name.
// NOM_PRAR, the name shown in the grid, keeps its spaces.
QString TFrmGnArchi::CambiarEspacios(const QString& CadValores)
{
    QString r = CadValores;
    r.replace(QLatin1Char(' '), QLatin1Char('_'));
    return r;
}

// Builds the controls and wires the events but opens no data; that waits for FormShow, because the
// caller sets the record's properties in between.
TFrmGnArchi::TFrmGnArchi(TComponent* AOwner, TCustomRemoteServer* pSrvDcom) : TForm(AOwner), FRemoteServer(pSrvDcom)
{
    (void)kGnArchiProvidersRegistered;
    SetName(QStringLiteral("FrmGnArchi"));
    SetCaption(QStringLiteral("Proceso Cargue de Archivos"));
    QWidget* w = Widget();
    w->setFixedSize(480, 330);
    w->setFont(QFont(QStringLiteral("Arial"), 8));

    QryGnArchi = GnArchiDataset(this, "QryGnArchi", "DtsPAGnArchiv");
    QryGnArchi->SetCommandText(kGnArchiSelect);
    QryGnPermi = GnArchiDataset(this, "QryGnPermi", "DtsPAGnPermi");
    QryGnPermi->SetCommandText(kGnArchiPermi);
    QryGnPaost = GnArchiDataset(this, "QryGnPaost", "DtsPAGnPaost");
    QryGnPaost->SetCommandText(kGnArchiPaost);
    CdsTemporal = GnArchiDataset(this, "CdsTemporal", "DtsPTemporal");
    for (SClientDataSet* ds : {QryGnArchi, QryGnPermi, QryGnPaost, CdsTemporal})
        ds->SetRemoteServer(pSrvDcom);
    QryGnArchi->BeforePost = [this](TDataSet* d) { QryGnArchiBeforePost(d); };
    QryGnArchi->AfterPost = [this](TDataSet* d) { QryGnArchiAfterPost(d); };
    QryGnArchi->BeforeDelete = [this](TDataSet* d) { QryGnArchiBeforeDelete(d); };
    // A file chosen for a row that is given up is never stored for another.
    QryGnArchi->AfterCancel = [this](TDataSet*) {
        gsArcAux.clear();
        gSPhatMemorandos.clear();
    };
    QryGnArchi->AfterOpen = [](TDataSet* d) {
        if (TField* f = d->FindField(QStringLiteral("NOM_PRAR")))
            f->SetDisplayLabel(QStringLiteral("Nombre de Archivo"));
    };

    DtsGnArchi = new TDataSource(this);
    DtsGnArchi->SetName(QStringLiteral("DtsGnArchi"));
    DtsGnArchi->SetDataSet(QryGnArchi);

    DBNavigator1 = new TZNavegador(this);
    DBNavigator1->SetName(QStringLiteral("DBNavigator1"));
    DBNavigator1->SetParent(this);
    DBNavigator1->SetBounds(8, 8, 240, 25);
    DBNavigator1->SetDataSource(DtsGnArchi);
    // QryGnArchiBeforeDelete asks its own question, so the navigator's confirmation would be a
    // second one.
    DBNavigator1->SetConfirmDelete(false);
    // The starting set has no edit button. FormShow only takes buttons out of it according to the
    // user's rights.
    DBNavigator1->SetVisibleButtons(
        TNavButtonSet{nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbPost, nbCancel});

    DBGrdFiles = new TDBGrid(this);
    DBGrdFiles->SetName(QStringLiteral("DBGrdFiles"));
    DBGrdFiles->SetParent(this);
    DBGrdFiles->SetBounds(8, 40, 464, 240);
    DBGrdFiles->SetDataSource(DtsGnArchi);
    TColumn* nombre = DBGrdFiles->Columns()->Add();
    nombre->SetFieldName(QStringLiteral("NOM_PRAR"));
    nombre->SetWidth(443);
    // The ellipsis button in the cell is what fires OnEditButtonClick and so opens the file
    // dialog.
    nombre->SetButtonStyle(cbsEllipsis);
    nombre->Title()->SetCaption(QStringLiteral("Nombre de Archivo"));
    DBGrdFiles->OnEditButtonClick = [this](TComponent* s) { DBGrdFilesEditButtonClick(s); };

    BtnVisualizar = new TButton(this);
    BtnVisualizar->SetName(QStringLiteral("BtnVisualizar"));
    BtnVisualizar->SetParent(this);
    BtnVisualizar->SetBounds(322, 290, 150, 28);
    BtnVisualizar->SetCaption(QStringLiteral("&Visualizar Archivo"));
    BtnVisualizar->SetHint(QStringLiteral("Visualiza el archivo seleccionado desde la ruta publica"));
    BtnVisualizar->OnClick = [this](TComponent* s) { BtnVisualizarClick(s); };

    OpenDialogFile = new TOpenDialog(this);
    OpenDialogFile->SetName(QStringLiteral("OpenDialogFile"));
    OpenDialogFile->SetDefaultExt(QStringLiteral("*.JPEG;*.JPG;*.PDF;*.DOC;*.DOCX"));
    OpenDialogFile->SetFilter(QStringLiteral(
        "Todos los archivos|*.JPEG;*.JPG;*.PDF;*.DOC;*.DOCX|Archivo de imagen jpeg|*.JPEG;*.JPG|Documentos portables "
        "PDF|*.PDF|Documentos WORD|*.DOC;*.DOCX"));
    // One session object serves upload, delete and download. Each action connects it and
    // disconnects it again.
    FTP = std::make_unique<TFtpSession>();

    OnShow = [this](TComponent* s) { FormShow(s); };
    OnClose = [this](TComponent* s, TCloseAction&) { FormClose(s); };
}

TFrmGnArchi::~TFrmGnArchi()
{
    // The datasets belong to the form and are freed after this body, when the form's own members
    // are already gone. Without the handlers, a late cancel or close cannot reach them.
    QryGnArchi->BeforePost = QryGnArchi->AfterPost = QryGnArchi->BeforeDelete = nullptr;
    QryGnArchi->AfterCancel = QryGnArchi->AfterOpen = nullptr;
    if (FTP && FTP->Connected())
        FTP->Disconnect();
}

// Anything but exactly "S", a closed parameter dataset included, selects the shared folder.
bool TFrmGnArchi::UsaFtp() const
{
    return GnArchiTexto(QryGnPaost, "USA_RFTP") == QLatin1String("S");
}

QString TFrmGnArchi::ArcPhat() const
{
    return GnArchiTexto(QryGnPaost, "ARC_PHAT");
}

// Working folder of the user: user USR1 in module GN gets C:\OSTRAK\GGEN\WRK\USR1. Depends on
// gStWrkDire and gStCodUsua, which FormShow sets.
QString TFrmGnArchi::CarpetaUsuario() const
{
    return gStWrkDire + QLatin1Char('\\') + GnArchiNombreLocal(gStCodUsua);
}

// Text file naming the local copies handed to outside programs, one path per line.
// BtnVisualizarClick appends to it and FormClose reads it back.
QString TFrmGnArchi::ListaArchivo() const
{
    return CarpetaUsuario() + QStringLiteral("\\ListaArc") + GnArchiNombreLocal(gStCodProg) + QStringLiteral(".txt");
}

// Joins the name and extension of the current row, for instance "123_PROG_8_hoja" and ".pdf".
// While inserting it may be called only after both fields are filled, and while deleting it must
// be called before the row goes.
QString TFrmGnArchi::NombreGuardado() const
{
    return GnArchiNombreLocal(GnArchiTexto(QryGnArchi, "NOM_ARCH") + GnArchiTexto(QryGnArchi, "EXT_ARCH"));
}

// Leaves the session logged in and in the company's directory, or raises with it disconnected. On
// success the caller has to disconnect, also when its own transfer fails.
void TFrmGnArchi::ConectarFtp()
{
    TDataSet* p = QryGnPaost;
    const QString host = GnArchiTexto(p, "FTP_HOST");
    // A session left open by an earlier action is dropped, so the current parameters take effect.
    if (FTP->Connected())
        FTP->Disconnect();
    FTP->Host = host;
    FTP->Port = p->FieldByName(QStringLiteral("FTP_PUER"))->AsInteger();
    FTP->UserName = GnArchiTexto(p, "FTP_USUA");
    try {
        // Unscrambling sits inside the try, so a stored password that is not all digits ends in
        // the same message as a refused login. The plain password is cleared on both paths.
        FTP->Password = desencripta(GnArchiTexto(p, "FTP_PASS"));
        FTP->Connect();
    } catch (const Exception&) {
        FTP->Password.clear();
        throw Exception(QStringLiteral("No se ha podido conectar con el servidor ") + host);
    }
    FTP->Password.clear();
    try {
        // Transfers use bare file names, so they depend on this directory; if it cannot be entered
        // the session is closed before the error goes on.
        FTP->ChangeDir(GnArchiTexto(p, "FTP_RUTA"));
    } catch (...) {
        FTP->Disconnect();
        throw;
    }
}

// ---- opening and closing ----

void TFrmGnArchi::FormShow(TComponent*)
{
    if (!FRemoteServer)
        throw Exception(QStringLiteral("No se ha inicializado de manera correcta la forma para adjuntar archivos.\r"
                                       "Por favor utilice el constructor adecuado para asignar la conexión remota."));
    if (CodUsua.isEmpty())
        throw Exception(QStringLiteral("La propiedad Código de Usuario no ha sido asignada."));
    if (ModuOst.isEmpty())
        throw Exception(QStringLiteral("La propiedad Módulo de Ostrak no ha sido asignada."));
    if (CodEmpl == 0)
        throw Exception(QStringLiteral("La propiedad Código de Empleado no ha sido asignada."));
    if (RmtRegi == 0)
        throw Exception(QStringLiteral("La propiedad Secuencial de Registro no ha sido asignada."));
    if (CodProg.isEmpty())
        throw Exception(QStringLiteral("La propiedad Código de Programa no ha sido asignada."));
    // The handlers work partly from these copies, so the properties must be set before the window
    // is shown.
    gStCodUsua = CodUsua;
    gFlCodEmpl = CodEmpl;
    gInRmtRegi = RmtRegi;
    gStCodProg = CodProg;
    gStModulo = ModuOst;
    gStNumArch = NumArch;
    // Forgets a file chosen in an earlier showing, so it cannot be stored with a row of this one.
    gsArcAux.clear();
    gSPhatMemorandos.clear();
    const QString modulo = ModuOst.trimmed().toUpper();
    // Module GN has its own root, compared without regard to case or outer spaces. Another module
    // goes under GARH, so "NM" gives C:\OSTRAK\GARH\NM\WRK.
    gStWrkDire = modulo == QLatin1String("GN")
                     ? QStringLiteral("C:\\OSTRAK\\GGEN\\WRK")
                     : QStringLiteral("C:\\OSTRAK\\GARH\\") + GnArchiNombreLocal(ModuOst) + QStringLiteral("\\WRK");

    // The application's Tag carries the company code here and in QryGnArchiBeforePost.
    const int empresa = int(Application->Tag());
    QryGnPaost->Close();
    QryGnPaost->Params().ParamByName(QStringLiteral("PSM_COD_EMPR"))->SetAsSmallInt(empresa);
    QryGnPaost->Open();
    // Opening needs a parameter row with at least one destination, the shared folder or the FTP
    // directory.
    if (QryGnPaost->IsEmpty() || (ArcPhat().isEmpty() && GnArchiTexto(QryGnPaost, "FTP_RUTA").isEmpty()))
        throw Exception(QStringLiteral("Servidor de Archivos NO especificado(Párametros Generales)..!"));

    QryGnPermi->Close();
    QryGnPermi->Params().ParamByName(QStringLiteral("PCODPROG"))->SetAsString(CodProg);
    QryGnPermi->Params().ParamByName(QStringLiteral("PCODUSUA"))->SetAsString(CodUsua);
    QryGnPermi->Open();
    auto derecho = [this](const char* n) { return GnArchiTexto(QryGnPermi, n).toUpper(); };
    TNavButtonSet visibles = DBNavigator1->VisibleButtons();
    if (derecho("PER_CONS") == QLatin1String("N")) {
        for (TNavigateBtn b : {nbFirst, nbPrior, nbNext, nbLast, nbEdit})
            visibles.Exclude(b);
        BtnVisualizar->SetEnabled(false);
    }
    // Lacking the modify right also removes insertion, even if the add right is present.
    if (derecho("PER_MODI") == QLatin1String("N")) {
        visibles.Exclude(nbInsert);
        visibles.Exclude(nbEdit);
    }
    if (derecho("PER_ADIC") == QLatin1String("N"))
        visibles.Exclude(nbInsert);
    if (derecho("PER_BORR") == QLatin1String("N"))
        visibles.Exclude(nbDelete);
    // Post and cancel go only when all three rights are denied; a user left with one of them keeps
    // both buttons.
    if (derecho("PER_MODI") == QLatin1String("N") && derecho("PER_ADIC") == QLatin1String("N") &&
        derecho("PER_BORR") == QLatin1String("N")) {
        visibles.Exclude(nbPost);
        visibles.Exclude(nbCancel);
    }
    DBNavigator1->SetVisibleButtons(visibles);
    // A value other than "N" or "S" leaves PerRepo as the caller set it.
    if (derecho("PER_REPO") == QLatin1String("N"))
        PerRepo = QStringLiteral("N");
    else if (derecho("PER_REPO") == QLatin1String("S"))
        PerRepo = QStringLiteral("S");
    gStPerRepo = PerRepo;

    QryGnArchi->Close();
    QryGnArchi->Params().ParamByName(QStringLiteral("PSM_COD_EMPR"))->SetAsSmallInt(empresa);
    QryGnArchi->Params().ParamByName(QStringLiteral("PFL_COD_EMPL"))->SetAsFloat(CodEmpl);
    QryGnArchi->Params().ParamByName(QStringLiteral("PIN_RMT_REGI"))->SetAsInteger(RmtRegi);
    QryGnArchi->Params().ParamByName(QStringLiteral("PST_COD_PROG"))->SetAsString(CodProg);
    QryGnArchi->Open();
    // Without the consult right the button stays disabled as set above, whether or not there are
    // rows.
    if (derecho("PER_CONS") != QLatin1String("N"))
        BtnVisualizar->SetEnabled(!QryGnArchi->IsEmpty());

    // The folder has to exist before the list file can be created in it. Truncating starts this
    // showing with an empty list, so paths from an earlier one are not carried over.
    ForceDirectories(CarpetaUsuario());
    QFile lista(MapWindowsPath(ListaArchivo()));
    lista.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

void TFrmGnArchi::FormClose(TComponent*)
{
    // Cleaning up must not keep the window from closing, so exceptions end here.
    try {
        // With the shared folder the listed paths are the stored attachments themselves, not
        // copies. Going on in that mode would delete them.
        if (!UsaFtp())
            return;
        const QString lista = MapWindowsPath(ListaArchivo());
        QFile f(lista);
        if (f.open(QIODevice::ReadOnly)) {
            QTextStream in(&f);
            while (!in.atEnd()) {
                const QString linea = in.readLine().trimmed();
                // A failed removal is reported only through the result, which is ignored, so one
                // file still in use does not stop the others from being removed.
                if (!linea.isEmpty())
                    QFile::remove(linea);
            }
            f.close();
        }
        QFile::remove(lista);
    } catch (...) {
    }
}

// ---- choosing, posting, deleting ----

void TFrmGnArchi::DBGrdFilesEditButtonClick(TComponent*)
{
    if (!OpenDialogFile->Execute())
        return;
    // The choice is dropped unless a row is being inserted or edited, since only a post stores the
    // file.
    if (QryGnArchi->State() != dsEdit && QryGnArchi->State() != dsInsert)
        return;
    // The previous choice is cleared before the size check, so a rejected file leaves nothing
    // pending.
    gSPhatMemorandos.clear();
    gsArcAux.clear();
    const QString elegido = OpenDialogFile->FileName();
    const int limite = QryGnPaost->FieldByName(QStringLiteral("PES_ARCH"))->AsInteger();
    // PES_ARCH is in kilobytes and a file of exactly the limit passes: 2048 allows up to 2097152
    // bytes. The 64-bit product keeps large limits from overflowing.
    if (FileSize(elegido) > qint64(limite) * 1024)
        throw Exception(QStringLiteral("El peso del archivo seleccionado excede al máximo parametrizado(%1Kb.). "
                                       "Cambie de archivo para continuar!!")
                            .arg(limite));
    gsArcAux = elegido;
    gStNomArchivo = ExtractFileName(elegido);
    const QString ext = ExtractFileExt(gStNomArchivo);
    // The grid shows the name without its extension: for "hoja.pdf" the extension is found at
    // position 4, leaving "hoja".
    QryGnArchi->FieldByName(QStringLiteral("NOM_PRAR"))->SetAsString(gStNomArchivo.left(gStNomArchivo.indexOf(ext)));
    // Serves as the second mark of a pending file and is only tested for being empty; the transfer
    // itself reads from gsArcAux.
    gSPhatMemorandos = ExtractFileDir(elegido).toUpper();
}

// Fills the key and name fields of a new row and stores the chosen file before the row is written.
// An FTP failure raises here, so that row is not posted.
void TFrmGnArchi::QryGnArchiBeforePost(TDataSet* d)
{
    const bool inserta = d->State() == dsInsert;
    const bool conArchivo = !gsArcAux.isEmpty() && !gSPhatMemorandos.isEmpty();
    // A new row needs a file. An edited row may be posted without one, and then no transfer takes
    // place.
    if (inserta && !conArchivo) {
        Application->MessageBox(QStringLiteral("Seleccione el archivo a cargar antes de guardar el registro."),
                                kGnArchiCaption, MB_OK | MB_ICONERROR);
        Abort();
    }
    d->FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(CodUsua);
    d->FieldByName(QStringLiteral("ACT_HORA"))->SetAsDateTime(Now());
    if (inserta) {
        const int empresa = int(Application->Tag());
        CdsTemporal->Close();
        CdsTemporal->SetCommandText(kGnArchiSiguiente);
        CdsTemporal->Params().ParamByName(QStringLiteral("PSM_COD_EMPR"))->SetAsSmallInt(empresa);
        CdsTemporal->Params().ParamByName(QStringLiteral("PFL_COD_EMPL"))->SetAsFloat(CodEmpl);
        CdsTemporal->Params().ParamByName(QStringLiteral("PST_COD_PROG"))->SetAsString(CodProg);
        CdsTemporal->Open();
        const int mayor = CdsTemporal->IsEmpty() ? 0 : CdsTemporal->FieldByName(QStringLiteral("RMT_ARCH"))->AsInteger();
        CdsTemporal->Close();
        // The first attachment gets 1; if the highest number so far is 7, the new one gets 8.
        gInSecueP = mayor < 1 ? 1 : mayor + 1;
        const QString empleado = GnArchiEmpleado(CodEmpl);
        const QString ext = ExtractFileExt(gStNomArchivo);
        const QString base = gStNomArchivo.left(gStNomArchivo.indexOf(ext));
        d->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("A"));
        d->FieldByName(QStringLiteral("COD_EMPR"))->SetAsInteger(empresa);
        d->FieldByName(QStringLiteral("COD_EMPL"))->SetAsFloat(CodEmpl);
        d->FieldByName(QStringLiteral("RMT_REGI"))->SetAsInteger(RmtRegi);
        d->FieldByName(QStringLiteral("COD_MODU"))->SetAsString(ModuOst);
        d->FieldByName(QStringLiteral("COD_PROG"))->SetAsString(CodProg.toUpper());
        // For employee 123, program "prog" and number 8 this gives "123_PROG_8".
        d->FieldByName(QStringLiteral("COD_ARCH"))->SetAsString(
            QStringLiteral("%1_%2_%3").arg(empleado, CodProg.toUpper()).arg(gInSecueP));
        d->FieldByName(QStringLiteral("RMT_ARCH"))->SetAsInteger(gInSecueP);
        // Unlike COD_ARCH, this keeps the program code in the caller's case. A file "hoja de
        // vida.pdf" gives "123_prog_8_hoja_de_vida", and the extension goes to EXT_ARCH.
        d->FieldByName(QStringLiteral("NOM_ARCH"))->SetAsString(
            QStringLiteral("%1_%2_%3_%4").arg(empleado, CodProg).arg(gInSecueP).arg(CambiarEspacios(base)));
        d->FieldByName(QStringLiteral("EXT_ARCH"))->SetAsString(ext);
        if (!NumArch.isEmpty())
            d->FieldByName(QStringLiteral("NUM_ARCH"))->SetAsString(NumArch);
    }
    // Only the file chosen for this row is stored.
    if (!conArchivo)
        return;
    // Read only now, because for a new row the name is built from the fields assigned above.
    const QString guardado = NombreGuardado();
    if (UsaFtp()) {
        ConectarFtp();
        try {
            FTP->Put(MapWindowsPath(gsArcAux), guardado);
        } catch (const Exception&) {
            // The session is closed before raising, so no connection stays open behind the error
            // message.
            FTP->Disconnect();
            throw Exception(kGnArchiProblema);
        }
        FTP->Disconnect();
        return;
    }
    const QString carpeta = ArcPhat();
    bool existe = false;
    try {
        // A shared folder that does not exist yet is created; if that fails, the copy is not
        // attempted.
        existe = !carpeta.isEmpty() && (DirectoryExists(carpeta) || ForceDirectories(carpeta));
    } catch (const Exception&) {
        existe = false;
    }
    bool copiado = false;
    if (existe && !GnArchiTexto(d, "NOM_ARCH").isEmpty()) {
        try {
            // The last argument, false, lets the copy overwrite a file already stored under that
            // name.
            copiado = CopyFile(gsArcAux, carpeta + QLatin1Char('\\') + guardado, false);
        } catch (const Exception&) {
            copiado = false;
        }
    }
    if (!copiado) {
        Application->MessageBox(kGnArchiProblema, Application->Title(), MB_OK | MB_ICONERROR);
        Screen->SetCursor(crDefault);
        d->FieldByName(QStringLiteral("NOM_ARCH"))->SetAsString(QString());
        gSPhatMemorandos.clear();
    }
}

void TFrmGnArchi::QryGnArchiAfterPost(TDataSet* d)
{
    // The file is stored by now. If it stayed pending, the next edited row would store it again
    // under its own name.
    gsArcAux.clear();
    gSPhatMemorandos.clear();
    BtnVisualizar->SetEnabled(d->RecordCount() > 0);
}

// Runs while the row still exists, because the stored name is read from it. Answering No aborts
// the deletion before any file is touched.
void TFrmGnArchi::QryGnArchiBeforeDelete(TDataSet* d)
{
    if (Application->MessageBox(QStringLiteral("Desea eliminar el registro?"), kGnArchiCaption,
                                MB_YESNO | MB_ICONQUESTION) != IDYES)
        Abort();
    gStNomArcBor = NombreGuardado();
    if (!UsaFtp()) {
        DeleteFile(ArcPhat() + QLatin1Char('\\') + gStNomArcBor);
    } else {
        ConectarFtp();
        try {
            FTP->Delete(gStNomArcBor);
        } catch (const ENetError& e) {
            // A missing file is recognised by the wording of the server's reply, in English or
            // Spanish, compared in upper case.
            const QString reply = e.ServerReply().toUpper();
            if (reply.contains(QLatin1String("FILE NOT FOUND")) ||
                reply.contains(QLatin1String("ARCHIVO NO ENCONTRADO"))) {
                // The file may already be gone from the server, so the user can still have the row
                // deleted. Answering No raises, which keeps the row.
                const int r = Application->MessageBox(
                    QStringLiteral("No se Encontró el Archivo en el FTP.\r¿Desea Eliminar el Registro?"),
                    kGnArchiCaption, MB_YESNO | MB_ICONQUESTION);
                if (r != IDYES) {
                    FTP->Disconnect();
                    throw Exception(QStringLiteral("Archivo no encontrado en el FTP."));
                }
            }
        } catch (...) {
            FTP->Disconnect();
            throw;
        }
        FTP->Disconnect();
    }
    BtnVisualizar->SetEnabled(d->RecordCount() >= 1);
}

// ---- viewing ----

void TFrmGnArchi::BtnVisualizarClick(TComponent*)
{
    if (!QryGnArchi->Active() || QryGnArchi->IsEmpty())
        return;
    // Computed before connecting, so a row without a usable stored name raises with no session
    // open.
    const QString guardado = NombreGuardado();
    QString ruta;
    if (UsaFtp()) {
        ConectarFtp();
        try {
            // The working folder is created again if it was removed since the window opened.
            ForceDirectories(CarpetaUsuario());
            ruta = MapWindowsPath(CarpetaUsuario() + QLatin1Char('\\') + guardado);
            // Only a copy this window fetched is resumed; anything else of
            // that name is replaced by a whole fetch.
            if (FCopias.contains(ruta))
                FTP->Get(guardado, ruta, false, true);
            else
                FTP->Get(guardado, ruta, true, false);
            // Recorded only after a complete fetch, so a first download that broke off is fetched
            // whole next time and not resumed.
            FCopias.insert(ruta);
        } catch (...) {
            FTP->Disconnect();
            throw;
        }
        FTP->Disconnect();
    } else {
        // No copy is made in this mode: the stored file itself is opened from the shared folder.
        ruta = ArcPhat() + QLatin1Char('\\') + guardado;
    }
    // Only the extension .JPG, in either case, uses the built-in viewer; .JPEG and the document
    // types go to the program associated with them.
    if (GnArchiTexto(QryGnArchi, "EXT_ARCH").toUpper() == QLatin1String(".JPG")) {
        std::unique_ptr<TFrmPuImage> visor(new TFrmPuImage(this, this));
        visor->ImgArchi->Picture()->LoadFromFile(MapWindowsPath(ruta));
        visor->ShowModal();
        // The viewer is released before its image file is removed.
        visor.reset();
        // ShowModal has returned, so the fetched copy is no longer needed. It also leaves FCopias,
        // which makes the next view fetch it whole. In shared-folder mode ruta is the stored
        // attachment and must stay.
        if (UsaFtp()) {
            QFile::remove(ruta);
            FCopias.remove(ruta);
        }
        return;
    }
    // The outside program keeps using the file after this method returns, so the copy cannot be
    // removed here. Its path is noted for FormClose, already mapped, because FormClose removes
    // each line exactly as read.
    QFile lista(MapWindowsPath(ListaArchivo()));
    if (lista.open(QIODevice::WriteOnly | QIODevice::Append)) {
        lista.write((MapWindowsPath(ruta) + QLatin1Char('\n')).toUtf8());
        lista.close();
    }
    ShellExecute(QStringLiteral("open"), ruta, QString(), ArcPhat(), SW_SHOWNORMAL);
}
