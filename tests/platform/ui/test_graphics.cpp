// Colours, the canvas, named bitmaps, glyph strips and image lists: colour
// texts round trip and bad ones are refused, system colours paint the
// classic RGB whatever the style, and masks come out transparent in the
// pixels themselves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include "platform/ui/Buttons.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/StdCtrls.h"
#include "support/QtPrinters.h"

namespace {

QRgb At(const QImage& image, int x, int y)
{
    return image.pixel(x, y);
}

// A strip of two 4x4 glyphs on an olive ground: a red dot at (1,1) of the
// first, a blue dot at (2,2) of the second.
QImage Strip()
{
    // RGB32 carries no transparency, so transparent pixels in the results must come from the
    // masking code.
    QImage strip(8, 4, QImage::Format_RGB32);
    strip.fill(QColor(128, 128, 0));
    strip.setPixel(1, 1, qRgb(255, 0, 0));
    // x is the second glyph's offset, 4, plus 2 within it, so the dot is at (2,2) once the strip
    // is split.
    strip.setPixel(4 + 2, 2, qRgb(0, 0, 255));
    return strip;
}

}  // namespace

TEST(Colors, NamesAndNumbersRoundTrip)
{
    // Colours with a name are written as that name, others as a dollar sign and eight hex digits.
    // Red is in the lowest byte, so RGB(1, 2, 3) is 1 + 2*256 + 3*65536, or 0x00030201.
    struct Case {
        TColor color;
        const char* text;
    } cases[] = {
        {clBlack, "clBlack"},
        {clRed, "clRed"},
        {clBlue, "clBlue"},
        {clOlive, "clOlive"},
        {clPurple, "clPurple"},
        {clSilver, "clSilver"},  // clLtGray is the same value; the first name wins
        {clWhite, "clWhite"},
        {clInfoBk, "clInfoBk"},
        {clBtnFace, "clBtnFace"},
        {clHighlight, "clHighlight"},
        {clHighlightText, "clHighlightText"},
        {clWindowText, "clWindowText"},
        {clInactiveCaption, "clInactiveCaption"},
        {clScrollBar, "clScrollBar"},
        {clNone, "clNone"},
        {clDefault, "clDefault"},
        {0x00123456, "$00123456"},
        {RGB(1, 2, 3), "$00030201"},
        {TColor(0xFF000019), "$FF000019"},  // a system index without a name
        {TColor(0x7FFFFFFF), "$7FFFFFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ColorToString(c.color), QString::fromLatin1(c.text));
        EXPECT_EQ(StringToColor(QString::fromLatin1(c.text)), c.color);
    }
}

TEST(Colors, StringToColorReadsNamesWithoutCaseDecimalAndHex)
{
    // Eight hex digits are read as a 32-bit pattern, so $FFFFFFFF becomes -1. Decimal -16777201 is
    // the pattern 0xFF00000F, which is clBtnFace. Alias names are accepted here although
    // ColorToString doesn't write them back.
    struct Case {
        const char* text;
        TColor color;
    } cases[] = {
        {"CLRED", clRed},
        {"clinfobk", clInfoBk},
        {"clLtGray", clSilver},
        {"cldkgray", clGray},
        {"255", 255},
        {"-16777201", clBtnFace},
        {"+16", 16},
        {"$ff", 255},
        {"$FF000018", clInfoBk},
        {"$FFFFFFFF", TColor(-1)},
        {"0", clBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StringToColor(QString::fromLatin1(c.text)), c.color);
    }
}

TEST(Colors, BadTextsAreRefused)
{
    // Blanks are not trimmed, a lone $ has no digits, and $123456789 has nine digits where 32 bits
    // hold eight. 99999999999 is too large as a decimal.
    const char* bad[] = {"",     "$",   "clFoo", "red",         "12a", " 12", "12 ", "$123456789",
                         "0x10", "$-1", "1.5",   "99999999999", "$ 1", "--1", "cl"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(StringToColor(QString::fromLatin1(text)), EConvertError);
        // clTeal serves as a marker: a failed IdentToColor must leave the caller's variable as it
        // was.
        TColor untouched = clTeal;
        if (!QString::fromLatin1(text).startsWith(QLatin1Char('$')))
            EXPECT_FALSE(IdentToColor(QString::fromLatin1(text), untouched));
        EXPECT_EQ(untouched, clTeal);
    }
}

TEST(Colors, SystemColorsResolveThroughTheClassicTable)
{
    struct Case {
        TColor color;
        QRgb rgb;
    } cases[] = {
        {clInfoBk, qRgb(255, 255, 225)},    {clBtnFace, qRgb(212, 208, 200)},
        {clHighlight, qRgb(10, 36, 106)},   {clHighlightText, qRgb(255, 255, 255)},
        {clWindowText, qRgb(0, 0, 0)},      {clInactiveCaption, qRgb(128, 128, 128)},
        {clScrollBar, qRgb(212, 208, 200)}, {clRed, qRgb(255, 0, 0)},
        {clBlue, qRgb(0, 0, 255)},          {clOlive, qRgb(128, 128, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ColorToString(c.color).toStdString());
        EXPECT_EQ(ColorToQColor(c.color).rgb(), c.rgb);
    }
    // These two have no RGB of their own: clNone comes out fully transparent, while clDefault
    // gives an invalid QColor that callers can test for.
    EXPECT_EQ(ColorToQColor(clNone).alpha(), 0);
    EXPECT_FALSE(ColorToQColor(clDefault).isValid());
}

TEST(Colors, SystemColorPaintsTheSameRgbUnderAnyStyle)
{
    // The style is remembered by name and created anew at the end, because QApplication::setStyle
    // deletes the style it replaces and a saved pointer would dangle.
    const QString original = QApplication::style()->name();
    const QPalette originalPalette = QApplication::palette();
    TForm* form = TForm::Create<TForm>(nullptr);
    form->SetBounds(0, 0, 80, 40);
    auto* label = new TLabel(form);
    label->SetParent(form);
    // Without this the label could shrink to its caption, and the pixel sampled at (5,5) might
    // fall outside it.
    label->SetAutoSize(false);
    label->SetBounds(0, 0, 60, 20);
    // A blank draws no ink, so the sampled pixel shows the background alone.
    label->SetCaption(QStringLiteral(" "));
    label->SetColor(clInfoBk);

    QStringList styles = QStyleFactory::keys();
    ASSERT_FALSE(styles.isEmpty());
    for (const QString& key : styles) {
        SCOPED_TRACE(key.toStdString());
        QApplication::setStyle(QStyleFactory::create(key));
        // A palette far from the classic scheme must not leak in either.
        QPalette odd;
        odd.setColor(QPalette::Window, Qt::darkGreen);
        odd.setColor(QPalette::ToolTipBase, Qt::magenta);
        odd.setColor(QPalette::Highlight, Qt::yellow);
        QApplication::setPalette(odd);

        const QImage shot = label->Widget()->grab().toImage();
        // QColor built from a QRgb ignores its alpha, so only red, green and blue are compared,
        // whatever format the grab has.
        EXPECT_EQ(QColor(At(shot, 5, 5)).rgb(), qRgb(255, 255, 225));

        QImage image(10, 10, QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            // The inner block destroys the canvas before the image is read, so painting on it has
            // ended by then.
            TCanvas canvas(&image);
            canvas.Brush().Color = clHighlight;
            canvas.FillRect(Rect(0, 0, 10, 10));
        }
        EXPECT_EQ(QColor(At(image, 4, 4)).rgb(), qRgb(10, 36, 106));
    }
    // Style and palette belong to the whole process, so both are put back for the tests that
    // follow.
    QApplication::setPalette(originalPalette);
    QApplication::setStyle(QStyleFactory::create(original));
    delete form;
}

TEST(Canvas, RectanglesAreRightAndBottomExclusive)
{
    QImage image(12, 12, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        TCanvas canvas(&image);
        canvas.Brush().Color = clYellow;
        canvas.Pen().Color = clRed;
        // Covers pixels 2 to 7 in both directions: the red pen takes the outermost ones, 2 and 7,
        // the yellow brush fills 3 to 6, and 8 stays white. The FillRect below likewise reaches 9
        // and 10 but not 11.
        canvas.Rectangle(2, 2, 8, 8);
        canvas.Brush().Color = clBlue;
        canvas.FillRect(Rect(9, 9, 11, 11));
    }
    struct Case {
        int x, y;
        QRgb rgb;
    } cases[] = {
        {2, 2, qRgb(255, 0, 0)},       {7, 7, qRgb(255, 0, 0)},   {7, 4, qRgb(255, 0, 0)},
        {4, 4, qRgb(255, 255, 0)},     {6, 6, qRgb(255, 255, 0)}, {8, 8, qRgb(255, 255, 255)},
        {1, 1, qRgb(255, 255, 255)},   {9, 9, qRgb(0, 0, 255)},   {10, 10, qRgb(0, 0, 255)},
        {11, 11, qRgb(255, 255, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(QColor(At(image, c.x, c.y)).rgb(), c.rgb);
    }
}

TEST(Canvas, TextRectClipsAndFillsItsRectangle)
{
    QImage image(200, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    int width = 0;
    {
        TCanvas canvas(&image);
        canvas.Font().SetColor(clBlack);
        canvas.Font().SetSize(14);
        canvas.Brush().Color = clInfoBk;
        const QString text = QStringLiteral("WWWWWWWWWWWWWWWWWWWW");
        width = canvas.TextWidth(text);
        EXPECT_GT(canvas.TextHeight(text), 5);
        canvas.TextRect(Rect(10, 5, 40, 35), 10, 5, text);
    }
    // Guards the clipping check: text starting at x = 10 and wider than 40 would run past the
    // rectangle's right edge at 40 if it weren't clipped.
    ASSERT_GT(width, 40);
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = At(image, x, y);
            // The right and bottom edges are exclusive, so the last pixel inside is (39,34), the
            // one sampled at the end.
            const bool inside = x >= 10 && x < 40 && y >= 5 && y < 35;
            if (!inside)
                ASSERT_EQ(QColor(p).rgb(), qRgb(255, 255, 255)) << x << "," << y;
            else if (qGray(p) < 100)
                ++dark;
        }
    }
    // The brush colour has a qGray of about 250, far above the limit of 100, so the dark pixels
    // counted come from the letters.
    EXPECT_GT(dark, 10);                                              // the text is there
    EXPECT_EQ(QColor(At(image, 39, 34)).rgb(), qRgb(255, 255, 225));  // the brush behind it
}

TEST(Bitmaps, NamedBitmapsAreFoundWithoutCaseAndUnknownOnesAreNull)
{
    // Registers a function that produces the image under a mixed-case name; the lookups below use
    // other spellings of it. The test doesn't remove the entry, so the name should stay unique to
    // it.
    RegisterBitmap(QStringLiteral("Prueba_Hojas"), [] { return Strip(); });
    EXPECT_TRUE(BitmapRegistered(QStringLiteral("PRUEBA_HOJAS")));
    EXPECT_EQ(LoadBitmap(QStringLiteral("prueba_hojas")).size(), QSize(8, 4));
    EXPECT_TRUE(LoadBitmap(QStringLiteral("NO_EXISTE")).isNull());
    TBitmap bitmap;
    // LoadBitmap answers an unknown name with a null image, but TBitmap throws, and the bitmap
    // stays empty and usable for the load that follows.
    EXPECT_THROW(bitmap.LoadFromResourceName(QStringLiteral("NO_EXISTE")), EResNotFound);
    EXPECT_TRUE(bitmap.Empty());
    bitmap.LoadFromResourceName(QStringLiteral("Prueba_Hojas"));
    EXPECT_EQ(bitmap.Width(), 8);
}

TEST(Bitmaps, GlyphStripSplitsWithItsMaskTransparent)
{
    TSpeedButton button(nullptr);
    button.Glyph()->SetImage(Strip());
    // Splits the 8-pixel strip into two images 4 pixels wide. The coordinates in the table below
    // are relative to each glyph, not to the strip.
    button.SetNumGlyphs(2);
    const QList<QImage> images = button.GlyphImages();
    ASSERT_EQ(images.size(), 2);
    struct Case {
        int glyph, x, y;
        QRgb rgba;
    } cases[] = {
        {0, 0, 0, 0},                      // olive ground: transparent
        {0, 3, 3, 0},                      // the bottom-left colour all over
        {0, 1, 1, qRgba(255, 0, 0, 255)},  // the red dot stays
        {0, 2, 2, 0},                      // the blue dot is in the other glyph
        {1, 2, 2, qRgba(0, 0, 255, 255)},
        {1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.glyph << ":" << c.x << "," << c.y);
        EXPECT_EQ(images.at(c.glyph).size(), QSize(4, 4));
        // Transparent pixels are compared with 0, so their colour must be cleared too and not just
        // their alpha.
        EXPECT_EQ(images.at(c.glyph).pixel(c.x, c.y), c.rgba);
    }
    // A refused count must leave the previous one in force.
    EXPECT_THROW(button.SetNumGlyphs(5), EInvalidOperation);
    EXPECT_EQ(button.NumGlyphs(), 2);
}

TEST(Bitmaps, ImageListsMakeTheirMaskColourTransparent)
{
    struct Case {
        TColor mask;
        QRgb ground;
    } cases[] = {
        {clOlive, qRgb(128, 128, 0)},
        {clPurple, qRgb(128, 0, 128)},
        {clFuchsia, qRgb(255, 0, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ColorToString(c.mask).toStdString());
        QImage strip(48, 16, QImage::Format_RGB32);
        strip.fill(c.ground);
        // Lands in the second 16-pixel image at (5,7); the third image is checked at the same
        // place to show that the dot doesn't leak into it.
        strip.setPixel(16 + 5, 7, qRgb(0, 128, 0));
        TImageList list(nullptr);
        // Returns the index of the first image added, which is 0 for an empty list, although the
        // 48-pixel strip adds three. Valid indexes are then 0 to 2, and 3 throws.
        EXPECT_EQ(list.AddMasked(strip, c.mask), 0);
        ASSERT_EQ(list.Count(), 3);
        const QImage second = list.GetImage(1);
        EXPECT_EQ(second.size(), QSize(16, 16));
        EXPECT_EQ(second.pixel(0, 0), 0u);
        EXPECT_EQ(second.pixel(5, 7), qRgba(0, 128, 0, 255));
        EXPECT_EQ(list.GetImage(2).pixel(5, 7), 0u);
        EXPECT_THROW(list.GetImage(3), EInvalidOperation);
    }
    TImageList list(nullptr);
    // An unknown resource is reported by the return value, unlike TBitmap::LoadFromResourceName,
    // and adds nothing to the list.
    EXPECT_FALSE(list.ResourceLoad(QStringLiteral("NO_EXISTE"), clOlive));
    EXPECT_EQ(list.Count(), 0);
}
