// The grid's own keys for new records, driven headless with real key
// presses: Insert inserts, Down on the last row and Tab out of the last
// column of the last row append; none of them when the grid or the dataset
// cannot change, when the source does not edit by itself, or when OnKeyDown
// swallows the key; Down elsewhere only moves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTableView>
#include <QTest>

#include "platform/db/DBClient.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/ui/Forms.h"

namespace {

// Fixture that shows a grid over three records with the columns COD and NOM, so that real key
// presses reach it. Tests place the cursor, press one key and read the dataset's state, its record
// number and count. OnKeyDown is cleared before the form is deleted.
class GridKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = TForm::Create<TForm>(nullptr);
        form->SetBounds(0, 0, 420, 260);
        ds = new TClientDataSet(form);
        ds->FieldDefs().Add("COD", ftInteger);
        ds->FieldDefs().Add("NOM", ftString, 12);
        ds->CreateDataSet();
        for (int i = 1; i <= 3; ++i)
            ds->AppendRecord({i, QString("N%1").arg(i)});
        source = new TDataSource(form);
        source->SetDataSet(ds);
        grid = new TDBGrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 400, 220);
        grid->SetDataSource(source);
        form->Show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        grid->OnKeyDown = nullptr;
        delete form;
    }
    TForm* form = nullptr;
    TClientDataSet* ds = nullptr;
    TDataSource* source = nullptr;
    TDBGrid* grid = nullptr;
};

// Names the one condition a case changes before its key is pressed; with nada the grid, source and
// dataset are all left able to edit.
enum class Impide { nada, gridSoloLectura, datosSoloLectura, sinEdicion, sinAutoEdit, sinTabs, manejador };

TEST_F(GridKeys, NewRecordsFromTheKeyboardOnlyWhereTheGridMayEdit)
{
    // Each row is a start position, a key, one obstacle and the result. For example, Tab on the
    // last column appends only from the last record; from the first record it moves on to record 2
    // and the dataset stays in browse.
    const struct {
        const char* nombre;
        Qt::Key tecla;
        bool enUltimo;     // start on the last record (else the first)
        bool ultimaColumna;
        Impide impide;
        TDataSetState estado;
        // It is 0 in the insert rows too, where the position is not compared.
        int recNo;  // the current record afterwards (browse only; 0: the view's own Tab move)
    } casos[] = {
        {"insert", Qt::Key_Insert, false, false, Impide::nada, dsInsert, 0},
        {"down on the last row", Qt::Key_Down, true, false, Impide::nada, dsInsert, 0},
        {"tab out of the last cell", Qt::Key_Tab, true, true, Impide::nada, dsInsert, 0},
        {"down elsewhere moves", Qt::Key_Down, false, false, Impide::nada, dsBrowse, 2},
        {"tab inside the row", Qt::Key_Tab, true, false, Impide::nada, dsBrowse, 3},
        {"tab on another row", Qt::Key_Tab, false, true, Impide::nada, dsBrowse, 2},
        {"tab without dgTabs", Qt::Key_Tab, true, true, Impide::sinTabs, dsBrowse, 0},
        {"insert, read-only grid", Qt::Key_Insert, false, false, Impide::gridSoloLectura, dsBrowse, 1},
        {"down, read-only grid", Qt::Key_Down, true, false, Impide::gridSoloLectura, dsBrowse, 3},
        {"insert, read-only data", Qt::Key_Insert, false, false, Impide::datosSoloLectura, dsBrowse, 1},
        {"down, read-only data", Qt::Key_Down, true, false, Impide::datosSoloLectura, dsBrowse, 3},
        {"tab, read-only data", Qt::Key_Tab, true, true, Impide::datosSoloLectura, dsBrowse, 0},
        {"down, grid without editing", Qt::Key_Down, true, false, Impide::sinEdicion, dsBrowse, 3},
        {"insert, source without AutoEdit", Qt::Key_Insert, false, false, Impide::sinAutoEdit, dsBrowse, 1},
        {"down swallowed by the handler", Qt::Key_Down, true, false, Impide::manejador, dsBrowse, 3},
        {"tab swallowed by the handler", Qt::Key_Tab, true, true, Impide::manejador, dsBrowse, 3},
        {"insert swallowed by the handler", Qt::Key_Insert, false, false, Impide::manejador, dsBrowse, 1},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // Each setting is assigned in every pass, on or off, so an obstacle from one case cannot
        // carry over to the next.
        ds->SetReadOnly(caso.impide == Impide::datosSoloLectura);
        grid->SetReadOnly(caso.impide == Impide::gridSoloLectura);
        source->SetAutoEdit(caso.impide != Impide::sinAutoEdit);
        // Both options are put back first for the same reason, since the grid still holds what the
        // previous case set; at most one is then removed.
        TDBGridOptions opciones = grid->Options();
        opciones.Include(dgEditing);
        opciones.Include(dgTabs);
        if (caso.impide == Impide::sinEdicion)
            opciones.Exclude(dgEditing);
        if (caso.impide == Impide::sinTabs)
            opciones.Exclude(dgTabs);
        grid->SetOptions(opciones);
        grid->OnKeyDown = nullptr;
        if (caso.impide == Impide::manejador)
            grid->OnKeyDown = [](TComponent*, TWordKey& key, TShiftState) { key = 0; };
        // The position is set after the settings and before the key. Calling Last or First also
        // gives each case a known record, wherever the one before it ended.
        if (caso.enUltimo)
            ds->Last();
        else
            ds->First();
        // The grid has two columns, so index 1 is the last one, from which Tab leaves the row.
        grid->SetSelectedIndex(caso.ultimaColumna ? 1 : 0);
        QApplication::processEvents();
        grid->View()->setFocus();
        QTest::keyClick(grid->View(), caso.tecla);
        QApplication::processEvents();
        EXPECT_EQ(ds->State(), caso.estado);
        if (caso.estado == dsInsert) {
            // The three stored records all have a COD, so a null one shows that the cursor is on a
            // new blank record.
            EXPECT_TRUE(ds->FieldByName("COD")->IsNull());
            // Dropping the new record returns the dataset to browse for the next case and brings
            // the count back to 3.
            ds->Cancel();
            if (caso.tecla == Qt::Key_Tab) {
                // Tab left the last column, so the cursor must land in the first column of the new
                // record.
                EXPECT_EQ(grid->SelectedIndex(), 0);
            }
        } else if (caso.recNo > 0) {
            EXPECT_EQ(ds->RecNo(), caso.recNo);
        }
        // Holds for each case: a moved or refused key adds nothing, and an inserted record was
        // cancelled before being posted.
        EXPECT_EQ(ds->RecordCount(), 3);
    }
}

TEST_F(GridKeys, AnEmptyDatasetAppendsOnDownAndAPendingInsertIsNotDoubled)
{
    // With no records there is no last row to stand on, and Down must still start a new one.
    ds->EmptyDataSet();
    grid->View()->setFocus();
    QTest::keyClick(grid->View(), Qt::Key_Down);
    EXPECT_EQ(ds->State(), dsInsert);
    // Insert on the pending record adds no second one.
    QTest::keyClick(grid->View(), Qt::Key_Insert);
    EXPECT_EQ(ds->State(), dsInsert);
    ds->Cancel();
    // A single Cancel must lead back to zero records. Had the second key posted the pending record
    // and begun another, one would remain.
    EXPECT_EQ(ds->RecordCount(), 0);
}

}  // namespace
