#include "engine/away/AwayBreakRule.h"

#include "engine/BreakCounter.h"
#include "engine/Clock.h"
#include "engine/Console.h"
#include "engine/ReminderScheduler.h"
#include "engine/SettingsStore.h"
#include "engine/away/AwayMonitor.h"

namespace {

/// Whole seconds, rounded down, as the lines print them.
qint64 wholeSeconds(qint64 ms)
{
    return ms / 1000;
}

} // namespace

AwayBreakRule::AwayBreakRule(AwayMonitor& monitor, ReminderScheduler& scheduler, SettingsStore& settings,
    BreakCounter& breaks, const Clock& clock, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_settings(settings)
    , m_breaks(breaks)
    , m_clock(clock)
    , m_hooks(std::move(hooks))
{
    connect(&monitor, &AwayMonitor::awayBegan, this, &AwayBreakRule::onAwayBegan);
    connect(&monitor, &AwayMonitor::awayEnded, this, &AwayBreakRule::onAwayEnded);
}

AwayBreakRule::~AwayBreakRule() = default;

void AwayBreakRule::onAwayBegan()
{
    if (!m_hooks.enabled || !m_hooks.enabled())
        return;
    Console::line(QStringLiteral("[AwayBreakRule] 检测到锁屏或休眠，开始计算离开时间"));
}

void AwayBreakRule::onAwayEnded(qint64 awayMs)
{
    // Read when the episode ends: the choice may have changed meanwhile.
    if (!m_hooks.enabled || !m_hooks.enabled())
        return;
    const Settings settings = m_settings.getSettings();
    const qint64 breakMs = qint64(settings.mainCountdown) * 1000;
    if (awayMs < breakMs) {
        Console::line(QStringLiteral("[AwayBreakRule] 离开 %1 秒，短于休息时长 %2 秒，倒计时不变")
                          .arg(wholeSeconds(awayMs))
                          .arg(settings.mainCountdown));
        return;
    }
    if (m_scheduler.isPaused() && !m_scheduler.isIdlePaused()) {
        // The user asked for no reminders: the pause is theirs to end.
        Console::line(QStringLiteral("[AwayBreakRule] 离开 %1 秒，倒计时已手动暂停，保持暂停")
                          .arg(wholeSeconds(awayMs)));
        return;
    }
    const bool running = m_scheduler.isTimerActive();
    const bool onScreen = !running && m_hooks.isBreakOnScreen && m_hooks.isBreakOnScreen();
    const bool held = !running && !onScreen && m_hooks.isBreakHeld && m_hooks.isBreakHeld();
    // A countdown that has ended has its break on screen, or held back while
    // another program is full screen, or about to be shown a moment after the
    // deadline: then it stays.
    if (!running && !onScreen && !held)
        return;
    Console::line(QStringLiteral("[AwayBreakRule] 离开 %1 秒 ≥ 休息时长 %2 秒，算作已休息，重新开始倒计时")
                      .arg(wholeSeconds(awayMs))
                      .arg(settings.mainCountdown));
    if (onScreen) {
        // Its dismiss action starts the next countdown and logs the break.
        m_hooks.endBreakOnScreen();
        return;
    }
    // A fresh countdown; a break held back goes with the old one.
    if (!m_scheduler.exitIdlePauseWithFreshCountdown(settings.reminderInterval))
        m_scheduler.startReminder(settings.reminderInterval);
    m_breaks.breakTakenAway(m_clock.now().addMSecs(-awayMs), settings.mainCountdown);
}
