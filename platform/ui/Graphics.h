#pragma once
// Colours, fonts, pens, brushes, the canvas and named bitmaps.
//
// TColor is a 32-bit integer with red in the low byte, green in the next and
// blue in the third ($00BBGGRR). A value with the top byte $FF is a system
// colour: its low byte indexes the system colour table, which here is the
// fixed classic Windows scheme (clBtnFace is 212,208,200, clInfoBk
// 255,255,225 ...), never the Qt palette or style, so what a control paints
// does not change with the desktop. clNone paints nothing; clDefault leaves
// the widget's own colour.
//
// ColorToString gives a colour's name (clRed, clInfoBk ...) or "$" and eight
// hex digits; StringToColor reads a name (without case), a decimal number or
// "$" hex and raises EConvertError for anything else.
//
// Named bitmaps: every folder registers its pictures by name (drawn in code
// or a PNG from Qt resources); LoadBitmap finds them without case and gives
// a null image for an unknown name. Glyph strips hold NumGlyphs images side
// by side (normal, disabled ...); SplitGlyphs cuts them apart and
// MaskColor makes one colour transparent, as image lists and speed buttons do
// with their mask colour (clOlive, clPurple, magenta, or a glyph's bottom-left
// pixel).
//
// TCanvas paints through a QPainter with the platform's pen, brush and font:
// FillRect and Rectangle take rectangles whose Right and Bottom are
// exclusive; TextOut and TextRect place the text's top-left corner and fill
// behind it with the brush unless the brush is bsClear; TextRect clips to its
// rectangle.

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

#include "platform/core/Component.h"
#include "platform/core/Exceptions.h"

using TColor = qint32;

inline constexpr TColor clSystemColor = TColor(0xFF000000u);

inline constexpr TColor clScrollBar = clSystemColor | 0;
inline constexpr TColor clBackground = clSystemColor | 1;
inline constexpr TColor clActiveCaption = clSystemColor | 2;
inline constexpr TColor clInactiveCaption = clSystemColor | 3;
inline constexpr TColor clMenu = clSystemColor | 4;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowFrame = clSystemColor | 6;
inline constexpr TColor clMenuText = clSystemColor | 7;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clCaptionText = clSystemColor | 9;
inline constexpr TColor clActiveBorder = clSystemColor | 10;
inline constexpr TColor clInactiveBorder = clSystemColor | 11;
inline constexpr TColor clAppWorkSpace = clSystemColor | 12;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clGrayText = clSystemColor | 17;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clInactiveCaptionText = clSystemColor | 19;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;
inline constexpr TColor cl3DDkShadow = clSystemColor | 21;
inline constexpr TColor cl3DLight = clSystemColor | 22;
inline constexpr TColor clInfoText = clSystemColor | 23;
inline constexpr TColor clInfoBk = clSystemColor | 24;
inline constexpr TColor clHotLight = clSystemColor | 26;
inline constexpr TColor clGradientActiveCaption = clSystemColor | 27;
inline constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
inline constexpr TColor clMenuHighlight = clSystemColor | 29;
inline constexpr TColor clMenuBar = clSystemColor | 30;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clLtGray = clSilver;
inline constexpr TColor clDkGray = clGray;
inline constexpr TColor clMoneyGreen = 0xC0DCC0;
inline constexpr TColor clSkyBlue = 0xF0CAA6;
inline constexpr TColor clCream = 0xF0FBFF;
inline constexpr TColor clMedGray = 0xA4A0A0;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// $00BBGGRR from the three parts.
constexpr TColor RGB(int r, int g, int b)
{
    return TColor((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
// A system colour becomes its RGB value from the classic table; other values
// come back unchanged.
TColor ColorToRGB(TColor color);
// The QColor a colour paints: clNone is transparent, clDefault invalid (the
// widget's own colour applies).
QColor ColorToQColor(TColor color);
TColor QColorToColor(const QColor& color);

QString ColorToString(TColor color);
TColor StringToColor(const QString& text);
// False (and color untouched) for a text StringToColor refuses.
bool IdentToColor(const QString& ident, TColor& color);

// ---- named bitmaps ----

using TBitmapFactory = std::function<QImage()>;
// Registers (or replaces) a bitmap under name; the factory runs on every
// LoadBitmap, so each caller gets its own copy.
void RegisterBitmap(const QString& name, TBitmapFactory factory);
// A picture in Qt resources (":/folder/picture.png") under name.
void RegisterBitmapResource(const QString& name, const QString& resourcePath);
// The named bitmap, found without case; a null image when unknown.
QImage LoadBitmap(const QString& name);
bool BitmapRegistered(const QString& name);

// numGlyphs images of equal width side by side; a strip narrower than
// numGlyphs pixels, or numGlyphs below 1, gives the whole strip as one image.
QList<QImage> SplitGlyphs(const QImage& strip, int numGlyphs);
// A copy with every pixel of colour mask made transparent (ARGB32).
QImage MaskColor(const QImage& image, TColor mask);
// The colour a glyph is transparent by: its bottom-left pixel.
TColor GlyphMaskColor(const QImage& glyph);
// The greyed look of an image, transparency kept.
QImage DisabledImage(const QImage& image);

// ---- fonts, pens and brushes ----

enum class TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
inline constexpr TFontStyle fsBold = TFontStyle::fsBold;
inline constexpr TFontStyle fsItalic = TFontStyle::fsItalic;
inline constexpr TFontStyle fsUnderline = TFontStyle::fsUnderline;
inline constexpr TFontStyle fsStrikeOut = TFontStyle::fsStrikeOut;

class TFontStyles {
public:
    constexpr TFontStyles() = default;
    constexpr TFontStyles(TFontStyle s) : m_bits(int(s)) {}
    constexpr TFontStyles(std::initializer_list<TFontStyle> list)
    {
        for (TFontStyle s : list)
            m_bits |= int(s);
    }
    constexpr bool Contains(TFontStyle s) const { return (m_bits & int(s)) != 0; }
    constexpr void Include(TFontStyle s) { m_bits |= int(s); }
    constexpr void Exclude(TFontStyle s) { m_bits &= ~int(s); }
    constexpr bool operator==(const TFontStyles&) const = default;

private:
    int m_bits = 0;
};

// A font as the platform has it: name, size in points, colour and styles.
// OnChange runs after every change (the control that owns the font repaints).
class TFont {
public:
    TFont();
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;

    QString Name() const { return m_name; }
    void SetName(const QString& name);
    int Size() const { return m_size; }
    void SetSize(int size);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    TFontStyles Style() const { return m_style; }
    void SetStyle(TFontStyles style);
    void Assign(const TFont& other);

    QFont ToQFont() const;
    std::function<void()> OnChange;

private:
    void Changed();
    QString m_name = QStringLiteral("Tahoma");
    int m_size = 8;
    TColor m_color = clWindowText;
    TFontStyles m_style;
};

enum class TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
inline constexpr TPenStyle psSolid = TPenStyle::psSolid;
inline constexpr TPenStyle psDash = TPenStyle::psDash;
inline constexpr TPenStyle psDot = TPenStyle::psDot;
inline constexpr TPenStyle psClear = TPenStyle::psClear;

struct TPen {
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = psSolid;
};

enum class TBrushStyle { bsSolid, bsClear };
inline constexpr TBrushStyle bsSolid = TBrushStyle::bsSolid;
inline constexpr TBrushStyle bsClear = TBrushStyle::bsClear;

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

// Left and Top inclusive, Right and Bottom exclusive.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    static TRect FromQRect(const QRect& r)
    {
        return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    bool operator==(const TRect&) const = default;
};
inline TRect Rect(int left, int top, int right, int bottom)
{
    return {left, top, right, bottom};
}

// ---- bitmaps and pictures ----

// A bitmap: an image with an optional transparent colour (Transparent on,
// TransparentColor the bottom-left pixel unless set).
class TBitmap {
public:
    TBitmap() = default;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    bool Empty() const { return m_image.isNull(); }
    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    const QImage& Image() const { return m_image; }
    void SetImage(const QImage& image);
    void Assign(const TBitmap& other);
    // The named bitmap; an unknown name empties the bitmap and raises
    // EResNotFound.
    void LoadFromResourceName(const QString& name);
    void LoadFromFile(const QString& fileName);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool transparent);
    TColor TransparentColor() const;
    void SetTransparentColor(TColor color);
    // The image with its transparent colour cut out when Transparent is on.
    QImage ToImage() const;

    std::function<void()> OnChange;

private:
    void Changed();
    QImage m_image;
    bool m_transparent = false;
    TColor m_transparentColor = clDefault;
};

OSTRAK_EXCEPTION(EResNotFound, Exception);
OSTRAK_EXCEPTION(EInvalidGraphic, Exception);

// ---- the canvas ----

class TCanvas {
public:
    // Paints on device with a painter of its own.
    explicit TCanvas(QPaintDevice* device);
    // Paints through a painter that the caller began (a paint event's).
    explicit TCanvas(QPainter* painter);
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen& Pen() { return m_pen; }
    TBrush& Brush() { return m_brush; }
    TFont& Font() { return m_font; }
    QPainter* Painter() const { return m_painter; }

    void FillRect(const TRect& rect);
    // Outline with the pen, inside with the brush.
    void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const TRect& rect) { Rectangle(rect.Left, rect.Top, rect.Right, rect.Bottom); }
    void MoveTo(int x, int y);
    // A line from the pen position to (x, y), that last point left out.
    void LineTo(int x, int y);
    void TextOut(int x, int y, const QString& text);
    // Fills rect with the brush (unless bsClear) and draws text at (x, y)
    // clipped to rect.
    void TextRect(const TRect& rect, int x, int y, const QString& text);
    int TextWidth(const QString& text) const;
    int TextHeight(const QString& text) const;
    void Draw(int x, int y, const QImage& image);
    void Draw(int x, int y, const TBitmap& bitmap) { Draw(x, y, bitmap.ToImage()); }
    void StretchDraw(const TRect& rect, const QImage& image);
    // The part source of image drawn at (x, y), every pixel of colour
    // transparent left out.
    void DrawTransparent(int x, int y, const QImage& image, const TRect& source, TColor transparent);
    // A rectangle with rounded corners (ellipses cornerWidth by cornerHeight):
    // outline with the pen, inside with the brush, Right and Bottom exclusive.
    void RoundRect(int x1, int y1, int x2, int y2, int cornerWidth, int cornerHeight);
    // The dotted focus outline of rect: every other pixel of its border is
    // inverted, so drawing it twice takes it away again.
    void DrawFocusRect(const TRect& rect);
    // One pixel. Reading works on canvases over an image (or a widget's
    // backing image) and gives clNone where nothing can be read.
    TColor Pixels(int x, int y) const;
    void SetPixels(int x, int y, TColor color);

private:
    void ApplyFont();
    std::unique_ptr<QPainter> m_ownPainter;
    QPainter* m_painter;
    TPen m_pen;
    TBrush m_brush;
    TFont m_font;
    QPoint m_penPos;
};

// ---- image lists ----

// A list of images of one size. AddMasked splits a strip of Width-wide
// images and makes the mask colour transparent.
class TImageList : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
public:
    explicit TImageList(TComponent* AOwner = nullptr);
    ~TImageList() override;

    int Width() const { return m_width; }
    void SetWidth(int width);
    int Height() const { return m_height; }
    void SetHeight(int height);
    int Count() const { return int(m_images.size()); }

    // Adds every Width-wide image of the strip; returns the first index.
    int Add(const QImage& strip);
    int AddMasked(const QImage& strip, TColor mask);
    // The named bitmap, masked; false when the name is unknown.
    bool ResourceLoad(const QString& name, TColor mask);
    void Delete(int index);
    void Clear();
    // A copy of image index; raises EInvalidOperation out of range.
    QImage GetImage(int index) const;
    QIcon GetIcon(int index) const;

private:
    int m_width = 16;
    int m_height = 16;
    QList<QImage> m_images;
};
