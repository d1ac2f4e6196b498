// The suite's navigator: its two tables, hints, button places and glyphs,
// and the buttons' actions and states over a client dataset.
#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>

#include "controls/UZNavegador.h"
#include "platform/db/DBClient.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "support/QtPrinters.h"

namespace {

// Fixture for the navigator tests: a shown form holding a three-record in-memory dataset, its data
// source and a navigator. The navigator starts with no data source, so a test that needs buttons
// to follow the dataset has to call SetDataSource itself.
class Navegador : public ::testing::Test {
protected:
    // Field definitions come before CreateDataSet, which builds the in-memory table from them, and
    // records can be appended only after that.
    void SetUp() override
    {
        form = TForm::Create<TForm>(nullptr);
        ds = new TClientDataSet(form);
        ds->FieldDefs().Add("COD", ftInteger);
        ds->FieldDefs().Add("NOM", ftString, 10);
        ds->CreateDataSet();
        for (int i = 1; i <= 3; ++i)
            ds->AppendRecord({i, QString("N%1").arg(i)});
        // The three appends would otherwise count as pending changes. Merging them makes the
        // change log start empty, which the first expected button string relies on: its last two
        // digits are 0.
        ds->MergeChangeLog();
        // Appending leaves the cursor on the last record, while the tests count moves from record
        // 1.
        ds->First();
        source = new TDataSource(form);
        source->SetDataSet(ds);
        nav = new TZNavegador(form);
        nav->SetParent(form);
        form->Show();
    }
    // The dataset, source and navigator were created with the form as owner, so deleting it frees
    // them too.
    void TearDown() override { delete form; }

    // Gives one digit per button in index order, 1 for enabled, so a whole dataset state is
    // compared as a single string.
    QString Enabled() const
    {
        QString s;
        for (int i = 0; i < kNavButtonCount; ++i)
            s += nav->Buttons(i)->Enabled() ? '1' : '0';
        return s;
    }

    TForm* form = nullptr;
    TClientDataSet* ds = nullptr;
    TDataSource* source = nullptr;
    TZNavegador* nav = nullptr;
};

}  // namespace

TEST_F(Navegador, TablesHintsPlacesAndGlyphs)
{
    const char* names[] = {"PRIMERO",  "ANTERIOR",  "PROXIMO",         "ULTIMO",
                           "INSERTAR", "BORRAR",    "EDITAR",          "APLICAR",
                           "CANCELAR", "REFRESCAR", "APLICAR CAMBIOS", "CANCELAR CAMBIOS"};
    const char* hints[] = {"Primer Registro", "Anterior",  "Siguiente",       "Último Registro",
                           "Insertar",        "Borrar",    "Editar",          "Aplicar",
                           "Cancelar",        "Refrescar", "Aplicar Cambios", "Cancelar Cambios"};
    EXPECT_EQ(nav->Hints().size(), kNavButtonCount);
    for (int i = 0; i < kNavButtonCount; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(BtnNombreOpcion[i], QString::fromUtf8(names[i]));
        EXPECT_EQ(BtnHintOpcion[i], QString::fromUtf8(hints[i]));
        EXPECT_EQ(nav->Hints()[i], QString::fromUtf8(hints[i]));
        TNavButton* b = nav->Buttons(i);
        EXPECT_EQ(int(b->Index()), i);
        EXPECT_EQ(b->Hint(), QString::fromUtf8(hints[i]));
        EXPECT_EQ(b->Widget()->toolTip(), QString::fromUtf8(hints[i]));
        // Buttons sit edge to edge with no gap: button 0 starts at 0, button 1 at 24 and button 11
        // at 264.
        EXPECT_EQ(b->Left(), 24 * i);
        EXPECT_EQ(b->Top(), 0);
        EXPECT_EQ(b->Width(), 24);
        EXPECT_EQ(b->Height(), 18);
        EXPECT_EQ(b->NumGlyphs(), 2);
        // Indexes 10 and 11, the two CAMBIOS buttons, have no bitmap. They still report two
        // glyphs, but their glyph and icon stay empty.
        if (i < 10) {
            // Fatal on purpose: the next step indexes both images, which would be out of range
            // with fewer than two.
            ASSERT_EQ(b->GlyphImages().size(), 2);
            // enabled glyph drawn in black, disabled one in grey
            const QImage on = b->GlyphImages()[0], off = b->GlyphImages()[1];
            EXPECT_EQ(on.size(), QSize(16, 16));
            bool black = false, grey = false;
            for (int x = 0; x < 16; ++x)
                for (int y = 0; y < 16; ++y) {
                    black |= on.pixelColor(x, y) == QColor(0, 0, 0);
                    grey |= off.pixelColor(x, y) == QColor(128, 128, 128);
                }
            EXPECT_TRUE(black && grey);
            EXPECT_FALSE(b->Button()->icon().isNull());
        } else {
            EXPECT_TRUE(b->Glyph()->Empty());
            EXPECT_TRUE(b->Button()->icon().isNull());
        }
    }
    // Names are found without case.
    EXPECT_FALSE(LoadBitmap("dbn_primero").isNull());
    // The missing bitmap behind the empty glyph of button 10: the lookup gives a null image for an
    // unknown name instead of failing.
    EXPECT_TRUE(LoadBitmap("dbn_aplicar cambios").isNull());

    // Whatever the list held before, a navigator of the suite starts with
    // the twelve texts.
    TZNavegador second(form);
    EXPECT_EQ(second.Hints().size(), kNavButtonCount);
}

TEST_F(Navegador, ButtonsActAndFollowTheDatasetState)
{
    nav->SetDataSource(source);
    //                 F P N L I D E P C R A U
    EXPECT_EQ(Enabled(), "001111100100");
    QStringList clicked;
    // The handler stores table names rather than numbers. It holds a reference to the local list,
    // so the list has to outlive every click made here.
    nav->OnClick = [&](TComponent*, TNavigateBtn b) { clicked << BtnNombreOpcion[int(b)]; };

    QTest::mouseClick(nav->Buttons(nbLast)->Button(), Qt::LeftButton);
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_EQ(Enabled(), "110011100100");
    QTest::mouseClick(nav->Buttons(nbPrior)->Button(), Qt::LeftButton);
    EXPECT_EQ(ds->RecNo(), 2);

    QTest::mouseClick(nav->Buttons(nbEdit)->Button(), Qt::LeftButton);
    EXPECT_EQ(ds->State(), dsEdit);
    // Editing turns off the four moves and the edit button itself, and turns on post and cancel.
    // The two update buttons light up already, before any field has changed.
    EXPECT_EQ(Enabled(), "000011011111");
    ds->FieldByName("NOM")->SetAsString("CAMBIO");
    QTest::mouseClick(nav->Buttons(nbPost)->Button(), Qt::LeftButton);
    EXPECT_EQ(ds->State(), dsBrowse);
    // The posted edit now sits in the change log, so both update buttons stay on after the return
    // to browsing.
    EXPECT_EQ(Enabled().right(2), "11");
    QTest::mouseClick(nav->Buttons(nbCancelUpdates)->Button(), Qt::LeftButton);
    // Undoing the log restores the old text, and the cursor is still on record 2.
    EXPECT_EQ(ds->FieldByName("NOM")->AsString(), "N2");
    EXPECT_EQ(ds->ChangeCount(), 0);

    // Delete asks first; Cancel keeps the record.
    TDialogService::Instance().ExpectMessage(mrCancel, "Delete record?");
    // The answer is queued before the click because the question is asked and answered inside it.
    QTest::mouseClick(nav->Buttons(nbDelete)->Button(), Qt::LeftButton);
    EXPECT_EQ(ds->RecordCount(), 3);
    TDialogService::Instance().ExpectMessage(mrOk, "Delete record?");
    QTest::mouseClick(nav->Buttons(nbDelete)->Button(), Qt::LeftButton);
    EXPECT_EQ(ds->RecordCount(), 2);
    // Without confirmation no answer is queued, and BtnClick deletes straight away.
    nav->SetConfirmDelete(false);
    nav->BtnClick(nbDelete);
    EXPECT_EQ(ds->RecordCount(), 1);

    nav->BtnClick(nbInsert);
    EXPECT_EQ(ds->State(), dsInsert);
    nav->BtnClick(nbCancel);
    EXPECT_EQ(ds->State(), dsBrowse);
    // BORRAR is expected twice for three delete requests, two of which removed a record.
    EXPECT_EQ(clicked, (QStringList{"ULTIMO", "ANTERIOR", "EDITAR", "APLICAR", "CANCELAR CAMBIOS", "BORRAR",
                                    "BORRAR", "INSERTAR", "CANCELAR"}));

    ds->Close();
    EXPECT_EQ(Enabled(), "000000000000");
}

TEST_F(Navegador, EachButtonReportsThePointer)
{
    QStringList seen;
    for (int i : {0, 11}) {
        // The index is captured by value because the loop variable is gone by the time the events
        // arrive.
        nav->Buttons(i)->OnMouseEnter = [&, i](TComponent*) { seen << QString("in %1").arg(i); };
        nav->Buttons(i)->OnMouseLeave = [&, i](TComponent*) { seen << QString("out %1").arg(i); };
    }
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    // sendEvent delivers at once and does not take ownership, so events on the stack can be reused
    // for several buttons.
    QApplication::sendEvent(nav->Buttons(11)->Widget(), &enter);
    QApplication::sendEvent(nav->Buttons(11)->Widget(), &leave);
    QApplication::sendEvent(nav->Buttons(0)->Widget(), &enter);
    EXPECT_EQ(seen, (QStringList{"in 11", "out 11", "in 0"}));
}
