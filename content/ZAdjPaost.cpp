/*
 * A speed button that shows whether the current record has attached files and opens the window
 * that manages them. Setting the data source hooks three events of its dataset: scrolling and
 * posting recount the files and swap the glyph, and deleting is refused while files exist. The
 * dataset's earlier handlers are saved, called from the new ones and put back by Unhook. The count
 * is keyed by company, employee, record number and program, and needs the remote server to be set.
 * Free notifications clear the pointers when the server, dataset or data source is destroyed
 * first.
 */
#include "content/ZAdjPaost.h"

#include <QPainter>

#include "content/UGnArchi.h"
#include "data/USClientDataSet.h"
#include "platform/core/Exceptions.h"
#include "platform/db/DataSource.h"
#include "platform/db/RemoteServer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Graphics.h"

// SetModulo indexes this table with the numeric value of TModulo, so the order here must follow
// the enumeration.
const char* const cArStModulos[kModuloCount] = {
    "GN", "PE", "FA", "ME", "PO", "CN", "CZ", "CA", "TS", "NM", "GE", "CO", "AF", "SG",
    "GD", "RD", "PS", "GR", "GW", "RL", "SL", "AC", "ED", "EC", "SO", "BP", "FD", "CR",
    "BI", "CT", "IG", "PR", "PN", "PG", "DA", "NE", "FT", "CM", "IK", "WF"};

namespace {

// A COUNT without GROUP BY returns one row even when nothing matches, so VerificarAdjun reads
// CONTEO without testing for an empty result. The program code is compared without case.
const QString kPaostConteo = QStringLiteral(
    " SELECT COUNT (RMT_REGI) AS CONTEO  FROM GN_ARCHI  WHERE (COD_EMPR = :PSM_COD_EMPR) AND        (COD_EMPL = "
    ":PFL_COD_EMPL) AND        (RMT_REGI = :PIN_RMT_REGI) AND        (UPPER (COD_PROG) = UPPER (:PST_COD_PROG)) ");

// A folder with a sheet; with files a red clip and filled sheet.
QImage PaostDibujo(bool conArchivos)
{
    QImage img(20, 20, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(120, 90, 30));
    p.setBrush(QColor(240, 200, 90));
    p.drawRect(QRectF(1.5, 6.5, 16, 11));
    p.drawRect(QRectF(1.5, 4.5, 6, 2));
    p.setPen(QColor(70, 70, 70));
    p.setBrush(conArchivos ? QColor(255, 250, 220) : Qt::white);
    p.drawRect(QRectF(5.5, 1.5, 9, 11));
    if (conArchivos) {
        p.setPen(QPen(QColor(190, 30, 30), 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(12.5, 0.5, 4, 10), 2, 2);
    }
    // The painter has to let go of the image before it is returned.
    p.end();
    return img;
}

// Runs during static initialisation, which registers both glyph names without an explicit call.
[[maybe_unused]] const bool kPaostGlifosRegistrados = [] {
    RegisterBitmap(QStringLiteral("ADJUNA"), [] { return PaostDibujo(false); });
    RegisterBitmap(QStringLiteral("ADJUNB"), [] { return PaostDibujo(true); });
    return true;
}();

}  // namespace

// Names are matched without case; an unknown one gives a null image.
QImage AdjPaostGlyph(const QString& name)
{
    if (name.compare(QLatin1String("ADJUNB"), Qt::CaseInsensitive) == 0)
        return PaostDibujo(true);
    if (name.compare(QLatin1String("ADJUNA"), Qt::CaseInsensitive) == 0)
        return PaostDibujo(false);
    return QImage();
}

// Two links are needed because each follows a single field: one the employee code, the other the
// record number. Both are always given the same data source. The button starts with the "no files"
// glyph, without asking the server.
TAdjPaost::TAdjPaost(TComponent* AOwner)
    : TSpeedButton(AOwner), FDataLinkEmpl(std::make_unique<TFieldDataLink>()),
      FDataLinkRegi(std::make_unique<TFieldDataLink>())
{
    (void)kPaostGlifosRegistrados;
    FDataLinkEmpl->SetControl(this);
    FDataLinkRegi->SetControl(this);
    SetBounds(0, 0, 22, 22);
    SetFlat(true);
    SetGlyphName(QStringLiteral("ADJUNA"));
}

TAdjPaost::~TAdjPaost()
{
    // Must come first: the handlers on the dataset capture this object, so leaving them there
    // would have the dataset call a destroyed button.
    Unhook();
    FDataLinkEmpl->SetDataSource(nullptr);
    FDataLinkRegi->SetDataSource(nullptr);
}

void TAdjPaost::SetGlyphName(const QString& name)
{
    m_glyphName = name;
    TBitmap b;
    b.SetImage(AdjPaostGlyph(name));
    SetGlyph(b);
}

// The free notification moves from the old server to the new one, and Notification clears the
// pointer if the server is destroyed.
void TAdjPaost::SetServidor(TCustomRemoteServer* value)
{
    if (FRemoteServer == value)
        return;
    if (FRemoteServer)
        FRemoteServer->RemoveFreeNotification(this);
    FRemoteServer = value;
    if (FRemoteServer)
        FRemoteServer->FreeNotification(this);
}

void TAdjPaost::SetModulo(TModulo value)
{
    FModulo = value;
    FModuloTexto = QString::fromLatin1(cArStModulos[int(value)]);
}

TDataSource* TAdjPaost::DataSource() const
{
    return FDataLinkEmpl->DataSource();
}

QString TAdjPaost::GetCodEmpl() const
{
    return FDataLinkEmpl->FieldName();
}

void TAdjPaost::SetCodEmpl(const QString& value)
{
    FDataLinkEmpl->SetFieldName(value);
}

QString TAdjPaost::GetRmtRegi() const
{
    return FDataLinkRegi->FieldName();
}

void TAdjPaost::SetRmtRegi(const QString& value)
{
    FDataLinkRegi->SetFieldName(value);
}

// Puts back the handlers saved by SetDataSource, overwriting what the dataset holds at that
// moment. A handler assigned to the dataset while it is hooked is therefore lost here; assign it
// before the data source is set. Calling this twice is harmless, since the pointers are cleared.
void TAdjPaost::Unhook()
{
    if (FHooked) {
        FHooked->AfterScroll = FAfterScroll;
        FHooked->AfterPost = FAfterPost;
        FHooked->BeforeDelete = FBeforeDelete;
        FHooked->RemoveFreeNotification(this);
    }
    FHooked = nullptr;
    FAfterScroll = FAfterPost = FBeforeDelete = nullptr;
    if (FSource)
        FSource->RemoveFreeNotification(this);
    FSource = nullptr;
}

void TAdjPaost::SetDataSource(TDataSource* value)
{
    // While the form is loading, a source that is already set wins over a later assignment.
    if (ComponentState().Contains(csLoading) && FDataLinkEmpl->DataSource())
        return;
    Unhook();
    FDataLinkEmpl->SetDataSource(value);
    FDataLinkRegi->SetDataSource(value);
    FSource = value;
    if (!value)
        return;
    value->FreeNotification(this);
    // A source with no dataset yet leaves nothing hooked; the data source must be set again once
    // it has one.
    TDataSet* ds = value->DataSet();
    if (!ds)
        return;
    FHooked = ds;
    ds->FreeNotification(this);
    // The old handlers must be saved before the assignments below replace them.
    FAfterScroll = ds->AfterScroll;
    FAfterPost = ds->AfterPost;
    FBeforeDelete = ds->BeforeDelete;
    ds->AfterScroll = [this](TDataSet* d) { AfterScrollDataset(d); };
    ds->AfterPost = [this](TDataSet* d) { AfterPostDataset(d); };
    ds->BeforeDelete = [this](TDataSet* d) { BeforeDeleteDataset(d); };
}

void TAdjPaost::Notification(TComponent* component, TOperation operation)
{
    TSpeedButton::Notification(component, operation);
    if (operation != opRemove)
        return;
    if (component == FRemoteServer)
        FRemoteServer = nullptr;
    // The dataset is going away, so its handlers are forgotten and not restored. Clearing FHooked
    // also keeps a later Unhook from writing to the destroyed object.
    if (component == FHooked) {
        FHooked = nullptr;
        FAfterScroll = FAfterPost = FBeforeDelete = nullptr;
    }
    if (component == FSource) {
        // The data source goes: the dataset keeps the handlers it had.
        Unhook();
        FDataLinkEmpl->SetDataSource(nullptr);
        FDataLinkRegi->SetDataSource(nullptr);
    }
}

// Asks the server with a new query on each call, so every scroll and post of the hooked dataset
// costs a round trip. Without both fields and a server it answers false. The unique_ptr frees the
// temporary dataset even if opening it raises.
bool TAdjPaost::VerificarAdjun()
{
    TField* empl = FDataLinkEmpl->Field();
    TField* regi = FDataLinkRegi->Field();
    if (!empl || !regi || !FRemoteServer)
        return false;
    std::unique_ptr<SClientDataSet> conteo(new SClientDataSet(nullptr));
    conteo->SetProviderName(QStringLiteral("DtsPTemporal"));
    conteo->SetRemoteServer(FRemoteServer);
    conteo->SetCommandText(kPaostConteo);
    conteo->Params().ParamByName(QStringLiteral("PSM_COD_EMPR"))->SetAsSmallInt(FCodEmpr);
    conteo->Params().ParamByName(QStringLiteral("PFL_COD_EMPL"))->SetAsFloat(empl->AsFloat());
    conteo->Params().ParamByName(QStringLiteral("PIN_RMT_REGI"))->SetAsInteger(regi->AsInteger());
    conteo->Params().ParamByName(QStringLiteral("PST_COD_PROG"))->SetAsString(FCodProg);
    conteo->Open();
    const bool hay = conteo->FieldByName(QStringLiteral("CONTEO"))->AsInteger() > 0;
    conteo->Close();
    return hay;
}

// The dataset's earlier handler runs first, so the count sees the record as that handler left it.
void TAdjPaost::AfterScrollDataset(TDataSet* DataSet)
{
    if (FAfterScroll)
        FAfterScroll(DataSet);
    SetGlyphName(VerificarAdjun() ? QStringLiteral("ADJUNB") : QStringLiteral("ADJUNA"));
}

void TAdjPaost::AfterPostDataset(TDataSet* DataSet)
{
    if (FAfterPost)
        FAfterPost(DataSet);
    SetGlyphName(VerificarAdjun() ? QStringLiteral("ADJUNB") : QStringLiteral("ADJUNA"));
}

void TAdjPaost::BeforeDeleteDataset(TDataSet* DataSet)
{
    // Unlike the other two events, the check comes before the earlier handler: the exception
    // cancels the delete, and that handler must not act on a delete that will not happen.
    if (VerificarAdjun())
        throw Exception(QStringLiteral("El registro tiene archivos asociados.\rValide por favor."));
    if (FBeforeDelete)
        FBeforeDelete(DataSet);
}

// The helper throws, so the first missing property ends the checks and is the one reported.
// Company code 0 is accepted; a negative one counts as unset.
void TAdjPaost::ValidarPropiedades()
{
    auto falta = [](const char* p) {
        throw Exception(QStringLiteral("Debe asignar la propiedad: ") + QString::fromLatin1(p));
    };
    if (!FRemoteServer)
        falta("RemoteServer");
    if (!DataSource())
        falta("DataSource");
    if (GetCodEmpl().trimmed().isEmpty())
        falta("CampoCodEmpl");
    if (GetRmtRegi().trimmed().isEmpty())
        falta("CampoSecRegistro");
    if (FCodEmpr < 0)
        falta("CodigoEmpresa");
    if (FCodProg.trimmed().isEmpty())
        falta("CodigoPrograma");
}

// Validation comes first, so with a property missing neither the button's own click handling nor
// the window is reached. An unresolved field is passed as 0. The window is modal and is freed when
// this method ends.
void TAdjPaost::Click()
{
    ValidarPropiedades();
    TSpeedButton::Click();
    std::unique_ptr<TFrmGnArchi> ventana(new TFrmGnArchi(this, FRemoteServer));
    ventana->CodUsua = FCodUsua;
    TField* empl = FDataLinkEmpl->Field();
    TField* regi = FDataLinkRegi->Field();
    ventana->CodEmpl = empl ? empl->AsFloat() : 0;
    ventana->RmtRegi = regi ? regi->AsInteger() : 0;
    ventana->CodProg = FCodProg;
    ventana->ModuOst = FModuloTexto;
    ventana->ShowModal();
}
