// TDBLookupComboBox over an in-memory client dataset: the entries follow the
// list dataset, choosing one makes its record the current one and fires
// OnClick, a key set from code locates too, and bad settings are refused.
#include <gtest/gtest.h>

#include <QComboBox>

#include "platform/db/DBClient.h"
#include "platform/db/DataSource.h"
#include "platform/dbctrls/DBLookupCtrls.h"
#include "platform/ui/Forms.h"

namespace {

// Fixture that feeds a lookup combo from three records, with codes 5, 6 and 8, through a data
// source. Tests choose an entry, set a key or change the dataset, then compare the combo's entries
// and text with the dataset's position. The click handler logs the code of the record that is
// current when it runs, so the log also proves that the record is located before OnClick fires.
class LookupComboTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = new TForm(nullptr);
        ds = new TClientDataSet(form);
        ds->SetName("CdsArbol");
        ds->FieldDefs().Add("COD_ARBO", ftSmallint);
        ds->FieldDefs().Add("NOM_ARBO", ftFixedChar, 20);
        ds->CreateDataSet();
        for (auto [cod, nom] : {std::pair{5, "ESTRUCTURA"}, {6, "SEDES"}, {8, "VACIO"}})
            ds->AppendRecord({cod, nom});
        ds->First();
        src = new TDataSource(form);
        src->SetDataSet(ds);
        combo = new TDBLookupComboBox(form);
        combo->SetParent(form);
        // The source goes in before the field names, so there is a dataset to check them against;
        // a name it does not have raises EDatabaseError.
        combo->SetListSource(src);
        combo->SetKeyField("COD_ARBO");
        combo->SetListField("NOM_ARBO");
        combo->OnClick = [this](TComponent*) { clicks << ds->FieldByName("COD_ARBO")->AsInteger(); };
    }
    void TearDown() override { form->Free(); }

    TForm* form = nullptr;
    TClientDataSet* ds = nullptr;
    TDataSource* src = nullptr;
    TDBLookupComboBox* combo = nullptr;
    QList<int> clicks;
};

TEST_F(LookupComboTest, ChoosingAnEntryMakesItsRecordCurrent)
{
    EXPECT_EQ(combo->ListItems(), QStringList({"ESTRUCTURA", "SEDES", "VACIO"}));
    EXPECT_EQ(combo->Combo()->count(), 3);
    // The dataset stands on its first record, but nothing is chosen until a key or an entry is
    // given.
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_TRUE(combo->Text().isEmpty());

    // The user's choice, as the widget reports it.
    emit combo->Combo()->activated(2);
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_EQ(combo->KeyValue().toInt(), 8);
    EXPECT_EQ(combo->Text(), "VACIO");
    EXPECT_EQ(clicks, QList<int>({8}));

    // SelectItem counts as the user's choice: it moves the dataset and fires OnClick, unlike
    // SetKeyValue below.
    combo->SelectItem(1);
    EXPECT_EQ(ds->FieldByName("NOM_ARBO")->AsString().trimmed(), "SEDES");
    EXPECT_EQ(clicks, QList<int>({8, 6}));

    // A key from code locates without a click; an unknown key shows nothing
    // and leaves the dataset where it is.
    combo->SetKeyValue(5);
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_EQ(combo->Combo()->currentIndex(), 0);
    combo->SetKeyValue(99);
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(clicks.size(), 2);

    combo->SetEnabled(false);
    combo->SelectItem(2);
    EXPECT_EQ(ds->RecNo(), 1) << "a disabled combo takes no choice";
    EXPECT_EQ(clicks.size(), 2);
}

TEST_F(LookupComboTest, EntriesFollowTheDataSetButNotItsScrolling)
{
    combo->SetKeyValue(6);
    // The cursor goes to the record with code 8 while the combo keeps showing the entry of key 6.
    ds->Last();
    EXPECT_EQ(combo->Text(), "SEDES") << "scrolling the list dataset does not change the choice";
    ds->AppendRecord({9, "NUEVO"});
    EXPECT_EQ(combo->ListItems().size(), 4);
    // The new entry joins the list at the end, and the choice stays on index 1.
    EXPECT_EQ(combo->ItemIndex(), 1);
    ds->Close();
    EXPECT_TRUE(combo->ListItems().isEmpty());
    ds->CreateDataSet();
    ds->AppendRecord({7, "OTRO"});
    // The dataset created anew starts empty, so none of the earlier entries may reappear.
    EXPECT_EQ(combo->ListItems(), QStringList({"OTRO"}));
}

TEST_F(LookupComboTest, MissingFieldsAreRefusedAndAFreedSourceForgotten)
{
    EXPECT_THROW(combo->SetKeyField("NO_EXISTE"), EDatabaseError);
    // A refused name leaves the previous setting in force, and the entries with it.
    EXPECT_EQ(combo->KeyField(), "COD_ARBO");
    EXPECT_THROW(combo->SetListField("TAMPOCO"), EDatabaseError);
    EXPECT_EQ(combo->ListField(), "NOM_ARBO");
    EXPECT_EQ(combo->ListItems().size(), 3);
    src->Free();
    EXPECT_EQ(combo->ListSource(), nullptr);
    EXPECT_TRUE(combo->ListItems().isEmpty());
}

}  // namespace

namespace {

TEST_F(LookupComboTest, SeveralListFieldsShowSideBySideAndEachMustExist)
{
    // Semicolons separate the fields, and their values are joined with two spaces. NOM_ARBO is
    // shown without the padding of its fixed width of 20, as in "SEDES  6".
    combo->SetListField("NOM_ARBO;COD_ARBO");
    EXPECT_EQ(combo->ListItems(), QStringList({"ESTRUCTURA  5", "SEDES  6", "VACIO  8"}));
    combo->SelectItem(1);
    EXPECT_EQ(combo->KeyValue().toInt(), 6);
    EXPECT_EQ(combo->Text(), "SEDES  6");
    // One unknown name refuses the whole list, even though the first name is valid.
    EXPECT_THROW(combo->SetListField("NOM_ARBO;NO_EXISTE"), EDatabaseError);
    EXPECT_EQ(combo->ListField(), "NOM_ARBO;COD_ARBO");
}

}  // namespace
