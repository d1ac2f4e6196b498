#pragma once
// TCustomControl: a windowed control that paints itself. Its widget is a
// plain QWidget of our own; every paint event runs Paint with Canvas() set
// to a TCanvas over the event's painter (Canvas() is null outside Paint).
// The widget's input comes to virtual members in the platform's terms:
//
//   - MouseEnter / MouseLeave when the mouse comes over the control and
//     leaves it;
//   - MouseDown / MouseUp with the button, the shift state and the point
//     (they fire OnMouseDown / OnMouseUp), DblClick for a left double click;
//   - FocusIn / FocusOut when the widget gets and loses the keyboard focus,
//     followed by DoEnter / DoExit, which fire OnEnter / OnExit;
//   - KeyDown / KeyUp with the virtual-key code by reference: the default
//     fires OnKeyDown / OnKeyUp, and a key set to 0 counts as taken. A key
//     that is not taken goes on to the parent widgets and so to the form's
//     dialog keys (Forms.h);
//   - Resize after every change of size (also from SetBounds while hidden).
//
// Everything runs through SafeCall. TabStop on lets the keyboard reach the
// control (Tab and click); off, only a click or SetFocus does. Invalidate
// asks for a paint; Repaint paints at once.

#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/GridTypes.h"
#include "platform/ui/MouseEvents.h"

class TCustomControl : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
    Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)
public:
    explicit TCustomControl(TComponent* AOwner);
    ~TCustomControl() override;

    TFont* Font() const { return m_font.get(); }
    virtual void SetFont(const TFont& font);
    TColor Color() const { return m_color; }
    virtual void SetColor(TColor color);
    bool TabStop() const { return m_tabStop; }
    void SetTabStop(bool tabStop);
    int TabOrder() const { return m_tabOrder; }
    void SetTabOrder(int order) { m_tabOrder = order; }
    bool ParentFont() const { return m_parentFont; }
    void SetParentFont(bool value) { m_parentFont = value; }
    bool ShowHint() const { return m_showHint; }
    void SetShowHint(bool value) { m_showHint = value; }

    int ClientWidth() const { return Width(); }
    int ClientHeight() const { return Height(); }
    bool Focused() const;
    void SetFocus();
    void Invalidate();
    void Repaint();
    // The canvas of the paint under way; null outside Paint.
    TCanvas* Canvas() const { return m_canvas; }

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;

protected:
    virtual void Paint() {}
    virtual void MouseEnter() {}
    virtual void MouseLeave() {}
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void DblClick() {}
    virtual void FocusIn() {}
    virtual void FocusOut() {}
    virtual void DoEnter();
    virtual void DoExit();
    // Return true when the key was taken (it then goes no further).
    virtual bool KeyDown(TWordKey& key, TShiftState shift);
    virtual bool KeyUp(TWordKey& key, TShiftState shift);
    virtual void Resize() {}
    // Enter and Escape go to the form's dialog keys before KeyDown unless
    // the control wants them.
    virtual bool WantDialogKey(TWordKey key) const
    {
        (void)key;
        return false;
    }
    void SizeChanged() override;

private:
    friend class TCustomControlWidget;
    void paintNow(QPainter& painter);
    void sizeSeen();

    std::unique_ptr<TFont> m_font;
    TColor m_color = clBtnFace;
    bool m_tabStop = false;
    int m_tabOrder = -1;
    bool m_parentFont = true;
    bool m_showHint = false;
    TCanvas* m_canvas = nullptr;
    QSize m_lastSize;
};
