#pragma once
// Mouse events as the platform's controls hand them out, and the widget
// template that turns a Qt widget's mouse, hover and paint events into calls
// of the owning control. The control sets the hooks; each runs through
// SafeCall, so what a handler raises goes to the application's handler.

#include <QEnterEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <functional>

#include "platform/core/Component.h"

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
inline constexpr TMouseButton mbLeft = TMouseButton::mbLeft;
inline constexpr TMouseButton mbRight = TMouseButton::mbRight;
inline constexpr TMouseButton mbMiddle = TMouseButton::mbMiddle;

enum class TShiftStateItem {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64
};
inline constexpr TShiftStateItem ssShift = TShiftStateItem::ssShift;
inline constexpr TShiftStateItem ssAlt = TShiftStateItem::ssAlt;
inline constexpr TShiftStateItem ssCtrl = TShiftStateItem::ssCtrl;
inline constexpr TShiftStateItem ssLeft = TShiftStateItem::ssLeft;
inline constexpr TShiftStateItem ssRight = TShiftStateItem::ssRight;
inline constexpr TShiftStateItem ssMiddle = TShiftStateItem::ssMiddle;
inline constexpr TShiftStateItem ssDouble = TShiftStateItem::ssDouble;

class TShiftState {
public:
    constexpr TShiftState() = default;
    constexpr TShiftState(TShiftStateItem item) : m_bits(int(item)) {}
    constexpr bool Contains(TShiftStateItem item) const { return (m_bits & int(item)) != 0; }
    constexpr void Include(TShiftStateItem item) { m_bits |= int(item); }
    constexpr bool operator==(const TShiftState&) const = default;

private:
    int m_bits = 0;
};

using TMouseEvent =
    std::function<void(TComponent* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;

TShiftState ShiftStateOf(const QMouseEvent* event);
TMouseButton MouseButtonOf(const QMouseEvent* event);

// A Qt widget whose events call the hooks a control sets.
template <class Base>
class TEventWidget : public Base {
public:
    using Base::Base;

    std::function<void(QMouseEvent*)> OnPress;
    std::function<void(QMouseEvent*)> OnRelease;
    std::function<void(QMouseEvent*)> OnDoubleClick;
    std::function<void()> OnEnter;
    std::function<void()> OnLeave;
    // Paints under what the widget paints itself.
    std::function<void(QPainter&)> OnPaintBackground;
    // Answers a tooltip request; true when it showed one.
    std::function<bool(QHelpEvent*)> OnToolTip;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ToolTip && OnToolTip && OnToolTip(static_cast<QHelpEvent*>(e)))
            return true;
        return Base::event(e);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        Base::mousePressEvent(e);
        if (OnPress)
            OnPress(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        Base::mouseReleaseEvent(e);
        if (OnRelease)
            OnRelease(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        Base::mouseDoubleClickEvent(e);
        if (OnDoubleClick)
            OnDoubleClick(e);
    }
    void enterEvent(QEnterEvent* e) override
    {
        Base::enterEvent(e);
        if (OnEnter)
            OnEnter();
    }
    void leaveEvent(QEvent* e) override
    {
        Base::leaveEvent(e);
        if (OnLeave)
            OnLeave();
    }
    void paintEvent(QPaintEvent* e) override
    {
        if (OnPaintBackground) {
            QPainter p(this);
            OnPaintBackground(p);
        }
        Base::paintEvent(e);
    }
};
