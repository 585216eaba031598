#pragma once

#include "engine/Clock.h"
#include "engine/TimerSource.h"

#include <QDateTime>
#include <QTimeZone>

#include <deque>
#include <map>
#include <memory>

/// Virtual time for tests: a clock and a main-thread timer source in one,
/// advanced by hand. Nothing sleeps.
///
/// advance() fires every timer that falls due, in order of due time (ties in
/// order of scheduling), moving the clock to each due time before the action
/// runs. After each action, and after the last step, the posted jobs run in
/// the order they were posted (jobs posted by jobs included), just as the main
/// queue would run them once the timer's own work returns.
///
/// With setSkipQuietRuns() on, the repeating timers started through
/// startRepeatingSkippable() are asked, when the first of them falls due, how
/// many of their runs would change nothing but a count; those that come
/// before the first run that is not quiet, before any other timer and within
/// the step are skipped at once, each timer's at the time of its last run
/// skipped. The runs that matter still come one by one, at their own time.
class ManualTime final : public Clock, public TimerSource {
public:
    /// Starts at `start` (any time zone: the clock reports it in that zone).
    explicit ManualTime(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(10, 0), QTimeZone::utc()));
    ~ManualTime() override;

    // Clock
    QDateTime now() const override;

    // TimerSource
    std::unique_ptr<Timer> startSingleShot(
        std::chrono::milliseconds delay, std::function<void()> action) override;
    std::unique_ptr<Timer> startRepeating(
        std::chrono::milliseconds interval, std::function<void()> action) override;
    void post(std::function<void()> job) override;
    std::unique_ptr<Timer> startRepeatingSkippable(
        std::chrono::milliseconds interval, std::function<void()> action, QuietRuns quiet) override;

    /// Steps over quiet runs from now on (off at construction).
    void setSkipQuietRuns(bool on) { m_skipQuietRuns = on; }
    /// Runs stepped over so far, and the skips that stepped over them.
    qint64 skippedRuns() const { return m_skippedRuns; }
    qint64 skips() const { return m_skips; }

    /// Moves virtual time forward, firing what falls due on the way.
    void advance(std::chrono::milliseconds step);
    void advanceSeconds(qint64 seconds) { advance(std::chrono::seconds(seconds)); }
    /// Runs the posted jobs without moving time.
    void runPosted();
    /// Sets the wall clock to `time` without firing timers: the monotonic time
    /// that timers use goes on unchanged, as after a wall-clock adjustment.
    void setWallTime(const QDateTime& time);

    /// Timers on a clock that goes on while the machine sleeps, as timers on
    /// CLOCK_BOOTTIME do: suspend() brings them closer. Actions and posted
    /// jobs run as for the timers of this object, in one order with them.
    TimerSource& suspendAwareTimers() { return m_suspendAware; }
    /// The machine sleeps for `duration`: the wall clock moves on, the
    /// suspend-aware timers come that much closer (those overdue fire at the
    /// next advance(), even advance(0)), every other timer stands still.
    /// Nothing fires here.
    void suspend(std::chrono::milliseconds duration);

    /// Milliseconds of virtual time since construction.
    qint64 elapsedMs() const { return m_elapsed; }
    /// Number of live (not cancelled, not yet fired) timers.
    int pendingTimers() const { return static_cast<int>(m_timers.size()); }
    /// Single-shot timers still pending, with their due time in ms from now.
    std::vector<qint64> pendingSingleShotDelays() const;
    int postedJobs() const { return static_cast<int>(m_posted.size()); }

private:
    struct Entry {
        qint64 due = 0;
        qint64 interval = 0; ///< 0 for a single shot
        std::shared_ptr<std::function<void()>> action;
        bool countsSuspend = false; ///< made through suspendAwareTimers()
        std::shared_ptr<QuietRuns> quiet; ///< none unless made skippable
    };
    class Handle;
    friend class Handle;

    /// The timer source behind suspendAwareTimers().
    class SuspendAware final : public TimerSource {
    public:
        explicit SuspendAware(ManualTime& owner)
            : m_owner(owner)
        { }
        std::unique_ptr<Timer> startSingleShot(
            std::chrono::milliseconds delay, std::function<void()> action) override;
        std::unique_ptr<Timer> startRepeating(
            std::chrono::milliseconds interval, std::function<void()> action) override;
        void post(std::function<void()> job) override { m_owner.post(std::move(job)); }

    private:
        ManualTime& m_owner;
    };

    std::unique_ptr<Timer> add(qint64 delay, qint64 interval, std::function<void()> action,
        bool countsSuspend = false, std::shared_ptr<QuietRuns> quiet = nullptr);
    void cancel(quint64 id);
    /// Skips the quiet runs of the skippable timers, the first of which is
    /// due first, up to the first run that is not quiet, the next other timer
    /// or `target`; returns whether it skipped any.
    bool skipQuietRuns(qint64 target);

    QDateTime m_wallAtZero;
    qint64 m_elapsed = 0;
    quint64 m_nextId = 1;
    std::map<quint64, Entry> m_timers; ///< id order = scheduling order
    std::deque<std::function<void()>> m_posted;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    SuspendAware m_suspendAware { *this };
    bool m_skipQuietRuns = false;
    qint64 m_skippedRuns = 0;
    qint64 m_skips = 0;
};
