/*
 * Gathers the scheduler, the timed pause, the break counter and the overlay hooks into one
 * ControlState, and carries out the command verbs against them. Every source signal goes to
 * refresh, which queues at most one publish per turn of the event loop; publish reads the snapshot
 * again and emits changed only when it differs from the stored one. Each verb checks holdReason
 * first, then acts through the same scheduler or overlay call the on-screen control uses, and
 * returns an Outcome saying why it was refused.
 */
#include "control/InstanceControl.h"

#include "control/PauseDuration.h"
#include "engine/BreakCounter.h"
#include "engine/Clock.h"
#include "engine/ReminderScheduler.h"
#include "engine/TimedPause.h"

#include <QPointer>
#include <QTimer>

InstanceControl::InstanceControl(ReminderScheduler& scheduler, TimedPause& timedPause, BreakCounter& breaks,
    const Clock& clock, BreakScreen breakScreen, std::function<void()> quit, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_timedPause(timedPause)
    , m_breaks(breaks)
    , m_clock(clock)
    , m_breakScreen(std::move(breakScreen))
    , m_quit(std::move(quit))
{
    // Read on every assignment; announced only when the snapshot differs,
    // which the second ticks of a running countdown never make it do.
    for (const auto signal : { &ReminderScheduler::isTimerActiveChanged, &ReminderScheduler::isPausedChanged,
             &ReminderScheduler::isIdlePausedChanged, &ReminderScheduler::isMutedChanged }) {
        connect(&m_scheduler, signal, this, &InstanceControl::refresh);
    }
    connect(&m_scheduler, &ReminderScheduler::nextReminderDateChanged, this, &InstanceControl::refresh);
    connect(&m_scheduler, &ReminderScheduler::remainingSecondsChanged, this, &InstanceControl::refresh);
    connect(&m_timedPause, &TimedPause::endsAtChanged, this, &InstanceControl::refresh);
    connect(&m_breaks, &BreakCounter::todayCountChanged, this, &InstanceControl::refresh);
    // The first snapshot is stored without emitting changed, so every announcement is a real
    // change from it.
    m_state = read();
}

qint64 InstanceControl::nowMs() const
{
    return m_clock.now().toMSecsSinceEpoch();
}

ControlState InstanceControl::read()
{
    const ReminderScheduler& s = m_scheduler;
    ControlState state;
    state.kind = ControlState::Kind::Running;
    state.breaksToday = m_breaks.todayCount();
    // Every hook may be empty; an empty one counts as false or 0 here and below.
    const bool onScreen = m_breakScreen.isOnScreen && m_breakScreen.isOnScreen();
    // Clearing the stored deadline once the overlay is gone lets the next break fix a fresh one.
    if (!onScreen)
        m_breakDeadlineMs = 0;
    if (onScreen) {
        state.kind = ControlState::Kind::Break;
        const int left = m_breakScreen.secondsLeft ? m_breakScreen.secondsLeft() : 0;
        // The deadline is fixed only on the first read with the overlay up: with 20 seconds left
        // at time T it becomes T + 20000 ms and stays there while the overlay counts down.
        if (m_breakDeadlineMs == 0)
            m_breakDeadlineMs = nowMs() + qint64(left) * 1000;
        state.deadlineMs = m_breakDeadlineMs;
        state.total = m_breakScreen.lengthSeconds ? m_breakScreen.lengthSeconds() : 0;
        return state;
    }
    if (!s.isTimerActive()) {
        // Finished: the break is on its way, its overlay still being made
        // (stopped only before start-up is through). Held back while another
        // program is full screen, it is a countdown with no seconds left.
        if (m_breakScreen.isHeldBack && m_breakScreen.isHeldBack()) {
            // The kind stays Running with no deadline and remaining 0, so the seconds left read as
            // 0 against the full interval.
            state.total = s.currentIntervalMinutes() * 60;
            return state;
        }
        // Otherwise the coming break is shown frozen at its planned length, with no deadline yet.
        state.kind = ControlState::Kind::Break;
        state.total = m_breakScreen.plannedSeconds ? m_breakScreen.plannedSeconds() : 0;
        state.remaining = state.total;
        return state;
    }
    state.total = s.currentIntervalMinutes() * 60;
    state.resumeAtMs = m_timedPause.endsAt().isValid() ? m_timedPause.endsAt().toMSecsSinceEpoch() : 0;
    // Quiet takes precedence over idle, idle over paused; only a plain running countdown with a
    // valid next reminder date counts by the clock, every other state freezes at remainingSeconds.
    if (s.isMuted())
        state.kind = ControlState::Kind::Quiet;
    else if (s.isIdlePaused())
        state.kind = ControlState::Kind::Idle;
    else if (s.isPaused())
        state.kind = ControlState::Kind::Paused;
    else
        state.kind = ControlState::Kind::Running;
    if (state.kind == ControlState::Kind::Running && s.nextReminderDate().isValid())
        state.deadlineMs = s.nextReminderDate().toMSecsSinceEpoch();
    else
        state.remaining = s.remainingSeconds();
    return state;
}

const ControlState& InstanceControl::state()
{
    // Flushes a pending refresh at once so the caller never gets a snapshot older than the signals
    // already received; the queued publish then finds the flag cleared and does nothing.
    publish();
    return m_state;
}

void InstanceControl::refresh()
{
    // std::exchange returns the old flag: a second signal in the same turn finds it set and queues
    // no second call.
    if (std::exchange(m_refreshPending, true))
        return;
    QMetaObject::invokeMethod(this, &InstanceControl::publish, Qt::QueuedConnection);
}

void InstanceControl::publish()
{
    // Clearing the flag here lets the queued call and state() each handle a pending change only
    // once; with nothing pending it returns without reading.
    if (!std::exchange(m_refreshPending, false))
        return;
    const ControlState now = read();
    if (now == m_state)
        return;
    const ControlState before = std::exchange(m_state, now);
    emit changed(before, now);
}

QString InstanceControl::holdReason() const
{
    // Checked in the same order as read(), so the reason matches the kind a status would show.
    if (m_breakScreen.isOnScreen && m_breakScreen.isOnScreen())
        return QStringLiteral("休息已在进行中");
    if (!m_scheduler.isTimerActive())
        return QStringLiteral("倒计时已结束，休息即将开始");
    if (m_scheduler.isMuted())
        return QStringLiteral("正处于免打扰时段");
    if (m_scheduler.isIdlePaused())
        return QStringLiteral("正处于闲置暂停");
    if (m_scheduler.isPaused())
        return QStringLiteral("倒计时已暂停");
    return QString();
}

InstanceControl::Outcome InstanceControl::pause(uint seconds)
{
    const auto longest = uint(PauseDuration::longest.count());
    // 0 passes this check and means a pause by hand.
    if (seconds > longest)
        return { Refusal::InvalidArgument, QStringLiteral("暂停时长须在 1 秒到 24 小时之间") };
    if (const QString reason = holdReason(); !reason.isEmpty())
        return { Refusal::NotAllowed, reason + QStringLiteral("，无法暂停") };
    // As the tray menu's entries: "暂停倒计时" by hand, the timed ones through
    // the pause that ends by itself.
    if (seconds == 0)
        m_scheduler.pause();
    else
        m_timedPause.start(std::chrono::seconds(seconds));
    // The verb counts as done only if the scheduler really ended up paused.
    if (!m_scheduler.isPaused())
        return { Refusal::NotAllowed, QStringLiteral("无法暂停") };
    return {};
}

InstanceControl::Outcome InstanceControl::resume()
{
    if (!m_scheduler.isPaused())
        return { Refusal::NotAllowed, QStringLiteral("倒计时没有暂停") };
    // As "继续倒计时": an idle pause ends the same way as a pause by hand.
    m_scheduler.setIsIdlePaused(false);
    m_scheduler.resume();
    return {};
}

InstanceControl::Outcome InstanceControl::startBreak()
{
    if (const QString reason = holdReason(); !reason.isEmpty())
        return { Refusal::NotAllowed, reason + QStringLiteral("，无法开始休息") };
    if (!m_scheduler.finishNow()) {
        return { Refusal::NotAllowed, holdReason() + QStringLiteral("，无法开始休息") };
    }
    return {};
}

InstanceControl::Outcome InstanceControl::skipBreak()
{
    // An empty hook is refused the same way as a skip that found no break.
    if (!m_breakScreen.skip || !m_breakScreen.skip())
        return { Refusal::NotAllowed, QStringLiteral("现在没有休息可以跳过") };
    return {};
}

InstanceControl::Outcome InstanceControl::quit()
{
    // The lambda holds its own copy of the quit function, and with this as its context it is
    // dropped if this object is destroyed before the event loop reaches it.
    QTimer::singleShot(0, this, [quit = m_quit] {
        if (quit)
            quit();
    });
    return {};
}
