#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>

class ActivityRecorder;
enum class ActivityType;
class Clock;
class IdleTimeSource;
class Timer;
class TimerSource;

/// The countdown toward the next break reminder.
///
/// One process-wide instance starts and stops the countdown, pauses and
/// resumes it, holds it while the user is away (idle pause) or inside the
/// daily quiet hours, and calls the reminder callback when it ends. It never
/// starts the next countdown by itself: whoever handles the reminder calls
/// startReminder() again.
///
/// Two independent timers drive it: a one-shot deadline timer, whose firing
/// is the only thing that ends a countdown, and a one-second tick that counts
/// the seconds shown and polls the idle time and the quiet-hours window. Every
/// published property notifies on each assignment, also when the value is
/// unchanged, synchronously and in the order the operations assign them.
///
/// Main thread only. Timer actions hold the scheduler weakly.
class ReminderScheduler : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isTimerActive READ isTimerActive NOTIFY isTimerActiveChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
    Q_PROPERTY(bool isIdlePaused READ isIdlePaused WRITE setIsIdlePaused NOTIFY isIdlePausedChanged)
    Q_PROPERTY(QDateTime nextReminderDate READ nextReminderDate NOTIFY nextReminderDateChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(int remainingSeconds READ remainingSeconds NOTIFY remainingSecondsChanged)
    Q_PROPERTY(bool isMuted READ isMuted NOTIFY isMutedChanged)

public:
    /// A stopped scheduler on the given collaborators, which must outlive it.
    ReminderScheduler(Clock& clock, TimerSource& timers, IdleTimeSource& idleTime,
        ActivityRecorder& activities, QObject* parent = nullptr);
    ~ReminderScheduler() override;

    /// The process-wide scheduler on the system clock and Qt timers, created on
    /// first use and kept for the life of the process. Until start-up hands in
    /// the real ones it sees no idle time and keeps activities in memory.
    static ReminderScheduler& shared();

    /// Replaces the idle-time source; `source` must outlive the scheduler.
    /// Once the idle setting is known, the new source is told it.
    void setIdleTimeSource(IdleTimeSource& source);
    /// Replaces where activities are recorded; `recorder` must outlive the scheduler.
    void setActivityRecorder(ActivityRecorder& recorder);

    // Published state.
    /// A countdown is under way: running, paused, idle-paused or frozen.
    bool isTimerActive() const { return m_isTimerActive; }
    /// Paused, by hand or by the idle pause.
    bool isPaused() const { return m_isPaused; }
    /// The pause is an idle pause.
    bool isIdlePaused() const { return m_isIdlePaused; }
    /// Publishes `isIdlePaused` as given. The dashboard clears it before
    /// resume() when the user resumes out of an idle pause.
    void setIsIdlePaused(bool value);
    /// When the pending deadline timer fires; invalid when none is pending.
    QDateTime nextReminderDate() const { return m_nextReminderDate; }
    /// Milliseconds from now, on the scheduler's own clock, until
    /// `nextReminderDate` (negative once it has passed); none without one.
    /// Lets the user interface get ready for a break shortly before it.
    std::optional<qint64> msecsUntilNextReminder() const;
    /// Elapsed fraction of the current cycle, 0.0 to 1.0.
    double progress() const { return m_progress; }
    /// Whole seconds left in the current cycle, as counted by the tick.
    int remainingSeconds() const { return m_remainingSeconds; }
    /// Frozen by the quiet hours.
    bool isMuted() const { return m_isMuted; }

    // Plain settings as last handed in.
    bool idlePauseEnabled() const { return m_idlePauseEnabled; }
    /// Idle threshold in whole minutes, never negative; 0 never idles.
    int idlePauseMinutes() const { return m_idlePauseMinutes; }
    /// Quiet-hours start and end exactly as handed in, unparsed.
    std::optional<QString> muteStart() const { return m_muteStart; }
    std::optional<QString> muteEnd() const { return m_muteEnd; }

    /// The length of the current cycle in whole minutes.
    int currentIntervalMinutes() const { return m_intervalSeconds / 60; }
    /// The minute value of the current cycle as last set by startReminder()
    /// (after clamping) or accepted by applyIntervalIfSmaller() (as given).
    int intervalMinutes() const { return m_intervalMinutes; }

    /// Installs the callback run once each time a countdown ends, replacing
    /// any earlier one; an empty function removes it.
    void setOnReminderTriggered(std::function<void()> callback);
    bool hasOnReminderTriggered() const { return static_cast<bool>(m_onReminderTriggered); }

    // Countdown.
    /// Starts a fresh countdown of `intervalMinutes` (0 or less runs a one-minute
    /// cycle; values too large for whole seconds are clamped). Inside the quiet
    /// hours it starts frozen at its full length.
    void startReminder(int intervalMinutes);
    /// Stops everything and resets the published state.
    void stopReminder();
    /// Pauses by hand; does nothing when stopped, paused or frozen.
    void pause();
    /// Resumes a pause; does nothing when not paused. Leaves `isIdlePaused` alone.
    void resume();
    /// Ends a running countdown now, as its deadline would (the reminder
    /// callback is called), without waiting for the deadline timer, which is
    /// dropped. Only a countdown that runs (not paused, idle-paused, frozen by
    /// the quiet hours, finished or stopped) ends; returns whether it did.
    /// The user asked for the break, so the idle time is not consulted.
    bool finishNow();
    /// Restarts the running cycle with `minutes` (compared as at least one)
    /// when that is shorter than both the running interval and the seconds
    /// left. Returns whether it did.
    bool applyIntervalIfSmaller(int minutes);
    /// True exactly when the countdown is active and the new length is strictly
    /// shorter than both the running interval and the seconds left.
    static bool shouldShortenCurrentCycle(
        int newIntervalSeconds, int runningIntervalSeconds, int remainingSeconds, bool isTimerActive);

    // Idle pause and quiet hours.
    /// Stores the idle setting (a negative threshold is stored as 0) and tells
    /// the idle-time source. Switching it off during an idle pause resumes at
    /// once.
    void updateIdleConfig(bool enabled, int minutes);
    /// Stores the quiet-hours texts as given and applies them at once.
    void updateMuteConfig(std::optional<QString> start, std::optional<QString> end);
    /// Brings `isMuted` in line with the clock, freezing or thawing an active
    /// countdown when it changes.
    void syncMuteState();
    /// Inside the quiet hours: freezes the countdown (so the reminder waits for
    /// the window to end) and returns true. Otherwise returns false.
    bool suppressIfMuted();
    /// Ends an idle pause the way the user's return ends it (its line and
    /// "idle_resume"), then starts a fresh countdown of `intervalMinutes`
    /// instead of going on with the seconds left: the time away was the
    /// break. Without an idle pause it does nothing and returns false.
    bool exitIdlePauseWithFreshCountdown(int intervalMinutes);

    // Time-of-day rules, on "HH:mm" texts.
    /// The minute of the day (0 to 1439) a time-of-day text denotes, or none.
    static std::optional<int> parseMinutes(const std::optional<QString>& text);
    /// The canonical "HH:mm" form of a time-of-day text, or none.
    static std::optional<QString> normalizeTimeText(const QString& text);
    /// Whether the wall-clock minute of `now` in `zone` lies in the half-open
    /// window [start, end), which crosses midnight when start > end. Missing or
    /// invalid texts, equal ends, an invalid zone or date: never.
    static bool isInMutePeriod(const QDateTime& now, const std::optional<QString>& start,
        const std::optional<QString>& end, const QTimeZone& zone);
    /// Whether the wall-clock minute `wallTime` lies in the window, as above.
    /// An invalid time: never.
    static bool isInMutePeriod(
        const QTime& wallTime, const std::optional<QString>& start, const std::optional<QString>& end);
    /// Whether `idleSeconds` reaches a threshold of `thresholdMinutes`; a
    /// threshold below one minute never does.
    static bool shouldIdlePause(double idleSeconds, int thresholdMinutes);

signals:
    void isTimerActiveChanged(bool isTimerActive);
    void isPausedChanged(bool isPaused);
    void isIdlePausedChanged(bool isIdlePaused);
    void nextReminderDateChanged(const QDateTime& nextReminderDate);
    void progressChanged(double progress);
    void remainingSecondsChanged(int remainingSeconds);
    void isMutedChanged(bool isMuted);

private:
    /// Which operation scheduled a deadline timer; only the one from
    /// startReminder() reports a firing that comes too late to matter.
    enum class DeadlineOrigin { Start, Resume };

    void setIsTimerActive(bool value);
    void setIsPaused(bool value);
    void setNextReminderDate(const QDateTime& value);
    void setProgress(double value);
    void setRemainingSeconds(int value);
    void setIsMuted(bool value);

    void scheduleDeadline(int seconds, DeadlineOrigin origin);
    void startTickTimer();
    void ensureTickTimer();
    void tick();
    /// Counts `seconds` more of the cycle and publishes the progress and the
    /// seconds left.
    void countSeconds(qint64 seconds);
    /// How many coming ticks, the first `firstTickInMs` from now, would change
    /// nothing but the seconds counted, if no call or input came meanwhile.
    qint64 quietTicksAhead(qint64 firstTickInMs);
    /// Does what `ticks` such ticks would do.
    void skipQuietTicks(qint64 ticks);
    /// How many coming ticks, the first `firstTickInMs` from now, find the
    /// quiet-hours hold as it is.
    qint64 ticksBeforeMuteChange(qint64 firstTickInMs) const;
    void handleCountdownFinished();
    /// The countdown's end once nothing holds it: marks it finished and
    /// calls the reminder callback.
    void finishCountdown();
    void resumeFromPause();

    double currentIdleSeconds();
    void checkIdleEnter();
    void checkIdleResume();
    void enterIdlePause();
    void exitIdlePause();
    /// The way out of an idle pause, whether the user is back or the idle
    /// pause was switched off: prints `message`, clears both pause flags,
    /// records `activity` and goes on counting.
    void leaveIdlePause(const QString& message, ActivityType activity);
    /// The first half of leaveIdlePause(): the line, both flags and the
    /// activity, without going on counting.
    void endIdlePause(const QString& message, ActivityType activity);
    bool isInMutePeriodNow() const;
    /// isInMutePeriod() on minutes of the day already parsed.
    static bool isInMuteWindow(
        const QTime& wallTime, std::optional<int> startMinute, std::optional<int> endMinute);
    void freezeForMute();
    void unfreezeAfterMute();

    Clock& m_clock;
    TimerSource& m_timers;
    IdleTimeSource* m_idleTime;
    ActivityRecorder* m_activities;

    bool m_isTimerActive = false;
    bool m_isPaused = false;
    bool m_isIdlePaused = false;
    QDateTime m_nextReminderDate;
    double m_progress = 0.0;
    int m_remainingSeconds = 0;
    bool m_idlePauseEnabled = true;
    int m_idlePauseMinutes = 5;
    bool m_idleConfigured = false; ///< updateIdleConfig() has run: the source may be told
    bool m_isMuted = false;
    std::optional<QString> m_muteStart;
    std::optional<QString> m_muteEnd;
    std::optional<int> m_muteStartMinute; ///< m_muteStart parsed
    std::optional<int> m_muteEndMinute; ///< m_muteEnd parsed
    std::unique_ptr<Timer> m_timer; ///< the one-shot deadline
    quint64 m_deadlineGeneration = 0; ///< counts scheduled deadlines; a stale job sees a newer one
    std::unique_ptr<Timer> m_tickTimer; ///< the one-second tick
    int m_intervalSeconds = 3600;
    int m_intervalMinutes = 60;
    int m_elapsedSeconds = 0;
    std::function<void()> m_onReminderTriggered;
};
