// The countdown itself: starting, stopping, pausing, shortening, the two
// timers and the end of a countdown. The idle pause and the quiet hours are in
// ReminderSchedulerHolds.cpp, the time-of-day rules in
// ReminderSchedulerTimeOfDay.cpp.
#include "engine/ReminderScheduler.h"

#include "engine/ActivityRecorder.h"
#include "engine/Clock.h"
#include "engine/Console.h"
#include "engine/IdleTimeSource.h"
#include "engine/TimerSource.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

/// The longest cycle whose length in seconds still fits an int.
constexpr int maxIntervalMinutes = std::numeric_limits<int>::max() / 60;

QString boolWord(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

ReminderScheduler::ReminderScheduler(Clock& clock, TimerSource& timers, IdleTimeSource& idleTime,
    ActivityRecorder& activities, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_timers(timers)
    , m_idleTime(&idleTime)
    , m_activities(&activities)
{ }

// Destroying the timer handles cancels both timers; a deadline job already
// posted finds the scheduler gone through its weak pointer.
ReminderScheduler::~ReminderScheduler() = default;

ReminderScheduler& ReminderScheduler::shared()
{
    // Never destroyed: the scheduler lives as long as the process, and tearing
    // down Qt timers after the application object is gone is not safe.
    static NullIdleTimeSource* const noIdleTime = new NullIdleTimeSource;
    static MemoryActivityRecorder* const memoryRecorder = new MemoryActivityRecorder;
    static ReminderScheduler* const instance = new ReminderScheduler(
        SystemClock::instance(), QtTimerSource::instance(), *noIdleTime, *memoryRecorder);
    return *instance;
}

void ReminderScheduler::setIdleTimeSource(IdleTimeSource& source)
{
    m_idleTime = &source;
    if (m_idleConfigured)
        m_idleTime->setIdleThreshold(m_idlePauseEnabled, m_idlePauseMinutes);
}

void ReminderScheduler::setActivityRecorder(ActivityRecorder& recorder)
{
    m_activities = &recorder;
}

void ReminderScheduler::setOnReminderTriggered(std::function<void()> callback)
{
    m_onReminderTriggered = std::move(callback);
}

// Every assignment notifies, also an unchanged value: observers de-duplicate
// for themselves.
void ReminderScheduler::setIsTimerActive(bool value)
{
    m_isTimerActive = value;
    emit isTimerActiveChanged(value);
}

void ReminderScheduler::setIsPaused(bool value)
{
    m_isPaused = value;
    emit isPausedChanged(value);
}

void ReminderScheduler::setIsIdlePaused(bool value)
{
    m_isIdlePaused = value;
    emit isIdlePausedChanged(value);
}

std::optional<qint64> ReminderScheduler::msecsUntilNextReminder() const
{
    if (!m_nextReminderDate.isValid())
        return std::nullopt;
    return m_clock.now().msecsTo(m_nextReminderDate);
}

void ReminderScheduler::setNextReminderDate(const QDateTime& value)
{
    m_nextReminderDate = value;
    emit nextReminderDateChanged(value);
}

void ReminderScheduler::setProgress(double value)
{
    m_progress = value;
    emit progressChanged(value);
}

void ReminderScheduler::setRemainingSeconds(int value)
{
    m_remainingSeconds = value;
    emit remainingSecondsChanged(value);
}

void ReminderScheduler::setIsMuted(bool value)
{
    m_isMuted = value;
    emit isMutedChanged(value);
}

void ReminderScheduler::startReminder(int intervalMinutes)
{
    stopReminder();

    // Outside the settings range: 0 or less would end the countdown at once
    // and loop through reminders, and a length in seconds beyond an int would
    // overflow. The minute value actually used is what is stored and printed.
    const int minutes = std::clamp(intervalMinutes, 1, maxIntervalMinutes);
    m_intervalMinutes = minutes;
    m_intervalSeconds = minutes * 60;
    m_elapsedSeconds = 0;

    setRemainingSeconds(m_intervalSeconds);
    setProgress(0.0);
    setIsPaused(false);
    setIsIdlePaused(false);
    setIsTimerActive(true);
    setIsMuted(isInMutePeriodNow());

    Console::line(QStringLiteral("[ReminderScheduler] 启动定时器: %1 分钟后触发").arg(minutes));
    Console::line(QStringLiteral("[ReminderScheduler] onReminderTriggered 是否已设置: %1")
                      .arg(boolWord(hasOnReminderTriggered())));

    if (m_isMuted) {
        // Frozen at the full length until the quiet hours end.
        freezeForMute();
    } else {
        setNextReminderDate(m_clock.now().addSecs(m_intervalSeconds));
        scheduleDeadline(m_intervalSeconds, DeadlineOrigin::Start);
    }
    startTickTimer();
}

void ReminderScheduler::stopReminder()
{
    m_timer.reset();
    m_tickTimer.reset();
    setIsTimerActive(false);
    setIsPaused(false);
    setIsIdlePaused(false);
    setNextReminderDate(QDateTime());
    setProgress(0.0);
    setRemainingSeconds(0);
    m_elapsedSeconds = 0;
    setIsMuted(false);
}

void ReminderScheduler::scheduleDeadline(int seconds, DeadlineOrigin origin)
{
    m_timer.reset();
    // The action only posts: the checks then see the state as it is after any
    // main-thread work already queued. A deadline that fired but whose job was
    // overtaken by a newer deadline (a fresh start or a shortened cycle queued
    // in between) must not end the new countdown: it steps aside silently.
    const quint64 generation = ++m_deadlineGeneration;
    TimerSource* timers = &m_timers;
    const QPointer<ReminderScheduler> weak(this);
    m_timer = m_timers.startSingleShot(std::chrono::seconds(seconds), [timers, weak, origin, generation] {
        timers->post([weak, origin, generation] {
            const bool fromStart = origin == DeadlineOrigin::Start;
            if (!weak) {
                if (fromStart)
                    Console::line(QStringLiteral("[ReminderScheduler] 定时器触发但 self 已释放"));
                return;
            }
            if (weak->m_deadlineGeneration != generation)
                return;
            if (weak->m_isPaused) {
                if (fromStart)
                    Console::line(QStringLiteral("[ReminderScheduler] 定时器触发但处于暂停状态，忽略"));
                return;
            }
            weak->handleCountdownFinished();
        });
    });
}

void ReminderScheduler::startTickTimer()
{
    m_tickTimer.reset();
    const QPointer<ReminderScheduler> weak(this);
    // Most ticks only count a second, or do nothing at all; on virtual time
    // those may be stepped over.
    m_tickTimer = m_timers.startRepeatingSkippable(std::chrono::seconds(1),
        [weak] {
            if (weak)
                weak->tick();
        },
        { [weak](std::chrono::milliseconds firstTickIn) {
             return weak ? weak->quietTicksAhead(firstTickIn.count()) : 0;
         },
            [weak](qint64 ticks) {
                if (weak)
                    weak->skipQuietTicks(ticks);
            } });
}

void ReminderScheduler::ensureTickTimer()
{
    if (!m_tickTimer)
        startTickTimer();
}

void ReminderScheduler::tick()
{
    if (!m_isTimerActive)
        return;
    syncMuteState();
    if (m_isPaused) {
        // Nothing is counted while paused; an idle pause watches for input.
        checkIdleResume();
        return;
    }
    if (m_isMuted)
        return;
    // May start the idle pause; this tick is counted all the same.
    checkIdleEnter();
    countSeconds(1);
}

void ReminderScheduler::countSeconds(qint64 seconds)
{
    m_elapsedSeconds
        = static_cast<int>(std::min<qint64>(m_elapsedSeconds + seconds, std::numeric_limits<int>::max()));
    const int total = std::max(m_intervalSeconds, 1);
    setProgress(std::min(static_cast<double>(m_elapsedSeconds) / total, 1.0));
    // Reaching 0 here ends nothing: only the deadline timer does.
    setRemainingSeconds(std::max(total - m_elapsedSeconds, 0));
}

qint64 ReminderScheduler::quietTicksAhead(qint64 firstTickInMs)
{
    constexpr qint64 unbounded = std::numeric_limits<qint64>::max();
    // A stopped or finished countdown: every tick returns at once.
    if (!m_isTimerActive)
        return unbounded;
    // Each tick first brings the quiet-hours hold in line with the clock.
    const qint64 ticks = ticksBeforeMuteChange(firstTickInMs);
    if (ticks == 0)
        return 0;
    if (m_isPaused) {
        // Without input the idle time only grows: an idle pause that goes on
        // now goes on. A pause by hand only ticks while frozen.
        if (m_idlePauseEnabled && m_isIdlePaused
            && !shouldIdlePause(currentIdleSeconds(), m_idlePauseMinutes))
            return 0;
        return ticks;
    }
    if (m_isMuted)
        return ticks; // frozen: nothing is counted
    if (!m_idlePauseEnabled || m_idlePauseMinutes < 1)
        return ticks;
    // The k-th tick reads at most the idle time of now plus the time until
    // it; the idle pause starts at the first that reaches the threshold. One
    // tick is kept in hand for the rounding of the readings.
    const double left = m_idlePauseMinutes * 60.0 - currentIdleSeconds() - firstTickInMs / 1000.0;
    const qint64 beforeIdle = left > 1.0 ? static_cast<qint64>(std::ceil(left)) - 1 : 0;
    return std::min(ticks, beforeIdle);
}

void ReminderScheduler::skipQuietTicks(qint64 ticks)
{
    // Only a running countdown counts; the other ticks would have returned.
    if (!m_isTimerActive || m_isPaused || m_isMuted || ticks < 1)
        return;
    countSeconds(ticks);
}

void ReminderScheduler::handleCountdownFinished()
{
    if (m_idlePauseEnabled && shouldIdlePause(currentIdleSeconds(), m_idlePauseMinutes)) {
        // Held back until the user is back: leaving the idle pause finds no
        // seconds left and comes back here.
        Console::line(QStringLiteral("[ReminderScheduler] 定时器触发但系统处于闲置状态，进入闲置暂停"));
        enterIdlePause();
        return;
    }
    if (!m_isTimerActive || m_isPaused) {
        Console::line(QStringLiteral("[ReminderScheduler] 定时器触发但已暂停/未运行，忽略"));
        return;
    }
    if (suppressIfMuted())
        return;
    finishCountdown();
}

bool ReminderScheduler::finishNow()
{
    // The quiet hours may have begun since the last tick looked.
    if (m_isTimerActive)
        syncMuteState();
    if (!m_isTimerActive || m_isPaused || m_isMuted)
        return false;
    // The deadline would otherwise fire later, into the break or the next
    // countdown's time, and report itself ignored.
    m_timer.reset();
    finishCountdown();
    return true;
}

void ReminderScheduler::finishCountdown()
{
    Console::line(QStringLiteral("[ReminderScheduler] ⏰ 定时器触发！准备调用 onReminderTriggered"));
    setIsTimerActive(false);
    setRemainingSeconds(0);
    setProgress(1.0);
    // A copy: the callback may install another one while it runs.
    if (const auto callback = m_onReminderTriggered)
        callback();
    Console::line(QStringLiteral("[ReminderScheduler] onReminderTriggered 调用完成"));
}

void ReminderScheduler::resumeFromPause()
{
    if (m_isMuted) {
        // Stays frozen; the end of the quiet hours schedules the deadline.
        setNextReminderDate(QDateTime());
        return;
    }
    if (m_remainingSeconds < 1) {
        handleCountdownFinished();
        return;
    }
    setNextReminderDate(m_clock.now().addSecs(m_remainingSeconds));
    scheduleDeadline(m_remainingSeconds, DeadlineOrigin::Resume);
}

void ReminderScheduler::pause()
{
    if (m_isMuted)
        return;
    if (!m_isTimerActive || m_isPaused)
        return;
    setIsPaused(true);
    m_timer.reset();
    m_tickTimer.reset();
    m_activities->logActivity(ActivityType::Pause);
}

void ReminderScheduler::resume()
{
    if (!m_isPaused)
        return;
    setIsPaused(false);
    m_activities->logActivity(ActivityType::Resume);
    syncMuteState();
    resumeFromPause();
    startTickTimer();
}

bool ReminderScheduler::shouldShortenCurrentCycle(
    int newIntervalSeconds, int runningIntervalSeconds, int remainingSeconds, bool isTimerActive)
{
    return isTimerActive && newIntervalSeconds < runningIntervalSeconds
        && newIntervalSeconds < remainingSeconds;
}

bool ReminderScheduler::applyIntervalIfSmaller(int minutes)
{
    // Compared as at least one minute; clamped above so the seconds fit an int
    // (such a length is never shorter than a running cycle anyway).
    const int newSeconds = std::clamp(minutes, 1, maxIntervalMinutes) * 60;
    if (!shouldShortenCurrentCycle(newSeconds, m_intervalSeconds, m_remainingSeconds, m_isTimerActive))
        return false;

    Console::line(QStringLiteral("[ReminderScheduler] 提醒间隔调小 %1 → %2 分钟，立即压缩本轮剩余")
                      .arg(m_intervalSeconds / 60)
                      .arg(minutes));
    // The cycle starts over from now with the new length.
    m_intervalMinutes = minutes;
    m_intervalSeconds = newSeconds;
    m_elapsedSeconds = 0;
    setRemainingSeconds(newSeconds);
    setProgress(0.0);

    if (m_isPaused)
        setNextReminderDate(QDateTime()); // resume() schedules the new length
    else
        resumeFromPause(); // replaces the pending deadline, or stays frozen
    return true;
}
