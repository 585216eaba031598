/*
 * Merges lock and sleep notices from any number of sources into one away episode, tracked as
 * (source, reason) pairs in m_active. addSource() routes each source's notices to onNotice() and
 * its destruction to forget(). Both paths end in endIfNoneRemains(), which reports the length once
 * the set empties. The length is boot-clock time since the first notice plus any sleep before it,
 * taken from the growth of the sleep offset past m_sleepBaselineMs.
 */
#include "engine/away/AwayMonitor.h"

#include "engine/away/BootClock.h"

#include <algorithm>

// m_clock is declared before m_sleepBaselineMs, so it is already bound when sleepOffsetMs() reads
// it in the initialiser list.
AwayMonitor::AwayMonitor(const BootClock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_sleepBaselineMs(sleepOffsetMs())
{ }

AwayMonitor::~AwayMonitor() = default;

void AwayMonitor::addSource(AwaySource& source)
{
    // The address is kept as a plain key: forget() only compares it and never dereferences it, and
    // destroyed fires after the AwaySource part is gone.
    const QObject* key = &source;
    connect(&source, &AwaySource::notice, this,
        [this, key](AwayReason reason, bool active) { onNotice(key, reason, active); });
    connect(&source, &QObject::destroyed, this, [this, key] { forget(key); });
}

qint64 AwayMonitor::sleepOffsetMs() const
{
    // For example, boot time 50000 and monotonic 42000 mean 8000 ms spent suspended since boot.
    return m_clock.boottimeMs() - m_clock.monotonicMs();
}

void AwayMonitor::onNotice(const QObject* source, AwayReason reason, bool active)
{
    if (active) {
        // This is read before the insert, so only the notice that fills an empty set starts an
        // episode.
        const bool began = m_active.empty();
        if (!m_active.insert({ source, reason }).second)
            return; // said again: the same episode
        if (began) {
            m_beginBootMs = m_clock.boottimeMs();
            m_beginOffsetMs = sleepOffsetMs();
            m_sleptBeforeBeginMs = 0;
        }
        if (reason == AwayReason::Asleep) {
            // Handled after waking: the sleep began before the episode's first
            // notice and is not on the boot clock between its ends.
            m_sleptBeforeBeginMs = std::max(m_sleptBeforeBeginMs, m_beginOffsetMs - m_sleepBaselineMs);
        }
        if (began) {
            emit awayBegan();
            emit awayChanged(true);
        }
        return;
    }
    if (reason == AwayReason::Asleep) {
        // Awake again: the next sleep is measured from here.
        m_sleepBaselineMs = sleepOffsetMs();
    }
    // An end that matches nothing held, such as a repeat, changes nothing.
    if (m_active.erase({ source, reason }) == 0)
        return;
    endIfNoneRemains();
}

void AwayMonitor::forget(const QObject* source)
{
    bool removed = false;
    for (auto it = m_active.begin(); it != m_active.end();) {
        if (it->first == source) {
            it = m_active.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (removed)
        endIfNoneRemains();
}

void AwayMonitor::endIfNoneRemains()
{
    if (!m_active.empty())
        return;
    // For example, a begin at 100000, now at 130000 and 60000 slept before give 90000 ms.
    const qint64 awayMs = std::max<qint64>(m_clock.boottimeMs() - m_beginBootMs, 0) + m_sleptBeforeBeginMs;
    emit awayEnded(awayMs);
    emit awayChanged(false);
}
