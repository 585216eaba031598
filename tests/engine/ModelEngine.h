#pragma once

#include "ManualBootClock.h"
#include "ManualTime.h"

#include "engine/ActivityRecorder.h"
#include "engine/BreakCounter.h"
#include "engine/BreakLogStore.h"
#include "engine/Console.h"
#include "engine/FullscreenPostponement.h"
#include "engine/FullscreenProbe.h"
#include "engine/IdleTimeSource.h"
#include "engine/ReminderScheduler.h"
#include "engine/SettingsStore.h"
#include "engine/TimedPause.h"
#include "engine/away/AwayBreakRule.h"
#include "engine/away/AwayMonitor.h"
#include "ui/overlay/ReminderViewModel.h"
#include "ui/popover/PopoverStatus.h"
#include "ui/settings/SettingsViewModel.h"
#include "ui/tray/TrayLabel.h"

#include <functional>
#include <memory>
#include <optional>

/// The user's idle time on virtual time: 0 while they use the computer, the
/// time since their last input once they have left it.
class ModelIdleTime final : public IdleTimeSource {
public:
    explicit ModelIdleTime(const ManualTime& time)
        : m_time(time)
    { }
    double idleSeconds() override { return away ? double(m_time.elapsedMs() - lastInputMs) / 1000.0 : 0.0; }

    bool away = false; ///< the user has stopped touching keyboard and mouse
    qint64 lastInputMs = 0; ///< monotonic time of their last input

private:
    const ManualTime& m_time;
};

/// A full-screen window of another program, switched by hand.
class ModelFullscreenProbe final : public FullscreenProbe {
public:
    bool isOtherFullscreenActive() override { return on; }
    bool on = false;
};

/// The scheduler's timers, passed through to virtual time, with a call after
/// each run of its one repeating timer (the one-second tick) so that what the
/// tick decides can be checked the moment it decides it. Ticks stepped over
/// at once are checked where the skip ends.
class TickTap final : public TimerSource {
public:
    TickTap(TimerSource& inner, std::function<void()> afterTick)
        : m_inner(inner)
        , m_afterTick(std::move(afterTick))
    { }
    std::unique_ptr<Timer> startSingleShot(
        std::chrono::milliseconds delay, std::function<void()> action) override
    {
        return m_inner.startSingleShot(delay, std::move(action));
    }
    std::unique_ptr<Timer> startRepeating(
        std::chrono::milliseconds interval, std::function<void()> action) override
    {
        return m_inner.startRepeating(interval, [this, action = std::move(action)] {
            action();
            m_afterTick();
        });
    }
    std::unique_ptr<Timer> startRepeatingSkippable(
        std::chrono::milliseconds interval, std::function<void()> action, QuietRuns quiet) override
    {
        return m_inner.startRepeatingSkippable(interval,
            [this, action = std::move(action)] {
                action();
                m_afterTick();
            },
            { std::move(quiet.ahead), [this, skip = std::move(quiet.skip)](qint64 runs) {
                 skip(runs);
                 m_afterTick();
             } });
    }
    void post(std::function<void()> job) override { m_inner.post(std::move(job)); }

private:
    TimerSource& m_inner;
    std::function<void()> m_afterTick;
};

/// One running copy of the program's engine, wired as start-up and the tray
/// owner wire it: the scheduler with its idle and quiet-hours holds, the timed
/// pause, the full-screen postponement, the break counter, the time-away rule,
/// and a reminder handler that turns a finished countdown into a break (a
/// fresh overlay model whose dismiss action starts the next countdown with
/// the stored interval). The overlay and settings view models are the real
/// ones; only their widgets are left out. Quitting destroys all of it; the
/// stored settings, the break log and the recorded activities outlive it.
struct ModelEngine {
    /// What the world hands the engine; all of it outlives the engine.
    struct World {
        ManualTime& time;
        ManualBootClock& boot;
        ModelIdleTime& idle;
        MemoryActivityRecorder& activities;
        MemorySettingsStore& settings;
        MemoryBreakLogStore& log;
        ModelFullscreenProbe& fullscreen;
        std::function<bool()> awayCountsAsBreak;
        std::function<bool()> postponeOverFullscreen;
        /// Told after each run of the scheduler's tick.
        std::function<void()> afterTick;
        /// Told just before a break's overlay appears.
        std::function<void()> overlayStarting;
        /// Told when a break's overlay closes, with how it ended.
        std::function<void(const QString& end)> overlayEnded;
        /// Told when a break is held back over a full-screen window.
        std::function<void()> breakHeld;
    };

    explicit ModelEngine(World world)
        : w(std::move(world))
        , tap(w.time, w.afterTick)
        , scheduler(w.time, tap, w.idle, w.activities)
        , breaks(w.time, w.time.suspendAwareTimers(), w.log)
        , timedPause(scheduler, w.time, w.time.suspendAwareTimers())
        , postponement(scheduler, w.time, w.fullscreen)
        , monitor(w.boot)
        , rule(monitor, scheduler, w.settings, breaks, w.time,
              { w.awayCountsAsBreak, [this] { return isBreakOnScreen(); }, [this] { endBreakAsAway(); },
                  [this] { return postponement.isPostponing(); } })
        , settingsModel(w.settings, w.activities)
    {
        monitor.addSource(locker);
        monitor.addSource(logind);
        // The tray owner's setup: the stored quiet hours, then the handler.
        const Settings stored = w.settings.getSettings();
        scheduler.updateMuteConfig(stored.muteStart, stored.muteEnd);
        scheduler.setOnReminderTriggered([this] { onReminder(); });
        breaks.refresh();
        scheduler.startReminder(stored.reminderInterval);
        scheduler.updateIdleConfig(stored.idlePauseEnabled, stored.idlePauseMinutes);
    }

    ~ModelEngine()
    {
        // The overlay goes with the program, its break unlogged.
        if (onScreen)
            onScreen->setOnRequestDismiss(nullptr);
    }

    bool isBreakOnScreen() const { return onScreen && onScreen->hasOnRequestDismiss(); }

    void endBreakAsAway()
    {
        if (!isBreakOnScreen())
            return;
        endedAway = true;
        onScreen->skip();
    }

    /// The dashboard's pause button and the tray's pause entry: an idle
    /// pause ends as a pause by hand does.
    void togglePause()
    {
        if (scheduler.isPaused()) {
            scheduler.setIsIdlePaused(false);
            scheduler.resume();
        } else {
            scheduler.pause();
        }
    }

    /// The settings tab's save button.
    void saveSettings(const Settings& edited)
    {
        settingsModel.loadSettings();
        fill(edited);
        settingsModel.saveSettings();
        scheduler.updateMuteConfig(settingsModel.muteStart(), settingsModel.muteEnd());
        scheduler.applyIntervalIfSmaller(settingsModel.settings().reminderInterval);
        scheduler.updateIdleConfig(settingsModel.idlePauseEnabled(), settingsModel.idlePauseMinutes());
    }

    /// Return in a quiet-hours field with two valid times: the form is
    /// stored, and only the quiet hours are handed on.
    void saveQuietHours(const QString& start, const QString& end)
    {
        settingsModel.loadSettings();
        settingsModel.setMuteStart(start);
        settingsModel.setMuteEnd(end);
        settingsModel.saveSettings();
        scheduler.updateMuteConfig(start, end);
    }

    World w;
    TickTap tap;
    ReminderScheduler scheduler;
    BreakCounter breaks;
    TimedPause timedPause;
    FullscreenPostponement postponement;
    AwayMonitor monitor;
    AwaySource locker;
    AwaySource logind;
    AwayBreakRule rule;
    SettingsViewModel settingsModel;
    std::shared_ptr<ReminderViewModel> onScreen;
    bool endedAway = false;

private:
    void fill(const Settings& edited)
    {
        settingsModel.setReminderInterval(edited.reminderInterval);
        settingsModel.setMainCountdown(edited.mainCountdown);
        settingsModel.setMuteStart(edited.muteStart.value_or(QString()));
        settingsModel.setMuteEnd(edited.muteEnd.value_or(QString()));
        settingsModel.setIdlePauseEnabled(edited.idlePauseEnabled);
        settingsModel.setIdlePauseMinutes(edited.idlePauseMinutes);
    }

    // The tray owner's reminder handler.
    void onReminder()
    {
        if (scheduler.suppressIfMuted())
            return;
        if (w.postponeOverFullscreen() && postponement.postpone([this] {
                if (!scheduler.suppressIfMuted())
                    queueBreak();
            })) {
            w.breakHeld();
            return;
        }
        queueBreak();
    }

    void queueBreak()
    {
        w.time.post([this] { showBreak(); });
    }

    void showBreak()
    {
        w.overlayStarting();
        auto model = std::make_shared<ReminderViewModel>(w.settings, w.time);
        endedAway = false;
        model->setOnRequestDismiss([this, weak = std::weak_ptr<ReminderViewModel>(model)] {
            const std::shared_ptr<ReminderViewModel> ended = weak.lock();
            QString end = ended && ended->remainingSeconds() <= 0 ? QStringLiteral("completed")
                                                                  : QStringLiteral("skipped");
            if (std::exchange(endedAway, false))
                end = QStringLiteral("away");
            // The windows go later, as deleteLater() takes them.
            w.time.post([gone = std::move(onScreen)] {});
            scheduler.startReminder(w.settings.getSettings().reminderInterval);
            if (end == QStringLiteral("away"))
                breaks.breakEndedAway();
            else
                breaks.breakEnded(end == QStringLiteral("completed"));
            w.overlayEnded(end);
        });
        onScreen = model;
        model->triggerReminder();
        breaks.breakStarted(model->totalCountdownSeconds());
    }
};
