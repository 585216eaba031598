#pragma once

#include "ModelEngine.h"

#include <QString>
#include <QStringList>

#include <optional>

/// Quiet hours as whole minutes of the day, or none.
struct QuietHours {
    int start = 0;
    int end = 0;
};

/// What a run starts from: the wall time, the stored settings and the two
/// tray choices.
struct RunStart {
    qint64 wallSeconds = 0; ///< seconds since 1970, UTC
    int interval = 60;
    int countdown = 60;
    std::optional<QuietHours> quiet;
    bool idleEnabled = true;
    int idleMinutes = 5;
    bool awayCountsAsBreak = false;
    bool postponeOverFullscreen = true;
};

/// "HH:mm" of a minute of the day.
inline QString timeText(int minuteOfDay)
{
    return QString::asprintf("%02d:%02d", minuteOfDay / 60, minuteOfDay % 60);
}

/// The program on virtual time, quit and started again at will, next to a
/// small reference model of what it should do. Every event is checked when
/// it is over, and what the scheduler's tick decides is checked the moment
/// it decides it; the first fault found is kept in `fault`.
class ModelRun {
public:
    /// How a run goes.
    struct Options {
        /// Virtual time steps over the ticks that only count a second.
        bool skipQuietTicks = true;
        /// Keeps what the user and the program see after each event, in
        /// `trace`.
        bool trace = false;
    };

    explicit ModelRun(const RunStart& start)
        : ModelRun(start, Options {})
    { }
    ModelRun(const RunStart& start, Options options);
    ~ModelRun();

    // Events.
    void pass(qint64 seconds);
    void pauseByHand();
    void resumeByHand();
    void toggleFromDashboard();
    void timedPause(int seconds);
    void userLeaves();
    void userReturns();
    void lock();
    void unlock();
    void sleepAndWake(qint64 seconds);
    void saveSettings(
        int interval, int countdown, std::optional<QuietHours> quiet, bool idleEnabled, int idleMinutes);
    void saveQuietHours(QuietHours quiet);
    void fullscreen(bool on);
    void skipBreak();
    void toggleAwayCountsAsBreak();
    void togglePostponeOverFullscreen();
    void quit();
    void start();

    bool isRunning() const { return static_cast<bool>(m_engine); }
    /// The first fault found, empty while none.
    const QString& fault() const { return m_fault; }
    /// With Options::trace, one entry per event: the console lines and the
    /// activities it brought, the state the tray and the dashboard show, the
    /// timers pending and the break log.
    const QStringList& trace() const { return m_trace; }
    /// Checks after a tick or after ticks stepped over, the ticks stepped
    /// over, and the steps, so far.
    qint64 tickChecks() const { return m_tickChecks; }
    qint64 ticksSkipped() const { return m_time.skippedRuns(); }
    qint64 skips() const { return m_time.skips(); }
    /// Virtual time passed so far, awake (sleep left out).
    qint64 virtualSeconds() const { return m_time.elapsedMs() / 1000; }

private:
    /// Runs what the event posted, then checks its activities and the state.
    void endEvent(const QStringList& prefix, int resumes);
    /// Checks what must hold after every event.
    void checkState();
    /// Checks the activities recorded by the last event: `prefix` exactly,
    /// then only idle pauses and their ends, in the order the idle pause
    /// allows them, and at most `resumes` "resume" lines for pauses that
    /// ended by themselves.
    void checkActivities(const QStringList& prefix, int resumes);
    /// Appends the state after the last event to `trace`.
    void addTrace();
    void checkAfterTick();
    void onOverlayStarting();
    void onOverlayEnded(const QString& end);
    void onBreakHeld();
    /// The end of an away episode of `awayMs`, as the away rule will judge it.
    void expectAwayEnd(qint64 awayMs);
    void fail(const QString& what);

    bool inQuietHours() const;
    bool userIdleBeyondThreshold();
    qint64 wallMs() const;
    void beginEvent();
    void expireTimedPause();

    ManualTime m_time;
    ManualBootClock m_boot { m_time };
    ModelIdleTime m_idle { m_time };
    MemoryActivityRecorder m_activities;
    MemorySettingsStore m_settings;
    MemoryBreakLogStore m_log;
    ModelFullscreenProbe m_fullscreen;
    std::unique_ptr<ModelEngine> m_engine;
    qint64 m_startWallMs = 0;

    // The reference model.
    bool m_awayCounts = false;
    bool m_postpone = true;
    std::optional<QuietHours> m_quiet; ///< as handed to the scheduler
    bool m_idleEnabled = true; ///< as handed to the scheduler
    int m_idleMinutes = 5;
    bool m_pausedByHand = false; ///< by hand or by a timed pause
    std::optional<qint64> m_timedPauseEndBootMs;
    int m_cycleSeconds = 0; ///< length of the countdown under way
    std::optional<qint64> m_heldSinceMs; ///< a break held back over a full-screen window
    bool m_locked = false;
    qint64 m_lockedSinceBootMs = 0;
    QStringList m_outcomes; ///< the break log's rows as they should be
    QStringList m_rows; ///< the break log's rows as read so far
    QList<qint64> m_rowCompletedDay; ///< for each row read, the UTC day a completed break ended, or -1
    qsizetype m_activitiesBefore = 0;
    bool m_idlePausedBefore = false;
    QString m_fault;
    std::optional<Console::Capture> m_console; ///< with Options::trace
    QStringList m_trace;
    qsizetype m_tracedRecords = 0; ///< break log rows already in the trace
    qint64 m_tickChecks = 0;
};
