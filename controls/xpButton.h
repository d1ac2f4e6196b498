#pragma once
// TxpButton: a push button that paints itself in the rounded, blue-bordered
// style with a light gradient face (XPGraphUtil.h), an orange frame while
// the mouse is over it, an optional glyph (magenta is its transparent
// colour), the caption's accelerator underlined and the dotted focus
// rectangle.
//
// Input rules the screens rely on:
//   - a left press makes it pressed (and focused); the release of a pressed
//     button clicks; a left double click clicks again;
//   - Enter or Space pressed makes it pressed; any key released while it is
//     pressed releases it and clicks;
//   - as a form's dialog keys, Enter clicks an enabled Default button and
//     Escape an enabled Cancel button; the caption's accelerator character
//     (Alt+letter, or the letter alone when the focused control does not
//     take it) clicks it;
//   - Click fires OnClick and then, with a ModalResult other than mrNone and
//     a form as owner, sets that form's ModalResult (which ends its modal
//     loop). Called from code while the button is pressed, it releases it.
// Caption's accelerator is the character after its first "&" (HotKey,
// upper-cased; a null character when none); the caption shows without that
// "&".

#include <memory>

#include "controls/xpControl.h"
#include "platform/ui/Dialogs.h"

class TxpButton : public TxpControl {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int NumGlyph READ NumGlyph WRITE SetNumGlyph)
    Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)
    Q_PROPERTY(bool Default READ Default WRITE SetDefault)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
public:
    explicit TxpButton(TComponent* AOwner);
    ~TxpButton() override;

    TBitmap* Glyph() const { return FGlyph.get(); }
    void SetGlyph(const TBitmap& value);
    qint16 NumGlyph() const { return FNumGlyph; }
    void SetNumGlyph(int value) { FNumGlyph = qint16(value); }
    bool Cancel() const { return FCancel; }
    void SetCancel(bool value) { FCancel = value; }
    bool Default() const { return FDefault; }
    void SetDefault(bool value) { FDefault = value; }
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult value) { FModalResult = value; }
    void SetFont(const TFont& font) override;

    void Click() override;
    bool DialogKey(int key) override;
    bool DialogChar(QChar ch) override;

protected:
    void Paint() override;
    bool KeyDown(TWordKey& key, TShiftState shift) override;
    bool KeyUp(TWordKey& key, TShiftState shift) override;

private:
    TModalResult FModalResult = mrNone;
    bool FCancel = false;
    bool FDefault = false;
    std::unique_ptr<TBitmap> FGlyph;
    qint16 FNumGlyph = 1;
};

// The character after the first "&" of a caption, upper-cased, or a null
// character; and the caption without that first "&".
QChar XPHotKeyOf(const QString& caption);
QString XPShownCaption(const QString& caption);
// Underlines the accelerator of caption drawn at (x, y) on canvas: a
// one-pixel line in the font colour under the character after the first
// "&", at y plus the text height plus extra.
void XPUnderlineHotKey(TCanvas* canvas, const QString& caption, int x, int y, int extra);
