// The two automatic holds on the countdown, both run on the one-second tick:
// the idle pause, which stops the countdown while nobody uses the computer,
// and the quiet hours, a daily window during which it is frozen and no
// reminder is shown.
#include "engine/ReminderScheduler.h"

#include "engine/ActivityRecorder.h"
#include "engine/Clock.h"
#include "engine/Console.h"
#include "engine/IdleTimeSource.h"
#include "engine/TimerSource.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

// ---- Idle pause ------------------------------------------------------------

void ReminderScheduler::updateIdleConfig(bool enabled, int minutes)
{
    m_idlePauseEnabled = enabled;
    m_idlePauseMinutes = std::max(minutes, 0);
    m_idleConfigured = true;
    // A source that is told of idleness re-arms its notice on a new threshold.
    m_idleTime->setIdleThreshold(m_idlePauseEnabled, m_idlePauseMinutes);
    if (enabled)
        return; // the new threshold applies from the next tick
    if (!m_isIdlePaused)
        return;
    leaveIdlePause(
        QStringLiteral("[ReminderScheduler] 闲置暂停功能已关闭，恢复倒计时"), ActivityType::Resume);
}

double ReminderScheduler::currentIdleSeconds()
{
    const double seconds = m_idleTime->idleSeconds();
    // A failed reading (negative or not a number) means the user is present.
    return seconds > 0.0 ? seconds : 0.0;
}

void ReminderScheduler::checkIdleEnter()
{
    if (!m_idlePauseEnabled)
        return;
    const double idle = currentIdleSeconds();
    if (!shouldIdlePause(idle, m_idlePauseMinutes))
        return;
    // Printed as a whole number, truncated; formatting the floored double
    // stays defined however large the reading is.
    Console::line(QStringLiteral("[ReminderScheduler] 系统闲置 %1 秒 ≥ %2 分钟，暂停倒计时")
                      .arg(QString::number(std::floor(idle), 'f', 0))
                      .arg(m_idlePauseMinutes));
    enterIdlePause();
}

void ReminderScheduler::enterIdlePause()
{
    if (m_isPaused)
        return; // a pause by hand stays one
    setIsIdlePaused(true);
    setIsPaused(true);
    setNextReminderDate(QDateTime());
    // The tick keeps running to notice the user's return.
    m_timer.reset();
    m_activities->logActivity(ActivityType::IdlePause);
}

void ReminderScheduler::checkIdleResume()
{
    if (!m_idlePauseEnabled || !m_isIdlePaused)
        return;
    if (shouldIdlePause(currentIdleSeconds(), m_idlePauseMinutes))
        return;
    exitIdlePause();
}

namespace {

QString userReturnedLine()
{
    return QStringLiteral("[ReminderScheduler] 检测到用户恢复操作，继续倒计时");
}

} // namespace

void ReminderScheduler::exitIdlePause()
{
    if (!m_isIdlePaused)
        return;
    leaveIdlePause(userReturnedLine(), ActivityType::IdleResume);
}

bool ReminderScheduler::exitIdlePauseWithFreshCountdown(int intervalMinutes)
{
    if (!m_isIdlePaused)
        return false;
    // Going on with the seconds left could end a countdown held at its
    // deadline and show the break the user has just taken.
    endIdlePause(userReturnedLine(), ActivityType::IdleResume);
    startReminder(intervalMinutes);
    return true;
}

void ReminderScheduler::leaveIdlePause(const QString& message, ActivityType activity)
{
    endIdlePause(message, activity);
    resumeFromPause();
}

void ReminderScheduler::endIdlePause(const QString& message, ActivityType activity)
{
    Console::line(message);
    setIsIdlePaused(false);
    setIsPaused(false);
    m_activities->logActivity(activity);
}

// ---- Quiet hours -----------------------------------------------------------

void ReminderScheduler::updateMuteConfig(std::optional<QString> start, std::optional<QString> end)
{
    // Kept as given: what does not parse simply means no quiet hours. The
    // minutes they denote are read once here rather than at every tick.
    m_muteStart = std::move(start);
    m_muteEnd = std::move(end);
    m_muteStartMinute = parseMinutes(m_muteStart);
    m_muteEndMinute = parseMinutes(m_muteEnd);
    syncMuteState();
}

bool ReminderScheduler::isInMutePeriodNow() const
{
    // The hour and minute the clock itself reports. Asking for its zone would
    // fail for a TZ that Qt's zone database does not know (an invalid zone),
    // while the system clock still has a local time for it, as the C library
    // reads TZ: such a zone then behaves like the system clock.
    return isInMuteWindow(m_clock.now().time(), m_muteStartMinute, m_muteEndMinute);
}

qint64 ReminderScheduler::ticksBeforeMuteChange(qint64 firstTickInMs) const
{
    constexpr qint64 unbounded = std::numeric_limits<qint64>::max();
    // Everything from the first tick on.
    const QDateTime now = m_clock.now().addMSecs(firstTickInMs);
    const QTime wall = now.time();
    const bool muted = isInMuteWindow(wall, m_muteStartMinute, m_muteEndMinute);
    if (muted != m_isMuted || !wall.isValid())
        return 0;
    if (!m_muteStartMinute || !m_muteEndMinute || *m_muteStartMinute == *m_muteEndMinute)
        return unbounded; // no quiet hours: never inside
    // The window's next edge on the wall clock: its end from inside, its
    // start from outside.
    const int current = wall.hour() * 60 + wall.minute();
    const int edge = muted ? *m_muteEndMinute : *m_muteStartMinute;
    const int minutes = (edge - current + 1440) % 1440;
    qint64 ms = minutes * 60'000LL - (wall.second() * 1000LL + wall.msec());
    // The wall clock jumps where the zone changes its offset (daylight
    // saving time): not beyond that.
    const QTimeZone zone = now.timeZone();
    if (zone.isValid() && zone.hasTransitions()) {
        const QTimeZone::OffsetData next = zone.nextTransition(now);
        if (next.atUtc.isValid())
            ms = std::min(ms, now.msecsTo(next.atUtc));
    } else if (now.addMSecs(ms).offsetFromUtc() != now.offsetFromUtc()) {
        return 0;
    }
    // Ticks one second apart, the first now: those before the edge.
    return ms > 0 ? (ms + 999) / 1000 : 0;
}

void ReminderScheduler::syncMuteState()
{
    const bool muted = isInMutePeriodNow();
    if (muted == m_isMuted)
        return;
    setIsMuted(muted);
    if (!m_isTimerActive)
        return; // a stopped or finished countdown only gets the flag
    if (muted)
        freezeForMute();
    else
        unfreezeAfterMute();
}

void ReminderScheduler::freezeForMute()
{
    setIsMuted(true);
    // Also revives a countdown that has just finished, so that its reminder
    // waits for the end of the window.
    setIsTimerActive(true);
    m_timer.reset();
    setNextReminderDate(QDateTime());
    // The tick notices the end of the window (a pause by hand has none).
    ensureTickTimer();
    Console::line(
        QStringLiteral("[ReminderScheduler] 进入免打扰，倒计时冻结于 %1 秒").arg(m_remainingSeconds));
}

void ReminderScheduler::unfreezeAfterMute()
{
    setIsMuted(false);
    Console::line(QStringLiteral("[ReminderScheduler] 免打扰结束，从冻结处继续倒计时"));
    // A countdown paused by hand stays paused until resumed.
    if (m_isTimerActive && !m_isPaused)
        resumeFromPause();
}

bool ReminderScheduler::suppressIfMuted()
{
    if (!isInMutePeriodNow())
        return false;
    freezeForMute();
    return true;
}
