#pragma once

#include <QtGlobal>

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
    [[nodiscard]] virtual std::unique_ptr<Timer> startSingleShot(
        std::chrono::milliseconds delay, std::function<void()> action)
        = 0;
    /// Runs `action` every `interval` from now on, on the main thread. The first
    /// run comes one interval after the start.
    [[nodiscard]] virtual std::unique_ptr<Timer> startRepeating(
        std::chrono::milliseconds interval, std::function<void()> action)
        = 0;
    /// Queues `job` on the main thread, after the work already queued there.
    virtual void post(std::function<void()> job) = 0;

    /// What the owner of a repeating timer can tell about its coming runs.
    struct QuietRuns {
        /// How many of the coming runs, the first of them due `firstRunIn`
        /// from now, would do no more than skip() does, provided nothing
        /// happens meanwhile but other timers' quiet runs: no other timer or
        /// posted job, no call from outside, no input from the user. 0 when
        /// the first must run. Quiet runs touch nothing that another timer's
        /// runs, or its answer here, depend on.
        std::function<qint64(std::chrono::milliseconds firstRunIn)> ahead;
        /// Does what `runs` such runs would do together; called at the time of
        /// the last of them, in place of them.
        std::function<void(qint64 runs)> skip;
    };
    /// startRepeating(), for an owner that can say which runs change nothing
    /// but a count. A source on real time runs every one of them (this
    /// default); a source on virtual time may step over the quiet ones, so
    /// that hours of virtual time cost a few calls.
    [[nodiscard]] virtual std::unique_ptr<Timer> startRepeatingSkippable(
        std::chrono::milliseconds interval, std::function<void()> action, QuietRuns quiet);
};

/// The real timer source: QTimer and queued calls on the thread that owns the
/// application object. Delays longer than a QTimer can hold are chained.
class QtTimerSource final : public TimerSource {
public:
    std::unique_ptr<Timer> startSingleShot(
        std::chrono::milliseconds delay, std::function<void()> action) override;
    std::unique_ptr<Timer> startRepeating(
        std::chrono::milliseconds interval, std::function<void()> action) override;
    void post(std::function<void()> job) override;

    static QtTimerSource& instance();
};
