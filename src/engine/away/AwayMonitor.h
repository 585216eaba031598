#pragma once

#include "engine/away/AwaySource.h"

#include <QObject>

#include <set>
#include <utility>

class BootClock;

/// Whether the user is away, one state for every source: an episode begins at
/// the first "locked" or "asleep" notice and ends when no source says either
/// any more. Overlapping sources (a locker that locks before the machine
/// sleeps, and the sleep itself) make one episode.
///
/// Its length is measured on CLOCK_BOOTTIME, which goes on while the machine
/// sleeps. A sleep notice may be handled only after waking (nothing holds the
/// suspend back for it): the time slept before the episode's first notice was
/// handled is then the growth of CLOCK_BOOTTIME − CLOCK_MONOTONIC since the
/// last reading before the sleep. That difference only grows during a
/// suspend, so the reading taken at start and again at each wake serves, and
/// nothing is read between episodes.
///
/// Main thread only.
class AwayMonitor : public QObject {
    Q_OBJECT

public:
    /// Reads the sleep baseline from `clock`, which must outlive the monitor.
    explicit AwayMonitor(const BootClock& clock, QObject* parent = nullptr);
    ~AwayMonitor() override;

    /// Listens to `source` from now on; a source that is destroyed no longer
    /// holds the episode open.
    void addSource(AwaySource& source);

    /// An episode is under way.
    bool isAway() const { return !m_active.empty(); }

signals:
    /// The first notice of an episode.
    void awayBegan();
    /// The last notice of an episode has gone; `awayMs` is its length, sleep
    /// included.
    void awayEnded(qint64 awayMs);
    /// awayBegan() (true) or awayEnded() (false), for those that only follow
    /// the state.
    void awayChanged(bool away);

private:
    void onNotice(const QObject* source, AwayReason reason, bool active);
    void forget(const QObject* source);
    void endIfNoneRemains();
    qint64 sleepOffsetMs() const;

    const BootClock& m_clock;
    std::set<std::pair<const QObject*, AwayReason>> m_active;
    qint64 m_sleepBaselineMs = 0; ///< CLOCK_BOOTTIME − CLOCK_MONOTONIC before any sleep not yet noticed
    qint64 m_beginBootMs = 0; ///< CLOCK_BOOTTIME at the episode's first notice
    qint64 m_beginOffsetMs = 0; ///< the sleep offset then
    qint64 m_sleptBeforeBeginMs = 0; ///< sleep that belongs to the episode but came before its first notice
};
