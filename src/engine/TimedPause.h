#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class Clock;
class ReminderScheduler;
class Timer;
class TimerSource;

/// A pause that ends by itself: the countdown is paused as by hand and, after
/// the chosen time, resumed as the dashboard resumes it. A forgotten pause
/// then no longer stops the reminders for good.
///
/// The end is kept by the injected timer source; start-up hands in one on
/// CLOCK_BOOTTIME, so time spent suspended counts towards it. Any other end
/// of the pause (a resume by hand from the menu or the dashboard, a fresh
/// start or stop of the countdown) and the destruction of this object drop
/// the pending end. Main thread only.
class TimedPause : public QObject {
    Q_OBJECT
    Q_PROPERTY(QDateTime endsAt READ endsAt NOTIFY endsAtChanged)

public:
    /// `clock` gives the wall time the end is shown in; `timers` keeps the
    /// end. All three must outlive this object.
    TimedPause(
        ReminderScheduler& scheduler, const Clock& clock, TimerSource& timers, QObject* parent = nullptr);
    ~TimedPause() override;

    /// Whether start() would take effect: a countdown runs, outside the quiet
    /// hours and not paused. The same condition as for pausing by hand.
    bool canStart() const;

    /// Pauses the countdown (ReminderScheduler::pause()) and, when that took
    /// effect, schedules its resume `duration` from now, replacing any end
    /// still pending. Returns whether the pause took effect; when it did not,
    /// nothing changes.
    bool start(std::chrono::seconds duration);

    /// Whether a resume is pending.
    bool isPending() const { return static_cast<bool>(m_timer); }
    /// The local wall time the countdown goes on at; invalid when no resume is pending.
    QDateTime endsAt() const { return m_endsAt; }

    /// The tool tip text while a resume is pending ("已暂停，HH:mm 自动继续"),
    /// empty otherwise.
    QString toolTipText() const;

signals:
    void endsAtChanged(const QDateTime& endsAt);

private:
    void finish();
    void cancel();
    void setEndsAt(const QDateTime& value);

    ReminderScheduler& m_scheduler;
    const Clock& m_clock;
    TimerSource& m_timers;
    std::unique_ptr<Timer> m_timer; ///< the pending end; none when no resume is pending
    QDateTime m_endsAt;
};
