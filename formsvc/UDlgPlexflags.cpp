/*
 * Shows the stored variables for a fixed set of codes in a read-only grid, running its queries
 * only when the window is shown. Both constructors store the codes and the connection and then
 * call Construir, which builds the dataset, its fields and the controls without opening anything.
 * FormShow then runs two queries in order: the company's country first, because its result is a
 * parameter of the second, which fetches the variables. Both go through the same provider and send
 * their own statement text.
 */
#include "formsvc/UDlgPlexflags.h"

#include <memory>

#include "data/USDCOMConnection.h"
#include "formsvc/GnSesion.h"
#include "platform/core/Classes.h"
#include "platform/db/DBClient.h"
#include "platform/db/DataSource.h"
#include "platform/db/Params.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/ui/StdControls.h"

namespace {

const QString kProviderPlexflags = QStringLiteral("DtsPTemporal");

const QString kVariables = QStringLiteral(
    " SELECT COD_VARI, DES_VARI, VAL_VARI  FROM GN_PLEXF  WHERE ((EMP_VARI = :EMPVARI) OR (EMP_VARI = 0)) "
    "AND  "
    "      ((PAI_VARI = :PAIVARI) OR (PAI_VARI = 0))");

// O'X becomes 'O''X', so an apostrophe in a code stays inside the SQL literal.
QString Quoted(const QString& text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

// The session's company code as a 16-bit value, since the parameters are small integers. Blank or
// non-numeric text and numbers outside the range give 0: " 12 " gives 12, "40000" gives 0. With 0,
// the variables statement matches only rows stored for every company.
qint16 EmpresaActual()
{
    bool ok = false;
    const int code = gStCodiEmpr.trimmed().toInt(&ok);
    return ok && code >= -32768 && code <= 32767 ? qint16(code) : qint16(0);
}

}  // namespace

TDlgPlexflags::TDlgPlexflags(TComponent* AOwner, SDCOMConnection* pConexionDcom, const TStrings* pCodigos)
    : TForm(AOwner), fDcomConnection(pConexionDcom)
{
    // A null list leaves fArCodVari empty, and FormShow then opens nothing.
    if (pCodigos)
        for (int i = 0; i < pCodigos->Count(); ++i)
            fArCodVari << pCodigos->Strings(i);
    Construir();
}

TDlgPlexflags::TDlgPlexflags(TComponent* AOwner, SDCOMConnection* pConexionDcom, const QStringList& pCodigos)
    : TForm(AOwner), fArCodVari(pCodigos), fDcomConnection(pConexionDcom)
{
    Construir();
}

TDlgPlexflags::~TDlgPlexflags() = default;

void TDlgPlexflags::Construir()
{
    SetName(QStringLiteral("DlgPlexflags"));
    SetCaption(QStringLiteral("Plexflags asociados al proceso"));
    SetBounds(0, 0, 640, 320);

    m_cds = new TClientDataSet(this);
    m_cds->SetName(QStringLiteral("CdsPlexflags"));
    m_cds->SetProviderName(kProviderPlexflags);
    if (fDcomConnection)
        m_cds->SetRemoteServer(fDcomConnection);
    auto* codigo = new TStringField(m_cds);
    codigo->SetFieldName(QStringLiteral("COD_VARI"));
    codigo->SetSize(8);
    codigo->SetDisplayLabel(QStringLiteral("Código"));
    codigo->SetDisplayWidth(10);
    codigo->SetDataSet(m_cds);
    auto* descripcion = new TStringField(m_cds);
    descripcion->SetFieldName(QStringLiteral("DtfDesVari"));
    descripcion->SetSize(4000);
    descripcion->SetDisplayLabel(QStringLiteral("Descripción"));
    descripcion->SetDisplayWidth(60);
    descripcion->SetFieldKind(fkCalculated);
    descripcion->SetDataSet(m_cds);
    auto* valor = new TStringField(m_cds);
    valor->SetFieldName(QStringLiteral("VAL_VARI"));
    valor->SetSize(20);
    valor->SetDisplayLabel(QStringLiteral("Valor"));
    valor->SetDataSet(m_cds);
    auto* memo = new TMemoField(m_cds);
    memo->SetFieldName(QStringLiteral("DES_VARI"));
    memo->SetVisible(false);
    memo->SetDataSet(m_cds);
    // DES_VARI is a memo and stays hidden; its text is copied into a calculated string field of
    // size 4000 so that the grid has an ordinary text column for it.
    m_cds->OnCalcFields = [this](TDataSet*) {
        m_cds->FieldByName(QStringLiteral("DtfDesVari"))
            ->SetAsString(m_cds->FieldByName(QStringLiteral("DES_VARI"))->AsString());
    };

    m_source = new TDataSource(this);
    m_source->SetName(QStringLiteral("DtsPlexflags"));
    m_source->SetDataSet(m_cds);

    m_grid = new TDBGrid(this);
    m_grid->SetName(QStringLiteral("DBGPlexflags"));
    m_grid->SetParent(this);
    m_grid->SetBounds(4, 4, 632, 272);
    m_grid->SetReadOnly(true);
    m_grid->SetDataSource(m_source);

    m_ok = new TBitBtn(this);
    m_ok->SetName(QStringLiteral("BtnOk"));
    m_ok->SetParent(this);
    m_ok->SetKind(bkOK);
    m_ok->SetBounds(556, 284, 80, 28);

    OnShow = [this](TComponent*) { FormShow(); };
}

QString TDlgPlexflags::SentenciaVariables(const QStringList& pCodigos)
{
    if (pCodigos.isEmpty())
        return QString();
    QStringList condiciones;
    for (const QString& codigo : pCodigos)
        condiciones << QStringLiteral("(COD_VARI = %1)").arg(Quoted(codigo));
    // Codes AB and C give AND ((COD_VARI = 'AB') OR (COD_VARI = 'C')). The outer parentheses
    // matter: AND binds tighter than OR, so without them the codes after the first would escape
    // the company and country conditions.
    return kVariables + QStringLiteral(" AND (") + condiciones.join(QStringLiteral(" OR ")) +
           QStringLiteral(")");
}

void TDlgPlexflags::FormShow()
{
    // Closing first makes each showing query afresh, and leaves no old rows in the grid when there
    // are no codes.
    m_cds->Close();
    if (fArCodVari.isEmpty())
        return;
    const qint16 empresa = EmpresaActual();

    // The company's country.
    auto temporal = std::make_unique<TClientDataSet>(nullptr);
    temporal->SetRemoteServer(fDcomConnection);
    temporal->SetProviderName(kProviderPlexflags);
    temporal->SetFilter(QString());
    temporal->SetFiltered(false);
    temporal->SetCommandText(QStringLiteral("SELECT * FROM GN_EMPRE WHERE COD_EMPR = :CODEMPR"));
    temporal->Params().ParamByName(QStringLiteral("CODEMPR"))->SetAsSmallInt(empresa);
    temporal->Open();
    fSmPaiEmpr = temporal->IsEmpty() ? qint16(1)
                                     : qint16(temporal->FieldByName(QStringLiteral("PAI_EMPR"))->AsInteger());
    temporal->Close();

    m_cds->SetFilter(QString());
    m_cds->SetFiltered(false);
    m_cds->SetCommandText(SentenciaVariables(fArCodVari));
    m_cds->Params().ParamByName(QStringLiteral("EMPVARI"))->SetAsSmallInt(empresa);
    m_cds->Params().ParamByName(QStringLiteral("PAIVARI"))->SetAsSmallInt(fSmPaiEmpr);
    m_cds->SetReadOnly(true);
    m_cds->Open();
}
