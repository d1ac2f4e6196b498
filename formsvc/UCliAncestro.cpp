/*
 * Implements the base form's helpers and the two list classes that hang off process-wide pointers.
 * The remote call packs a function name and its arguments into one array, then unpacks the answer
 * into an error text and a result array, which ValOfVarArray can read element by element. Detail
 * datasets registered for export go into a shared list that is made on the first registration and
 * lives until ResetCliAncestroGlobals. The option chooser builds its dialog at run time and sizes
 * it from its texts. The form class has no data members of its own, so what outlasts a call sits
 * in the globals or in the objects passed in.
 */
#include "formsvc/UCliAncestro.h"

#include "formsvc/UDlgDependInfo.h"

#include <QFontMetrics>
#include <QScreen>

#include <memory>

#include "platform/appserver/MConnect.h"
#include "platform/core/Variants.h"
#include "platform/db/DBClient.h"
#include "platform/ui/StdControls.h"

// These pointers own what they point to and start null, so code reading them tests for null first.
// The export list is created by ExportarConDetalle_Agregar.
TZListComponents* gRntmComps = nullptr;
TZDatasetToExportList* gExportarConDetalle = nullptr;
TZDatasetLogList* gDtsLogsDeta = nullptr;
TNotifyEvent gSpbPreviewClick;
TNotifyEvent gSpbReporteClick;
TNotifyEvent gImprimir3Click;
TNotifyEvent gImprimir1Click;
TNotifyEvent gPrepararPaginaClick;

// Each pointer goes back to null after its delete, so a second call does nothing more and the next
// export registration starts a new list. Pointers to items or components taken from the lists
// earlier are invalid afterwards.
void ResetCliAncestroGlobals()
{
    delete gRntmComps;
    gRntmComps = nullptr;
    delete gExportarConDetalle;
    gExportarConDetalle = nullptr;
    delete gDtsLogsDeta;
    gDtsLogsDeta = nullptr;
    gSpbPreviewClick = nullptr;
    gSpbReporteClick = nullptr;
    gImprimir3Click = nullptr;
    gImprimir1Click = nullptr;
    gPrepararPaginaClick = nullptr;
}

// ---- TZListComponents ----

TZListComponents::~TZListComponents()
{
    for (int i = int(m_items.size()) - 1; i >= 0; --i) {
        // The guarded pointer is read just before each Free, because freeing one component can
        // destroy others it owns. Those slots have turned null by the time the loop gets there and
        // are skipped.
        TComponent* c = m_items[i].data();
        if (!c)
            continue;
        try {
            c->Free();
        } catch (...) {
            // A component that fails to go must not keep the others.
        }
    }
    m_items.clear();
}

int TZListComponents::Add()
{
    return AddItem(new TComponent(nullptr));
}

int TZListComponents::AddItem(TComponent* component)
{
    m_items.append(component);
    return int(m_items.size()) - 1;
}

TComponent* TZListComponents::Items(int index) const
{
    if (index < 0 || index >= m_items.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items.at(index).data();
}

void TZListComponents::SetItem(int index, TComponent* component)
{
    // Only the slot changes. The component it held is not freed, and the destructor no longer
    // reaches it through this slot.
    if (index < 0 || index >= m_items.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    m_items[index] = component;
}

TComponent* TZListComponents::ItemByName(const QString& aName) const
{
    // Both sides are trimmed and upper-cased, so " btnA " finds "BTNA". With duplicate names the
    // lowest index wins, and a blank aName matches the first component without a name.
    const QString key = aName.trimmed().toUpper();
    for (const QPointer<TComponent>& c : m_items) {
        if (c && c->Name().trimmed().toUpper() == key)
            return c.data();
    }
    return nullptr;
}

bool TZListComponents::ItemIs(const QString& aName, const QMetaObject& aClass) const
{
    const TComponent* c = ItemByName(aName);
    // True for the class itself and for its descendants; a name that is not found answers false
    // instead of raising.
    return c && c->metaObject()->inherits(&aClass);
}

bool TZListComponents::ItemIs(int aIndex, const QMetaObject& aClass) const
{
    // An index outside the list raises in Items, while a valid index whose slot is empty answers
    // false.
    const TComponent* c = Items(aIndex);
    return c && c->metaObject()->inherits(&aClass);
}

// ---- export registrations ----

void TZDatasetToExportItem::SetDataSet(TClientDataSet* value)
{
    FDataSet = value;
    // The text is a snapshot taken at this call: later changes to the dataset's command text do
    // not reach it, and it stays after the dataset is destroyed. A null dataset gives an empty
    // text.
    FSQLInicial = value ? value->CommandText().trimmed() : QString();
}

TZDatasetToExportList::~TZDatasetToExportList()
{
    // Only the registrations are deleted; the datasets they refer to belong to others.
    for (int i = int(m_items.size()) - 1; i >= 0; --i) {
        try {
            delete m_items[i];
        } catch (...) {
        }
    }
    m_items.clear();
}

int TZDatasetToExportList::Add(TClientDataSet* aDataset, const QString& aTitulo, TNotifyEvent aOnBeforeExport)
{
    // On a repeated dataset the new title and handler are dropped and the first registration
    // stands.
    const int at = IndexOf(aDataset);
    if (at >= 0)
        return at;
    auto* item = new TZDatasetToExportItem;
    item->SetTitulo(aTitulo.trimmed());
    item->SetDataSet(aDataset);
    item->SetOnBeforeExport(std::move(aOnBeforeExport));
    m_items.append(item);
    return int(m_items.size()) - 1;
}

int TZDatasetToExportList::IndexOf(const TClientDataSet* aDataset) const
{
    // Compares addresses. An item whose dataset has been destroyed holds null, so it is no longer
    // found by the old address but is found by searching for null.
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->DataSet() == aDataset)
            return i;
    }
    return -1;
}

void TZDatasetToExportList::Delete(int index)
{
    // Items checks the range first, so a bad index raises before anything is freed. Removing the
    // slot moves every later item down by one, which makes indexes kept from Add out of date.
    delete Items(index);
    m_items.removeAt(index);
}

TZDatasetToExportItem* TZDatasetToExportList::Items(int index) const
{
    if (index < 0 || index >= m_items.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items.at(index);
}

QStringList TZDatasetToExportList::Titulos(const QStringList& leading) const
{
    QStringList result;
    for (const QString& s : leading) {
        if (!s.trimmed().isEmpty())
            result.append(s.trimmed());
    }
    // Blank titles are kept, unlike blank leading texts, so positions still map to items. With
    // leading texts "Maestro" and " ", item 0 is at position 1 and item 1 at position 2.
    for (const TZDatasetToExportItem* item : m_items)
        result.append(item->Titulo().trimmed());
    return result;
}

// ---- TFrmCliAncestro ----

TFrmCliAncestro::TFrmCliAncestro(TComponent* AOwner) : TForm(AOwner)
{
    SetName(QStringLiteral("FrmCliAncestro"));
    SetCaption(QStringLiteral("FrmCliAncestro"));
}

TFrmCliAncestro::~TFrmCliAncestro() = default;

int TFrmCliAncestro::ExecRemoteFunctionTS(TCustomRemoteServer* DCOMConn, const QString& FunctionName,
                                          const QVariant& pDataIn, QVariant& pDataOut, QString& pStError)
{
    // Both outputs are cleared first so that nothing from an earlier call survives. The handler
    // below also depends on it: a text found there must come from this call.
    pDataOut = QVariant();
    pStError.clear();
    try {
        // Counts from index 0: an array with bounds 0 to 2 gives n = 3 and four entries sent, the
        // name included. A value that is not an array is not sent; the function name then goes
        // alone.
        const int n = VarIsArray(pDataIn) ? VarArrayHighBound(pDataIn) + 1 : 0;
        QVariantList sent;
        sent.reserve(n + 1);
        sent.append(FunctionName);
        for (int i = 0; i < n; ++i)
            sent.append(VarArrayGet(pDataIn, i));
        if (!DCOMConn)
            throw Exception(QStringLiteral("No hay conexión con el servidor de aplicaciones"));
        // The second element is the slot the server fills with its answer; it is read back after
        // the call.
        QVariantList args{QVariant(sent), QVariant()};
        const int result = VarToInt(DCOMConn->AppServer()->Call(QStringLiteral("Generic"), args));
        // Set only after the result has been converted to an integer, so a failed conversion
        // leaves pDataOut Empty.
        pDataOut = QVariant(QVariantList());
        const QVariant& out = args[1];
        if (VarIsArray(out) && VarArrayHighBound(out) >= VarArrayLowBound(out)) {
            pStError = VarToString(VarArrayGet(out, 0));
            const int h = VarArrayHighBound(out);
            // Element 0 was the error text, so the results move down by one: an answer of ["",
            // "A", 7] gives h = 2 and pDataOut = ["A", 7]. An answer with the text alone has h = 0
            // and keeps the empty array.
            if (h > 0) {
                QVariantList values;
                values.reserve(h);
                for (int i = 1; i <= h; ++i)
                    values.append(VarArrayGet(out, i));
                pDataOut = QVariant(values);
            }
        }
        return result;
    } catch (const Exception& e) {
        // A text is present here only if the failure came while the results were being copied,
        // after element 0 had been read; it is then kept.
        if (pStError.trimmed().isEmpty())
            pStError = QStringLiteral("Error al llamar la función remota '%1'\r\nError: %2")
                           .arg(FunctionName, e.Message());
        return 1;
    }
}

int TFrmCliAncestro::ExecRemoteFunction(TCustomRemoteServer* DCOMConn, const QString& FunctionName,
                                        const QVariant& pDataIn, QVariant& pDataOut, QString& pStError)
{
    return ExecRemoteFunctionTS(DCOMConn, FunctionName, pDataIn, pDataOut, pStError);
}

QVariant TFrmCliAncestro::ValOfVarArray(const QVariant& Value, int ValIndex, const QVariant& DefaultValue)
{
    // Starts from Null so that an Empty default also comes back as Null. For the array [Null, 5]
    // and default 9, index 0 gives 9, index 1 gives 5 and index 2 gives 9.
    QVariant result = Null();
    if (!VarIsEmptyOrNull(DefaultValue))
        result = DefaultValue;
    // Only indexes inside the array are read, whatever its low bound.
    if (VarIsArray(Value) && ValIndex >= VarArrayLowBound(Value) && ValIndex <= VarArrayHighBound(Value)) {
        const QVariant element = VarArrayGet(Value, ValIndex);
        if (!VarIsEmptyOrNull(element))
            result = element;
    }
    return result;
}

QVariant TFrmCliAncestro::ValOfVarArray(const QVariant& Value, int ValIndex)
{
    return ValOfVarArray(Value, ValIndex, Null());
}

void TFrmCliAncestro::ValidarDtsState(TDataSet* pDtsValidar)
{
    // A null dataset passes, and so does any state other than these two.
    if (pDtsValidar &&
        (pDtsValidar->State() == TDataSetState::dsEdit || pDtsValidar->State() == TDataSetState::dsInsert))
        throw OstrakException(kMsgCambiosPendientes);
}

namespace {

qint16 tipDato(TFieldType type)
{
    // Dates, times and date-times all become varDate, so the dictionary no longer tells them
    // apart. Field types without a case of their own go as varVariant.
    switch (type) {
        case TFieldType::ftString:
        case TFieldType::ftWideString:
            return qint16(varString);
        case TFieldType::ftSmallint:
            return qint16(varSmallint);
        case TFieldType::ftInteger:
            return qint16(varInteger);
        case TFieldType::ftBoolean:
            return qint16(varBoolean);
        case TFieldType::ftFloat:
            return qint16(varDouble);
        case TFieldType::ftDate:
        case TFieldType::ftTime:
        case TFieldType::ftDateTime:
            return qint16(varDate);
        default:
            return qint16(varVariant);
    }
}

}  // namespace

void TFrmCliAncestro::ObtenerDiccParams(TClientDataSet* pDataset, std::optional<TZDiccParams>& pDiccParams)
{
    const TParams& params = pDataset->Params();
    if (params.Count() == 0) {
        pDiccParams.reset();
        return;
    }
    // Replaces any dictionary the caller passed in, so entries from an earlier dataset do not mix
    // with these.
    pDiccParams.emplace();
    for (int i = 0; i < params.Count(); ++i) {
        const TParam* p = params.Items(i);
        TZParams value;
        value.VAL_PARA = p->Value();
        value.TIP_DATO = tipDato(p->DataType());
        // Keys keep the parameter's name as written and are case-sensitive. If a name occurs
        // twice, the later parameter replaces the earlier one.
        pDiccParams->insert(p->Name(), value);
    }
}

QString TFrmCliAncestro::ObtenerSimboloMoneda(TClientDataSet* pCdsTemporal, qint16 gSmCodEmpr)
{
    // The caller's dataset is borrowed: its command text is replaced and it is left closed, so a
    // query it held before must be set up again.
    pCdsTemporal->Close();
    pCdsTemporal->SetCommandText(
        QStringLiteral("SELECT GN_EMPRE.COD_EMPR, GN_EMPRE.COD_MONE, GN_MONED.NOM_MONE, GN_MONED.INI_MONE, "
                       "GN_MONED.SIM_MONE "
                       "FROM GN_EMPRE LEFT JOIN GN_MONED ON GN_MONED.COD_MONE = GN_EMPRE.COD_MONE "
                       "WHERE GN_EMPRE.COD_EMPR = :PSM_COD_EMPR ORDER BY GN_EMPRE.COD_EMPR"));
    // The parameter is looked up by name, so the command text that declares it has to be set
    // first.
    pCdsTemporal->Params().ParamByName(QStringLiteral("PSM_COD_EMPR"))->SetAsSmallInt(gSmCodEmpr);
    pCdsTemporal->Open();
    const QString result = pCdsTemporal->FieldByName(QStringLiteral("SIM_MONE"))->AsString().trimmed();
    pCdsTemporal->Close();
    return result;
}

int TFrmCliAncestro::InputOptionSelect(const QString& aCaption, const QStringList& aOptions, int aItemIndex,
                                       const QString& aGroupCaption)
{
    // The deleter calls Free on every way out, exceptions included. The controls below are created
    // with the dialog as owner and go with it.
    std::unique_ptr<TForm, void (*)(TForm*)> dlg(new TForm(Application), [](TForm* f) { f->Free(); });
    dlg->SetName(QStringLiteral("dlgInputSelect"));
    QWidget* window = dlg->Widget();
    window->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    window->setMinimumSize(287, 102);
    window->resize(287, 102);
    dlg->SetCaption(aCaption.trimmed());
    const QFontMetrics metrics(window->font());
    auto textWidth = [&metrics](const QString& text) { return metrics.horizontalAdvance(text); };

    auto* group = new TRadioGroup(dlg.get());
    group->SetName(QStringLiteral("rdgTipSele"));
    group->SetParent(dlg.get());
    group->SetBounds(8, 8, 185, 24);
    group->SetCaption(aGroupCaption.trimmed().isEmpty() ? QStringLiteral("Seleccione una opción")
                                                        : aGroupCaption.trimmed());
    // The group only ever grows, keeping 32 pixels beyond the text. A caption 170 wide exceeds 185
    // - 32 = 153, so the width becomes 202.
    if (textWidth(group->Caption()) > group->Width() - 32)
        group->SetWidth(textWidth(group->Caption()) + 32);
    if (textWidth(dlg->Caption()) > group->Width())
        group->SetWidth(textWidth(dlg->Caption()));

    for (int k = 1; k <= aOptions.size(); ++k) {
        const QString option = aOptions[k - 1].trimmed();
        group->Items()->Add(option);
        // Allows 28 pixels per option, so five options give 140. Without options the initial
        // height of 24 stays.
        group->SetHeight(28 * k);
        if (textWidth(option) > group->Width() - 32)
            group->SetWidth(textWidth(option) + 32);
    }
    // An index outside the options preselects nothing; accepting without a choice then returns -1,
    // the same as cancelling.
    group->SetItemIndex(aItemIndex >= 0 && aItemIndex < aOptions.size() ? aItemIndex : -1);

    auto* ok = new TButton(dlg.get());
    ok->SetName(QStringLiteral("btnOk"));
    ok->SetParent(dlg.get());
    ok->SetCaption(QStringLiteral("Aceptar"));
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    // Placed from the group's right edge, so this has to follow the loop that settles the group's
    // width. At width 185 the button starts at 8 + 185 + 8 = 201.
    ok->SetBounds(group->Left() + group->Width() + 8, 8, 75, 25);

    auto* cancel = new TBitBtn(dlg.get());
    cancel->SetName(QStringLiteral("btnCancel"));
    cancel->SetParent(dlg.get());
    cancel->SetKind(bkCancel);
    cancel->SetCaption(QStringLiteral("Cancelar"));
    cancel->SetBounds(ok->Left(), ok->Top() + ok->Height() + 8, 75, 25);

    group->SetTabOrder(0);
    ok->SetTabOrder(1);
    cancel->SetTabOrder(2);

    // Three options need 8 + 84 + 8 = 100 and fit the starting height of 102; four need 128 and
    // stretch the window.
    int clientHeight = window->height();
    if (clientHeight < group->Top() + group->Height() + 8)
        clientHeight = group->Top() + group->Height() + 8;
    // The 24 covers three gaps of 8: left of the group, between group and button, and right of the
    // button. A group 185 wide needs 284, so 287 stays; one 202 wide needs 301.
    const int clientWidth = std::max(
        window->width(), std::max(textWidth(dlg->Caption()) + 64, group->Width() + ok->Width() + 24));
    window->resize(clientWidth, clientHeight);

    // Centred on the form that asks.
    const QRect over = Widget() ? Widget()->geometry() : QRect();
    if (over.isValid())
        window->move(over.center() - QPoint(clientWidth / 2, clientHeight / 2));

    if (dlg->ShowModal() == mrOk)
        return group->ItemIndex();
    return -1;
}

QString TFrmCliAncestro::CopyFromTo(const QString& S, const QString& A, const QString& B, bool IncludeAB)
{
    // Positions count from 0 here; a missing marker or a B found before A
    // ends gives no piece.
    qsizetype posA = 0;
    qsizetype lenA = 0;
    // The two bracketed words stand for the ends of S and are not searched for; they have length
    // 0, so IncludeAB adds nothing for them.
    if (A != QLatin1String("[BOF]")) {
        posA = S.indexOf(A);
        lenA = A.size();
    }
    qsizetype posB = S.size();
    qsizetype lenB = 0;
    if (B != QLatin1String("[EOF]")) {
        // Searched from the start of S, not from the end of A. For "a=1;b=2" with "=" and ";",
        // posA is 1 and posB is 3: the piece is "1", or "=1;" with IncludeAB.
        posB = S.indexOf(B);
        lenB = B.size();
    }
    if (posA < 0 || posB < 0 || posB < posA + lenA)
        return QString();
    if (IncludeAB)
        return S.mid(posA, posB + lenB - posA);
    return S.mid(posA + lenA, posB - posA - lenA);
}

void TFrmCliAncestro::ExportarConDetalle_Agregar(TClientDataSet* aDataSet, const QString& aTitulo,
                                                 TNotifyEvent aOnBeforeExport)
{
    if (!gExportarConDetalle)
        gExportarConDetalle = new TZDatasetToExportList;
    gExportarConDetalle->Add(aDataSet, aTitulo, std::move(aOnBeforeExport));
}

void TFrmCliAncestro::ExportarConDetalle_Eliminar(TClientDataSet* aDataSet)
{
    // Does not create the list just to remove from it, and a dataset that was never registered is
    // ignored.
    if (!gExportarConDetalle)
        return;
    const int at = gExportarConDetalle->IndexOf(aDataSet);
    if (at >= 0)
        gExportarConDetalle->Delete(at);
}

void TFrmCliAncestro::PropagateEnable(TControl* pControl, bool Value, TColor aClEnabled, TColor aClDisabled)
{
    if (!pControl)
        return;
    if (auto* win = qobject_cast<TWinControl*>(pControl)) {
        for (int i = 0; i < win->ControlCount(); ++i) {
            TControl* child = win->Controls(i);
            // Containers recurse and so are coloured too; other children are only enabled or
            // disabled and keep their colour.
            if (qobject_cast<TWinControl*>(child))
                PropagateEnable(child, Value, aClEnabled, aClDisabled);
            else
                child->SetEnabled(Value);
        }
    }
    pControl->SetEnabled(Value);
    const TColor color = Value ? aClEnabled : aClDisabled;
    // clNone means leave the colour alone. The property is looked up by name because not every
    // control publishes it.
    if (color != clNone && pControl->IsPublishedProp(QStringLiteral("Color")))
        pControl->SetPropValue(QStringLiteral("Color"), int(color));
}

void TFrmCliAncestro::PropagateEnable(TWinControl* pControl, bool Value, TColor aClEnabled,
                                      TColor aClDisabled)
{
    // The cast selects the TControl overload, which does the work. Without it this function would
    // call itself without end.
    PropagateEnable(static_cast<TControl*>(pControl), Value, aClEnabled, aClDisabled);
}

void TFrmCliAncestro::PropagateEnable(const QList<TControl*>& pControls, bool Value, TColor aClEnabled,
                                      TColor aClDisabled)
{
    for (TControl* c : pControls)
        PropagateEnable(c, Value, aClEnabled, aClDisabled);
}

void TFrmCliAncestro::PropagateEnable(const QList<TWinControl*>& pControls, bool Value, TColor aClEnabled,
                                      TColor aClDisabled)
{
    for (TWinControl* c : pControls)
        PropagateEnable(static_cast<TControl*>(c), Value, aClEnabled, aClDisabled);
}

void TFrmCliAncestro::SetPageControlTab(TPageControl* aPageControl, int aPageIndex, bool ActivePageTabVisible,
                                        bool HideTabs)
{
    // Qt paints the page control and its children double-buffered already;
    // nothing to switch on for flicker-free repainting.
    if (HideTabs) {
        // Hiding comes before the active page's own setting below, which therefore wins: with
        // HideTabs, page 2 and ActivePageTabVisible true, only the tab of page 2 shows.
        for (int i = 0; i < aPageControl->PageCount(); ++i) {
            if (aPageControl->Pages(i)->TabVisible())
                aPageControl->Pages(i)->SetTabVisible(false);
        }
    }
    // An index out of range, such as -1, keeps the current page, and the last step then applies to
    // that one.
    if (aPageIndex >= 0 && aPageIndex <= aPageControl->PageCount() - 1)
        aPageControl->SetActivePageIndex(aPageIndex);
    if (TTabSheet* active = aPageControl->ActivePage())
        active->SetTabVisible(ActivePageTabVisible);
}

void TFrmCliAncestro::CenterControl(TControl* aControl, TControl* aParent, bool doVertical)
{
    // Uses only the parent's size, so the result is right for a control placed directly in
    // aParent. Heights of 200 and 50 give 100 - 25 = 75; a control larger than the parent gets a
    // negative position.
    if (doVertical)
        aControl->SetTop(aParent->Height() / 2 - aControl->Height() / 2);
    aControl->SetLeft(aParent->Width() / 2 - aControl->Width() / 2);
}

void TFrmCliAncestro::verDlgDependInfo(TComponent* /*Sender*/)
{
    // The smart pointer destroys the window when the method ends, even if showing it raises, so it
    // does not wait for its owner to be destroyed.
    const std::unique_ptr<TDlgDependInfo> dlg(TForm::Create<TDlgDependInfo>(this));
    dlg->ShowModal();
}
