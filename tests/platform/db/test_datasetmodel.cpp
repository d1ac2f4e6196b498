// The table model over a dataset: rows, columns, texts, headers, editing
// through the dataset, and staying in step with it.
#include <gtest/gtest.h>

#include "platform/db/DBClient.h"
#include "platform/db/DataSetModel.h"
#include "support/QtPrinters.h"

#include <memory>

namespace {

// Three records sit in an in-memory dataset with one hidden field, and the model reads them
// through a data source. The members are destroyed in reverse order, so the model goes first and
// the dataset last.
class Model : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds = std::make_unique<TClientDataSet>();
        ds->FieldDefs().Add("ID", ftInteger);
        ds->FieldDefs().Add("NAME", ftString, 10);
        ds->FieldDefs().Add("HIDDEN", ftString, 5);
        ds->CreateDataSet();
        // The field objects are made by CreateDataSet from the definitions, so their properties
        // are set after it.
        ds->FieldByName("HIDDEN")->SetVisible(false);
        ds->FieldByName("NAME")->SetDisplayLabel("Nombre");
        for (int i = 1; i <= 3; ++i)
            ds->AppendRecord({i, QString("n%1").arg(i), "h"});
        // Appending leaves the cursor on the last record; the tests count on starting at record 1.
        ds->First();
        source = std::make_unique<TDataSource>();
        source->SetDataSet(ds.get());
        model.SetDataSource(source.get());
    }
    std::unique_ptr<TClientDataSet> ds;
    std::unique_ptr<TDataSource> source;
    TDataSetModel model;
};

}  // namespace

TEST_F(Model, ShowsVisibleFieldsOfEveryRowWithoutMoving)
{
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal), QVariant(QString("Nombre")));
    // Model indexes count from zero and skip the hidden field, so row 2, column 1 is NAME of the
    // third record.
    EXPECT_EQ(model.data(model.index(2, 1)), QVariant(QString("n3")));
    EXPECT_EQ(model.data(model.index(0, 0), Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    // Reading row 2 has not moved the cursor. RecNo counts from one.
    EXPECT_EQ(ds->RecNo(), 1);
    EXPECT_TRUE(model.flags(model.index(0, 1)).testFlag(Qt::ItemIsEditable));
}

TEST_F(Model, EditsGoThroughTheDataset)
{
    int moved = 0;
    QObject::connect(&model, &TDataSetModel::currentRowChanged, [&](int) { ++moved; });
    // Writing to row 1 first moves the dataset to record 2 and opens an edit there, hence the
    // single currentRowChanged.
    EXPECT_TRUE(model.setData(model.index(1, 1), "nuevo"));
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(moved, 1);
    // The model shows the edit buffer before the post.
    EXPECT_EQ(model.data(model.index(1, 1)), QVariant(QString("nuevo")));
    ds->Post();
    EXPECT_EQ(model.data(model.index(1, 1)), QVariant(QString("nuevo")));

    // Refused text comes back as false plus LastError, not as an exception.
    EXPECT_FALSE(model.setData(model.index(0, 0), "abc"));
    EXPECT_EQ(model.LastError(), QString("'abc' is not a valid integer value for field 'ID'"));
    // Cancel ends an edit that may still be open; otherwise the next write would not need
    // AutoEdit.
    source->SetAutoEdit(false);
    ds->Cancel();
    EXPECT_FALSE(model.setData(model.index(2, 1), "x"));
    // The cursor is on record 3 now: the row was selected before the write was refused.
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), QString("n3"));
}

TEST_F(Model, FollowsInsertsDeletesAndFilters)
{
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    ds->Append();
    // The new record counts as a row before it is posted.
    EXPECT_EQ(model.rowCount(), 4);
    ds->FieldByName("NAME")->SetAsString("cuatro");
    EXPECT_EQ(model.data(model.index(3, 1)), QVariant(QString("cuatro")));
    ds->Post();
    EXPECT_EQ(model.rowCount(), 4);
    ds->First();
    ds->Delete();
    EXPECT_EQ(model.rowCount(), 3);
    // IDs 2 and 3 remain, plus the new record whose ID was never set. A null fails the comparison,
    // so one row passes.
    ds->SetFilter("ID > 2");
    ds->SetFiltered(true);
    EXPECT_EQ(model.rowCount(), 1);
    ds->Close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    EXPECT_GT(resets, 0);
}
