/*
 * Draws a check box with its caption and toggles it on clicks. Mouse handling and the pressed, hot
 * and focused flags come from the base control; this code adds the Space key and the accelerator,
 * and both end in Click. Click flips FChecked itself instead of calling SetChecked, so setting the
 * state from code stays separate from a user's click. Paint works everything out again from the
 * flags, the alignment and the current size.
 */
#include "controls/xpCheckBox.h"

#include "controls/XPGraphUtil.h"
#include "controls/xpButton.h"

TxpCheckBox::TxpCheckBox(TComponent* AOwner) : TxpControl(AOwner)
{
    SetBounds(Left(), Top(), 97, 17);
    SetCaption(QStringLiteral("XP Checkbox"));
    SetTabStop(true);
    TCustomControl::SetColor(clBtnFace);
}

TxpCheckBox::~TxpCheckBox() = default;

void TxpCheckBox::SetChecked(bool value)
{
    if (value == FChecked)
        return;
    FChecked = value;
    Invalidate();
}

void TxpCheckBox::SetAlignment(TCheckBoxAlignment value)
{
    if (value == FAlignment)
        return;
    FAlignment = value;
    Invalidate();
}

void TxpCheckBox::SetColor(TColor color)
{
    if (color == Color())
        return;
    TCustomControl::SetColor(color);
}

void TxpCheckBox::Paint()
{
    TCanvas* c = Canvas();
    const int W = Width();
    const int H = Height();
    const int mid = ClientHeight() / 2;
    c->Brush().Style = bsSolid;
    c->Brush().Color = Color();
    c->Pen().Style = psClear;
    c->FillRect(Rect(0, 0, W, H));

    // A 14-pixel square centred on the client height. At the default 97 by 17, with a client
    // height of 17, mid is 8 and the box is (1, 1, 15, 15), or (82, 1, 96, 15) for cbaLeft.
    const TRect box =
        FAlignment == cbaRight ? Rect(1, mid - 7, 15, mid + 7) : Rect(W - 15, mid - 7, W - 1, mid + 7);
    if (Enabled()) {
        if (FDowned) {
            GradientFillRect(c, box, RGB(176, 176, 167), RGB(241, 239, 223), fdTopToBottom, 10);
        } else if (FActive) {
            // The orange fills the whole box and the background colour then covers its inside,
            // which leaves a 2-pixel orange band.
            GradientFillRect(c, box, RGB(255, 240, 207), RGB(248, 179, 48), fdTopToBottom, 10);
            c->Brush().Style = bsSolid;
            c->Brush().Color = Color();
            c->FillRect(Rect(box.Left + 2, box.Top + 2, box.Right - 2, box.Bottom - 2));
        } else {
            GradientFillRect(c, box, RGB(220, 220, 215), RGB(255, 255, 255), fdTopToBottom, 10);
        }
    }
    c->Pen().Style = psSolid;
    c->Pen().Width = 1;
    // The clear brush keeps the gradient under the border; a disabled box got no gradient, so the
    // solid brush fills it white.
    if (Enabled()) {
        c->Pen().Color = RGB(28, 81, 128);
        c->Brush().Style = bsClear;
    } else {
        c->Pen().Color = clGray;
        c->Brush().Style = bsSolid;
        c->Brush().Color = clWhite;
    }
    c->Rectangle(box);

    if (FChecked) {
        c->Pen().Style = psSolid;
        c->Pen().Width = 3;
        c->Pen().Color = Enabled() ? RGB(0, 160, 0) : clSilver;
        // In a box at (1, 1, 15, 15) the mark runs from (4, 7) down to (6, 10) and up to (10, 5).
        c->MoveTo(box.Left + 3, box.Top + 6);
        c->LineTo(box.Left + 5, box.Bottom - 5);
        c->LineTo(box.Right - 5, box.Top + 4);
    }

    const QString shown = XPShownCaption(FCaption);
    c->Font().Assign(*Font());
    if (!Enabled())
        c->Font().SetColor(clGray);
    c->Brush().Style = bsSolid;
    c->Brush().Color = Color();
    const int tw = c->TextWidth(shown);
    const int th = c->TextHeight(shown);
    const int textY = (H - th) / 2;
    const int textX = FAlignment == cbaRight ? 20 : 2;
    // Keeps 20 pixels free on the side of the box, so a long caption is cut instead of running
    // over it.
    const TRect clip = FAlignment == cbaRight ? Rect(20, 2, W - 2, H) : Rect(2, 2, W - 20, H);
    c->TextRect(clip, textX, textY, shown);
    if (FCaption.contains(QLatin1Char('&'))) {
        // The line sits at the text height plus 2 from the top of the box.
        XPUnderlineHotKey(c, FCaption, textX, 0, 2);
    }

    if (Enabled() && FFocused) {
        // Follows the text width, not the control's: for cbaRight the caption starts at 20 and the
        // frame runs from 17 to 5 pixels past its end.
        const TRect focus = FAlignment == cbaRight ? Rect(17, 1, tw + 25, H - 1) : Rect(1, 1, tw + 8, H - 1);
        c->DrawFocusRect(focus);
    }
}

// Runs the handler alone, without the inherited DoEnter; the focus look depends on FFocused, which
// FocusIn sets.
void TxpCheckBox::DoEnter()
{
    if (OnEnter)
        OnEnter(this);
}

void TxpCheckBox::DoExit()
{
    if (OnExit)
        OnExit(this);
}

bool TxpCheckBox::KeyDown(TWordKey& key, TShiftState shift)
{
    bool taken = false;
    if (key == VK_SPACE && !FDowned) {
        FDowned = true;
        Repaint();
        taken = true;
    }
    return TCustomControl::KeyDown(key, shift) || taken;
}

bool TxpCheckBox::KeyUp(TWordKey& key, TShiftState shift)
{
    // Releasing any key completes the press, and the inherited KeyUp is then not called.
    if (FDowned) {
        FDowned = false;
        Repaint();
        Click();
        return true;
    }
    return TCustomControl::KeyUp(key, shift);
}

bool TxpCheckBox::DialogChar(QChar ch)
{
    if (FHotKey.isNull() || ch.toUpper() != FHotKey || !Enabled())
        return false;
    if (!Focused())
        SetFocus();
    Click();
    return true;
}

void TxpCheckBox::Click()
{
    // Toggled before the inherited click, so a handler already reads the new state.
    FChecked = !FChecked;
    Invalidate();
    TCustomControl::Click();
}
