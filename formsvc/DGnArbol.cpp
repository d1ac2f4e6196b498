/*
 * Fills a tree control from database rows in which each row names its parent record. CargarArbol
 * stores the fields that identify the tree, builds the statement and runs CargarNodos; addNode
 * turns the current row into a node, files it under its level and caches its path. Expansion and
 * search go through the same query and addNode, with ubicar opening one ancestor after another.
 * The fields of other datasets are then filled from the nodes or the cached paths. Because addNode
 * lets events run, m_busy bars re-entry and the row loops check gVsArbol again before each row.
 */
#include "formsvc/DGnArbol.h"

#include "data/USClientDataSet.h"
#include "data/USDataSource.h"
#include "platform/core/Exceptions.h"
#include "platform/db/DBClient.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Graphics.h"

#include <QApplication>
#include <QCursor>

TDtmGnArbol* DtmGnArbol = nullptr;

namespace {

const QString kProvider = QStringLiteral("DtsPTemporal");

// The SQL-wait cursor for the life of the guard.
class TSQLWaitCursor {
public:
    TSQLWaitCursor()
    {
        // Without a QApplication there is no cursor to override. m_set remembers whether one was
        // pushed, so the destructor pops only what this guard put on the cursor stack.
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
            m_set = true;
        }
    }
    ~TSQLWaitCursor()
    {
        if (m_set)
            QApplication::restoreOverrideCursor();
    }
    TSQLWaitCursor(const TSQLWaitCursor&) = delete;
    TSQLWaitCursor& operator=(const TSQLWaitCursor&) = delete;

private:
    bool m_set = false;
};

// BeginUpdate now, EndUpdate on every way out.
class TTreeUpdate {
public:
    explicit TTreeUpdate(TVirtualStringTree* tree) : m_tree(tree)
    {
        if (m_tree)
            m_tree->BeginUpdate();
    }
    ~TTreeUpdate()
    {
        if (m_tree)
            m_tree->EndUpdate();
    }
    TTreeUpdate(const TTreeUpdate&) = delete;
    TTreeUpdate& operator=(const TTreeUpdate&) = delete;

private:
    // A QPointer, because the control can be destroyed while events are pumped inside the guarded
    // block; EndUpdate is then skipped instead of reaching a dead object.
    QPointer<TVirtualStringTree> m_tree;
};

// Counts a running operation for Busy(). The destructor takes the count back on an exception too;
// a count left above zero would make every later load, expansion and search return at once.
class TBusy {
public:
    explicit TBusy(int& count) : m_count(count) { ++m_count; }
    ~TBusy() { --m_count; }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    int& m_count;
};

// Gives the positions in gImagenArbol for a node at rest (img) and selected (sel). Only levels 1
// and 2 look different when selected: level 2 gives 2 and 3, level 5 gives 5 and 5. Level 7 takes
// the default pair, 0 and 0.
void imagesOfLevel(int level, qint16& img, qint16& sel)
{
    switch (level) {
        case 1:
            img = 0;
            sel = 1;
            break;
        case 2:
            img = 2;
            sel = 3;
            break;
        case 3:
            img = 4;
            sel = 4;
            break;
        case 4:
        case 5:
        case 6:
            img = 5;
            sel = 5;
            break;
        default:
            img = 0;
            sel = 0;
            break;
    }
}

QString afterBracket(const QString& text)
{
    // Cuts at the first bracket, so a name with a bracket of its own stays whole: "[3-120] Zona
    // [A]" gives "Zona [A]". Text without a bracket is only trimmed.
    const int at = text.indexOf(QLatin1Char(']'));
    return (at < 0 ? text : text.mid(at + 1)).trimmed();
}

SClientDataSet* makeQuery(TComponent* owner, const QString& name)
{
    auto* q = new SClientDataSet(owner);
    q->SetName(name);
    q->SetProviderName(kProvider);
    q->SetCompany(0);
    q->SetSAuditFields(false);
    return q;
}

}  // namespace

TDtmGnArbol::TDtmGnArbol(TComponent* AOwner) : TDataModule(AOwner)
{
    SetName(QStringLiteral("DtmGnArbol"));
    QryGnArbol = makeQuery(this, QStringLiteral("QryGnArbol"));
    DtsGnArbol = new SDataSource(this);
    DtsGnArbol->SetName(QStringLiteral("DtsGnArbol"));
    DtsGnArbol->SetDataSet(QryGnArbol);
    QryGnAnive = makeQuery(this, QStringLiteral("QryGnAnive"));
    QryNiveles = makeQuery(this, QStringLiteral("QryNiveles"));
    QryNiveles->SetCommandText(
        QStringLiteral(" SELECT DISTINCT AN.RMT_ANIV, AN.RMT_ANTE, AN.NUM_NIVE, AN.COD_NIVE,  AN.IDE_NIVE, "
                       "NV.NOM_NIVE  FROM GN_ANIVE AN, GN_NIVEL NV  WHERE (AN.COD_EMPR = NV.COD_EMPR) "
                       "AND (AN.COD_ARBO = NV.COD_ARBO) AND (AN.IDE_ARBO = NV.IDE_ARBO) "
                       "AND (AN.NUM_NIVE = NV.NUM_NIVE) AND (AN.COD_NIVE = NV.COD_NIVE) "
                       "AND (AN.IDE_NIVE = NV.IDE_NIVE) AND (AN.COD_EMPR = :PSM_COD_EMPR) "
                       "AND (AN.RMT_ANIV = :PIN_RMT_ANIV)  ORDER BY AN.NUM_NIVE, AN.COD_NIVE "));
    CdsGnAnive = new TClientDataSet(this);
    CdsGnAnive->SetName(QStringLiteral("CdsGnAnive"));
    CdsGnAnive->FieldDefs().Add(QStringLiteral("RMT_ANIV"), ftInteger);
    CdsGnAnive->FieldDefs().Add(QStringLiteral("RMT_ANTE"), ftInteger);
    CdsGnAnive->FieldDefs().Add(QStringLiteral("NUM_NIVE"), ftSmallint);
    CdsGnAnive->FieldDefs().Add(QStringLiteral("COD_NIVE"), ftSmallint);
    CdsGnAnive->FieldDefs().Add(QStringLiteral("IDE_NIVE"), ftInteger);
    gImagenArbol = new TImageList(this);
    gImagenArbol->SetName(QStringLiteral("gImagenArbol"));
    // The images are loaded by this handler, not by the constructor, so gImagenArbol is still
    // empty when construction ends.
    OnCreate = [this](TComponent* Sender) { DataModuleCreate(Sender); };
}

TDtmGnArbol::~TDtmGnArbol()
{
    // Only the instance the global points to clears it; destroying another instance leaves the
    // pointer in use intact.
    if (DtmGnArbol == this)
        DtmGnArbol = nullptr;
}

void TDtmGnArbol::DoCreate()
{
    TDataModule::DoCreate();
}

void TDtmGnArbol::DataModuleCreate(TComponent*)
{
    // The bitmap is registered before it is loaded by name. Clearing the list in between keeps the
    // image positions starting at 0, which imagesOfLevel counts on, even if this handler runs
    // again.
    RegisterHojasBitmap();
    gImagenArbol->Clear();
    gImagenArbol->ResourceLoad(QStringLiteral("Hojas"), RGB(128, 128, 0));
}

// Handlers and deletions can run in here. After a call, gVsArbol may have become null, so code
// that goes on using the control has to check it again.
void TDtmGnArbol::pump()
{
    Application->ProcessMessagesExcludingUserInput();
}

// Covers all three queries, so a later UbicarNodo can take the server from QryGnArbol whichever
// method set it. A query that already has the right server and provider is not touched.
void TDtmGnArbol::setServer(TCustomRemoteServer* server)
{
    for (SClientDataSet* q : {QryGnArbol, QryGnAnive, QryNiveles}) {
        if (q->RemoteServer() != server)
            q->SetRemoteServer(server);
        if (q->ProviderName() != kProvider)
            q->SetProviderName(kProvider);
    }
}

qint16 TDtmGnArbol::checkedLevel(qint32 rmtAniv, int level) const
{
    // The result minus 1 indexes the seven dictionaries, and the result itself indexes the path
    // arrays, so a value outside the range must not get through. The test is on the int, before
    // narrowing: 65537 would become 1 as a qint16 and pass.
    if (level < 1 || level > 7)
        throw EDatabaseError(
            QStringLiteral("GN_ANIVE: el registro %1 tiene el nivel %2; los niveles van de 1 a 7")
                .arg(rmtAniv)
                .arg(level));
    return qint16(level);
}

void TDtmGnArbol::resetNodeDictionaries()
{
    for (auto& d : gDcNodosNivel)
        d = QHash<qint32, PVirtualNode>();
}

void TDtmGnArbol::clearNodes(TVirtualStringTree* tree)
{
    // The dictionaries are emptied before the control, so that none of them holds a pointer to a
    // freed node at any moment, even if clearing the control calls a handler.
    for (auto& d : gDcNodosNivel)
        d.clear();
    if (tree)
        tree->Clear();
}

// ---- the tree list ----

void TDtmGnArbol::AbrirArbol(TCustomRemoteServer* pServidor, qint16 pSmCodEmpr, const QString& pStIdeArbo)
{
    // The same company and tree with the query still open needs no new statement. The text is
    // compared exactly here, blanks and case included, although the SQL ignores case.
    if (pSmCodEmpr == gSmCodEmpr && pStIdeArbo == gStIdeArbo && QryGnArbol->Active())
        return;
    // Cached paths are keyed by record number alone, without the company, so they cannot be kept
    // when the company changes.
    if (pSmCodEmpr != gSmCodEmpr)
        gDcNiveles.reset();
    gSmCodEmpr = pSmCodEmpr;
    gStIdeArbo = pStIdeArbo;
    setServer(pServidor);
    QryGnArbol->Close();
    QString sql = QStringLiteral(
        " SELECT COD_EMPR, COD_ARBO,  IDE_ARBO, NOM_ARBO, CAN_NIVE,  CAP_FIJA  FROM GN_ARBOL  WHERE (UPPER "
        "(IDE_ARBO) = UPPER (:PST_IDE_ARBO)) ");
    // Company 0 means no filter by company. The parameter then does not exist in the statement,
    // which is why the same test is repeated before its value is set.
    if (pSmCodEmpr != 0)
        sql += QStringLiteral(" AND (COD_EMPR = :PSM_COD_EMPR)");
    QryGnArbol->SetCommandText(sql);
    QryGnArbol->Params().ParamByName(QStringLiteral("PST_IDE_ARBO"))->SetAsString(gStIdeArbo);
    if (pSmCodEmpr != 0)
        QryGnArbol->Params().ParamByName(QStringLiteral("PSM_COD_EMPR"))->SetAsSmallInt(pSmCodEmpr);
    QryGnArbol->Open();
}

// ---- loading ----

void TDtmGnArbol::AsignarSQL(qint16 pSmTipCarga)
{
    // Only builds the text; the caller sets the parameters and opens the query. gSmCodEmpr must
    // already hold its new value, because it decides whether PSM_COD_EMPR is part of the
    // statement.
    QryGnAnive->Close();
    QString sql = QStringLiteral(
        " SELECT DISTINCT AN.RMT_ANIV, AN.RMT_ANTE, AN.NUM_NIVE, AN.COD_NIVE,  AN.IDE_NIVE, NV.NOM_NIVE  "
        "FROM "
        "GN_ANIVE AN, GN_NIVEL NV  WHERE (AN.COD_EMPR = NV.COD_EMPR) AND (AN.COD_ARBO = NV.COD_ARBO) AND "
        "(AN.IDE_ARBO = NV.IDE_ARBO) AND (AN.NUM_NIVE = NV.NUM_NIVE) AND (AN.COD_NIVE = NV.COD_NIVE) AND "
        "(AN.IDE_NIVE = NV.IDE_NIVE) AND (AN.COD_ARBO = :PSM_COD_ARBO) AND (AN.IDE_ARBO = :PST_IDE_ARBO) ");
    // Mode 1 reads one whole level per run; the other mode reads the children of one record.
    sql += pSmTipCarga == 1 ? QStringLiteral(" AND        (AN.NUM_NIVE = :PSM_NUM_NIVE) ")
                            : QStringLiteral(" AND        (AN.RMT_ANTE = :PIN_RMT_ANTE) ");
    if (gSmCodEmpr != 0)
        sql += QStringLiteral(" AND (AN.COD_EMPR = :PSM_COD_EMPR)");
    // Rows with the same parent come one after another, which lets CargarNodos look up each parent
    // once per run of siblings.
    sql += QStringLiteral(" ORDER BY AN.NUM_NIVE, AN.RMT_ANTE, AN.RMT_ANIV, AN.COD_NIVE ");
    QryGnAnive->SetCommandText(sql);
}

void TDtmGnArbol::CargarArbol(qint16 pSmTipCarga, TCustomRemoteServer* pServidor, TVirtualStringTree* pArbol,
                              qint16 pSmCodEmpr, qint16 pSmCodArbo, TNotifyEvent pNeDblClick,
                              const QString& pStIdeArbo)
{
    if (Busy())
        return;
    TBusy busy(m_busy);
    if (pSmTipCarga == 1 && !(pSmCodArbo == gSmCodArbo && pStIdeArbo.trimmed() == gStIdeArbo.trimmed() &&
                              pSmCodEmpr == gSmCodEmpr))
        pSmTipCarga = 0;
    if (pSmTipCarga == 1 && pStIdeArbo == gStIdeArbo)
        return;
    pump();
    if (pSmTipCarga == 0) {
        // A load in mode 0 starts from nothing. The dictionaries are emptied here as well as in
        // CargarNodos, since that method returns before clearing anything when there is no
        // control.
        gDcNiveles.reset();
        resetNodeDictionaries();
    }
    gSmCodEmpr = pSmCodEmpr;
    gSmCodArbo = pSmCodArbo;
    gStIdeArbo = pStIdeArbo.trimmed();
    // Comes after the three assignments above, because the statement depends on the company just
    // stored.
    AsignarSQL(pSmTipCarga);
    if (gVsArbol && gVsArbol != pArbol) {
        // The control given before keeps its nodes but no longer reaches us.
        gVsArbol->OnDblClick = nullptr;
        gVsArbol->OnGetImageIndex = nullptr;
        gVsArbol->OnGetText = nullptr;
        gVsArbol->OnPaintText = nullptr;
    }
    gVsArbol = pArbol;
    gDobleClick = pNeDblClick;
    // Stays false while rows are read and turns true only after CargarNodos has returned in mode
    // 1. If the load throws, double-clicks can therefore still add missing children.
    gBoArbolCargado = false;
    if (pArbol) {
        // The handlers capture this module, so they must not be called after it is destroyed.
        pArbol->OnDblClick = [this](TComponent* Sender) { VirtualStringTreeDblClick(Sender); };
        pArbol->OnGetImageIndex = [this](TVirtualStringTree* S, PVirtualNode N, TVTImageKind K, int C,
                                         bool& G,
                                         int& I) { VirtualStringTreeGetImageIndex(S, N, K, C, G, I); };
        pArbol->OnGetText = [this](TVirtualStringTree* S, PVirtualNode N, int C, TVSTTextType T, QString& X) {
            VirtualStringTreeGetText(S, N, C, T, X);
        };
        pArbol->OnPaintText = [this](TVirtualStringTree* S, TCanvas* Cv, PVirtualNode N, int C,
                                     TVSTTextType T) { VirtualStringTreePaintText(S, Cv, N, C, T); };
        pArbol->SetImages(gImagenArbol);
    }
    // The dataset is created on the first load only; later loads find it active and just empty it.
    if (!CdsGnAnive->Active())
        CdsGnAnive->CreateDataSet();
    CdsGnAnive->EmptyDataSet();
    setServer(pServidor);
    CargarNodos(pSmTipCarga);
    if (pSmTipCarga == 1)
        gBoArbolCargado = true;
    if (gVsArbol)
        gVsArbol->FullCollapse();
}

// Turns the current row of QryGnAnive into a child of parent, or into a top node when parent is
// null. The caller owns the position in the query and has made sure that gVsArbol is set.
void TDtmGnArbol::addNode(PVirtualNode parent)
{
    const qint32 rmt = QryGnAnive->FieldByName(QStringLiteral("RMT_ANIV"))->AsInteger();
    // Checked before AddChild, so a row with a bad level leaves no half-filled node in the
    // control.
    const qint16 level = checkedLevel(rmt, QryGnAnive->FieldByName(QStringLiteral("NUM_NIVE"))->AsInteger());
    PVirtualNode node = gVsArbol->AddChild(parent);
    TRecArbol* rec = gVsArbol->GetNodeData<TRecArbol>(node);
    rec->RmtAniv = rmt;
    rec->RmtAnte = QryGnAnive->FieldByName(QStringLiteral("RMT_ANTE"))->AsInteger();
    rec->NumNive = level;
    rec->CodNive = qint16(QryGnAnive->FieldByName(QStringLiteral("COD_NIVE"))->AsInteger());
    rec->IdeNive = QryGnAnive->FieldByName(QStringLiteral("IDE_NIVE"))->AsInteger();
    // With code 3, record 120 and name "Ventas" this is "[3-120] Ventas". InicDicNiveles later
    // takes the name back out with afterBracket, so the two must agree on the format.
    rec->NomNive = QStringLiteral("[") + QString::number(rec->CodNive) + QStringLiteral("-") +
                   QString::number(rmt) + QStringLiteral("] ") +
                   QryGnAnive->FieldByName(QStringLiteral("NOM_NIVE"))->AsString();
    rec->RmtPlan = -1;
    imagesOfLevel(level, rec->ImgIndex, rec->SelIndex);
    // The node has to be in its dictionary before InicDicNiveles runs. That method then finds it
    // directly and builds the path from the tree, without walking the nodes.
    gDcNodosNivel[size_t(level - 1)].insert(rmt, node);
    InicDicNiveles(QryGnAnive->RemoteServer(), gSmCodEmpr, rmt);
    pump();
}

void TDtmGnArbol::CargarNodos(qint16 pSmTipCarga)
{
    TSQLWaitCursor cursor;
    TVirtualStringTree* tree = gVsArbol;
    if (!tree)
        return;
    TTreeUpdate update(tree);
    // The data type is set before any node is added, because addNode writes a TRecArbol into each
    // new node.
    tree->SetNodeDataType<TRecArbol>();
    clearNodes(tree);
    CdsGnAnive->EmptyDataSet();
    auto setCommon = [&] {
        TParams& p = QryGnAnive->Params();
        p.ParamByName(QStringLiteral("PSM_COD_ARBO"))->SetAsSmallInt(gSmCodArbo);
        p.ParamByName(QStringLiteral("PST_IDE_ARBO"))->SetAsString(gStIdeArbo);
        if (gSmCodEmpr != 0)
            p.ParamByName(QStringLiteral("PSM_COD_EMPR"))->SetAsSmallInt(gSmCodEmpr);
    };
    if (pSmTipCarga == 0) {
        QryGnAnive->Close();
        setCommon();
        // Top nodes are the rows whose RMT_ANTE is 0. Their children are read later, when
        // agregarNodos runs for each node.
        QryGnAnive->Params().ParamByName(QStringLiteral("PIN_RMT_ANTE"))->SetAsInteger(0);
        QryGnAnive->Open();
        // addNode pumps events, so the control may be gone after any row; the test on gVsArbol
        // ends the loop in that case.
        for (QryGnAnive->First(); !QryGnAnive->Eof() && gVsArbol; QryGnAnive->Next())
            addNode(nullptr);
        return;
    }
    // Levels are read from the top down, so the parents are already in their dictionary when their
    // children arrive.
    for (int level = 1; level <= 7; ++level) {
        QryGnAnive->Close();
        setCommon();
        QryGnAnive->Params().ParamByName(QStringLiteral("PSM_NUM_NIVE"))->SetAsSmallInt(level);
        QryGnAnive->Open();
        PVirtualNode parent = nullptr;
        qint32 previousAnte = 0;
        for (QryGnAnive->First(); !QryGnAnive->Eof() && gVsArbol; QryGnAnive->Next()) {
            const qint32 ante = QryGnAnive->FieldByName(QStringLiteral("RMT_ANTE"))->AsInteger();
            if (ante == 0) {
                parent = nullptr;
            } else if (ante != previousAnte) {
                // A level 3 row looks in index 1, the dictionary of level 2. For rows with parents
                // 12, 12 and 15 there are two lookups, as the second row reuses the parent of the
                // first. A parent not exactly one level up is searched for in the whole tree, and
                // if that fails too the row becomes a top node.
                parent = level > 1 ? gDcNodosNivel[size_t(level - 2)].value(ante, nullptr) : nullptr;
                if (!parent)
                    parent = BuscarPadre(ante);
            }
            previousAnte = ante;
            addNode(parent);
        }
    }
}

void TDtmGnArbol::AgregarNodos()
{
    if (Busy())
        return;
    TBusy busy(m_busy);
    // The work is in a separate method without the busy test, because ubicar calls it while it
    // holds the guard itself.
    agregarNodos();
}

void TDtmGnArbol::agregarNodos()
{
    // A tree loaded whole has every child present already.
    if (!gVsArbol || gBoArbolCargado)
        return;
    TSQLWaitCursor cursor;
    TVirtualStringTree* tree = gVsArbol;
    PVirtualNode focused = tree->FocusedNode();
    if (!focused)
        return;
    const TRecArbol* data = tree->GetNodeData<TRecArbol>(focused);
    if (!data)
        return;
    TTreeUpdate update(tree);
    QryGnAnive->Close();
    TParams& p = QryGnAnive->Params();
    // After a load in mode 1 the statement filters by level and has no parent parameter, so the
    // form that reads children is put back first.
    if (!p.FindParam(QStringLiteral("PIN_RMT_ANTE")))
        AsignarSQL(0);
    QryGnAnive->Params().ParamByName(QStringLiteral("PSM_COD_ARBO"))->SetAsSmallInt(gSmCodArbo);
    QryGnAnive->Params().ParamByName(QStringLiteral("PST_IDE_ARBO"))->SetAsString(gStIdeArbo);
    QryGnAnive->Params().ParamByName(QStringLiteral("PIN_RMT_ANTE"))->SetAsInteger(data->RmtAniv);
    if (gSmCodEmpr != 0)
        QryGnAnive->Params().ParamByName(QStringLiteral("PSM_COD_EMPR"))->SetAsSmallInt(gSmCodEmpr);
    QryGnAnive->Open();
    // A client dataset that fetches in packets counts only the rows it has fetched, so it goes to
    // the last row before RecordCount is read.
    QryGnAnive->Last();
    // Equal counts are taken to mean that the children are all there. With 3 child nodes and 4
    // rows the loop below runs, and the dictionary test lets through only the record without a
    // node.
    if (focused->ChildCount() > 0 && focused->ChildCount() == QryGnAnive->RecordCount())
        return;
    for (QryGnAnive->First(); !QryGnAnive->Eof() && gVsArbol; QryGnAnive->Next()) {
        const qint32 rmt = QryGnAnive->FieldByName(QStringLiteral("RMT_ANIV"))->AsInteger();
        const qint16 level =
            checkedLevel(rmt, QryGnAnive->FieldByName(QStringLiteral("NUM_NIVE"))->AsInteger());
        if (gDcNodosNivel[size_t(level - 1)].contains(rmt))
            continue;
        addNode(focused);
    }
}

// The slow way to find a node: walks the initialized nodes in tree order and stops at the first
// with this record number. Gives null when there is no control or no match.
PVirtualNode TDtmGnArbol::BuscarPadre(qint32 pInRmtNive)
{
    pump();
    PVirtualNode found = nullptr;
    if (TVirtualStringTree* tree = gVsArbol) {
        int walked = 0;
        for (PVirtualNode n = tree->GetFirstInitialized(); n; n = tree->GetNextInitialized(n)) {
            const TRecArbol* rec = tree->GetNodeData<TRecArbol>(n);
            if (rec && rec->RmtAniv == pInRmtNive) {
                found = n;
                break;
            }
            // Keeps the screen painting during a long walk: 600 nodes without a match pump at 256
            // and 512, besides the calls before and after the walk.
            if (++walked % 256 == 0)
                pump();
        }
    }
    pump();
    return found;
}

PVirtualNode TDtmGnArbol::nodeOfRecord(qint32 rmtAniv)
{
    // The level is not known from the record number, so each dictionary is tried before the walk
    // through the tree.
    for (const auto& d : gDcNodosNivel) {
        if (PVirtualNode n = d.value(rmtAniv, nullptr))
            return n;
    }
    return BuscarPadre(rmtAniv);
}

// ---- level paths ----

void TDtmGnArbol::InicDicNiveles(TCustomRemoteServer* pServidor, qint16 pSmCodEmpr, qint32 pInRmtNive)
{
    if (!gDcNiveles)
        gDcNiveles.emplace();
    if (gDcNiveles->contains(pInRmtNive))
        return;
    TNiveles path;
    bool found = false;
    if (TVirtualStringTree* tree = gVsArbol) {
        PVirtualNode node = nodeOfRecord(pInRmtNive);
        const TRecArbol* rec = node ? tree->GetNodeData<TRecArbol>(node) : nullptr;
        if (rec) {
            found = true;
            path.RMT_ANIV = rec->RmtAniv;
            path.NUM_NIVE = rec->NumNive;
            // Climbs from the node to level 1, filling one entry per level. For record 40 on level
            // 3, under 12, under top node 5, RMT_ANTE gets 12 at index 3, 5 at index 2 and 0 at
            // index 1. The parent of a level k node is in dictionary k - 2.
            for (int k = rec->NumNive; k >= 1; --k) {
                path.RMT_ANTE[size_t(k)] = rec->RmtAnte;
                path.COD_NIVE[size_t(k)] = rec->CodNive;
                path.NOM_NIVE[size_t(k)] = afterBracket(rec->NomNive);
                if (k > 1) {
                    PVirtualNode parent = gDcNodosNivel[size_t(k - 2)].value(rec->RmtAnte, nullptr);
                    if (!parent)
                        parent = BuscarPadre(rec->RmtAnte);
                    if (const TRecArbol* up = parent ? tree->GetNodeData<TRecArbol>(parent) : nullptr)
                        rec = up;
                }
            }
        }
    }
    pump();
    if (!found) {
        // The server is set here because CalcNomNiveles can get this far without any tree having
        // been loaded.
        QryNiveles->SetRemoteServer(pServidor);
        QryNiveles->SetProviderName(kProvider);
        auto openFor = [&](qint32 rmt) {
            QryNiveles->Close();
            QryNiveles->Params().ParamByName(QStringLiteral("PSM_COD_EMPR"))->SetAsSmallInt(pSmCodEmpr);
            QryNiveles->Params().ParamByName(QStringLiteral("PIN_RMT_ANIV"))->SetAsInteger(rmt);
            QryNiveles->Open();
            return !QryNiveles->IsEmpty();
        };
        if (openFor(pInRmtNive)) {
            found = true;
            path.RMT_ANIV = QryNiveles->FieldByName(QStringLiteral("RMT_ANIV"))->AsInteger();
            // Checked before the loop, since the level is the first index written in the path
            // arrays.
            path.NUM_NIVE =
                checkedLevel(path.RMT_ANIV, QryNiveles->FieldByName(QStringLiteral("NUM_NIVE"))->AsInteger());
            for (int k = path.NUM_NIVE; k >= 1; --k) {
                const qint32 ante = QryNiveles->FieldByName(QStringLiteral("RMT_ANTE"))->AsInteger();
                path.RMT_ANTE[size_t(k)] = ante;
                path.COD_NIVE[size_t(k)] = QryNiveles->FieldByName(QStringLiteral("COD_NIVE"))->AsInteger();
                path.NOM_NIVE[size_t(k)] =
                    QryNiveles->FieldByName(QStringLiteral("NOM_NIVE"))->AsString().trimmed();
                // Each step up runs another statement, three in all for a level 3 record. Testing
                // k first avoids one for the parent of level 1. If a parent has no row the climb
                // stops, and the entries above it in the tree stay 0 and empty.
                if (k > 1 && !openFor(ante))
                    break;
            }
            QryNiveles->Close();
        }
        pump();
    }
    if (found)
        gDcNiveles->insert(pInRmtNive, path);
}

QString TDtmGnArbol::CorregirLongitud(qint16 pSmLongitud, const QString& pStCadena, QChar pChTrunc,
                                      QChar pChRelleno, QChar pChAlinea)
{
    const int length = pSmLongitud;
    // An exact fit is returned before the sides are looked at, so it comes back whole even with
    // side letters that would otherwise give an empty text.
    if (pStCadena.size() == length)
        return pStCadena;
    if (pStCadena.size() < length) {
        const QString fill(length - pStCadena.size(), pChRelleno);
        if (pChAlinea == QLatin1Char('D'))
            return fill + pStCadena;
        if (pChAlinea == QLatin1Char('I'))
            return pStCadena + fill;
        return {};
    }
    // With length 3, "1234" becomes "123" when truncated with D and "234" with I.
    if (pChTrunc == QLatin1Char('D'))
        return pStCadena.left(length);
    if (pChTrunc == QLatin1Char('I'))
        return pStCadena.right(length);
    return {};
}

void TDtmGnArbol::CalcNomNiveles(TCustomRemoteServer* pServidor, TDataSet* pDataSet, qint16 pSmCodEmpr,
                                 qint32 pInRmtNive)
{
    // A first name that is not null means this record has been calculated already, so nothing is
    // done again.
    if (!pDataSet->FieldByName(QStringLiteral("DtfNmbNiv1"))->IsNull())
        return;
    // Blanks the names first, so a record whose path cannot be found ends with empty names.
    for (int k = 1; k <= 7; ++k) {
        if (TField* f = pDataSet->FindField(QStringLiteral("DtfNmbNiv%1").arg(k)))
            f->SetAsString(QString());
    }
    if (!gDcNiveles || !gDcNiveles->contains(pInRmtNive))
        InicDicNiveles(pServidor, pSmCodEmpr, pInRmtNive);
    if (!gDcNiveles || !gDcNiveles->contains(pInRmtNive))
        return;
    const TNiveles path = gDcNiveles->value(pInRmtNive);
    for (int k = 1; k <= 7; ++k) {
        TField* name = pDataSet->FieldByName(QStringLiteral("DtfNmbNiv%1").arg(k));
        TField* code = pDataSet->FieldByName(QStringLiteral("COD_NIV%1").arg(k));
        // A name is shown only if the record's own code for that level agrees with the path:
        // COD_NIV3 at 8 against 9 in the path gives a blank. On levels below the node the path
        // holds 0 and an empty name, so a match there gives a blank too.
        const bool match = !code->IsNull() && code->AsInteger() == path.COD_NIVE[size_t(k)];
        name->SetAsString(match ? path.NOM_NIVE[size_t(k)].trimmed() : QString());
    }
    QString joined;
    for (int k = 2; k <= 7; ++k) {
        // Level 1 is left out and the widths are 2, 3, 2, 2, 3 and 3, so the result has 15
        // characters. Codes 4, 12 and 5 with the rest 0 give "040120500000000". A code too wide
        // for its place keeps its first digits: 123 on level 2 gives "12".
        const qint16 width = (k == 3 || k == 6 || k == 7) ? 3 : 2;
        joined += CorregirLongitud(width, QString::number(path.COD_NIVE[size_t(k)]), QLatin1Char('D'),
                                   QLatin1Char('0'), QLatin1Char('D'));
    }
    if (TField* f = pDataSet->FindField(QStringLiteral("DtfCodNiveles")))
        f->SetAsString(joined);
}

void TDtmGnArbol::AsignarCodNive(TDataSet* pDataSet)
{
    // Fields can be written only while the dataset is being edited or inserted into; in other
    // states the call does nothing.
    if (!pDataSet || (pDataSet->State() != dsEdit && pDataSet->State() != dsInsert))
        return;
    TField* rmtField = pDataSet->FindField(QStringLiteral("RMT_NIVE"));
    if (!rmtField)
        return;
    // All codes go to 0 before the tree is looked at. Levels below the node therefore end at 0,
    // and so does every level when there is no control or no node for the record.
    for (int k = 1; k <= 7; ++k) {
        if (TField* f = pDataSet->FindField(QStringLiteral("COD_NIV%1").arg(k)))
            f->SetAsInteger(0);
    }
    TVirtualStringTree* tree = gVsArbol;
    if (!tree)
        return;
    PVirtualNode node = nodeOfRecord(rmtField->AsInteger());
    // Up the parent links; a node's level bounds the walk.
    int guard = 8;
    while (node && node != tree->RootNode() && guard-- > 0) {
        const TRecArbol* rec = tree->GetNodeData<TRecArbol>(node);
        if (!rec)
            break;
        // The node's stored level picks the field, not the number of steps taken. A level 3 node
        // with code 9 under codes 4 and 1 sets COD_NIV3 to 9, COD_NIV2 to 4 and COD_NIV1 to 1.
        if (TField* f = pDataSet->FindField(QStringLiteral("COD_NIV%1").arg(rec->NumNive)))
            f->SetAsInteger(rec->CodNive);
        node = tree->NodeParent(node);
    }
}

// ---- locating ----

bool TDtmGnArbol::ubicar(qint32 pInRmtNive, TCustomRemoteServer* server)
{
    TVirtualStringTree* tree = gVsArbol;
    if (tree) {
        tree->FullCollapse();
        tree->SetFocusedNode(nullptr);
    }
    TSQLWaitCursor cursor;
    if (!gDcNiveles || !gDcNiveles->contains(pInRmtNive))
        InicDicNiveles(server, gSmCodEmpr, pInRmtNive);
    TNiveles path;
    if (gDcNiveles && gDcNiveles->contains(pInRmtNive))
        path = gDcNiveles->value(pInRmtNive);
    // Finding the path pumps events, so the control is checked and read again before it is used.
    if (!gVsArbol)
        return false;
    tree = gVsArbol;
    // Opens ancestors from the top, because each expansion creates the node that the next step
    // looks up. For a level 3 record, k = 2 loads the children of the level 1 node and k = 3 those
    // of the level 2 node, the record among them. Nodes that already have children run no
    // statement.
    for (int k = 2; k <= path.NUM_NIVE && k <= 7; ++k) {
        PVirtualNode n = gDcNodosNivel[size_t(k - 2)].value(path.RMT_ANTE[size_t(k)], nullptr);
        if (n && n->ChildCount() == 0) {
            // agregarNodos expands the focused node, so the focus has to be moved first.
            tree->SetFocusedNode(n);
            agregarNodos();
        }
    }
    // A path that was not found has NUM_NIVE 0; testing it here keeps the index below from
    // becoming -1.
    if (pInRmtNive > 0 && path.NUM_NIVE > 0 && tree->RootNodeCount() > 0) {
        tree->FullCollapse();
        if (PVirtualNode n = gDcNodosNivel[size_t(path.NUM_NIVE - 1)].value(path.RMT_ANIV, nullptr)) {
            tree->SetFocusedNode(n);
            tree->ScrollIntoView(n, true, true);
            tree->SetSelected(n, true);
            return true;
        }
    }
    return false;
}

bool TDtmGnArbol::UbicarNodo(qint32 pInRmtNive)
{
    if (Busy())
        return false;
    TBusy busy(m_busy);
    return ubicar(pInRmtNive, QryGnArbol->RemoteServer());
}

bool TDtmGnArbol::UbicarNodo(TCustomRemoteServer* pServidor, TVirtualStringTree* pArbol, qint16 pSmCodEmpr,
                             qint16 pSmCodArbo, TNotifyEvent pNeDblClick, qint32 pInRmtNive,
                             const QString& pStIdeArbo)
{
    if (Busy())
        return false;
    // The control and the handler passed in are used only when another tree or company is asked
    // for; otherwise the search runs in the tree already loaded.
    if (!(pSmCodArbo == gSmCodArbo && pStIdeArbo.trimmed() == gStIdeArbo.trimmed() &&
          pSmCodEmpr == gSmCodEmpr))
        CargarArbol(0, pServidor, pArbol, pSmCodEmpr, pSmCodArbo, pNeDblClick, pStIdeArbo);
    // The guard is taken after the load, because CargarArbol returns without loading when it finds
    // the module busy.
    TBusy busy(m_busy);
    return ubicar(pInRmtNive, pServidor);
}

void TDtmGnArbol::LimpiarArbol(TVirtualStringTree* pArbol)
{
    if (Busy())
        return;
    gVsArbol = pArbol;
    clearNodes(pArbol);
    gBoArbolCargado = false;
    // Forgetting the tree code makes the next UbicarNodo with a nonzero code load again, even for
    // the tree just cleared. The handlers are not attached here but in CargarArbol.
    gSmCodArbo = 0;
}

// ---- handlers ----

void TDtmGnArbol::VirtualStringTreeDblClick(TComponent* Sender)
{
    if (Busy())
        return;
    // AgregarNodos has released its guard by the time the screen's handler is called, so that
    // handler can itself start a load or a search.
    AgregarNodos();
    if (gDobleClick)
        gDobleClick(Sender);
}

void TDtmGnArbol::VirtualStringTreeGetImageIndex(TVirtualStringTree* Sender, PVirtualNode Node,
                                                 TVTImageKind Kind, int Column, bool&, int& ImageIndex)
{
    const TRecArbol* rec = Sender ? Sender->GetNodeData<TRecArbol>(Node) : nullptr;
    // Other columns and nodes without data keep the index the control passed in.
    if (!rec || Column != 0)
        return;
    ImageIndex = Kind == ikSelected ? rec->SelIndex : rec->ImgIndex;
}

void TDtmGnArbol::VirtualStringTreeGetText(TVirtualStringTree* Sender, PVirtualNode Node, int Column,
                                           TVSTTextType, QString& CellText)
{
    const TRecArbol* rec = Sender ? Sender->GetNodeData<TRecArbol>(Node) : nullptr;
    if (rec && Column == 0)
        CellText = rec->NomNive;
}

void TDtmGnArbol::VirtualStringTreePaintText(TVirtualStringTree*, TCanvas* TargetCanvas, PVirtualNode,
                                             int Column, TVSTTextType)
{
    if (Column == 0 && TargetCanvas) {
        TargetCanvas->Font().SetName(QStringLiteral("Arial"));
        TargetCanvas->Font().SetSize(8);
    }
}
