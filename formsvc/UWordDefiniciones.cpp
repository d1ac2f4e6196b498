/*
 * Three dialogs, laid out in code, that edit stored Word merge definitions, confirm their deletion
 * and set the path of the Word program. The first two create a list and a closed dataset, which
 * the caller has to fill and open before use. Only the edit form writes to its dataset; the delete
 * form just records an answer for its caller. The path form works on a settings object held in a
 * global that it creates when shown and releases when closed.
 */
#include "formsvc/UWordDefiniciones.h"
#include "formsvc/WordFormControls.h"

#include "data/USClientDataSet.h"
#include "data/ZsLsCod.h"
#include "formsvc/UCrearWord.h"
#include "platform/core/SysUtils.h"
#include "platform/core/WinPaths.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/StdCtrls.h"

#include <QListWidget>

// Null until TFrmArchivoWord is shown and again after it closes, so code using it has to test it
// first.
std::unique_ptr<TIniFile> gTIniFile;

namespace {

const QString kTextosIni = QStringLiteral("C:\\Ostrak\\Version\\TEXTOS.INI");

using wordforms::Boton;
using wordforms::Edicion;
using wordforms::Etiqueta;

TZsListCodigo* Lista(TForm* form, int left, int top, int width, int height)
{
    TZsListCodigo* l = new TZsListCodigo(form);
    l->SetName(QStringLiteral("LstReportes"));
    l->SetParent(form);
    l->SetBounds(left, top, width, height);
    return l;
}

// The dataset is returned closed and with FORCWOR unbound; both are left to the caller. The edit
// form needs RMT_CWOR, NOM_CWOR, RUT_DATA and RUT_PLAN among the selected columns.
SClientDataSet* DefinicionesWord(TForm* form, TCustomRemoteServer* server)
{
    SClientDataSet* cds = new SClientDataSet(form);
    cds->SetName(QStringLiteral("CdsCWord"));
    cds->SetProviderName(QStringLiteral("DtsPCWord"));
    cds->SetCommandText(QStringLiteral("SELECT * FROM GN_CWORD WHERE FOR_CWOR = :FORCWOR"));
    cds->SetRemoteServer(server);
    return cds;
}

}  // namespace

// ---- editing ----

TFrmEditarWord::TFrmEditarWord(TComponent* AOwner, TCustomRemoteServer* pServidor) : TForm(AOwner)
{
    SetName(QStringLiteral("FrmEditarWord"));
    SetCaption(QStringLiteral("Editar Reportes Dinámicos"));
    SetBounds(0, 0, 560, 400);
    LstReportes = Lista(this, 10, 10, 540, 150);
    // This is a raw Qt signal rather than an OnClick event, and Qt does not support exceptions
    // leaving a slot, so the work runs inside SafeCall.
    QObject::connect(LstReportes->List(), &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        SafeCall([this, item] { ElegirItem(LstReportes->List()->row(item)); }, this);
    });
    Etiqueta(this, QStringLiteral("LblNombre"), QStringLiteral("Nombre:"), 10, 174);
    EdtNomRepo = Edicion(this, QStringLiteral("EdtNomRepo"), 110, 170, 440);
    Etiqueta(this, QStringLiteral("LblDatos"), QStringLiteral("Archivo de Datos:"), 10, 206);
    LblDireDatos = Etiqueta(this, QStringLiteral("LblDireDatos"), QString(), 110, 206);
    EdtFileDatos = Edicion(this, QStringLiteral("EdtFileDatos"), 110, 224, 410);
    SBFileData = Boton(this, QStringLiteral("SBFileData"), QStringLiteral("..."), 524, 224, 26);
    Etiqueta(this, QStringLiteral("LblPlantilla"), QStringLiteral("Plantilla Word:"), 10, 260);
    LblDirePlantilla = Etiqueta(this, QStringLiteral("LblDirePlantilla"), QString(), 110, 260);
    EdtFilePlantilla = Edicion(this, QStringLiteral("EdtFilePlantilla"), 110, 278, 410);
    SBFilePlantilla = Boton(this, QStringLiteral("SBFilePlantilla"), QStringLiteral("..."), 524, 278, 26);
    BtnActualizar = Boton(this, QStringLiteral("BtnActualizar"), QStringLiteral("&Actualizar"), 10, 350);
    BtnSalir = Boton(this, QStringLiteral("BtnSalir"), QStringLiteral("&Salir"), 440, 350);
    BtnSalir->SetModalResult(mrCancel);
    // Stays off until Cambio sees a change while gBoEnabled is set.
    BtnActualizar->SetEnabled(false);
    BtnActualizar->OnClick = [this](TComponent*) { Actualizar(); };
    for (TEdit* e : {EdtNomRepo, EdtFileDatos, EdtFilePlantilla})
        e->OnChange = [this](TComponent*) { Cambio(); };
    // The folder is a label without a change handler here, so Cambio is called by hand. It runs
    // even when the folder comes back unchanged.
    SBFileData->OnClick = [this](TComponent*) {
        LblDireDatos->SetCaption(ElegirCarpetaWord(LblDireDatos->Caption()));
        Cambio();
    };
    SBFilePlantilla->OnClick = [this](TComponent*) {
        LblDirePlantilla->SetCaption(ElegirCarpetaWord(LblDirePlantilla->Caption()));
        Cambio();
    };
    CdsCWord = DefinicionesWord(this, pServidor);
}

TFrmEditarWord::~TFrmEditarWord() = default;

// gBoEnabled tells the user's typing from texts that ElegirItem puts into the same edits.
void TFrmEditarWord::Cambio()
{
    if (gBoEnabled)
        BtnActualizar->SetEnabled(true);
}

void TFrmEditarWord::ElegirItem(int index)
{
    if (index < 0 || index >= LstReportes->Items()->Count())
        return;
    // Needed when the method is called from code rather than by a click: Actualizar takes its row
    // from the list's ItemIndex.
    LstReportes->SetItemIndex(index);
    // Filling the edits below fires their OnChange; with the flag down Cambio ignores it, so
    // merely choosing an item does not enable the button.
    gBoEnabled = false;
    EdtNomRepo->SetText(LstReportes->Items()->Strings(index));
    // List items and Codigos run in parallel: the same index gives the name and the RMT_CWOR
    // number that identifies the row.
    if (CdsCWord->Locate(QStringLiteral("RMT_CWOR"), LstReportes->Codigos().value(index).toInt())) {
        const QString datos = CdsCWord->FieldByName(QStringLiteral("RUT_DATA"))->AsString().trimmed();
        const QString plantilla = CdsCWord->FieldByName(QStringLiteral("RUT_PLAN"))->AsString().trimmed();
        // A stored "C:\Data\sales.txt" is split into "C:\Data\" and "sales.txt". The trailing
        // delimiter matters, because Actualizar joins the two parts by plain concatenation.
        LblDireDatos->SetCaption(IncludeTrailingPathDelimiter(ExtractFileDir(datos)));
        EdtFileDatos->SetText(ExtractFileName(datos));
        LblDirePlantilla->SetCaption(IncludeTrailingPathDelimiter(ExtractFileDir(plantilla)));
        EdtFilePlantilla->SetText(ExtractFileName(plantilla));
    }
    gBoEnabled = true;
}

void TFrmEditarWord::Actualizar()
{
    const int index = LstReportes->ItemIndex();
    // The destructor runs on each way out, including a No answer and the exceptions below, so the
    // button goes off until the next change enables it again.
    struct Desactivar {
        TBitBtn* b;
        ~Desactivar() { b->SetEnabled(false); }
    } desactivar{BtnActualizar};
    if (index < 0)
        return;
    if (MessageDlg(QStringLiteral("Esta Seguro Desea Cambiar la Información de la Combinación con Word?"),
                   mtConfirmation, mbYesNo, 0) != mrYes)
        return;
    if (EdtNomRepo->Text().trimmed().isEmpty())
        throw Exception(QStringLiteral("Nuevo Nombre del Reporte Inválido."));
    if (EdtFileDatos->Text().trimmed().isEmpty())
        throw Exception(QStringLiteral("Nombre Archivo de Datos Inválido."));
    if (EdtFilePlantilla->Text().trimmed().isEmpty())
        throw Exception(QStringLiteral("Nombre Archivo de Plantilla de Word Inválido."));
    // Edit works on the dataset's current row, so the cursor is placed on the chosen definition
    // again first. If the row is gone nothing is written.
    if (!CdsCWord->Locate(QStringLiteral("RMT_CWOR"), LstReportes->Codigos().value(index).toInt()))
        return;
    CdsCWord->Edit();
    // Trimming is used only for the emptiness test; the name is stored exactly as typed.
    CdsCWord->FieldByName(QStringLiteral("NOM_CWOR"))->SetAsString(EdtNomRepo->Text());
    CdsCWord->FieldByName(QStringLiteral("RUT_DATA"))
        ->SetAsString(LblDireDatos->Caption() + EdtFileDatos->Text());
    CdsCWord->FieldByName(QStringLiteral("RUT_PLAN"))
        ->SetAsString(LblDirePlantilla->Caption() + EdtFilePlantilla->Text());
    CdsCWord->Post();
    // Comes after Post, so if posting throws the list keeps the old name.
    LstReportes->Items()->Put(index, EdtNomRepo->Text());
}

// ---- choosing merges to delete ----

TFrmEliminarWord::TFrmEliminarWord(TComponent* AOwner, TCustomRemoteServer* pServidor) : TForm(AOwner)
{
    SetName(QStringLiteral("FrmEliminarWord"));
    SetCaption(QStringLiteral("Eliminar Reportes Dinámicos"));
    SetBounds(0, 0, 400, 320);
    LstReportes = Lista(this, 10, 10, 380, 250);
    // Several definitions can be selected at once, each click toggling one item.
    LstReportes->List()->setSelectionMode(QAbstractItemView::MultiSelection);
    QObject::connect(LstReportes->List(), &QListWidget::itemDoubleClicked, this,
                     [this] { SafeCall([this] { Aceptar(); }, this); });
    BtnAceptar = Boton(this, QStringLiteral("BtnAceptar"), QStringLiteral("&Aceptar"), 10, 280);
    BtnCancelar = Boton(this, QStringLiteral("BtnCancelar"), QStringLiteral("&Cancelar"), 280, 280);
    BtnAceptar->OnClick = [this](TComponent*) { Aceptar(); };
    BtnCancelar->OnClick = [this](TComponent*) { Cancelar(); };
    CdsCWord = DefinicionesWord(this, pServidor);
}

TFrmEliminarWord::~TFrmEliminarWord() = default;

// Answering No still closes with mrOk, so the caller must test EliminoPlantilla and not the modal
// result. The flag is cleared first so that an earlier Yes cannot survive in a reused form.
void TFrmEliminarWord::Aceptar()
{
    m_eliminoPlantilla = false;
    if (MessageDlg(QStringLiteral("Esta Seguro Desea Eliminar los Reportes Dinámicos Seleccionados?"),
                   mtConfirmation, mbYesNo, 0) == mrYes)
        m_eliminoPlantilla = true;
    SetModalResult(mrOk);
}

void TFrmEliminarWord::Cancelar()
{
    m_eliminoPlantilla = false;
    SetModalResult(mrCancel);
}

// ---- the Word path ----

TFrmArchivoWord::TFrmArchivoWord(TComponent* AOwner) : TForm(AOwner)
{
    SetName(QStringLiteral("FrmArchivoWord"));
    SetCaption(QStringLiteral("Ruta de Acceso A WinWord"));
    SetBounds(0, 0, 460, 130);
    Etiqueta(this, QStringLiteral("LblRuta"), QStringLiteral("Ruta de WinWord:"), 10, 12);
    EdtRuta = Edicion(this, QStringLiteral("EdtRuta"), 10, 32, 400);
    BtnBuscar = Boton(this, QStringLiteral("BtnBuscar"), QStringLiteral("..."), 414, 32, 30);
    BtnAceptar = Boton(this, QStringLiteral("BtnAceptar"), QStringLiteral("&Aceptar"), 10, 80);
    BtnCancelar = Boton(this, QStringLiteral("BtnCancelar"), QStringLiteral("&Cancelar"), 334, 80);
    BtnBuscar->OnClick = [this](TComponent*) { Buscar(); };
    BtnAceptar->OnClick = [this](TComponent*) { Aceptar(); };
    BtnCancelar->SetModalResult(mrCancel);
}

// Releases the settings object also when the form is destroyed without passing through DoClose; a
// second reset does nothing.
TFrmArchivoWord::~TFrmArchivoWord()
{
    gTIniFile.reset();
}

void TFrmArchivoWord::DoShow()
{
    // The folder has to exist before the settings file in it can be written. It must stay the same
    // folder as the one in kTextosIni.
    ForceDirectories(QStringLiteral("C:\\Ostrak\\Version"));
    gTIniFile = std::make_unique<TIniFile>(kTextosIni);
    EdtRuta->SetText(gTIniFile->ReadString(QStringLiteral("RUTA"), QStringLiteral("WINWORD"),
                                           QStringLiteral("winword.exe")));
    TForm::DoShow();
}

void TFrmArchivoWord::DoClose(TCloseAction& action)
{
    TForm::DoClose(action);
    gTIniFile.reset();
}

void TFrmArchivoWord::Buscar()
{
    TOpenDialog dialog(this);
    dialog.SetFilter(QStringLiteral("Archivos Ejecutables|*.exe|Todos los Archivos|*.*"));
    dialog.SetDefaultExt(QStringLiteral("exe"));
    // Cancelling the file dialog leaves the typed path as it was.
    if (dialog.Execute())
        EdtRuta->SetText(dialog.FileName());
}

void TFrmArchivoWord::Aceptar()
{
    // Throwing here comes before both the write and the modal result, so the old setting is kept
    // and the form stays open for another try.
    if (!FileExists(EdtRuta->Text()))
        throw Exception(QStringLiteral("La ruta seleccionada no es válida.\nRevise por favor."));
    // The path is stored before the modal result is set, while gTIniFile is still alive; DoClose
    // releases it.
    BitBtnOkClick(this);
    SetModalResult(mrOk);
}

void TFrmArchivoWord::BitBtnOkClick(TComponent*)
{
    // Without a settings object, as when the form was never shown, nothing is stored.
    if (gTIniFile)
        gTIniFile->WriteString(QStringLiteral("RUTA"), QStringLiteral("WINWORD"), EdtRuta->Text());
}
