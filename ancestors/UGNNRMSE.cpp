/*
 * Adapts the inherited master form to work without a company chooser. The constructor lets
 * TfrmFormaMaestro build everything, then removes, moves and rewires controls and menu items; the
 * OnCreate handler later fills the unit's globals with a translator and a change-logger list. The
 * remaining methods are menu handlers and overrides through which the shared code gets its
 * task-manager item, help and Excel export values. The company code is read from the application's
 * tag, which must be set before an export.
 */
#include "ancestors/UGNNRMSE.h"

#include <QFont>
#include <QMenuBar>
#include <QWidget>

#include "ancestors/UAncestroDiseno.h"
#include "controls/UOstrakDBgrid.h"
#include "controls/UZLngDefi.h"
#include "controls/UZNavegador.h"
#include "controls/ZsCmCod.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "data/ZDBQBE.h"
#include "formsvc/ZDatasetLogList.h"
#include "platform/core/IniFiles.h"
#include "platform/core/ShellApi.h"
#include "platform/core/WinPaths.h"
#include "platform/db/DBClient.h"
#include "platform/db/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/dbctrls/DBNavigator.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Screen.h"

namespace {

const QString kNrmseHelpIni = QStringLiteral("c:\\Ostrak\\Version\\help.ini");

}  // namespace

TfrmMaestroSinEmpresa::TfrmMaestroSinEmpresa(TComponent* AOwner, SDCOMConnection* conexion)
    : TfrmFormaMaestro(AOwner, conexion)
{
    // Set once the base constructor has finished, so nothing that runs during base construction
    // sees this value.
    m_sinEmpresa = true;
    // Finds a name still free under the owner: the first form keeps the plain name, the second
    // gets _1, the third _2. A match that is this very form does not count as taken, and without
    // an owner the plain name is used.
    QString nombre = QStringLiteral("frmMaestroSinEmpresa");
    for (int i = 1; AOwner && AOwner->FindComponent(nombre) && AOwner->FindComponent(nombre) != this; ++i)
        nombre = QStringLiteral("frmMaestroSinEmpresa_%1").arg(i);
    SetName(nombre);
    SetCaption(QStringLiteral("frmMaestroSinEmpresa"));
    SetBounds(0, 0, 816, 495);
    if (Widget())
        MenuBar()->setGeometry(0, 0, 816, 22);

    // No company chooser, no company text, no rule buttons.
    for (TComponent** c : {reinterpret_cast<TComponent**>(&cmbEmpresa), reinterpret_cast<TComponent**>(&dbtEmpresa),
                           reinterpret_cast<TComponent**>(&SBReglas),
                           reinterpret_cast<TComponent**>(&SBReglasInactivo)}) {
        (*c)->Free();
        *c = nullptr;
    }
    // The product image in its own panel of the top grid panel.
    GridPanel2 = UAncestroDiseno::Crear<TPanel>(this, PnlMenu, "GridPanel2", 816 - 187, 0, 187, 34);
    GridPanel2->SetCaption(QString());
    PnlImagen = UAncestroDiseno::Crear<TPanel>(this, GridPanel2, "PnlImagen", 2, 0, 185, 58);
    PnlImagen->SetCaption(QString());
    // The image changes parent before PnlOstrak is freed, so that it does not depend on a panel
    // about to disappear.
    ImgOstrak->SetParent(PnlImagen);
    PnlOstrak->Free();
    PnlOstrak = nullptr;

    // A plain navigator under the suite's one.
    DBNFrm = UAncestroDiseno::Crear<TDBNavigator>(this, PnlMenu, "DBNFrm", ZNvgdrFrm->Left(), 31, 240, 25);
    DBNFrm->SetDataSource(dtsFrm);
    // Hints belong to buttons by position: ten texts in the navigator's order, from first record
    // to refresh. Leaving one out would shift all those after it.
    DBNFrm->SetHints({QStringLiteral("Primero"), QStringLiteral("Anterior"), QStringLiteral("Siguiente"),
                      QStringLiteral("Ultimo"), QStringLiteral("Nuevo"), QStringLiteral("Borrar"),
                      QStringLiteral("Editar"), QStringLiteral("Aplicar"), QStringLiteral("Descartar"),
                      QStringLiteral("Refrescar")});

    // The grid: no popup menu, no key handlers, another focus colour.
    DBGFrm->SetPopupMenu(nullptr);
    DBGFrm->OnKeyDown = nullptr;
    DBGFrm->OnKeyPress = nullptr;
    DBGFrm->SetColorFoco(TColor(12615680));
    DBQbe1->PermiteFiltro = false;
    SpdBttnGraph->SetHint(QStringLiteral("Cubos/Graficas"));
    SpBAyuda->SetHint(QStringLiteral("Combinación Word"));
    // Captions and values pair by index, so the added blank caption goes with the empty fourth
    // value. Without it that value would have no choice of its own.
    dbrgAuditor->Items()->Add(QString());
    dbrgAuditor->SetValues({QStringLiteral("A"), QStringLiteral("M"), QStringLiteral("T"), QString()});

    // Menu items: no cut, no table toggle; paste by Pegar1Click; F1, F12, Ctrl+K.
    Cortar1->OnClick = nullptr;
    Tabla1->OnClick = nullptr;
    // The handler captures this, so the item must not fire after the form is gone.
    Pegar1->OnClick = [this](TComponent* s) { Pegar1Click(s); };
    Ayuda1->SetShortCut(int(Qt::Key_F1));
    zzz1->SetShortCut(int(Qt::Key_F12));
    AcercadeOstrak1->SetShortCut((Qt::CTRL | Qt::Key_K).toCombined());
    MMnFrm->Rebuild();

    // Replaces any OnCreate handler set during base construction; the set-up that handler would do
    // has to be in GnNrmseFormCreate.
    OnCreate = [this](TComponent* s) { GnNrmseFormCreate(s); };
}

void TfrmMaestroSinEmpresa::GnNrmseFormCreate(TComponent*)
{
    // The list is a global of the unit, not of the form: creating a second form deletes the first
    // one's list and puts its own in place. Deleting a null pointer on the first run does nothing.
    delete gRntmComps;
    gRntmComps = new TZListComponents;
    auto* traductor = new TZLngDefi(this);
    traductor->SetName(kZLngDefiOstrak);
    // AddItem makes the place and gives its index; SetItem then puts the translator there. The
    // translator itself is owned by the form.
    const int slot = gRntmComps->AddItem();
    gRntmComps->SetItem(slot, traductor);
    delete gDtsLogsDeta;
    // Given the user code as it stands now, so gStCodiUsua has to be filled before OnCreate runs.
    gDtsLogsDeta = new TZDatasetLogList(this, UGNNRMSE::gStCodiUsua);
}

void TfrmMaestroSinEmpresa::Pegar1Click(TComponent* Sender)
{
    SpeedButton4Click(Sender);
}

void TfrmMaestroSinEmpresa::dddd1Click(TComponent* Sender)
{
    zzz1Click(Sender);
}

void TfrmMaestroSinEmpresa::MenuItem11Click(TComponent*)
{
    DBQbe1->Click();
}

void TfrmMaestroSinEmpresa::InsertarItemTareas()
{
    // The old item goes first, so repeated calls leave a single entry. MnuAdmonTareas is a
    // QPointer and turns null by itself if the item is destroyed elsewhere, which keeps this test
    // valid.
    if (MnuAdmonTareas)
        MnuAdmonTareas->Free();
    MnuAdmonTareas = new TMenuItem(this);
    MnuAdmonTareas->SetName(QStringLiteral("MnuAdmonTareas"));
    MnuAdmonTareas->SetCaption(QStringLiteral("Administrador de Tareas"));
    MnuAdmonTareas->SetShortCut((Qt::ALT | Qt::Key_Q).toCombined());
    MnuAdmonTareas->OnClick = [this](TComponent* s) { MostrarAdmonTareas(s); };
    Correo1->Add(MnuAdmonTareas);
    MMnFrm->Rebuild();
}

QString TfrmMaestroSinEmpresa::ModuloAyuda(const QString& pStNombProg)
{
    // Positions count from 0, so mid(1, 2) takes the second and third characters: "xgnabc" gives
    // "GN". A name of one character or none gives an empty module.
    return pStNombProg.mid(1, 2).toUpper();
}

void TfrmMaestroSinEmpresa::Ayuda1Click(TComponent*)
{
    const QString modulo = ModuloAyuda(UGNNRMSE::gStNombProg);
    // Tested apart from the key, so that the user is told whether the whole file or just the
    // module's entry is missing.
    if (!FileExists(kNrmseHelpIni)) {
        Application->MessageBox(QStringLiteral("Archivo ") + kNrmseHelpIni + QStringLiteral("\rNo Existe en el Disco Duro!!"),
                                Application->Title(), MB_OK | MB_ICONINFORMATION);
        Screen->SetCursor(crDefault);
        return;
    }
    QString archivo;
    {
        TIniFile ini(kNrmseHelpIni);
        // The empty default makes a missing key and a key without value look the same; both end in
        // the message below.
        archivo = ini.ReadString(QStringLiteral("AYUDAS"), modulo, QString());
    }
    if (archivo.isEmpty()) {
        Application->MessageBox(QStringLiteral("No Existe Seccion en Archivo ") + kNrmseHelpIni +
                                    QStringLiteral("\rPara Modulo ") + modulo,
                                Application->Title(), MB_OK | MB_ICONINFORMATION);
        Screen->SetCursor(crDefault);
        return;
    }
    // The application's help file (a property of the application object),
    // opened by the shell as the help of the main form's context.
    Application->setProperty("HelpFile", archivo);
    ShellExecute(QStringLiteral("open"), archivo, QString(), QString(), SW_SHOWNORMAL);
}

qint16 TfrmMaestroSinEmpresa::EmpresaNivelesExcel(TDataSet*)
{
    // The level names depend on the company alone, so the dataset is ignored. The tag is narrowed
    // to 16 bits, so the company code must not exceed 32767.
    return qint16(Application->Tag());
}

QString TfrmMaestroSinEmpresa::MonedaExcel()
{
    return ObtenerSimboloMoneda(CdsTemporal, qint16(Application->Tag()));
}

void TfrmMaestroSinEmpresa::ParametrosDetalleExcel(TClientDataSet* pDetalle, TClientDataSet* pMaestro)
{
    // The detail's own list drives the copy: with A and B in the detail and A, B and C in the
    // master, C is ignored. If B is missing from the master, the lookup raises after A has already
    // been overwritten.
    for (int i = 0; i < pDetalle->Params().Count(); ++i) {
        TParam* p = pDetalle->Params().Items(i);
        const TParam* m = pMaestro->Params().ParamByName(p->Name());
        // The type is set before the value, so the value goes into a parameter that already has
        // the master's type.
        p->SetDataType(m->DataType());
        p->SetValue(m->Value());
    }
}
