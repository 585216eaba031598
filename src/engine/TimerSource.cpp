#include "engine/TimerSource.h"

#include "engine/Clock.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <limits>

namespace {

using std::chrono::milliseconds;

/// One QTimer behind a Timer handle. QTimer holds at most INT_MAX ms (about
/// 24.8 days); longer single-shot delays are run as a chain of maximal waits.
class QtTimer final : public Timer {
public:
    QtTimer(milliseconds delay, bool repeating, std::function<void()> action)
        : m_timer(new QTimer)
        , m_remaining(std::max<milliseconds::rep>(delay.count(), 0))
        , m_repeating(repeating)
        , m_action(std::make_shared<std::function<void()>>(std::move(action)))
    {
        // No tolerance: a coarse timer may be 5 % off, minutes on an hour's
        // deadline, and a once-a-second countdown would visibly stutter. Each
        // timer wakes the process once per period either way.
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setSingleShot(!repeating);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { fire(); });
        armNext();
    }

    ~QtTimer() override
    {
        // The handle may be destroyed from inside its own action, during the
        // timer's signal: never delete the QTimer there.
        m_timer->stop();
        m_timer->disconnect();
        m_timer->deleteLater();
    }

private:
    static constexpr milliseconds::rep maxChunk = std::numeric_limits<int>::max();

    void armNext()
    {
        const auto chunk = std::min(m_remaining, maxChunk);
        m_remaining -= chunk;
        m_timer->start(static_cast<int>(chunk));
    }

    void fire()
    {
        if (!m_repeating && m_remaining > 0) {
            armNext();
            return;
        }
        // Keep the action alive on our own stack: it may destroy this handle.
        const auto action = m_action;
        (*action)();
    }

    QTimer* m_timer;
    milliseconds::rep m_remaining;
    bool m_repeating;
    std::shared_ptr<std::function<void()>> m_action;
};

} // namespace

// Every run comes: on real time nothing is gained by stepping over a second,
// and the owner's display follows each one.
std::unique_ptr<Timer> TimerSource::startRepeatingSkippable(
    milliseconds interval, std::function<void()> action, QuietRuns quiet)
{
    Q_UNUSED(quiet);
    return startRepeating(interval, std::move(action));
}

std::unique_ptr<Timer> QtTimerSource::startSingleShot(milliseconds delay, std::function<void()> action)
{
    return std::make_unique<QtTimer>(delay, false, std::move(action));
}

std::unique_ptr<Timer> QtTimerSource::startRepeating(milliseconds interval, std::function<void()> action)
{
    return std::make_unique<QtTimer>(std::max(interval, milliseconds(1)), true, std::move(action));
}

void QtTimerSource::post(std::function<void()> job)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(job), Qt::QueuedConnection);
}

QtTimerSource& QtTimerSource::instance()
{
    static QtTimerSource source;
    return source;
}

SystemClock& SystemClock::instance()
{
    static SystemClock clock;
    return clock;
}
