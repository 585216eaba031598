#include "platform/idle/NotifiedIdleTimeSource.h"

#include "engine/away/BootClock.h"

#include <algorithm>

NotifiedIdleTimeSource::NotifiedIdleTimeSource(BootClock& clock, std::unique_ptr<IdleNotifier> notifier)
    : m_clock(clock)
    , m_notifier(std::move(notifier))
{
    connect(m_notifier.get(), &IdleNotifier::idled, this, &NotifiedIdleTimeSource::onIdled);
    connect(m_notifier.get(), &IdleNotifier::resumed, this, &NotifiedIdleTimeSource::onResumed);
}

NotifiedIdleTimeSource::~NotifiedIdleTimeSource() = default;

double NotifiedIdleTimeSource::idleSeconds()
{
    if (!m_idleSinceMs)
        return 0.0;
    // The boot clock goes on while the machine sleeps: time asleep is time
    // without input.
    return static_cast<double>(std::max<qint64>(m_clock.boottimeMs() - *m_idleSinceMs, 0)) / 1000.0;
}

void NotifiedIdleTimeSource::setIdleThreshold(bool enabled, int minutes)
{
    const int wanted = enabled ? std::max(minutes, 0) : 0;
    if (wanted == m_armedMinutes)
        return;
    m_armedMinutes = wanted;
    // A new notice starts counting now; what the old one saw no longer tells.
    m_idleSinceMs.reset();
    if (wanted == 0)
        m_notifier->disarm();
    else
        m_notifier->arm(std::chrono::minutes(wanted));
}

void NotifiedIdleTimeSource::onIdled()
{
    if (m_armedMinutes == 0)
        return; // a notice withdrawn meanwhile
    // The last input was one threshold before the notice.
    m_idleSinceMs
        = m_clock.boottimeMs() - std::chrono::milliseconds(std::chrono::minutes(m_armedMinutes)).count();
}

void NotifiedIdleTimeSource::onResumed()
{
    m_idleSinceMs.reset();
}
