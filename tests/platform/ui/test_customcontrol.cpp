// The canvas operations the painted controls use, the drawn grid's cell
// geometry and current-cell rules, and the accelerator helpers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "platform/ui/CustomGrid.h"
#include "platform/ui/Forms.h"

namespace {

// QImage leaves new pixels uninitialised, so the fill gives the tests a known white ground.
QImage blank(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

}  // namespace

TEST(CanvasShapes, RoundRectKeepsItsOutlineInsideAndCutsTheCorners)
{
    QImage image = blank(24, 12);
    {
        TCanvas canvas(&image);
        canvas.Brush().Color = clRed;
        canvas.Pen().Color = clBlue;
        // Right and bottom are exclusive: the box ends at column 19 and row 9. The image is 24 by
        // 12, so an outline one pixel too wide would show up at (20, 5).
        canvas.RoundRect(0, 0, 20, 10, 6, 6);
    }
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white)) << "corner cut off";
    EXPECT_EQ(image.pixelColor(0, 5), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(10, 0), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(19, 5), QColor(Qt::blue)) << "right edge at x2 - 1";
    EXPECT_EQ(image.pixelColor(10, 9), QColor(Qt::blue)) << "bottom edge at y2 - 1";
    EXPECT_EQ(image.pixelColor(20, 5), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(10, 5), QColor(Qt::red));
}

TEST(CanvasShapes, FocusRectInvertsEveryOtherBorderPixelAndUndoesItself)
{
    QImage image = blank(10, 10);
    // QImage shares its data until one copy is written to, so drawing on image detaches it and
    // this copy stays white.
    const QImage before = image;
    {
        TCanvas canvas(&image);
        // The rectangle covers pixels 1 to 8 both ways. The checked border points alternate on x +
        // y: (1, 1) and (8, 8) have even sums and turn black, (2, 1) has an odd sum and stays
        // white.
        canvas.DrawFocusRect(Rect(1, 1, 9, 9));
    }
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(2, 1), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(8, 8), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(4, 4), QColor(Qt::white)) << "inside untouched";
    {
        TCanvas canvas(&image);
        canvas.DrawFocusRect(Rect(1, 1, 9, 9));
    }
    EXPECT_EQ(image, before);
}

TEST(CanvasShapes, PixelsAndTransparentDraw)
{
    QImage image = blank(8, 8);
    QImage strip(8, 4, QImage::Format_RGB32);
    strip.fill(QColor(255, 0, 255));
    strip.setPixelColor(5, 1, Qt::green);
    {
        TCanvas canvas(&image);
        canvas.SetPixels(2, 3, clRed);
        EXPECT_EQ(canvas.Pixels(2, 3), clRed);
        EXPECT_EQ(canvas.Pixels(20, 3), clNone) << "outside the image";
        // The second 4-pixel image of the strip, magenta left out.
        canvas.DrawTransparent(0, 4, strip, Rect(4, 0, 8, 4), TColor(0xFF00FF));
    }
    // Source (4, 0) maps to target (0, 4), so the green pixel at (5, 1) lands on (1, 5), while the
    // magenta at (4, 0) is skipped and leaves (0, 4) white.
    EXPECT_EQ(image.pixelColor(1, 5), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(0, 4), QColor(Qt::white));
}

TEST(Accelerators, CaptionHelpers)
{
    // A null QChar means no accelerator. A doubled ampersand is a literal one, so "&&x &yes"
    // yields Y, and a trailing ampersand marks nothing and stays in the text.
    struct {
        const char* caption;
        QChar accel;
        const char* shown;
    } cases[] = {
        {"&Aceptar", u'A', "Aceptar"}, {"Gu&ardar", u'A', "Guardar"}, {"A && B", QChar(), "A & B"},
        {"&&x &yes", u'Y', "&x yes"},  {"sin", QChar(), "sin"},       {"fin&", QChar(), "fin&"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AccelOf(QString::fromUtf8(c.caption)), c.accel) << c.caption;
        EXPECT_EQ(StripAccel(QString::fromUtf8(c.caption)), QString::fromUtf8(c.shown)) << c.caption;
    }
    EXPECT_TRUE(IsAccel(u'a', QStringLiteral("&Aceptar")));
    EXPECT_FALSE(IsAccel(u'c', QStringLiteral("&Aceptar")));
}

TEST(CustomGrid, CellGeometryAndTheCurrentCellRules)
{
    auto* form = TForm::Create<TForm>(nullptr);
    auto* grid = new TCustomGrid(form);
    grid->SetParent(form);
    grid->SetColCount(4);
    grid->SetRowCount(3);
    grid->SetDefaultColWidth(30);
    grid->SetDefaultRowHeight(20);
    grid->SetGridLineWidth(2);
    // A column takes 30 pixels plus a 2-pixel line, so column 2 starts at 2 * 32 = 64 and row 1 at
    // 22. The line is not part of the cell.
    EXPECT_EQ(grid->CellRect(2, 1), Rect(64, 22, 94, 42));
    EXPECT_EQ(grid->CellRect(4, 0), TRect()) << "outside the grid";
    int c = 0;
    int r = 0;
    grid->MouseToCell(65, 23, c, r);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(r, 1);
    // Fixing 3 of 3 rows would leave no row for the current cell.
    EXPECT_THROW(grid->SetFixedRows(3), EInvalidGridOperation);

    int clicks = 0;
    grid->OnClick = [&](TComponent*) { ++clicks; };
    grid->OnSelectCell = [](TComponent*, int col, int, bool& can) { can = col != 3; };
    EXPECT_EQ(grid->Col(), 1);
    grid->SetCol(2);
    EXPECT_EQ(grid->Col(), 2);
    grid->SetCol(3);
    EXPECT_EQ(grid->Col(), 2) << "refused by SelectCell";
    EXPECT_EQ(clicks, 2) << "a refused move still clicks";
    grid->SetRow(2);
    EXPECT_EQ(grid->Row(), 2);

    TGridDrawState seen;
    int drawn = 0;
    grid->OnDrawCell = [&](TComponent*, int col, int row, const TRect&, TGridDrawState state) {
        ++drawn;
        if (col == 2 && row == 2)
            seen = state;
        if (row == 0) {
            EXPECT_TRUE(state.Contains(gdFixed));
        }
    };
    grid->SetBounds(0, 0, 200, 100);
    form->Show();
    QApplication::processEvents();
    // Cells painted while the form was being shown must not count. The 200 by 100 bounds hold the
    // whole 128 by 66 grid, so the grab paints 4 * 3 = 12 cells.
    drawn = 0;
    grid->Widget()->grab();
    EXPECT_EQ(drawn, 12);
    EXPECT_TRUE(seen.Contains(gdSelected));
    delete form;
}
