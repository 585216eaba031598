#pragma once

#include "ManualTime.h"

#include "engine/away/BootClock.h"

#include <chrono>

/// The kernel's boot clocks on virtual time: both follow the time of a
/// ManualTime until sleep() lets the machine sleep, which moves the boot clock
/// and the wall clock on while the monotonic clock and every timer stand
/// still, as a suspend does.
class ManualBootClock final : public BootClock {
public:
    /// Boot was `uptime` before the virtual time's start.
    explicit ManualBootClock(ManualTime& time, std::chrono::milliseconds uptime = std::chrono::hours(2))
        : m_time(time)
        , m_uptimeMs(uptime.count())
    { }

    qint64 boottimeMs() const override { return monotonicMs() + m_sleptMs; }
    qint64 monotonicMs() const override { return m_uptimeMs + m_time.elapsedMs(); }

    /// Sleeps for `duration`: no timer fires, and the wall clock is that much
    /// later on waking. The time's suspend-aware timers come that much closer.
    void sleep(std::chrono::milliseconds duration)
    {
        m_sleptMs += duration.count();
        m_time.suspend(duration);
    }
    qint64 sleptMs() const { return m_sleptMs; }

private:
    ManualTime& m_time;
    qint64 m_uptimeMs;
    qint64 m_sleptMs = 0;
};
