/*
 * Lets the user pick which fields of a dataset to export and then hands the choice to the Excel or
 * the Access exporter. Each export call fills the left list through CargarCampos, shows the form
 * modally, and exports only on mrOk, using the codes in the right list. Mover carries entries
 * between the two lists. Each list holds display labels and field names in parallel, and the two
 * must stay in step, since the user sees the labels but the exporters receive the names.
 */
#include "formsvc/UGnExcex.h"

#include <QListWidget>

#include "platform/core/SysUtils.h"

TFrmExcelex* FrmExcelex = nullptr;

TFrmExcelex::TFrmExcelex(TComponent* AOwner) : TForm(AOwner)
{
    SetName(QStringLiteral("FrmExcelex"));
    SetBounds(0, 0, 520, 360);

    auto lista = [this](const char* name, int left) {
        auto* l = new TZsListCodigo(this);
        l->SetName(QString::fromLatin1(name));
        l->SetParent(this);
        l->SetBounds(left, 8, 210, 300);
        l->List()->setSelectionMode(QAbstractItemView::ExtendedSelection);
        return l;
    };
    LstCdgDatos = lista("LstCdgDatos", 8);
    LstCdgSeleccion = lista("LstCdgSeleccion", 302);

    auto boton = [this](const char* name, const QString& caption, int left, int top) {
        auto* b = new TButton(this);
        b->SetName(QString::fromLatin1(name));
        b->SetParent(this);
        b->SetBounds(left, top, 70, 25);
        b->SetCaption(caption);
        return b;
    };
    BtnSeleAlgu = boton("BtnSeleAlgu", QStringLiteral(">"), 225, 60);
    BtnSeleTodo = boton("BtnSeleTodo", QStringLiteral(">>"), 225, 95);
    BtnDispAlgu = boton("BtnDispAlgu", QStringLiteral("<"), 225, 150);
    BtnDispTodo = boton("BtnDispTodo", QStringLiteral("<<"), 225, 185);
    BtnAceptar = boton("BtnAceptar", QStringLiteral("&Aceptar"), 352, 320);
    BtnCerrar = boton("BtnCerrar", QStringLiteral("&Cerrar"), 432, 320);
    BtnAceptar->SetModalResult(mrOk);
    BtnCerrar->SetModalResult(mrCancel);
    BtnAceptar->OnClick = [this](TComponent*) { SetModalResult(mrOk); };
    BtnCerrar->OnClick = [this](TComponent*) { SetModalResult(mrCancel); };

    BtnSeleAlgu->OnClick = [this](TComponent*) { Mover(LstCdgDatos, LstCdgSeleccion, false); };
    BtnSeleTodo->OnClick = [this](TComponent*) { Mover(LstCdgDatos, LstCdgSeleccion, true); };
    BtnDispAlgu->OnClick = [this](TComponent*) { Mover(LstCdgSeleccion, LstCdgDatos, false); };
    BtnDispTodo->OnClick = [this](TComponent*) { Mover(LstCdgSeleccion, LstCdgDatos, true); };
    // A double click moves the whole selection, as the > button does, not just the row under the
    // mouse.
    QObject::connect(LstCdgDatos->List(), &QListWidget::itemDoubleClicked, this,
                     [this] { SafeCall([this] { Mover(LstCdgDatos, LstCdgSeleccion, false); }, this); });
    QObject::connect(LstCdgSeleccion->List(), &QListWidget::itemDoubleClicked, this,
                     [this] { SafeCall([this] { Mover(LstCdgSeleccion, LstCdgDatos, false); }, this); });

    scExcelExport1 = new TscExcelExport(this);
    scExcelExport1->SetName(QStringLiteral("scExcelExport1"));
    scExcelExport1->SetShowExcelAfterExport(true);
    KAccessExport1 = new TZAccessExport(this);
    KAccessExport1->SetName(QStringLiteral("KAccessExport1"));
    FrmExcelex = this;
}

TFrmExcelex::~TFrmExcelex()
{
    // Cleared only by the form it points to: if a second form was built later, destroying the
    // first leaves the pointer on the second.
    if (FrmExcelex == this)
        FrmExcelex = nullptr;
}

// Offers the visible fields that pass the tests below and empties the right list, so a choice from
// an earlier export is not carried over.
void TFrmExcelex::CargarCampos(TDataSet* dataSet, TDestinoExport destino)
{
    QStringList items, codes;
    const QString tipo = Trim(FUsuario).toUpper();
    // User types C and D, in either letter case and with blanks around them, are not offered the
    // audit fields.
    const bool restringido = tipo == u"C" || tipo == u"D";
    static const QStringList audit = {"ACT_USUA", "ACT_HORA", "ACT_ESTA"};
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField* f = dataSet->Fields()[i];
        if (!f->Visible())
            continue;
        if (restringido && audit.contains(Trim(f->FieldName()).toUpper()))
            continue;
        // The class name itself is compared, so a field class with another name, even one derived
        // from TBlobField, passes.
        if (f->ClassName().compare(QLatin1String("TBlobField"), Qt::CaseInsensitive) == 0)
            continue;
        // Access gets only fields stored in the data; calculated ones stay available for Excel.
        if (destino == TDestinoExport::Access && f->FieldKind() != fkData)
            continue;
        items << f->DisplayLabel();
        codes << f->FieldName();
    }
    LstCdgDatos->SetItems(items);
    LstCdgDatos->SetCodigos(codes);
    LstCdgSeleccion->SetItems(QStringList());
    LstCdgSeleccion->SetCodigos(QStringList());
}

// Both lists are read in full before either is written, because refilling the source would lose
// its selection. With A, B, C and only B selected, the source keeps A and C, and B goes to the end
// of the target. value(i) gives an empty code where the code list is shorter.
void TFrmExcelex::Mover(TZsListCodigo* desde, TZsListCodigo* hacia, bool todos)
{
    QListWidget* list = desde->List();
    QStringList items = desde->Items()->ToStringList();
    QStringList codes = desde->Codigos();
    QStringList toItems = hacia->Items()->ToStringList();
    QStringList toCodes = hacia->Codigos();
    QList<int> keep;
    for (int i = 0; i < items.size(); ++i) {
        if (todos || list->item(i)->isSelected()) {
            toItems << items[i];
            toCodes << codes.value(i);
        } else {
            keep << i;
        }
    }
    QStringList restItems, restCodes;
    for (int i : keep) {
        restItems << items[i];
        restCodes << codes.value(i);
    }
    desde->SetItems(restItems);
    desde->SetCodigos(restCodes);
    hacia->SetItems(toItems);
    hacia->SetCodigos(toCodes);
}

void TFrmExcelex::PStGn_CamposExp(TDataSet* FDataset, const QString& pStTipoUsuario)
{
    PStGn_CamposExp(FDataset, pStTipoUsuario, FDataset ? FDataset->RecordCount() : 0,
                    FormatSettings.CurrencyString);
}

void TFrmExcelex::PStGn_CamposExp(TDataSet* FDataset, const QString& pStTipoUsuario, int pInTotRegi,
                                  const QString& pStCurrencySymbol)
{
    FUsuario = pStTipoUsuario;
    SetCaption(QStringLiteral("Ostrak - Exportar Excel"));
    CargarCampos(FDataset, TDestinoExport::Excel);
    if (ShowModal() != mrOk)
        return;
    // campos is a local list passed by address; it stays alive through the export, which runs
    // before this method returns. It holds the field names in the order of the right list, and is
    // empty if the user accepted without choosing.
    TStringList campos;
    campos.Assign(LstCdgSeleccion->Codigos());
    scExcelExport1->SetCampos(&campos);
    scExcelExport1->SetDataSet(FDataset);
    scExcelExport1->ExportDataSet(pInTotRegi, pStCurrencySymbol);
}

// Unlike the Excel call, this one passes no record count or currency symbol to its exporter.
void TFrmExcelex::AccessExport(TDataSet* FDataset, const QString& pStTipoUsuario)
{
    FUsuario = pStTipoUsuario;
    SetCaption(QStringLiteral("Ostrak - Exportar MS Access"));
    CargarCampos(FDataset, TDestinoExport::Access);
    if (ShowModal() != mrOk)
        return;
    TStringList campos;
    campos.Assign(LstCdgSeleccion->Codigos());
    KAccessExport1->SetCampos(&campos);
    KAccessExport1->SetDataSet(FDataset);
    KAccessExport1->ExportarDataSet();
}
