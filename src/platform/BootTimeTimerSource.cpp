#include "platform/BootTimeTimerSource.h"

#include "engine/Console.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;

timespec toTimespec(milliseconds value)
{
    timespec time {};
    time.tv_sec = static_cast<time_t>(value.count() / 1000);
    time.tv_nsec = static_cast<long>((value.count() % 1000) * 1000000);
    return time;
}

/// One timerfd behind a Timer handle.
class BootTimeTimer final : public Timer {
public:
    BootTimeTimer(int fd, std::function<void()> action)
        : m_fd(fd)
        , m_notifier(new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read))
        , m_action(std::make_shared<std::function<void()>>(std::move(action)))
    {
        QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { fire(); });
    }

    ~BootTimeTimer() override
    {
        // Disabled, the notifier no longer watches the descriptor, which can
        // then be closed. Destroyed from inside its own action, during the
        // notifier's signal, the handle leaves the notifier to the event loop.
        m_notifier->setEnabled(false);
        m_notifier->disconnect();
        *m_alive = false;
        if (m_firing > 0) {
            m_notifier->deleteLater();
        } else {
            delete m_notifier;
        }
        ::close(m_fd);
    }

private:
    void fire()
    {
        // Reading resets the expiry count; a repeating timer that missed
        // periods while the machine slept reports them all at once.
        quint64 expirations = 0;
        if (::read(m_fd, &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations))
            return; // woken without an expiry (EAGAIN): nothing is due yet
        // Keep the action alive on our own stack: it may destroy this handle.
        const auto action = m_action;
        const std::shared_ptr<bool> alive = m_alive;
        ++m_firing;
        (*action)();
        if (*alive)
            --m_firing;
    }

    int m_fd;
    QSocketNotifier* m_notifier;
    int m_firing = 0; ///< actions under way (one, or more in nested event loops)
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::shared_ptr<std::function<void()>> m_action;
};

} // namespace

std::unique_ptr<Timer> BootTimeTimerSource::startSingleShot(milliseconds delay, std::function<void()> action)
{
    return start(delay, milliseconds(0), std::move(action));
}

std::unique_ptr<Timer> BootTimeTimerSource::startRepeating(
    milliseconds interval, std::function<void()> action)
{
    const milliseconds period = std::max(interval, milliseconds(1));
    return start(period, period, std::move(action));
}

std::unique_ptr<Timer> BootTimeTimerSource::start(
    milliseconds delay, milliseconds interval, std::function<void()> action)
{
    const int fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    itimerspec expiry {};
    // An all-zero expiry disarms a timerfd: a delay of 0 waits one nanosecond.
    expiry.it_value = toTimespec(std::max(delay, milliseconds(0)));
    if (expiry.it_value.tv_sec == 0 && expiry.it_value.tv_nsec == 0)
        expiry.it_value.tv_nsec = 1;
    expiry.it_interval = toTimespec(interval);
    if (fd >= 0 && ::timerfd_settime(fd, 0, &expiry, nullptr) == 0)
        return std::make_unique<BootTimeTimer>(fd, std::move(action));

    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!m_fallbackReported) {
        m_fallbackReported = true;
        Console::line(QStringLiteral("[BootTimeTimerSource] 无法使用 CLOCK_BOOTTIME 定时器，改用普通定时器: ")
            + QString::fromLocal8Bit(std::strerror(error)));
    }
    QtTimerSource& fallback = QtTimerSource::instance();
    return interval.count() > 0 ? fallback.startRepeating(interval, std::move(action))
                                : fallback.startSingleShot(delay, std::move(action));
}

void BootTimeTimerSource::post(std::function<void()> job)
{
    QtTimerSource::instance().post(std::move(job));
}

BootTimeTimerSource& BootTimeTimerSource::instance()
{
    static BootTimeTimerSource source;
    return source;
}
