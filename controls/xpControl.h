#pragma once
// TxpControl: what the painted button and check box share: a caption with
// its accelerator (the character after the first "&", upper-cased; a null
// character when none), and the hot, pressed and focused states their
// painting follows. The mouse over the control makes it hot; a left press
// makes it pressed (and focused); the release of a pressed control clicks;
// a double click clicks again. Every change of state repaints at once.

#include "platform/ui/CustomControl.h"

class TxpControl : public TCustomControl {
public:
    explicit TxpControl(TComponent* AOwner) : TCustomControl(AOwner) {}

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    QChar HotKey() const { return FHotKey; }

    bool Hot() const { return FActive; }
    bool Pressed() const { return FDowned; }

protected:
    void MouseEnter() override;
    void MouseLeave() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void DblClick() override;
    void FocusIn() override;
    void FocusOut() override;

    QString FCaption;
    QChar FHotKey;
    bool FActive = false;
    bool FDowned = false;
    bool FFocused = false;
};
