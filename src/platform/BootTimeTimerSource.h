#pragma once

#include "engine/TimerSource.h"

/// Main-thread timers on CLOCK_BOOTTIME: a timerfd watched by a
/// QSocketNotifier. Unlike Qt's timers, which run on CLOCK_MONOTONIC, their
/// time goes on while the machine is suspended, so a timer due during a
/// suspend fires as soon as the machine wakes (it does not wake the machine).
///
/// Where no timerfd can be made (an old kernel, a sandbox that forbids it,
/// no file descriptors left), it falls back to Qt's timers and says so once.
/// post() is the main queue, as with QtTimerSource.
class BootTimeTimerSource final : public TimerSource {
public:
    std::unique_ptr<Timer> startSingleShot(
        std::chrono::milliseconds delay, std::function<void()> action) override;
    /// A repeating timer that missed several periods (the machine slept
    /// through them) runs its action once for all of them.
    std::unique_ptr<Timer> startRepeating(
        std::chrono::milliseconds interval, std::function<void()> action) override;
    void post(std::function<void()> job) override;

    /// The process-wide source, made on first use.
    static BootTimeTimerSource& instance();

private:
    std::unique_ptr<Timer> start(
        std::chrono::milliseconds delay, std::chrono::milliseconds interval, std::function<void()> action);

    bool m_fallbackReported = false;
};
