/*
 * Lets the user rename and redesign stored reports in a modal dialog, holding the edits in the
 * dataset until they are applied together. EditarReporteDinamico sets the session values, opens
 * the rows, binds the report data and shows the form; the buttons then drive Disenar, Aceptar and
 * Cancelar. Pending name edits go through PublicarEdicion before a design is opened or the changes
 * are applied, and each post passes QrDRepoBeforePost, which can refuse it. The design button
 * follows the current row through QrDRepoAfterScroll.
 */
#include "formsvc/UEditarDRepo.h"

#include <QBuffer>

#include "controls/UVtFrxDBComponents.h"
#include "data/USClientDataSet.h"
#include "formsvc/UDRepor.h"
#include "platform/appserver/MConnect.h"
#include "platform/core/Exceptions.h"
#include "platform/db/DBClient.h"
#include "platform/db/DataSource.h"
#include "platform/db/Params.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/office/frxClass.h"
#include "platform/ui/StdControls.h"

namespace {

const QString kSQLDRepoEditar = QStringLiteral(
    " SELECT ACT_USUA, ACT_HORA, ACT_ESTA,  FOR_DREP, RMT_DREP, NOM_DREP,  RUT_DREP, REP_PLAN  FROM GN_DREPO "
    " "
    "WHERE UPPER (FOR_DREP) = UPPER (:FORDREP) ");
const QString kNombreInvalidoEditar = QStringLiteral("Nuevo Nombre del Reporte Inválido.");

bool Editando(const TDataSet* ds)
{
    return ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert;
}

TButton* BotonEditar(TForm* form, const QString& name, const QString& caption, int left, int top)
{
    auto* b = new TButton(form);
    b->SetName(name);
    b->SetParent(form);
    b->SetCaption(caption);
    b->SetBounds(left, top, 100, 26);
    return b;
}

}  // namespace

TFrmEditarDRepo::TFrmEditarDRepo(TComponent* AOwner) : TForm(AOwner)
{
    Construir();
}

TFrmEditarDRepo::~TFrmEditarDRepo() = default;

void TFrmEditarDRepo::Construir()
{
    drepo::NombrarForma(this, QStringLiteral("FrmEditarDRepo"));
    SetCaption(QStringLiteral("Editar Reportes Dinámicos"));
    SetBounds(0, 0, 460, 340);

    m_qrDRepo = new TClientDataSet(this);
    m_qrDRepo->SetName(QStringLiteral("QrDRepo"));
    m_qrDRepo->AfterScroll = [this](TDataSet*) { QrDRepoAfterScroll(); };
    m_qrDRepo->BeforePost = [this](TDataSet*) { QrDRepoBeforePost(); };
    // Only the first refusal's message is kept, for Aceptar to raise once the whole batch has been
    // tried. raSkip leaves the refused row's change in the log, so it is still pending afterwards.
    m_qrDRepo->OnReconcileError = [this](TClientDataSet*, EReconcileError& E, TUpdateKind,
                                         TReconcileAction& Action) {
        if (m_errorAplicar.isEmpty())
            m_errorAplicar = E.Message();
        Action = TReconcileAction::raSkip;
    };
    m_source = new TDataSource(this);
    m_source->SetName(QStringLiteral("DtsDRepo"));
    m_source->SetDataSet(m_qrDRepo);

    m_grid = new TDBGrid(this);
    m_grid->SetName(QStringLiteral("DBGrid1"));
    m_grid->SetParent(this);
    m_grid->SetBounds(8, 8, 444, 220);
    m_grid->SetReadOnly(true);
    m_grid->SetDataSource(m_source);
    m_grid->Columns()->Add()->SetFieldName(QStringLiteral("NOM_DREP"));

    m_nombre = new TDBEdit(this);
    m_nombre->SetName(QStringLiteral("DBEdtNombre"));
    m_nombre->SetParent(this);
    m_nombre->SetBounds(8, 240, 444, 24);
    m_nombre->SetDataSource(m_source);
    m_nombre->SetDataField(QStringLiteral("NOM_DREP"));
    m_nombre->OnExit = [this](TComponent* sender) { DBEdtNombreExit(sender); };

    m_diseno = BotonEditar(this, QStringLiteral("BtnDiseno"), QStringLiteral("&Diseño"), 8, 300);
    m_aceptar = BotonEditar(this, QStringLiteral("BtnAceptar"), QStringLiteral("&Aceptar"), 244, 300);
    m_cancelar = BotonEditar(this, QStringLiteral("BtnCancelar"), QStringLiteral("&Cancelar"), 352, 300);
    m_diseno->OnClick = [this](TComponent*) { Disenar(); };
    m_aceptar->OnClick = [this](TComponent*) { Aceptar(); };
    m_cancelar->OnClick = [this](TComponent*) { Cancelar(); };

    m_cdsGnEmpre = new SClientDataSet(this);
    m_cdsGnEmpre->SetName(QStringLiteral("CdsGnEmpre"));
    m_cdsGnEmpre->SetProviderName(QStringLiteral("DtsGnEmpre"));
    m_qryGnEmpre = new TfrxDBDataset(this);
    m_qryGnEmpre->SetName(QStringLiteral("QryGnEmpre"));
    m_qryGnEmpre->SetUserName(QStringLiteral("QryGnEmpre"));
    m_qryGnEmpre->SetDataSet(m_cdsGnEmpre);
    m_qryDatos = new TfrxDBDataset(this);
    m_qryDatos->SetName(QStringLiteral("QryDatos"));
    m_qryDatos->SetUserName(QStringLiteral("QryDatos"));
    m_vtComponents = new TVtFrxDBComponents(this);
    m_vtComponents->SetName(QStringLiteral("VtFrxDBComponents1"));
    m_design = new TfrxReport(this);
    m_design->SetName(QStringLiteral("frxRptDesign"));
    drepo::PrepararReporte(m_design);
}

// Runs one editing session and returns when the dialog closes. The rows being edited are those of
// pStNombProg; pCds is not edited here, it only serves as the report data behind QryDatos in the
// designer.
void TFrmEditarDRepo::EditarReporteDinamico(TCustomRemoteServer* pDCServidor, TDataSet* pCds,
                                            qint16 pSmCodiEmpr, const QString& pStNombProg,
                                            const QString& pStCodiUsua, const QString& pNombreForma,
                                            const QString& pStTituloForma)
{
    SetCaption(QStringLiteral("Ostrak - ") + pStTituloForma);
    m_server = pDCServidor;
    m_vtComponents->SetDefaultDatabase(pDCServidor);
    gSmCodiEmpr = pSmCodiEmpr;
    gStNombProg = pStNombProg;
    gStCodiUsua = pStCodiUsua;
    gStForma = pNombreForma;
    gStTituloForma = pStTituloForma;
    gStSQL = kSQLDRepoEditar;

    m_qrDRepo->SetRemoteServer(pDCServidor);
    // Any Exception from the first open, not only a missing provider, leads to the second
    // provider; a failure there goes to the caller. The button's visibility is set on both paths,
    // so a form used again does not keep the earlier result.
    try {
        AbrirDRepo(QStringLiteral("DtsPDRepo"));
        m_diseno->SetVisible(true);
    } catch (const Exception&) {
        AbrirDRepo(QStringLiteral("DtsPTemporal"));
        m_diseno->SetVisible(false);
    }
    // Called directly so that the design button is right even if opening raised no scroll event.
    QrDRepoAfterScroll();

    m_cdsGnEmpre->SetRemoteServer(pDCServidor);
    try {
        drepo::AbrirEmpresa(m_cdsGnEmpre, gSmCodiEmpr);
        m_qryDatos->SetDataSet(pCds);
        ShowModal();
    } catch (...) {
        m_qrDRepo->Close();
        throw;
    }
    m_qrDRepo->Close();
}

void TFrmEditarDRepo::AbrirDRepo(const QString& provider)
{
    m_qrDRepo->Close();
    m_qrDRepo->SetProviderName(provider);
    m_qrDRepo->SetCommandText(gStSQL);
    m_qrDRepo->Params().ParamByName(QStringLiteral("FORDREP"))->SetAsString(gStNombProg);
    m_qrDRepo->Open();
}

void TFrmEditarDRepo::QrDRepoAfterScroll()
{
    TField* plan = m_qrDRepo->Active() ? m_qrDRepo->FindField(QStringLiteral("REP_PLAN")) : nullptr;
    m_diseno->SetEnabled(plan && !m_qrDRepo->IsEmpty() && !plan->IsNull());
}

// Throwing here stops the post, so the row stays in edit with the bad name. A name of spaces only
// is trimmed to nothing and refused like a null one. The stamps go on edited rows only; an
// inserted row would get just the name check.
void TFrmEditarDRepo::QrDRepoBeforePost()
{
    TField* nombre = m_qrDRepo->FieldByName(QStringLiteral("NOM_DREP"));
    if (nombre->IsNull() || nombre->AsString().trimmed().isEmpty())
        throw Exception(kNombreInvalidoEditar);
    if (m_qrDRepo->State() == TDataSetState::dsEdit) {
        m_qrDRepo->FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("M"));
        m_qrDRepo->FieldByName(QStringLiteral("ACT_HORA"))->SetValue(drepo::FechaServidor(m_server));
        m_qrDRepo->FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(gStCodiUsua);
    }
}

// UpdateRecord moves text still held in the edit control into the field; without it, a name typed
// while the focus stays there could be missed. The post happens only in edit or insert state, so a
// call with nothing pending changes nothing.
void TFrmEditarDRepo::PublicarEdicion()
{
    if (!m_qrDRepo->Active())
        return;
    m_nombre->UpdateRecord();
    if (Editando(m_qrDRepo))
        m_qrDRepo->Post();
}

void TFrmEditarDRepo::DBEdtNombreExit(TComponent*)
{
    PublicarEdicion();
}

bool TFrmEditarDRepo::HayCambios() const
{
    return m_qrDRepo->Active() && (Editando(m_qrDRepo) || m_qrDRepo->ChangeCount() > 0);
}

void TFrmEditarDRepo::Disenar()
{
    TField* plan = m_qrDRepo->FieldByName(QStringLiteral("REP_PLAN"));
    if (plan->IsNull())
        return;
    // A pending rename is posted first, so a refused name stops the method before the designer
    // opens.
    PublicarEdicion();
    QBuffer entrada;
    // setData has no effect on an open QBuffer, so the bytes go in before open.
    entrada.setData(plan->AsBytes());
    entrada.open(QIODevice::ReadOnly);
    m_design->LoadFromStream(&entrada);
    // The loaded report's dataset list is replaced by this form's two, so the designer works with
    // the company and the caller's data.
    m_design->DataSets().Clear();
    m_design->DataSets().Add(m_qryGnEmpre);
    m_design->DataSets().Add(m_qryDatos);
    m_design->DesignReport();
    QBuffer salida;
    salida.open(QIODevice::WriteOnly);
    m_design->SaveToStream(&salida);
    m_qrDRepo->Edit();
    plan->SetAsBytes(salida.data());
    m_qrDRepo->Post();
}

void TFrmEditarDRepo::Aceptar()
{
    PublicarEdicion();
    // With nothing to apply, the form closes as cancelled without asking.
    if (m_qrDRepo->ChangeCount() == 0) {
        SetModalResult(mrCancel);
        return;
    }
    if (MessageDlg(QStringLiteral("Está Seguro que Desea Cambiar la Información del Reporte Dinámico?.\n"
                                  "Los cambios realizados al diseño serán irreversibles y solo podrán "
                                  "modificarse mediante la opción de Edición."),
                   mtConfirmation, mbYesNo, 0) != mrYes)
        return;
    m_errorAplicar.clear();
    try {
        // -1 sets no limit on errors, so every change is tried; the return value counts the
        // refused ones. The throw is caught just below so that refusals and failed calls get the
        // same prefix, and the form stays open because mrOk is not reached.
        if (m_qrDRepo->ApplyUpdates(-1) > 0)
            throw Exception(m_errorAplicar);
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("Error durante la edición de reportes dinámicos: ") + e.Message());
    }
    SetModalResult(mrOk);
}

void TFrmEditarDRepo::Cancelar()
{
    if (HayCambios()) {
        if (MessageDlg(
                QStringLiteral("Ésto realizará la cancelación de todos las actualizaciones realizadas e "
                               "incluso las modificaciones realizadas a los diseños se perderán.\n"
                               "Desea continuar?."),
                mtConfirmation, mbYesNo, 0) != mrYes)
            return;
        // An edit not yet posted is outside the change log, so it is dropped separately before the
        // log is discarded.
        if (Editando(m_qrDRepo))
            m_qrDRepo->Cancel();
        m_qrDRepo->CancelUpdates();
    }
    SetModalResult(mrCancel);
}
