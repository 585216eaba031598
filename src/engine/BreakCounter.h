#pragma once

#include "engine/BreakLogStore.h"

#include <QDateTime>
#include <QList>
#include <QObject>

#include <memory>
#include <optional>

class Clock;
class Timer;
class TimerSource;

/// The number of breaks completed today, kept across restarts.
///
/// "Today" is the local calendar day of the clock's time zone, the same local
/// time the quiet hours use (LocalDay). A break counts when its countdown reached zero; a
/// skipped one is logged but not counted. Each finished break is written to
/// the break log; the count is read back from it, so it survives a restart.
/// Breaks of this run that the log could not keep (an unwritable database)
/// are counted from memory, and when the log cannot be read at all the count
/// still covers every break seen in this run.
///
/// The count goes back to 0 at local midnight (a timer set for the start of
/// the next day) and is read afresh whenever refresh() is called. Its timers
/// should run on while the machine sleeps (boot time): on the monotonic
/// clock the midnight timer comes late by every second slept. Main thread
/// only.
class BreakCounter : public QObject {
    Q_OBJECT
    Q_PROPERTY(int todayCount READ todayCount NOTIFY todayCountChanged)

public:
    /// Reads nothing yet: the first refresh() (or break) reads the log.
    BreakCounter(Clock& clock, TimerSource& timers, BreakLogStore& log, QObject* parent = nullptr);
    ~BreakCounter() override;

    /// The log the breaks are written to and counted from.
    BreakLogStore& log() const { return m_log; }

    /// Completed breaks today, as of the last refresh or break.
    int todayCount() const { return m_todayCount; }

    /// A break's overlay appeared now, planned to last `plannedSeconds`.
    void breakStarted(int plannedSeconds);
    /// The break's overlay closed now; `completed` when its countdown reached
    /// zero, false when it was skipped. Logs it and recounts at once. Without
    /// a started break it does nothing.
    void breakEnded(bool completed);
    /// The break's overlay closed now because the user was away for at least
    /// its length: logged as taken away, not counted. Without a started
    /// break it does nothing.
    void breakEndedAway();
    /// A break taken away from the computer from `start` until now, with no
    /// overlay: logged as taken away, not counted.
    void breakTakenAway(const QDateTime& start, int plannedSeconds);
    /// Reads today's count again (and sets the midnight timer).
    void refresh();

signals:
    void todayCountChanged(int count);
    /// A finished break was handed to the log (whether or not it could be
    /// kept there), completed, skipped or taken away.
    void breakLogged();

private:
    struct SeenBreak {
        QDateTime end;
        bool written = false;
    };

    void scheduleMidnight(const QDateTime& nextDay);
    /// The break under way, ended now and no longer current; none without one.
    std::optional<BreakRecord> closeCurrent();

    Clock& m_clock;
    TimerSource& m_timers;
    BreakLogStore& m_log;
    int m_todayCount = 0;
    std::optional<BreakRecord> m_current;
    QList<SeenBreak> m_seen; ///< completed breaks of this run that ended today or later
    std::unique_ptr<Timer> m_midnight;
};
