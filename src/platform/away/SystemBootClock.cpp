#include "platform/away/SystemBootClock.h"

#include <ctime>

namespace {

qint64 readMs(clockid_t id)
{
    timespec now {};
    // Both clocks exist on every Linux since 2.6.39; a failure reads as 0,
    // which only makes a time asleep look shorter.
    if (clock_gettime(id, &now) != 0)
        return 0;
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

} // namespace

qint64 SystemBootClock::boottimeMs() const
{
    return readMs(CLOCK_BOOTTIME);
}

qint64 SystemBootClock::monotonicMs() const
{
    return readMs(CLOCK_MONOTONIC);
}

SystemBootClock& SystemBootClock::instance()
{
    static SystemBootClock clock;
    return clock;
}
