/*
 * A speed button that shows whether the current record of a dataset has attachments and opens the
 * attachment window on a click. Setting the dataset puts the button's hooks in front of its
 * scroll, close and delete events; each scroll looks the record up and picks the glyph, and a
 * delete is refused while attachments exist. A click hands the record's key and the user's rights
 * to a modal window and may then write a new GUID into the record. GetKeysOfTable fills the key
 * list, key text and null flag that the other steps share, so it must run before they are read.
 */
#include "content/UAdjButton.h"

#include <QPainter>

#include "content/UAdjuntar.h"
#include "data/USClientDataSet.h"
#include "platform/appserver/AppServer.h"
#include "platform/core/Classes.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Variants.h"
#include "platform/db/RemoteServer.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/StdControls.h"

namespace {

// Side of one glyph in pixels; a strip of two is 36 by 18.
const int kAdjGlifoLado = 18;
// Background of the strip, treated as transparent when the glyph is painted.
const QColor kAdjGlifoFondo(255, 0, 255);

// A paper clip over a sheet; with attachments the sheet is filled and a
// green mark shows in its corner.
QImage AdjDibujo(bool conAdjuntos)
{
    QImage img(kAdjGlifoLado, kAdjGlifoLado, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(70, 70, 70));
    p.setBrush(conAdjuntos ? QColor(255, 244, 190) : Qt::white);
    p.drawRect(QRectF(3.5, 1.5, 11, 15));
    if (conAdjuntos) {
        p.setPen(QColor(150, 130, 60));
        // Gives three text lines, at y = 6, 9 and 12; the next step, 15, is past the limit.
        for (int y = 6; y <= 13; y += 3)
            p.drawLine(6, y, 12, y);
    }
    p.setPen(QPen(QColor(40, 90, 170), 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(1.5, 3.5, 4, 11), 2, 2);
    p.drawRoundedRect(QRectF(2.8, 5.5, 1.6, 6), 0.8, 0.8);
    if (conAdjuntos) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 150, 60));
        p.drawEllipse(QRectF(10, 10, 7, 7));
    }
    p.end();
    return img;
}

// Puts the normal image on the left and its disabled form on the right, the layout that
// SetNumGlyphs(2) in the constructor expects. The transparent parts of both let the background
// colour show through.
QImage AdjTira(bool conAdjuntos)
{
    const QImage normal = AdjDibujo(conAdjuntos);
    const QImage gris = DisabledImage(normal);
    QImage tira(kAdjGlifoLado * 2, kAdjGlifoLado, QImage::Format_ARGB32);
    tira.fill(kAdjGlifoFondo);
    QPainter p(&tira);
    p.drawImage(0, 0, normal);
    p.drawImage(kAdjGlifoLado, 0, gris);
    p.end();
    // The strip's bottom-left pixel names its transparent colour.
    tira.setPixelColor(0, kAdjGlifoLado - 1, kAdjGlifoFondo);
    return tira;
}

// The initialiser runs once at program start and registers both names with functions that draw the
// strip when asked, so no image resource is needed.
[[maybe_unused]] const bool kAdjGlifosRegistrados = [] {
    RegisterBitmap(QStringLiteral("ADJ"), [] { return AdjTira(false); });
    RegisterBitmap(QStringLiteral("ADJB"), [] { return AdjTira(true); });
    return true;
}();

// A missing field counts as empty, as do a null and a text of blanks.
bool AdjCampoVacio(TField* f)
{
    return !f || f->IsNull() || f->AsString().trimmed().isEmpty();
}

}  // namespace

// Names match in any letter case; an unknown name gives a null image.
QImage AdjButtonGlyph(const QString& name)
{
    if (name.compare(QLatin1String("ADJB"), Qt::CaseInsensitive) == 0)
        return AdjTira(true);
    if (name.compare(QLatin1String("ADJ"), Qt::CaseInsensitive) == 0)
        return AdjTira(false);
    return QImage();
}

TAdjButton::TAdjButton(TComponent* AOwner) : TSpeedButton(AOwner), FFieldsPrimary(std::make_unique<TStringList>())
{
    (void)kAdjGlifosRegistrados;
    SetBounds(0, 0, 22, 22);
    SetFlat(true);
    SetCursor(crHandPoint);
    SetNumGlyphs(2);
    SetGlyphName(QStringLiteral("ADJ"));
}

TAdjButton::~TAdjButton()
{
    // The hooks capture this button, so a dataset that outlives it must get its own handlers back
    // before the button is gone.
    Unhook();
}

void TAdjButton::SetGlyphName(const QString& name)
{
    m_glyphName = name;
    TBitmap b;
    b.SetImage(AdjButtonGlyph(name));
    SetGlyph(b);
}

// The free notification lets Notification clear the pointer when the server is destroyed first;
// the earlier server is released from it before the switch.
void TAdjButton::SetRemoteServer(TCustomRemoteServer* value)
{
    if (FRemoteServer == value)
        return;
    if (FRemoteServer)
        FRemoteServer->RemoveFreeNotification(this);
    FRemoteServer = value;
    if (FRemoteServer)
        FRemoteServer->FreeNotification(this);
}

// The name is kept trimmed and in upper case: " clientes " becomes "CLIENTES".
void TAdjButton::SetTable(const QString& value)
{
    const QString v = value.trimmed().toUpper();
    if (v != FTable)
        FTable = v;
}

// Copies the lines, so the caller keeps its list; null empties the button's own.
void TAdjButton::SetFFieldsPrimary(const TStringList* value)
{
    if (value)
        FFieldsPrimary->Assign(*value);
    else
        FFieldsPrimary->Clear();
}

// Returns the three events to what they were when the dataset was attached, empty handlers
// included, and then forgets the dataset. Without a dataset it does nothing.
void TAdjButton::Unhook()
{
    if (!FDataSet)
        return;
    FDataSet->AfterScroll = FDataSetAfterScroll;
    FDataSet->AfterClose = FDataSetAfterClose;
    FDataSet->BeforeDelete = FDataSetBeforeDelete;
    FDataSet->RemoveFreeNotification(this);
    FDataSetAfterScroll = nullptr;
    FDataSetAfterClose = nullptr;
    FDataSetBeforeDelete = nullptr;
    FDataSet = nullptr;
}

void TAdjButton::SetDataset(TDataSet* value)
{
    // Hooking the same dataset twice would save the button's own hook as the earlier handler, and
    // the hook would then call itself without end.
    if (value == FDataSet)
        return;
    // The earlier dataset gets its own handlers back.
    Unhook();
    FDataSet = value;
    if (!FDataSet)
        return;
    FDataSet->FreeNotification(this);
    if (FDataSet->AfterScroll)
        FDataSetAfterScroll = FDataSet->AfterScroll;
    FDataSet->AfterScroll = [this](TDataSet* d) { AfterScrollDts(d); };
    if (FDataSet->AfterClose)
        FDataSetAfterClose = FDataSet->AfterClose;
    FDataSet->AfterClose = [this](TDataSet* d) { AfterCloseDts(d); };
    if (FDataSet->BeforeDelete)
        FDataSetBeforeDelete = FDataSet->BeforeDelete;
    FDataSet->BeforeDelete = [this](TDataSet* d) { BeforeDeleteDataSet(d); };
}

void TAdjButton::Notification(TComponent* component, TOperation operation)
{
    TSpeedButton::Notification(component, operation);
    if (operation != opRemove)
        return;
    // Both pointers are compared by address only, as the component is already being destroyed.
    if (component == FRemoteServer)
        FRemoteServer = nullptr;
    if (component == FDataSet) {
        // The dataset goes: nothing to give back.
        FDataSet = nullptr;
        FDataSetAfterScroll = FDataSetAfterClose = FDataSetBeforeDelete = nullptr;
    }
}

// ---- keys ----

QString TAdjButton::GetKeysOfTable()
{
    // Rebuilds the key state from the fields flagged pfInKey, in field order. Values 1 and "A7"
    // give the text "1_A7". Without a dataset the text and the list stay empty and the null flag
    // is false.
    FKeys.clear();
    gBoNullValKeys = false;
    QString texto;
    if (!FDataSet)
        return texto;
    for (TField* f : FDataSet->Fields().List()) {
        if (!f->ProviderFlags().Contains(pfInKey))
            continue;
        // The separator is added only once some text is there: an empty first key followed by 5
        // gives "5", while 5 followed by an empty key gives "5_".
        if (!texto.trimmed().isEmpty())
            texto += QLatin1Char('_');
        // Once one key field is empty the flag stays set for the whole record.
        if (!gBoNullValKeys)
            gBoNullValKeys = AdjCampoVacio(f);
        texto += f->AsString();
        // The list keeps the value with its own type, for the statement parameters and Locate;
        // only the text form is joined.
        FKeys.append({f->FieldName(), f->Value()});
    }
    return texto;
}

// Names and values come from the same list, so position n in one belongs to position n in the
// other. Both describe the record of the last GetKeysOfTable call.
QString TAdjButton::GetNameOfKeys() const
{
    QStringList nombres;
    for (const auto& k : FKeys)
        nombres << k.first;
    return nombres.join(QLatin1Char(';'));
}

QVariantList TAdjButton::GetValuesOfKeys() const
{
    QVariantList valores;
    for (const auto& k : FKeys)
        valores << k.second;
    return valores;
}

bool TAdjButton::HasGuidField() const
{
    return FDataSet && FDataSet->FindField(QStringLiteral("ADJ_GUID"));
}

// An empty result covers no dataset, no ADJ_GUID field, a null and a blank value alike.
QString TAdjButton::GuidRegistro() const
{
    TField* f = FDataSet ? FDataSet->FindField(QStringLiteral("ADJ_GUID")) : nullptr;
    return f && !f->IsNull() ? f->AsString().trimmed() : QString();
}

// In manual mode the key is the text the screen assigned, and a blank one disables the button and
// raises. Otherwise it is built from the key fields, and only that path refreshes the key list and
// gStLlave.
QString TAdjButton::LlaveRegistro()
{
    if (FFieldsManual) {
        const QString llave = FFieldsPrimary->Text().trimmed();
        if (llave.isEmpty()) {
            SetEnabled(false);
            throw Exception(QStringLiteral("Error en AdjButton: Se encuentra Activa la Propiedad FieldsManual, Pero No "
                                           "Se ha Asignado la Propiedad FieldsPrimary.\rDebe Asignarla en el Evento "
                                           "AfterScroll del DataSet ") +
                            FDataSet->Name());
        }
        return llave;
    }
    gStLlave = GetKeysOfTable();
    return gStLlave;
}

// Uses an attachment window that is never shown, just for its two queries. The first finds the
// header row of the record, the second the files under that header's RAD_CONT; the answer is
// whether the second has rows.
bool TAdjButton::TieneAdjuntos()
{
    const QString llave = LlaveRegistro();
    // Not owned by the button: a scroll inside a click (the write-back's
    // reopen) looks up while the click's window is still there.
    std::unique_ptr<TFrmAdjuntar> ventana(new TFrmAdjuntar(nullptr, FRemoteServer));
    const bool conGuid = HasGuidField();
    ventana->emp_codi = FEmpresa;
    if (conGuid)
        ventana->SetGUID(GuidRegistro());
    ventana->GetSQLAdjuntos(conGuid, false);
    ventana->SetUseGUID(conGuid);
    SClientDataSet* cab = ventana->QryGnRadju;
    cab->Params().ParamByName(QStringLiteral("COD_EMPR"))->SetAsSmallInt(FEmpresa);
    cab->Params().ParamByName(QStringLiteral("PRO_CODI"))->SetAsString(Fprogram);
    // ADJ_GUID and RAD_LLAV are looked up with FindParam because the chosen SQL may lack either;
    // the parameters set with ParamByName must be there.
    if (TParam* p = cab->Params().FindParam(QStringLiteral("ADJ_GUID"))) {
        // A record without a GUID (null or blank) has no service files.
        const QString guid = GuidRegistro();
        // The type is set first, so that a null value still goes out as a string parameter.
        p->SetDataType(ftString);
        p->SetValue(guid.isEmpty() ? QVariant::fromValue(nullptr) : QVariant(guid));
    }
    if (TParam* p = cab->Params().FindParam(QStringLiteral("RAD_LLAV")))
        p->SetAsString(llave.trimmed());
    cab->Params().ParamByName(QStringLiteral("PST_RAD_TABL"))->SetAsString(FTable.trimmed().toUpper());
    cab->Open();
    SClientDataSet* filas = ventana->QryGnAdjun;
    filas->Close();
    filas->Params().ParamByName(QStringLiteral("COD_EMPR"))->SetAsSmallInt(FEmpresa);
    // Without a header row the file query runs with 0 in place of the missing number.
    filas->Params().ParamByName(QStringLiteral("RAD_CONT"))->SetValue(
        cab->IsEmpty() ? QVariant(0) : cab->FieldByName(QStringLiteral("RAD_CONT"))->Value());
    filas->Open();
    return !filas->IsEmpty();
}

// ---- hooks ----

void TAdjButton::AfterScrollDts(TDataSet* DataSet)
{
    // An empty dataset has no record to look up, so the glyph is reset and the earlier handler is
    // not called.
    if (DataSet->IsEmpty()) {
        SetGlyphName(QStringLiteral("ADJ"));
        return;
    }
    // The earlier handler must run first: in manual mode it is where the screen assigns
    // FieldsPrimary, and the lookup below would otherwise use the key of the previous record or
    // raise for a blank one.
    if (FDataSetAfterScroll)
        FDataSetAfterScroll(DataSet);
    SetGlyphName(TieneAdjuntos() ? QStringLiteral("ADJB") : QStringLiteral("ADJ"));
}

void TAdjButton::AfterCloseDts(TDataSet* DataSet)
{
    SetGlyphName(QStringLiteral("ADJ"));
    if (FDataSetAfterClose)
        FDataSetAfterClose(DataSet);
}

void TAdjButton::BeforeDeleteDataSet(TDataSet* DataSet)
{
    if (DataSet->IsEmpty()) {
        SetGlyphName(QStringLiteral("ADJ"));
        return;
    }
    // The exception stops the delete and leaves before the earlier handler has run, so that
    // handler sees only deletes the button allows.
    if (TieneAdjuntos())
        throw Exception(QStringLiteral("Registro no puede ser eliminado. Existen archivos adjuntos asociados.!!!"));
    if (FDataSetBeforeDelete)
        FDataSetBeforeDelete(DataSet);
}

// ---- the click ----

void TAdjButton::Click()
{
    // The inherited click runs before the checks, so it takes place even when one of them raises.
    TSpeedButton::Click();
    if (!FRemoteServer)
        throw Exception(QStringLiteral("La propiedad Remoteserver no ha sido asignada..."));
    if (!FDataSet)
        throw Exception(QStringLiteral("La propiedad Dataset no ha sido asignada..."));
    if (FDataSet->IsEmpty())
        throw Exception(QStringLiteral("No ha seleccionado registros para asociar archivos..."));
    // In other states, such as a record still being inserted, the click ends without a message.
    if (FDataSet->State() != dsBrowse && FDataSet->State() != dsEdit)
        return;
    if (FTable.trimmed().isEmpty())
        throw Exception(QStringLiteral("No ha ingresado un valor para la propiedad Tabla..."));
    // The built key goes into FFieldsPrimary, so the window's rad_llav below is read from one
    // place in both modes.
    if (!FFieldsManual) {
        gStLlave = GetKeysOfTable();
        FFieldsPrimary->SetText(gStLlave);
    }
    std::unique_ptr<TFrmAdjuntar> ventana(new TFrmAdjuntar(this, FRemoteServer));
    FFrmAdjuntar = ventana.get();
    // Declared after the window and so destroyed before it: FFrmAdjuntar is cleared while the
    // window still exists, also when an exception leaves the method.
    struct Olvidar {
        TAdjButton* b;
        ~Olvidar() { b->FFrmAdjuntar = nullptr; }
    } olvidar{this};
    ventana->emp_codi = FEmpresa;
    ventana->rad_tabl = FTable;
    ventana->aud_usua = FUsuario;
    ventana->pro_codi = Fprogram;
    ventana->rad_llav = FFieldsPrimary->Text().trimmed();
    ventana->TipoUsuario = FTipoUsuario;
    ventana->FInsert = FInsert;
    ventana->FUpdate = FUpdate;
    ventana->FDelete = FDelete;
    ventana->FModAdjuntos = FModAdjuntos;
    ventana->FTipoAlmacen = FTipoAlmacenamiento;
    ventana->DatabaseOrigen = FDataBaseOrigen;
    ventana->FMaximoArchivos = FMaximoArchivos;
    ventana->AbrirArchivo->SetFilter(FFilter);
    ventana->FLlave = gStLlave;
    ventana->FNullValKeys = gBoNullValKeys;
    ventana->FDataSetName = FDataSet->Name();
    const bool conGuid = HasGuidField();
    ventana->GetSQLAdjuntos(conGuid);
    ventana->SetUseGUID(conGuid);
    if (conGuid)
        ventana->SetGUID(GuidRegistro());
    // Returns when the user closes the window; the checks below read the outcome from the window
    // object, which lives until the method ends.
    ventana->ShowModal();
    if (!ventana->Adjuntos()) {
        SetGlyphName(QStringLiteral("ADJ"));
        return;
    }
    SetGlyphName(QStringLiteral("ADJB"));
    // The GUID is written only for service storage, when the dataset has the field and the record
    // holds none yet, so an existing GUID is not replaced.
    if (ventana->UseMTOM() && conGuid && GuidRegistro().isEmpty())
        EscribirGuid(ventana.get());
}

// Stores the window's GUID in the record's row through an UPDATE run by the application server. On
// success the dataset is brought in line, in place or by reopening; on a non-zero result the
// uploaded attachments are removed and an exception is raised.
void TAdjButton::EscribirGuid(TFrmAdjuntar* ventana)
{
    TDataSet* ds = FDataSet;
    ds->DisableControls();
    // Enables the controls again on every way out, the exceptions included.
    struct Habilitar {
        TDataSet* d;
        ~Habilitar() { d->EnableControls(); }
    } habilitar{ds};

    // The key fields come from the key flags even when the screen gives
    // the key text itself: the statement needs a condition on them.
    const QString llaveTexto = GetKeysOfTable();
    (void)llaveTexto;
    // With no key field the WHERE part would be empty, so the method stops before anything is sent
    // and keeps the attachments.
    if (FKeys.isEmpty())
        throw Exception(QStringLiteral("Error Actualizando %1 : el DataSet \"%2\" no tiene campos llave; no se "
                                       "escribe ADJ_GUID sin condición.\r\rLos Adjuntos Cargados se conservan.\r"
                                       "ADJ_GUID: %3")
                            .arg(FTable, ds->Name(), ventana->GUID()));
    // Keys EMP and DOC give "EMP = :P_EMP AND DOC = :P_DOC".
    QStringList condiciones;
    for (const auto& k : FKeys)
        condiciones << QStringLiteral("%1 = :P_%1").arg(k.first);
    const QString donde = condiciones.join(QStringLiteral(" AND "));
    const QString sentencia = QStringLiteral(" UPDATE %1 SET ADJ_GUID = :P_ADJ_GUID    , ACT_USUA = :P_ACT_USUA    , "
                                             "ACT_HORA = :P_ACT_HORA    , ACT_ESTA = :P_ACT_ESTA  WHERE %2 ")
                                  .arg(FTable, donde);
    const TDateTime ahora = Now();
    // The statement comes first and its values follow without names, so their order must match the
    // placeholders: the four SET columns, then the keys in list order.
    QVariantList params{sentencia, ventana->GUID(), FUsuario, VarFromDateTime(ahora), QStringLiteral("M")};
    params.append(GetValuesOfKeys());
    // Each list is wrapped in a QVariant to count as one argument. The third element is the text
    // shown as the cause when the result is not zero.
    QVariantList args{QVariant(params), QVariant(QVariantList()), QString()};
    const QVariant rc = FRemoteServer->AppServer()->Call(QStringLiteral("EjecutarSQL"), args);
    if (VarToInt(rc) == 0) {
        if (ds->State() == dsEdit) {
            // The user's pending edits stay; the record takes the GUID in
            // place, and the columns the statement wrote no longer locate
            // the row when those edits are posted.
            for (const char* n : {"ADJ_GUID", "ACT_USUA", "ACT_HORA", "ACT_ESTA"}) {
                // Audit columns the dataset does not carry are skipped.
                if (TField* f = ds->FindField(QString::fromLatin1(n))) {
                    TProviderFlags flags = f->ProviderFlags();
                    flags.Exclude(pfInWhere);
                    f->SetProviderFlags(flags);
                }
            }
            ds->FieldByName(QStringLiteral("ADJ_GUID"))->SetAsString(ventana->GUID());
            return;
        }
        // Taken before the reopen, because opening fires the scroll hook, which can rebuild the
        // key list for the record the dataset lands on. Read afterwards, the keys could locate
        // that record instead of the one just updated.
        const QStringList nombres = GetNameOfKeys().split(QLatin1Char(';'));
        const QVariantList valores = GetValuesOfKeys();
        ds->Close();
        ds->Open();
        // One key is passed as a plain value, several as a list in the order of the names.
        ds->Locate(nombres.join(QLatin1Char(';')), valores.size() == 1 ? valores[0] : QVariant(valores),
                   TLocateOptions{loCaseInsensitive});
        return;
    }
    QStringList textos;
    // Null keys appear as NULL in the message, so they can be told from empty texts.
    for (const QVariant& v : GetValuesOfKeys())
        textos << (VarIsNull(v) || !v.isValid() ? QStringLiteral("NULL") : VarToStr(v));
    // Runs the window's own delete-all handler while the window is still alive, because the row
    // did not take the GUID that these attachments were stored under.
    ventana->btnEliminarTodoClick(ventana->btnEliminarTodo);
    SetGlyphName(QStringLiteral("ADJ"));
    throw Exception(QStringLiteral("Error Actualizando %1 : %2 \r\rSe eliminaron los Adjuntos Cargados.\r"
                                   "Consulta Ejecutada: <%3>\rADJ_GUID: %4\rParámetros: %5")
                        .arg(FTable, VarToStr(args[2]), sentencia, ventana->GUID(), textos.join(QStringLiteral(" - "))));
}
