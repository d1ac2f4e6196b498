/*
 * Draws a push button and turns keys, dialog keys and accelerators into clicks, and holds the
 * caption helpers that the check box and the base control also use. The key handlers set or clear
 * the inherited FDowned and repaint; Paint reads it with FActive, FFocused and Enabled to choose
 * the look. Key and dialog input ends in Click, which runs the inherited click before it hands the
 * modal result to the owning form.
 */
#include "controls/xpButton.h"

#include <QWidget>

#include "controls/XPGraphUtil.h"
#include "platform/ui/Forms.h"

// An "&" at the very end marks nothing and gives a null character. "Guardar &como" gives 'C', so
// callers must compare upper-cased input.
QChar XPHotKeyOf(const QString& caption)
{
    const int amp = caption.indexOf(QLatin1Char('&'));
    if (amp < 0 || amp + 1 >= caption.size())
        return QChar();
    return caption.at(amp + 1).toUpper();
}

// Removes just the first "&", even one at the end that marks no accelerator; a second one stays
// visible.
QString XPShownCaption(const QString& caption)
{
    QString shown = caption;
    const int amp = shown.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        shown.remove(amp, 1);
    return shown;
}

// Call it with the caption's font still on the canvas: the line is placed by measuring text and
// takes the font's colour. The canvas pen stays changed afterwards.
void XPUnderlineHotKey(TCanvas* canvas, const QString& caption, int x, int y, int extra)
{
    const int amp = caption.indexOf(QLatin1Char('&'));
    if (amp < 0 || amp + 1 >= caption.size())
        return;
    const QString before = caption.left(amp);
    const QString ch = caption.mid(amp + 1, 1);
    const int left = x + canvas->TextWidth(before);
    const int right = left + canvas->TextWidth(ch);
    const int lineY = y + canvas->TextHeight(ch) + extra;
    canvas->Pen().Color = canvas->Font().Color();
    canvas->Pen().Width = 1;
    canvas->Pen().Style = psSolid;
    canvas->MoveTo(left, lineY);
    canvas->LineTo(right, lineY);
}

TxpButton::TxpButton(TComponent* AOwner) : TxpControl(AOwner), FGlyph(std::make_unique<TBitmap>())
{
    FGlyph->OnChange = [this] { Invalidate(); };
    SetBounds(Left(), Top(), 75, 25);
    SetCaption(QStringLiteral("XP Button"));
    SetTabStop(true);
}

TxpButton::~TxpButton()
{
    // The handler captures this, so it is unhooked first; a change raised while the bitmap is
    // destroyed would otherwise reach a half-destroyed button.
    FGlyph->OnChange = nullptr;
}

void TxpButton::SetGlyph(const TBitmap& value)
{
    FGlyph->Assign(value);
}

void TxpButton::SetFont(const TFont& font)
{
    TCustomControl::SetFont(font);
}

void TxpButton::Paint()
{
    TCanvas* c = Canvas();
    const int W = Width();
    const int H = Height();
    const QString shown = XPShownCaption(FCaption);
    c->Font().Assign(*Font());
    const int tw = c->TextWidth(shown);
    const int th = c->TextHeight(shown);
    const bool hasGlyph = !FGlyph->Empty();
    // Width of one picture: the whole bitmap for NumGlyph 0 or 1, half of it for 2. Other values
    // leave it 0.
    int g = 0;
    if (FNumGlyph == 0 || FNumGlyph == 1)
        g = FGlyph->Width();
    else if (FNumGlyph == 2)
        g = FGlyph->Width() / 2;
    // Centres picture, 4-pixel gap and caption as one group. With W 75, g 16 and a text width of
    // 30, x0 is (75 - 50) / 2 = 12 and the caption starts at 12 + 16 + 4 = 32.
    const int x0 = (W - (tw + g + 4)) / 2;
    const int pressedShift = FDowned ? 1 : 0;
    int textX = 0;
    int textY = 0;

    // The order matters: the gradient covers the face, so the caption and the focus rectangle must
    // come after it.
    if (Enabled()) {
        c->Pen().Width = 1;
        c->Pen().Style = psSolid;
        c->Brush().Style = bsSolid;
        c->Brush().Color = RGB(214, 211, 211);
        c->Pen().Color = RGB(214, 211, 211);
        c->RoundRect(0, 0, W, H, 3, 3);
        c->Brush().Style = bsClear;
        c->Pen().Color = RGB(0, 60, 116);
        c->RoundRect(1, 1, W - 1, H - 1, 5, 5);

        // The reversed gradient also needs the mouse over the button; a key press with the mouse
        // elsewhere keeps the normal face.
        if (FDowned && FActive)
            GradientFillRect(c, Rect(4, 4, W - 4, H - 4), RGB(253, 253, 253), RGB(205, 204, 223),
                             fdBottomToTop, quint8(ClientHeight() / 2));
        else
            GradientFillRect(c, Rect(4, 4, W - 4, H - 4), RGB(253, 253, 253), RGB(205, 204, 223),
                             fdTopToBottom, quint8(ClientHeight() / 3));

        c->Pen().Color = RGB(206, 231, 255);
        c->MoveTo(3, 2);
        c->LineTo(W - 3, 2);
        c->Pen().Color = RGB(105, 130, 238);
        c->MoveTo(3, H - 3);
        c->LineTo(W - 3, H - 3);
        c->Pen().Color = RGB(188, 212, 246);
        c->Brush().Style = bsClear;
        c->Rectangle(2, 3, W - 2, H - 3);
        c->Pen().Color = clWhite;
        c->MoveTo(3, 4);
        c->LineTo(3, H - 4);
        c->MoveTo(W - 4, 4);
        c->LineTo(W - 4, H - 4);
        c->MoveTo(3, H - 1);
        c->LineTo(W - 3, H - 1);
        c->MoveTo(W - 1, H - 4);
        c->LineTo(W - 1, 2);

        if (FActive) {
            c->Brush().Style = bsClear;
            c->Pen().Color = RGB(248, 179, 48);
            c->Pen().Width = 1;
            c->RoundRect(3, 3, W - 3, H - 3, 2, 2);
        }

        c->Brush().Style = bsClear;
        if (!hasGlyph) {
            textX = (W - tw) / 2 + pressedShift;
            textY = (H - th) / 2 + pressedShift;
            c->TextRect(Rect(4, 4, W - 4, H - 4), textX, textY, shown);
        } else {
            const int top = (H - FGlyph->Height()) / 2;
            // The enabled button shows the first picture; with NumGlyph 2 the second is kept for
            // the disabled look.
            c->DrawTransparent(x0, top, FGlyph->Image(), Rect(0, 0, g, FGlyph->Height()), TColor(0xFF00FF));
            textX = x0 + g + 4;
            textY = (H - th) / 2;
            c->TextOut(textX, textY, shown);
        }
        if (FCaption.contains(QLatin1Char('&')))
            XPUnderlineHotKey(c, FCaption, textX, textY, pressedShift);

        if (FFocused) {
            c->Brush().Style = bsSolid;
            c->Pen().Color = clWhite;
            c->Pen().Width = 2;
            c->DrawFocusRect(Rect(4, 4, W - 4, H - 4));
        }
        return;
    }

    c->Pen().Width = 1;
    c->Pen().Style = psSolid;
    c->Brush().Style = bsSolid;
    c->Brush().Color = RGB(241, 241, 237);
    c->Pen().Color = RGB(214, 211, 211);
    c->RoundRect(0, 0, W, H, 3, 3);
    c->SetPixels(0, 0, clBtnFace);
    c->SetPixels(W - 1, 0, clBtnFace);
    c->SetPixels(0, H - 1, clBtnFace);
    c->SetPixels(W - 1, H - 1, clBtnFace);
    c->Brush().Style = bsClear;
    c->Pen().Color = RGB(196, 195, 191);
    c->RoundRect(1, 1, W - 1, H - 1, 5, 5);
    // Set before the caption is drawn; XPUnderlineHotKey copies the font colour, so the underline
    // turns grey too.
    c->Font().SetColor(RGB(161, 161, 146));

    if (!FGlyph->Empty()) {
        // With NumGlyph 2 a 32-pixel bitmap gives g 16 and a source from x 16 to 32. NumGlyph 0
        // makes the source zero wide, and the test below then skips the drawing.
        const int left = FNumGlyph == 2 ? g : 0;
        const TRect source = Rect(left, 0, g * FNumGlyph, 16);
        if (source.Width() > 0 && source.Height() > 0) {
            const QImage part = MaskColor(FGlyph->Image().copy(source.ToQRect()), TColor(0xFF00FF));
            c->StretchDraw(Rect(5, 4, 21, 20), part);
        }
    }
    textX = x0 + g + 4;
    textY = (H - th) / 2;
    c->Brush().Style = bsClear;
    c->TextOut(textX, textY, shown);
    if (FCaption.contains(QLatin1Char('&')))
        XPUnderlineHotKey(c, FCaption, textX, textY, pressedShift);
}

bool TxpButton::KeyDown(TWordKey& key, TShiftState shift)
{
    bool taken = false;
    // The FDowned test ignores the repeats of a held key.
    if ((key == VK_RETURN || key == VK_SPACE) && !FDowned) {
        FDowned = true;
        Repaint();
        taken = true;
    }
    // The inherited handler stands first so that it runs even when the key was taken here.
    return TCustomControl::KeyDown(key, shift) || taken;
}

bool TxpButton::KeyUp(TWordKey& key, TShiftState shift)
{
    bool taken = false;
    if (FDowned) {
        // Cleared and repainted before Click, so the button already looks released while the click
        // handler runs.
        FDowned = false;
        Repaint();
        Click();
        taken = true;
    }
    return TCustomControl::KeyUp(key, shift) || taken;
}

bool TxpButton::DialogKey(int key)
{
    if (Enabled() && ((FCancel && key == VK_ESCAPE) || (FDefault && key == VK_RETURN))) {
        Click();
        return true;
    }
    return false;
}

bool TxpButton::DialogChar(QChar ch)
{
    // The null test keeps a caption without accelerator from matching a null character.
    if (FHotKey.isNull() || ch.toUpper() != FHotKey)
        return false;
    Click();
    return true;
}

void TxpButton::Click()
{
    // A release that arrives later finds FDowned false and so does not click a second time.
    if (FDowned) {
        FDowned = false;
        Invalidate();
    }
    TCustomControl::Click();
    // Read after the inherited click, so a handler can still change ModalResult, or set it to
    // mrNone to keep the form open. An owner that is not a TForm is passed over.
    if (FModalResult != mrNone) {
        if (auto* form = qobject_cast<TForm*>(Owner()))
            form->SetModalResult(FModalResult);
    }
}
