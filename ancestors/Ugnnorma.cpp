/*
 * Runs a database screen from construction to closing: it builds the menu, controls and datasets,
 * logs in to the application server and guards the master dataset's events. On show, FormCreate
 * copies the host's start parameters from namespace globals, logs in, and takes the rights,
 * companies, driver and session from the answer by element position. The steps depend on each
 * other: parameters before login, rights before the server is handed to components, and the
 * company before the first query. From then on the dataset hooks check the stored rights before a
 * change and publish the row count after an open. The flag m_sinEmpresa picks a variant without a
 * company chooser, whose company stays fixed in the application's tag.
 */
#include "ancestors/Ugnnorma.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QWidget>

#include <memory>

#include "ancestors/UAncestroDiseno.h"
#include "ancestors/UAncestroSesion.h"
#include "content/UAdjButton.h"
#include "content/ZNotas.h"
#include "controls/UOstrakDBgrid.h"
#include "controls/UZLngDefi.h"
#include "controls/UZNavegador.h"
#include "controls/ZsCmCod.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "data/ZDBQBE.h"
#include "data/ZDatasetLog.h"
#include "data/ZPField.h"
#include "data/ZPQuery.h"
#include "platform/core/DataModule.h"
#include "platform/core/HostInfo.h"
#include "platform/core/Registry.h"
#include "platform/core/SysExceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/ui/AppEvnts.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormStyle.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/ToolWin.h"

// ---- the unit's globals ----

namespace Ugnnorma {

TfrmFormaMaestro* frmFormaMaestro = nullptr;
TMakerWindow gHandleTareas = 0;
QString gStNombProg;
QString gStParSrv;
QString gStParUsu;
QString gStParPas;
// Holds company digits, one type letter and the rights letters, as in 102CSNNSSNNNN. The host's
// text is read before the login; after it, FormCreate overwrites this with the server's element
// 11, and the rights are taken from that.
QString gStParEmp;
QString gStParHpv;
QString gStAliasCnx;
QString gStProtocolo;
QString gStServerGUID;
QString gStServerName;
QString gStServerGUIDNet;
QString gStServerNameNet;
QString gStPublicKeyToken;
QString gStVersionCliente;
QString gStFechaCliente;
QString gStCodiUsua;
QString gStPassUsua;
QString gStCodiUsuaSys;
// The company the form was started with. cmbEmpresaChange compares the chosen one with it to tint
// the panels when the user is working elsewhere.
QString gStCodiEmprOrg;
QString gStTipoUsuario;
// 1-based position of the type letter in gStParEmp, so 4 for 102C; it stays 0 until a company text
// has been read.
std::int16_t gSmPosTipUs = 0;
// The rights in force, "S" or "N", as PEjePerm leaves them after its own reductions. The dataset
// hooks read these and not the server's letters, so they must be set before the user can edit.
QString gpStPerMod;
QString gpStPerIns;
QString gpStPerBor;
QString gpStPerCon;
QString gpStPerRep;
bool gBoUsuaAudi = false;
// True while a start on the host's conditions is pending. It keeps cmbEmpresaChange from running
// its empty query, and SetupQBE clears it once that start is about to run; gBoHipervinculo is not
// cleared there.
bool gBoParametro = false;
bool gBoHipervinculo = false;
QString gStDriver;
QString gStNomDB;
QString gStSrvDB;
int gInSessionID = 0;
QString gStDirIP;
// Command text the filters build on. It must be taken again whenever the company change rewrites
// the master query.
QString gStSqlOrig;
QString gStName;
QVariant ArrCopia;
// The AfterOpen handler the master dataset had before InstalarHooks replaced it. AfterOpenMaestro
// calls it last, and an empty one is skipped.
TDataSetNotifyEvent pO;
TDataSetNotifyEvent pBeforeDele;
TDataSetNotifyEvent pBeforeEdit;
TDataSetNotifyEvent pBeforeInsert;
TDataSetNotifyEvent pBeforePost;
bool gBoCambioGrilla = false;
// Upper-cased variable names of the running program. With a company it is created anew on each
// show, filled by LeerVariablesPrograma and deleted by FormDestroy, so a pointer to it must not be
// kept across shows.
TStringList* gSlPlexFlag = nullptr;
QString gStCampoLlave;
std::uint8_t gByParametro = 0;
TDateTime gDtFecInic = 0;
TDateTime gDtFecFina = 0;
TStringList* gSlParams = nullptr;

namespace {
// Row count of the last master open, written by AfterOpenMaestro and read outside through
// CantidadRegistros.
int gInCantRegistros = 0;
QString gStSimboloMoneda;
}  // namespace

int CantidadRegistros()
{
    return gInCantRegistros;
}

QString SimboloMoneda()
{
    return gStSimboloMoneda;
}

namespace {
TMakerWindow gHUltimaSolicitudTareas = 0;
}  // namespace

TMakerWindow UltimaSolicitudTareas()
{
    return gHUltimaSolicitudTareas;
}

void AnotarSolicitudTareas(TMakerWindow handle)
{
    gHUltimaSolicitudTareas = handle;
}

// Puts the unit's state back to its starting values. The two string lists are deleted, so pointers
// to them taken earlier become invalid, while frmFormaMaestro is only forgotten: the form itself
// is not destroyed.
void ResetGlobals()
{
    gHUltimaSolicitudTareas = 0;
    frmFormaMaestro = nullptr;
    gHandleTareas = 0;
    // The loop clears the strings through their addresses. gStCodiEmpr needs the leading ::
    // because it lives outside this namespace.
    for (QString* s : {&gStNombProg, &gStParSrv, &gStParUsu, &gStParPas, &gStParEmp, &gStParHpv, &gStAliasCnx,
                       &gStProtocolo, &gStServerGUID, &gStServerName, &gStServerGUIDNet, &gStServerNameNet,
                       &gStPublicKeyToken, &gStVersionCliente, &gStFechaCliente, &gStCodiUsua, &gStPassUsua,
                       &gStCodiUsuaSys, &::gStCodiEmpr, &gStCodiEmprOrg, &gStTipoUsuario, &gpStPerMod,
                       &gpStPerIns, &gpStPerBor, &gpStPerCon, &gpStPerRep, &gStDriver, &gStNomDB, &gStSrvDB,
                       &gStDirIP, &gStSqlOrig, &gStName, &gStCampoLlave, &gStSimboloMoneda})
        s->clear();
    gSmPosTipUs = 0;
    gBoUsuaAudi = gBoParametro = gBoHipervinculo = gBoCambioGrilla = false;
    gInSessionID = 0;
    ArrCopia = QVariant();
    pO = pBeforeDele = pBeforeEdit = pBeforeInsert = pBeforePost = nullptr;
    delete gSlPlexFlag;
    gSlPlexFlag = nullptr;
    delete gSlParams;
    gSlParams = nullptr;
    gByParametro = 0;
    gDtFecInic = gDtFecFina = 0;
    gInCantRegistros = 0;
}

// Finds the type letter behind the company digits and returns its 1-based position. For 102C the
// scan stops at index 3 and the result is 4; for a bare C it is 1, which means an empty company
// code. 102 and 102X raise, since no C, D or A follows the digits.
std::int16_t PosicionTipoUsuario(const QString& pStParEmp)
{
    int i = 0;
    // isDigit also accepts digits of other scripts, so the test below 128 keeps the scan to 0 to
    // 9.
    while (i < pStParEmp.size() && pStParEmp[i].isDigit() && pStParEmp[i].unicode() < 128)
        ++i;
    if (i >= pStParEmp.size() || !QStringLiteral("CDA").contains(pStParEmp[i]))
        throw Exception(QStringLiteral("Tipo de Usuario Invalido"));
    return std::int16_t(i + 1);
}

// Turns a query into one that counts its rows: text outside quotes is upper-cased, a final
// top-level ORDER BY is dropped and the rest becomes a derived table. So "select cod_empr from t
// where n = 'a b' order by n" gives SELECT COUNT(COD_EMPR) FROM (SELECT COD_EMPR FROM T WHERE N =
// 'a b') A. The inner query must return COD_EMPR, and rows where it is null are not counted.
QString SentenciaConteo(const QString& pStComando)
{
    const QString texto = pStComando.trimmed();
    QString upper;
    upper.reserve(texto.size());
    // Index of the ORDER BY to cut at, or -1 for none. It is found in texto but applied to upper,
    // which works because converting one QChar yields one QChar and both strings keep the same
    // length.
    int cut = -1;
    int depth = 0;
    QChar quote;
    for (int i = 0; i < texto.size(); ++i) {
        const QChar c = texto[i];
        // Inside quotes characters are copied unchanged, so literals keep their case and a
        // parenthesis or ORDER BY within them has no effect. A doubled apostrophe closes the quote
        // and opens it again at once, which leaves 'D''A' intact.
        if (!quote.isNull()) {
            upper += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            upper += c;
            continue;
        }
        // Depth separates the outer query from sub-selects and window clauses, whose own ORDER BY
        // must stay. It is held at zero so that an extra closing parenthesis cannot make it
        // negative.
        if (c == u'(')
            ++depth;
        else if (c == u')')
            depth = qMax(0, depth - 1);
        // The character before must not be a letter or digit, so REORDER BY does not match. Near
        // the end mid returns a shorter text that fails the comparison, so no length check is
        // needed.
        if (cut < 0 && depth == 0 && texto.mid(i, 5).compare(QLatin1String("ORDER"), Qt::CaseInsensitive) == 0 &&
            (i == 0 || !texto[i - 1].isLetterOrNumber())) {
            int j = i + 5;
            while (j < texto.size() && texto[j].isSpace())
                ++j;
            // At least one space must separate the two words, and BY must end there: ORDERBY and
            // ORDER BYTE are both left alone.
            if (j > i + 5 && texto.mid(j, 2).compare(QLatin1String("BY"), Qt::CaseInsensitive) == 0 &&
                (j + 2 >= texto.size() || !texto[j + 2].isLetterOrNumber()))
                cut = i;
        }
        upper += c.toUpper();
    }
    QString cuerpo = upper;
    if (cut >= 0)
        cuerpo = upper.left(cut).trimmed();
    // The alias A is needed because SQL Server, among others, requires a name for a derived table.
    // A percent sign in the query, as in LIKE 'A%1', survives because arg replaces markers in the
    // template and not in the text it inserts.
    return QStringLiteral("SELECT COUNT(COD_EMPR) FROM (%1) A").arg(cuerpo);
}

}  // namespace Ugnnorma

using namespace Ugnnorma;

namespace {

// The form whose handlers the application holds (the one shown or made
// last); a form going away takes them back.
TfrmFormaMaestro* gFormaManejadores = nullptr;

const QString kMsgEmpresasUsuario = QStringLiteral("El Usuario \"%1\" no tiene permisos para la(s) empresa(s) del sistema.");
// Serves both as the packet size of the master dataset and as the threshold for counting on the
// server: at this many rows or more, the rows received may be just the first packet.
constexpr int kPaqueteMaestro = 50000;
constexpr TColor kColorTraza = TColor(0x0006FFFF);

// One character of a permission string at a 1-based position; "" beyond it.
QString LetraEn(const QString& texto, int posicion)
{
    // Takes 1-based positions to match the way the permission string is described; for 102C,
    // position 4 gives C and position 5 gives an empty string.
    return posicion >= 1 && posicion <= texto.size() ? texto.mid(posicion - 1, 1) : QString();
}

// Grants on exactly "S", so an empty letter from a permission string that is too short counts as
// not granted.
bool Es(const QString& flag)
{
    return flag == QLatin1String("S");
}

// Fixes the top and the size so that toolbar callers choose just the left edge. The owner
// argument, not the parent, governs the button's lifetime.
TSpeedButton* Boton(TComponent* owner, TWinControl* parent, const char* name, int left, const QString& hint)
{
    auto* b = UAncestroDiseno::Crear<TSpeedButton>(owner, parent, name, left, 3, 28, 28);
    b->SetFlat(true);
    b->SetHint(hint);
    return b;
}

}  // namespace

// ---- TBeforePost ----

TBeforePost::TBeforePost(TDataSet* pDataset) : FDataset(pDataset)
{
    // The handler is copied at construction, so the entry has to be made before the dataset's
    // BeforePost is replaced; made afterwards, it would keep the replacement. A null dataset
    // leaves FEvent empty.
    if (pDataset)
        FEvent = pDataset->BeforePost;
}

// ---- construction and layout ----

TfrmFormaMaestro::TfrmFormaMaestro(TComponent* AOwner, SDCOMConnection* conexion) : TFrmCliAncestro(AOwner)
{
    // A second master form of the same owner (a host calling PFormCreate
    // again) gets a name of its own, as the platform names a second form.
    QString nombre = QStringLiteral("frmFormaMaestro");
    // The second form becomes frmFormaMaestro_1 and the third frmFormaMaestro_2: the search stops
    // at the first name not taken. Without an owner there is nothing to search and the plain name
    // is kept.
    for (int i = 1; AOwner && AOwner->FindComponent(nombre); ++i)
        nombre = QStringLiteral("frmFormaMaestro_%1").arg(i);
    SetName(nombre);
    SetCaption(QStringLiteral("frmFormaMaestro"));
    SetBounds(0, 0, 866, 554);
    if (Widget()) {
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(8);
        Widget()->setFont(font);
    }
    // The connection must exist before ConstruirControles, which gives it to the datasets as their
    // remote server.
    DCOMCnction = conexion ? conexion : new SDCOMConnection(this);
    // A connection passed in without an owner is adopted by the form; one that already has an
    // owner stays with it.
    if (conexion && !conexion->Owner())
        InsertComponent(conexion);
    DCOMCnction->SetName(QStringLiteral("DCOMCnction"));
    ConstruirMenu();
    ConstruirControles();
    ConectarFiltrosYGrupo();
    ConectarExportaciones();
    OnCreate = [this](TComponent* s) { GnNormaFormCreate(s); };
    // Despite its name, FormCreate is the show handler and runs again on each show, while
    // GnNormaFormCreate is the one run at creation. That is why FormCreate frees and rebuilds what
    // it allocates.
    OnShow = [this](TComponent* s) { FormCreate(s); };
    OnClose = [this](TComponent* s, TCloseAction& a) { FormClose(s, a); };
    OnDestroy = [this](TComponent* s) { FormDestroy(s); };
    // A borderless form that fills its parent, with key preview and hints.
    SetFormBorderStyle(this, bsNone);
    SetControlShowHint(this, true);
    SetFormKeyPreview(this, true);
    SetFormOnKeyPress(this, [this](TComponent* s, QChar& k) { FormKeyPress(s, k); });
    // The application events of the form: modal windows disable it.
    ApplicationEvents = new TApplicationEvents(this);
    ApplicationEvents->SetName(QStringLiteral("ApplicationEvents"));
    ApplicationEvents->OnModalBegin = [this](TComponent* s) { ApplicationEventsModalBegin(s); };
    ApplicationEvents->OnModalEnd = [this](TComponent* s) { ApplicationEventsModalEnd(s); };
}

TfrmFormaMaestro::~TfrmFormaMaestro()
{
    delete m_filtroHints;
    if (frmFormaMaestro == this)
        frmFormaMaestro = nullptr;
    // The exception handler captures this form, so it must go when the form does. A form that is
    // not the current holder leaves it alone, because another form's handler is installed by then.
    // Application may already be gone at shutdown, hence the test.
    if (gFormaManejadores == this) {
        gFormaManejadores = nullptr;
        if (Application.Exists())
            Application->OnException = nullptr;
    }
}

void TfrmFormaMaestro::ConstruirMenu()
{
    MMnFrm = new TMainMenu(this);
    MMnFrm->SetName(QStringLiteral("MMnFrm"));
    TMenuItem* raiz = MMnFrm->Items();
    Archivo1 = UAncestroDiseno::Item(this, raiz, "Archivo1", QStringLiteral("&Archivo"));
    Imprimir3 = UAncestroDiseno::Item(this, Archivo1, "Imprimir3", QStringLiteral("Presentacion Preliminar"));
    PrepararPgina1 = UAncestroDiseno::Item(this, Archivo1, "PrepararPgina1", QStringLiteral("Preparar Página ..."));
    Imprimir1 = UAncestroDiseno::Item(this, Archivo1, "Imprimir1", QStringLiteral("Imprimir ..."));
    GenerarReportes1 = UAncestroDiseno::Item(this, Archivo1, "GenerarReportes1", QStringLiteral("Generar Reportes"));
    Edicion1 = UAncestroDiseno::Item(this, raiz, "Edicion1", QStringLiteral("&Edición"));
    Cortar1 = UAncestroDiseno::Item(this, Edicion1, "Cortar1", QStringLiteral("Cortar Registro"));
    Cortar1->SetVisible(false);
    Copiar1 = UAncestroDiseno::Item(this, Edicion1, "Copiar1", QStringLiteral("Copiar Registro"));
    Pegar1 = UAncestroDiseno::Item(this, Edicion1, "Pegar1", QStringLiteral("Pegar Registro"));
    UAncestroDiseno::Item(this, Edicion1, "N2", QStringLiteral("-"));
    QBE1 = UAncestroDiseno::Item(this, Edicion1, "QBE1", QStringLiteral("QBE"));
    Tabla1 = UAncestroDiseno::Item(this, Edicion1, "Tabla1", QStringLiteral("Tabla"));
    UAncestroDiseno::Item(this, Edicion1, "N3", QStringLiteral("-"));
    BorradoenGrupo1 = UAncestroDiseno::Item(this, Edicion1, "BorradoenGrupo1", QStringLiteral("Borrado en Grupo"));
    LogRegistro1 = UAncestroDiseno::Item(this, BorradoenGrupo1, "LogRegistro1", QStringLiteral("Log Registro"));
    LogGeneral1 = UAncestroDiseno::Item(this, BorradoenGrupo1, "LogGeneral1", QStringLiteral("Log General"));
    ActualizacionenGrupo1 = UAncestroDiseno::Item(this, Edicion1, "ActualizacionenGrupo1", QStringLiteral("Actualizacion en Grupo"));
    LogRegistro2 = UAncestroDiseno::Item(this, ActualizacionenGrupo1, "LogRegistro2", QStringLiteral("Log Registro"));
    LogGeneral2 = UAncestroDiseno::Item(this, ActualizacionenGrupo1, "LogGeneral2", QStringLiteral("Log General"));
    Exportar1 = UAncestroDiseno::Item(this, raiz, "Exportar1", QStringLiteral("E&xportar"));
    Texto1 = UAncestroDiseno::Item(this, Exportar1, "Texto1", QStringLiteral("Texto"));
    MnuIExportXML = UAncestroDiseno::Item(this, Exportar1, "MnuIExportXML", QStringLiteral("XML"));
    Correo1 = UAncestroDiseno::Item(this, raiz, "Correo1", QStringLiteral("Herramientas"));
    N1 = UAncestroDiseno::Item(this, raiz, "N1", QStringLiteral("?"));
    N1->SetShortCut(int(Qt::CTRL | Qt::Key_F1));
    Ayuda1 = UAncestroDiseno::Item(this, N1, "Ayuda1", QStringLiteral("Ayuda"));
    N4 = UAncestroDiseno::Item(this, N1, "N4", QStringLiteral("-"));
    zzz1 = UAncestroDiseno::Item(this, N1, "zzz1", QStringLiteral("Calculadora"));
    UAncestroDiseno::Item(this, N1, "N5", QStringLiteral("-"));
    AcercadeOstrak1 = UAncestroDiseno::Item(this, N1, "AcercadeOstrak1", QStringLiteral("Acerca de Ostrak"));
    // Starts blank; InformacionBDE writes the driver, database, server and protocol here after the
    // login.
    InfoBde = UAncestroDiseno::Item(this, raiz, "InfoBde", QString());
    // The menu is built before DBQbe1 exists, so the pointer is read when the item is clicked and
    // not when the handler is set.
    QBE1->OnClick = [this](TComponent*) {
        if (DBQbe1)
            DBQbe1->Click();
    };
    if (Widget())
        MMnFrm->MenuBar(Widget())->setGeometry(0, 0, 866, 22);
}

void TfrmFormaMaestro::ConstruirControles()
{
    // Height of the menu bar set in ConstruirMenu. The tops of the form's panels and grid are
    // counted from it, so the two values have to change together.
    constexpr int arriba = 22;
    PnlMenu = UAncestroDiseno::Crear<TPanel>(this, this, "PnlMenu", 0, arriba, 866, 34);
    PnlMenu->SetCaption(QString());
    int x = 2;
    // Hands out the next free left edge and moves on by the width: from 2, five 28-pixel buttons
    // take 2 to 114, the navigator starts at 142 and DBQbe1 at 394. Each call changes x, so moving
    // or dropping one shifts what follows it.
    auto siguiente = [&x](int ancho) {
        const int left = x;
        x += ancho;
        return left;
    };
    SpdBttnCorreo = Boton(this, PnlMenu, "SpdBttnCorreo", siguiente(28), QStringLiteral("Correo Electrónico"));
    SpeedButton2 = Boton(this, PnlMenu, "SpeedButton2", siguiente(28), QStringLiteral("Copiar Registro"));
    SpeedButton4 = Boton(this, PnlMenu, "SpeedButton4", siguiente(28), QStringLiteral("Pegar Registro"));
    spbReporte = Boton(this, PnlMenu, "spbReporte", siguiente(28), QStringLiteral("Imprimir Reporte"));
    spbPreview = Boton(this, PnlMenu, "spbPreview", siguiente(28), QStringLiteral("Presentación Preliminar"));
    ZNvgdrFrm = UAncestroDiseno::Crear<TZNavegador>(this, PnlMenu, "ZNvgdrFrm", siguiente(252), 3, 252, 28);
    DBQbe1 = UAncestroDiseno::Crear<TZSDBQbe>(this, PnlMenu, "DBQbe1", siguiente(28), 3, 28, 28);
    DBQbe1->SetHint(QStringLiteral("Query By Example"));
    DBQbe1->PermiteFiltro = true;
    SpeedButton1 = Boton(this, PnlMenu, "SpeedButton1", siguiente(28), QStringLiteral("Forma / Tabla"));
    SpdBttnGraph = Boton(this, PnlMenu, "SpdBttnGraph", siguiente(28), QStringLiteral("Cubo / Gráficas"));
    NotasOstrak = UAncestroDiseno::Crear<TZNotas>(this, PnlMenu, "NotasOstrak", siguiente(28), 3, 28, 28);
    SpdBttnReportes = Boton(this, PnlMenu, "SpdBttnReportes", siguiente(28), QStringLiteral("Reportes Dinámicos"));
    SpBAyuda = Boton(this, PnlMenu, "SpBAyuda", siguiente(28), QStringLiteral("Combinación con Word"));
    SpExportaExcel = Boton(this, PnlMenu, "SpExportaExcel", siguiente(28), QStringLiteral("Exportar Excel"));
    spAccessExport = Boton(this, PnlMenu, "spAccessExport", siguiente(28), QStringLiteral("Exportar MS Access"));
    SpFiltroFecha = Boton(this, PnlMenu, "SpFiltroFecha", siguiente(28), QStringLiteral("Seleccionar X Fecha Auditoria"));
    PnlFiltQbe = UAncestroDiseno::Crear<TPanel>(this, PnlMenu, "PnlFiltQbe", siguiente(40), 3, 40, 28);
    ToolBar1 = UAncestroDiseno::Crear<TToolBar>(this, PnlFiltQbe, "ToolBar1", 0, 0, 40, 28);
    TBtnFiltro = new TToolButton(this);
    TBtnFiltro->SetName(QStringLiteral("TBtnFiltro"));
    TBtnFiltro->SetParent(ToolBar1);
    TBtnFiltro->SetStyle(tbsDropDown);
    cmbEmpresa = UAncestroDiseno::Crear<TZsCmbCodigo>(this, PnlMenu, "cmbEmpresa", siguiente(150) + 4, 6, 150, 22);
    cmbEmpresa->SetHint(QStringLiteral("Empresa"));
    PnlFecFilt = UAncestroDiseno::Crear<TPanel>(this, PnlMenu, "PnlFecFilt", 456, 0, 210, 28);
    PnlFecFilt->SetVisible(false);
    SBReglas = Boton(this, PnlMenu, "SBReglas", 0, QString());
    SBReglas->SetVisible(false);
    SBReglasInactivo = Boton(this, PnlMenu, "SBReglasInactivo", 0, QString());
    SBReglasInactivo->SetVisible(false);
    PnlOstrak = UAncestroDiseno::Crear<TPanel>(this, PnlMenu, "PnlOstrak", 866 - 40, 2, 38, 30);
    ImgOstrak = UAncestroDiseno::Crear<TImage>(this, PnlOstrak, "ImgOstrak", 1, 1, 36, 28);
    ImgOstrak->SetHint(QStringLiteral("Acerca de Ostrak"));
    // A second name for the same panel, not another control; a change through either pointer shows
    // in both.
    Panel2 = PnlMenu;

    PpMGrilla = new TPopupMenu(this);
    PpMGrilla->SetName(QStringLiteral("PpMGrilla"));
    PpFiltro = new TPopupMenu(this);
    PpFiltro->SetName(QStringLiteral("PpFiltro"));
    TBtnFiltro->SetDropdownMenu(PpFiltro);

    // No dataset is assigned here, so DatasetFrm returns null until one is set, and the start-up
    // steps test for that.
    dtsFrm = new TDataSource(this);
    dtsFrm->SetName(QStringLiteral("dtsFrm"));
    DBGFrm = UAncestroDiseno::Crear<TOstrakDBgrid>(this, this, "DBGFrm", 0, arriba + 34, 866, 420);
    DBGFrm->SetDataSource(dtsFrm);
    DBGFrm->SetColorFilaA(TColor(16514043));
    DBGFrm->SetColorFilaB(clInfoBk);
    DBGFrm->SetColorFoco(TColor(16744448));
    // Covers the same rectangle as the grid and starts hidden, so the grid is what shows first.
    // PEjePerm also passes this box to SetDetailsPermissions to reach the detail navigators inside
    // it.
    ScBFrm = UAncestroDiseno::Crear<TScrollBox>(this, this, "ScBFrm", 0, arriba + 34, 866, 420);
    ScBFrm->SetVisible(false);
    ZNvgdrFrm->SetDataSource(dtsFrm);
    // The widest set of buttons the form offers; PEjePerm takes buttons away from it according to
    // the rights.
    ZNvgdrFrm->SetVisibleButtons(TNavButtonSet{nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit,
                                               nbPost, nbCancel});
    DBQbe1->SetHint(QStringLiteral("Query By Example"));

    pnlAuditor = UAncestroDiseno::Crear<TPanel>(this, this, "pnlAuditor", 0, arriba + 454, 866, 40);
    pnlAuditor->SetCaption(QString());
    DBEUsuario = UAncestroDiseno::Crear<TDBEdit>(this, pnlAuditor, "DBEUsuario", 4, 8, 80, 21);
    DBEUsuario->SetDataSource(dtsFrm);
    DBEUsuario->SetDataField(QStringLiteral("act_usua"));
    DBEUsuario->SetReadOnly(true);
    DBEUsuario->SetMaxLength(8);
    DBEFecha = UAncestroDiseno::Crear<TDBEdit>(this, pnlAuditor, "DBEFecha", 90, 8, 130, 21);
    DBEFecha->SetDataSource(dtsFrm);
    DBEFecha->SetDataField(QStringLiteral("act_hora"));
    DBEFecha->SetReadOnly(true);
    dbrgAuditor = UAncestroDiseno::Crear<TDBRadioGroup>(this, pnlAuditor, "dbrgAuditor", 226, 0, 300, 38);
    dbrgAuditor->Items()->Add(QStringLiteral("Adicionó"));
    dbrgAuditor->Items()->Add(QStringLiteral("Modificó"));
    dbrgAuditor->Items()->Add(QStringLiteral("Temporal"));
    // The values pair with the captions by position, so act_esta = M selects Modificó. An item
    // added or moved above needs the same change here.
    dbrgAuditor->SetValues({QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("T")});
    dbrgAuditor->SetDataSource(dtsFrm);
    dbrgAuditor->SetDataField(QStringLiteral("act_esta"));
    dbrgAuditor->SetEnabled(false);

    PnlStatus = UAncestroDiseno::Crear<TPanel>(this, this, "PnlStatus", 0, arriba + 494, 866, 38);
    PnlStatus->SetCaption(QString());
    Panel4 = UAncestroDiseno::Crear<TPanel>(this, PnlStatus, "Panel4", 0, 2, 90, 34);
    PD = UAncestroDiseno::Crear<TPanel>(this, PnlStatus, "PD", 90, 2, 286, 34);
    pnlEmpresa = UAncestroDiseno::Crear<TPanel>(this, PnlStatus, "pnlEmpresa", 376, 2, 110, 34);
    dbtEmpresa = UAncestroDiseno::Crear<TDBText>(this, pnlEmpresa, "dbtEmpresa", 4, 8, 100, 17);
    pnlUsuario = UAncestroDiseno::Crear<TPanel>(this, PnlStatus, "pnlUsuario", 486, 2, 170, 34);
    pnlPrograma = UAncestroDiseno::Crear<TPanel>(this, PnlStatus, "pnlPrograma", 656, 2, 120, 34);
    pnlMotor = UAncestroDiseno::Crear<TPanel>(this, PnlStatus, "pnlMotor", 776, 2, 88, 34);
    for (TPanel* p : {Panel4, PD, pnlEmpresa, pnlUsuario, pnlPrograma, pnlMotor})
        p->SetCaption(QString());

    // Not opened here: the query needs PSM_COD_EMPR, which is set when the company is known.
    CdsGnEmpre = new SClientDataSet(this);
    CdsGnEmpre->SetName(QStringLiteral("CdsGnEmpre"));
    CdsGnEmpre->SetRemoteServer(DCOMCnction);
    CdsGnEmpre->SetProviderName(QStringLiteral("DtsGnEmpre"));
    CdsGnEmpre->SetCommandText(QStringLiteral(
        "SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR FROM GN_EMPRE WHERE COD_EMPR = "
        ":PSM_COD_EMPR"));
    DtsGnEmpre = new TDataSource(this);
    DtsGnEmpre->SetName(QStringLiteral("DtsGnEmpre"));
    DtsGnEmpre->SetDataSet(CdsGnEmpre);
    dbtEmpresa->SetDataSource(DtsGnEmpre);
    dbtEmpresa->SetDataField(QStringLiteral("INI_EMPR"));
    // A scratch dataset shared by the program variables, the row count, the currency symbol and
    // the translation. The uses follow one another, and each one sets its own command text, so
    // nothing may count on its content after calling another method.
    CdsTemporal = new SClientDataSet(this);
    CdsTemporal->SetName(QStringLiteral("CdsTemporal"));
    CdsTemporal->SetRemoteServer(DCOMCnction);
    CdsTemporal->SetProviderName(QStringLiteral("DtsPTemporal"));
    CdsGnUempr = new SClientDataSet(this);
    CdsGnUempr->SetName(QStringLiteral("CdsGnUempr"));
    CdsGnUempr->SetRemoteServer(DCOMCnction);
    CdsGnUempr->SetProviderName(QStringLiteral("DtsPGnUempr"));
    CdsGnUempr->SetCommandText(QStringLiteral("select * from gn_uempr where cod_usua = :P_COD_USUA"));
    CdsTmpExpExcel = new SClientDataSet(this);
    CdsTmpExpExcel->SetName(QStringLiteral("CdsTmpExpExcel"));
    CdsTmpExpExcel->SetRemoteServer(DCOMCnction);
    CdsTmpExpExcel->SetProviderName(QStringLiteral("DtsPExpExcel"));
    CdsTmpExpExcel->SetCompany(0);
    CdsTmpExpExcel->SetSAuditFields(false);
    ZDtstLgFrm = new TZDatasetLog(this);
    ZDtstLgFrm->SetName(QStringLiteral("ZDtstLgFrm"));
    Exportar = new TSaveDialog(this);
    Exportar->SetName(QStringLiteral("Exportar"));
    Exportar->SetDefaultExt(QStringLiteral("txt"));
    Exportar->SetTitle(QStringLiteral("Ostrak - Exportar "));
    ColorGrilla = new TColorDialog(this);
    ColorGrilla->SetName(QStringLiteral("ColorGrilla"));

    cmbEmpresa->OnChange = [this](TComponent* s) { cmbEmpresaChange(s); };
    ConstruirPopupGrilla();
}

QMenuBar* TfrmFormaMaestro::MenuBar() const
{
    return MMnFrm->Bar();
}

// The query component's dataset, as opposed to DatasetFrm, which is the one shown in the grid. The
// hooks go on this one; the log and the field structure use the other. Either can be null.
TDataSet* TfrmFormaMaestro::DatasetQbe() const
{
    return DBQbe1 ? DBQbe1->Dataset() : nullptr;
}

TDataSet* TfrmFormaMaestro::DatasetFrm() const
{
    return dtsFrm ? dtsFrm->DataSet() : nullptr;
}

// Asking Qt for winId creates the native window if there is none yet; without a widget the handle
// is 0.
TMakerWindow TfrmFormaMaestro::Ventana() const
{
    return Widget() ? TMakerWindow(Widget()->winId()) : 0;
}

void TfrmFormaMaestro::ReiniciarCursor()
{
    Screen->SetCursor(crDefault);
}

// ---- OnCreate ----

void TfrmFormaMaestro::GnNormaFormCreate(TComponent*)
{
    // The list registers the components made at run time so that they can be found by name later,
    // as LeerVariablesPrograma does with MnuIGnPlexf to enable or disable it.
    delete gRntmComps;
    gRntmComps = new TZListComponents;
    auto agregar = [](TComponent* c) {
        const int slot = gRntmComps->AddItem();
        gRntmComps->SetItem(slot, c);
    };
    auto* parametros = new TMenuItem(this);
    parametros->SetName(QStringLiteral("MnuParametros"));
    parametros->SetCaption(QStringLiteral("&Parámetros"));
    agregar(parametros);
    MMnFrm->Items()->Add(parametros);
    // Taking the index of N1 places the new menu just before the ? menu instead of at the end of
    // the bar.
    parametros->SetMenuIndex(N1->MenuIndex());
    auto* plex = new TMenuItem(this);
    plex->SetName(QStringLiteral("MnuIGnPlexf"));
    plex->SetCaption(QStringLiteral("Plex&Flags"));
    agregar(plex);
    parametros->Add(plex);
    auto* depend = new TMenuItem(this);
    depend->SetName(QStringLiteral("MnuParametrosDependInfo"));
    depend->SetCaption(QStringLiteral("Librerías Vinculadas"));
    depend->OnClick = [this](TComponent* s) { verDlgDependInfo(s); };
    agregar(depend);
    parametros->Add(depend);
    auto* traductor = new TZLngDefi(this);
    traductor->SetName(kZLngDefiOstrak);
    agregar(traductor);
    delete gDtsLogsDeta;
    // The user code may still be empty here, because it is read from the host's parameters on
    // show; PEjePerm sets it again on this list.
    gDtsLogsDeta = new TZDatasetLogList(this, gStCodiUsua);
    MMnFrm->Rebuild();
}

// ---- start-up ----

void TfrmFormaMaestro::FormCreate(TComponent*)
{
    Application->SetTitle(NotasOstrak->TituloForma());
    // Sin empresa: no program variables.
    if (!m_sinEmpresa) {
        delete gSlPlexFlag;
        gSlPlexFlag = new TStringList;
    }
    // Cleared on each show, so that a refusal during an earlier one does not stop this one.
    m_rechazado = false;
    {
        // GetLocalIP hands over a new list, which the pointer frees at the end of the block. The
        // first address is used, or an empty text when the machine reports none.
        std::unique_ptr<TStringList> ips(GetLocalIP());
        gStDirIP = ips->Count() > 0 ? ips->Strings(0) : QString();
    }
    gStSqlExcel.clear();
    AsignarIconos();
    // Has to come before the login: it fills the user, password, type and company sent below and
    // points the connection at its server.
    pLeerParametros();
    // Installs the dataset hooks ahead of SetupQBE, so that the first open already passes through
    // AfterOpenMaestro.
    SetupEventosForma();

    // The server reads these eight values by position, so their order is fixed. StrToInt raises
    // when the company code is empty or not an integer, which ends the start-up before any login.
    const QVariantList entrada{gStAliasCnx,   gStCodiUsua, gStPassUsua, gStTipoUsuario,
                               StrToInt(gStCodiEmpr), gStNombProg, gStDirIP, gStProtocolo};
    const TLoginAncestro login = IniciarSesionAncestro(DCOMCnction, gStProtocolo, gStParSrv, entrada);
    const int resultado = login.Resultado;
    const QVariantList& salida = login.Salida;
    // An answer with fewer elements than expected yields an invalid QVariant for the missing ones
    // instead of a read past the end.
    auto valor = [&salida](int i) { return i < salida.size() ? salida[i] : QVariant(); };

    if (!m_sinEmpresa)
        SetupInicialForma();
    delete Lista;
    Lista = new TFrmGnUpdate::TListaCampos;
    delete ListaBeforePost;
    ListaBeforePost = new QList<TBeforePost*>;
    // Two empty slots, so later code can store into either one without building the list first.
    ArrCopia = QVariant(QVariantList{QVariant(), QVariant()});
    Bandera = true;
    BuscarMaquina();

    // Session hand-off: the suite's menu left a text (ParamStore) or the
    // registry marker; either vouches for a login without password.
    VerificarTraspasoMenu(resultado);

    if (!VerificarUsuario(VarToStr(valor(3)), VarToBool(valor(4)), VarToBool(valor(5)))) {
        Application->Terminate();
        return;
    }
    gStDriver = VarToStr(valor(0));
    // PgnVerificarPermisos reads its letters from this global, so the server's string has to
    // replace the host's before the call.
    gStParEmp = VarToStr(valor(11));
    PgnVerificarPermisos();
    // Sin empresa: rights refused, the application was asked to end.
    if (m_rechazado)
        return;
    // Comes after the rights because it passes them on to the attachment buttons.
    AsignarServidor();
    // Element 15 exists only when the answer has at least 16 elements. It is read before
    // InformacionBDE, which colours the driver panel by gBoTraza.
    if (salida.size() - 1 > 14)
        gBoTraza = VarToBool(valor(15));
    InformacionBDE(VarToStr(valor(0)), VarToStr(valor(1)), VarToStr(valor(2)));
    gStSvrVersion = VarToStr(valor(9));
    gStSvrDate = VarToStr(valor(10));

    // Sin empresa: the company elements 6 to 8 are not read.
    if (m_sinEmpresa || VarToBool(valor(6))) {
        if (!m_sinEmpresa) {
            TStringList codigos;
            // Elements 7 and 8 are comma-separated lists that belong together by position: codes
            // in one, names in the other.
            codigos.SetCommaText(VarToStr(valor(7)));
            TStringList textos;
            textos.SetCommaText(VarToStr(valor(8)));
            // The chooser must be filled and positioned before SetupQBE, because the company
            // change run there reads its current code.
            CargarEmpresa(codigos, textos);
            SetupEmpresaDefault();
        }
        gBoCambioGrilla = false;
        FormatoFechaQBE(VarToStr(valor(13)));
        SetupQBE();
        SetupBeforePost();
        SetupControlesFoma();
        SetupLogTransacciones();
        ActualizarBitMapNota();
        AdicionarImagenes();
        AnadirHerramientas();
        ReiniciarCursor();
        if (auto* maestro = qobject_cast<SClientDataSet*>(DatasetFrm())) {
            auto* update = TForm::Create<TFrmGnUpdate>(this);
            try {
                // The structure of an earlier show is released before a new one is written into
                // the same list. The helper form is needed just for this step and is freed on
                // success and on failure alike; an error is passed on after the cursor is
                // restored.
                TFrmGnUpdate::PLsGn_LiberarEstructura(*Lista);
                update->PLsGn_GenerarEstructura(maestro, *Lista, DBQbe1->SQLUpperCase);
            } catch (...) {
                update->Free();
                ReiniciarCursor();
                throw;
            }
            update->Free();
        }
        // Sin empresa: no column menu in the grid's popup.
        if (!m_sinEmpresa)
            GenerarListaCamposGrilla();
        InsertarItemTareas();
        AdicionarFiltros();
        gInSessionID = VarToInt(valor(12));
        // Element 14 exists only when the answer has at least 15 elements. A thread count of 0 is
        // raised to 1, so the value read here does not stay at zero.
        if (salida.size() - 1 > 13) {
            gSmCantHilos = std::int16_t(VarToInt(valor(14)));
            if (gSmCantHilos == 0)
                gSmCantHilos = 1;
        }
        // Sin empresa: the company record of the host's company opens last,
        // then the translation.
        if (m_sinEmpresa) {
            // The dataset is closed before its parameter changes, so that the open below runs the
            // query again for the new company.
            CdsGnEmpre->Close();
            CdsGnEmpre->Params().ParamByName(QStringLiteral("PSM_COD_EMPR"))->SetValue(qint16(Application->Tag()));
            CdsGnEmpre->Open();
            IniciarIdioma();
        }
    } else {
        Application->MessageBox(kMsgEmpresasUsuario.arg(gStCodiUsua), Application->Title(),
                                MB_OK | MB_ICONERROR);
    }
    EnlazarHintsNavegador();
}

// The caller owns the returned list, which may be empty. The addresses keep the order in which the
// host reports them.
TStringList* TfrmFormaMaestro::GetLocalIP()
{
    auto* lista = new TStringList;
    for (const QString& ip : HostIPv4Addresses())
        lista->Add(ip);
    return lista;
}

void TfrmFormaMaestro::pLeerParametros()
{
    gStCodiUsuaSys = UserName();
    gBoParametro = false;
    gBoHipervinculo = false;
    // Upper-cased so that the field names below match however the host wrote them.
    const QString hipervinculo = gStParHpv.trimmed().toUpper();
    if (!hipervinculo.isEmpty()) {
        if (TDataSet* ds = DatasetQbe()) {
            // Without persistent fields the conditions are checked field by
            // field when the dataset first opens (SetupQBEHipervinculo).
            if (ds->FieldCount() == 0)
                gBoParametro = gBoHipervinculo = true;
            // A plain text search that decides just whether to start on the conditions: in
            // COD_EMPL = 1020, finding COD_EMPL is enough. One hit settles it, so the loop stops
            // there.
            for (int i = 0; i < ds->FieldCount(); ++i) {
                if (hipervinculo.contains(ds->Fields().Fields(i)->FieldName().toUpper())) {
                    gBoParametro = true;
                    gBoHipervinculo = true;
                    break;
                }
            }
        }
    }
    // Emptied first because the form may be shown again: a parameter the host leaves blank must
    // not keep the value of the previous show.
    gStCodiUsua.clear();
    gStPassUsua.clear();
    ::gStCodiEmpr.clear();
    if (!gStParUsu.isEmpty()) {
        gStCodiUsua = gStParUsu;
        pnlUsuario->SetCaption(gStCodiUsuaSys + QStringLiteral(":") + gStCodiUsua);
        NotasOstrak->SetUsuario(gStCodiUsua);
    }
    if (!gStParPas.isEmpty())
        gStPassUsua = gStParPas;
    if (!gStParEmp.isEmpty()) {
        // For 102C the position is 4, so the company is the first 3 characters, 102, and the type
        // is the single character C. A text without a valid type letter raises here.
        gSmPosTipUs = PosicionTipoUsuario(gStParEmp);
        ::gStCodiEmpr = gStParEmp.left(gSmPosTipUs - 1);
        // Sin empresa: the company is fixed in the application's tag for the
        // form's life (a code that is no integer raises EConvertError).
        if (m_sinEmpresa)
            Application->SetTag(StrToInt(::gStCodiEmpr));
        else
            gStCodiEmprOrg = ::gStCodiEmpr;
        gStTipoUsuario = gStParEmp.mid(gSmPosTipUs - 1, 1);
    }
    // The connection keeps a GUID and a name in its base class and a second pair of its own. With
    // DCOM just the base pair and the computer name are filled. The own pair and the key token are
    // blanked first, so that a form shown earlier under another protocol leaves nothing behind.
    DCOMCnction->SetComputerName(gStParSrv);
    DCOMCnction->TDispatchConnection::SetServerGUID(gStServerGUID);
    DCOMCnction->TDispatchConnection::SetServerName(gStServerName);
    DCOMCnction->SetServerGUID(QString());
    DCOMCnction->SetServerName(QString());
    DCOMCnction->SetPublicKeyToken(QString());
    // Any other protocol fills both pairs from the Net globals and drops the computer name set
    // above.
    if (gStProtocolo != QLatin1String("DCOM")) {
        DCOMCnction->SetComputerName(QString());
        DCOMCnction->TDispatchConnection::SetServerGUID(gStServerGUIDNet);
        DCOMCnction->SetServerGUID(gStServerGUIDNet);
        DCOMCnction->TDispatchConnection::SetServerName(gStServerNameNet);
        DCOMCnction->SetServerName(gStServerNameNet);
        DCOMCnction->SetPublicKeyToken(gStPublicKeyToken);
    }
}

void TfrmFormaMaestro::SetupEventosForma()
{
    // The handler captures this form, and gFormaManejadores records it as the holder so that the
    // destructor knows whether to remove it. Showing another master form makes that one the
    // holder.
    Application->OnException = [this](QObject* s, const Exception& e) { AppException(s, e); };
    ApplicationEvents->OnHint = [this](TComponent* s) { MostrarAyuda(s); };
    gFormaManejadores = this;
    // Sin empresa: a screen without its query is refused before any hook.
    if (m_sinEmpresa && !DatasetQbe())
        throw Exception(QStringLiteral("No ha asignado la Consulta al componente QBE."));
    // BeforeDeleteMaestro asks its own question, so the navigator's would make the user confirm
    // twice.
    ZNvgdrFrm->SetConfirmDelete(false);
    if (!m_sinEmpresa)
        gBoActivarSound = false;
    InstalarHooks();
    InstalarHooksReportes();
}

// Works once per form. A second pass would save the form's own handlers as the previous ones, and
// AfterOpenMaestro would then call itself without end.
void TfrmFormaMaestro::InstalarHooks()
{
    if (m_hooksInstalados)
        return;
    // Without a dataset the flag stays false, so a later show can still install the hooks.
    TDataSet* ds = DatasetQbe();
    if (!ds)
        return;
    m_hooksInstalados = true;
    pO = ds->AfterOpen;
    pBeforeDele = ds->BeforeDelete;
    pBeforeEdit = ds->BeforeEdit;
    pBeforeInsert = ds->BeforeInsert;
    ds->AfterOpen = [this](TDataSet* d) { AfterOpenMaestro(d); };
    ds->BeforeDelete = [this](TDataSet* d) { BeforeDeleteMaestro(d); };
    ds->BeforeEdit = [this](TDataSet* d) { BeforeEditMaestro(d); };
    ds->BeforeInsert = [this](TDataSet* d) { BeforeInsertMaestro(d); };
}

// An empty hint puts the banner text back, so the panel is not left blank when the mouse moves off
// a control.
void TfrmFormaMaestro::MostrarAyuda(TComponent*)
{
    const QString hint = ApplicationHint();
    PD->SetCaption(hint.isEmpty() ? TextoBannerHint() : hint);
}

bool TfrmFormaMaestro::VerificarUsuario(const QString& pStTexto, bool pBoBloqueado, bool)
{
    return VerificarUsuarioAncestro(gStCodiUsua, NotasOstrak->TituloForma(), pStTexto, pBoBloqueado);
}

// Reads digits, a type letter and nine S or N letters from gStParEmp. The nine are, in order:
// modify, insert, delete, query, report, group update by record and in general, group delete by
// record and in general. 102CSNNSSNNNN has its type at position 4 and lets the user modify, query
// and report, but not insert or delete.
void TfrmFormaMaestro::PgnVerificarPermisos()
{
    gBoUsuaAudi = false;
    // Starting from nine refusals means that a string that cannot be used grants nothing.
    QStringList f(9, QStringLiteral("N"));
    // The type letter follows the company code's digits in the server's
    // string too, whatever the width of the code there.
    int pos = 0;
    while (pos < gStParEmp.size() && gStParEmp[pos].isDigit() && gStParEmp[pos].unicode() < 128)
        ++pos;
    const int posTipo = pos + 1;
    const QString tipo = LetraEn(gStParEmp, posTipo);
    QStringList dados;
    for (int i = 1; i <= 9; ++i)
        dados << LetraEn(gStParEmp, posTipo + i);
    bool completos = true;
    for (const QString& d : dados)
        completos = completos && !d.isEmpty();
    // Type C needs all nine letters, because its rights come from them alone. The other types have
    // fixed sets, so the letter is enough. 102CSS is therefore not taken and leaves everything
    // refused.
    const bool tomados = completos || (!tipo.isEmpty() && tipo != QLatin1String("C"));
    // Sin empresa: without a user or rights from the string nothing is
    // applied; the user is told and the application ends.
    if (m_sinEmpresa && (gStCodiUsua.isEmpty() || !tomados)) {
        // FormCreate tests this flag on return, so the rest of the start-up is skipped even while
        // the application is still ending.
        m_rechazado = true;
        Application->MessageBox(QStringLiteral("El usuario no tiene permiso para acceder al programa"),
                                Application->Title(), MB_OK | MB_ICONERROR);
        Application->Halt(0);
        return;
    }
    if (tomados) {
        if (tipo == QLatin1String("C")) {
            f = dados;
        } else if (tipo == QLatin1String("A")) {
            // An A user gets query and report alone, and the flag makes pFiltrarColumnas and the
            // query component include the audit data.
            f = QStringList{"N", "N", "N", "S", "S", "N", "N", "N", "N"};
            gBoUsuaAudi = true;
        } else if (tipo == QLatin1String("D")) {
            // A D user has the five basic rights whatever the string says; the group letters still
            // come from it, and missing ones count as refused.
            f = QStringList{"S", "S", "S", "S", "S", dados[5], dados[6], dados[7], dados[8]};
        } else {
            f = QStringList(9, QStringLiteral("N"));
        }
    }
    // The order changes here: PEjePerm takes the group delete letters before the group update
    // ones, while the string holds them the other way round.
    PEjePerm(f[0], f[1], f[2], f[3], f[4], f[7], f[8], f[5], f[6]);
}

// Applies the rights to buttons, menus, datasets and the globals read by the hooks. A refused
// query also refuses modifying and reporting, so modify S with query N is stored as N.
void TfrmFormaMaestro::PEjePerm(const QString& pStMod, const QString& pStIns, const QString& pStBor,
                                const QString& pStCon, const QString& pStRep, const QString& pStBorReg,
                                const QString& pStBorGen, const QString& pStActReg, const QString& pStActGen)
{
    QString mod = pStMod;
    QString rep = pStRep;
    // The set is edited as a copy and takes effect when it is given back to the navigator, so each
    // round of exclusions must end with SetVisibleButtons.
    TNavButtonSet visibles = ZNvgdrFrm->VisibleButtons();
    if (pStCon == QLatin1String("N")) {
        for (TNavigateBtn b : {nbFirst, nbPrior, nbNext, nbLast})
            visibles.Exclude(b);
        mod = QStringLiteral("N");
        rep = QStringLiteral("N");
        DBQbe1->SetEnabled(false);
    }
    if (mod == QLatin1String("N")) {
        dtsFrm->SetAutoEdit(false);
        visibles.Exclude(nbEdit);
    }
    if (pStIns == QLatin1String("N"))
        visibles.Exclude(nbInsert);
    if (pStBor == QLatin1String("N"))
        visibles.Exclude(nbDelete);
    if (rep == QLatin1String("N")) {
        spbReporte->SetEnabled(false);
        spbPreview->SetEnabled(false);
        Imprimir3->SetEnabled(false);
        Imprimir1->SetEnabled(false);
        for (TSpeedButton* b : {SpdBttnGraph, SpdBttnReportes, SpBAyuda, SpExportaExcel, spAccessExport})
            b->SetEnabled(false);
    }
    ZNvgdrFrm->SetVisibleButtons(visibles);
    SetDetailsPermissions(ScBFrm, {mod, pStIns, pStBor, pStCon});
    if (gDtsLogsDeta)
        gDtsLogsDeta->SetUsua(gStCodiUsua);
    // When nothing can be changed there is nothing to save or cancel either, so those buttons go
    // too and a client dataset becomes read-only.
    if (mod == QLatin1String("N") && pStIns == QLatin1String("N") && pStBor == QLatin1String("N")) {
        visibles.Exclude(nbPost);
        visibles.Exclude(nbCancel);
        ZNvgdrFrm->SetVisibleButtons(visibles);
        if (auto* cds = qobject_cast<TClientDataSet*>(DatasetFrm()))
            cds->SetReadOnly(true);
    }
    // The parent item shows when either of its two entries is allowed, which avoids an empty
    // submenu.
    BorradoenGrupo1->SetVisible(Es(pStBorReg) || Es(pStBorGen));
    LogRegistro1->SetVisible(Es(pStBorReg));
    LogGeneral1->SetVisible(Es(pStBorGen));
    ActualizacionenGrupo1->SetVisible(Es(pStActReg) || Es(pStActGen));
    LogRegistro2->SetVisible(Es(pStActReg));
    LogGeneral2->SetVisible(Es(pStActGen));
    gpStPerBor = pStBor;
    gpStPerMod = mod;
    gpStPerIns = pStIns;
    gpStPerCon = pStCon;
    gpStPerRep = rep;
    if (!m_sinEmpresa)
        BtnNavigator = ZNvgdrFrm->VisibleButtons();
    MMnFrm->Rebuild();
}

// Walks the container and its nested containers and gives each detail navigator the master's
// rights. The four letters are modify, insert, delete and query, in that order; a shorter list or
// a null container changes nothing. Modify is expected already reduced by the query right, as
// PEjePerm passes it.
void TfrmFormaMaestro::SetDetailsPermissions(TWinControl* pContenedor, const QStringList& pArPermisos)
{
    if (!pContenedor || pArPermisos.size() < 4)
        return;
    const QString mod = pArPermisos[0], ins = pArPermisos[1], del = pArPermisos[2], con = pArPermisos[3];
    for (int i = 0; i < pContenedor->ControlCount(); ++i) {
        TControl* hijo = pContenedor->Controls(i);
        // The try stands inside the loop so that one failing control does not keep its siblings
        // from getting their rights.
        try {
            if (hijo->ClassNameIs(QStringLiteral("TZNavegador"))) {
                auto* nav = static_cast<TZNavegador*>(hijo);
                TDataSource* fuente = nav->DataSource();
                TDataSet* ds = fuente ? fuente->DataSet() : nullptr;
                // Just detail datasets that name a main table are added to the log list, and only
                // while that list exists.
                if (auto* scds = qobject_cast<SClientDataSet*>(ds); scds && !scds->SMainTable().isEmpty() &&
                                                                    gDtsLogsDeta)
                    gDtsLogsDeta->Add(scds);
                TNavButtonSet v = nav->VisibleButtons();
                if (con == QLatin1String("N"))
                    for (TNavigateBtn b : {nbFirst, nbPrior, nbNext, nbLast})
                        v.Exclude(b);
                if (mod == QLatin1String("N")) {
                    if (fuente)
                        fuente->SetAutoEdit(false);
                    v.Exclude(nbEdit);
                }
                if (ins == QLatin1String("N"))
                    v.Exclude(nbInsert);
                if (del == QLatin1String("N"))
                    v.Exclude(nbDelete);
                if (mod == QLatin1String("N") && ins == QLatin1String("N") && del == QLatin1String("N")) {
                    v.Exclude(nbPost);
                    v.Exclude(nbCancel);
                    if (auto* cds = qobject_cast<TClientDataSet*>(ds))
                        cds->SetReadOnly(true);
                }
                nav->SetVisibleButtons(v);
            } else if (auto* w = qobject_cast<TWinControl*>(hijo)) {
                SetDetailsPermissions(w, pArPermisos);
            }
        } catch (const Exception&) {
            // A detail that cannot take its rights keeps what it had.
        }
    }
}

// Visits the components the form owns, not the controls inside one container, so an owned button
// is reached at any depth. It needs the rights and user code already in the globals.
void TfrmFormaMaestro::AsignarServidor()
{
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        if (auto* campo = qobject_cast<TZPField*>(c)) {
            campo->SetServidor(DCOMCnction);
        } else if (auto* lista = qobject_cast<TZPQuery*>(c)) {
            lista->SetServidor(DCOMCnction);
            lista->CodigoPrograma = gStNombProg;
            lista->CodigoUsuario = gStCodiUsua;
        } else if (auto* adj = qobject_cast<TAdjButton*>(c)) {
            adj->SetRemoteServer(DCOMCnction);
            adj->SetUsuario(gStCodiUsua);
            adj->SetPrograma(gStNombProg);
            adj->SetTipoUsuario(gStTipoUsuario);
            // Attachments can be changed by a user who may modify or insert; adding and deleting
            // them follow their own rights as 1 or 0.
            adj->SetModAdjuntos(Es(gpStPerMod) || Es(gpStPerIns));
            adj->SetInsert(Es(gpStPerIns) ? 1 : 0);
            adj->SetDelete(Es(gpStPerBor) ? 1 : 0);
        } else if (auto* notas = qobject_cast<TZNotas*>(c)) {
            notas->SetServidor(DCOMCnction);
            notas->SetUsuario(gStCodiUsua);
            notas->SetForma(Name());
            notas->SetHint(QStringLiteral("Notas ") + Application->Title());
        }
    }
}

// Keeps both lists the same length, since the chooser pairs them by index: codes 1, 2, 3 with
// texts A, B give the third company an empty text, and surplus texts are dropped.
void TfrmFormaMaestro::CargarEmpresa(const TStringList& pCodigos, const TStringList& pTextos)
{
    QStringList codigos;
    QStringList textos;
    for (int i = 0; i < pCodigos.Count(); ++i) {
        codigos << pCodigos.Strings(i);
        textos << (i < pTextos.Count() ? pTextos.Strings(i) : QString());
    }
    cmbEmpresa->SetCodigos(codigos);
    cmbEmpresa->SetItems(textos);
}

// Selects the company the form started with, or the first one when it is not in the list, or
// nothing (-1) when the list is empty.
void TfrmFormaMaestro::SetupEmpresaDefault()
{
    const int i = cmbEmpresa->Codigos()->IndexOf(::gStCodiEmpr);
    cmbEmpresa->SetItemIndex(i >= 0 ? i : (cmbEmpresa->Codigos()->Count() > 0 ? 0 : -1));
}

void TfrmFormaMaestro::SetupInicialForma()
{
    pnlPrograma->SetCaption(gStNombProg);
}

void TfrmFormaMaestro::SetupControlesFoma()
{
    RegistrarCursorAyuda();
    ReiniciarCursor();
    // Sin empresa: the program's panel is set here (no SetupInicialForma).
    if (m_sinEmpresa)
        pnlPrograma->SetCaption(gStNombProg);
    else
        gBoCopyPaste = false;
}

// Gives an empty name where the variable is not set, as is usual outside Windows.
void TfrmFormaMaestro::BuscarMaquina()
{
    gStMaquina = qEnvironmentVariable("COMPUTERNAME");
}

void TfrmFormaMaestro::InformacionBDE(const QString& pStMotor, const QString& pStBase, const QString& pStServidor)
{
    QString texto = QStringLiteral("    Motor :") + pStMotor;
    // For ORA the second value is shown as the server and the base is left blank. The globals
    // below keep the values as received, whichever way they are shown.
    if (pStMotor != QLatin1String("ORA"))
        texto += QStringLiteral("  Base :") + pStBase + QStringLiteral("  Servidor : ") + pStServidor;
    else
        texto += QStringLiteral("  Base :") + QStringLiteral("  Servidor : ") + pStBase;
    texto += QStringLiteral("     Protocolo: ") + gStProtocolo;
    InfoBde->SetCaption(texto);
    gStSrvDB = pStServidor;
    gStNomDB = pStBase;
    // The trace colour comes first and hides the driver's colour. A driver name not listed here
    // leaves the panel's colour unchanged.
    if (gBoTraza)
        pnlMotor->SetColor(kColorTraza);
    else if (pStMotor == QLatin1String("ORA"))
        pnlMotor->SetColor(clRed);
    else if (pStMotor == QLatin1String("MSSQL"))
        pnlMotor->SetColor(clBlue);
    // Sin empresa: green for the driver name "POSTGRESQL", not "PG".
    else if (pStMotor == (m_sinEmpresa ? QLatin1String("POSTGRESQL") : QLatin1String("PG")))
        pnlMotor->SetColor(clGreen);
    MMnFrm->Rebuild();
}

void TfrmFormaMaestro::FormatoFechaQBE(const QString& pStFormato)
{
    AplicarFormatoFechaQBE(gStFechaCliente, pStFormato, DBQbe1);
}

void TfrmFormaMaestro::SetupQBE()
{
    if (TDataSet* ds = DatasetQbe()) {
        // A later show finds the command text of the last query: the base is
        // the screen's own text, kept since the first show.
        if (m_qbeInicializado)
            if (auto* cds = qobject_cast<TClientDataSet*>(ds)) {
                // The dataset is closed before its text is replaced, because the command may not
                // change under open rows.
                cds->Close();
                cds->SetCommandText(DBQbe1->SQLOrig());
            }
        // Sin empresa: the base of the filters is the designed text.
        if (m_sinEmpresa)
            if (auto* cds = qobject_cast<SClientDataSet*>(ds))
                gStSqlOrig = Trim(cds->CommandText());
        // Depends on gBoUsuaAudi, so the rights must have been worked out before this method runs.
        DBQbe1->Inicializar(gBoUsuaAudi);
        m_qbeInicializado = true;
    }
    if (m_sinEmpresa) {
        if (gBoParametro) {
            gBoParametro = false;
            SetupQBEHipervinculo();
            return;
        }
        // DBQbe1's Tag decides how the condition is joined: AND when it is not zero, WHERE when it
        // is. 1=0 matches no row, so the screen starts with its columns and no data.
        pFiltrarColumnas();
        if (DatasetQbe())
            DBQbe1->Kquery(DBQbe1->Tag() != 0 ? QStringLiteral(" AND 1=0") : QStringLiteral(" WHERE 1=0"));
        return;
    }
    // Called while gBoParametro is still set, so that the company change skips its empty query and
    // the conditions below run as the first one. Clearing the flag earlier would run both.
    cmbEmpresaChange(cmbEmpresa);
    if (gBoParametro) {
        // The start on the host's hyperlink conditions (UgnnormaFiltros.cpp).
        gBoParametro = false;
        SetupQBEHipervinculo();
        return;
    }
    pFiltrarColumnas();
}

void TfrmFormaMaestro::pFiltrarColumnas()
{
    TDataSet* ds = DatasetFrm();
    // Sin empresa: the grid's dataset is not opened here.
    if (ds && !ds->Active() && !m_sinEmpresa)
        ds->Open();
    // An auditing user gets the three audit columns added when the grid has a column list of its
    // own; a grid with default columns takes them from the dataset.
    if (ds && gBoUsuaAudi && DBGFrm->Columns()->State() == TDBGridColumnsState::csCustomized) {
        for (const char* campo : {"act_usua", "act_hora", "act_esta"})
            DBGFrm->Columns()->Add()->SetFieldName(QString::fromLatin1(campo));
    }
    ReiniciarCursor();
}

void TfrmFormaMaestro::SetupBeforePost()
{
    // Nothing of the application's registers itself: descendants add their
    // own TBeforePost entries.
}

// The log is attached once per form; while the grid has no dataset the flag stays false and a
// later show tries again.
void TfrmFormaMaestro::SetupLogTransacciones()
{
    TDataSet* ds = DatasetFrm();
    if (!ds || m_logInstalado)
        return;
    m_logInstalado = true;
    ZDtstLgFrm->SetDataSet(ds);
    ZDtstLgFrm->SetEnabled(true);
    ZDtstLgFrm->SetUsuario(gStCodiUsua);
}

void TfrmFormaMaestro::ActualizarBitMapNota()
{
    NotasOstrak->SetGlifo(NotasOstrak->ExistenNotas() ? QStringLiteral("NOTASB") : QStringLiteral("NOTAS"));
}

// pnlMotor is left out because its colour tells the driver or the trace state.
void TfrmFormaMaestro::DibujarPanels(TColor pColor)
{
    for (TPanel* p : {Panel4, PD, pnlUsuario, pnlPrograma, pnlEmpresa})
        p->SetColor(pColor);
}

// ---- company chooser ----

void TfrmFormaMaestro::cmbEmpresaChange(TComponent*)
{
    // Moves the whole form to the chosen company: tag, query, server session, attachments,
    // variables, language and currency. Code 0 is a separate case, in which inserting is
    // withdrawn. The tag is set first because the later steps read the company from it.
    const QString codigo = cmbEmpresa->CodigoActual();
    DBQbe1->FCodEmpr = codigo;
    CdsGnEmpre->Close();
    CdsGnEmpre->Params().ParamByName(QStringLiteral("PSM_COD_EMPR"))->SetValue(codigo.toShort());
    CdsGnEmpre->Open();
    const bool hayMaestro = DatasetQbe() != nullptr;
    if (codigo != QLatin1String("0")) {
        ::gStCodiEmpr = codigo;
        Application->SetTag(codigo.toShort());
        // The navigator's Tag remembers that Insert was withdrawn for code 0. With the right to
        // insert, choosing 0 turns Tag from 0 to 1 and hides the button; choosing 102 shows it
        // again and resets Tag to 0. Without that right Tag stays 0 and nothing is given back.
        if (ZNvgdrFrm->Tag() != 0) {
            TNavButtonSet v = ZNvgdrFrm->VisibleButtons();
            v.Include(nbInsert);
            ZNvgdrFrm->SetVisibleButtons(v);
            ZNvgdrFrm->SetTag(0);
        }
        if (!gBoParametro && hayMaestro)
            DBQbe1->Kquery(QStringLiteral(" AND 1=0"));
        DibujarPanels(gStCodiEmprOrg != ::gStCodiEmpr ? clInfoBk : clBtnFace);
    } else {
        Application->SetTag(0);
        // Without this test, a second change to code 0 would find Insert already hidden, write 0
        // and lose the memory that it has to come back.
        if (ZNvgdrFrm->Tag() == 0) {
            TNavButtonSet v = ZNvgdrFrm->VisibleButtons();
            ZNvgdrFrm->SetTag(v.Contains(nbInsert) ? 1 : 0);
            v.Exclude(nbInsert);
            ZNvgdrFrm->SetVisibleButtons(v);
        }
        if (!gBoParametro && hayMaestro)
            DBQbe1->Kquery(DBQbe1->Tag() != 0 ? QStringLiteral(" AND 1=0") : QStringLiteral(" WHERE 1=0"));
    }
    // The server method takes one argument that is itself a list, here with the company as its
    // single element, hence the two levels.
    QVariantList args{QVariant(QVariantList{int(Application->Tag())})};
    DCOMCnction->AppServer()->Call(QStringLiteral("AsignaEmpresa"), args);
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* adj = qobject_cast<TAdjButton*>(Components(i)))
            adj->SetEmpresa(int(Application->Tag()));
    // Read after the queries above, so that the filters build on the command text for the new
    // company.
    if (auto* cds = qobject_cast<SClientDataSet*>(DatasetQbe()))
        gStSqlOrig = cds->CommandText();
    LeerVariablesPrograma();
    IniciarIdioma();
    gStSimboloMoneda = ObtenerSimboloMoneda(CdsTemporal, qint16(Application->Tag()));
    // FormatSettings is global, so the new symbol applies to currency formatting beyond this form.
    FormatSettings.CurrencyString = gStSimboloMoneda;
}

// Needs gSlPlexFlag to exist, which FormCreate ensures for the forms that have a company chooser.
// Names are trimmed and upper-cased on both sides of the comparison and in the list, so look-ups
// have to use upper case.
void TfrmFormaMaestro::LeerVariablesPrograma()
{
    gSlPlexFlag->Clear();
    CdsTemporal->Close();
    // A filter left over from another use of this shared dataset would hide variables.
    CdsTemporal->SetFilter(QString());
    CdsTemporal->SetFiltered(false);
    try {
        CdsTemporal->SetCommandText(QStringLiteral(" SELECT COD_VARI FROM GN_DPLEX \r\n"
                                                   " WHERE UPPER(LTRIM(RTRIM(COD_PROG))) = :P_COD_PROG "));
        CdsTemporal->Params().ParamByName(QStringLiteral("P_COD_PROG"))->SetAsString(gStNombProg.trimmed().toUpper());
        CdsTemporal->Open();
        for (CdsTemporal->First(); !CdsTemporal->Eof(); CdsTemporal->Next())
            gSlPlexFlag->Add(CdsTemporal->FieldByName(QStringLiteral("COD_VARI"))->AsString().trimmed().toUpper());
    } catch (...) {
        CdsTemporal->Close();
        CdsTemporal->SetCommandText(QString());
        throw;
    }
    CdsTemporal->Close();
    CdsTemporal->SetCommandText(QString());
    // The menu item is looked up by name in the run-time list and is enabled just when the program
    // has variables.
    if (gRntmComps)
        if (auto* plex = qobject_cast<TMenuItem*>(gRntmComps->ItemByName(QStringLiteral("MnuIGnPlexf"))))
            plex->SetEnabled(gSlPlexFlag->Count() > 0);
}

void TfrmFormaMaestro::IniciarIdioma()
{
    try {
        InicLanguage(CdsTemporal, qint16(Application->Tag()), gStNombProg);
        Traducir(this);
        // Data modules belong to the application and not to the form, so translating the form does
        // not reach them.
        TComponent* app = Application;
        for (int i = 0; i < app->ComponentCount(); ++i)
            if (auto* dm = qobject_cast<TDataModule*>(app->Components(i)))
                Traducir(dm);
    } catch (const Exception&) {
        // A translation that fails leaves the texts as they are.
    } catch (...) {
        // Sin empresa: whatever the translation raises is swallowed.
        if (!m_sinEmpresa)
            throw;
    }
}

// ---- master-dataset hooks ----

void TfrmFormaMaestro::AfterOpenMaestro(TDataSet* DataSet)
{
    // An earlier open without rows switches this off further down, so it is switched on again
    // first.
    dtsFrm->SetAutoEdit(true);
    auto* cds = qobject_cast<TClientDataSet*>(DatasetQbe());
    // -1 asks a client dataset for all rows at once; the change makes later fetches come in
    // packets.
    if (cds && cds->PacketRecords() == -1)
        cds->SetPacketRecords(kPaqueteMaestro);
    // A client dataset counts the rows it has received. With 1,200 rows that is the full result
    // and is shown as it is; at 50000 the packet may have cut it off, so the server is asked.
    int cuenta = DatasetQbe() ? DatasetQbe()->RecordCount() : 0;
    if (cuenta >= kPaqueteMaestro && cds) {
        CdsTemporal->Close();
        CdsTemporal->SetFilter(QString());
        CdsTemporal->SetFiltered(false);
        try {
            QString conteo = SentenciaConteo(cds->CommandText());
            // Sin empresa: counted over the audit column.
            if (m_sinEmpresa)
                conteo.replace(QStringLiteral("SELECT COUNT(COD_EMPR) FROM ("), QStringLiteral("SELECT COUNT(ACT_USUA) FROM ("));
            CdsTemporal->SetCommandText(conteo);
            // The count statement keeps the parameters of the query it wraps, so each must be
            // given a value again. FindParam returns null for those the query does not use.
            if (TParam* p = CdsTemporal->Params().FindParam(QStringLiteral("P_COD_EMPR")))
                p->SetValue(qint16(Application->Tag()));
            for (const char* nombre : {"PDT_ACT_HORA_INIC", "PDT_ACT_HORA_FINA"}) {
                const QString n = QString::fromLatin1(nombre);
                TParam* destino = CdsTemporal->Params().FindParam(n);
                TParam* origen = cds->Params().FindParam(n);
                if (destino && origen)
                    destino->SetAsDateTime(origen->AsDateTime());
            }
            CdsTemporal->Open();
            // If the count returns no row, the number of rows received stays as the result.
            if (CdsTemporal->Active() && !CdsTemporal->IsEmpty())
                cuenta = CdsTemporal->Fields().Fields(0)->AsInteger();
        } catch (...) {
            CdsTemporal->Close();
            CdsTemporal->SetFilter(QString());
            throw;
        }
        CdsTemporal->Close();
        CdsTemporal->SetFilter(QString());
    }
    gInCantRegistros = cuenta;
    // With no rows there is no record to edit, so neither the button nor typing in a bound control
    // may start an edit.
    if (cuenta == 0) {
        ZNvgdrFrm->Buttons(nbEdit)->SetEnabled(false);
        dtsFrm->SetAutoEdit(false);
    }
    Panel4->SetCaption(QString::number(cuenta));
    if (m_sinEmpresa)
        gBoActivarSound = false;
    // Called last, so that the dataset's own handler already sees the new count and the
    // navigator's state.
    if (pO)
        pO(DataSet);
}

// The right is checked first, then the user is asked, and then the dataset's own handler runs.
// Abort raises a silent exception that cancels the delete and skips the remaining steps.
void TfrmFormaMaestro::BeforeDeleteMaestro(TDataSet* DataSet)
{
    if (gpStPerBor == QLatin1String("N"))
        Abort();
    if (Application->MessageBox(QStringLiteral("Eliminar Registro ?"), Application->Title(),
                                MB_ICONQUESTION | MB_YESNO) == IDNO)
        Abort();
    if (pBeforeDele)
        pBeforeDele(DataSet);
}

// Checks the right again on the dataset itself, so an edit started by something other than the
// navigator's button is stopped as well.
void TfrmFormaMaestro::BeforeEditMaestro(TDataSet* DataSet)
{
    if (gpStPerMod == QLatin1String("N"))
        Abort();
    if (pBeforeEdit)
        pBeforeEdit(DataSet);
}

void TfrmFormaMaestro::BeforeInsertMaestro(TDataSet* DataSet)
{
    if (gpStPerIns == QLatin1String("N"))
        Abort();
    if (pBeforeInsert)
        pBeforeInsert(DataSet);
}

// Stamps ACT_HORA with the server's clock, not the workstation's, and then runs the handler saved
// in the entry. The first entry for the dataset ends the search, so a second one for the same
// dataset would not run.
void TfrmFormaMaestro::BeforePostMaestro(TDataSet* DataSet)
{
    if (!ListaBeforePost)
        return;
    for (TBeforePost* entrada : *ListaBeforePost) {
        if (entrada && entrada->FDataset == DataSet) {
            if (TField* hora = DataSet->FindField(QStringLiteral("ACT_HORA"))) {
                QVariantList args;
                hora->SetAsDateTime(VarToDateTime(DCOMCnction->AppServer()->Call(
                    QStringLiteral("BuscarFechaServidor"), args)));
            }
            if (entrada->FEvent)
                entrada->FEvent(DataSet);
            return;
        }
    }
}

// ---- errors, modal windows, closing ----

void TfrmFormaMaestro::AppException(QObject*, const Exception& E)
{
    EnrutarExcepcionAncestro(Ventana(), NotasOstrak->TituloForma(), E);
}

// Disables the form and the data grids it owns while a modal window is open;
// ApplicationEventsModalEnd undoes the same steps. Processing messages lets the disabled state be
// painted before the modal window takes over.
void TfrmFormaMaestro::ApplicationEventsModalBegin(TComponent*)
{
    SetEnabled(false);
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* grilla = qobject_cast<TDBGrid*>(Components(i)))
            grilla->SetEnabled(false);
    Application->ProcessMessages();
}

void TfrmFormaMaestro::ApplicationEventsModalEnd(TComponent*)
{
    SetEnabled(true);
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* grilla = qobject_cast<TDBGrid*>(Components(i)))
            grilla->SetEnabled(true);
    Application->ProcessMessages();
}

// Offers to save the grid colours only if they were changed, then tells the server that the
// program was left. The connection is tested first so that closing does not open a new one.
void TfrmFormaMaestro::FormClose(TComponent*, TCloseAction&)
{
    if (gBoCambioGrilla &&
        MessageDlg(QStringLiteral("Desea Guardar La Nueva Configuración de Colores de La Grilla"), mtConfirmation,
                   mbYesNo, 0) == mrYes)
        GuardarColoresGrilla();
    try {
        if (DCOMCnction->Connected()) {
            QVariantList args{gStNombProg};
            DCOMCnction->AppServer()->Call(QStringLiteral("ActualizarSalidas"), args);
        }
    } catch (...) {
        // The server stamps the exit when it can; closing goes on.
    }
}

void TfrmFormaMaestro::FormDestroy(TComponent*)
{
    // The list's contents are released before the list itself, since deleting the list alone would
    // not free what its entries hold.
    if (Lista) {
        TFrmGnUpdate::PLsGn_LiberarEstructura(*Lista);
        delete Lista;
        Lista = nullptr;
    }
    if (ListaBeforePost) {
        // The form owns the registered entries, so descendants must add them with new and not
        // delete them.
        qDeleteAll(*ListaBeforePost);
        delete ListaBeforePost;
        ListaBeforePost = nullptr;
    }
    if (!m_sinEmpresa) {
        delete gSlPlexFlag;
        gSlPlexFlag = nullptr;
    }
    // The pointers are set to null after deletion because other methods test them before use, as
    // PEjePerm does with gDtsLogsDeta.
    delete gExportarConDetalle;
    gExportarConDetalle = nullptr;
    delete gDtsLogsDeta;
    gDtsLogsDeta = nullptr;
    delete gRntmComps;
    gRntmComps = nullptr;
}

// ---- public methods ----

int TfrmFormaMaestro::ExecRemoteFunction(const QString& FunctionName, const QVariant& pDataIn, QVariant& pDataOut,
                                         QString& pStError)
{
    // Both results are cleared before the call, so a failure cannot leave the caller with values
    // from an earlier one.
    pDataOut = QVariant();
    pStError.clear();
    return TFrmCliAncestro::ExecRemoteFunction(DCOMCnction, FunctionName, pDataIn, pDataOut, pStError);
}

// Keeps 18 pixels free: 600 gives a maximum height of 582. The limit is stored even when there is
// no widget to apply it to.
void TfrmFormaMaestro::CambiarAltura(int Alto)
{
    m_maxHeight = Alto - 18;
    if (Widget())
        Widget()->setMaximumHeight(m_maxHeight);
}

// Takes the height first, while Qt takes the width first: 600 and 800 give a maximum of 798 wide
// by 582 high. It sets an upper limit and does not by itself enlarge the form.
void TfrmFormaMaestro::CambiarTamano(int Alto, int Ancho)
{
    m_maxHeight = Alto - 18;
    m_maxWidth = Ancho - 2;
    if (Widget())
        Widget()->setMaximumSize(m_maxWidth, m_maxHeight);
}

// Stores the text under the current user's key, which is created if missing, and replaces the
// previous value. If the key cannot be opened nothing is written and the caller is not told.
void TfrmFormaMaestro::CrearRegistroPrograma(const QString& pStTexto)
{
    TRegistry registro;
    registro.SetRootKey(HKEY_CURRENT_USER);
    if (registro.OpenKey(QStringLiteral("\\SOFTWARE\\OSTRAK"), true))
        registro.WriteString(QStringLiteral("VINCULOS"), pStTexto);
    registro.CloseKey();
}
