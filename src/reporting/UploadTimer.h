#pragma once

#include "engine/TimerSource.h"

#include <chrono>
#include <functional>
#include <memory>

/// Delivers queued activity rows once when started and then every four hours
/// for as long as it lives. Start-up starts it after the countdown.
class UploadTimer {
public:
    static constexpr std::chrono::seconds interval { 14400 };

    /// `flush` is the delivery to run (SupabaseService::flushPendingUploads
    /// in production); `timers` must outlive the timer.
    UploadTimer(TimerSource& timers, std::function<void()> flush);

    /// Flushes now and every `interval` from now on. Starting again restarts
    /// the period.
    void start();
    void stop();
    bool isActive() const { return m_repeat != nullptr; }

private:
    TimerSource& m_timers;
    std::function<void()> m_flush;
    std::unique_ptr<Timer> m_repeat;
};
