#pragma once
// TGraphicControl: the base of the controls that are not windowed (TLabel,
// TSpeedButton, TImage, TBevel). They still own a widget here, but they
// take no focus, hold no child controls and are never a TWinControl, so code
// that walks a control tree can tell the two kinds apart.

#include "platform/ui/Controls.h"

class TGraphicControl : public TControl {
    Q_OBJECT
public:
    explicit TGraphicControl(TComponent* AOwner) : TControl(AOwner) { NoFocus(); }

protected:
    TGraphicControl(TComponent* AOwner, QWidget* widget) : TControl(AOwner, widget) { NoFocus(); }

private:
    void NoFocus()
    {
        if (Widget())
            Widget()->setFocusPolicy(Qt::NoFocus);
    }
};
