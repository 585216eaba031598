#include "engine/TimedPause.h"

#include "engine/Clock.h"
#include "engine/Console.h"
#include "engine/ReminderScheduler.h"
#include "engine/TimerSource.h"

#include <QPointer>

TimedPause::TimedPause(ReminderScheduler& scheduler, const Clock& clock, TimerSource& timers, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_clock(clock)
    , m_timers(timers)
{
    // Whatever ends the pause before its time ends it for good: a resume by
    // hand (menu or dashboard), a fresh start or a stop all clear isPaused.
    connect(&m_scheduler, &ReminderScheduler::isPausedChanged, this, [this](bool paused) {
        if (!paused)
            cancel();
    });
}

TimedPause::~TimedPause() = default;

bool TimedPause::canStart() const
{
    return m_scheduler.isTimerActive() && !m_scheduler.isMuted() && !m_scheduler.isPaused();
}

bool TimedPause::start(std::chrono::seconds duration)
{
    // Already paused (this pause or another): pause() would change nothing,
    // and the pending end, if any, stays as it is.
    if (!canStart())
        return false;
    m_scheduler.pause();
    if (!m_scheduler.isPaused())
        return false;

    const QPointer<TimedPause> weak(this);
    m_timer = m_timers.startSingleShot(duration, [weak] {
        if (weak)
            weak->finish();
    });
    setEndsAt(m_clock.now().addSecs(duration.count()));
    // The menu's pauses are whole minutes; a pause asked for from the command
    // line may have seconds.
    const QString endsAt = m_endsAt.toString(QStringLiteral("HH:mm"));
    if (duration.count() % 60 == 0)
        Console::line(QStringLiteral("[TimedPause] 暂停倒计时 %1 分钟，%2 自动继续")
                          .arg(duration.count() / 60)
                          .arg(endsAt));
    else
        Console::line(
            QStringLiteral("[TimedPause] 暂停倒计时 %1 秒，%2 自动继续").arg(duration.count()).arg(endsAt));
    return true;
}

QString TimedPause::toolTipText() const
{
    if (!m_endsAt.isValid())
        return QString();
    return tr("已暂停，%1 自动继续").arg(m_endsAt.toString(QStringLiteral("HH:mm")));
}

void TimedPause::finish()
{
    // Cleared first: the resume below reports isPaused = false, which must
    // find nothing left to cancel. The handle goes last, after its action.
    std::unique_ptr<Timer> ending = std::move(m_timer);
    setEndsAt(QDateTime());
    Console::line(QStringLiteral("[TimedPause] 定时暂停结束，继续倒计时"));
    // As the dashboard resumes: an idle flag is cleared before resume(). Inside
    // the quiet hours resume() leaves the countdown frozen until they end.
    m_scheduler.setIsIdlePaused(false);
    m_scheduler.resume();
}

void TimedPause::cancel()
{
    if (!m_timer)
        return;
    m_timer.reset();
    setEndsAt(QDateTime());
}

void TimedPause::setEndsAt(const QDateTime& value)
{
    m_endsAt = value;
    emit endsAtChanged(value);
}
