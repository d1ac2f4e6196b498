// The check list box: items added through Items get an unchecked box;
// Checked reads and sets each mark; a user's toggle fires OnClickCheck, a
// change from code does not; an index outside the items raises.
#include <gtest/gtest.h>

#include <QListWidget>

#include "platform/core/Exceptions.h"
#include "platform/ui/CheckLst.h"
#include "platform/ui/Forms.h"

namespace {

TEST(CheckListBox, ItemsStartUncheckedAndKeepTheirMarks)
{
    std::unique_ptr<TForm> form(TForm::Create<TForm>(nullptr));
    auto* list = new TCheckListBox(form.get());
    list->SetParent(form.get());
    list->Items()->Add("1. UNO");
    list->Items()->Add("2. DOS");
    list->Items()->Insert(1, "3. TRES");
    ASSERT_EQ(list->Items()->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(list->Checked(i)) << i;
        EXPECT_TRUE(list->List()->item(i)->flags() & Qt::ItemIsUserCheckable) << i;
    }
    int clicks = 0;
    list->OnClickCheck = [&](TComponent*) { ++clicks; };

    list->SetChecked(2, true);
    EXPECT_TRUE(list->Checked(2));
    EXPECT_FALSE(list->Checked(1));
    EXPECT_EQ(list->CheckedCount(), 1);
    list->CheckAll(true);
    EXPECT_EQ(list->CheckedCount(), 3);
    list->CheckAll(false);
    EXPECT_EQ(list->CheckedCount(), 0);
    EXPECT_EQ(clicks, 0);

    // The user's toggle goes through the widget's item.
    list->List()->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(list->Checked(0));
    EXPECT_EQ(clicks, 1);

    // Renaming keeps the mark; deleting shifts the marks with their items.
    list->Items()->Put(0, "1. UNO BIS");
    EXPECT_TRUE(list->Checked(0));
    list->Items()->Delete(0);
    EXPECT_FALSE(list->Checked(0));
    EXPECT_EQ(list->Items()->Get(0), "3. TRES");

    EXPECT_THROW(list->Checked(2), EListError);
    EXPECT_THROW(list->SetChecked(-1, true), EListError);
    list->Items()->Clear();
    EXPECT_EQ(list->CheckedCount(), 0);
}

}  // namespace
