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
    explicit ModelRun(const RunStart& start);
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
    qsizetype m_activitiesBefore = 0;
    bool m_idlePausedBefore = false;
    QString m_fault;
};
