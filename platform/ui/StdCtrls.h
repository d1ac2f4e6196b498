#pragma once
// TLabel: a text on a form. Caption may carry an accelerator ("&Nombre": the
// "&" is not shown, "&&" shows one "&"); with a FocusControl the accelerator
// moves the focus to that control. The label paints its own background in
// Color (through the classic colour table, whatever the style) unless
// ParentColor or Transparent is set, and its text in Font's colour.
// AutoSize (on by default) fits the label to its caption after every change.
//
// Events are plain handlers that can be read, replaced and cleared:
// OnClick (a left button released over the label), OnDblClick, OnMouseDown,
// OnMouseUp, OnMouseEnter and OnMouseLeave. Each runs through SafeCall.
// MouseDown/MouseUp/MouseEnter/MouseLeave fire them too, for code and tests.
//
// A FocusControl that goes away is forgotten.

#include <memory>

#include "platform/ui/GraphicControl.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/MouseEvents.h"

class QLabel;

class TLabel : public TGraphicControl {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(bool ParentColor READ ParentColor WRITE SetParentColor)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(TWinControl* FocusControl READ FocusControl WRITE SetFocusControl)
public:
    explicit TLabel(TComponent* AOwner);
    ~TLabel() override;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    TFont* Font() const { return m_font.get(); }
    TColor Color() const { return m_color; }
    // Also clears ParentColor.
    void SetColor(TColor color);
    bool ParentColor() const { return m_parentColor; }
    void SetParentColor(bool parentColor);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool transparent);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool autoSize);
    bool WordWrap() const;
    void SetWordWrap(bool wordWrap);
    // Horizontal placement of the text (the data layer's TAlignment is not
    // visible here).
    Qt::Alignment Alignment() const;
    void SetAlignment(Qt::Alignment alignment);
    TWinControl* FocusControl() const { return m_focusControl; }
    void SetFocusControl(TWinControl* control);

    // The text as shown, the accelerator taken out.
    QString DisplayText() const;
    QLabel* Label() const;

    void DblClick();
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    void MouseEnter();
    void MouseLeave();

    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void ShowCaption();
    void ApplyFont();
    void Fit();

    QString m_caption;
    std::unique_ptr<TFont> m_font;
    TColor m_color = clBtnFace;
    bool m_parentColor = true;
    bool m_transparent = false;
    bool m_autoSize = true;
    TWinControl* m_focusControl = nullptr;
};

// The caption without its accelerator mark: "&Nombre" -> "Nombre", "a&&b" -> "a&b".
QString StripAccelChars(const QString& caption);
// The accelerator character of a caption, upper-cased, or a null QChar.
QChar AccelChar(const QString& caption);
