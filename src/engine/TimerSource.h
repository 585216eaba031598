#pragma once

#include <chrono>
#include <functional>
#include <memory>

/// A scheduled timer. Destroying the handle cancels the timer; it is safe to
/// destroy it from inside its own action.
class Timer {
public:
    virtual ~Timer() = default;
};

/// Main-thread timers and the main queue, injected so that tests can run the
/// engine and the view models on virtual time (see ManualTime in tests/support).
class TimerSource {
public:
    virtual ~TimerSource() = default;

    /// Runs `action` once, `delay` from now, on the main thread.
    [[nodiscard]] virtual std::unique_ptr<Timer> startSingleShot(std::chrono::milliseconds delay,
                                                                 std::function<void()> action) = 0;
    /// Runs `action` every `interval` from now on, on the main thread. The first
    /// run comes one interval after the start.
    [[nodiscard]] virtual std::unique_ptr<Timer> startRepeating(std::chrono::milliseconds interval,
                                                                std::function<void()> action) = 0;
    /// Queues `job` on the main thread, after the work already queued there.
    virtual void post(std::function<void()> job) = 0;
};

/// The real timer source: QTimer and queued calls on the thread that owns the
/// application object. Delays longer than a QTimer can hold are chained.
class QtTimerSource final : public TimerSource {
public:
    std::unique_ptr<Timer> startSingleShot(std::chrono::milliseconds delay,
                                           std::function<void()> action) override;
    std::unique_ptr<Timer> startRepeating(std::chrono::milliseconds interval,
                                          std::function<void()> action) override;
    void post(std::function<void()> job) override;

    static QtTimerSource& instance();
};
