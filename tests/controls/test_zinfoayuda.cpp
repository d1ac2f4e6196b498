// Information labels: key pairs and the conditions they give, clicks that
// reach the stand-in program (after ProgUpdate's actprogserv) or the
// stand-in browser (msedge, else iexplore), library targets that run
// nothing; and the hyperlink label's kinds and look.
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QLabel>
#include <QTest>

#include "controls/LinkPeers.h"
#include "controls/UVinculos.h"
#include "controls/ZInfoAyuda.h"
#include "controls/hllabel.h"
#include "platform/core/Variants.h"
#include "platform/db/DBClient.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/ui/Forms.h"
#include "support/QtPrinters.h"

namespace {

// One record with a company, an area, an employee and a name, and an edit on the name. Every label
// made here has that edit as its focus control, and this is how a click finds the value for its
// condition: NOM is ANA, so the program receives AND UPPER(NOM) = UPPER('ANA'). Errors raised
// while a click is handled end up in errors rather than on screen.
class InfoLabels : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = TForm::Create<TForm>(nullptr);
        ds = new TClientDataSet(form);
        ds->FieldDefs().Add("COD_EMPR", ftInteger);
        ds->FieldDefs().Add("COD_AREA", ftSmallint);
        ds->FieldDefs().Add("COD_EMPL", ftInteger);
        ds->FieldDefs().Add("NOM", ftString, 20);
        ds->CreateDataSet();
        // Values follow the order of the field definitions above: company 9, area 3, employee 41,
        // name ANA.
        ds->AppendRecord({9, 3, 41, "ANA"});
        source = new TDataSource(form);
        source->SetDataSet(ds);
        edit = new TDBEdit(form);
        edit->SetParent(form);
        edit->SetDataSource(source);
        edit->SetDataField("NOM");
        label = NewLabel();
        info = new TZInfoAyuda(form);
        form->Show();
        Application->OnException = [this](QObject*, const Exception& e) { errors << e.Message(); };
    }
    void TearDown() override
    {
        // The handler captures this fixture, so it is removed before the fixture goes away.
        Application->OnException = nullptr;
        delete form;
    }
    TLabel* NewLabel()
    {
        auto* l = new TLabel(form);
        l->SetParent(form);
        l->SetCaption("Ver");
        l->SetFocusControl(edit);
        return l;
    }
    // Overwrites the single record in place with values in field order; the record count stays at
    // one.
    void Set(const QVariantList& values)
    {
        ds->Edit();
        ds->SetFields(values);
        ds->Post();
    }
    // Sends a real mouse press and release to the label's widget, so the whole event path is
    // exercised and not just the click handler.
    void ClickOn(TLabel* l) { QTest::mouseClick(l->Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2)); }

    TForm* form = nullptr;
    TClientDataSet* ds = nullptr;
    TDataSource* source = nullptr;
    TDBEdit* edit = nullptr;
    TLabel* label = nullptr;
    TZInfoAyuda* info = nullptr;
    QStringList errors;
};

}  // namespace

TEST_F(InfoLabels, KeyPairsPairColumnsWithFieldsInOrder)
{
    // Pairing stops at the shorter list: with columns A;B and the field X alone, B has no partner
    // and is dropped. A trailing semicolon adds no empty pair.
    struct Case {
        QString columns, fields, pairs;
    } cases[] = {
        {"A;B", "X;Y", "A,X;B,Y;"},
        {"A;B", "X", "A,X;"},
        {"A;B;", "X;Y;", "A,X;B,Y;"},
        {"A", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns.toStdString() + " / " + c.fields.toStdString());
        TLabel* l = NewLabel();
        info->CrearLlavesInformacion(c.columns, c.fields, l);
        EXPECT_EQ(info->Llaves(l), c.pairs);
    }
    // A hyperlink label is not accepted as a holder of key pairs, so it ends with none.
    auto* hl = new THLLabel(form);
    info->CrearLlavesInformacion("A", "X", hl);
    EXPECT_EQ(info->Llaves(hl), "");
}

TEST_F(InfoLabels, KeyPairsGiveTheConditionOfTheRecordOnScreen)
{
    // Text is trimmed, compared in upper case and has its single quotes doubled. A null depends on
    // the field's type: the name gives = '0', the integer employee gives = 0, and the smallint
    // area is left out altogether. A double quote in the value still yields a condition, but valid
    // comes back false.
    struct Case {
        QVariantList record;
        QString columns, fields;
        QString condition;
        bool valid;
    } cases[] = {
        {{9, 3, 41, "ANA "},
         "C_EMPL;C_NOM",
         "COD_EMPL;NOM",
         " AND C_EMPL =  41 AND  UPPER(C_NOM) = UPPER ('ANA')",
         true},
        {{9, Null(), 41, "O'HARA"},
         "C_AREA;C_NOM",
         "COD_AREA;NOM",
         " AND  UPPER(C_NOM) = UPPER ('O''HARA')",
         true},
        {{9, 3, Null(), Null()}, "C_NOM;C_EMPL", "NOM;COD_EMPL", " AND C_NOM = '0' AND C_EMPL = 0", true},
        {{9, 3, 41, Null()}, "C_NOM;C_AREA", "NOM;COD_AREA", " AND C_NOM = '0' AND C_AREA =  3", true},
        {{9, 3, 41, "A\"B"}, "C_NOM", "NOM", " AND  UPPER(C_NOM) = UPPER ('A\"B')", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition.toStdString());
        Set(c.record);
        // A new label per case, so the pairs of the previous case cannot mix in.
        TLabel* l = NewLabel();
        info->CrearLlavesInformacion(c.columns, c.fields, l);
        QString condition;
        bool valid = false;
        EXPECT_TRUE(info->BuscarLlave(l, condition, valid));
        EXPECT_EQ(condition, c.condition);
        EXPECT_EQ(valid, c.valid);
    }
    QString condition;
    bool valid = false;
    // This label was never given key pairs, and the false result tells that apart from a condition
    // that is not valid.
    EXPECT_FALSE(info->BuscarLlave(label, condition, valid));
}

TEST_F(InfoLabels, AProgramLabelTellsProgUpdateAndStartsTheProgramWithTheCondition)
{
    linkpeers::Peers peers;
    // ProgUpdate gets the first two words after the program, then the program's path. With a
    // single word it is repeated, as in solo|solo, and with none the program's file name fills
    // both places. The program itself receives all its words followed by the condition as one last
    // argument, which is empty when the name is null.
    struct Case {
        QString path;
        QVariantList record;
        QString journal;
        QStringList received;
    } cases[] = {
        {"C:\\OSTRAK\\BIN\\Consulta.exe uno dos tres",
         {9, 3, 41, "O'Hara "},
         "ProgUpdate.actprogserv(uno|dos|C:\\OSTRAK\\BIN\\Consulta.exe)",
         {"uno", "dos", "tres", "AND UPPER(NOM) = UPPER('O''Hara')"}},
        {"C:\\OSTRAK\\BIN\\Consulta.exe",
         {9, 3, 41, Null()},
         "ProgUpdate.actprogserv(Consulta.exe|Consulta.exe|C:\\OSTRAK\\BIN\\Consulta.exe)",
         {""}},
        {"C:\\OSTRAK\\BIN\\Consulta.exe solo",
         {9, 3, 41, "EVA"},
         "ProgUpdate.actprogserv(solo|solo|C:\\OSTRAK\\BIN\\Consulta.exe)",
         {"solo", "AND UPPER(NOM) = UPPER('EVA')"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Clears the earlier cases' entries, so the journal holds just the call made by this
        // click.
        QFile::remove(peers.journal);
        Set(c.record);
        info->AsignarEventosMouseDown({label}, VarArrayOf({c.path}));
        ClickOn(label);
        EXPECT_EQ(peers.Received(), c.received);
        EXPECT_EQ(peers.Journal(), QStringList{c.journal});
    }
    // A value with a double quote follows nothing.
    ClearShellLog();
    // The condition travels as a quoted argument on a command line, where a double quote inside
    // the value would break the quoting.
    Set({9, 3, 41, "A\"B"});
    ClickOn(label);
    EXPECT_TRUE(ShellLog().isEmpty());

    // Without ProgUpdate the program starts anyway.
    QTemporaryDir empty;
    // An empty directory as library path makes the library impossible to find.
    peers.LibraryPath(empty.path().toLocal8Bit());
    auto* other = new TZInfoAyuda(form);
    Set({9, 3, 41, "EVA"});
    other->AsignarEventosMouseDown({label}, VarArrayOf({"C:\\OSTRAK\\BIN\\Consulta.exe"}));
    ClickOn(label);
    EXPECT_EQ(peers.Received(), QStringList{"AND UPPER(NOM) = UPPER('EVA')"});
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

TEST_F(InfoLabels, AWebLabelOpensEdgeAndFallsBackToExplorerOnlyWhenEdgeIsMissing)
{
    linkpeers::Peers peers;
    // K carries an encrypted list separated by &. Its third element is 1 here and comes out as 9,
    // the company of the record, and the condition is appended at the end between double quotes.
    const QString path = "http://intranet/ostrak/info.aspx?K=" + EncriptarUrl("usr&pag&1&x&y&z&w");
    info->AsignarEventosMouseDown({label}, VarArrayOf({path}));
    // With Edge present one call is enough; without it the first call fails and a second one goes
    // to Explorer.
    for (bool edge : {true, false}) {
        SCOPED_TRACE(edge);
        peers.Map(edge);
        ClearShellLog();
        ClickOn(label);
        const QStringList got = peers.Received();
        ASSERT_EQ(got.size(), 1);
        // Skips the two characters of K= and decrypts the rest, because the encrypted text itself
        // is not what matters.
        EXPECT_EQ(DesencriptarURL(got[0].mid(got[0].indexOf("K=") + 2)),
                  "usr&pag&9&x&y&z&w \"AND UPPER(NOM) = UPPER('ANA')\"");
        const QList<TShellCall> log = ShellLog();
        ASSERT_EQ(log.size(), edge ? 1 : 2);
        EXPECT_TRUE(log[0].Call.contains("\"msedge.exe\""));
        // The shell call reports success with values above 32; 2 means that the file was not
        // found.
        EXPECT_EQ(log[0].Result, edge ? 33 : 2);
        if (!edge)
            EXPECT_TRUE(log[1].Call.contains("\"iexplore.exe\""));
    }
    // Without the parameter library: the message, nothing started.
    ClearShellLog();
    QTemporaryDir empty;
    peers.LibraryPath(empty.path().toLocal8Bit());
    ClickOn(label);
    EXPECT_TRUE(ShellLog().isEmpty());
    // Stops here if the list is empty, since the next line reads its first element.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], Vinculos::MensajeSinParamStore());
}

TEST_F(InfoLabels, LibraryTargetsRunNothingAndUnreadableElementsAreSkipped)
{
    linkpeers::Peers peers;
    TLabel* second = NewLabel();
    TLabel* third = NewLabel();
    // Each element should be a pair of library path and parameters. The second has a null path and
    // the third is a plain number, so only the first label gets an entry.
    info->AsignarEventosMouseDownDLL({label, second, third},
                                     VarArrayOf({VarArrayOf({"C:\\OSTRAK\\BIN\\ProgUpdate.dll", "x=1"}),
                                                 VarArrayOf({Null(), "x=2"}), QVariant(5)}),
                                     77);
    ASSERT_EQ(info->Count(), 1);
    EXPECT_EQ(info->Items(0)->Parametros, "x=1");
    EXPECT_EQ(info->Items(0)->HandleTareas, 77u);
    ClearShellLog();
    ClickOn(label);
    EXPECT_TRUE(ShellLog().isEmpty());
    EXPECT_TRUE(peers.Journal().isEmpty());

    // A count that differs adds nothing; existing entries stay.
    info->AsignarEventosMouseDownDLL({label}, VarArrayOf({}), 0);
    EXPECT_EQ(info->Count(), 1);
}

TEST_F(InfoLabels, AnyNumberOfLabelsIsLinkedAndOnlyPlainLabels)
{
    QList<TLabel*> labels;
    QVariantList paths;
    for (int i = 0; i < 300; ++i) {
        labels << NewLabel();
        paths << QString("C:\\OSTRAK\\BIN\\P%1.exe").arg(i);
    }
    // The hyperlink label comes last with a path of its own, so the counts still match; it is
    // passed over and the entries stay at 300, with 299 as the last index.
    labels << new THLLabel(form);
    paths << "C:\\x.exe";
    info->AsignarEventosMouseDown(labels, VarArrayOf(paths));
    EXPECT_EQ(info->Count(), 300);
    EXPECT_EQ(info->Items(299)->Path, "C:\\OSTRAK\\BIN\\P299.exe");
    EXPECT_EQ(labels[299]->Cursor(), crHandPoint);

    // The events are sent straight to the widget, so the result does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(labels[299]->Widget(), &enter);
    EXPECT_EQ(labels[299]->Font()->Color(), clBlue);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(labels[299]->Widget(), &leave);
    EXPECT_EQ(labels[299]->Font()->Color(), clWindowText);

    // Assigning again releases the earlier entries and their events.
    info->AsignarEventosMouseDown({label}, VarArrayOf({"C:\\y.exe"}));
    EXPECT_EQ(info->Count(), 1);
    // Label 299 is not in the new list, and its click handler must be gone with its entry or it
    // would refer to a released one.
    EXPECT_FALSE(bool(labels[299]->OnClick));
}

TEST_F(InfoLabels, TheHyperlinkLabelOpensByKindAndFollowsThePointer)
{
    linkpeers::Peers peers;
    auto* hl = new THLLabel(form);
    hl->SetParent(form);
    EXPECT_EQ(hl->Font()->Color(), clWhite);
    EXPECT_TRUE(hl->Font()->Style().Contains(fsBold));
    EXPECT_EQ(hl->Cursor(), crHandPoint);
    EXPECT_EQ(hl->FontColorIn(), clBlue);

    struct Case {
        TLType type;
        QString caption;
        QStringList received;
    } cases[] = {
        {TLType::URL, "www.ostrak.cl", {"http://www.ostrak.cl"}},
        {TLType::Mail, "ventas", {"mailto:ventas"}},
        {TLType::Exe, "Consulta.exe", {}},
    };
    int clicks = 0;
    // The label's own handler runs as well as the opening, once for each of the three kinds.
    hl->OnClick = [&](TComponent*) { ++clicks; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        hl->SetLType(c.type);
        hl->SetCaption(c.caption);
        ClearShellLog();
        hl->Click();
        EXPECT_EQ(peers.Received(), c.received);
        ASSERT_EQ(ShellLog().size(), 1);
    }
    EXPECT_EQ(clicks, 3);
    hl->SetLType(TLType::Normal);
    ClearShellLog();
    hl->Click();
    EXPECT_TRUE(ShellLog().isEmpty());

    QStringList seen;
    // The handlers note the colour at the moment they run: blue on entering and white on leaving
    // means the look changes before the handler is called, in both directions.
    hl->OnMouseEnter = [&](TComponent*) { seen << QString("enter %1").arg(hl->Font()->Color()); };
    hl->OnMouseLeave = [&](TComponent*) { seen << QString("leave %1").arg(hl->Font()->Color()); };
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(hl->Widget(), &enter);
    EXPECT_TRUE(hl->MouseInPos());
    EXPECT_TRUE(hl->Font()->Style().Contains(fsUnderline));
    // Checks that the underline reaches the Qt label that is painted, and not just the font
    // object.
    EXPECT_TRUE(hl->Label()->font().underline());
    QApplication::sendEvent(hl->Widget(), &leave);
    EXPECT_FALSE(hl->Font()->Style().Contains(fsUnderline));
    EXPECT_EQ(seen, (QStringList{QString("enter %1").arg(clBlue), QString("leave %1").arg(clWhite)}));

    // With underlining off the pointer changes nothing but the colour; the bold style set at
    // construction must survive both events.
    hl->SetFontUnderline(false);
    const TFontStyles before = hl->Font()->Style();
    QApplication::sendEvent(hl->Widget(), &enter);
    EXPECT_EQ(hl->Font()->Style(), before);
    EXPECT_EQ(hl->Font()->Color(), clBlue);
    QApplication::sendEvent(hl->Widget(), &leave);
    EXPECT_EQ(hl->Font()->Style(), before);
}
