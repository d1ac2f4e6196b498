// The data-aware radio group: it checks the item whose value the field
// holds, follows the record, and a choice writes the item's value only
// when the group, the data source and the dataset allow an edit.
#include <gtest/gtest.h>

#include "platform/db/DBClient.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/ui/Forms.h"
#include "support/QtPrinters.h"

namespace {

// Fixture that binds a radio group to a one-field dataset of five records: three that match an
// item, one unknown value and one Null. Tests step through the records to see which item is
// checked, or call ChooseItem and look at the field and the dataset's state.
class DBRadioGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = TForm::Create<TForm>(nullptr);
        ds = new TClientDataSet(form);
        ds->FieldDefs().Add("ACT_ESTA", ftString, 1);
        ds->CreateDataSet();
        for (const char* v : {"A", "M", "X", "T "})
            ds->AppendRecord({QString::fromLatin1(v)});
        ds->AppendRecord({QVariant::fromValue(nullptr)});
        ds->First();
        source = new TDataSource(form);
        source->SetDataSet(ds);
        group = new TDBRadioGroup(form);
        group->SetParent(form);
        group->Items()->Add("Adicionó");
        group->Items()->Add("Modificó");
        group->Items()->Add("Temporal");
        // Values run parallel to the items: choosing index 2, the third caption, writes "T", and a
        // field holding "T" checks index 2.
        group->SetValues({"A", "M", "T"});
        group->SetDataSource(source);
        group->SetDataField("act_esta");
    }
    void TearDown() override { form->Free(); }

    TForm* form = nullptr;
    TClientDataSet* ds = nullptr;
    TDataSource* source = nullptr;
    TDBRadioGroup* group = nullptr;
};

TEST_F(DBRadioGroupTest, ChecksTheItemOfTheFieldsValueOnEveryRecord)
{
    const int expected[] = {0, 1, -1, 2, -1};  // "X" and Null match no item; "T " is trimmed
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(group->ItemIndex(), expected[i]);
        EXPECT_EQ(group->Value(), expected[i] < 0 ? QString() : group->ItemValue(expected[i]));
        // On the last pass Next has no further record to go to; Close below then clears the
        // choice.
        ds->Next();
    }
    ds->Close();
    EXPECT_EQ(group->ItemIndex(), -1);
}

TEST_F(DBRadioGroupTest, AChoiceWritesTheValueOnlyWhenEditingIsAllowed)
{
    EXPECT_TRUE(group->ChooseItem(2));
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(ds->FieldByName("ACT_ESTA")->AsString(), "T");
    // Cancel takes back the "T", so each case below starts from record 1 with "A" and item 0
    // checked.
    ds->Cancel();
    struct Case {
        const char* what;
        std::function<void()> prepare;
    };
    // Each case blocks the edit in one way only, so a refusal can be put down to that setting.
    const Case cases[] = {
        {"disabled", [this] { group->SetEnabled(false); }},
        {"read-only group", [this] { group->SetReadOnly(true); }},
        {"no auto-edit", [this] { source->SetAutoEdit(false); }},
        {"read-only dataset", [this] { ds->SetReadOnly(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        EXPECT_FALSE(group->ChooseItem(1));
        EXPECT_EQ(ds->FieldByName("ACT_ESTA")->AsString(), "A");
        // The refused choice must not stay visible: the group still shows the item of the field's
        // value.
        EXPECT_EQ(group->ItemIndex(), 0);
        // All four settings are restored whichever one the case changed, or the next case would be
        // blocked twice.
        group->SetEnabled(true);
        group->SetReadOnly(false);
        source->SetAutoEdit(true);
        ds->SetReadOnly(false);
    }
    // Editing is allowed again here, so it is the index, beyond the three items, that is refused.
    EXPECT_FALSE(group->ChooseItem(7));
}

}  // namespace
