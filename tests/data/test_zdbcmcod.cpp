// Code lists: the combo box and the list box show names while the field and
// the caller get codes; a code absent from the list shows no selection. The
// combo box edits only through the dataset: picks, keys and the list part
// follow its edit state, leaving the control writes the record, and a write
// that fails keeps the user in the control.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>

#include "data/USClientDataSet.h"
#include "data/Zdbcmcod.h"
#include "platform/appserver/MConnect.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/db/DataSource.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "support/PgFixture.h"
#include "support/QtPrinters.h"

using namespace ostrak::test;

namespace {

// Tests start on row 1 of a freshly made T_PRIO, whose code "1" is second in the code list, so the
// box opens at index 1 showing "Media". From there they emit the combo's signals or send it
// events, then read the result from the dataset or from the table.
class CodigoBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const PgConnInfo& info = pgInfo();
        TAppServerSettings settings;
        settings.Server = info.host;
        settings.Port = info.port;
        settings.Database = info.database;
        settings.UserName = info.user;
        RegisterServerProviders();
        RegisterOstrakAppServer(settings);
        conn.SetServerName(OstrakAppServerProgID);
        conn.Open();
        pgExec("DROP TABLE IF EXISTS T_PRIO");
        pgExec("CREATE TABLE T_PRIO (ID integer PRIMARY KEY, PRI_ORID varchar(1), PRI_NUME integer)");
        // One row for each situation a coded field can be in: a code of the list, a value outside
        // it, and null.
        pgExec("INSERT INTO T_PRIO VALUES (1, '1', 1), (2, '7', 7), (3, NULL, NULL)");
        form = TForm::Create<TForm>(nullptr);
        // The form is the constructor argument of the dataset, the data source and the boxes, and
        // TearDown deletes nothing but the form.
        cds = new SClientDataSet(form);
        cds->SetRemoteServer(&conn);
        cds->SetProviderName("DtsPTemporal");
        cds->SetCommandText("SELECT ID, PRI_ORID, PRI_NUME FROM T_PRIO ORDER BY ID");
        cds->Open();
        ds = new TDataSource(form);
        ds->SetDataSet(cds);
        box = nuevaCaja("PRI_ORID");
    }
    void TearDown() override { delete form; }

    TDBCmbCodigoBox* nuevaCaja(const QString& campo)
    {
        auto* b = new TDBCmbCodigoBox(form);
        b->SetParent(form);
        // Names and codes pair by position: Alta is "0", Media "1" and Baja "2". With these lists
        // an item's index and its code look alike; tests that must tell them apart assign other
        // codes.
        b->SetItems({"Alta", "Media", "Baja"});
        b->SetCodigos({"0", "1", "2"});
        b->SetDataField(campo);
        b->SetDataSource(ds);
        return b;
    }

    // Delivers one key press to the combo itself, not to its line edit. sendEvent handles it
    // before returning, so a check can follow at once. The result tells whether the event was left
    // accepted, that is, whether the key was consumed.
    static bool tecla(TDBCmbCodigoBox* b, int key, const QString& text = QString(),
                      Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, key, mods, text);
        QCoreApplication::sendEvent(b->Combo(), &e);
        return e.isAccepted();
    }

    // Simulates leaving by Tab with the focus event alone. No focus really moves, so the tests
    // that use it need neither a shown form nor a second control.
    static void salir(TDBCmbCodigoBox* b)
    {
        QFocusEvent e(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(b->Combo(), &e);
    }

    // Reads the table with its own query instead of asking cds, so a change that is still waiting
    // for Post does not show here.
    QString guardado(int id)
    {
        return pgScalar(QStringLiteral("SELECT PRI_ORID FROM T_PRIO WHERE ID = %1").arg(id)).toString();
    }

    // A value member, destroyed after TearDown has run. The dataset keeps the address of this
    // connection, so the form must go first.
    TDCOMConnection conn;
    TForm* form = nullptr;
    SClientDataSet* cds = nullptr;
    TDataSource* ds = nullptr;
    TDBCmbCodigoBox* box = nullptr;
};

TEST_F(CodigoBoxTest, ShowsNamesAndStoresCodes)
{
    EXPECT_EQ(box->Text(), "Media");
    cds->Next();  // "7" is not a code of the list
    EXPECT_EQ(box->ItemIndex(), -1);
    EXPECT_EQ(box->Text(), "");
    cds->Next();  // null
    EXPECT_EQ(box->ItemIndex(), -1);
    cds->First();
    EXPECT_EQ(box->Text(), "Media");

    // The pick edits the record; the post writes its code.
    emit box->Combo()->activated(2);
    EXPECT_EQ(cds->State(), dsEdit);
    cds->Post();
    EXPECT_EQ(guardado(1), "2");
    EXPECT_EQ(box->Text(), "Baja");

    // Assigning the lists shows the field again under the new pairing; a
    // stored layout assigns them by name.
    box->SetCodigos({"2", "1", "0"});
    EXPECT_EQ(box->Text(), "Alta");
    SetPropValue(box, "codigos", QStringList{"9", "2", "8"});
    EXPECT_EQ(box->Text(), "Media");
    SetPropValue(box, "DataField", "PRI_NUME");
    EXPECT_EQ(box->ItemIndex(), -1);  // 1 is no code now
}

TEST_F(CodigoBoxTest, LeavingTheControlWritesTheRecord)
{
    emit box->Combo()->activated(0);
    EXPECT_EQ(cds->FieldByName("PRI_ORID")->AsString(), "1");  // not written yet
    salir(box);
    EXPECT_EQ(cds->FieldByName("PRI_ORID")->AsString(), "0");

    // Opening the list is not leaving the control.
    cds->Cancel();
    emit box->Combo()->activated(2);
    // Qt gives this reason when a popup takes the focus. It is all that separates this event from
    // the one salir sends.
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QCoreApplication::sendEvent(box->Combo(), &popup);
    EXPECT_EQ(cds->FieldByName("PRI_ORID")->AsString(), "1");
}

TEST_F(CodigoBoxTest, AFailedWriteOnLeavingKeepsTheUserInTheControl)
{
    // Only code "2" is refused, so item 2 (Baja) fails when it is written and item 0 (Alta)
    // passes.
    cds->FieldByName("PRI_ORID")->OnValidate = [](TField* f) {
        if (f->AsString() == "2")
            throw EDatabaseError(QStringLiteral("Prioridad no permitida"));
    };
    form->Show();
    auto* otro = new QLineEdit(form->Widget());
    otro->show();
    // QApplication::focusWidget() reports a widget of the active window, so the focus checks need
    // the form shown and active.
    QApplication::setActiveWindow(form->Widget());
    // The focus starts on the other control. Finding it on the combo after DoExit then proves that
    // the box fetched it back.
    otro->setFocus();

    emit box->Combo()->activated(2);
    // A direct call lets the exception reach the caller. The field returns to "1", while the edit
    // part keeps "Baja" selected for the user to correct.
    EXPECT_THROW(box->DoExit(), EDatabaseError);
    EXPECT_EQ(box->Combo()->lineEdit()->selectedText(), "Baja");
    EXPECT_EQ(QApplication::focusWidget(), box->Combo()) << "focus did not come back";
    EXPECT_EQ(cds->FieldByName("PRI_ORID")->AsString(), "1");

    // Moving the focus away runs the same write; from the focus event the
    // error reaches the application's handler and the focus comes back.
    TDialogService::Instance().ExpectMessage(mrOk, "Prioridad no permitida");
    otro->setFocus();
    EXPECT_EQ(TDialogService::Instance().PendingCount(), 0);
    EXPECT_EQ(QApplication::focusWidget(), box->Combo());
    EXPECT_EQ(cds->FieldByName("PRI_ORID")->AsString(), "1");

    // An acceptable pick lets the user go.
    emit box->Combo()->activated(0);
    otro->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), otro);
    EXPECT_EQ(cds->FieldByName("PRI_ORID")->AsString(), "0");
}

TEST_F(CodigoBoxTest, WithoutEditingNothingIsTaken)
{
    ds->SetAutoEdit(false);
    const QString antes = box->Text();

    emit box->Combo()->activated(2);
    EXPECT_EQ(box->Text(), antes);
    EXPECT_EQ(cds->State(), dsBrowse);

    // The key counts as handled although the index stays at 1: the box has to swallow it, or the
    // combo's own arrow handling would move the selection.
    EXPECT_TRUE(tecla(box, Qt::Key_Down));
    EXPECT_EQ(box->ItemIndex(), 1);
    EXPECT_TRUE(tecla(box, Qt::Key_Up));
    EXPECT_EQ(box->ItemIndex(), 1);

    // The simple style's list part ignores the click.
    box->SetStyle(TComboBoxStyle::csSimple);
    form->Show();
    // The list must be visible and laid out before visualRect can give a usable position, hence
    // the form is shown first.
    QListView* lista = box->Lista();
    ASSERT_TRUE(lista->isVisible());
    const QPointF p = lista->visualRect(lista->model()->index(2, 0)).center();
    // An item view takes a click as a press followed by a release. On the release the left button
    // is the one that changed but is no longer among those held, so the two button arguments
    // differ.
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, p, lista->viewport()->mapToGlobal(p), Qt::LeftButton,
                      t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(lista->viewport(), &e);
    }
    EXPECT_EQ(box->ItemIndex(), 1);
    EXPECT_EQ(cds->State(), dsBrowse);

    // Once editable, the same click picks the item.
    ds->SetAutoEdit(true);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, p, lista->viewport()->mapToGlobal(p), Qt::LeftButton,
                      t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(lista->viewport(), &e);
    }
    EXPECT_EQ(cds->State(), dsEdit);
    cds->Post();
    EXPECT_EQ(guardado(1), "2");
}

TEST_F(CodigoBoxTest, ArrowKeysPickWhenTheDatasetCanBeEdited)
{
    box->SetStyle(TComboBoxStyle::csDropDownList);
    // From index 1, Down goes to index 2, "Baja". The key itself puts the dataset in edit state;
    // the test never calls Edit.
    tecla(box, Qt::Key_Down);
    EXPECT_EQ(cds->State(), dsEdit);
    EXPECT_EQ(box->Text(), "Baja");
    cds->Post();
    EXPECT_EQ(guardado(1), "2");
}

TEST_F(CodigoBoxTest, TheEditPartIsReadOnlyUnlessTheDatasetIsEdited)
{
    ASSERT_NE(box->Combo()->lineEdit(), nullptr);
    EXPECT_TRUE(box->Combo()->lineEdit()->isReadOnly());
    cds->Edit();
    EXPECT_FALSE(box->Combo()->lineEdit()->isReadOnly());
    cds->Cancel();
    EXPECT_TRUE(box->Combo()->lineEdit()->isReadOnly());
    // The box's own ReadOnly outranks the dataset: even in edit state the line edit stays closed
    // to typing.
    box->SetReadOnly(true);
    cds->Edit();
    EXPECT_TRUE(box->Combo()->lineEdit()->isReadOnly());
    cds->Cancel();

    box->SetStyle(TComboBoxStyle::csDropDownList);
    // A Qt combo that is not editable has no line edit, so code that reaches for it must expect
    // null in this style.
    EXPECT_EQ(box->Combo()->lineEdit(), nullptr);
}

TEST_F(CodigoBoxTest, KeysEnterEditStateAndEscapeShowsTheFieldAgain)
{
    struct Case {
        const char* name;
        int key;
        QString text;
        Qt::KeyboardModifiers mods;
        bool edits;
    };
    // With Ctrl held, the event's text is a control character, for instance 0x16 for Ctrl+V. Paste
    // and cut change the text and so need edit state; Ctrl+A and F5 do not.
    const Case cases[] = {
        {"printable", Qt::Key_B, "B", Qt::NoModifier, true},
        {"backspace", Qt::Key_Backspace, "\b", Qt::NoModifier, true},
        {"paste", Qt::Key_V, "\x16", Qt::ControlModifier, true},
        {"cut", Qt::Key_X, "\x18", Qt::ControlModifier, true},
        {"other control key", Qt::Key_A, "\x01", Qt::ControlModifier, false},
        {"function key", Qt::Key_F5, "", Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has to begin in browse state, or an edit begun by the previous key would pass
        // for this one's.
        cds->Cancel();
        tecla(box, c.key, c.text, c.mods);
        EXPECT_EQ(cds->State() == dsEdit, c.edits);
    }

    // Typing a name picks its code; Escape drops the typing.
    cds->Cancel();
    // With "Media" selected, the first typed letter replaces it instead of being added to it.
    box->Combo()->lineEdit()->selectAll();
    for (QChar ch : QStringLiteral("Baja"))
        tecla(box, Qt::Key_unknown, QString(ch));
    EXPECT_EQ(box->Text(), "Baja");
    EXPECT_EQ(box->Codigo(), "2");
    // Escape restores the text from the field, so the post that follows stores the old "1" and not
    // the typed "2".
    tecla(box, Qt::Key_Escape);
    EXPECT_EQ(box->Text(), "Media");
    EXPECT_EQ(box->Combo()->lineEdit()->selectedText(), "Media");
    cds->Post();
    EXPECT_EQ(guardado(1), "1");

    // Typed again and left: the typed name's code is written.
    box->Combo()->lineEdit()->selectAll();
    for (QChar ch : QStringLiteral("Alta"))
        tecla(box, Qt::Key_unknown, QString(ch));
    salir(box);
    cds->Post();
    EXPECT_EQ(guardado(1), "0");
}

TEST_F(CodigoBoxTest, ACharacterTheFieldRefusesIsDropped)
{
    TDBCmbCodigoBox* numero = nuevaCaja("PRI_NUME");
    EXPECT_EQ(numero->Text(), "Media");
    numero->Combo()->lineEdit()->selectAll();
    // PRI_NUME is an integer field, so "x" is refused before any edit begins. The selection
    // survives the refusal, which is why the "2" typed next replaces "Media" whole.
    tecla(numero, Qt::Key_X, "x");
    EXPECT_EQ(numero->Combo()->lineEdit()->text(), "Media");
    EXPECT_EQ(cds->State(), dsBrowse);
    tecla(numero, Qt::Key_2, "2");
    EXPECT_EQ(numero->Combo()->lineEdit()->text(), "2");
    EXPECT_EQ(cds->State(), dsEdit);
}

TEST_F(CodigoBoxTest, SimpleStyleRefusedWhileTheDataSourceIsFixed)
{
    box->SetDataSourceFixed(true);
    // A try block instead of EXPECT_THROW, because the text of the error is checked too.
    try {
        box->SetStyle(TComboBoxStyle::csSimple);
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Valor no asignado");
    }
    EXPECT_EQ(box->Style(), TComboBoxStyle::csDropDown);
    // isVisibleTo asks whether the list would show if its parent did. The form is never shown
    // here, so isVisible would be false in both styles.
    EXPECT_FALSE(box->Lista()->isVisibleTo(box->Widget()));
    box->SetDataSourceFixed(false);
    box->SetStyle(TComboBoxStyle::csSimple);
    EXPECT_TRUE(box->Lista()->isVisibleTo(box->Widget()));
    EXPECT_EQ(box->Text(), "Media");
}

TEST_F(CodigoBoxTest, AFreedDataSourceIsForgotten)
{
    // The source goes while box still refers to it. The box has to drop the pointer by itself,
    // since nobody calls SetDataSource(nullptr) first.
    delete ds;
    ds = nullptr;
    EXPECT_EQ(box->DataSource(), nullptr);
    EXPECT_EQ(box->Field(), nullptr);
    EXPECT_EQ(box->ItemIndex(), -1);
}

}  // namespace

TEST_F(CodigoBoxTest, PublishedItemsChangeTheNamesShownAndKeepTheCodes)
{
    EXPECT_EQ(box->Text(), "Media");
    // The property hands out the box's live list, not a copy, so Put on it changes the shown name
    // with no call to SetItems.
    TStrings* items = box->GetPropValue("Items").value<TStrings*>();
    ASSERT_EQ(items, box->Items());
    const int antes = box->GetPropValue("ItemIndex").toInt();
    items->Put(1, "Medium");
    EXPECT_EQ(box->Text(), "Medium");
    EXPECT_EQ(box->Combo()->currentText(), "Medium");
    EXPECT_EQ(box->GetPropValue("ItemIndex").toInt(), antes);
    EXPECT_EQ(box->Codigo(), "1");
    EXPECT_EQ(cds->State(), dsBrowse);  // translating is not editing

    // Setting ItemIndex in code selects without touching the field.
    box->SetPropValue("ItemIndex", 2);
    EXPECT_EQ(box->Text(), "Baja");
    EXPECT_EQ(cds->State(), dsBrowse);
    EXPECT_EQ(cds->FieldByName("PRI_ORID")->AsString(), "1");
}
