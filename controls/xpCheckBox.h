#pragma once
// TxpCheckBox: a check box painted in the style of TxpButton: a 14-pixel
// box with a gradient fill (grey while pressed, orange while the mouse is
// over it, light otherwise), a green check mark, the caption beside the box
// (Alignment cbaRight puts the box left of the caption, cbaLeft right of
// it) over Color, and a focus rectangle around box and caption.
//
// Each click toggles Checked and then fires OnClick: a completed left click,
// a double click, Space released after it was pressed, and the caption's
// accelerator as a dialog character (only while enabled; it also takes the
// focus). Setting Checked from code repaints and fires nothing.

#include "controls/xpControl.h"

enum class TCheckBoxAlignment { cbaLeft, cbaRight };
using enum TCheckBoxAlignment;

class TxpCheckBox : public TxpControl {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(int Alignment READ AlignmentValue WRITE SetAlignmentValue)
public:
    explicit TxpCheckBox(TComponent* AOwner);
    ~TxpCheckBox() override;

    bool Checked() const { return FChecked; }
    void SetChecked(bool value);
    TCheckBoxAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TCheckBoxAlignment value);
    void SetColor(TColor color) override;

    void Click() override;
    bool DialogChar(QChar ch) override;

protected:
    void Paint() override;
    void DoEnter() override;
    void DoExit() override;
    bool KeyDown(TWordKey& key, TShiftState shift) override;
    bool KeyUp(TWordKey& key, TShiftState shift) override;

private:
    int AlignmentValue() const { return int(FAlignment); }
    void SetAlignmentValue(int value) { SetAlignment(TCheckBoxAlignment(value != 0)); }

    bool FChecked = false;
    TCheckBoxAlignment FAlignment = cbaRight;
};
