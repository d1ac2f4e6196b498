#include "platform/ui/ExtCtrls.h"

#include <QCoreApplication>

#include "platform/ui/Forms.h"

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner)
{
    connect(&m_timer, &QTimer::timeout, this, [this] { SafeCall([this] { Timer(); }, this); });
    updateTimer();
}

TTimer::~TTimer()
{
    m_timer.stop();
}

void TTimer::SetInterval(int interval)
{
    if (interval < 0)
        throw EInvalidOperation(QStringLiteral("Invalid timer interval %1").arg(interval));
    if (interval == m_interval)
        return;
    m_interval = interval;
    updateTimer();
}

void TTimer::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    updateTimer();
}

void TTimer::Timer()
{
    if (OnTimer)
        OnTimer(this);
}

void TTimer::updateTimer()
{
    m_timer.stop();
    if (m_enabled && m_interval > 0 && QCoreApplication::instance())
        m_timer.start(m_interval);
}
