// The string grid headless: cells by (column, row) with the fixed title row
// as the header, per-column editing and selection as the user meets them
// (keys, the editor), the editor's text committed by EndEdit, and TopRow.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QKeyEvent>

#include "platform/ui/Forms.h"
#include "platform/ui/StringGrid.h"
#include "support/QtPrinters.h"

namespace {

class StringGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = TForm::Create<TForm>(nullptr);
        form->SetBounds(0, 0, 400, 200);
        grid = new TStringGrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 400, 200);
        grid->SetColCount(3);
        grid->SetRowCount(41);
        for (int r = 1; r <= 40; ++r)
            for (int c = 0; c < 3; ++c)
                grid->SetCells(c, r, QStringLiteral("%1,%2").arg(c).arg(r));
        grid->SetCells(0, 0, QStringLiteral("UNO"));
        form->Show();
        QApplication::processEvents();
    }
    void TearDown() override { delete form; }

    TForm* form = nullptr;
    TStringGrid* grid = nullptr;
};

TEST_F(StringGridTest, CellsAndTheFixedTitleRow)
{
    EXPECT_EQ(grid->RowCount(), 41);
    EXPECT_EQ(grid->Table()->rowCount(), 40);
    EXPECT_EQ(grid->Table()->horizontalHeaderItem(0)->text(), QStringLiteral("UNO"));
    EXPECT_EQ(grid->Cells(0, 0), QStringLiteral("UNO"));
    EXPECT_EQ(grid->Cells(2, 40), QStringLiteral("2,40"));
    EXPECT_EQ(grid->Table()->item(0, 1)->text(), QStringLiteral("1,1"));
    EXPECT_EQ(grid->Cells(5, 1), QString());
    EXPECT_THROW(grid->SetCells(0, 41, "x"), EInvalidOperation);
    // The title row cannot be selected.
    EXPECT_FALSE(grid->SelectCell(0, 0));

    // Without a fixed row, row 0 is data.
    grid->SetFixedRows(0);
    EXPECT_EQ(grid->RowCount(), 41);
    EXPECT_EQ(grid->Cells(0, 0), QStringLiteral("UNO"));
    EXPECT_EQ(grid->Cells(0, 1), QStringLiteral("0,1"));
    EXPECT_TRUE(grid->SelectCell(0, 0));
    grid->SetFixedRows(1);
    EXPECT_EQ(grid->Cells(0, 0), QStringLiteral("UNO"));
    EXPECT_EQ(grid->Cells(0, 1), QStringLiteral("0,1"));
}

TEST_F(StringGridTest, ColumnsDecideEditingAndSelection)
{
    grid->SetColumnSelectable(1, false);
    grid->SetColumnEditable(2, false);
    QList<std::tuple<QString, int, int, QString>> edits;
    grid->OnSetEditText = [&](TStringGrid*, int c, int r, const QString& v) {
        edits.append({QString(), c, r, v});
    };

    // An editable column takes typed text; EndEdit commits it.
    ASSERT_TRUE(grid->SelectCell(0, 3));
    ASSERT_TRUE(grid->EditCurrentCell());
    auto* editor = grid->Table()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("nuevo"));
    EXPECT_EQ(grid->Cells(0, 3), QStringLiteral("0,3"));
    grid->EndEdit();
    EXPECT_FALSE(grid->Editing());
    EXPECT_EQ(grid->Cells(0, 3), QStringLiteral("nuevo"));
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(std::get<1>(edits[0]), 0);
    EXPECT_EQ(std::get<2>(edits[0]), 3);
    EXPECT_EQ(std::get<3>(edits[0]), QStringLiteral("nuevo"));

    // A read-only column selects but opens no editor; an unselectable one
    // takes no current cell at all.
    ASSERT_TRUE(grid->SelectCell(2, 3));
    EXPECT_FALSE(grid->EditCurrentCell());
    EXPECT_FALSE(grid->SelectCell(1, 3));
    EXPECT_FALSE(grid->Table()->item(2, 1)->flags() & Qt::ItemIsSelectable);
    EXPECT_EQ(grid->Col(), 2);
    // Keys the user types go nowhere in a read-only cell.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
    QApplication::sendEvent(grid->Table(), &press);
    EXPECT_FALSE(grid->Editing());
    EXPECT_EQ(grid->Cells(2, 3), QStringLiteral("2,3"));
    // Code still writes every cell.
    grid->SetCells(1, 3, QStringLiteral("código"));
    EXPECT_EQ(grid->Cells(1, 3), QStringLiteral("código"));
    EXPECT_EQ(edits.size(), 1);
}

TEST_F(StringGridTest, TopRowScrollsTheDataRows)
{
    EXPECT_EQ(grid->TopRow(), 1);
    grid->SetTopRow(15);
    QApplication::processEvents();
    EXPECT_EQ(grid->TopRow(), 15);
    EXPECT_EQ(grid->Table()->rowAt(0), 14);
    grid->SetTopRow(0);  // the title row never scrolls away
    EXPECT_EQ(grid->TopRow(), 15);
    grid->SetTopRow(1);
    EXPECT_EQ(grid->TopRow(), 1);
}

}  // namespace
