/*
 * Shows a dataset's records as a tree, linking each record to its parent by key, and keeps the
 * selected node and the current record in step. TTreelink passes dataset events on: opening or
 * changing the data rebuilds the tree through Construir, and scrolling selects the matching node.
 * CrearArbol reads the children of one key through a temporary filter and then calls itself for
 * each child. Construyendo and Clicking stop the dataset events that the tree causes itself from
 * starting another build. FLevels ties each node read from the dataset to its key text, which
 * TreeViewExpanding needs to read children later.
 */
#include "controls/zdbtree.h"

#include <functional>

#include "platform/core/SysUtils.h"
#include "platform/db/DB.h"
#include "platform/ui/VirtualTrees.h"

namespace {

// The 8-bit string kinds; a wide-string field counts as a number here.
bool isStringField(const TField* field)
{
    return field->DataType() == ftString || field->DataType() == ftFixedChar;
}

int keyValue(const TField* field)
{
    // Keys are handled as integers whatever the field type: the text "12 " gives 12.
    return isStringField(field) ? StrToInt(field->AsString().trimmed()) : field->AsInteger();
}

QString quoted(const QString& text)
{
    QString doubled = text;
    // Doubling the quotes keeps the text one literal inside a filter: O'Higgins becomes
    // 'O''Higgins'.
    doubled.replace(u'\'', QStringLiteral("''"));
    return u'\'' + doubled + u'\'';
}

// "N", blank or null: the node is active.
bool activo(const TField* estActi)
{
    if (estActi->IsNull())
        return true;
    const QString s = estActi->AsString().trimmed();
    // Any other text, such as "S", means inactive.
    return s.isEmpty() || s == QLatin1String("N");
}

// Restores the build state whatever happens in between.
class TBuildGuard {
public:
    explicit TBuildGuard(std::function<void()> done) : m_done(std::move(done)) {}
    // Runs at the end of the scope, also when an exception leaves it. Guards in one scope run in
    // reverse order of declaration.
    ~TBuildGuard() { m_done(); }
    TBuildGuard(const TBuildGuard&) = delete;
    TBuildGuard& operator=(const TBuildGuard&) = delete;

private:
    std::function<void()> m_done;
};

}  // namespace

// ---- TTreelink ----

void TTreelink::ActiveChanged()
{
    // Closing the dataset does nothing here.
    if (Active())
        FDbTree->Construir();
}

void TTreelink::DataSetChanged()
{
    FDbTree->DataChanged();
}

void TTreelink::DataSetScrolled(int)
{
    FDbTree->RecordNumberChanged();
}

void TTreelink::RecordChanged(TField* field)
{
    FDbTree->RecordChanged(field);
}

// ---- TZSDBTree ----

TZSDBTree::TZSDBTree(TComponent* AOwner)
    : TTreeView(AOwner), FLevels(new TStringList), FTreelink(std::make_unique<TTreelink>(this))
{
    OnExpanding = [this](TComponent* Sender, TTreeNode* Node, bool& AllowExpansion) {
        TreeViewExpanding(Sender, Node, AllowExpansion);
    };
}

TZSDBTree::~TZSDBTree()
{
    // Unlinked first, so no dataset event reaches the tree while it is taken apart. The nodes must
    // go before FLevels, because Delete searches that list and frees each node's TDatosNodo.
    FTreelink->SetDataSource(nullptr);
    Items()->Clear();
    delete FLevels;
}

TDataSource* TZSDBTree::DataSource() const
{
    return FTreelink->DataSource();
}

void TZSDBTree::SetDataSource(TDataSource* source)
{
    if (TDataSource* old = FTreelink->DataSource())
        old->RemoveFreeNotification(this);
    FTreelink->SetDataSource(source);
    if (source)
        source->FreeNotification(this);
}

void TZSDBTree::Notification(TComponent* component, TOperation operation)
{
    TTreeView::Notification(component, operation);
    // Drops the pointer to a data source or image list that is being destroyed, so neither is used
    // afterwards.
    if (operation == opRemove && FTreelink && component == FTreelink->DataSource())
        FTreelink->SetDataSource(nullptr);
    if (operation == opRemove && component == FImagenDefa)
        FImagenDefa = nullptr;
}

void TZSDBTree::SetInicio(int value)
{
    if (value == FInicio)
        return;
    FInicio = value;
    if (FTreelink->Active())
        Construir();
}

int TZSDBTree::KeyOf(const TTreeNode* node)
{
    const auto* datos = node ? static_cast<const TDatosNodo*>(node->Data()) : nullptr;
    // -1 stands for no node or a node without data.
    return datos ? datos->ID : -1;
}

void TZSDBTree::Delete(TTreeNode* Node)
{
    TTreeView::Delete(Node);
    // Nodes added by InsertarNodo are not in FLevels, so a missing entry is normal.
    const int i = FLevels->IndexOfObject(Node);
    if (i >= 0)
        FLevels->Delete(i);
    delete static_cast<TDatosNodo*>(Node->Data());
    Node->SetData(nullptr);
}

// The results are dropped; the calls serve to raise on an unknown field name before Construir
// changes any state. Needs a dataset to be linked.
void TZSDBTree::CheckFields() const
{
    TDataSet* ds = FTreelink->DataSet();
    ds->FieldByName(FCampoLlave);
    ds->FieldByName(FCampoBusqueda);
    ds->FieldByName(FCampoDespliegue);
    if (FBoOnDemand) {
        ds->FieldByName(QStringLiteral("num_nive"));
        ds->FieldByName(QStringLiteral("per_movi"));
        ds->FieldByName(QStringLiteral("est_acti"));
    }
}

void TZSDBTree::Construir()
{
    // The build filters and moves the dataset, and CambioNodo moves it too; events from either end
    // here.
    if (Construyendo || Clicking)
        return;
    TDataSet* ds = FTreelink->DataSet();
    if (!ds || !ds->Active())
        return;
    CheckFields();
    Construyendo = true;
    ds->DisableControls();
    SetCursor(crHourGlass);
    // Filtering and scanning lose the current record, so its place is kept for the guard below.
    const TBookmark actual = ds->GetBookmark();
    {
        // EnableControls comes before Construyendo is cleared, so a change event it raises does
        // not start a second build. The inner guard ends the item update before this one runs.
        TBuildGuard guard([this, ds, &actual] {
            if (ds->BookmarkValid(actual))
                ds->GotoBookmark(actual);
            ds->EnableControls();
            SetCursor(crDefault);
            Construyendo = false;
        });
        Items()->BeginUpdate();
        TBuildGuard update([this] { Items()->EndUpdate(); });
        FLevels->Clear();
        Items()->Clear();
        if (!Images()) {
            if (!FImagenDefa) {
                FImagenDefa = new TImageList(this);
                RegisterHojasBitmap();
                FImagenDefa->ResourceLoad(QStringLiteral("Hojas"), clOlive);
            }
            SetImages(FImagenDefa);
        }
        // The dataset's own filter text, which CrearArbol puts back after using Filter for its own
        // search.
        gStFiltro = ds->Filter();
        Profundidad = 0;
        FRuta.clear();
        CrearArbol(FInicio, nullptr);
    }
    // Must follow the block: by then the guard has restored the record whose node is to be
    // selected.
    RecordNumberChanged();
}

// Adds the children of pValor under pNodo, or at the top when pNodo is null. The children are
// collected first and visited after the scan, because each recursive call changes the filter and
// the position the loop depends on.
void TZSDBTree::CrearArbol(int pValor, TTreeNode* pNodo)
{
    ++Profundidad;
    // Meeting the start key again below the top would build the whole tree inside itself. The
    // depth is lowered by hand because its guard does not exist yet.
    if (pValor == FInicio && Profundidad > 1) {
        --Profundidad;
        return;
    }
    TDataSet* ds = FTreelink->DataSet();
    TField* padre = ds->FieldByName(FCampoBusqueda);
    TField* llave = ds->FieldByName(FCampoLlave);
    TField* despliegue = ds->FieldByName(FCampoDespliegue);
    QList<TTreeNode*> hijos;
    QList<int> llaves;
    TBuildGuard depth([this] { --Profundidad; });
    {
        // Turns the filter off at the end of this block, before the recursion sets its own.
        TBuildGuard filterOff([ds] { ds->SetFiltered(false); });
        const QString valor = QString::number(pValor);
        // For key 5 the condition ends in = 5 on a numeric field and in = '5' on a string field.
        ds->SetFilter(padre->FieldName() + QStringLiteral(" = ") +
                      (isStringField(padre) ? quoted(valor) : valor));
        ds->SetFiltered(true);
        if (ds->IsEmpty() && pNodo)
            pNodo->SetHasChildren(false);
        for (ds->First(); !ds->Eof(); ds->Next()) {
            const int clave = keyValue(llave);
            // Key 12 with the text "Caja" shows as "12 Caja"; a null display field leaves the node
            // blank.
            const QString texto =
                despliegue->IsNull() ? QString() : QString::number(clave) + u' ' + despliegue->AsString();
            // The node's data is freed in Delete.
            TTreeNode* hijo = Items()->AddChildObject(pNodo, texto, new TDatosNodo(clave));
            // Each node counts as expandable until reading its children finds none.
            hijo->SetHasChildren(true);
            if (FBoOnDemand) {
                // Levels above 5 share image 5. The call for the node itself sets its images again
                // below, so these last only on nodes it does not reach.
                const int nivel = std::min(ds->FieldByName(QStringLiteral("num_nive"))->AsInteger(), 5);
                hijo->SetImageIndex(nivel);
                hijo->SetSelectedIndex(nivel);
                const bool movimiento =
                    ds->FieldByName(QStringLiteral("per_movi"))->AsString().trimmed() == QLatin1String("S");
                if (!movimiento || !activo(ds->FieldByName(QStringLiteral("est_acti")))) {
                    hijo->SetText(hijo->Text().trimmed() + QStringLiteral("(Inactiva)"));
                    hijo->SetImageIndex(8);
                    hijo->SetSelectedIndex(8);
                }
            }
            FLevels->AddObject(llave->AsString().trimmed(), hijo);
            hijos << hijo;
            llaves << clave;
        }
    }
    if (pNodo) {
        if (!hijos.isEmpty()) {
            // Profundidad is 1 for the call without a node, so a top node with children gets image
            // 2, its child with children 3, up to 5. Nodes without children get 0, or 1 when
            // selected.
            const int imagen = std::min<int>(Profundidad, 5);
            pNodo->SetImageIndex(imagen);
            pNodo->SetSelectedIndex(imagen);
        } else {
            pNodo->SetImageIndex(0);
            pNodo->SetSelectedIndex(1);
        }
        FRuta << pValor;
    }
    TBuildGuard path([this, pNodo] {
        if (pNodo)
            FRuta.removeLast();
        FTreelink->DataSet()->SetFilter(gStFiltro);
    });
    // A key already on the path from the top is not followed, which ends cycles: with 5 above 9
    // and 9 above 5, the second 5 gets a node but is not read further.
    for (int i = 0; i < hijos.size(); ++i)
        if (!FRuta.contains(llaves.at(i)))
            CrearArbol(llaves.at(i), hijos.at(i));
}

void TZSDBTree::TreeViewExpanding(TComponent*, TTreeNode* Node, bool& AllowExpansion)
{
    AllowExpansion = true;
    // Children already there are kept as they are; only an empty node is read.
    if (Node->Count() > 0)
        return;
    const int i = FLevels->IndexOfObject(Node);
    TDataSet* ds = FTreelink->DataSet();
    if (i < 0 || !ds || !ds->Active())
        return;
    const int clave = StrToInt(FLevels->Strings(i));
    ds->DisableControls();
    Construyendo = true;
    TBuildGuard guard([this, ds] {
        ds->EnableControls();
        Construyendo = false;
    });
    // Rebuilds the path from the ancestors, topmost first, so that CrearArbol's cycle check also
    // holds when it starts in the middle of the tree.
    FRuta.clear();
    for (TTreeNode* p = Node->Parent(); p; p = p->Parent())
        FRuta.prepend(KeyOf(p));
    CrearArbol(clave, Node);
}

void TZSDBTree::DataChanged()
{
    Construir();
}

TTreeNode* TZSDBTree::NodeWithKey(int key) const
{
    // Walks the nodes one by one; with duplicate keys the first one found wins.
    for (TTreeNode* n = Items()->GetFirstNode(); n; n = n->GetNext())
        if (KeyOf(n) == key)
            return n;
    return nullptr;
}

void TZSDBTree::RecordNumberChanged()
{
    TDataSet* ds = FTreelink->DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    // FindField with a null test, because a scroll may come while the key field is missing.
    // Selecting a node here does not call CambioNodo.
    TField* llave = ds->FindField(FCampoLlave);
    if (!llave || llave->IsNull())
        return;
    if (TTreeNode* n = NodeWithKey(keyValue(llave)))
        SetSelected(n);
}

void TZSDBTree::RecordChanged(TField* field)
{
    if (Construyendo || Clicking || !field)
        return;
    // Field names are compared without case, and other fields leave the tree alone.
    if (field->FieldName().toUpper() != FCampoDespliegue.toUpper())
        return;
    if (TTreeNode* n = Selected())
        n->SetText(field->AsString());
}

void TZSDBTree::CambioNodo()
{
    TTreeNode* n = Selected();
    TDataSet* ds = FTreelink->DataSet();
    if (!n || !n->Data() || !ds || !ds->Active())
        return;
    TField* llave = ds->FieldByName(FCampoLlave);
    const int clave = KeyOf(n);
    // Locate scrolls the dataset; the flag keeps the resulting events from rebuilding the tree
    // under the node just chosen.
    Clicking = true;
    TBuildGuard guard([this] { Clicking = false; });
    ds->Locate(FCampoLlave, isStringField(llave) ? QVariant(QString::number(clave)) : QVariant(clave));
}

void TZSDBTree::Click()
{
    TTreeView::Click();
    CambioNodo();
}

void TZSDBTree::KeyDown(quint16& Key, TShiftState Shift)
{
    // The inherited handling comes first, so a selection it moves is the one CambioNodo reads.
    TTreeView::KeyDown(Key, Shift);
    CambioNodo();
}

void TZSDBTree::InsertarNodo(qint32 ID, qint32 IDPadre, const QString& Nombre)
{
    TTreeNode* sel = Selected();
    TTreeNode* padre = nullptr;
    // With node 3 selected, a new node whose IDPadre is 3 goes straight under it, without a
    // search. With nothing selected and IDPadre equal to ID, sel is null and the node goes to the
    // top. An unknown parent falls back to the selected node.
    if (sel ? IDPadre == KeyOf(sel) : IDPadre == ID) {
        padre = sel;
    } else {
        padre = NodeWithKey(IDPadre);
        if (!padre)
            padre = sel;
    }
    // Adds to the tree alone: the dataset is not touched, and without an FLevels entry expanding
    // this node reads nothing.
    Items()->AddChildObject(padre, Nombre, new TDatosNodo(ID));
}
