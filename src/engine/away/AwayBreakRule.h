#pragma once

#include <QObject>

#include <functional>

class AwayMonitor;
class BreakCounter;
class Clock;
class ReminderScheduler;
class SettingsStore;

/// Time away from the computer as a break: when the user chose so
/// ("锁屏或休眠算作休息"), an away episode at least as long as the break
/// (the stored `mainCountdown` seconds) counts as the break taken.
///
/// At the end of such an episode, one decision:
/// - a countdown paused by hand (a timed pause too) stays paused, unchanged;
/// - a break on screen closes through its own dismiss action, which starts
///   the next countdown;
/// - an idle pause ends as the user's return ends it (its line and
///   "idle_resume") and the countdown starts afresh;
/// - otherwise the countdown starts afresh with the stored interval.
/// A fresh countdown inside the quiet hours starts frozen at its full length,
/// as every start there does: the quiet hours keep their hold, and no break
/// is shown before they end. The break is logged with the outcome "away",
/// which the count of completed breaks leaves out.
///
/// Shorter episodes, and every episode while the choice is off, change
/// nothing: a reminder held back meanwhile comes as it would have come.
/// Main thread only.
class AwayBreakRule : public QObject {
    Q_OBJECT

public:
    /// What the rule needs from outside the engine.
    struct Hooks {
        /// Whether time away counts as a break now (the user's choice).
        std::function<bool()> enabled;
        /// Whether a break's overlay is on screen.
        std::function<bool()> isBreakOnScreen;
        /// Closes the break on screen through its dismiss action, logged as
        /// taken while away.
        std::function<void()> endBreakOnScreen;
        /// Whether a break is held back after its deadline, not yet on screen
        /// (another program is full screen). A fresh countdown drops it.
        std::function<bool()> isBreakHeld;
    };

    /// Follows `monitor`'s episodes. All collaborators must outlive the rule.
    AwayBreakRule(AwayMonitor& monitor, ReminderScheduler& scheduler, SettingsStore& settings,
        BreakCounter& breaks, const Clock& clock, Hooks hooks, QObject* parent = nullptr);
    ~AwayBreakRule() override;

private:
    void onAwayBegan();
    void onAwayEnded(qint64 awayMs);

    ReminderScheduler& m_scheduler;
    SettingsStore& m_settings;
    BreakCounter& m_breaks;
    const Clock& m_clock;
    Hooks m_hooks;
};
