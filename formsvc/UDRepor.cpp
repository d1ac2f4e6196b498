/*
 * Lets the user compose a FastReport report from the fields of a dataset, preview it, edit it in
 * the designer and store it as a row of GN_DREPO. IniciarReporteDinamico comes first, as it
 * supplies server, company, program and dataset; CargarCampos then fills the lists using the audit
 * flag set there. Generar copies the fixed layout m_base into m_design and adds one column per
 * chosen field. Preview, designer and storing all work on m_design, and AbrirReporteDinamico loads
 * a stored layout into that same object.
 */
#include "formsvc/UDRepor.h"

#include <QApplication>
#include <QBuffer>
#include <QListWidget>

#include "controls/UVtFrxDBComponents.h"
#include "data/USClientDataSet.h"
#include "data/ZsLsCod.h"
#include "formsvc/MontoEscrito.h"
#include "platform/appserver/MConnect.h"
#include "platform/core/Exceptions.h"
#include "platform/db/DB.h"
#include "platform/db/Params.h"
#include "platform/office/frxClass.h"
#include "platform/office/frxDesign.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/StdCtrls.h"

namespace {

const QString kTemporal = QStringLiteral("DtsPTemporal");
const QString kEmpresa = QStringLiteral("DtsGnEmpre");
const QString kRutaPlantilla = QStringLiteral("PLANTILLA DINAMICA FASTREPORTS");
const QString kSinCampos = QStringLiteral("No Ha Seleccionado ningún Campo.");
// The limit is spelled out in this text, so it has to change together with kMaximo.
const QString kMaximoCampos = QStringLiteral(
    "Para un correcto diseño automático del reporte, solo se permite seleccionar un máximo de 13 campos. "
    "Durante el diseño del mismo podrá modificar la presentación y cantidad de campos.");
const QString kNombreInvalido = QStringLiteral("Nuevo Nombre del Reporte Inválido.");
// Both sides are upper-cased, here and in the MAX query, so the program name matches whatever its
// case.
const QString kSQLDRepo = QStringLiteral(
    " SELECT ACT_USUA, ACT_HORA, ACT_ESTA,  FOR_DREP, RMT_DREP, NOM_DREP,  RUT_DREP, REP_PLAN  FROM GN_DREPO "
    " "
    "WHERE UPPER (FOR_DREP) = UPPER (:FORDREP) ");
const QString kSQLMaximo =
    QStringLiteral("SELECT MAX(RMT_DREP) AS MAXIMO FROM GN_DREPO WHERE UPPER(FOR_DREP) = UPPER(:FORDREP) ");
const QString kSQLEmpresa = QStringLiteral(
    " SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR  FROM GN_EMPRE  WHERE (COD_EMPR = "
    ":PSM_COD_EMPR)");
// Takes no parameter; AbrirEmpresa uses it when the company number is 0 and selects the company
// marked as default.
const QString kSQLEmpresaDefecto = QStringLiteral(
    " SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR  FROM GN_EMPRE  WHERE "
    "(EMP_DEFA='S')");

constexpr int kMaximo = 13;
// From this many columns the page is turned to landscape: 9 fields print upright, 10 to 13
// sideways.
constexpr int kHorizontalDesde = 10;
// One height shared by the header band, the data band and the memos inside them.
constexpr double kAltoMemo = 15.12;

// Fields that only an auditor gets to choose.
bool CampoDeAuditoria(const QString& name)
{
    return name == QLatin1String("COD_EMPR") || name == QLatin1String("ACT_USUA") ||
           name == QLatin1String("ACT_HORA") || name == QLatin1String("ACT_ESTA");
}

// Items taken out of the chosen list that never go back to the available one.
bool SeDescarta(const QString& code)
{
    return code == QLatin1String("DtfNmbEmpleado") || code == QLatin1String("DtfApeEmpleado");
}

// Holds the wait cursor for a scope. It remembers whether it set one, so the destructor undoes
// only what the constructor did.
class TCursorEspera {
public:
    TCursorEspera()
    {
        // The comma joins both actions under the one condition, so m_puesto becomes true only when
        // the cursor was really set.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            QApplication::setOverrideCursor(Qt::WaitCursor), m_puesto = true;
    }
    ~TCursorEspera()
    {
        if (m_puesto)
            QApplication::restoreOverrideCursor();
    }
    TCursorEspera(const TCursorEspera&) = delete;
    TCursorEspera& operator=(const TCursorEspera&) = delete;

private:
    bool m_puesto = false;
};

// The form is both owner and parent of the button. The height is the same for all of them; only
// the width varies.
TButton* BotonRepor(TForm* form, const QString& name, const QString& caption, int left, int top, int width = 110)
{
    auto* b = new TButton(form);
    b->SetName(name);
    b->SetParent(form);
    b->SetCaption(caption);
    b->SetBounds(left, top, width, 26);
    return b;
}

}  // namespace

namespace drepo {

// Reopens the company dataset that feeds the letterhead. The command is chosen before the
// parameter is set, because only the first statement has PSM_COD_EMPR.
void AbrirEmpresa(SClientDataSet* cds, qint16 empresa)
{
    cds->Close();
    if (empresa != 0) {
        cds->SetCommandText(kSQLEmpresa);
        cds->Params().ParamByName(QStringLiteral("PSM_COD_EMPR"))->SetAsSmallInt(empresa);
    } else {
        cds->SetCommandText(kSQLEmpresaDefecto);
    }
    cds->Open();
}

// Stamps rows with the application server's clock instead of the workstation's. GuardarReporte
// calls it inside its try block, so the missing-connection error reaches the user with that
// method's prefix.
QVariant FechaServidor(TCustomRemoteServer* server)
{
    if (!server)
        throw Exception(QStringLiteral("No hay conexión con el servidor de aplicaciones."));
    return server->GetServer()->Call(QStringLiteral("BuscarFechaServidor"));
}

// Finds a name that no other component of the same owner has, so several of these forms can exist
// side by side: FrmUDRepor, then FrmUDRepor_1, then FrmUDRepor_2. Without an owner the plain name
// is taken.
void NombrarForma(TForm* form, const QString& name)
{
    TComponent* owner = form->Owner();
    QString candidate = name;
    for (int n = 1; owner && owner->FindComponent(candidate); ++n)
        candidate = name + QStringLiteral("_%1").arg(n);
    form->SetName(candidate);
}

// Declares ValorEscrito to the report script, with the category and description given for it. This
// is the declaration only; the call itself is answered by frxRptDesignUserFunction through
// OnUserFunction. Applied to both the base layout and the working design.
void PrepararReporte(TfrxReport* report)
{
    report->SetScriptLanguage(QStringLiteral("PascalScript"));
    report->AddFunction(QStringLiteral("Function ValorEscrito(pExValor:Extended):string;"),
                        QStringLiteral("Funciones Ostrak"),
                        QStringLiteral("Convierte un valor numérico a Letras"));
}

}  // namespace drepo

TFrmUDRepor::TFrmUDRepor(TComponent* AOwner) : TForm(AOwner)
{
    Construir();
}

TFrmUDRepor::~TFrmUDRepor() = default;

// Creates the controls, the datasets and both report objects. Nothing is opened here, because the
// server and the data come later with IniciarReporteDinamico.
void TFrmUDRepor::Construir()
{
    drepo::NombrarForma(this, QStringLiteral("FrmUDRepor"));
    SetCaption(QStringLiteral("Reportes Dinámicos"));
    SetBounds(0, 0, 620, 420);

    m_disp = new TZsListCodigo(this);
    m_disp->SetName(QStringLiteral("KLCDisp"));
    m_disp->SetParent(this);
    m_disp->SetBounds(8, 8, 230, 300);
    m_sele = new TZsListCodigo(this);
    m_sele->SetName(QStringLiteral("KLCSele"));
    m_sele->SetParent(this);
    m_sele->SetBounds(372, 8, 230, 300);
    for (TZsListCodigo* l : {m_disp, m_sele})
        l->List()->setSelectionMode(QAbstractItemView::ExtendedSelection);

    m_selAlgunos =
        BotonRepor(this, QStringLiteral("BtnSelAlgunos"), QStringLiteral("Seleccionar Algunos"), 248, 40);
    m_selTodos = BotonRepor(this, QStringLiteral("BtnSelTodos"), QStringLiteral("Seleccionar Todos"), 248, 72);
    m_disAlgunos = BotonRepor(this, QStringLiteral("BtnDisAlgunos"), QStringLiteral("Disponer Algunos"), 248, 120);
    m_disTodos = BotonRepor(this, QStringLiteral("BtnDisTodos"), QStringLiteral("Disponer Todos"), 248, 152);

    m_lblNombre = new TLabel(this);
    m_lblNombre->SetName(QStringLiteral("LblNomRepo"));
    m_lblNombre->SetParent(this);
    m_lblNombre->SetCaption(QStringLiteral("Nombre del Reporte"));
    m_lblNombre->SetBounds(8, 318, 120, 20);
    m_nombre = new TEdit(this);
    m_nombre->SetName(QStringLiteral("EdtNomRepo"));
    m_nombre->SetParent(this);
    m_nombre->SetBounds(130, 316, 472, 24);

    m_generar = BotonRepor(this, QStringLiteral("BtnGenerar"), QStringLiteral("&Generar"), 8, 380, 100);
    m_preview = BotonRepor(this, QStringLiteral("BtnPreview"), QStringLiteral("&Preview"), 128, 380, 100);
    m_diseno = BotonRepor(this, QStringLiteral("BtnDiseno"), QStringLiteral("&Diseño"), 248, 380, 100);
    m_guardar = BotonRepor(this, QStringLiteral("BtnGuardar"), QStringLiteral("&Guardar"), 368, 380, 100);
    m_salir = BotonRepor(this, QStringLiteral("BtnSalir"), QStringLiteral("&Salir"), 502, 380, 100);
    m_salir->SetModalResult(mrCancel);
    // Has to follow the creation of the three buttons it switches, since it uses their pointers
    // directly.
    HabilitarReporte(false);

    m_selAlgunos->OnClick = [this](TComponent*) { MoverSeleccionados(true); };
    m_selTodos->OnClick = [this](TComponent*) { MoverTodos(true); };
    m_disAlgunos->OnClick = [this](TComponent*) { MoverSeleccionados(false); };
    m_disTodos->OnClick = [this](TComponent*) { MoverTodos(false); };
    // The list serves as the connection's context object, so the connection ends with the list.
    // SafeCall is there because Qt does not support an exception leaving a slot.
    QObject::connect(m_disp->List(), &QListWidget::itemDoubleClicked, m_disp,
                     [this] { SafeCall([this] { MoverSeleccionados(true); }, m_disp); });
    QObject::connect(m_sele->List(), &QListWidget::itemDoubleClicked, m_sele,
                     [this] { SafeCall([this] { MoverSeleccionados(false); }, m_sele); });
    m_generar->OnClick = [this](TComponent*) { Generar(); };
    m_preview->OnClick = [this](TComponent*) { Preview(); };
    m_diseno->OnClick = [this](TComponent*) { Disenar(); };
    m_guardar->OnClick = [this](TComponent*) { Guardar(); };

    m_qrDRepo = new SClientDataSet(this);
    m_qrDRepo->SetName(QStringLiteral("QrDRepo"));
    m_qrDRepo->SetProviderName(kTemporal);
    m_qrDRepo->SetCommandText(kSQLDRepo);
    // A row the server refuses is a failed store, not a dialog to skip.
    m_qrDRepo->OnReconcileError = [this](TClientDataSet* DataSet, EReconcileError& E, TUpdateKind UpdateKind,
                                         TReconcileAction& Action) {
        m_qrDRepo->OstrakReconcileError(DataSet, E, UpdateKind, Action);
    };
    // A separate dataset for the MAX query, so that computing the next number does not disturb the
    // rows open in m_qrDRepo.
    m_qrTemporal = new SClientDataSet(this);
    m_qrTemporal->SetName(QStringLiteral("QrTemporal"));
    m_qrTemporal->SetProviderName(kTemporal);
    m_cdsGnEmpre = new SClientDataSet(this);
    m_cdsGnEmpre->SetName(QStringLiteral("CdsGnEmpre"));
    m_cdsGnEmpre->SetProviderName(kEmpresa);

    // These two wrap ordinary datasets for the report engine. The user name QryGnEmpre is what the
    // letterhead's expressions refer to, so it has to match the texts in ConstruirPlantilla.
    m_qryGnEmpre = new TfrxDBDataset(this);
    m_qryGnEmpre->SetName(QStringLiteral("QryGnEmpre"));
    m_qryGnEmpre->SetUserName(QStringLiteral("QryGnEmpre"));
    m_qryGnEmpre->SetDataSet(m_cdsGnEmpre);
    m_qryDatos = new TfrxDBDataset(this);
    m_qryDatos->SetName(QStringLiteral("QryDatos"));
    m_qryDatos->SetUserName(QStringLiteral("QryDatos"));

    m_vtComponents = new TVtFrxDBComponents(this);
    m_vtComponents->SetName(QStringLiteral("VtFrxDBComponents1"));

    ConstruirPlantilla();
    m_design = new TfrxReport(this);
    m_design->SetName(QStringLiteral("frxRptDesign"));
    drepo::PrepararReporte(m_design);
    // The report asks the form for its variables and functions while it is being prepared, so
    // values such as the title are current at each run and not fixed in the layout.
    m_design->OnGetValue = [this](const QString& name, QVariant& value) {
        frxRptDesignGetValue(name, value);
    };
    m_design->OnUserFunction = [this](const QString& name, const QVariantList& params) {
        return frxRptDesignUserFunction(name, params);
    };

    OnShow = [this](TComponent*) { FormShow(); };
}

// The starting layout: the company's letterhead and the report's title over
// an empty column header and data band.
void TFrmUDRepor::ConstruirPlantilla()
{
    m_base = new TfrxReport(this);
    m_base->SetName(QStringLiteral("frxRptBase"));
    drepo::PrepararReporte(m_base);
    TfrxVariables& v = m_base->Variables();
    // The leading blank is how FastReport marks a category, and AddVariable has to repeat the name
    // with that blank. The variables are declared empty so that they are known to the design.
    v.AddCategory(QStringLiteral(" Globales"));
    v.AddVariable(QStringLiteral(" Globales"), QStringLiteral("gStCodUsua"), QString());
    v.AddVariable(QStringLiteral(" Globales"), QStringLiteral("gStDateFormat"), QString());
    v.AddVariable(QStringLiteral(" Globales"), QStringLiteral("gStNomProg"), QString());
    v.AddCategory(QStringLiteral(" Reporte"));
    v.AddVariable(QStringLiteral(" Reporte"), QStringLiteral("gSmCodEmpr"), QString());
    v.AddVariable(QStringLiteral(" Reporte"), QStringLiteral("gStTitulo"), QString());
    v.AddVariable(QStringLiteral(" Reporte"), QStringLiteral("gStDefinicion"), QString());

    auto* page = new TfrxReportPage(m_base);
    page->SetName(QStringLiteral("Page1"));
    // Printable width in report units: the paper less both margins, converted from millimetres.
    const double ancho = (page->PaperWidth() - page->LeftMargin() - page->RightMargin()) * fr1mm;

    // The letterhead, once on the first page: the company's logo (BMP_REPO)
    // at the left, its name, tax number and the report's title centred.
    auto* titulo = new TfrxReportTitle(page);
    titulo->SetName(QStringLiteral("Titulo1"));
    titulo->SetBounds(0, 0, ancho, 64);
    auto* logo = new TfrxPictureView(titulo);
    logo->SetName(QStringLiteral("PictureLogo"));
    logo->SetBounds(0, 0, 120, 60);
    logo->SetDataSetName(QStringLiteral("QryGnEmpre"));
    logo->SetDataField(QStringLiteral("BMP_REPO"));
    struct Linea {
        const char* name;
        const char* text;
        double top;
        double height;
        double size;
        bool bold;
    };
    // The bracketed parts are expressions the report evaluates when it runs. The company fields
    // come from the QryGnEmpre dataset, while gStTitulo is answered by frxRptDesignGetValue.
    const Linea lineas[] = {
        {"MemoEmpresa", "[QryGnEmpre.\"NOM_EMPR\"]", 0, 22, 12, true},
        {"MemoNit", "NIT: [QryGnEmpre.\"NIT_EMPR\"]", 24, 16, 8, false},
        {"MemoTitulo", "[gStTitulo]", 42, 18, 10, true},
    };
    for (const Linea& l : lineas) {
        auto* m = new TfrxMemoView(titulo);
        m->SetName(QString::fromLatin1(l.name));
        // The logo takes up the first 120 units and the texts start at 124. Taking 248, twice 124,
        // off the width leaves the same space on the right, so they are centred on the page: a
        // width of 718 gives memos of 470.
        m->SetBounds(124, l.top, ancho - 248, l.height);
        m->SetText(QString::fromUtf8(l.text));
        m->SetFontName(QStringLiteral("Arial"));
        m->SetFontSize(l.size);
        m->SetFontStyle(l.bold ? int(fsBold) : 0);
        m->SetHAlign(TfrxHAlign::haCenter);
    }

    auto* header = new TfrxHeader(page);
    header->SetName(QStringLiteral("Header1"));
    header->SetBounds(0, 72, ancho, kAltoMemo);
    auto* master = new TfrxMasterData(page);
    master->SetName(QStringLiteral("MasterData1"));
    master->SetBounds(0, 100, ancho, kAltoMemo);
}

// Has to run before the form is shown and before a stored report is opened, since both query by
// gStNombProg through the server set here. Calling it again rebinds the form and resets the two
// result flags.
void TFrmUDRepor::IniciarReporteDinamico(TCustomRemoteServer* pDCServidor, qint16 pSmCodiEmpr,
                                         const QString& pStNombProg, const QString& pStCodiUsua,
                                         const QString& pNombreForma, const QString& pStTituloForma,
                                         bool pBoUsuaAudi, TDataSet* pQr)
{
    m_server = pDCServidor;
    m_qrDRepo->SetRemoteServer(pDCServidor);
    m_qrTemporal->SetRemoteServer(pDCServidor);
    m_cdsGnEmpre->SetRemoteServer(pDCServidor);
    m_vtComponents->SetDefaultDatabase(pDCServidor);
    // The columns of the report read from this dataset, the one passed in by the caller.
    m_qryDatos->SetDataSet(pQr);

    gSmCodiEmpr = pSmCodiEmpr;
    gStNombProg = pStNombProg;
    gStCodiUsua = pStCodiUsua;
    gStForma = pNombreForma;
    gStTituloForma = pStTituloForma;
    gBoUsuaAudi = pBoUsuaAudi;
    gBoCreoReporte = false;
    gBoGeneroReporte = false;

    // Needs the remote server assigned above and the company number just stored.
    drepo::AbrirEmpresa(m_cdsGnEmpre, gSmCodiEmpr);
    SetCaption(QStringLiteral("Ostrak - ") + gStTituloForma);
}

// Offers the visible fields of the dataset in their own order, and empties both lists first, so an
// earlier choice is lost. A null dataset leaves them empty. The audit columns depend on
// gBoUsuaAudi, so IniciarReporteDinamico has to come before.
void TFrmUDRepor::CargarCampos(TDataSet* pDataset)
{
    m_disp->Items()->Clear();
    m_disp->SetCodigos({});
    m_sele->Items()->Clear();
    m_sele->SetCodigos({});
    if (!pDataset)
        return;
    QStringList codigos;
    for (int i = 0; i < pDataset->FieldCount(); ++i) {
        TField* f = pDataset->Fields()[i];
        const QString name = f->FieldName().trimmed().toUpper();
        if (!f->Visible() || name == QLatin1String("CAS_CONT"))
            continue;
        if (CampoDeAuditoria(name) && !gBoUsuaAudi)
            continue;
        // Caption and code are added together, which keeps row i of the list and entry i of the
        // codes on the same field.
        m_disp->Items()->Add(f->DisplayLabel());
        codigos << f->FieldName();
    }
    m_disp->SetCodigos(codigos);
}

// Moves one field to the end of the chosen list, whose order becomes the column order of the
// report. Captions and codes are two parallel lists, so each step is done to both. An index
// outside the list is ignored.
void TFrmUDRepor::SeleccionarCampo(qint16 pSmItem)
{
    QStringList desde = m_disp->Codigos();
    if (pSmItem < 0 || pSmItem >= m_disp->Items()->Count())
        return;
    const QString texto = m_disp->Items()->Strings(pSmItem);
    const QString codigo = desde.value(pSmItem);
    m_sele->Items()->Add(texto);
    QStringList hacia = m_sele->Codigos();
    hacia << codigo;
    m_sele->SetCodigos(hacia);
    m_disp->Items()->Delete(pSmItem);
    // If the code list is shorter than the captions, value() has already supplied an empty code
    // and there is nothing to remove; removeAt would need a valid index.
    if (pSmItem < desde.size())
        desde.removeAt(pSmItem);
    m_disp->SetCodigos(desde);
}

// Takes one field out of the chosen list. It goes back to the end of the available list, except
// for the codes SeDescarta names, which are just deleted.
void TFrmUDRepor::DisponerCampo(qint16 pSmItem)
{
    QStringList desde = m_sele->Codigos();
    if (pSmItem < 0 || pSmItem >= m_sele->Items()->Count())
        return;
    const QString texto = m_sele->Items()->Strings(pSmItem);
    const QString codigo = desde.value(pSmItem);
    if (!SeDescarta(codigo)) {
        m_disp->Items()->Add(texto);
        QStringList hacia = m_disp->Codigos();
        hacia << codigo;
        m_disp->SetCodigos(hacia);
    }
    m_sele->Items()->Delete(pSmItem);
    if (pSmItem < desde.size())
        desde.removeAt(pSmItem);
    m_sele->SetCodigos(desde);
}

// Notes the selected rows before moving any, because each move deletes a row and changes the
// indexes. Rows 1, 3 and 4 are therefore moved with the indexes 1, 2 and 2.
void TFrmUDRepor::MoverSeleccionados(bool seleccionar)
{
    TZsListCodigo* lista = seleccionar ? m_disp : m_sele;
    QList<int> elegidos;
    for (int i = 0; i < lista->List()->count(); ++i)
        if (lista->List()->item(i)->isSelected())
            elegidos << i;
    // In list order, so the moved items keep it; each move shifts the
    // later items up by one.
    if (seleccionar) {
        for (int n = 0; n < elegidos.size(); ++n)
            SeleccionarCampo(qint16(elegidos[n] - n));
    } else {
        for (int n = 0; n < elegidos.size(); ++n)
            DisponerCampo(qint16(elegidos[n] - n));
    }
}

// Moving row 0 again and again keeps the list order. Each call deletes its row, even for a
// discarded code, so the loop reaches an empty list.
void TFrmUDRepor::MoverTodos(bool seleccionar)
{
    if (seleccionar)
        while (m_disp->Items()->Count() > 0)
            SeleccionarCampo(0);
    else
        while (m_sele->Items()->Count() > 0)
            DisponerCampo(0);
}

// These three actions need a generated design, so they are switched together: on after Generar,
// off at the start and after storing.
void TFrmUDRepor::HabilitarReporte(bool habilitar)
{
    m_preview->SetEnabled(habilitar);
    m_diseno->SetEnabled(habilitar);
    m_guardar->SetEnabled(habilitar);
}

// Runs the query afresh for the current program, so rows stored in the meantime are included.
// Showing the form, storing and opening a stored report all start from here.
void TFrmUDRepor::AbrirDRepo()
{
    m_qrDRepo->Close();
    m_qrDRepo->SetCommandText(kSQLDRepo);
    m_qrDRepo->Params().ParamByName(QStringLiteral("FORDREP"))->SetAsString(gStNombProg);
    m_qrDRepo->Open();
}

// Proposes a name from the first number, counting up from the row count plus one, that no stored
// report uses. With reports 1 and 7 stored it proposes number 3; GuardarReporte takes its own
// number from MaximoForma, here 8.
void TFrmUDRepor::FormShow()
{
    AbrirDRepo();
    int n = m_qrDRepo->RecordCount() + 1;
    while (m_qrDRepo->Locate(QStringLiteral("RMT_DREP"), n))
        ++n;
    m_nombre->SetText(QStringLiteral("Reporte Dinámico %1").arg(n));
}

// If building the design throws, the lines after it are skipped, so the flag and the buttons keep
// their earlier state. The cursor is restored in either case.
void TFrmUDRepor::Generar()
{
    TCursorEspera espera;
    if (m_sele->Items()->Count() == 0)
        throw Exception(kSinCampos);
    FormaQuickDesigner();
    gBoGeneroReporte = true;
    HabilitarReporte(true);
}

// Tries base1, base2 and so on until the design has no object of that name. A new memo has to be
// named before the next call, or the same name would be returned again.
QString TFrmUDRepor::NombreUnico(const QString& base) const
{
    for (int n = 1;; ++n) {
        const QString name = base + QString::number(n);
        if (!m_design->FindObject(name))
            return name;
    }
}

// Builds the working design anew from the base layout and the chosen fields, then prepares its
// pages. Changes made in the designer since the last call are replaced.
void TFrmUDRepor::FormaQuickDesigner()
{
    const int k = m_sele->Items()->Count();
    if (k == 0)
        throw Exception(kSinCampos);
    if (k > kMaximo)
        throw Exception(kMaximoCampos);

    // Copying through a memory stream leaves m_base untouched for the next run. The seek is needed
    // because saving leaves the position at the end, where loading would find nothing.
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    m_base->SaveToStream(&stream);
    stream.seek(0);
    m_design->LoadFromStream(&stream);
    // The dataset list is rebuilt after loading so that it holds just this form's company and data
    // sources.
    m_design->DataSets().Clear();
    m_design->DataSets().Add(m_qryGnEmpre);
    m_design->DataSets().Add(m_qryDatos);

    auto* header = qobject_cast<TfrxHeader*>(m_design->FindObject(QStringLiteral("Header1")));
    auto* master = qobject_cast<TfrxMasterData*>(m_design->FindObject(QStringLiteral("MasterData1")));
    if (!header || !master || m_design->Pages().isEmpty())
        throw Exception(QStringLiteral("La plantilla del reporte dinámico no tiene sus bandas."));
    // Lets the bands grow with their contents; the stretch mode of the memos below relies on it
    // when a long value wraps.
    header->SetStretched(true);
    master->SetStretched(true);
    master->SetDataSet(m_qryDatos);

    TfrxReportPage* page = m_design->Pages().first();
    // Set before the width is computed, because turning the page changes the paper width and the
    // columns are divided from it.
    page->SetOrientation(k >= kHorizontalDesde ? TPrinterOrientation::poLandscape
                                               : TPrinterOrientation::poPortrait);
    const double ancho = (page->PaperWidth() - page->LeftMargin() - page->RightMargin()) * fr1mm;
    master->SetWidth(ancho);
    header->SetWidth(ancho);
    if (TfrxComponent* titulo = m_design->FindObject(QStringLiteral("Titulo1"))) {
        titulo->SetWidth(ancho);
        // The letterhead's texts stay centred beside the logo.
        for (TfrxComponent* m : titulo->Objects())
            if (qobject_cast<TfrxMemoView*>(m))
                m->SetWidth(ancho - 2 * m->Left());
    }

    // Equal columns over the printable width. Four fields on a width of 720 give columns of 180,
    // starting at 0, 180, 360 and 540. The count cannot be zero here because that case was refused
    // at the top.
    const double columna = ancho / k;
    const QStringList codigos = m_sele->Codigos();
    for (int i = 0; i < k; ++i) {
        // Each field gets two memos at the same left edge and width, a caption in the header band
        // and a value in the data band, so titles stand over their data. Two fields use the names
        // Memo1 to Memo4.
        auto* titulo = new TfrxMemoView(header);
        titulo->SetName(NombreUnico(QStringLiteral("Memo")));
        titulo->SetBounds(i * columna, 0, columna, kAltoMemo);
        titulo->SetText(m_sele->Items()->Strings(i));
        titulo->SetFontName(QStringLiteral("Arial"));
        titulo->SetFontSize(8);
        titulo->SetFontStyle(fsBold);
        titulo->SetHAlign(TfrxHAlign::haCenter);
        titulo->SetVAlign(TfrxVAlign::vaCenter);
        // Stretches the memo to the tallest one of its band, so the cells of a row end level when
        // one of them wraps.
        titulo->SetStretchMode(TfrxStretchMode::smMaxHeight);

        auto* dato = new TfrxMemoView(master);
        dato->SetName(NombreUnico(QStringLiteral("Memo")));
        dato->SetBounds(i * columna, 0, columna, kAltoMemo);
        dato->SetDataSet(m_qryDatos);
        // Takes the code at the same row as the caption, in upper case. The captions may be any
        // text, but this name has to be a field of the dataset behind m_qryDatos.
        dato->SetDataField(codigos.value(i).toUpper());
        dato->SetFontName(QStringLiteral("Arial"));
        dato->SetFontSize(8);
        dato->SetFontStyle(0);
        dato->SetHAlign(TfrxHAlign::haBlock);
        dato->SetVAlign(TfrxVAlign::vaCenter);
        dato->SetStretchMode(TfrxStretchMode::smMaxHeight);
    }
    // Preview shows pages that are already prepared, so they have to be made here.
    m_design->PrepareReport();
}

// Shows the pages last prepared by Generar or Disenar without running the report again. The
// handler is assigned first so that it can adjust the window when the preview opens.
void TFrmUDRepor::Preview()
{
    m_design->OnPreview = [this](TComponent* sender) { VtRptPreview(sender); };
    m_design->ShowPreparedReport();
}

// Prepares the report again after the designer closes; otherwise Preview would still show the
// pages from before the changes.
void TFrmUDRepor::Disenar()
{
    m_design->DesignReport();
    m_design->PrepareReport();
}

// An exception from GuardarReporte skips the clearing, so after a failed store the chosen fields
// and the buttons remain for another try.
void TFrmUDRepor::Guardar()
{
    GuardarReporte();
    m_sele->Items()->Clear();
    m_sele->SetCodigos({});
    HabilitarReporte(false);
}

// Returns the highest stored number of the program plus one, or 1 when MAX gives null because the
// program has no reports yet. Gaps are not filled: with 2 and 5 stored the result is 6.
int TFrmUDRepor::MaximoForma(const QString& pStForma)
{
    m_qrTemporal->Close();
    m_qrTemporal->SetCommandText(kSQLMaximo);
    m_qrTemporal->Params().ParamByName(QStringLiteral("FORDREP"))->SetAsString(pStForma);
    m_qrTemporal->Open();
    TField* maximo = m_qrTemporal->FieldByName(QStringLiteral("MAXIMO"));
    // Read before Close, since the field's value belongs to the open dataset.
    const int siguiente = maximo->IsNull() ? 1 : maximo->AsInteger() + 1;
    m_qrTemporal->Close();
    return siguiente;
}

// Asks for confirmation, then stores the current design as a new row under the next number. The
// layout itself goes into REP_PLAN, including what the user changed in the designer.
void TFrmUDRepor::GuardarReporte()
{
    // A blank name would make an empty menu entry.
    if (m_nombre->Text().trimmed().isEmpty())
        throw Exception(kNombreInvalido);
    if (Application->MessageBox(QStringLiteral("Desea Guardar Este Diseño de Reporte?"), gStTituloForma,
                                MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    const int numero = MaximoForma(gStNombProg);
    // The design is written to memory before the row is begun, so an error while saving it leaves
    // no row in progress.
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    m_design->SaveToStream(&stream);
    try {
        AbrirDRepo();
        m_qrDRepo->Append();
        m_qrDRepo->FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(gStCodiUsua);
        m_qrDRepo->FieldByName(QStringLiteral("ACT_HORA"))->SetValue(drepo::FechaServidor(m_server));
        m_qrDRepo->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("A"));
        m_qrDRepo->FieldByName(QStringLiteral("FOR_DREP"))->SetAsString(gStNombProg);
        m_qrDRepo->FieldByName(QStringLiteral("RMT_DREP"))->SetAsInteger(numero);
        m_qrDRepo->FieldByName(QStringLiteral("NOM_DREP"))->SetAsString(m_nombre->Text());
        // RUT_DREP gets a fixed text instead of a path; AbrirReporteDinamico reads the layout from
        // REP_PLAN alone.
        m_qrDRepo->FieldByName(QStringLiteral("RUT_DREP"))->SetAsString(kRutaPlantilla);
        m_qrDRepo->FieldByName(QStringLiteral("REP_PLAN"))->SetAsBytes(stream.data());
        m_qrDRepo->Post();
        gBoCreoReporte = true;
    } catch (const Exception& e) {
        gBoCreoReporte = false;
        // Only a row still being inserted is cancelled. An error from AbrirDRepo or from Append
        // itself may come before there is one.
        if (m_qrDRepo->State() == TDataSetState::dsInsert)
            m_qrDRepo->Cancel();
        throw Exception(QStringLiteral("Error al guardar el Reporte Dinámico: ") + e.Message());
    }
}

// Runs a stored report by its number. It replaces whatever m_design held, and an unknown number or
// an empty layout returns without showing anything. IniciarReporteDinamico has to have set the
// server, the program and the dataset.
void TFrmUDRepor::AbrirReporteDinamico(int pInRmt)
{
    AbrirDRepo();
    if (!m_qrDRepo->Locate(QStringLiteral("RMT_DREP"), pInRmt))
        return;
    TField* plan = m_qrDRepo->FieldByName(QStringLiteral("REP_PLAN"));
    if (plan->IsNull())
        return;
    QBuffer stream;
    // QBuffer accepts new contents only while it is closed, so the data is set before opening.
    stream.setData(plan->AsBytes());
    stream.open(QIODevice::ReadOnly);
    m_design->LoadFromStream(&stream);
    // As after generating, the loaded layout is tied to this form's own datasets, so a stored
    // report runs on the rows of the dataset in use now.
    m_design->DataSets().Clear();
    m_design->DataSets().Add(m_qryGnEmpre);
    m_design->DataSets().Add(m_qryDatos);
    m_design->OnPreview = [this](TComponent* sender) { VtRptPreview(sender); };
    // Prepares and shows in one step, since nothing has been prepared yet for a layout just
    // loaded.
    m_design->ShowReport();
}

// Supplies the variables declared in the base layout while the report runs. Names are compared
// without regard to case, as Pascal script does, and Value is left as it came for a name not
// listed here.
void TFrmUDRepor::frxRptDesignGetValue(const QString& VarName, QVariant& Value)
{
    if (VarName.compare(QLatin1String("gStCodUsua"), Qt::CaseInsensitive) == 0)
        Value = gStCodiUsua;
    else if (VarName.compare(QLatin1String("gStNomProg"), Qt::CaseInsensitive) == 0)
        Value = gStNombProg;
    else if (VarName.compare(QLatin1String("gStTitulo"), Qt::CaseInsensitive) == 0)
        Value = QStringLiteral("Reporte Dinámico ") + gStTituloForma;
    else if (VarName.compare(QLatin1String("gStDefinicion"), Qt::CaseInsensitive) == 0)
        Value = QString();
}

// Answers the function declared in PrepararReporte. Another name returns an empty QVariant; a
// missing or non-numeric argument raises a report error instead of printing a wrong amount.
QVariant TFrmUDRepor::frxRptDesignUserFunction(const QString& MethodName, const QVariantList& Params)
{
    if (MethodName.compare(QLatin1String("ValorEscrito"), Qt::CaseInsensitive) != 0)
        return QVariant();
    if (Params.isEmpty())
        throw EfrxError(QStringLiteral("ValorEscrito necesita un valor"));
    bool ok = false;
    // Text converts only in the plain form with a decimal point: 1250.50 passes, while 1250,50
    // fails and is quoted in the message. A null value fails too.
    const double valor = Params.first().toDouble(&ok);
    if (!ok)
        throw EfrxError(
            QStringLiteral("ValorEscrito: \"%1\" no es un número").arg(Params.first().toString()));
    return ValorEscrito(static_cast<long double>(valor));
}

// Adjusts the preview window as it opens: only the system menu is left of the border icons, the
// caption is the application's title and the edit button is removed, so the layout is changed
// through Disenar. Does nothing if the sender is not a report or has no preview form.
void TFrmUDRepor::VtRptPreview(TComponent* Sender)
{
    auto* report = qobject_cast<TfrxReport*>(Sender);
    if (!report || !report->PreviewForm())
        return;
    report->PreviewForm()->SetBorderIcons({TBorderIcon::biSystemMenu});
    report->PreviewForm()->SetCaption(Application->Title());
    report->PreviewOptions().Buttons.Exclude(TfrxPreviewButton::pbEdit);
}
