#pragma once

#include <QMetaObject>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class FullscreenProbe;
class ReminderScheduler;
class Timer;
class TimerSource;

/// Holds a break back while another program's window is full screen, so that
/// a video call or a presentation is not covered by the overlay.
///
/// postpone() is asked at the end of a countdown, with what would show the
/// break. While a full-screen window of another program is active it keeps
/// that back, looks again every `checkInterval` and runs it as soon as none
/// is active, or after `longest` at the latest, so the break is delayed but
/// never lost. A countdown started or stopped in the meantime (the user
/// started one from the dashboard, the program went on by another route)
/// drops it unrun: that countdown's own end brings the next break.
///
/// Each event prints one console line. Main thread only.
class FullscreenPostponement : public QObject {
    Q_OBJECT

public:
    /// How often the full-screen window is looked for again.
    static constexpr std::chrono::seconds checkInterval { 10 };
    /// The longest a break is held back.
    static constexpr std::chrono::minutes longest { 15 };

    /// Follows `scheduler`'s countdown, waits on `timers` and asks `probe`;
    /// all must outlive this object.
    FullscreenPostponement(
        ReminderScheduler& scheduler, TimerSource& timers, FullscreenProbe& probe, QObject* parent = nullptr);
    ~FullscreenPostponement() override;

    /// When another program's full-screen window is active, keeps `release`
    /// for later as described above and returns true. Otherwise returns false
    /// and `release` is not kept: the caller goes on at once. A release still
    /// held from before is dropped either way.
    bool postpone(std::function<void()> release);
    /// A release is held back now.
    bool isPostponing() const { return static_cast<bool>(m_release); }
    /// Runs a held release at once (postponing was switched off meanwhile);
    /// nothing when none is held.
    void releaseNow();

private:
    void check();
    void release(const QString& line);
    void drop();

    ReminderScheduler& m_scheduler;
    TimerSource& m_timers;
    FullscreenProbe& m_probe;
    std::function<void()> m_release;
    std::unique_ptr<Timer> m_checkTimer;
    int m_checks = 0; ///< looks taken since the break was held back
    QMetaObject::Connection m_countdownWatch;
};
