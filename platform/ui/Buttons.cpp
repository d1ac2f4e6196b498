/*
 * Wraps a QToolButton as a speed button whose icon is cut from a strip of glyphs. Changes to the
 * glyph, the caption or the number of glyphs all end in UpdateGlyph, which rebuilds the images,
 * the icon and the text style together. The methods allow for Button() returning null.
 */
#include "platform/ui/Buttons.h"

#include <QPixmap>
#include <QToolButton>

#include "platform/ui/Forms.h"

TSpeedButton::TSpeedButton(TComponent* AOwner)
    : TGraphicControl(AOwner, new QToolButton),
      m_glyph(std::make_unique<TBitmap>()),
      m_font(std::make_unique<TFont>())
{
    QToolButton* b = Button();
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setFocusPolicy(Qt::NoFocus);
    SetBounds(0, 0, 23, 22);
    // Qt does not support exceptions leaving a slot, so Click runs inside SafeCall.
    connect(b, &QToolButton::clicked, this, [this] { SafeCall([this] { Click(); }, this); });
    m_glyph->OnChange = [this] { UpdateGlyph(); };
    m_font->OnChange = [this] {
        if (Button())
            Button()->setFont(m_font->ToQFont());
    };
}

TSpeedButton::~TSpeedButton()
{
    // The callbacks capture this; clearing them keeps a late change from reaching a half-destroyed
    // button.
    m_glyph->OnChange = nullptr;
    m_font->OnChange = nullptr;
}

QToolButton* TSpeedButton::Button() const
{
    return static_cast<QToolButton*>(Widget());
}

void TSpeedButton::SetCaption(const QString& caption)
{
    m_caption = caption;
    if (QToolButton* b = Button()) {
        b->setText(caption);
        UpdateGlyph();
    }
}

void TSpeedButton::SetNumGlyphs(int numGlyphs)
{
    if (numGlyphs < 1 || numGlyphs > 4)
        throw EInvalidOperation(QStringLiteral("NumGlyphs must be between 1 and 4, not %1").arg(numGlyphs));
    m_numGlyphs = numGlyphs;
    UpdateGlyph();
}

bool TSpeedButton::Flat() const
{
    return Button() && Button()->autoRaise();
}

void TSpeedButton::SetFlat(bool flat)
{
    if (Button())
        Button()->setAutoRaise(flat);
}

void TSpeedButton::UpdateGlyph()
{
    m_images.clear();
    const QImage strip = m_glyph->Image();
    if (!strip.isNull()) {
        // Read once from the whole strip, so each part is masked with the same colour.
        const TColor mask = m_glyph->TransparentColor();
        for (const QImage& part : SplitGlyphs(strip, m_numGlyphs))
            m_images << MaskColor(part, mask);
    }
    QToolButton* b = Button();
    if (!b)
        return;
    QIcon icon;
    if (!m_images.isEmpty()) {
        icon.addPixmap(QPixmap::fromImage(m_images.at(0)), QIcon::Normal);
        // The strip's second image is the disabled look; with only one, it is made from the first.
        // A third or fourth stays in m_images and does not enter the icon.
        icon.addPixmap(
            QPixmap::fromImage(m_images.size() > 1 ? m_images.at(1) : DisabledImage(m_images.at(0))),
            QIcon::Disabled);
        b->setIconSize(m_images.at(0).size());
    }
    b->setIcon(icon);
    const bool hasText = !m_caption.isEmpty();
    b->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly
                          : hasText     ? Qt::ToolButtonTextBesideIcon
                                        : Qt::ToolButtonIconOnly);
}
