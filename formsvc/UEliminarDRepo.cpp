/*
 * Shows a program's stored reports in a multi-select grid and deletes the chosen ones.
 * EliminarReporteDinamico opens the rows, runs the form modally and hands back gBoEliminoReporte,
 * which Aceptar sets as it deletes. That member carries the outcome from one to the other, so it
 * is cleared at the start of each run and copied out on both the normal and the failing way back
 * from the dialog.
 */
#include "formsvc/UEliminarDRepo.h"

#include "data/USClientDataSet.h"
#include "formsvc/UDRepor.h"
#include "platform/db/DataSource.h"
#include "platform/db/Params.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/ui/StdControls.h"

namespace {

// Both names are upper-cased, so letter case does not affect which reports are listed.
const QString kSQLDRepoEliminar = QStringLiteral(
    " SELECT ACT_USUA, ACT_HORA, ACT_ESTA,  FOR_DREP, RMT_DREP, NOM_DREP,  RUT_DREP, REP_PLAN  FROM GN_DREPO "
    " "
    "WHERE UPPER (FOR_DREP) = UPPER (:FORDREP) ");

}  // namespace

TFrmEliminarDRepo::TFrmEliminarDRepo(TComponent* AOwner) : TForm(AOwner)
{
    Construir();
}

TFrmEliminarDRepo::~TFrmEliminarDRepo() = default;

void TFrmEliminarDRepo::Construir()
{
    drepo::NombrarForma(this, QStringLiteral("FrmEliminarDRepo"));
    SetCaption(QStringLiteral("Eliminar Reportes Dinámicos"));
    SetBounds(0, 0, 420, 320);

    m_qrDRepo = new SClientDataSet(this);
    m_qrDRepo->SetName(QStringLiteral("QrDRepo"));
    m_qrDRepo->SetProviderName(QStringLiteral("DtsPTemporal"));
    // A refused deletion stops the run with the server's reason.
    m_qrDRepo->OnReconcileError = [this](TClientDataSet* DataSet, EReconcileError& E, TUpdateKind UpdateKind,
                                         TReconcileAction& Action) {
        m_qrDRepo->OstrakReconcileError(DataSet, E, UpdateKind, Action);
    };
    m_source = new TDataSource(this);
    m_source->SetName(QStringLiteral("DtsDRepo"));
    m_source->SetDataSet(m_qrDRepo);

    m_grid = new TDBGrid(this);
    m_grid->SetName(QStringLiteral("DBGrid1"));
    m_grid->SetParent(this);
    m_grid->SetBounds(8, 8, 404, 260);
    m_grid->SetReadOnly(true);
    TDBGridOptions options = m_grid->Options();
    options.Include(dgMultiSelect);
    m_grid->SetOptions(options);
    m_grid->SetDataSource(m_source);
    m_grid->Columns()->Add()->SetFieldName(QStringLiteral("NOM_DREP"));

    m_aceptar = new TButton(this);
    m_aceptar->SetName(QStringLiteral("BtnAceptar"));
    m_aceptar->SetParent(this);
    m_aceptar->SetCaption(QStringLiteral("&Aceptar"));
    m_aceptar->SetBounds(204, 280, 100, 26);
    m_aceptar->SetModalResult(mrOk);
    m_aceptar->OnClick = [this](TComponent*) { Aceptar(); };
    m_cancelar = new TButton(this);
    m_cancelar->SetName(QStringLiteral("BtnCancelar"));
    m_cancelar->SetParent(this);
    m_cancelar->SetCaption(QStringLiteral("&Cancelar"));
    m_cancelar->SetBounds(312, 280, 100, 26);
    m_cancelar->SetModalResult(mrCancel);
}

void TFrmEliminarDRepo::EliminarReporteDinamico(TCustomRemoteServer* pDCServidor, qint16 pSmCodiEmpr,
                                                const QString& pStNombProg, const QString& pStCodiUsua,
                                                const QString&, const QString& pNombreForma,
                                                const QString& pStTituloForma, bool& pBoEliminoReporte)
{
    // Set before anything can throw, so a failed open reports no deletion even when the caller's
    // variable held true.
    pBoEliminoReporte = false;
    gBoEliminoReporte = false;
    gSmCodiEmpr = pSmCodiEmpr;
    gStNombProg = pStNombProg;
    gStCodiUsua = pStCodiUsua;
    gStForma = pNombreForma;
    gStTituloForma = pStTituloForma;
    gStSQL = kSQLDRepoEliminar;
    SetCaption(QStringLiteral("Eliminar Reportes Dinámicos"));

    m_qrDRepo->Close();
    m_qrDRepo->SetRemoteServer(pDCServidor);
    m_qrDRepo->SetCommandText(gStSQL);
    m_qrDRepo->Params().ParamByName(QStringLiteral("FORDREP"))->SetAsString(gStNombProg);
    m_qrDRepo->Open();
    try {
        ShowModal();
    } catch (...) {
        m_qrDRepo->Close();
        // An exception after some deletions must still tell the caller about them, so the result
        // is copied before it goes on.
        pBoEliminoReporte = gBoEliminoReporte;
        throw;
    }
    m_qrDRepo->Close();
    pBoEliminoReporte = gBoEliminoReporte;
}

void TFrmEliminarDRepo::Aceptar()
{
    TBookmarkList* elegidos = m_grid->SelectedRows();
    // With no row chosen, there is neither a question nor a deletion.
    if (elegidos->Count() == 0)
        return;
    if (Application->MessageBox(
            QStringLiteral("Esta Seguro Desea Eliminar los Reportes Dinámicos Seleccionados?"),
            gStTituloForma, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The bookmarks are copied first, because moving the cursor and deleting rows could change the
    // grid's own selection while it is being walked.
    QList<TBookmark> marcas;
    for (int i = 0; i < elegidos->Count(); ++i)
        marcas << elegidos->Items(i);
    for (const TBookmark& marca : marcas) {
        m_qrDRepo->GotoBookmark(marca);
        m_qrDRepo->Delete();
        // Set after each Delete that returns. If the second of three throws, the first is gone and
        // the flag is true, while the third is not tried.
        gBoEliminoReporte = true;
    }
    // The bookmarks point at rows that no longer exist, so the selection is emptied.
    elegidos->Clear();
}
