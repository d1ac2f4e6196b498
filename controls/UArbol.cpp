/*
 * Builds and drives a dialog in which the user picks a tree and then one node of it. The
 * constructor creates the components and writes the SQL, and showing the form runs it. Choosing a
 * tree loads its top level, and a double click loads the children of one node. Ticking the search
 * box reloads all seven levels, because the search walks nodes in memory and does not query.
 * Accepting copies the chosen node and its ancestors into the form's result fields and closes with
 * mrOk. gBoCargando blocks closing and reloading during the full load, gBoArbolCargado records
 * that it was done, and gvnNode holds the last match.
 */
#include "controls/UArbol.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTreeView>

#include <functional>

#include "data/USClientDataSet.h"
#include "data/USDataSource.h"
#include "platform/appserver/MConnect.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/DB.h"
#include "platform/dbctrls/DBLookupCtrls.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/StdCtrls.h"

TFrmGnArbol* FrmGnArbol = nullptr;

namespace {

// The constructor gives this provider name to the form's datasets, so the remote server must
// expose a provider called exactly this.
const QString kProveedor = QStringLiteral("DtsPTemporal");

// Common start of both node queries. It ends inside the WHERE clause, so the pieces appended to it
// must begin with AND and use the aliases A and N.
const QString kSqlNodos = QStringLiteral(
    " SELECT A.RMT_ANTE, A.RMT_ANIV, A.COD_NIVE, A.NUM_NIVE, A.IDE_NIVE, N.NOM_NIVE"
    "   FROM GN_ANIVE A, GN_NIVEL N"
    "  WHERE (A.COD_EMPR = N.COD_EMPR)"
    "    AND (A.COD_ARBO = N.COD_ARBO)"
    "    AND (A.IDE_ARBO = N.IDE_ARBO)"
    "    AND (A.NUM_NIVE = N.NUM_NIVE)"
    "    AND (A.COD_NIVE = N.COD_NIVE)"
    "    AND (A.IDE_NIVE = N.IDE_NIVE)"
    "    AND (A.COD_EMPR = :P_COD_EMPR)"
    "    AND (A.COD_ARBO = :P_COD_ARBO)"
    "    AND (A.IDE_ARBO = :P_IDE_ARBO)");
// Narrows the query to the direct children of one node; a P_RMT_ANTE of 0 gives the top level.
const QString kCondPadre = QStringLiteral("    AND (A.RMT_ANTE = :P_RMT_ANTE)");
// Narrows the query to one whole level, whatever the parents, for the full load.
const QString kCondNivel = QStringLiteral("  AND (A.NUM_NIVE = :P_NUM_NIVE)");
// Keeps rows with PER_MOVI 'S' whose EST_ACTI is null, blank or 'N'. The closing parenthesis at
// the end is what lets ORDER BY be appended with no space before it.
const QString kCondActivos = QStringLiteral(
    "  AND ((A.EST_ACTI IS NULL) OR (A.EST_ACTI = 'N') OR (RTRIM(A.EST_ACTI) = ''))"
    "  AND (A.PER_MOVI = 'S')");

// Runs a function when the scope ends, by return or by exception, so paired calls such as
// BeginUpdate and EndUpdate stay balanced. Copying is disabled because a copy would run the
// function a second time.
class TFinally {
public:
    explicit TFinally(std::function<void()> fn) : m_fn(std::move(fn)) {}
    // A destructor is noexcept, so the function must be neither empty nor able to throw: either
    // would end the program.
    ~TFinally() { m_fn(); }
    TFinally(const TFinally&) = delete;
    TFinally& operator=(const TFinally&) = delete;

private:
    std::function<void()> m_fn;
};

// Removes trailing spaces only, not tabs or leading blanks: "Norte  " becomes "Norte", and a text
// of spaces becomes empty. The parameter is a copy, so the caller's string is untouched.
QString trimRight(QString s)
{
    while (s.endsWith(u' '))
        s.chop(1);
    return s;
}

// The band down the chooser's left side.
QImage Banda()
{
    QImage img(40, 420, QImage::Format_ARGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 420);
    g.setColorAt(0, QColor(20, 60, 140));
    g.setColorAt(1, QColor(120, 170, 230));
    // A new QImage holds undefined pixels, so the gradient has to cover the whole rectangle before
    // anything else is drawn.
    p.fillRect(img.rect(), g);
    p.setPen(QColor(255, 255, 255, 200));
    // Draws eight small node-and-children motifs, at y = 30, 78 and so on up to 366. Each reaches
    // 28 pixels down, so the last ends at 394, inside the 420 of the image.
    for (int y = 30; y < 400; y += 48) {
        p.drawRect(12, y, 16, 10);
        p.drawLine(20, y + 10, 20, y + 20);
        p.drawRect(6, y + 20, 10, 8);
        p.drawRect(24, y + 20, 10, 8);
    }
    return img;
}

// The search button's glyph: a magnifying glass.
QImage Lupa()
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(ColorToQColor(clOlive));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 30, 30), 2));
    p.setBrush(QColor(200, 230, 255));
    p.drawEllipse(2, 2, 8, 8);
    p.drawLine(9, 9, 14, 14);
    // Painting ends here, before a pixel is written directly into the image.
    p.end();
    // By VCL convention the bottom-left pixel gives a glyph's transparent colour, so it must hold
    // the exact background olive.
    img.setPixelColor(0, 15, ColorToQColor(clOlive));
    return img;
}

}  // namespace

// Leaves the choice of tree to the user; the 0 passed as tree code is only a filler, since pBoFijo
// is false.
TFrmGnArbol::TFrmGnArbol(TComponent* aOwner, TCustomRemoteServer* pServidor, qint32 pCodEmpr,
                         const QString& pIdeArbo)
    : TFrmGnArbol(aOwner, pServidor, pCodEmpr, pIdeArbo, 0, false)
{
}

// Fixes the tree to pCodArbo: the combo is disabled and FormShow selects the tree by itself.
TFrmGnArbol::TFrmGnArbol(TComponent* aOwner, TCustomRemoteServer* pServidor, qint32 pCodEmpr,
                         const QString& pIdeArbo, qint32 pCodArbo)
    : TFrmGnArbol(aOwner, pServidor, pCodEmpr, pIdeArbo, pCodArbo, true)
{
}

// Shared by both public constructors. pBoFijo is not stored: it decides which parameters the SQL
// contains, and FormShow later tells the two modes apart by looking for P_COD_ARBO. No query is
// opened here.
TFrmGnArbol::TFrmGnArbol(TComponent* aOwner, TCustomRemoteServer* pServidor, qint32 pCodEmpr,
                         const QString& pIdeArbo, qint32 pCodArbo, bool pBoFijo)
    : TForm(aOwner)
{
    // Must come first, because the lines below use the components it creates.
    CrearComponentes();
    // Slot 0 is for the chosen node and slots 1 to 7 for the levels on its path; all read 0 until
    // a node is accepted.
    gArInNiveles.fill(0);
    gArInCodNiveles.fill(0);

    RegisterHojasBitmap();
    ImgLstArbol->Clear();
    ImgLstArbol->ResourceLoad(QStringLiteral("Hojas"), clOlive);

    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        // Compares the exact class, so a dataset of a derived class would be passed over. The
        // components are found here because CrearComponentes gave them this form as owner.
        if (c->metaObject() == &SClientDataSet::staticMetaObject) {
            auto* q = static_cast<SClientDataSet*>(c);
            q->SetRemoteServer(pServidor);
            q->SetProviderName(kProveedor);
        }
    }

    vstGnArbol->Clear();
    vstGnArbol->View()->viewport()->update();
    vstGnArbol->OnPaintText = [](TVirtualStringTree*, TCanvas* TargetCanvas, PVirtualNode, int Column,
                                 TVSTTextType) {
        if (Column == 0)
            TargetCanvas->Font().SetSize(6);
    };
    // Datos reads each node's data as a TRecDatos, so the type has to be set before the first node
    // is added.
    vstGnArbol->SetNodeDataType<TRecDatos>();

    // The company code is kept in 16 bits, so it must lie between -32768 and 32767.
    gSmCodEmpr = qint16(pCodEmpr);
    gStIdeArbo = pIdeArbo;
    TStrings* sql = QryGnArbol->SQL();
    sql->Clear();
    if (pBoFijo) {
        gInCodArbo = pCodArbo;
        DBCmbNomArbo->SetEnabled(false);
        sql->Add(QStringLiteral(" SELECT * FROM GN_ARBOL            WHERE (COD_EMPR = :P_COD_EMPR)     AND "
                                "(IDE_ARBO = :P_IDE_ARBO)     "
                                "AND (COD_ARBO = :P_COD_ARBO)     AND (CAP_FIJA = ") +
                 QStringLiteral("'S'") + QStringLiteral(")"));
    } else {
        DBCmbNomArbo->SetEnabled(true);
        sql->Add(
            QStringLiteral(
                " SELECT * FROM GN_ARBOL            WHERE (IDE_ARBO = :P_IDE_ARBO)     AND (CAP_FIJA = ") +
            QStringLiteral("'S'") + QStringLiteral(")"));
        // Company 0 means no company filter: the combo then lists the trees of all companies that
        // match P_IDE_ARBO.
        if (pCodEmpr != 0)
            sql->Add(QStringLiteral(" AND (COD_EMPR = :P_COD_EMPR)"));
    }
    // The combo is keyed by tree code when a company or a tree is given, and by name when the list
    // spans companies. A fixed tree needs the code as key, because FormShow sets KeyValue to
    // gInCodArbo.
    const bool porCodigo = pCodEmpr != 0 || QryGnArbol->Params().FindParam(QStringLiteral("P_COD_ARBO"));
    DBCmbNomArbo->SetKeyField(porCodigo ? QStringLiteral("COD_ARBO") : QStringLiteral("NOM_ARBO"));
}

// Detaches the key filter and empties the tree while the form's members and handlers still exist,
// so neither can call into a half-destroyed form.
TFrmGnArbol::~TFrmGnArbol()
{
    if (EdtFiltro && EdtFiltro->Edit())
        EdtFiltro->Edit()->removeEventFilter(this);
    vstGnArbol->Clear();
}

// Creates the components with the form as owner, which is why the destructor does not delete them.
// GrbBuscar has to exist before the search controls that take it as parent.
void TFrmGnArbol::CrearComponentes()
{
    SetName(QStringLiteral("FrmGnArbol"));
    SetCaption(QStringLiteral("Selección de Niveles"));
    SetBounds(0, 0, 530, 560);
    if (Widget())
        Widget()->setFixedSize(530, 560);

    QryGnArbol = new SClientDataSet(this);
    QryGnArbol->SetName(QStringLiteral("QryGnArbol"));
    QryNodos = new SClientDataSet(this);
    QryNodos->SetName(QStringLiteral("QryNodos"));
    // Loads the children of one node, for the top level and for double clicks.
    QryNodos->SetCommandText(kSqlNodos + kCondPadre + kCondActivos +
                             QStringLiteral("ORDER BY A.RMT_ANTE, A.RMT_ANIV"));
    QryGnAnive = new SClientDataSet(this);
    QryGnAnive->SetName(QStringLiteral("QryGnAnive"));
    // Loads one level at a time for the full load. Sorting by parent and then by RMT_ANIV gives
    // siblings the same order as in QryNodos.
    QryGnAnive->SetCommandText(kSqlNodos + kCondNivel + kCondActivos +
                               QStringLiteral("ORDER BY A.RMT_ANTE, A.NUM_NIVE, A.RMT_ANIV"));
    DtsGnArbol = new SDataSource(this);
    DtsGnArbol->SetName(QStringLiteral("DtsGnArbol"));
    DtsGnArbol->SetDataSet(QryGnArbol);

    ImgLstArbol = new TImageList(this);
    ImgLstArbol->SetName(QStringLiteral("ImgLstArbol"));

    Image1 = new TImage(this);
    Image1->SetName(QStringLiteral("Image1"));
    Image1->SetParent(this);
    Image1->SetBounds(8, 8, 40, 500);
    Image1->Picture()->Bitmap()->SetImage(Banda());
    Image1->SetStretch(true);

    Label1 = new TLabel(this);
    Label1->SetName(QStringLiteral("Label1"));
    Label1->SetParent(this);
    Label1->SetCaption(QStringLiteral("Árbol"));
    Label1->SetBounds(58, 12, 40, 16);

    DBCmbNomArbo = new TDBLookupComboBox(this);
    DBCmbNomArbo->SetName(QStringLiteral("DBCmbNomArbo"));
    DBCmbNomArbo->SetParent(this);
    DBCmbNomArbo->SetBounds(100, 8, 330, 24);
    DBCmbNomArbo->SetListSource(DtsGnArbol);
    DBCmbNomArbo->SetListField(QStringLiteral("NOM_ARBO"));
    DBCmbNomArbo->OnClick = [this](TComponent* Sender) { DBCmbNomArboClick(Sender); };

    ChkBuscar = new TCheckBox(this);
    ChkBuscar->SetName(QStringLiteral("ChkBuscar"));
    ChkBuscar->SetParent(this);
    ChkBuscar->SetCaption(QStringLiteral("Buscar"));
    ChkBuscar->SetBounds(440, 10, 80, 20);
    ChkBuscar->OnClick = [this](TComponent* Sender) { ChkBuscarClick(Sender); };

    GrbBuscar = new TGroupBox(this);
    GrbBuscar->SetName(QStringLiteral("GrbBuscar"));
    GrbBuscar->SetParent(this);
    GrbBuscar->SetBounds(58, 38, 462, 56);
    // The search controls start disabled; HabilitarBusqueda switches them together with the check
    // box.
    GrbBuscar->SetEnabled(false);

    Label2 = new TLabel(this);
    Label2->SetName(QStringLiteral("Label2"));
    Label2->SetParent(GrbBuscar);
    Label2->SetCaption(QStringLiteral("Campo"));
    Label2->SetBounds(8, 24, 40, 16);

    CmbCampo = new TComboBox(this);
    CmbCampo->SetName(QStringLiteral("CmbCampo"));
    CmbCampo->SetParent(GrbBuscar);
    CmbCampo->SetStyle(csDropDownList);
    CmbCampo->Items()->Add(QStringLiteral("Nivel"));
    CmbCampo->Items()->Add(QStringLiteral("Nombre"));
    // No field is preselected, so SpdBtnBuscarClick refuses to search until the user picks one.
    CmbCampo->SetItemIndex(-1);
    CmbCampo->SetBounds(50, 20, 110, 24);
    CmbCampo->SetEnabled(false);

    Label3 = new TLabel(this);
    Label3->SetName(QStringLiteral("Label3"));
    Label3->SetParent(GrbBuscar);
    Label3->SetCaption(QStringLiteral("Filtro"));
    Label3->SetBounds(170, 24, 36, 16);

    EdtFiltro = new TEdit(this);
    EdtFiltro->SetName(QStringLiteral("EdtFiltro"));
    EdtFiltro->SetParent(GrbBuscar);
    EdtFiltro->SetBounds(208, 20, 210, 24);
    EdtFiltro->SetEnabled(false);
    EdtFiltro->OnChange = [this](TComponent* Sender) { EdtFiltroChange(Sender); };
    // Key presses are caught by eventFilter, which sees them before the edit does and can swallow
    // them.
    EdtFiltro->Edit()->installEventFilter(this);

    SpdBtnBuscar = new TSpeedButton(this);
    SpdBtnBuscar->SetName(QStringLiteral("SpdBtnBuscar"));
    SpdBtnBuscar->SetParent(GrbBuscar);
    SpdBtnBuscar->SetFlat(true);
    TBitmap lupa;
    lupa.SetImage(Lupa());
    SpdBtnBuscar->SetGlyph(lupa);
    SpdBtnBuscar->SetBounds(426, 18, 28, 28);
    SpdBtnBuscar->SetEnabled(false);
    SpdBtnBuscar->OnClick = [this](TComponent* Sender) { SpdBtnBuscarClick(Sender); };

    vstGnArbol = new TVirtualStringTree(this);
    vstGnArbol->SetName(QStringLiteral("vstGnArbol"));
    vstGnArbol->SetParent(this);
    vstGnArbol->SetBounds(58, 102, 462, 406);
    vstGnArbol->SetImages(ImgLstArbol);
    vstGnArbol->OnGetText = [this](TVirtualStringTree*, PVirtualNode Node, int Column, TVSTTextType,
                                   QString& CellText) {
        // Shows for example "[12 - 305] Norte" for COD_NIVE 12 and RMT_ANIV 305. The title is
        // inserted last, so a "%1" inside it is not taken for a placeholder.
        const TRecDatos* d = Datos(Node);
        if (Column == 0 && d)
            CellText = QStringLiteral("[%1 - %2] %3").arg(d->lInCodNive).arg(d->lInRmtNive).arg(d->lStTitulo);
    };
    vstGnArbol->OnGetImageIndex = [this](TVirtualStringTree*, PVirtualNode Node, TVTImageKind Kind,
                                         int Column, bool&, int& ImageIndex) {
        // Images count from 0 and levels from 1, so level 1 takes image 0 and level 7 image 6.
        // Overlay requests are left unanswered.
        const TRecDatos* d = Datos(Node);
        if (Column == 0 && d && Kind != ikOverlay)
            ImageIndex = d->lSmNumNive - 1;
    };
    vstGnArbol->OnDblClick = [this](TComponent* Sender) { vstGnArbolDblClick(Sender); };

    BitBtnAceptar = new TBitBtn(this);
    BitBtnAceptar->SetName(QStringLiteral("BitBtnAceptar"));
    BitBtnAceptar->SetParent(this);
    BitBtnAceptar->SetCaption(QStringLiteral("&Aceptar"));
    BitBtnAceptar->SetBounds(426, 518, 94, 30);
    BitBtnAceptar->SetEnabled(false);
    BitBtnAceptar->OnClick = [this](TComponent* Sender) { BitBtnAceptarClick(Sender); };

    OnShow = [this](TComponent* Sender) { FormShow(Sender); };
}

// The record belongs to its node, so the pointer must not be kept once the tree is cleared.
TRecDatos* TFrmGnArbol::Datos(PVirtualNode node) const
{
    return vstGnArbol->GetNodeData<TRecDatos>(node);
}

bool TFrmGnArbol::CloseQuery()
{
    // CargarTodosNodos processes messages while it loops over the nodes, so a close request can
    // arrive mid-load; it is refused until the load has finished.
    if (gBoCargando)
        return false;
    return TForm::CloseQuery();
}

void TFrmGnArbol::ActualizarAceptar()
{
    // Asks only whether the tree has nodes. That one of them is focused is checked when the button
    // is clicked.
    BitBtnAceptar->SetEnabled(vstGnArbol->RootNodeCount() > 0);
}

// ---- A2: showing ----

void TFrmGnArbol::FormShow(TComponent*)
{
    // The dataset is closed first so that Open runs the query again with the new parameters on
    // each showing.
    QryGnArbol->Close();
    TParams& p = QryGnArbol->Params();
    p.ParamByName(QStringLiteral("P_IDE_ARBO"))->SetAsString(gStIdeArbo);
    // P_COD_EMPR and P_COD_ARBO are in the SQL only in some modes, hence FindParam with a null
    // test, while P_IDE_ARBO is in both texts and is fetched directly.
    if (TParam* empresa = p.FindParam(QStringLiteral("P_COD_EMPR")))
        empresa->SetAsSmallInt(gSmCodEmpr);
    TParam* arbol = p.FindParam(QStringLiteral("P_COD_ARBO"));
    if (arbol)
        arbol->SetAsInteger(gInCodArbo);
    QryGnArbol->Open();
    // With a fixed tree the combo is disabled and the user cannot click it, so the choice and its
    // handler are run from here.
    if (arbol) {
        DBCmbNomArbo->SetKeyValue(gInCodArbo);
        DBCmbNomArboClick(DBCmbNomArbo);
    }
    gBoArbolCargado = false;
}

// ---- A3: choosing a tree ----

void TFrmGnArbol::DBCmbNomArboClick(TComponent*)
{
    // During a full load a new choice would clear the tree under the running loop.
    if (gBoCargando)
        return;
    // Reads the current row of QryGnArbol, the combo's list source, so that row must already be
    // the chosen tree.
    gInCodArbo = QryGnArbol->FieldByName(QStringLiteral("COD_ARBO"))->AsInteger();
    vstGnArbol->Clear();
    // The node it pointed to went with Clear, so the search must not continue from it.
    gvnNode = nullptr;
    CargarNodos(nullptr, 0);
    // Cleared before the box is unticked, so the next tick loads the new tree in full.
    gBoArbolCargado = false;
    ChkBuscar->SetChecked(false);
    // Called directly so that the search controls are disabled even if the box was already
    // unticked.
    ChkBuscarClick(ChkBuscar);
}

// ---- A4, A5: one level ----

void TFrmGnArbol::CargarNodos(PVirtualNode pNodo, qint32 pInRmtAnte)
{
    if (QryNodos->Active())
        QryNodos->Close();
    TParams& p = QryNodos->Params();
    // Company and tree come from the current row, not from the constructor's values, because the
    // list may span several companies.
    p.ParamByName(QStringLiteral("P_COD_EMPR"))
        ->SetAsSmallInt(QryGnArbol->FieldByName(QStringLiteral("COD_EMPR"))->AsInteger());
    p.ParamByName(QStringLiteral("P_COD_ARBO"))
        ->SetAsSmallInt(QryGnArbol->FieldByName(QStringLiteral("COD_ARBO"))->AsInteger());
    p.ParamByName(QStringLiteral("P_IDE_ARBO"))->SetAsString(gStIdeArbo);
    p.ParamByName(QStringLiteral("P_RMT_ANTE"))->SetAsInteger(pInRmtAnte);
    QryNodos->Open();
    vstGnArbol->BeginUpdate();
    {
        // The inner block ends the update before ActualizarAceptar runs, and also when reading a
        // row throws.
        TFinally fin([this] { vstGnArbol->EndUpdate(); });
        for (QryNodos->First(); !QryNodos->Eof(); QryNodos->Next()) {
            // A null pNodo adds the rows as top-level nodes.
            PVirtualNode nodo = vstGnArbol->AddChild(pNodo);
            TRecDatos* d = Datos(nodo);
            d->lInRmtNive = QryNodos->FieldByName(QStringLiteral("RMT_ANIV"))->AsInteger();
            d->lInRmtAnte = QryNodos->FieldByName(QStringLiteral("RMT_ANTE"))->AsInteger();
            d->lInCodNive = QryNodos->FieldByName(QStringLiteral("COD_NIVE"))->AsInteger();
            d->lSmNumNive = qint16(QryNodos->FieldByName(QStringLiteral("NUM_NIVE"))->AsInteger());
            d->lStTitulo = trimRight(QryNodos->FieldByName(QStringLiteral("NOM_NIVE"))->AsString());
        }
    }
    ActualizarAceptar();
}

// Loads children on demand. A node that already has some is skipped, since loading again would
// duplicate them; a node without children is queried at each double click.
void TFrmGnArbol::vstGnArbolDblClick(TComponent*)
{
    PVirtualNode nodo = vstGnArbol->FocusedNode();
    if (!nodo || vstGnArbol->ChildCount(nodo) > 0)
        return;
    CargarNodos(nodo, Datos(nodo)->lInRmtNive);
    if (vstGnArbol->ChildCount(nodo) > 0)
        vstGnArbol->SetExpanded(nodo, true);
}

// ---- A7: every level ----

PVirtualNode TFrmGnArbol::BuscarPadre(qint32 pInRmtAnte)
{
    // Walks the nodes loaded so far and returns the first whose id matches, or null. On null the
    // caller adds its row at the top level, as happens when the parent was filtered out of the
    // query.
    for (PVirtualNode n = vstGnArbol->GetFirst(); n; n = vstGnArbol->GetNext(n)) {
        // Lets the window repaint during a long load while user input stays out. The walk repeats
        // for each row that has a parent, so the full load slows sharply as the tree grows.
        Application->ProcessMessagesExcludingUserInput();
        const bool es = Datos(n)->lInRmtNive == pInRmtAnte;
        Application->ProcessMessagesExcludingUserInput();
        if (es)
            return n;
    }
    return nullptr;
}

// Rebuilds the whole tree, one query per level from the top down, so a parent is already in the
// tree when its children look for it.
void TFrmGnArbol::CargarTodosNodos()
{
    if (gBoCargando)
        return;
    gBoCargando = true;
    // A fixed tree has the combo disabled already, so its earlier state is restored instead of
    // simply enabling it.
    const bool comboHabilitado = DBCmbNomArbo->Enabled();
    DBCmbNomArbo->SetEnabled(false);
    const TModalResult resultado = ModalResult();
    // Runs on an exception too; otherwise gBoCargando would stay true and CloseQuery would refuse
    // to close the form from then on.
    TFinally fin([this, comboHabilitado, resultado] {
        DBCmbNomArbo->SetEnabled(comboHabilitado);
        // A close asked for during the load does not count.
        if (ModalResult() != resultado)
            SetModalResult(resultado);
        gBoCargando = false;
        ActualizarAceptar();
    });
    vstGnArbol->Clear();
    gvnNode = nullptr;
    // Seven levels match slots 1 to 7 of the result arrays.
    for (int nivel = 1; nivel <= 7; ++nivel) {
        vstGnArbol->BeginUpdate();
        SetCursor(crHourGlass);
        // Closes the update at the end of each level, so the tree can show the levels loaded so
        // far before the next query.
        TFinally nivelFin([this] {
            vstGnArbol->EndUpdate();
            SetCursor(crDefault);
        });
        QryGnAnive->Close();
        TParams& p = QryGnAnive->Params();
        p.ParamByName(QStringLiteral("P_COD_EMPR"))
            ->SetAsSmallInt(QryGnArbol->FieldByName(QStringLiteral("COD_EMPR"))->AsInteger());
        p.ParamByName(QStringLiteral("P_COD_ARBO"))
            ->SetAsSmallInt(QryGnArbol->FieldByName(QStringLiteral("COD_ARBO"))->AsInteger());
        p.ParamByName(QStringLiteral("P_IDE_ARBO"))->SetAsString(gStIdeArbo);
        p.ParamByName(QStringLiteral("P_NUM_NIVE"))->SetAsSmallInt(nivel);
        QryGnAnive->Open();
        for (QryGnAnive->First(); !QryGnAnive->Eof(); QryGnAnive->Next()) {
            const qint32 ante = QryGnAnive->FieldByName(QStringLiteral("RMT_ANTE"))->AsInteger();
            // A row with RMT_ANTE 40 goes under the node whose lInRmtNive is 40; 0 means the row
            // has no parent.
            PVirtualNode padre = ante == 0 ? nullptr : BuscarPadre(ante);
            PVirtualNode nodo = vstGnArbol->AddChild(padre);
            TRecDatos* d = Datos(nodo);
            d->lInRmtNive = QryGnAnive->FieldByName(QStringLiteral("RMT_ANIV"))->AsInteger();
            d->lInRmtAnte = ante;
            d->lInCodNive = QryGnAnive->FieldByName(QStringLiteral("COD_NIVE"))->AsInteger();
            d->lSmNumNive = qint16(QryGnAnive->FieldByName(QStringLiteral("NUM_NIVE"))->AsInteger());
            d->lStTitulo = trimRight(QryGnAnive->FieldByName(QStringLiteral("NOM_NIVE"))->AsString());
        }
    }
}

// ---- A8 to A11: the search ----

void TFrmGnArbol::HabilitarBusqueda()
{
    const bool activa = ChkBuscar->Checked();
    GrbBuscar->SetEnabled(activa);
    CmbCampo->SetEnabled(activa);
    EdtFiltro->SetEnabled(activa);
    SpdBtnBuscar->SetEnabled(activa);
}

void TFrmGnArbol::ChkBuscarClick(TComponent*)
{
    // Unticking the box below can fire this handler again; the flag makes that inner call return
    // without raising the error twice.
    if (gBoAjustando)
        return;
    // Without a tree there is nothing to search: the box is unticked, the controls disabled and
    // the combo focused before the exception is raised.
    if (VarIsEmptyOrNull(DBCmbNomArbo->KeyValue())) {
        if (ChkBuscar->Checked()) {
            gBoAjustando = true;
            TFinally fin([this] { gBoAjustando = false; });
            ChkBuscar->SetChecked(false);
        }
        HabilitarBusqueda();
        if (DBCmbNomArbo->Widget())
            DBCmbNomArbo->Widget()->setFocus();
        throw Exception(QStringLiteral("Debe seleccionar un árbol..."));
    }
    // The full load runs on the first tick for a tree and is skipped on later ones. The flag is
    // set after the load returns, so a load that throws is tried again.
    if (ChkBuscar->Checked() && !gBoArbolCargado) {
        CargarTodosNodos();
        gBoArbolCargado = true;
    }
    HabilitarBusqueda();
}

void TFrmGnArbol::EdtFiltroChange(TComponent*)
{
    // UbicarNodoArbol continues from the focused node or from gvnNode, so both are cleared to
    // start a new text from the top.
    gvnNode = nullptr;
    vstGnArbol->SetFocusedNode(nullptr);
}

void TFrmGnArbol::EdtFiltroKeyPress(TComponent*, QChar& Key)
{
    const char16_t c = Key.unicode();
    if (CmbCampo->Text() == QLatin1String("Nivel")) {
        // Searching by Nivel takes a number, so only digits and a few control keys pass, among
        // them backspace (8), tab (9) and Enter (13).
        const bool permitida = c == 7 || c == 8 || c == 9 || c == 13 || (c >= u'0' && c <= u'9');
        if (!permitida) {
            // The key is cleared before the throw because eventFilter swallows a key that comes
            // back null. EAbort is the exception that shows no message.
            Key = QChar();
            throw EAbort(QString());
        }
    }
    if (c == 13) {
        // Cleared before the search, which may throw, so Enter is swallowed either way.
        Key = QChar();
        SpdBtnBuscarClick(SpdBtnBuscar);
    }
}

bool TFrmGnArbol::eventFilter(QObject* watched, QEvent* event)
{
    if (EdtFiltro && watched == EdtFiltro->Edit() && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // Keys that produce no text, such as the arrows, go straight to the edit.
        if (k->text().isEmpty())
            return false;
        QChar key = k->text().at(0);
        // Return and keypad Enter are both turned into 13, the code the handler tests for.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
            key = QChar(13);
        // The handler may throw, and an exception must not leave a Qt event handler, hence the
        // wrapper. The key goes by reference so that its clearing is seen below.
        SafeCall([this, &key] { EdtFiltroKeyPress(EdtFiltro, key); }, this);
        return key.isNull();
    }
    return TForm::eventFilter(watched, event);
}

void TFrmGnArbol::SpdBtnBuscarClick(TComponent*)
{
    if (CmbCampo->ItemIndex() < 0) {
        if (CmbCampo->Widget())
            CmbCampo->Widget()->setFocus();
        throw Exception(QStringLiteral("Debe seleccionar un campo para realizar la búsqueda..."));
    }
    if (EdtFiltro->Text().isEmpty()) {
        if (EdtFiltro->Widget())
            EdtFiltro->Widget()->setFocus();
        throw Exception(QStringLiteral("Debe ingresar un valor al filtro para realizar la búsqueda..."));
    }
    // Nombre searches the titles; Nivel compares RMT_ANIV, the second number shown in the
    // brackets, not the depth. Text typed under Nombre can still hold letters after a switch to
    // Nivel, and StrToInt then raises an error.
    if (CmbCampo->Text() == QLatin1String("Nombre"))
        UbicarNodoArbol(1, 0, EdtFiltro->Text());
    else
        UbicarNodoArbol(0, StrToInt(EdtFiltro->Text()), QString());
}

void TFrmGnArbol::UbicarNodoArbol(int pInTipo, qint32 pInRmtNive, const QString& pStTexto)
{
    // Starts after the focused node, or else after the last match, so repeated searches step
    // through the matches. With matches at the third and ninth nodes, three searches give the
    // third, the ninth and the message, and a fourth gives the third again.
    PVirtualNode enfocado = vstGnArbol->FocusedNode();
    PVirtualNode nodo;
    if (enfocado)
        nodo = vstGnArbol->GetNext(enfocado);
    else if (gvnNode)
        nodo = vstGnArbol->GetNext(gvnNode);
    else
        nodo = vstGnArbol->GetFirst();
    const QString buscado = pStTexto.trimmed().toUpper();
    for (; nodo; nodo = vstGnArbol->GetNext(nodo)) {
        const TRecDatos* d = Datos(nodo);
        const bool coincide = pInTipo == 0 ? d->lInRmtNive == pInRmtNive : d->lStTitulo.contains(buscado);
        if (coincide) {
            if (vstGnArbol->View())
                vstGnArbol->View()->setFocus();
            vstGnArbol->SetFocusedNode(nodo);
            vstGnArbol->ScrollIntoView(nodo, true);
            vstGnArbol->SetSelected(nodo, true);
            gvnNode = nodo;
            return;
        }
    }
    // Forgetting both positions makes the next search start from the first node.
    vstGnArbol->SetFocusedNode(nullptr);
    gvnNode = nullptr;
    Application->MessageBox(QStringLiteral("No se encontraron más coincidencias"), Application->Title(),
                            MB_OK | MB_ICONINFORMATION);
}

// ---- A12: accepting ----

void TFrmGnArbol::BitBtnAceptarClick(TComponent*)
{
    PVirtualNode nodo = vstGnArbol->FocusedNode();
    if (!nodo)
        throw Exception(QStringLiteral("Debe seleccionar un nivel del árbol válido..."));
    QList<const TRecDatos*> ruta;  // the node first, the top last
    for (PVirtualNode n = nodo; n; n = vstGnArbol->NodeParent(n))
        ruta << Datos(n);
    // The whole path is checked before any result is written, because the level number indexes the
    // arrays. A bad level therefore leaves the earlier results as they were.
    for (const TRecDatos* d : ruta)
        if (d->lSmNumNive < 1 || d->lSmNumNive > 7)
            throw Exception(QStringLiteral("El nivel %1 del nodo %2 está fuera del rango de 1 a 7.")
                                .arg(d->lSmNumNive)
                                .arg(d->lInRmtNive));
    const TRecDatos* elegido = ruta.first();
    QString titulo = elegido->lStTitulo;
    // Each ancestor goes in front, so a path of Caja, Norte, Empresa from the node upwards becomes
    // "Empresa - Norte - Caja".
    for (int i = 1; i < ruta.size(); ++i)
        titulo = ruta.at(i)->lStTitulo + QStringLiteral(" - ") + titulo;
    gInRmtNive = elegido->lInRmtNive;
    gInCodNive = elegido->lInCodNive;
    gStNomNivel = elegido->lStTitulo;
    gStNomNivParent = titulo;
    gArInNiveles[0] = elegido->lInRmtNive;
    gArInCodNiveles[0] = elegido->lInCodNive;
    // Files each node of the path under its own level, so a chosen node of level 3 appears in slot
    // 3 as well as in slot 0.
    for (const TRecDatos* d : ruta) {
        gArInNiveles[size_t(d->lSmNumNive)] = d->lInRmtNive;
        gArInCodNiveles[size_t(d->lSmNumNive)] = d->lInCodNive;
    }
    // The company is taken from the tree's row, since the constructor may have been given 0.
    gSmCodEmpr = qint16(QryGnArbol->FieldByName(QStringLiteral("COD_EMPR"))->AsInteger());
    // Set last, so the caller sees mrOk only when the results are complete.
    SetModalResult(mrOk);
}
