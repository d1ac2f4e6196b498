#pragma once
// TTimer: a component that fires OnTimer every Interval milliseconds while
// Enabled, over a QTimer it owns. Changing Interval restarts the count; an
// Interval of 0 or Enabled false stops it. OnTimer runs through SafeCall, so
// what it raises goes to Application's exception handler and the timer keeps
// running. Ticks arrive only while an event loop runs (the application's, a
// local QEventLoop, or ProcessMessages); without a Qt application object the
// timer cannot start and stays idle until a property change after one exists.

#include <QTimer>

#include "platform/core/Component.h"

class TTimer : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Interval READ Interval WRITE SetInterval)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
public:
    explicit TTimer(TComponent* AOwner = nullptr);
    ~TTimer() override;

    int Interval() const { return m_interval; }
    void SetInterval(int interval);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    // True while the underlying timer counts.
    bool Active() const { return m_timer.isActive(); }

    TNotifyEvent OnTimer;

protected:
    // Fires OnTimer.
    virtual void Timer();

private:
    void updateTimer();

    QTimer m_timer;
    int m_interval = 1000;
    bool m_enabled = true;
};
