// Data-aware edit and text: they show the bound field, an edit writes what
// was typed when left or before a post, and both are reached by the
// published names DataSource and DataField.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <memory>

#include "platform/db/DBClient.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "support/QtPrinters.h"

namespace {

// Fixture that ties a two-record in-memory dataset through one data source to an edit and a text,
// both on the same field. Tests move, edit, post or close the dataset, or act on the edit's inner
// QLineEdit through Type and Leave, then read back the field and what both controls show. The
// dataset starts on record 1, so the first value shown is ANA.
class DBControls : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = TForm::Create<TForm>(nullptr);
        ds = new TClientDataSet(form);
        ds->FieldDefs().Add("COD_EMPL", ftInteger);
        ds->FieldDefs().Add("NOM_EMPL", ftString, 10);
        ds->CreateDataSet();
        ds->AppendRecord({1, "ANA"});
        ds->AppendRecord({2, "LUIS"});
        ds->First();
        source = new TDataSource(form);
        source->SetDataSet(ds);
        edit = new TDBEdit(form);
        edit->SetParent(form);
        // The edit is bound through its published property names and a lower-case field name, the
        // text through its setters. Both must end at the same NOM_EMPL field, so the name lookup
        // has to ignore case.
        edit->SetPropValue(QStringLiteral("DataSource"), QVariant::fromValue<TDataSource*>(source));
        edit->SetPropValue(QStringLiteral("DataField"), QStringLiteral("nom_empl"));
        text = new TDBText(form);
        text->SetParent(form);
        text->SetDataSource(source);
        text->SetDataField(QStringLiteral("NOM_EMPL"));
    }
    void TearDown() override { delete form; }

    // Sends the focus event straight to the inner line edit, so leaving the control needs neither
    // a shown window nor real focus.
    void Leave()
    {
        QFocusEvent e(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(edit->Edit(), &e);
    }
    // QLineEdit::setText does not emit textEdited, which Qt keeps for the user's own typing, so
    // the signal is emitted by hand after the text is in place.
    void Type(const QString& s)
    {
        edit->Edit()->setText(s);
        emit edit->Edit()->textEdited(s);
    }

    TForm* form = nullptr;
    TClientDataSet* ds = nullptr;
    TDataSource* source = nullptr;
    TDBEdit* edit = nullptr;
    TDBText* text = nullptr;
};

}  // namespace

TEST_F(DBControls, ShowTheFieldAndFollowTheRecord)
{
    EXPECT_EQ(edit->Field(), ds->FieldByName("NOM_EMPL"));
    EXPECT_EQ(edit->GetPropValue(QStringLiteral("DataSource")).value<TDataSource*>(), source);
    EXPECT_EQ(edit->Edit()->text(), QStringLiteral("ANA"));
    EXPECT_EQ(text->Caption(), QStringLiteral("ANA"));
    // The limit comes from the field's declared size of 10.
    EXPECT_EQ(edit->Edit()->maxLength(), 10);
    ds->Next();
    EXPECT_EQ(edit->Edit()->text(), QStringLiteral("LUIS"));
    EXPECT_EQ(text->Label()->text(), QStringLiteral("LUIS"));
    ds->Close();
    EXPECT_EQ(edit->Edit()->text(), QString());
    EXPECT_TRUE(edit->Edit()->isReadOnly());
}

TEST_F(DBControls, TypingEditsAndLeavingOrPostingWrites)
{
    Type(QStringLiteral("ANITA"));
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(ds->FieldByName("NOM_EMPL")->AsString(), QStringLiteral("ANA"));  // not yet
    Leave();
    EXPECT_EQ(ds->FieldByName("NOM_EMPL")->AsString(), QStringLiteral("ANITA"));
    EXPECT_EQ(text->Caption(), QStringLiteral("ANITA"));
    ds->Post();

    Type(QStringLiteral("ANABEL"));
    // There is no Leave here, so Post itself must collect the pending text.
    ds->Post();  // the link hands its edit over before the post
    EXPECT_EQ(ds->FieldByName("NOM_EMPL")->AsString(), QStringLiteral("ANABEL"));

    // Escape shows the field's value again.
    Type(QStringLiteral("XX"));
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(edit->Edit(), &esc);
    EXPECT_EQ(edit->Edit()->text(), QStringLiteral("ANABEL"));
    // Typing XX had put the dataset in edit state; Cancel returns it to browse, which the
    // read-only check below starts from.
    ds->Cancel();

    // Read-only: typing does not edit and the value comes back.
    edit->SetReadOnly(true);
    // setText puts ZZ in the widget whatever the control's setting, so it is the handling of
    // textEdited that must bring ANABEL back.
    Type(QStringLiteral("ZZ"));
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(edit->Edit()->text(), QStringLiteral("ANABEL"));
}

TEST_F(DBControls, AFailedWriteGoesToTheHandlerAndKeepsTheText)
{
    // COD_EMPL is an integer field, so the text typed below cannot be converted when it is
    // written.
    edit->SetDataField(QStringLiteral("COD_EMPL"));
    QString caught;
    Application->OnException = [&](QObject*, const Exception& e) { caught = e.Message(); };
    Type(QStringLiteral("no es numero"));
    Leave();
    EXPECT_FALSE(caught.isEmpty());
    EXPECT_EQ(edit->Edit()->text(), QStringLiteral("no es numero"));
    EXPECT_EQ(ds->FieldByName("COD_EMPL")->AsInteger(), 1);
    ds->Cancel();
}

TEST_F(DBControls, FreedDataSourceIsForgottenAndLabelsReachTheFieldByFocusControl)
{
    auto* label = new TLabel(form);
    label->SetFocusControl(edit);
    // What the form translator reads: the focus control's published DataField.
    TWinControl* focus = label->GetPropValue(QStringLiteral("FocusControl")).value<TWinControl*>();
    ASSERT_EQ(focus, edit);
    EXPECT_EQ(focus->GetPropValue(QStringLiteral("DataField")).toString(), QStringLiteral("nom_empl"));
    // Both controls must drop their pointer when the source goes, or Field would reach through a
    // freed object.
    source->Free();
    EXPECT_EQ(edit->DataSource(), nullptr);
    EXPECT_EQ(text->DataSource(), nullptr);
    EXPECT_EQ(edit->Field(), nullptr);
}
