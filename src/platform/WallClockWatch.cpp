#include "platform/WallClockWatch.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <limits>
#include <sys/timerfd.h>
#include <unistd.h>

WallClockWatch::WallClockWatch(QObject* parent)
    : QObject(parent)
    , m_fd(::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC))
{
    if (m_fd < 0)
        return;
    if (!arm()) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_notifier = new QSocketNotifier(static_cast<qintptr>(m_fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WallClockWatch::onReadable);
}

WallClockWatch::~WallClockWatch()
{
    // The notifier stops watching before the descriptor closes.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

bool WallClockWatch::arm()
{
    // An absolute expiry no clock reaches: the timer only ever ends by being
    // cancelled.
    itimerspec expiry {};
    expiry.it_value.tv_sec = std::numeric_limits<time_t>::max();
    return ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &expiry, nullptr) == 0;
}

void WallClockWatch::onReadable()
{
    std::uint64_t expirations = 0;
    if (::read(m_fd, &expirations, sizeof expirations) >= 0 || errno != ECANCELED)
        return; // not a change of the clock (EAGAIN: woken for nothing)
    // A cancelled timer stays cancelled, readable at once, until armed anew.
    // Not armed again, it would be readable for ever: the watch ends.
    if (!arm())
        m_notifier->setEnabled(false);
    emit changed();
}
