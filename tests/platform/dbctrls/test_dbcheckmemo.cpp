// The data-aware check box with its "S"/"N" values and the data-aware memo:
// both show the field on every record, write only when the dataset can be
// edited, and the check box fires its click only after a real write.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <functional>

#include "platform/db/DBClient.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/ui/Forms.h"
#include "support/QtPrinters.h"

namespace {

class DBCheckMemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = TForm::Create<TForm>(nullptr);
        ds = new TClientDataSet(form);
        ds->FieldDefs().Add("ALE_NOTA", ftString, 1);
        ds->FieldDefs().Add("LIT_NOTA", ftMemo, 0);
        ds->CreateDataSet();
        // The four rows hold "S", "N", an unknown value and null for the box. For the memo, the
        // second is null and the fourth an empty string, which look the same on screen.
        ds->AppendRecord({QStringLiteral("S"), QStringLiteral("uno\ndos")});
        ds->AppendRecord({QStringLiteral("N"), QVariant::fromValue(nullptr)});
        ds->AppendRecord({QStringLiteral("X"), QStringLiteral("tres")});
        ds->AppendRecord({QVariant::fromValue(nullptr), QStringLiteral("")});
        // Appending leaves the cursor on the last row; the tests count on starting at the "S" row.
        ds->First();
        source = new TDataSource(form);
        source->SetDataSet(ds);
        box = new TDBCheckBox(form);
        box->SetParent(form);
        box->SetCaption("Alertas");
        box->SetDataSource(source);
        // The lower-case name must still find ALE_NOTA.
        box->SetDataField("ale_nota");
        // Stores the field's value at the moment of the click, so the list shows whether the write
        // came before the event.
        box->OnClick = [this](TComponent*) { clicks.append(ds->FieldByName("ALE_NOTA")->AsString()); };
        memo = new TDBMemo(form);
        memo->SetParent(form);
        memo->SetDataSource(source);
        memo->SetDataField("LIT_NOTA");
    }
    // The dataset, source and controls were created with the form as owner, so freeing it frees
    // them too.
    void TearDown() override { form->Free(); }

    TForm* form = nullptr;
    TClientDataSet* ds = nullptr;
    TDataSource* source = nullptr;
    TDBCheckBox* box = nullptr;
    TDBMemo* memo = nullptr;
    QStringList clicks;
};

TEST_F(DBCheckMemoTest, BothShowTheFieldOnEveryRecordWithoutClicking)
{
    EXPECT_EQ(box->ValueChecked(), "S");
    EXPECT_EQ(box->ValueUnchecked(), "N");
    const TCheckBoxState plain[] = {cbChecked, cbUnchecked, cbUnchecked, cbUnchecked};
    const char* texts[] = {"uno\ndos", "", "tres", ""};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(box->State(), plain[i]);
        EXPECT_EQ(memo->Text(), QString::fromUtf8(texts[i]));
        ds->Next();
    }
    // With AllowGrayed a value that is neither "S" nor "N", or null, is grayed.
    box->SetAllowGrayed(true);
    ds->First();
    const TCheckBoxState grayed[] = {cbChecked, cbUnchecked, cbGrayed, cbGrayed};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(box->State(), grayed[i]);
        ds->Next();
    }
    // Moving between records and changing AllowGrayed alter the box's state, but must neither
    // count as clicks nor start an edit.
    EXPECT_TRUE(clicks.isEmpty());
    EXPECT_EQ(ds->State(), dsBrowse);
    ds->Close();
    EXPECT_EQ(box->State(), cbUnchecked);
    EXPECT_EQ(memo->Text(), QString());
}

TEST_F(DBCheckMemoTest, AClickWritesTheValueAndThenFiresOnClick)
{
    // The dataset is only browsing here; the toggle itself puts it into edit through the source's
    // auto-edit.
    box->Toggle();  // "S" -> "N"
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(ds->FieldByName("ALE_NOTA")->AsString(), "N");
    EXPECT_FALSE(box->Checked());
    box->CheckBox()->click();  // the user's click on the widget
    EXPECT_EQ(ds->FieldByName("ALE_NOTA")->AsString(), "S");
    // Had the click fired before the write, the list would hold the old values, "S" and "N".
    EXPECT_EQ(clicks, QStringList({"N", "S"}));
    ds->Post();
    EXPECT_EQ(ds->FieldByName("ALE_NOTA")->AsString(), "S");
    // Other values for ticked and not ticked.
    box->SetValueChecked("T");
    box->SetValueUnchecked("F");
    // The field still holds "S", which now matches neither "T" nor "F". With AllowGrayed off that
    // shows as unchecked, so the next toggle writes "T".
    EXPECT_EQ(box->State(), cbUnchecked);
    box->Toggle();
    EXPECT_EQ(ds->FieldByName("ALE_NOTA")->AsString(), "T");
    ds->Cancel();
}

TEST_F(DBCheckMemoTest, NeitherControlWritesWhenTheDatasetCannotBeEdited)
{
    struct Case {
        const char* what;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"read-only box and memo", [this] { box->SetReadOnly(true); memo->SetDBReadOnly(true); }},
        {"no auto-edit", [this] { source->SetAutoEdit(false); }},
        {"read-only dataset", [this] { ds->SetReadOnly(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        box->Toggle();
        // Sets the text on the inner widget directly, past the control's own methods. The memo
        // must put the field's text back, as checked below.
        memo->Memo()->setPlainText("otro");
        EXPECT_EQ(ds->State(), dsBrowse);
        EXPECT_EQ(ds->FieldByName("ALE_NOTA")->AsString(), "S");
        EXPECT_TRUE(box->Checked());
        EXPECT_EQ(memo->Text(), "uno\ndos");
        // All four settings are restored, whichever one the case changed, so that the next case is
        // blocked only by its own.
        box->SetReadOnly(false);
        memo->SetDBReadOnly(false);
        source->SetAutoEdit(true);
        ds->SetReadOnly(false);
    }
    EXPECT_TRUE(clicks.isEmpty());
}

TEST_F(DBCheckMemoTest, TheMemoWritesItsTextOnPostAndShowsTheFieldAgainOnCancel)
{
    memo->TypeText("primera\nsegunda");
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(memo->Text(), "primera\nsegunda");
    ds->Post();  // the link hands the text over before the post
    EXPECT_EQ(ds->FieldByName("LIT_NOTA")->AsString(), "primera\nsegunda");
    ds->Next();
    EXPECT_EQ(memo->Text(), "");
    memo->TypeText("nunca");
    ds->Cancel();
    EXPECT_EQ(memo->Text(), "");
    // The text is "" for a null and for an empty string alike, so only IsNull shows that the
    // cancelled typing left the field untouched.
    EXPECT_TRUE(ds->FieldByName("LIT_NOTA")->IsNull());
    // Going back shows that the cancel undid only the second record's edit, not the text posted on
    // the first.
    ds->Prior();
    EXPECT_EQ(memo->Text(), "primera\nsegunda");
}

}  // namespace
