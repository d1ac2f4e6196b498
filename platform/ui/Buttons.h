#pragma once
// TSpeedButton: a tool button with a glyph and a caption. Glyph is a strip
// of NumGlyphs images side by side (1 to 4: normal, disabled, pressed,
// down); the strip's bottom-left pixel is its transparent colour. The
// button shows the first image, and the second one while disabled (a greyed
// first image when the strip has only one). Flat buttons raise only under
// the mouse. Caption may carry an "&" accelerator. OnClick runs through
// SafeCall when the user clicks; Click() fires it from code.

#include <memory>

#include "platform/ui/GraphicControl.h"
#include "platform/ui/Graphics.h"

class QToolButton;

class TSpeedButton : public TGraphicControl {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE SetNumGlyphs)
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
public:
    explicit TSpeedButton(TComponent* AOwner);
    ~TSpeedButton() override;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    // The button's own bitmap: changing it shows the new glyph.
    TBitmap* Glyph() const { return m_glyph.get(); }
    void SetGlyph(const TBitmap& glyph) { m_glyph->Assign(glyph); }
    int NumGlyphs() const { return m_numGlyphs; }
    // 1 to 4; other values raise EInvalidOperation.
    void SetNumGlyphs(int numGlyphs);
    bool Flat() const;
    void SetFlat(bool flat);
    TFont* Font() const { return m_font.get(); }

    // The glyph's images, cut from the strip with its transparent colour
    // taken out: [0] normal, [1] disabled ...
    QList<QImage> GlyphImages() const { return m_images; }
    QToolButton* Button() const;

private:
    void UpdateGlyph();

    QString m_caption;
    std::unique_ptr<TBitmap> m_glyph;
    std::unique_ptr<TFont> m_font;
    int m_numGlyphs = 1;
    QList<QImage> m_images;
};
