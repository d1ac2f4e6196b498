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

#include "platform/ui/CustomControl.h"

enum class TCheckBoxAlignment { cbaLeft, cbaRight };
using enum TCheckBoxAlignment;

class TxpCheckBox : public TCustomControl {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(int Alignment READ AlignmentValue WRITE SetAlignmentValue)
public:
    explicit TxpCheckBox(TComponent* AOwner);
    ~TxpCheckBox() override;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    QChar HotKey() const { return FHotKey; }
    bool Checked() const { return FChecked; }
    void SetChecked(bool value);
    TCheckBoxAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TCheckBoxAlignment value);
    void SetColor(TColor color) override;

    bool Hot() const { return FActive; }
    bool Pressed() const { return FDowned; }

    void Click() override;
    bool DialogChar(QChar ch) override;

protected:
    void Paint() override;
    void MouseEnter() override;
    void MouseLeave() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void DblClick() override;
    void FocusIn() override;
    void FocusOut() override;
    void DoEnter() override;
    void DoExit() override;
    bool KeyDown(TWordKey& key, TShiftState shift) override;
    bool KeyUp(TWordKey& key, TShiftState shift) override;

private:
    int AlignmentValue() const { return int(FAlignment); }
    void SetAlignmentValue(int value) { SetAlignment(TCheckBoxAlignment(value != 0)); }

    QString FCaption;
    bool FActive = false;
    bool FChecked = false;
    bool FDowned = false;
    bool FFocused = false;
    QChar FHotKey;
    TCheckBoxAlignment FAlignment = cbaRight;
};
