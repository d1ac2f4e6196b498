/*
 * Turns Windows-style colour values, fonts, bitmaps and drawing calls into their Qt counterparts,
 * and keeps a process-wide table of images by name. Colours go through ColorToRGB, which resolves
 * system colour indices, before they reach QColor or a pixel. Images come from a registered
 * factory or a file into TBitmap, which masks them when asked, or into TImageList, which stores
 * them already masked and cut to one size. TCanvas keeps its own pen, brush and font and applies
 * them to the QPainter as it draws. The name table is guarded by a mutex; the font, bitmap, canvas
 * and list objects take no lock.
 */
#include "platform/ui/Graphics.h"

#include <QFile>
#include <QFontMetrics>
#include <QHash>
#include <QMutex>
#include <QPixmap>

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/core/WinPaths.h"

namespace {

// The classic Windows scheme, by system colour index; indices without a
// colour of their own read as black.
constexpr std::array<TColor, 31> kSystemColors = {
    RGB(212, 208, 200),  // 0 scroll bar
    RGB(58, 110, 165),   // 1 desktop
    RGB(10, 36, 106),    // 2 active caption
    RGB(128, 128, 128),  // 3 inactive caption
    RGB(212, 208, 200),  // 4 menu
    RGB(255, 255, 255),  // 5 window
    RGB(0, 0, 0),        // 6 window frame
    RGB(0, 0, 0),        // 7 menu text
    RGB(0, 0, 0),        // 8 window text
    RGB(255, 255, 255),  // 9 caption text
    RGB(212, 208, 200),  // 10 active border
    RGB(212, 208, 200),  // 11 inactive border
    RGB(128, 128, 128),  // 12 application workspace
    RGB(10, 36, 106),    // 13 highlight
    RGB(255, 255, 255),  // 14 highlight text
    RGB(212, 208, 200),  // 15 button face
    RGB(128, 128, 128),  // 16 button shadow
    RGB(128, 128, 128),  // 17 grey text
    RGB(0, 0, 0),        // 18 button text
    RGB(212, 208, 200),  // 19 inactive caption text
    RGB(255, 255, 255),  // 20 button highlight
    RGB(64, 64, 64),     // 21 3D dark shadow
    RGB(212, 208, 200),  // 22 3D light
    RGB(0, 0, 0),        // 23 info text
    RGB(255, 255, 225),  // 24 info background
    RGB(0, 0, 0),        // 25 (none)
    RGB(0, 0, 128),      // 26 hot light
    RGB(166, 202, 240),  // 27 gradient active caption
    RGB(192, 192, 192),  // 28 gradient inactive caption
    RGB(10, 36, 106),    // 29 menu highlight
    RGB(212, 208, 200),  // 30 menu bar
};

// Pairs a value with its identifier for both directions of the conversion; ColorToString searches
// by color, IdentToColor by name.
struct ColorName {
    TColor color;
    const char* name;
};

// In this order ColorToString prefers the first name of a value.
constexpr ColorName kColorNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
    {clLtGray, "clLtGray"},
    {clDkGray, "clDkGray"},
};

// A top byte of 0xFF marks a system colour, whose low byte is an index into kSystemColors:
// 0xFF000005 is entry 5, the white window colour.
bool IsSystemColor(TColor color)
{
    return (quint32(color) & 0xFF000000u) == 0xFF000000u;
}

// The mutex covers every access to factories. Keys are upper-cased on insert and on lookup, which
// makes names case-insensitive.
struct BitmapRegistry {
    QMutex mutex;
    QHash<QString, TBitmapFactory> factories;  // key: upper-cased name
};

// The function-local static is built on the first call, so bitmaps can be registered from static
// initialisers of other files whatever their order.
BitmapRegistry& Bitmaps()
{
    static BitmapRegistry registry;
    return registry;
}

// Swaps the channel order: a TColor holds red in its low byte and blue in the third, a QRgb the
// reverse. The result is opaque, so callers must sort out clNone and clDefault first.
QRgb ToRgb(TColor color)
{
    const quint32 c = quint32(ColorToRGB(color));
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

}  // namespace

TColor ColorToRGB(TColor color)
{
    if (IsSystemColor(color)) {
        const quint32 index = quint32(color) & 0xFFu;
        // The index can reach 255 but the table ends at 30; anything above reads as black instead
        // of running past the array.
        return index < kSystemColors.size() ? kSystemColors[index] : clBlack;
    }
    return color;
}

// The two special values are tested before ToRgb because they name no colour: clNone becomes fully
// transparent, clDefault an invalid QColor. QColorToColor maps both back.
QColor ColorToQColor(TColor color)
{
    if (color == clNone)
        return QColor(Qt::transparent);
    if (color == clDefault)
        return QColor();
    return QColor(ToRgb(color));
}

// TColor has no room for alpha: zero alpha becomes clNone, and a partly transparent colour keeps
// its channels but loses its alpha.
TColor QColorToColor(const QColor& color)
{
    if (!color.isValid())
        return clDefault;
    if (color.alpha() == 0)
        return clNone;
    return RGB(color.red(), color.green(), color.blue());
}

// Compares the value itself without resolving system colours, so clWindow keeps its name instead
// of turning into clWhite. A value without a name gets eight hex digits: RGB(1, 2, 3) gives
// "$00030201". StringToColor reads both forms back.
QString ColorToString(TColor color)
{
    for (const ColorName& n : kColorNames) {
        if (n.color == color)
            return QString::fromLatin1(n.name);
    }
    return QStringLiteral("$%1").arg(quint32(color), 8, 16, QLatin1Char('0')).toUpper();
}

// Ignores case. On failure color is left untouched, which StringToColor relies on when it goes on
// to try a number.
bool IdentToColor(const QString& ident, TColor& color)
{
    for (const ColorName& n : kColorNames) {
        if (ident.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
            color = n.color;
            return true;
        }
    }
    return false;
}

// Tries the names first, then "$" with hex digits, then a signed decimal number. "clRed" is found
// by name and "$000000FF" gives 255, the same red. Text matching none of these, an empty one
// included, throws EConvertError.
TColor StringToColor(const QString& text)
{
    TColor color = 0;
    if (IdentToColor(text, color))
        return color;
    bool ok = false;
    if (text.startsWith(QLatin1Char('$'))) {
        const QString digits = text.mid(1);
        // Up to eight hex digits, nothing else: "$" alone, signs and blanks
        // are not numbers.
        static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{1,8}$"));
        // Eight hex digits always fit in 32 bits. Reading them as unsigned lets system colours
        // such as "$FF000005" through, which would overflow a signed conversion.
        if (hex.match(digits).hasMatch())
            color = TColor(digits.toUInt(&ok, 16));
    } else {
        static const QRegularExpression dec(QStringLiteral("^[+-]?[0-9]+$"));
        // The pattern does not limit the length, so toInt still decides: a number beyond the int
        // range leaves ok false and ends in the exception.
        if (dec.match(text).hasMatch())
            color = text.toInt(&ok, 10);
    }
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return color;
}

// ---- named bitmaps ----

void RegisterBitmap(const QString& name, TBitmapFactory factory)
{
    BitmapRegistry& r = Bitmaps();
    QMutexLocker lock(&r.mutex);
    // Registering a name again, in whatever case, replaces the earlier factory.
    r.factories.insert(name.toUpper(), std::move(factory));
}

// The path is copied into the lambda and the image is read at each LoadBitmap, not here. A wrong
// path therefore shows up only then, as a null image, while BitmapRegistered already says true.
void RegisterBitmapResource(const QString& name, const QString& resourcePath)
{
    RegisterBitmap(name, [resourcePath] { return QImage(resourcePath); });
}

// Copies the factory out under the lock and runs it after the lock is released. A factory may thus
// load or register other bitmaps itself; with the non-recursive mutex still held that would
// deadlock. An unknown name gives a null image.
QImage LoadBitmap(const QString& name)
{
    TBitmapFactory factory;
    {
        BitmapRegistry& r = Bitmaps();
        QMutexLocker lock(&r.mutex);
        factory = r.factories.value(name.toUpper());
    }
    return factory ? factory() : QImage();
}

bool BitmapRegistered(const QString& name)
{
    BitmapRegistry& r = Bitmaps();
    QMutexLocker lock(&r.mutex);
    return r.factories.contains(name.toUpper());
}

// Cuts the strip into equal parts from left to right. Width 50 with 3 glyphs gives three parts of
// 16 pixels, and the 2 left over on the right are dropped. A count below 1, or above the width in
// pixels, returns the strip whole.
QList<QImage> SplitGlyphs(const QImage& strip, int numGlyphs)
{
    if (strip.isNull())
        return {};
    if (numGlyphs < 1 || strip.width() < numGlyphs)
        return {strip};
    const int w = strip.width() / numGlyphs;
    QList<QImage> out;
    for (int i = 0; i < numGlyphs; ++i)
        out << strip.copy(i * w, 0, w, strip.height());
    return out;
}

// Returns a copy in which the pixels of the mask colour are fully transparent. With clNone or
// clDefault nothing is masked, but the result is still converted to ARGB32.
QImage MaskColor(const QImage& image, TColor mask)
{
    // ARGB32 stores each pixel as one unpremultiplied QRgb, which the row access below depends on.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    if (mask == clNone || mask == clDefault)
        return out;
    const QRgb key = ToRgb(mask) & 0x00FFFFFFu;
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // The key has no alpha, so alpha is checked separately: only fully opaque pixels are
            // masked, and translucent ones of the same colour stay.
            if ((row[x] & 0x00FFFFFFu) == key && qAlpha(row[x]) == 255)
                row[x] = 0;
        }
    }
    return out;
}

// Takes the bottom left pixel as the background colour. fromRgb ignores the pixel's alpha, so a
// glyph that is not null always yields a real colour, never clNone.
TColor GlyphMaskColor(const QImage& glyph)
{
    if (glyph.isNull())
        return clNone;
    return QColorToColor(QColor::fromRgb(glyph.pixel(0, glyph.height() - 1)));
}

// Fades to greys in the upper half of the range: black (0) becomes 128 and white (255) becomes 128
// + 127 = 255. Alpha is kept, so masked areas stay transparent.
QImage DisabledImage(const QImage& image)
{
    QImage img = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int g = 128 + qGray(row[x]) / 2;
            row[x] = qRgba(g, g, g, qAlpha(row[x]));
        }
    }
    return img;
}

// ---- TFont ----

TFont::TFont() = default;

// Called after the fields are stored, so a handler reading the font sees the new values.
void TFont::Changed()
{
    if (OnChange)
        OnChange();
}

// Like the other setters of TFont, returns early on an equal value, so OnChange fires only for a
// real change.
void TFont::SetName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    Changed();
}

void TFont::SetSize(int size)
{
    if (size == m_size)
        return;
    m_size = size;
    Changed();
}

void TFont::SetColor(TColor color)
{
    if (color == m_color)
        return;
    m_color = color;
    Changed();
}

void TFont::SetStyle(TFontStyles style)
{
    if (style == m_style)
        return;
    m_style = style;
    Changed();
}

// Copies the four attributes but not OnChange, which stays with its own font. Notifies once for
// the whole copy, even when nothing differs.
void TFont::Assign(const TFont& other)
{
    m_name = other.m_name;
    m_size = other.m_size;
    m_color = other.m_color;
    m_style = other.m_style;
    Changed();
}

// A size of zero or less leaves Qt's default point size. The colour has no place in a QFont;
// ApplyFont passes it on as the painter's pen.
QFont TFont::ToQFont() const
{
    QFont f(m_name);
    if (m_size > 0)
        f.setPointSize(m_size);
    f.setBold(m_style.Contains(fsBold));
    f.setItalic(m_style.Contains(fsItalic));
    f.setUnderline(m_style.Contains(fsUnderline));
    f.setStrikeOut(m_style.Contains(fsStrikeOut));
    return f;
}

// ---- TBitmap ----

void TBitmap::Changed()
{
    if (OnChange)
        OnChange();
}

void TBitmap::SetImage(const QImage& image)
{
    m_image = image;
    Changed();
}

void TBitmap::Assign(const TBitmap& other)
{
    m_image = other.m_image;
    m_transparent = other.m_transparent;
    m_transparentColor = other.m_transparentColor;
    Changed();
}

// Stores the result and notifies before checking it, so a missing resource leaves the bitmap empty
// when EResNotFound is thrown.
void TBitmap::LoadFromResourceName(const QString& name)
{
    const QImage image = LoadBitmap(name);
    m_image = image;
    Changed();
    if (image.isNull())
        throw EResNotFound(QStringLiteral("Resource %1 not found").arg(name));
}

// Loads into a local image first; if that fails, the exception leaves the current picture as it
// was and OnChange does not fire.
void TBitmap::LoadFromFile(const QString& fileName)
{
    QImage image;
    if (!image.load(MapWindowsPath(fileName)))
        throw EInvalidGraphic(QStringLiteral("Cannot load the picture %1").arg(fileName));
    SetImage(image);
}

void TBitmap::SetTransparent(bool transparent)
{
    m_transparent = transparent;
    Changed();
}

// clDefault means "take it from the picture": the colour is worked out again at each call and so
// follows a change of image. For an empty bitmap it comes out as clNone.
TColor TBitmap::TransparentColor() const
{
    return m_transparentColor == clDefault ? GlyphMaskColor(m_image) : m_transparentColor;
}

void TBitmap::SetTransparentColor(TColor color)
{
    m_transparentColor = color;
    Changed();
}

// The stored image is never altered by masking, so Transparent can be switched off again without
// loss.
QImage TBitmap::ToImage() const
{
    return m_transparent ? MaskColor(m_image, TransparentColor()) : m_image;
}

// ---- TCanvas ----

TCanvas::TCanvas(QPaintDevice* device)
    : m_ownPainter(std::make_unique<QPainter>(device)), m_painter(m_ownPainter.get())
{
}

// Draws through a painter that belongs to the caller; m_ownPainter stays empty, so the painter
// must outlive the canvas.
TCanvas::TCanvas(QPainter* painter) : m_painter(painter) {}

TCanvas::~TCanvas() = default;

void TCanvas::FillRect(const TRect& rect)
{
    if (m_brush.Style == bsClear)
        return;
    m_painter->fillRect(rect.ToQRect(), ColorToQColor(m_brush.Color));
}

// x2 and y2 are exclusive, as in Windows: (0, 0, 10, 10) covers pixels 0 to 9. An empty or
// reversed rectangle draws nothing. The fill comes first so that the outline lies on top.
void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    if (x2 <= x1 || y2 <= y1)
        return;
    if (m_brush.Style != bsClear)
        m_painter->fillRect(QRect(x1, y1, x2 - x1, y2 - y1), ColorToQColor(m_brush.Color));
    if (m_pen.Style == psClear || m_pen.Width < 1)
        return;
    const QColor penColor = ColorToQColor(m_pen.Color);
    // Limits the outline to half the shorter side, rounded up, so it cannot leave the rectangle.
    // With a width of 5 and a pen of 10, w is at most (5 + 1) / 2 = 3, and the two side bands meet
    // in the middle.
    const int w = std::min({m_pen.Width, (x2 - x1 + 1) / 2, (y2 - y1 + 1) / 2});
    if (m_pen.Style == psSolid) {
        // A solid outline lies inside the rectangle, pixel for pixel.
        m_painter->fillRect(QRect(x1, y1, x2 - x1, w), penColor);
        m_painter->fillRect(QRect(x1, y2 - w, x2 - x1, w), penColor);
        m_painter->fillRect(QRect(x1, y1, w, y2 - y1), penColor);
        m_painter->fillRect(QRect(x2 - w, y1, w, y2 - y1), penColor);
        return;
    }
    QPen pen(penColor);
    // Broken lines are always one pixel wide here, whatever m_pen.Width says.
    pen.setWidth(1);
    switch (m_pen.Style) {
        case psDash:
            pen.setStyle(Qt::DashLine);
            break;
        case psDot:
            pen.setStyle(Qt::DotLine);
            break;
        case TPenStyle::psDashDot:
            pen.setStyle(Qt::DashDotLine);
            break;
        default:
            pen.setStyle(Qt::DashDotDotLine);
            break;
    }
    m_painter->save();
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_painter->setPen(pen);
    m_painter->setBrush(Qt::NoBrush);
    // Qt's drawRect with a one-pixel pen covers one pixel more than the width and height given,
    // hence the - 1 on both.
    m_painter->drawRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
    m_painter->restore();
}

void TCanvas::MoveTo(int x, int y)
{
    m_penPos = QPoint(x, y);
}

// Draws from the current position and moves it to the end point, also when the pen is clear, so a
// chain of calls stays connected.
void TCanvas::LineTo(int x, int y)
{
    if (m_pen.Style != psClear) {
        QPen pen(ColorToQColor(m_pen.Color));
        pen.setWidth(m_pen.Width);
        m_painter->save();
        m_painter->setPen(pen);
        const QPoint to(x, y);
        // The end point is not painted: stop one pixel short along the line.
        const QPoint d = to - m_penPos;
        // The longer axis gives the number of pixels in the line. From (0, 0) to (4, 2) there are
        // 4 steps, and the last pixel painted is (4 * 3 / 4, 2 * 3 / 4) = (3, 1). Zero steps paint
        // nothing.
        const int steps = std::max(std::abs(d.x()), std::abs(d.y()));
        if (steps > 0) {
            const QPoint last(m_penPos.x() + d.x() * (steps - 1) / steps,
                              m_penPos.y() + d.y() * (steps - 1) / steps);
            m_painter->drawLine(m_penPos, last);
        }
        m_painter->restore();
    }
    m_penPos = QPoint(x, y);
}

// Sets the painter's font and pen and leaves them set. The line and outline methods choose their
// own pen, so text colour does not leak into them.
void TCanvas::ApplyFont()
{
    m_painter->setFont(m_font.ToQFont());
    m_painter->setPen(ColorToQColor(m_font.Color()));
}

// x and y are the top left corner of the text, while drawText wants the baseline; adding the
// ascent converts: y = 10 with an ascent of 12 draws at 22.
void TCanvas::TextOut(int x, int y, const QString& text)
{
    ApplyFont();
    const QFontMetrics fm(m_painter->font(), m_painter->device());
    if (m_brush.Style != bsClear)
        m_painter->fillRect(QRect(x, y, fm.horizontalAdvance(text), fm.height()),
                            ColorToQColor(m_brush.Color));
    m_painter->drawText(QPoint(x, y + fm.ascent()), text);
}

// The background fills the whole rectangle, not just the text area. x and y are canvas
// coordinates, not relative to rect.
void TCanvas::TextRect(const TRect& rect, int x, int y, const QString& text)
{
    ApplyFont();
    m_painter->save();
    // IntersectClip narrows a clip the caller has already set instead of replacing it; restore
    // brings the old one back.
    m_painter->setClipRect(rect.ToQRect(), Qt::IntersectClip);
    if (m_brush.Style != bsClear)
        m_painter->fillRect(rect.ToQRect(), ColorToQColor(m_brush.Color));
    const QFontMetrics fm(m_painter->font(), m_painter->device());
    m_painter->drawText(QPoint(x, y + fm.ascent()), text);
    m_painter->restore();
}

// Measures with the canvas font, not the painter's current one, so it is right before any text has
// been drawn. The device is passed for its resolution.
int TCanvas::TextWidth(const QString& text) const
{
    return QFontMetrics(m_font.ToQFont(), m_painter->device()).horizontalAdvance(text);
}

// The height of one line of the font, the same for every text, the empty one included.
int TCanvas::TextHeight(const QString& text) const
{
    (void)text;
    return QFontMetrics(m_font.ToQFont(), m_painter->device()).height();
}

void TCanvas::Draw(int x, int y, const QImage& image)
{
    if (!image.isNull())
        m_painter->drawImage(QPoint(x, y), image);
}

void TCanvas::StretchDraw(const TRect& rect, const QImage& image)
{
    if (!image.isNull())
        m_painter->drawImage(rect.ToQRect(), image);
}

// Cuts the part out first, so masking visits only the pixels that are drawn. The part is drawn
// unscaled.
void TCanvas::DrawTransparent(int x, int y, const QImage& image, const TRect& source, TColor transparent)
{
    if (image.isNull() || source.Width() <= 0 || source.Height() <= 0)
        return;
    const QImage part = image.copy(source.ToQRect());
    m_painter->drawImage(QPoint(x, y), MaskColor(part, transparent));
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int cornerWidth, int cornerHeight)
{
    if (x2 <= x1 || y2 <= y1)
        return;
    m_painter->save();
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    const bool outline = m_pen.Style != psClear && m_pen.Width > 0;
    if (outline) {
        QPen pen(ColorToQColor(m_pen.Color));
        pen.setWidth(std::max(1, m_pen.Width));
        pen.setJoinStyle(Qt::MiterJoin);
        m_painter->setPen(pen);
    } else {
        m_painter->setPen(Qt::NoPen);
    }
    m_painter->setBrush(m_brush.Style == bsClear ? QBrush(Qt::NoBrush)
                                                  : QBrush(ColorToQColor(m_brush.Color)));
    // The outline lies inside the rectangle: its last pixels are x2 - 1 and
    // y2 - 1, as the platform's rectangles have them.
    const QRect r(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
    // The corner sizes are full ellipse diameters, so they are halved, and then held to half the
    // rectangle: a corner width of 10 gives 5, but at most 3 when r is 6 wide. A radius of zero
    // falls back to square corners.
    const qreal rx = std::min<qreal>(cornerWidth / 2.0, r.width() / 2.0);
    const qreal ry = std::min<qreal>(cornerHeight / 2.0, r.height() / 2.0);
    if (rx <= 0 || ry <= 0)
        m_painter->drawRect(r);
    else
        m_painter->drawRoundedRect(r, rx, ry);
    m_painter->restore();
}

// Inverts every second pixel of the border, so drawing the same rectangle a second time restores
// what was there. That works only if one call touches each pixel once.
void TCanvas::DrawFocusRect(const TRect& rect)
{
    if (rect.Width() <= 0 || rect.Height() <= 0)
        return;
    m_painter->save();
    m_painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const QColor white(Qt::white);
    const auto dot = [&](int x, int y) {
        // Parity is taken from the canvas position, not from the start of an edge, so the dots
        // alternate evenly round the corners.
        if (((x + y) & 1) == 0)
            m_painter->fillRect(QRect(x, y, 1, 1), white);
    };
    for (int x = rect.Left; x < rect.Right; ++x) {
        dot(x, rect.Top);
        // In a rectangle one pixel high the top and bottom rows are the same; a second XOR would
        // wipe out the first.
        if (rect.Bottom - 1 > rect.Top)
            dot(x, rect.Bottom - 1);
    }
    // Leaves out the first and last row, whose corner pixels the loop above has already inverted.
    for (int y = rect.Top + 1; y < rect.Bottom - 1; ++y) {
        dot(rect.Left, y);
        if (rect.Right - 1 > rect.Left)
            dot(rect.Right - 1, y);
    }
    m_painter->restore();
}

// Only a QImage can be read back. Other devices and points outside the image give clNone, as does
// a fully transparent pixel.
TColor TCanvas::Pixels(int x, int y) const
{
    QPaintDevice* device = m_painter->device();
    const QImage* image = device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
    if (!image || !image->valid(x, y))
        return clNone;
    return QColorToColor(image->pixelColor(x, y));
}

void TCanvas::SetPixels(int x, int y, TColor color)
{
    m_painter->fillRect(QRect(x, y, 1, 1), ColorToQColor(color));
}

// ---- TImageList ----

TImageList::TImageList(TComponent* AOwner) : TComponent(AOwner) {}

TImageList::~TImageList() = default;

// Stored images all have the list's size, so a new width discards them; setting the same width
// keeps them. Values below 1 are refused, since AddMasked divides by the width.
void TImageList::SetWidth(int width)
{
    if (width < 1)
        throw EInvalidOperation(QStringLiteral("Invalid image size"));
    if (width != m_width)
        m_images.clear();
    m_width = width;
}

void TImageList::SetHeight(int height)
{
    if (height < 1)
        throw EInvalidOperation(QStringLiteral("Invalid image size"));
    if (height != m_height)
        m_images.clear();
    m_height = height;
}

int TImageList::Add(const QImage& strip)
{
    return AddMasked(strip, clNone);
}

// Cuts the strip into images of the list's width and returns the index of the first one added. The
// mask is applied to the whole strip before cutting.
int TImageList::AddMasked(const QImage& strip, TColor mask)
{
    if (strip.isNull())
        throw EInvalidOperation(QStringLiteral("Invalid image"));
    const QImage masked = MaskColor(strip, mask);
    const int first = Count();
    // With a width of 16, a strip of 50 pixels gives 3 images and drops the last 2 columns. One of
    // 10 pixels still gives 1 image, transparent on the right.
    const int n = std::max(1, masked.width() / m_width);
    for (int i = 0; i < n; ++i) {
        QImage one(m_width, m_height, QImage::Format_ARGB32);
        one.fill(Qt::transparent);
        QPainter p(&one);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // A strip taller than the list's height loses its lower rows; a shorter one leaves
        // transparent rows below.
        p.drawImage(QPoint(0, 0), masked.copy(i * m_width, 0, m_width, std::min(m_height, masked.height())));
        p.end();
        m_images << one;
    }
    return first;
}

// Reports an unknown or unreadable bitmap by returning false, where AddMasked would throw for a
// null image.
bool TImageList::ResourceLoad(const QString& name, TColor mask)
{
    const QImage strip = LoadBitmap(name);
    if (strip.isNull())
        return false;
    AddMasked(strip, mask);
    return true;
}

// Images after the deleted one move down by one, so indices held elsewhere for them must be
// adjusted.
void TImageList::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw EInvalidOperation(QStringLiteral("Image index out of range (%1)").arg(index));
    m_images.removeAt(index);
}

void TImageList::Clear()
{
    m_images.clear();
}

QImage TImageList::GetImage(int index) const
{
    if (index < 0 || index >= Count())
        throw EInvalidOperation(QStringLiteral("Image index out of range (%1)").arg(index));
    return m_images.at(index);
}

// The index check and its exception come from GetImage. QPixmap needs a running QGuiApplication,
// which GetImage does not.
QIcon TImageList::GetIcon(int index) const
{
    return QIcon(QPixmap::fromImage(GetImage(index)));
}
