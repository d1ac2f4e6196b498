/*
 * Lets the user build a Word mail merge: fields of a master dataset move between two lists, the
 * rows are written to a text file, a template is opened in Word and the definition is stored as a
 * row. Each list holds captions in Items and field names in a parallel code list, so both must
 * change together. CargarCampos fills the lists from gQrPrinc, Generar writes the file and enables
 * the template and store buttons, and GuardarReporte needs both files on disk. The caller sets
 * gQrPrinc, gStForma and gStNombProg beforehand.
 */
#include "formsvc/UCrearWord.h"
#include "formsvc/WordFormControls.h"

#include "data/USClientDataSet.h"
#include "data/ZsLsCod.h"
#include "formsvc/UINFOP50.h"
#include "platform/appserver/MConnect.h"
#include "platform/core/ShellApi.h"
#include "platform/core/SysUtils.h"
#include "platform/core/TextFile.h"
#include "platform/core/Variants.h"
#include "platform/core/WinPaths.h"
#include "platform/db/DB.h"
#include "platform/office/DocxDocument.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/StdCtrls.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QListWidget>

#include <algorithm>

namespace {

// An hourglass for the length of a scope.
class TCursorEsperaWord {
public:
    // Override cursors need a QGuiApplication. The cast yields null when there is no application
    // object or only a console one, and then the cursor is left alone.
    TCursorEsperaWord()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Repeats the constructor's test so that each push onto Qt's cursor stack has one pop. Nested
    // scopes therefore work, and an exception that leaves the scope still restores the cursor.
    ~TCursorEsperaWord()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::restoreOverrideCursor();
    }
    // A copy would pop the cursor stack a second time for a single push.
    TCursorEsperaWord(const TCursorEsperaWord&) = delete;
    TCursorEsperaWord& operator=(const TCursorEsperaWord&) = delete;
};

using wordforms::Boton;
using wordforms::Edicion;
using wordforms::Etiqueta;

// Scans by index so that the rows come out in ascending order, which the backward deletion in
// MoverASeleccion and QuitarDeSeleccion depends on.
QList<int> FilasElegidas(const TZsListCodigo* list)
{
    QList<int> rows;
    for (int i = 0; i < list->List()->count(); ++i)
        if (list->List()->item(i)->isSelected())
            rows.append(i);
    return rows;
}

// Takes a snapshot of the row numbers, 0 to Count - 1, before the move starts to shrink the list.
QList<int> TodasLasFilas(const TZsListCodigo* list)
{
    QList<int> rows;
    for (int i = 0; i < list->Items()->Count(); ++i)
        rows.append(i);
    return rows;
}

const QString kPreguntaSobreescribir = QStringLiteral("Desea Sobreescribir el Archivo de Datos Existente?");

}  // namespace

// Replaces character by character, so the length does not change: a CR LF pair inside a value
// becomes two blanks, not one. Titles and values both pass through here, since a stray tab in
// either would shift the later columns.
QString TextoArchivoPlano(const QString& value)
{
    QString s = value;
    for (QChar& c : s)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    return s;
}

// Page size and margins are in millimetres. AbrirAplicacionWord calls this only when the file does
// not exist, so a template the user has already edited is not replaced by an empty one.
void CrearPlantillaWord(const QString& pStArchivo)
{
    TDocxDocument doc;
    doc.SetPageSize(215.9, 279.4);
    doc.SetMargins(30, 25, 30, 25);
    doc.SaveToFile(pStArchivo);
}

// Callers join the result and a file name by plain concatenation, which is why the chosen folder
// gets its trailing separator here. A cancelled dialog hands back pStActual exactly as it came.
QString ElegirCarpetaWord(const QString& pStActual)
{
    QString folder = pStActual;
    if (SelectDirectory(QString(), pStActual, folder))
        return IncludeTrailingPathDelimiter(folder);
    return pStActual;
}

// An unset or blank HOME gives an empty result rather than a folder relative to the working
// directory. The inner call ends the profile folder with a separator and the outer one ends the
// whole path, so DoShow can put it in the labels and file names can be appended directly.
QString CarpetaCombinacionWord()
{
    QString home = qEnvironmentVariable("HOME");
    if (home.trimmed().isEmpty())
        return QString();
    const QString folder = IncludeTrailingPathDelimiter(IncludeTrailingPathDelimiter(home) +
                                                        QStringLiteral("Desktop/Ostrak Combinacion Word"));
    return ForceDirectories(folder) ? folder : QString();
}

// Builds the controls in code and prepares both datasets without opening them; CdsCWord still
// lacks its FORCWOR value at this point. Every control and dataset is created with the form as its
// owner.
TFrmCrearWord::TFrmCrearWord(TComponent* AOwner, TCustomRemoteServer* pServidor) : TForm(AOwner)
{
    SetName(QStringLiteral("FrmCrearWord"));
    SetCaption(QStringLiteral("Combinación con Word"));
    SetBounds(0, 0, 640, 470);

    Etiqueta(this, QStringLiteral("LblDisponibles"), QStringLiteral("Campos Disponibles"), 10, 8);
    Etiqueta(this, QStringLiteral("LblSeleccionados"), QStringLiteral("Campos Seleccionados"), 370, 8);
    KLCDisp = new TZsListCodigo(this);
    KLCDisp->SetName(QStringLiteral("KLCDisp"));
    KLCDisp->SetParent(this);
    KLCDisp->SetBounds(10, 26, 250, 200);
    KLCSele = new TZsListCodigo(this);
    KLCSele->SetName(QStringLiteral("KLCSele"));
    KLCSele->SetParent(this);
    KLCSele->SetBounds(370, 26, 250, 200);
    // Extended selection lets several rows be marked with Ctrl or Shift, which the two buttons for
    // moving some of the fields read through FilasElegidas.
    for (TZsListCodigo* l : {KLCDisp, KLCSele})
        l->List()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Qt does not support an exception leaving a slot, so the work of a double click runs through
    // SafeCall. It moves every selected row, not just the one under the mouse.
    QObject::connect(KLCDisp->List(), &QListWidget::itemDoubleClicked, this,
                     [this] { SafeCall([this] { SeleccionarAlgunos(); }, this); });
    QObject::connect(KLCSele->List(), &QListWidget::itemDoubleClicked, this,
                     [this] { SafeCall([this] { DisponerAlgunos(); }, this); });

    BtnSelAlgunos =
        Boton(this, QStringLiteral("BtnSelAlgunos"), QStringLiteral("Seleccionar Algunos"), 265, 40, 100);
    BtnSelTodos =
        Boton(this, QStringLiteral("BtnSelTodos"), QStringLiteral("Seleccionar Todos"), 265, 72, 100);
    BtnDispAlgunos =
        Boton(this, QStringLiteral("BtnDispAlgunos"), QStringLiteral("Disponer Algunos"), 265, 120, 100);
    BtnDispTodos =
        Boton(this, QStringLiteral("BtnDispTodos"), QStringLiteral("Disponer Todos"), 265, 152, 100);
    BtnSelAlgunos->OnClick = [this](TComponent*) { SeleccionarAlgunos(); };
    BtnSelTodos->OnClick = [this](TComponent*) { SeleccionarTodos(); };
    BtnDispAlgunos->OnClick = [this](TComponent*) { DisponerAlgunos(); };
    BtnDispTodos->OnClick = [this](TComponent*) { DisponerTodos(); };

    Etiqueta(this, QStringLiteral("LblNombre"), QStringLiteral("Nombre:"), 10, 240);
    EdtNomRepo = Edicion(this, QStringLiteral("EdtNomRepo"), 110, 236, 510);
    Etiqueta(this, QStringLiteral("LblDatos"), QStringLiteral("Archivo de Datos:"), 10, 272);
    LblDireDatos = Etiqueta(this, QStringLiteral("LblDireDatos"), QString(), 110, 272);
    EdtFileDatos = Edicion(this, QStringLiteral("EdtFileDatos"), 110, 290, 480);
    SBFileData = Boton(this, QStringLiteral("SBFileData"), QStringLiteral("..."), 594, 290, 26);
    Etiqueta(this, QStringLiteral("LblPlantilla"), QStringLiteral("Plantilla Word:"), 10, 326);
    LblDirePlantilla = Etiqueta(this, QStringLiteral("LblDirePlantilla"), QString(), 110, 326);
    EdtFilePlantilla = Edicion(this, QStringLiteral("EdtFilePlantilla"), 110, 344, 480);
    SBFilePlantilla = Boton(this, QStringLiteral("SBFilePlantilla"), QStringLiteral("..."), 594, 344, 26);
    SBFileData->OnClick = [this](TComponent*) { ElegirCarpeta(LblDireDatos); };
    SBFilePlantilla->OnClick = [this](TComponent*) { ElegirCarpeta(LblDirePlantilla); };

    BitBtn5 = Boton(this, QStringLiteral("BitBtn5"), QStringLiteral("&Generar"), 10, 420);
    BitBtnCrearP = Boton(this, QStringLiteral("BitBtnCrearP"), QStringLiteral("&Plantilla"), 130, 420);
    BitBtnGuardar = Boton(this, QStringLiteral("BitBtnGuardar"), QStringLiteral("&Guardar"), 250, 420);
    BtnSalir = Boton(this, QStringLiteral("BtnSalir"), QStringLiteral("&Salir"), 510, 420);
    BtnCamposCalculados = Boton(this, QStringLiteral("BtnCamposCalculados"),
                                QStringLiteral("Campos Calculados"), 370, 420, 130);
    BtnCamposCalculados->SetVisible(false);
    // There is nothing to merge or store until Generar has run, so these two buttons start
    // disabled; Generar enables them and a successful store disables them again.
    BitBtnCrearP->SetEnabled(false);
    BitBtnGuardar->SetEnabled(false);
    BitBtn5->OnClick = [this](TComponent*) { Generar(); };
    BitBtnCrearP->OnClick = [this](TComponent*) { Plantilla(); };
    BitBtnGuardar->OnClick = [this](TComponent*) { GuardarReporte(); };
    BtnSalir->SetModalResult(mrCancel);

    // The command is bound to one program through FORCWOR, which GuardarReporte fills in before it
    // reopens the dataset. DoShow reads the stored numbers only if the dataset is already open.
    CdsCWord = new SClientDataSet(this);
    CdsCWord->SetName(QStringLiteral("CdsCWord"));
    CdsCWord->SetProviderName(QStringLiteral("DtsPCWord"));
    CdsCWord->SetCommandText(QStringLiteral("SELECT * FROM GN_CWORD WHERE FOR_CWOR = :FORCWOR"));
    CdsCWord->SetRemoteServer(pServidor);
    // A scratch dataset with no command of its own yet; MaximoForma gives it one on each call.
    CdsTemporal = new SClientDataSet(this);
    CdsTemporal->SetName(QStringLiteral("CdsTemporal"));
    CdsTemporal->SetProviderName(QStringLiteral("DtsPTemporal"));
    CdsTemporal->SetRemoteServer(pServidor);
}

TFrmCrearWord::~TFrmCrearWord() = default;

// ---- the field lists ----

void TFrmCrearWord::CargarCampos()
{
    KLCDisp->Items()->Clear();
    KLCDisp->SetCodigos({});
    KLCSele->Items()->Clear();
    KLCSele->SetCodigos({});
    gStCodEmpl.clear();
    if (!gQrPrinc)
        return;
    QStringList codigos;
    for (int i = 0; i < gQrPrinc->FieldCount(); ++i) {
        TField* f = gQrPrinc->Fields().Fields(i);
        // The trimmed upper-case form is used for comparing only; the code list keeps FieldName as
        // the dataset spells it, so that later lookups use the original name.
        const QString name = f->FieldName().trimmed().toUpper();
        if (name == QLatin1String("CAS_CONT"))
            continue;
        // These four columns are offered only when gBoUsuaAudi is set; for other users the loop
        // moves on before they reach the list.
        const bool auditoria = name == QLatin1String("COD_EMPR") || name == QLatin1String("ACT_USUA") ||
                               name == QLatin1String("ACT_HORA") || name == QLatin1String("ACT_ESTA");
        if (auditoria && !gBoUsuaAudi)
            continue;
        if (name == QLatin1String("COD_EMPL"))
            gStCodEmpl = f->FieldName();
        if (name == QLatin1String("COD_EMPR"))
            gStCodEmpr = f->FieldName();
        // Caption and code are added in the same pass, and skipped fields add neither, so row i of
        // Items belongs to entry i of codigos.
        KLCDisp->Items()->Add(f->DisplayLabel());
        codigos.append(f->FieldName());
    }
    KLCDisp->SetCodigos(codigos);
}

// Appends the given rows of the available list to the chosen one, then deletes them from the
// available list. The rows must be valid and ascending. Both code lists are edited as copies and
// written back at the end, once the captions have been moved.
void TFrmCrearWord::MoverASeleccion(const QList<int>& rows)
{
    QStringList disp = KLCDisp->Codigos();
    QStringList sele = KLCSele->Codigos();
    // Copying is finished before anything is deleted, so every index in rows still points at its
    // original caption. Going forward also keeps the fields in list order, which becomes the
    // column order of the data file.
    for (int row : rows) {
        KLCSele->Items()->Add(KLCDisp->Items()->Strings(row));
        sele.append(disp.value(row));
    }
    // From the last row back, so the earlier indexes stay valid.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        KLCDisp->Items()->Delete(*it);
        // value() above returns an empty code when the code list is shorter than the captions; the
        // same case has to be skipped here because removeAt needs a valid index.
        if (*it < disp.size())
            disp.removeAt(*it);
    }
    KLCDisp->SetCodigos(disp);
    KLCSele->SetCodigos(sele);
}

// The reverse of MoverASeleccion, with one difference: rows whose code stands for a text are
// deleted from the chosen list but not added to the available one. Returned fields go to the end
// of the available list, not to their former place.
void TFrmCrearWord::QuitarDeSeleccion(QList<int> rows)
{
    QStringList disp = KLCDisp->Codigos();
    QStringList sele = KLCSele->Codigos();
    for (int row : rows) {
        const QString code = sele.value(row);
        // Codes that stand for texts of the merge, not fields, do not go back.
        if (code == QLatin1String("DtfNmbEmpleado") || code == QLatin1String("DtfApeEmpleado") ||
            code.startsWith(u'&'))
            continue;
        KLCDisp->Items()->Add(KLCSele->Items()->Strings(row));
        disp.append(code);
    }
    // Deletes all the given rows, including those the first loop passed over. With rows 1 and 3,
    // row 3 goes first and row 1 keeps its index; the other way round, the old row 3 would have
    // become row 2.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        KLCSele->Items()->Delete(*it);
        if (*it < sele.size())
            sele.removeAt(*it);
    }
    KLCDisp->SetCodigos(disp);
    KLCSele->SetCodigos(sele);
}

// Moves a single field by its row; an index outside the list is ignored instead of raising an
// error.
void TFrmCrearWord::SeleccionarCampo(qint16 pSmItem)
{
    if (pSmItem >= 0 && pSmItem < KLCDisp->Items()->Count())
        MoverASeleccion({pSmItem});
}

void TFrmCrearWord::DisponerCampo(qint16 pSmItem)
{
    if (pSmItem >= 0 && pSmItem < KLCSele->Items()->Count())
        QuitarDeSeleccion({pSmItem});
}

void TFrmCrearWord::SeleccionarAlgunos()
{
    MoverASeleccion(FilasElegidas(KLCDisp));
}

void TFrmCrearWord::SeleccionarTodos()
{
    MoverASeleccion(TodasLasFilas(KLCDisp));
}

void TFrmCrearWord::DisponerAlgunos()
{
    QuitarDeSeleccion(FilasElegidas(KLCSele));
}

void TFrmCrearWord::DisponerTodos()
{
    QuitarDeSeleccion(TodasLasFilas(KLCSele));
}

// Joins the codes with commas in column order. GuardarReporte stores this text in CAM_GENE, and
// GenerarListas splits a text of the same form back into codes and titles.
QString TFrmCrearWord::ListaCamposGenerados() const
{
    return KLCSele->Codigos().join(u',');
}

// Appends to both lists without clearing them, so the caller passes empty ones. The two results
// stay the same length, as GenerarArchivoPlano expects of its code and title lists. Without a
// dataset no name is found and nothing is added.
void TFrmCrearWord::GenerarListas(TStrings* pStlCodigos, TStrings* pStlTitulos, const QString& pStListaCampos)
{
    for (const QString& name : pStListaCampos.split(u',')) {
        TField* f = gQrPrinc ? gQrPrinc->FindField(name) : nullptr;
        // A name the master dataset lacks would leave the titles one short
        // and every later column under the wrong title.
        if (!f)
            continue;
        pStlCodigos->Add(name);
        pStlTitulos->Add(f->DisplayLabel());
    }
}

// ---- opening the form ----

void TFrmCrearWord::DoShow()
{
    LblDireDatos->SetCaption(QString());
    LblDirePlantilla->SetCaption(QString());
    gStDirectorio = CarpetaCombinacionWord();
    LblDireDatos->SetCaption(gStDirectorio);
    LblDirePlantilla->SetCaption(gStDirectorio);

    QList<int> usados;
    if (CdsCWord->Active()) {
        // A filter left on the dataset would hide stored definitions, and their numbers would then
        // look free.
        CdsCWord->SetFiltered(false);
        CdsCWord->SetFilter(QString());
        for (CdsCWord->First(); !CdsCWord->Eof(); CdsCWord->Next())
            usados.append(CdsCWord->FieldByName(QStringLiteral("RMT_CWOR"))->AsInteger());
        CdsCWord->First();
    }
    // Starts at the count plus one and climbs past numbers in use. With 1, 2 and 4 stored it
    // starts at 4, finds it taken and proposes 5. With 1 and 7 stored it proposes 3, while
    // MaximoForma would store the row as 8, so the proposal and the stored number can differ.
    int n = int(usados.size()) + 1;
    while (usados.contains(n))
        ++n;
    m_numeroDefecto = n;
    // Pads to two digits for the file names only: 3 gives 03 and 12 stays 12, while a three-digit
    // number is not cut. The visible name uses the plain number.
    const QString digitos = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    EdtNomRepo->SetText(QStringLiteral("Combinación Word ") + QString::number(n));
    EdtFileDatos->SetText(QStringLiteral("CW_Data") + digitos + u'_' + gStForma + QStringLiteral(".txt"));
    EdtFilePlantilla->SetText(QStringLiteral("CW_Plan") + digitos + u'_' + gStForma +
                              QStringLiteral(".docx"));
    TForm::DoShow();
}

// An enabled store button marks a merge that was generated but not stored. GuardarReporte disables
// it on success, so closing the form then leaves the files of a stored definition in place.
void TFrmCrearWord::DoClose(TCloseAction& action)
{
    if (BitBtnGuardar->Enabled() && !gStArchivoGenerado.isEmpty() && FileExists(gStArchivoGenerado))
        DeleteFile(gStArchivoGenerado);
    TForm::DoClose(action);
}

void TFrmCrearWord::ElegirCarpeta(TLabel* label)
{
    label->SetCaption(ElegirCarpetaWord(label->Caption()));
}

// ---- the data file ----

void TFrmCrearWord::Generar()
{
    TCursorEsperaWord espera;
    if (KLCSele->Items()->Count() == 0)
        throw Exception(QStringLiteral("No Ha Seleccionado ningun Campo."));
    if (!gQrPrinc || !gQrPrinc->Active())
        throw Exception(QStringLiteral("No Hay Datos Abiertos. Por Favor Abra el Query Haciendo QBE"));
    if (gQrPrinc->IsEmpty())
        throw Exception(QStringLiteral(
            "El Query QBE no Tiene Registros. Sin Registros Word no Permite Crear un Combinación."));
    // The label already ends with a path separator when it holds a folder, so no separator is
    // added here.
    const QString archivo = LblDireDatos->Caption() + EdtFileDatos->Text();
    if (archivo.trimmed().isEmpty())
        throw Exception(QStringLiteral("No Hay Definido Archivo de Datos."));
    // The codes are a QStringList while GenerarArchivoPlano takes TStrings, hence the copy. The
    // titles are passed straight from the list's Items.
    TStringList codigos;
    codigos.Assign(KLCSele->Codigos());
    GenerarArchivoPlano(archivo, &codigos, KLCSele->Items());
    gBoGeneroReporte = true;
    BitBtnCrearP->SetEnabled(true);
    BitBtnGuardar->SetEnabled(true);
}

// Reads all rows into memory first and opens the file for writing only afterwards, so an error
// while reading leaves an existing file as it was. The title count drives both lists, so
// pStlCodigos needs at least as many entries as pStlTitulos.
void TFrmCrearWord::GenerarArchivoPlano(const QString& pStArchivo, const TStrings* pStlCodigos,
                                        const TStrings* pStlTitulos)
{
    if (!gQrPrinc)
        throw Exception(QStringLiteral("No Ha Sido Asignado SQL Interno."));
    TDataSet& ds = *gQrPrinc;
    QStringList lineas;
    // Keeps bound controls from following the cursor through every row. Each way out of this
    // method has to call EnableControls once: the early return, the catch block and the normal
    // end.
    ds.DisableControls();
    try {
        if (FileExists(pStArchivo)) {
            if (Application->MessageBox(kPreguntaSobreescribir, Application->Title(),
                                        MB_YESNO | MB_ICONQUESTION) != IDYES) {
                ds.EnableControls();
                return;
            }
            // A trial open for reading, so that an inaccessible file is reported before the rows
            // are read. The QFile closes itself at the end of this block, before the file is
            // rewritten.
            QFile prueba(IsWindowsPath(pStArchivo) ? MapWindowsPath(pStArchivo) : pStArchivo);
            if (!prueba.open(QIODevice::ReadOnly))
                throw Exception(
                    QStringLiteral("Error Creando el Archivo de Datos. Verifique que el Directorio "
                                   "Exista y que el Nombre del Archivo este Correcto.") +
                    QStringLiteral("\r\r") + prueba.errorString());
        }
        // Each title is followed by a tab, the last one too, just as in the data rows. Two fields
        // Nombre and Ciudad give Nombre, tab, Ciudad, tab, so header and rows have the same number
        // of columns.
        QString titulos;
        for (int i = 0; i < pStlTitulos->Count(); ++i)
            titulos += TextoArchivoPlano(pStlTitulos->Strings(i)) + u'\t';
        lineas.append(titulos);

        // The fields are looked up once here instead of by name for every row and column.
        QList<TField*> campos;
        for (int i = 0; i < pStlTitulos->Count(); ++i)
            campos.append(ds.FieldByName(pStlCodigos->Strings(i)));

        // The window is freed on both paths, after the loop and in the catch block, which then
        // passes the exception on to the outer one.
        TFrmInfoP50* progreso = new TFrmInfoP50(this);
        try {
            // The window is pumped and redrawn a few times a second, not
            // once a row.
            progreso->SetIntervaloRefresco(gInRefrescoProgreso);
            progreso->Inicializar(ds.RecordCount(), true);
            ds.First();
            // When the user stops the process the loop ends normally, so the rows read so far are
            // still written to the file.
            while (!ds.Eof() && progreso->ContinuarProceso()) {
                progreso->NombreItemActual(QStringLiteral("Generando Registros..."));
                progreso->MensajeDelProceso(QStringLiteral("Combinación con Word"));
                QString linea;
                for (TField* f : campos)
                    linea += TextoArchivoPlano(f->AsString()) + u'\t';
                lineas.append(linea);
                ds.Next();
                progreso->ItemActualTerminado();
            }
            progreso->Finalizar();
        } catch (...) {
            progreso->Free();
            throw;
        }
        progreso->Free();
        // The loop leaves the dataset at its end; this puts it back on the first row before the
        // controls are enabled again.
        ds.First();
    } catch (...) {
        ds.EnableControls();
        throw;
    }
    ds.EnableControls();

    TTextFile archivo;
    archivo.AssignFile(pStArchivo);
    archivo.Rewrite();
    // One write for the whole file: a system call a line is most of the cost
    // of a large file.
    QString texto;
    for (const QString& linea : std::as_const(lineas))
        texto += linea + QStringLiteral("\r\n");
    archivo.Write(texto);
    archivo.CloseFile();
}

// ---- the template and Word ----

void TFrmCrearWord::AbrirAplicacionWord(const QString& pStArchivoPlantilla)
{
    if (!FileExists(pStArchivoPlantilla))
        CrearPlantillaWord(pStArchivoPlantilla);
    int resultado;
    {
        // The inner block restores the cursor before the error box can appear. The quotes keep a
        // path with blanks together as one argument, and the default folder name does contain
        // blanks.
        TCursorEsperaWord espera;
        resultado = ShellExecute(QStringLiteral("open"), QStringLiteral("winword.exe"),
                                 u'"' + pStArchivoPlantilla + u'"', QString(), SW_SHOWNORMAL);
    }
    if (resultado == ERROR_FILE_NOT_FOUND)
        MessageDlg(QStringLiteral(
                       "No Fue Posible Abrir la Aplicación Word\nPosiblemente No se encuentra instalado."),
                   mtError, {mbOK}, 0);
}

// A blank template name does nothing, since the folder alone would otherwise be passed on as the
// file to open.
void TFrmCrearWord::Plantilla()
{
    if (EdtFilePlantilla->Text().trimmed().isEmpty())
        return;
    AbrirAplicacionWord((LblDirePlantilla->Caption() + EdtFilePlantilla->Text()).trimmed());
}

// ---- storing ----

int TFrmCrearWord::MaximoForma(const QString& pStForma)
{
    CdsTemporal->Close();
    CdsTemporal->SetCommandText(
        QStringLiteral(" SELECT MAX(RMT_CWOR) AS MAXIMO  FROM GN_CWORD  WHERE FOR_CWOR = :FORCWOR "));
    CdsTemporal->Params().ParamByName(QStringLiteral("FORCWOR"))->SetAsString(pStForma);
    CdsTemporal->Open();
    const QVariant maximo = CdsTemporal->FieldByName(QStringLiteral("MAXIMO"))->Value();
    CdsTemporal->Close();
    return VarIsEmptyOrNull(maximo) ? 1 : VarToInt(maximo) + 1;
}

// Stores the merge as a new row, after a confirmation and with every check made before the dataset
// is touched. Both paths are saved in full, folder included.
void TFrmCrearWord::GuardarReporte()
{
    if (MessageDlg(QStringLiteral("Desea Guardar Esta Definición de Combinación con Word?"), mtConfirmation,
                   mbYesNo, 0) != mrYes)
        return;
    const QString datos = (LblDireDatos->Caption() + EdtFileDatos->Text()).trimmed();
    const QString plantilla = (LblDirePlantilla->Caption() + EdtFilePlantilla->Text()).trimmed();
    if (!FileExists(datos))
        throw Exception(QStringLiteral("Archivo de Datos no Existe o no ha sido Generado."));
    if (!FileExists(plantilla))
        throw Exception(QStringLiteral("Archivo de Plantilla de Word no Existe o no ha sido Creado."));
    const QString campos = ListaCamposGenerados();
    // The column keeps 255 characters; a longer list would lose fields.
    if (campos.size() > kLongitudCamGene)
        throw Exception(
            QStringLiteral("La lista de campos seleccionados tiene %1 caracteres y la definición admite "
                           "%2. Seleccione menos campos.")
                .arg(campos.size())
                .arg(kLongitudCamGene));
    try {
        // Reopened for gStNombProg so that the new row joins the definitions of this program; the
        // parameter has to be set while the dataset is closed.
        CdsCWord->Close();
        CdsCWord->Params().ParamByName(QStringLiteral("FORCWOR"))->SetAsString(gStNombProg);
        CdsCWord->Open();
        const QVariant ahora =
            CdsCWord->RemoteServer()->AppServer()->Call(QStringLiteral("BuscarFechaServidor"));
        const int numero = MaximoForma(gStNombProg);
        CdsCWord->Append();
        CdsCWord->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("A"));
        CdsCWord->FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(gStCodiUsua);
        CdsCWord->FieldByName(QStringLiteral("ACT_HORA"))->SetAsDateTime(VarToDateTime(ahora));
        CdsCWord->FieldByName(QStringLiteral("FOR_CWOR"))->SetAsString(gStNombProg);
        CdsCWord->FieldByName(QStringLiteral("RMT_CWOR"))->SetAsInteger(numero);
        CdsCWord->FieldByName(QStringLiteral("NOM_CWOR"))->SetAsString(EdtNomRepo->Text().trimmed());
        CdsCWord->FieldByName(QStringLiteral("RUT_PLAN"))->SetAsString(plantilla);
        CdsCWord->FieldByName(QStringLiteral("RUT_DATA"))->SetAsString(datos);
        CdsCWord->FieldByName(QStringLiteral("CAM_GENE"))->SetAsString(campos);
        CdsCWord->Post();
        gBoCreoReporte = true;
        // Clears captions and codes together. With the store button disabled the same definition
        // cannot be stored twice by a second click.
        KLCSele->Items()->Clear();
        KLCSele->SetCodigos({});
        BitBtnCrearP->SetEnabled(false);
        BitBtnGuardar->SetEnabled(false);
    } catch (const Exception& e) {
        gBoCreoReporte = false;
        // Drops the half-filled row so the dataset does not stay in insert mode. The error may
        // also come before Append, or with the dataset closed, and then there is nothing to
        // cancel.
        if (CdsCWord->Active() && CdsCWord->State() == dsInsert)
            CdsCWord->Cancel();
        RaiseWithMessage(
            e, QStringLiteral("Ocurrió un error al momento de guardar la plantilla: ") + e.Message());
    }
}

// ---- calculated fields ----

bool TFrmCrearWord::ValidarCamposCalculados()
{
    if (!gQrPrinc)
        return false;
    QStringList nombres;
    gQrPrinc->GetFieldNames(nombres);
    const QString lista = nombres.join(u',');
    for (const TCamposCalculados& c : std::as_const(FieldCalc)) {
        // all_of is true for an empty range, so an entry that requires no fields would otherwise
        // decide the answer by itself.
        if (c.ValidateFiels.isEmpty())
            continue;
        const bool todos =
            std::all_of(c.ValidateFiels.cbegin(), c.ValidateFiels.cend(),
                        [&](const QString& n) { return lista.contains(n, Qt::CaseInsensitive); });
        if (todos)
            return true;
    }
    return false;
}

// Reads one field from the first row of CdsTemporal. The command it runs is the one the dataset
// already holds, so it has to be set before the call. An index outside FieldCalc and a null value
// both give an empty text.
QString TFrmCrearWord::BuscarDatosCampoCalculado(qint16 pSmIndex)
{
    if (pSmIndex < 0 || pSmIndex >= FieldCalc.size())
        return QString();
    CdsTemporal->Close();
    CdsTemporal->Open();
    TField* f = CdsTemporal->FieldByName(FieldCalc[pSmIndex].FieldName);
    return f->IsNull() ? QString() : f->AsString();
}
