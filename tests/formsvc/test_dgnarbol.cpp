// The organisation tree module on the demo trees of the database, through the
// local application server, with the tree control headless: both load modes,
// expansion by double-click, locating a node, the level names and codes of
// a record, the path cache, and a load that other events try to disturb.
#include <gtest/gtest.h>

#include "data/USClientDataSet.h"
#include "formsvc/DGnArbol.h"
#include "platform/appserver/AppServer.h"
#include "platform/appserver/MConnect.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/Provider.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/db/DBClient.h"
#include "platform/db/Params.h"
#include "platform/ui/Forms.h"
#include "platform/ui/WidgetRender.h"
#include "support/PgFixture.h"
#include "support/ServerSpy.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeView>

using namespace ostrak::test;

namespace {

const QString kNodesByParent = QStringLiteral(
    " SELECT DISTINCT AN.RMT_ANIV, AN.RMT_ANTE, AN.NUM_NIVE, AN.COD_NIVE,  AN.IDE_NIVE, NV.NOM_NIVE  FROM "
    "GN_ANIVE AN, GN_NIVEL NV  WHERE (AN.COD_EMPR = NV.COD_EMPR) AND (AN.COD_ARBO = NV.COD_ARBO) AND "
    "(AN.IDE_ARBO = NV.IDE_ARBO) AND (AN.NUM_NIVE = NV.NUM_NIVE) AND (AN.COD_NIVE = NV.COD_NIVE) AND "
    "(AN.IDE_NIVE = NV.IDE_NIVE) AND (AN.COD_ARBO = :PSM_COD_ARBO) AND (AN.IDE_ARBO = :PST_IDE_ARBO)  AND    "
    "    "
    "(AN.RMT_ANTE = :PIN_RMT_ANTE) ");
const QString kCompany = QStringLiteral(" AND (AN.COD_EMPR = :PSM_COD_EMPR)");
const QString kOrder = QStringLiteral(" ORDER BY AN.NUM_NIVE, AN.RMT_ANTE, AN.RMT_ANIV, AN.COD_NIVE ");

class GnArbolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OpenLocalServer(conn);
        tree = new TVirtualStringTree(nullptr);
        tree->SetBounds(0, 0, 320, 400);
        m = TDataModule::Create<TDtmGnArbol>();
        DtmGnArbol = m;
    }
    void TearDown() override
    {
        m->Free();
        delete tree;
        pgExec("DELETE FROM GN_ANIVE WHERE RMT_ANIV >= 40");
        pgExec("DELETE FROM GN_NIVEL WHERE COD_NIVE >= 1000 OR NUM_NIVE = 8");
    }

    void load(qint16 mode, qint16 company, qint16 code, const QString& ide, TNotifyEvent handler = {})
    {
        m->CargarArbol(mode, &conn, tree, company, code, std::move(handler), ide);
    }
    qint32 rmt(PVirtualNode n) const { return tree->GetNodeData<TRecArbol>(n)->RmtAniv; }
    // Record numbers in tree order.
    QList<qint32> order() const
    {
        QList<qint32> out;
        for (PVirtualNode n = tree->GetFirstInitialized(); n; n = tree->GetNextInitialized(n))
            out << rmt(n);
        return out;
    }
    PVirtualNode find(qint32 r) const
    {
        for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n))
            if (rmt(n) == r)
                return n;
        return nullptr;
    }
    int statementsWith(const QString& piece) const
    {
        int count = 0;
        for (const auto& s : conn.seen)
            count += s.text.contains(piece) ? 1 : 0;
        return count;
    }
    // A real double-click of the left button in the middle of the node's row.
    void doubleClick(PVirtualNode node)
    {
        QTreeView* view = tree->View();
        view->show();
        const QRect r = view->visualRect(tree->IndexOf(node));
        ASSERT_TRUE(r.isValid());
        const QPointF at = r.center();
        const QPointF global = view->viewport()->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &release);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, at, global, Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &dbl);
    }
    // Every dictionary entry points at a live node of the control with that
    // record number and level.
    void expectDictionariesSound()
    {
        int entries = 0;
        QSet<PVirtualNode> live;
        for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n))
            live.insert(n);
        for (int level = 1; level <= 7; ++level) {
            for (auto it = m->gDcNodosNivel[size_t(level - 1)].cbegin();
                 it != m->gDcNodosNivel[size_t(level - 1)].cend(); ++it) {
                ASSERT_TRUE(live.contains(it.value())) << "record " << it.key();
                EXPECT_EQ(rmt(it.value()), it.key());
                EXPECT_EQ(tree->GetNodeData<TRecArbol>(it.value())->NumNive, level);
                ++entries;
            }
        }
        EXPECT_EQ(entries, tree->TotalCount());
    }

    TSpyConnection conn;
    TVirtualStringTree* tree = nullptr;
    TDtmGnArbol* m = nullptr;
};

}  // namespace

TEST_F(GnArbolTest, TreeListByIdentifierAndCompany)
{
    struct Case {
        qint16 company;
        QString ide;
        int rows;
        bool companyCondition;
    };
    // The first call with company 0 and "" still opens the list.
    const Case cases[] = {
        {0, "", 0, false},   {1, "OR", 1, true}, {1, "or", 1, true},
        {0, "or", 2, false}, {2, "OR", 1, true}, {1, "CC", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 '%2'").arg(c.company).arg(c.ide).toStdString());
        const int before = int(conn.seen.size());
        m->AbrirArbol(&conn, c.company, c.ide);
        ASSERT_EQ(int(conn.seen.size()), before + 1);
        EXPECT_TRUE(m->QryGnArbol->Active());
        EXPECT_EQ(m->QryGnArbol->RecordCount(), c.rows);
        const TSeenStatement& s = conn.seen.last();
        EXPECT_EQ(s.text.startsWith(
                      " SELECT COD_EMPR, COD_ARBO,  IDE_ARBO, NOM_ARBO, CAN_NIVE,  CAP_FIJA  FROM GN_ARBOL  "
                      "WHERE (UPPER (IDE_ARBO) = UPPER (:PST_IDE_ARBO)) "),
                  true);
        EXPECT_EQ(s.text.contains(" AND (COD_EMPR = :PSM_COD_EMPR)"), c.companyCondition);
        EXPECT_EQ(s.params.value("PST_IDE_ARBO").toString(), c.ide);
        // The same company and identifier again: nothing reaches the server.
        m->AbrirArbol(&conn, c.company, c.ide);
        EXPECT_EQ(int(conn.seen.size()), before + 1);
    }
}

TEST_F(GnArbolTest, LoadModesFollowTheLoadedTree)
{
    load(0, 1, 1, "OR");
    EXPECT_EQ(order(), QList<qint32>({1}));
    ASSERT_EQ(conn.seen.size(), 1);
    EXPECT_EQ(conn.seen[0].text, kNodesByParent + kCompany + kOrder);
    EXPECT_EQ(conn.seen[0].params,
              (QMap<QString, QVariant>{
                  {"PSM_COD_ARBO", 1}, {"PST_IDE_ARBO", "OR"}, {"PIN_RMT_ANTE", 0}, {"PSM_COD_EMPR", 1}}));
    EXPECT_EQ(tree->Text(tree->GetFirst()).trimmed(), "[1-1] Presidencia");
    EXPECT_FALSE(m->gBoArbolCargado);
    ASSERT_TRUE(m->gDcNiveles.has_value());
    EXPECT_TRUE(m->gDcNiveles->contains(1));

    // Mode 1 for the tree already loaded, same identifier: nothing at all.
    const qsizetype seen = conn.seen.size();
    load(1, 1, 1, "OR");
    EXPECT_EQ(conn.seen.size(), seen);
    EXPECT_EQ(tree->TotalCount(), 1);

    // Differing by blanks: the whole tree, one statement a level, cache kept.
    m->gDcNiveles->insert(777, TNiveles{});
    load(1, 1, 1, "OR ");
    EXPECT_TRUE(m->gBoArbolCargado);
    EXPECT_EQ(m->gStIdeArbo, "OR");
    EXPECT_EQ(order(), QList<qint32>({1, 2, 4, 7, 9, 10, 11, 12, 8, 5, 3, 6}));
    ASSERT_EQ(conn.seen.size(), seen + 7);
    for (int level = 1; level <= 7; ++level) {
        const TSeenStatement& s = conn.seen[seen + level - 1];
        EXPECT_TRUE(s.text.contains(" AND        (AN.NUM_NIVE = :PSM_NUM_NIVE) " + kCompany + kOrder))
            << s.text.toStdString();
        EXPECT_EQ(s.params.value("PSM_NUM_NIVE").toInt(), level);
    }
    EXPECT_TRUE(m->gDcNiveles->contains(777));
    EXPECT_EQ(m->gDcNiveles->size(), 13);
    expectDictionariesSound();
    // Loaded collapsed.
    EXPECT_FALSE(tree->Expanded(tree->GetFirst()));

    // Text and images by level.
    struct Look {
        qint32 rmt;
        QString text;
        int img, sel;
    };
    const Look looks[] = {
        {1, "[1-1] Presidencia", 0, 1},
        {2, "[5-2] Vicepresidencia Financiera", 2, 3},
        {4, "[12-4] Gerencia de Contabilidad", 4, 4},
        {7, "[7-7] Direccion de Impuestos", 5, 5},
        {9, "[3-9] Departamento de Nomina", 5, 5},
        {10, "[45-10] Seccion Liquidacion", 5, 5},
        {11, "[101-11] Grupo Prestaciones", 0, 0},
    };
    for (const Look& l : looks) {
        PVirtualNode n = find(l.rmt);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(tree->Text(n).trimmed(), l.text);
        EXPECT_EQ(tree->ImageIndex(n, ikNormal), l.img) << l.rmt;
        EXPECT_EQ(tree->ImageIndex(n, ikSelected), l.sel) << l.rmt;
    }

    // Mode 1 for another tree loads only its top level and drops the cache.
    load(1, 1, 2, "CC");
    EXPECT_EQ(order(), QList<qint32>({20}));
    EXPECT_FALSE(m->gBoArbolCargado);
    EXPECT_FALSE(m->gDcNiveles->contains(777));
    expectDictionariesSound();

    // Company 0: no company condition, the nodes of every company.
    conn.seen.clear();
    load(0, 0, 1, "OR");
    EXPECT_EQ(order(), QList<qint32>({1, 30}));
    ASSERT_FALSE(conn.seen.isEmpty());
    EXPECT_EQ(conn.seen[0].text, kNodesByParent + kOrder);
    EXPECT_FALSE(conn.seen[0].params.contains("PSM_COD_EMPR"));
}

TEST_F(GnArbolTest, DoubleClickAddsTheChildrenOnce)
{
    QList<TComponent*> calls;
    load(0, 1, 1, "OR", [&](TComponent* Sender) { calls << Sender; });
    doubleClick(tree->GetFirst());
    EXPECT_EQ(tree->FocusedNode(), tree->GetFirst());
    EXPECT_EQ(order(), QList<qint32>({1, 2, 3}));
    EXPECT_EQ(calls, QList<TComponent*>({tree}));
    expectDictionariesSound();

    // All children present: nothing added, the screen's handler still runs.
    doubleClick(tree->GetFirst());
    EXPECT_EQ(order(), QList<qint32>({1, 2, 3}));
    EXPECT_EQ(calls.size(), 2);

    // A missing child is added, present ones are kept.
    tree->SetExpanded(tree->GetFirst(), true);
    pgExec(
        "INSERT INTO GN_ANIVE (COD_EMPR, RMT_ANIV, COD_ARBO, IDE_ARBO, RMT_ANTE, NUM_NIVE, COD_NIVE, "
        "IDE_NIVE) "
        "VALUES (1, 40, 1, 'OR', 1, 2, 6, 0)");
    doubleClick(tree->GetFirst());
    EXPECT_EQ(order(), QList<qint32>({1, 2, 3, 40}));
    expectDictionariesSound();

    // Loaded whole: a double-click runs no statement and still calls the screen.
    load(1, 1, 1, "OR ", [&](TComponent* Sender) { calls << Sender; });
    const int total = tree->TotalCount();
    const qsizetype seen = conn.seen.size();
    tree->SetExpanded(tree->GetFirst(), true);
    doubleClick(tree->GetFirst()->Children[0].get());
    EXPECT_EQ(conn.seen.size(), seen);
    EXPECT_EQ(tree->TotalCount(), total);
    EXPECT_EQ(calls.size(), 4);
}

TEST_F(GnArbolTest, UbicarNodoOpensThePathAndSelects)
{
    load(0, 1, 1, "OR");
    struct Case {
        qint32 rmt;
        bool found;
    };
    const Case cases[] = {{11, true}, {6, true}, {1, true}, {0, false}, {999, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rmt);
        EXPECT_EQ(m->UbicarNodo(c.rmt), c.found);
        if (!c.found)
            continue;
        PVirtualNode n = tree->FocusedNode();
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(rmt(n), c.rmt);
        EXPECT_TRUE(tree->Selected(n));
        for (PVirtualNode p = tree->NodeParent(n); p; p = tree->NodeParent(p))
            EXPECT_TRUE(tree->Expanded(p));
    }
    // Only the children along the paths were read.
    EXPECT_EQ(order(), QList<qint32>({1, 2, 4, 7, 9, 10, 11, 12, 8, 5, 3, 6}));
    expectDictionariesSound();

    // The second form loads the other tree first.
    EXPECT_TRUE(m->UbicarNodo(&conn, tree, 1, 2, {}, 21, "CC"));
    EXPECT_EQ(rmt(tree->FocusedNode()), 21);
    EXPECT_EQ(order(), QList<qint32>({20, 21}));
    EXPECT_EQ(m->gSmCodArbo, 2);

    // Cleared: no nodes, the cache kept, the next search finds nothing.
    m->LimpiarArbol(tree);
    EXPECT_EQ(tree->TotalCount(), 0);
    EXPECT_EQ(m->gSmCodArbo, 0);
    EXPECT_TRUE(m->gDcNiveles->contains(21));
    EXPECT_FALSE(m->UbicarNodo(21));
}

namespace {

// A dataset like the export's: level codes and a record number as data,
// level names and the joined code as calculated fields.
void makeRecordSet(TClientDataSet& ds, bool calculatedNames, bool withLevel6 = true)
{
    ds.FieldDefs().Add("RMT_NIVE", ftInteger);
    for (int k = 1; k <= 7; ++k)
        if (k != 6 || withLevel6)
            ds.FieldDefs().Add(QString("COD_NIV%1").arg(k), ftInteger);
    if (!calculatedNames)
        for (int k = 1; k <= 7; ++k)
            ds.FieldDefs().Add(QString("DtfNmbNiv%1").arg(k), ftString, 90);
    for (int i = 0; i < ds.FieldDefs().Count(); ++i)
        ds.FieldDefs()[i]->CreateField(&ds);
    auto calc = [&](const QString& name, int size) {
        auto* f = new TStringField(&ds);
        f->SetFieldName(name);
        f->SetSize(size);
        f->SetFieldKind(fkCalculated);
        f->SetDataSet(&ds);
    };
    if (calculatedNames)
        for (int k = 1; k <= 7; ++k)
            calc(QString("DtfNmbNiv%1").arg(k), 90);
    calc("DtfCodNiveles", 20);
}

}  // namespace

TEST_F(GnArbolTest, CalcNomNivelesNamesAndJoinedCodes)
{
    pgExec("INSERT INTO GN_NIVEL VALUES (1, 1, 'OR', 2, 1234, 0, 'Nivel de codigo largo')");
    pgExec(
        "INSERT INTO GN_ANIVE (COD_EMPR, RMT_ANIV, COD_ARBO, IDE_ARBO, RMT_ANTE, NUM_NIVE, COD_NIVE, "
        "IDE_NIVE) "
        "VALUES (1, 41, 1, 'OR', 1, 2, 1234, 0)");
    TClientDataSet ds;
    makeRecordSet(ds, true);
    ds.OnCalcFields = [&](TDataSet* d) {
        m->CalcNomNiveles(&conn, d, 1, d->FieldByName("RMT_NIVE")->AsInteger());
    };
    ds.CreateDataSet();
    struct Case {
        qint32 rmt;
        QVariantList codes;  // COD_NIV1..7
        QStringList names;
        QString joined;
    };
    const QString p = "Presidencia", vf = "Vicepresidencia Financiera", gc = "Gerencia de Contabilidad",
                  di = "Direccion de Impuestos";
    const Case cases[] = {
        // Level 4: names down to level 4, eight zeros at the end.
        {7, {1, 5, 12, 7, 0, 0, 0}, {p, vf, gc, di, "", "", ""}, "050120700000000"},
        // A code that does not match its level leaves that name empty.
        {7, {1, 6, 12, 7, 0, 0, 0}, {p, "", gc, di, "", "", ""}, "050120700000000"},
        {11,
         {1, 5, 12, 7, 3, 45, 101},
         {p, vf, gc, di, "Departamento de Nomina", "Seccion Liquidacion", "Grupo Prestaciones"},
         "050120703045101"},
        // A longer number keeps its first digits.
        {41, {1, 1234, 0, 0, 0, 0, 0}, {p, "Nivel de codigo largo", "", "", "", "", ""}, "120000000000000"},
        // Not in any tree: empty names, no joined code.
        {999, {1, 5, 0, 0, 0, 0, 0}, {"", "", "", "", "", "", ""}, ""},
    };
    for (const Case& c : cases) {
        QVariantList row{c.rmt};
        row << c.codes;
        ds.AppendRecord(row);
    }
    ds.First();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rmt);
        QStringList names;
        for (int k = 1; k <= 7; ++k)
            names << ds.FieldByName(QString("DtfNmbNiv%1").arg(k))->AsString();
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(ds.FieldByName("DtfCodNiveles")->AsString(), c.joined);
        ds.Next();
    }

    // A record whose first name is already there is left alone.
    TClientDataSet plain;
    makeRecordSet(plain, false);
    plain.CreateDataSet();
    plain.AppendRecord({11, 1, 5, 12, 7, 3, 45, 101, "ya", "dos"});
    plain.Edit();
    m->CalcNomNiveles(&conn, &plain, 1, 11);
    EXPECT_EQ(plain.FieldByName("DtfNmbNiv2")->AsString(), "dos");
    EXPECT_EQ(plain.FieldByName("DtfNmbNiv3")->AsString(), "");
    EXPECT_TRUE(plain.FieldByName("DtfCodNiveles")->IsNull());
    plain.Cancel();
}

TEST_F(GnArbolTest, PathCacheSparesOneStatementPerLevel)
{
    TClientDataSet ds;
    makeRecordSet(ds, true);
    ds.OnCalcFields = [&](TDataSet* d) {
        m->CalcNomNiveles(&conn, d, 1, d->FieldByName("RMT_NIVE")->AsInteger());
    };
    ds.CreateDataSet();
    const QString byRecord = ":PIN_RMT_ANIV";
    // A record on level 7, without a tree control: one statement a level.
    ds.AppendRecord({11, 1, 5, 12, 7, 3, 45, 101});
    EXPECT_EQ(ds.FieldByName("DtfNmbNiv7")->AsString(), "Grupo Prestaciones");
    EXPECT_EQ(statementsWith(byRecord), 7);
    // More records of the same node, and the same ones again: none.
    ds.AppendRecord({11, 1, 5, 12, 7, 3, 45, 0});
    for (ds.First(); !ds.Eof(); ds.Next())
        EXPECT_EQ(ds.FieldByName("DtfNmbNiv1")->AsString(), "Presidencia");
    EXPECT_EQ(statementsWith(byRecord), 7);
    // Statements walk up: record 11, then the parents 10, 9, 7, 4, 2, 1.
    QList<int> walked;
    for (const auto& s : conn.seen)
        walked << s.params.value("PIN_RMT_ANIV").toInt();
    EXPECT_EQ(walked, QList<int>({11, 10, 9, 7, 4, 2, 1}));

    // With the tree loaded the paths come from the nodes, no statement.
    load(1, 1, 1, "OR");
    load(1, 1, 1, "OR ");
    conn.seen.clear();
    ds.AppendRecord({12, 1, 5, 12, 7, 3, 45, 102});
    EXPECT_EQ(ds.FieldByName("DtfNmbNiv7")->AsString(), "Grupo Aportes");
    EXPECT_EQ(statementsWith(byRecord), 0);
}

TEST_F(GnArbolTest, AsignarCodNiveFromTheNodeUpwards)
{
    load(0, 1, 1, "OR");
    load(1, 1, 1, "OR ");
    TClientDataSet ds;
    makeRecordSet(ds, true, false);
    ds.CreateDataSet();
    struct Case {
        qint32 rmt;
        QList<int> codes;  // COD_NIV1..7 without 6
    };
    const Case cases[] = {{11, {1, 5, 12, 7, 3, 101}},
                          {6, {1, 6, 20, 0, 0, 0}},
                          {1, {1, 0, 0, 0, 0, 0}},
                          {999, {0, 0, 0, 0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rmt);
        ds.Append();
        for (int k = 1; k <= 7; ++k)
            if (k != 6)
                ds.FieldByName(QString("COD_NIV%1").arg(k))->SetAsInteger(77);
        ds.FieldByName("RMT_NIVE")->SetAsInteger(c.rmt);
        m->AsignarCodNive(&ds);
        QList<int> codes;
        for (int k = 1; k <= 7; ++k)
            if (k != 6)
                codes << ds.FieldByName(QString("COD_NIV%1").arg(k))->AsInteger();
        EXPECT_EQ(codes, c.codes);
        ds.Post();
    }
    // Browsing: nothing changes.
    ds.First();
    m->AsignarCodNive(&ds);
    EXPECT_EQ(ds.FieldByName("COD_NIV1")->AsInteger(), 1);
    EXPECT_EQ(ds.FieldByName("COD_NIV3")->AsInteger(), 12);
}

TEST_F(GnArbolTest, LevelOutsideOneToSevenIsRefused)
{
    pgExec("INSERT INTO GN_NIVEL VALUES (1, 1, 'OR', 8, 1, 0, 'Octavo')");
    pgExec(
        "INSERT INTO GN_ANIVE (COD_EMPR, RMT_ANIV, COD_ARBO, IDE_ARBO, RMT_ANTE, NUM_NIVE, COD_NIVE, "
        "IDE_NIVE) "
        "VALUES (1, 42, 1, 'OR', 0, 8, 1, 0)");
    try {
        load(0, 1, 1, "OR");
        FAIL() << "loaded a level 8";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains("42")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("GN_ANIVE")) << e.Message().toStdString();
    }
    // What was read before stays sound; cursor and update state restored.
    EXPECT_EQ(order(), QList<qint32>({1}));
    expectDictionariesSound();
    EXPECT_EQ(tree->UpdateCount(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The path of such a record, built from the database, is refused too.
    EXPECT_THROW(m->InicDicNiveles(&conn, 1, 42), EDatabaseError);
    EXPECT_FALSE(m->gDcNiveles->contains(42));
}

TEST_F(GnArbolTest, EventsDuringAWholeLoadChangeNothing)
{
    // Make the tree big enough for the timer to fire many times during the load.
    pgExec(
        "INSERT INTO GN_NIVEL SELECT 1, 1, 'OR', 3, 1000 + g, 0, 'Area ' || g FROM generate_series(1, 300) "
        "g");
    pgExec(
        "INSERT INTO GN_ANIVE (COD_EMPR, RMT_ANIV, COD_ARBO, IDE_ARBO, RMT_ANTE, NUM_NIVE, COD_NIVE, "
        "IDE_NIVE) "
        "SELECT 1, 100 + g, 1, 'OR', 2, 3, 1000 + g, 0 FROM generate_series(1, 300) g");
    int screenCalls = 0;
    load(0, 1, 1, "OR", [&](TComponent*) { ++screenCalls; });
    doubleClick(tree->GetFirst());
    ASSERT_EQ(screenCalls, 1);
    const int topBefore = tree->RootNodeCount();
    ASSERT_GT(topBefore, 0);

    // While the whole tree loads, a timer double-clicks, asks for another
    // load, a search and a clearing; none of it may touch the nodes.
    int fired = 0;
    QTimer disturb;
    disturb.setInterval(0);
    QObject::connect(&disturb, &QTimer::timeout, [&] {
        if (!m->Busy())
            return;
        ++fired;
        if (PVirtualNode first = tree->GetFirst())
            tree->SetFocusedNode(first);
        tree->DblClick();
        m->CargarArbol(0, &conn, tree, 1, 2, {}, "CC");
        EXPECT_FALSE(m->UbicarNodo(11));
        m->LimpiarArbol(tree);
    });
    disturb.start();
    load(1, 1, 1, "OR ", [&](TComponent*) { ++screenCalls; });
    disturb.stop();
    EXPECT_GT(fired, 10);
    EXPECT_EQ(screenCalls, 1);
    EXPECT_TRUE(m->gBoArbolCargado);
    EXPECT_EQ(m->gSmCodArbo, 1);
    EXPECT_EQ(tree->TotalCount(), 312);
    expectDictionariesSound();

    // After the load the same actions work again.
    tree->SetFocusedNode(tree->GetFirst());
    tree->DblClick();
    EXPECT_EQ(screenCalls, 2);
    EXPECT_TRUE(m->UbicarNodo(11));
}

TEST_F(GnArbolTest, HojasStripAndPictureOfALoadedTree)
{
    const QImage strip = LoadBitmap("hojas");
    ASSERT_EQ(strip.size(), QSize(144, 16));
    ASSERT_EQ(m->gImagenArbol->Count(), 9);
    for (int i = 0; i < 9; ++i) {
        const QImage img = m->gImagenArbol->GetImage(i);
        EXPECT_EQ(img.size(), QSize(16, 16));
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << i;  // olive is the transparent colour
        EXPECT_NE(img, m->gImagenArbol->GetImage((i + 1) % 9)) << i;
    }

    load(0, 1, 1, "OR");
    load(1, 1, 1, "OR ");
    ASSERT_TRUE(m->UbicarNodo(11));
    const QString path = QDir::current().absoluteFilePath("dgnarbol_tree.png");
    ASSERT_TRUE(RenderToPng(tree, path));
    const QImage shot(path);
    ASSERT_FALSE(shot.isNull());
    // The level-1 folder's yellow and no olive left by the mask.
    const QRect first = tree->View()->visualRect(tree->IndexOf(tree->GetFirst()));
    bool yellow = false, olive = false;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            yellow |= c == QColor(255, 208, 64) && y <= first.bottom() + 2;
            olive |= c == QColor(128, 128, 0);
        }
    EXPECT_TRUE(yellow);
    EXPECT_FALSE(olive);
    // Eight rows on the path to record 11 are visible (1, 2, 3, 4, 5, 7, 8, 9 ...).
    EXPECT_TRUE(tree->Expanded(find(10)));
    EXPECT_FALSE(tree->Expanded(find(3)));
}
