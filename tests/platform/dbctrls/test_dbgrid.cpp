// The data grid over a client dataset, driven headless: its columns, the
// cell painting hook with each painted row's record number, the title row's
// mouse events with their exact button and modifiers, keys by reference,
// multi-select bookmarks, in-place editing and the ellipsis button.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "platform/db/DBClient.h"
#include "platform/db/DataSetModel.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/ui/Forms.h"
#include "support/QtPrinters.h"

namespace {

// Fixture that shows a grid over five records, (1, N1) to (5, N5), in a real but headless window.
// Tests aim at a cell with Centre, send mouse input with Press, and then compare what the grid's
// handlers saw with the dataset's current record and state. TearDown clears the handlers before
// the form is deleted.
class Grid : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = TForm::Create<TForm>(nullptr);
        form->SetBounds(0, 0, 420, 260);
        ds = new TClientDataSet(form);
        ds->FieldDefs().Add("COD", ftInteger);
        ds->FieldDefs().Add("NOM", ftString, 12);
        ds->CreateDataSet();
        for (int i = 1; i <= 5; ++i)
            ds->AppendRecord({i, QString("N%1").arg(i)});
        ds->First();
        source = new TDataSource(form);
        source->SetDataSet(ds);
        grid = new TDBGrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 400, 220);
        grid->SetDataSource(source);
        // Showing the form and running the event loop lays out the view, so CellRect and the
        // viewport geometry used by the helpers describe what is on screen.
        form->Show();
        QApplication::processEvents();
    }
    // The handlers capture the tests' locals.
    void TearDown() override
    {
        grid->OnKeyDown = nullptr;
        grid->OnKeyPress = nullptr;
        grid->OnMouseDown = nullptr;
        grid->OnMouseMove = nullptr;
        grid->OnDrawColumnCell = nullptr;
        grid->OnEditButtonClick = nullptr;
        grid->OnDblClick = nullptr;
        delete form;
    }

    // Picks the widget that gets a mouse event at a point given in the view's coordinates.
    // Anything above the top of the cell viewport belongs to the header, which has a viewport of
    // its own.
    QWidget* TargetAt(const QPoint& at)
    {
        QTableView* v = grid->View();
        return at.y() < v->viewport()->geometry().top() ? v->horizontalHeader()->viewport() : v->viewport();
    }
    // Maps the point into the receiving widget's own coordinates, since QTest takes positions
    // relative to the widget it is given. The release follows at once, so no button stays down for
    // the next press.
    void Press(const QPoint& at, Qt::MouseButton button, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* t = TargetAt(at);
        QTest::mousePress(t, button, mods, t->mapFrom(grid->View(), at));
        QTest::mouseRelease(t, button, mods, t->mapFrom(grid->View(), at));
    }
    // Takes grid coordinates, where row 0 is the title row and data columns start at 1. With the
    // default columns, Centre(2, 0) is the title of NOM and Centre(1, 3) is COD of record 3.
    QPoint Centre(int col, int row)
    {
        const TRect r = grid->CellRect(col, row);
        return QPoint(r.Left + r.Width() / 2, r.Top + r.Height() / 2);
    }

    TForm* form = nullptr;
    TClientDataSet* ds = nullptr;
    TDataSource* source = nullptr;
    TDBGrid* grid = nullptr;
};

// Writes the set in the fixed order of the table, so expected strings do not depend on how the
// modifiers were given: Ctrl and Alt with the left button give "Alt+Ctrl+Left", and an empty set
// gives an empty string.
QString Shift(TShiftState s)
{
    QString t;
    for (auto [item, name] : {std::pair{ssShift, "Shift"},
                              {ssAlt, "Alt"},
                              {ssCtrl, "Ctrl"},
                              {ssLeft, "Left"},
                              {ssRight, "Right"},
                              {ssMiddle, "Middle"},
                              {ssDouble, "Double"}})
        if (s.Contains(item))
            t += QString(t.isEmpty() ? "" : "+") + name;
    return t;
}

}  // namespace

TEST_F(Grid, DefaultColumnsFollowTheFieldsUntilTheGridHasItsOwn)
{
    ASSERT_EQ(grid->Columns()->Count(), 2);
    EXPECT_EQ(grid->Columns()->Items(1)->FieldName(), "NOM");
    EXPECT_EQ(grid->View()->model()->headerData(1, Qt::Horizontal).toString(), "NOM");
    EXPECT_EQ(grid->View()->model()->index(2, 1).data().toString(), "N3");

    // The first column added by hand replaces the two made from the fields, so the count goes to 1
    // and not to 3.
    TColumn* c = grid->Columns()->Add();
    c->SetFieldName("NOM");
    c->Title()->SetCaption("Nombre");
    c->SetWidth(90);
    EXPECT_EQ(grid->Columns()->State(), TDBGridColumnsState::csCustomized);
    ASSERT_EQ(grid->Columns()->Count(), 1);
    EXPECT_EQ(grid->View()->model()->headerData(0, Qt::Horizontal).toString(), "Nombre");
    EXPECT_EQ(grid->View()->columnWidth(0), 90);
    // NOM is the only column left, so it is also the selected field.
    EXPECT_EQ(grid->SelectedField(), ds->FieldByName("NOM"));
    // Going back to the default state drops the custom column and builds one per field again.
    grid->Columns()->SetState(TDBGridColumnsState::csDefault);
    EXPECT_EQ(grid->Columns()->Count(), 2);
}

TEST_F(Grid, EveryPaintedCellKnowsItsRecordWhileTheDatasetStays)
{
    // Record 2 is made current so that the other painted rows differ from the dataset's own
    // position.
    ds->SetRecNo(2);
    QStringList painted;
    // Each entry reads painted record, column, field value, then S if selected and the dataset's
    // RecNo. "2:0:2:S2" is the selected cell of the current record, while "5:1:N5:2" shows the
    // column's field giving row 5's value with the dataset still on record 2.
    grid->OnDrawColumnCell = [&](TComponent*, const TRect&, int col, TColumn* column, TGridDrawState state) {
        painted << QString("%1:%2:%3:%4%5")
                       .arg(grid->DrawingRecNo())
                       .arg(col)
                       .arg(column->Field()->AsString())
                       .arg(state.Contains(gdSelected) ? "S" : "")
                       .arg(ds->RecNo());
    };
    // grab renders the widget before it returns, so the handler has run when the checks start.
    grid->Widget()->grab();
    EXPECT_TRUE(painted.contains("1:0:1:2"));
    EXPECT_TRUE(painted.contains("2:0:2:S2"));
    EXPECT_TRUE(painted.contains("2:1:N2:2"));
    EXPECT_TRUE(painted.contains("5:1:N5:2"));
    EXPECT_EQ(ds->RecNo(), 2);
    // Outside painting there is no drawn record, and the number is 0.
    EXPECT_EQ(grid->DrawingRecNo(), 0);
}

TEST_F(Grid, TitleAndCellPressesReportTheExactButtonAndModifiers)
{
    QStringList seen;
    // The coordinates handed to the handler must suit MouseCoord for title and cell presses alike,
    // although the two arrive at different Qt widgets.
    grid->OnMouseDown = [&](TComponent*, TMouseButton b, TShiftState s, int x, int y) {
        const TGridCoord c = grid->MouseCoord(x, y);
        seen << QString("%1 %2 %3,%4")
                    .arg(b == mbRight  ? "R"
                         : b == mbLeft ? "L"
                                       : "M")
                    .arg(Shift(s))
                    .arg(c.X)
                    .arg(c.Y);
    };
    QStringList moves;
    grid->OnMouseMove = [&](TComponent*, TShiftState, int x, int y) {
        const TGridCoord c = grid->MouseCoord(x, y);
        moves << QString("%1,%2").arg(c.X).arg(c.Y);
    };
    Press(Centre(2, 0), Qt::RightButton);
    Press(Centre(1, 0), Qt::RightButton, Qt::ShiftModifier);
    Press(Centre(2, 0), Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier);
    Press(Centre(1, 3), Qt::LeftButton);
    EXPECT_EQ(seen, (QStringList{"R Right 2,0", "R Shift+Right 1,0", "L Alt+Ctrl+Left 2,0", "L Left 1,3"}));
    // Only the last press hit a data row: grid row 3 is record 3 because the title takes row 0,
    // and grid column 1 is column index 0.
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_EQ(grid->SelectedIndex(), 0);

    QTest::mouseMove(TargetAt(Centre(2, 0)), TargetAt(Centre(2, 0))->mapFrom(grid->View(), Centre(2, 0)));
    QApplication::processEvents();
    ASSERT_FALSE(moves.isEmpty());
    // Only the last move is compared, as the presses before may have left moves of their own.
    EXPECT_EQ(moves.last(), "2,0");
}

TEST_F(Grid, KeysGoThroughTheHandlersByReference)
{
    QStringList keys;
    // The key comes by reference, and setting it to 0 stops the grid from acting on it. Down
    // therefore reaches the handler but the dataset stays on record 1.
    grid->OnKeyDown = [&](TComponent*, TWordKey& key, TShiftState s) {
        keys << QString("%1%2").arg(key).arg(s.Contains(ssCtrl) ? "^" : "");
        if (key == 40)  // down: swallowed
            key = 0;
    };
    grid->OnKeyPress = [&](TComponent*, QChar& c) {
        keys << QString(c);
        if (c == 'x')
            c = QChar();
    };
    grid->View()->setFocus();
    QTest::keyClick(grid->View(), Qt::Key_Down);
    EXPECT_EQ(ds->RecNo(), 1);
    // This handler records the key without changing it, so the same Down now moves to record 2.
    grid->OnKeyDown = [&](TComponent*, TWordKey& key, TShiftState) { keys << QString::number(key); };
    QTest::keyClick(grid->View(), Qt::Key_Down);
    EXPECT_EQ(ds->RecNo(), 2);
    // One key press passes both handlers: OnKeyDown sees code 88, then OnKeyPress sees the
    // character x and blanks it. With the character gone no edit starts, and the dataset stays in
    // browse.
    QTest::keyClick(grid->View(), Qt::Key_X);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(keys, (QStringList{"40", "40", "88", "x"}));
}

TEST_F(Grid, CtrlClickChoosesRecordsAsBookmarksInOrder)
{
    grid->SetOptions(grid->Options() | TDBGridOptions(dgMultiSelect));
    // Record 4 is chosen before record 2, yet the bookmarks come out as 2 and 4: the list follows
    // record order and not the order of the clicks.
    Press(Centre(1, 4), Qt::LeftButton, Qt::ControlModifier);
    Press(Centre(1, 2), Qt::LeftButton, Qt::ControlModifier);
    ASSERT_EQ(grid->SelectedRows()->Count(), 2);
    EXPECT_EQ(ds->BookmarkRecNo(grid->SelectedRows()->Items(0)), 2);
    EXPECT_EQ(ds->BookmarkRecNo(grid->SelectedRows()->Items(1)), 4);
    EXPECT_TRUE(grid->SelectedRows()->CurrentRowSelected());
    // A second Ctrl click on a chosen row takes it out again, which leaves record 4 alone.
    Press(Centre(1, 2), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(grid->SelectedRows()->Count(), 1);
    // Record 2 is still current after being unchosen, so this adds it back. Delete then removes
    // records 2 and 4, leaving three of the five.
    grid->SelectedRows()->SetCurrentRowSelected(true);
    grid->SelectedRows()->Delete();
    EXPECT_EQ(ds->RecordCount(), 3);
    Press(Centre(1, 1), Qt::LeftButton, Qt::ControlModifier);
    // A click without Ctrl clears the choice made just before and does not add its own row.
    Press(Centre(1, 2), Qt::LeftButton);
    EXPECT_EQ(grid->SelectedRows()->Count(), 0);
}

TEST_F(Grid, CellsEditInPlaceAndTheEllipsisButtonFires)
{
    // With COD and NOM added in this order, NOM is grid column 2 and the point below falls on NOM
    // of record 2.
    grid->Columns()->Add()->SetFieldName("COD");
    TColumn* nom = grid->Columns()->Add();
    nom->SetFieldName("NOM");
    nom->SetButtonStyle(cbsEllipsis);
    int ellipsis = 0;
    grid->OnEditButtonClick = [&](TComponent*) { ++ellipsis; };
    int dbl = 0;
    grid->OnDblClick = [&](TComponent*) { ++dbl; };

    const QPoint at = Centre(2, 2);
    QWidget* vp = grid->View()->viewport();
    // A real double click comes after a press; the test sends both.
    Press(at, Qt::LeftButton);
    QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, vp->mapFrom(grid->View(), at));
    EXPECT_EQ(dbl, 1);
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(grid->View()->currentIndex().row(), 1);
    // The in-place editor's parts are found by their object names, "ellipsis" and "edit", so those
    // names are part of what the test relies on.
    auto* button = grid->View()->findChild<QToolButton*>("ellipsis");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(ellipsis, 1);
    // Clicking the button must leave the current cell and record alone, or the text typed next
    // would go to another record.
    EXPECT_EQ(grid->View()->currentIndex().row(), 1);
    EXPECT_EQ(ds->RecNo(), 2);
    auto* edit = grid->View()->findChild<QLineEdit*>("edit");
    ASSERT_NE(edit, nullptr);
    edit->setText("NUEVO");
    // Return writes the text to the field but does not post: the record does not move, and the
    // dataset stays in edit state until Post.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(grid->Model()->LastError(), "");
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(ds->FieldByName("NOM")->AsString(), "NUEVO");
    ds->Post();
    EXPECT_EQ(ds->FieldByName("NOM")->AsString(), "NUEVO");

    grid->SetReadOnly(true);
    // Read-only is checked at the model's flags, which Qt views consult before they open an
    // editor.
    EXPECT_FALSE(grid->View()->model()->flags(grid->View()->model()->index(0, 1)) & Qt::ItemIsEditable);
    grid->SetTabStop(false);
    EXPECT_FALSE(grid->TabStop());
}
