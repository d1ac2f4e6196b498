#pragma once
// Visual controls. A TControl is a component that owns one QWidget and
// deletes it when it goes away (a widget Qt deleted first is noticed, never
// touched). Owner and Parent are separate: the Owner frees the control, the
// Parent (a TWinControl) holds it on screen, and the control's widget is a Qt
// child of the Parent's widget. A control without parent keeps its widget
// hidden (it would otherwise be a window of its own); Visible is the control's
// own flag, so a visible control shows as soon as its parent does.
//
// A TWinControl keeps its child controls in the order they were parented and,
// when it is destroyed, frees them first, whoever owns them.
//
// Controls need a GUI application object: constructing one without a
// QApplication raises EInvalidOperation.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/core/Component.h"

class TWinControl;

// Mouse cursors by the platform's numbers (crHandPoint is -21 ...).
using TCursor = int;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crNone = -1;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSizeNESW = -6;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeNWSE = -8;
inline constexpr TCursor crSizeWE = -9;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crDrag = -12;
inline constexpr TCursor crNo = -18;
inline constexpr TCursor crHSplit = -14;
inline constexpr TCursor crVSplit = -15;
inline constexpr TCursor crAppStart = -19;
inline constexpr TCursor crHelp = -20;
inline constexpr TCursor crHandPoint = -21;
inline constexpr TCursor crSizeAll = -22;

class TControl : public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(int Cursor READ Cursor WRITE SetCursor)
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    // The widget property naming the control that owns the widget
    // (Screen->ActiveControl() finds controls through it).
    static constexpr const char* kWidgetOwnerProperty = "ostrakControl";

    // The control's widget; null only once Qt has deleted it.
    QWidget* Widget() const { return m_widget; }

    TWinControl* Parent() const { return m_parent; }
    virtual void SetParent(TWinControl* parent);

    virtual bool Visible() const { return m_visible; }
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    bool Enabled() const;
    void SetEnabled(bool enabled);
    int Left() const;
    void SetLeft(int v);
    int Top() const;
    void SetTop(int v);
    int Width() const;
    void SetWidth(int v);
    int Height() const;
    void SetHeight(int v);
    void SetBounds(int left, int top, int width, int height);
    QString Hint() const;
    void SetHint(const QString& hint);
    // The cursor over the control; crDefault leaves the widget's own.
    TCursor Cursor() const { return m_cursor; }
    void SetCursor(TCursor cursor);

    // Fires OnClick; controls call it from their own Qt signals through
    // SafeCall, code may call it directly.
    virtual void Click();
    TNotifyEvent OnClick;

    // Dialog keys. The form offers Enter (13) and Escape (27) that the
    // focused control did not take to each of its controls in turn, and a
    // dialog character (Alt with a letter or digit, or a plain character
    // the focused control did not take) likewise; the first control that
    // answers true has handled it. Controls answer only for themselves.
    virtual bool DialogKey(int key)
    {
        (void)key;
        return false;
    }
    virtual bool DialogChar(QChar ch)
    {
        (void)ch;
        return false;
    }

protected:
    // For controls that bring their own widget; the control takes it over.
    TControl(TComponent* AOwner, QWidget* widget);
    // Applies the Visible flag to the widget.
    virtual void UpdateVisibility();
    // Runs after SetBounds changed the control's width or height (also while
    // the widget is hidden, when Qt would only report it once shown).
    virtual void SizeChanged() {}

private:
    friend class TWinControl;
    QPointer<QWidget> m_widget;
    TWinControl* m_parent = nullptr;
    bool m_visible = true;
    TCursor m_cursor = crDefault;
};

class TWinControl : public TControl {
    Q_OBJECT
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    int ControlCount() const { return int(m_controls.size()); }
    TControl* Controls(int index) const;
    // True when control is this one or lies (at any depth) inside it.
    bool ContainsControl(const TControl* control) const;

protected:
    TWinControl(TComponent* AOwner, QWidget* widget);

private:
    friend class TControl;
    QList<TControl*> m_controls;
};

// The accelerator of a caption: the character after the first single "&"
// ("&&" is a literal ampersand), upper-cased; a null character when none.
QChar AccelOf(const QString& caption);
// The caption as shown: the first accelerator "&" taken out and "&&" made "&".
QString StripAccel(const QString& caption);
// True when ch (any case) is the accelerator of caption.
bool IsAccel(QChar ch, const QString& caption);

// The form a control sits on (the control itself when it is a form), or null.
class TForm;
TForm* GetParentForm(TControl* control);
