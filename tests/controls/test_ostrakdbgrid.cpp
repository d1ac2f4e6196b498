// The suite's grid rendered offscreen: row colours by record number, the
// focus row, special column colours, colours set as the master forms keep
// them; link titles lit under the pointer and followed on exactly a right
// press, reaching the stand-in program or browser with the exact text; the
// pop-up menu on a data cell.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QTest>

#include "controls/LinkPeers.h"
#include "controls/UOstrakDBgrid.h"
#include "controls/UVinculos.h"
#include "platform/core/Variants.h"
#include "platform/db/DBClient.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "support/QtPrinters.h"

namespace {

// Six records are shown in three columns, indexed 0 COD_EMPL, 1 NOM_EMPL and 2 AREA. Tests move
// the record or the mouse, then inspect the rendered pixels or the log of started programs.
class OstrakGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = TForm::Create<TForm>(nullptr);
        form->SetBounds(0, 0, 480, 300);
        ds = new TClientDataSet(form);
        // The definitions have to be complete before CreateDataSet builds the fields from them.
        // COD_EMPR gets no column, but the web link test still finds its value 7 in the address.
        ds->FieldDefs().Add("COD_EMPR", ftInteger);
        ds->FieldDefs().Add("COD_EMPL", ftInteger);
        ds->FieldDefs().Add("NOM_EMPL", ftString, 20);
        ds->FieldDefs().Add("AREA", ftString, 10);
        ds->CreateDataSet();
        // Record number and COD_EMPL are equal, so record 2 is LUIS with code 2. The quote in
        // record 3 is used by the link test.
        const char* names[] = {"ANA", "LUIS", "O'HARA", "EVA", "JUAN", "RITA"};
        for (int i = 0; i < 6; ++i)
            ds->AppendRecord({7, i + 1, names[i], "X"});
        // Appending leaves the last record current; this returns to ANA.
        ds->First();
        source = new TDataSource(form);
        source->SetDataSet(ds);
        grid = new TOstrakDBgrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 460, 260);
        grid->SetDataSource(source);
        for (const char* f : {"COD_EMPL", "NOM_EMPL", "AREA"}) {
            TColumn* c = grid->Columns()->Add();
            c->SetFieldName(f);
            c->SetWidth(100);
        }
        // Shown and laid out before any test asks for cell rectangles or sends mouse events.
        form->Show();
        QApplication::processEvents();
        // Exceptions raised inside event handlers, such as a mouse press on a link, end up here
        // instead of reaching the test body, so tests check `errors`.
        Application->OnException = [this](QObject*, const Exception& e) { errors << e.Message(); };
    }
    void TearDown() override
    {
        // The handler belongs to the global Application and captures this fixture, so it must be
        // removed before the fixture is gone.
        Application->OnException = nullptr;
        delete form;
    }

    QImage Render()
    {
        // Lets pending updates run first; otherwise the picture could show the state before the
        // last change.
        QApplication::processEvents();
        return grid->Widget()->grab().toImage();
    }
    // A pixel of the cell's background: its top-left corner, where no text
    // reaches.
    QColor Background(const QImage& img, int column, int row)
    {
        // Grid column 0 and row 0 are the indicator and the titles, so data column 0 is grid
        // column 1 and record rows start at 1. The extra pixel steps inside the cell's edge.
        const TRect r = grid->CellRect(column + 1, row);
        return img.pixelColor(r.Left + 1, r.Top + 1);
    }
    // Searches the whole cell with a tolerance of less than 40 per channel, because antialiased
    // text may have no pixel of the exact colour.
    bool HasColour(const QImage& img, int column, int row, const QColor& colour)
    {
        const TRect r = grid->CellRect(column + 1, row);
        for (int x = r.Left; x < r.Right; ++x)
            for (int y = r.Top; y < r.Bottom; ++y)
                if (qAbs(img.pixelColor(x, y).red() - colour.red()) < 40 &&
                    qAbs(img.pixelColor(x, y).green() - colour.green()) < 40 &&
                    qAbs(img.pixelColor(x, y).blue() - colour.blue()) < 40)
                    return true;
        return false;
    }
    QPoint TitleOf(int column)
    {
        const TRect r = grid->CellRect(column + 1, 0);
        return QPoint(r.Left + r.Width() / 2, r.Top + r.Height() / 2);
    }
    QPoint CellOf(int column, int row)
    {
        const TRect r = grid->CellRect(column + 1, row);
        return QPoint(r.Left + 20, r.Top + r.Height() / 2);
    }
    // Presses on the grid at a point given in grid coordinates.
    void Press(const QPoint& at, Qt::MouseButton button, Qt::KeyboardModifiers mods)
    {
        // In a QTableView the titles and the cells are separate widgets. A point above the cell
        // viewport goes to the header, and it must be converted to the target's own coordinates
        // before the event is sent.
        QTableView* v = grid->View();
        QWidget* target =
            at.y() < v->viewport()->geometry().top() ? v->horizontalHeader()->viewport() : v->viewport();
        const QPoint local = target->mapFrom(v, at);
        QTest::mousePress(target, button, mods, local);
        QTest::mouseRelease(target, button, mods, local);
    }
    // Chooses the target as Press does, then processes events so that the highlight has been
    // applied on return.
    void Move(const QPoint& at)
    {
        QTableView* v = grid->View();
        QWidget* target =
            at.y() < v->viewport()->geometry().top() ? v->horizontalHeader()->viewport() : v->viewport();
        QTest::mouseMove(target, target->mapFrom(v, at));
        QApplication::processEvents();
    }

    // The data set, source and grid below are created with this form as owner, so deleting it
    // frees them too.
    TForm* form = nullptr;
    TClientDataSet* ds = nullptr;
    TDataSource* source = nullptr;
    TOstrakDBgrid* grid = nullptr;
    QStringList errors;
};

}  // namespace

TEST_F(OstrakGrid, RowsAlternateByRecordNumberAndTheFocusRowFollowsTheRecord)
{
    // All three bytes are equal, so the order of red and blue in a TColor makes no difference
    // here.
    grid->Columns()->Items(2)->SetColor(TColor(0xE9E9E9));
    ds->SetRecNo(3);
    QImage img = Render();
    const QColor a = ColorToQColor(clWhite), b = ColorToQColor(clInfoBk), f = ColorToQColor(clHighlight);
    const QColor special(0xE9, 0xE9, 0xE9);
    // Record 3 has the focus. The other odd rows are white and the even ones clInfoBk, which gives
    // white, info, focus, info, white, info.
    const QColor expected[] = {a, b, f, b, a, b};
    for (int row = 1; row <= 6; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Background(img, 0, row), expected[row - 1]);
        EXPECT_EQ(Background(img, 1, row), expected[row - 1]);
        EXPECT_EQ(Background(img, 2, row), special);
    }
    // On the focus row the text is highlight text, but the special column's
    // is window text (antialiased: near it).
    EXPECT_TRUE(HasColour(img, 1, 3, ColorToQColor(clHighlightText)));
    EXPECT_TRUE(HasColour(img, 2, 3, ColorToQColor(clWindowText)));
    EXPECT_FALSE(HasColour(img, 1, 3, ColorToQColor(clWindowText)));

    ds->Next();
    img = Render();
    // Row 3 falls back to the colour of an odd row, so the focus colour follows the current record
    // and does not stick to a position.
    EXPECT_EQ(Background(img, 0, 3), a);
    EXPECT_EQ(Background(img, 0, 4), f);
    EXPECT_EQ(ds->RecNo(), 4);

    // These column colours also override the row colours, on row 4 even the focus colour.
    for (TColor c : {clInactiveCaption, clScrollBar, clGray}) {
        grid->Columns()->Items(2)->SetColor(c);
        img = Render();
        EXPECT_EQ(Background(img, 2, 1), ColorToQColor(c));
        EXPECT_EQ(Background(img, 2, 4), ColorToQColor(c));
    }
    // Red is not one of the special colours, so the column is painted with the row's colour again.
    grid->Columns()->Items(2)->SetColor(clRed);
    img = Render();
    EXPECT_EQ(Background(img, 2, 1), a);
}

TEST_F(OstrakGrid, ColoursSetAsTheMasterFormsKeepThem)
{
    // The settings keep names or numbers; the form converts them and hands
    // the grid an integer.
    struct Case {
        QChar item;
        QString stored;
        int row;
    } cases[] = {{'A', "clMoneyGreen", 1}, {'B', "$00F0CAA6", 2}, {'F', "255", 3}};
    // Makes row 3 the focus row, so the 'F' case can be read from it while rows 1 and 2 show A and
    // B.
    ds->SetRecNo(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        // Accepts a colour name, a hexadecimal number with $ or a decimal one. Red is the lowest
        // byte, so "255" is clRed.
        const TColor colour = StringToColor(c.stored);
        grid->EstablecerColores(false, c.item, QVariant(int(colour)));
        EXPECT_EQ(Background(Render(), 0, c.row), ColorToQColor(colour));
    }
    EXPECT_EQ(grid->ColorFilaA(), clMoneyGreen);
    EXPECT_EQ(grid->ColorFoco(), clRed);

    // An item letter the grid does not know changes nothing.
    grid->EstablecerColores(false, 'Q', QVariant(int(clBlack)));
    EXPECT_EQ(grid->ColorFilaA(), clMoneyGreen);

    // With true, 'G' paints both kinds of row in clInfoBk, replacing the B colour set in the loop,
    // and leaves the focus colour as it was.
    grid->EstablecerColores(true, 'G', Null());
    QImage img = Render();
    EXPECT_EQ(Background(img, 0, 1), ColorToQColor(clInfoBk));
    EXPECT_EQ(Background(img, 0, 2), ColorToQColor(clInfoBk));
    EXPECT_EQ(Background(img, 0, 3), ColorToQColor(clRed));

    // With false, the same letter restores the defaults of all three colours, the focus included.
    grid->EstablecerColores(false, 'G', Null());
    EXPECT_EQ(grid->ColorFilaA(), clWhite);
    EXPECT_EQ(grid->ColorFilaB(), clInfoBk);
    EXPECT_EQ(grid->ColorFoco(), clHighlight);
}

TEST_F(OstrakGrid, LinkTitlesLightUpUnderThePointer)
{
    // The two lists run in parallel: the path at an index belongs to the field at the same index.
    grid->CrearVinculos({"NOM_EMPL"}, VarArrayOf({"C:\\OSTRAK\\BIN\\Consulta.exe"}));
    Move(TitleOf(1));
    TFont* link = grid->Columns()->Items(1)->Title()->Font();
    EXPECT_EQ(link->Color(), clBlue);
    EXPECT_EQ(link->Style(), TFontStyles({fsBold, fsUnderline}));
    // Asks the Qt model as well, since that is where the header takes its font from when it
    // paints.
    EXPECT_TRUE(
        grid->View()->model()->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().underline());

    // This title has no link, so moving onto it must return all titles to black and bold,
    // including the one that was lit.
    Move(TitleOf(0));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(grid->Columns()->Items(i)->Title()->Font()->Color(), clBlack);
        EXPECT_EQ(grid->Columns()->Items(i)->Title()->Font()->Style(), TFontStyles(fsBold));
    }
    // Over the data rows nothing changes.
    Move(TitleOf(1));
    // Going from a title down to the cells is not treated as leaving it, so the link stays lit.
    Move(CellOf(1, 2));
    EXPECT_EQ(link->Color(), clBlue);
}

TEST_F(OstrakGrid, OnlyARightPressWithoutModifiersOnALinkTitleStartsTheProgram)
{
    // Receives what the started programs were given, so the test can check the arguments at their
    // destination as well as in the shell log.
    linkpeers::Peers peers;
    auto* menu = new TPopupMenu(form);
    auto* item = new TMenuItem(menu);
    item->SetCaption("Copiar");
    menu->Items()->Add(item);
    grid->SetPopupMenu(menu);
    // The second path already carries an argument of its own, 5, which the later press on COD_EMPL
    // relies on.
    grid->CrearVinculos({"NOM_EMPL", "COD_EMPL"},
                        VarArrayOf({"C:\\OSTRAK\\BIN\\Consulta.exe", "C:\\OSTRAK\\BIN\\Consulta.exe 5"}));

    // The row that follows the link comes last, because the log is cleared at the start of each
    // pass and is examined after the loop.
    struct Case {
        const char* what;
        Qt::MouseButton button;
        Qt::KeyboardModifiers mods;
        bool title;
        bool follows;
    } cases[] = {
        {"left", Qt::LeftButton, Qt::NoModifier, true, false},
        {"right with shift", Qt::RightButton, Qt::ShiftModifier, true, false},
        {"right with ctrl", Qt::RightButton, Qt::ControlModifier, true, false},
        {"right on a cell", Qt::RightButton, Qt::NoModifier, false, false},
        {"right", Qt::RightButton, Qt::NoModifier, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearShellLog();
        Press(c.title ? TitleOf(1) : CellOf(1, 1), c.button, c.mods);
        EXPECT_EQ(ShellLog().size(), c.follows ? 1 : 0);
    }
    ASSERT_EQ(ShellLog().size(), 1);
    // Record 1 is current, so the value is ANA. A text field is compared through UPPER on both
    // sides, and the quotes around the condition keep it one argument despite its spaces.
    EXPECT_EQ(ShellLog()[0].Call,
              "WinExec(\"C:\\OSTRAK\\BIN\\Consulta.exe \\\"AND UPPER(NOM_EMPL) = UPPER (ANA)\\\"\", 1)")
        << ShellLog()[0].Call.toStdString();
    EXPECT_EQ(peers.Received(), QStringList{"AND UPPER(NOM_EMPL) = UPPER (ANA)"});

    // The menu popped on the data cell only.
    ASSERT_NE(menu->Menu(), nullptr);
    // Opened by the "right on a cell" case, with the grid as its source component.
    EXPECT_TRUE(menu->Menu()->isVisible());
    EXPECT_EQ(menu->PopupComponent(), grid);
    menu->Menu()->hide();

    // A number goes in as it is; the program's own words stay before it.
    ClearShellLog();
    ds->SetRecNo(2);
    Press(TitleOf(0), Qt::RightButton, Qt::NoModifier);
    // Two arguments arrive: the path's own 5, then the condition. An integer field gets no UPPER.
    EXPECT_EQ(peers.Received(), (QStringList{"5", "AND COD_EMPL=2"}));

    // A value that would break the condition follows nothing.
    ClearShellLog();
    // O'HARA contains a quote, so the press starts nothing, and the check on `errors` shows that
    // it is not reported as an exception either.
    ds->SetRecNo(3);
    Press(TitleOf(1), Qt::RightButton, Qt::NoModifier);
    EXPECT_TRUE(ShellLog().isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

TEST_F(OstrakGrid, WebLinksCarryTheCompanyAndConditionToTheBrowser)
{
    linkpeers::Peers peers;
    // The K parameter is the encrypted form of five parts joined by &; the third one, 1, is what
    // the link replaces.
    const QString path = "http://intranet/ostrak/ayuda.aspx?K=" + EncriptarUrl("usr&pag&1&x&y");
    grid->CrearVinculos({"COD_EMPL"}, VarArrayOf({path}));
    // A list whose length differs is ignored.
    grid->CrearVinculos({"NOM_EMPL", "AREA"}, VarArrayOf({path}));
    // Two fields against one path, so the second call had no effect and the first link is still in
    // place.
    EXPECT_EQ(grid->Campos(), QStringList{"COD_EMPL"});

    ds->SetRecNo(2);
    Press(TitleOf(0), Qt::RightButton, Qt::NoModifier);
    const QStringList got = peers.Received();
    ASSERT_EQ(got.size(), 1) << got.join(",").toStdString();
    EXPECT_TRUE(got[0].startsWith("http://intranet/ostrak/ayuda.aspx?K="));
    // Decrypted again, the third part has become 7, the record's COD_EMPR, and the condition for
    // record 2 is added in quotes as a sixth part.
    EXPECT_EQ(DesencriptarURL(got[0].mid(got[0].indexOf("K=") + 2)), "usr&pag&7&x&y&\"AND COD_EMPL=2\"");
    ASSERT_EQ(ShellLog().size(), 1);
    EXPECT_TRUE(ShellLog()[0].Call.contains("iexplore.exe")) << ShellLog()[0].Call.toStdString();
    EXPECT_EQ(peers.Journal(), QStringList{"ParamStore.SetParams(Ostrak by Lumeria V14.0)"});

    // Without the parameter library: its message, nothing started.
    ClearShellLog();
    // An empty directory as the library path makes the lookup fail. The object must live until the
    // press is over, because its destructor deletes the directory.
    QTemporaryDir empty;
    peers.LibraryPath(empty.path().toLocal8Bit());
    Press(TitleOf(0), Qt::RightButton, Qt::NoModifier);
    EXPECT_TRUE(ShellLog().isEmpty());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(
        errors[0].startsWith("No ha sido posible encontrar la librería de parámetros Ostrak Lumeria"));

    // A link that cannot be rebuilt is refused before anything starts.
    errors.clear();
    // Restores the library path, so the next error can come from the link itself.
    peers.LibraryPath(OSTRAK_STANDIN_DIR);
    // Decrypts to two parts where the working link had five, so there is no third part to replace.
    grid->CrearVinculos({"AREA"}, VarArrayOf({"http://intranet/ayuda.aspx?K=" + EncriptarUrl("a&b")}));
    Press(TitleOf(2), Qt::RightButton, Qt::NoModifier);
    EXPECT_TRUE(ShellLog().isEmpty());
    EXPECT_EQ(errors.size(), 1);
}
