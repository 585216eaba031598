#pragma once

#include "app/SharedServices.h"
#include "engine/IdleTimeSource.h"
#include "storage/Preferences.h"

#include <memory>

class AwayBreakRule;
class AwayMonitor;
class BreakCounter;
class ControlService;
class InstanceControl;
class FullscreenProbe;
class StatusBarManager;
class UploadTimer;
class WallClockWatch;

/// The start-up sequence: owns what start-up creates for the life of the
/// process and wires the shared services together once the event loop runs.
class StartUp {
public:
    /// `idleTimeSource` is the desktop's idle-time source, chosen before the
    /// event loop starts (IdleTimeSources::create()).
    explicit StartUp(std::unique_ptr<IdleTimeSource> idleTimeSource);
    ~StartUp();

    /// Runs once, from the first turn of the event loop. The sequence it is to
    /// run, in exactly this order:
    ///  1. create the tray owner (StatusBarManager) and call its setup(): tray
    ///     item, popover, the scheduler's reminder callback, the stored quiet
    ///     hours handed to the scheduler, the countdown subscription;
    ///  2. read the settings once (DatabaseService::shared().getSettings());
    ///  3. ReminderScheduler::shared().startReminder(reminderInterval);
    ///  4. ReminderScheduler::shared().updateIdleConfig(idlePauseEnabled,
    ///     idlePauseMinutes), the scheduler reading idle time from
    ///     idleTimeSource();
    ///  5. one upload of the queued activity records
    ///     (SupabaseService::shared().flushPendingUploads());
    ///  6. a repeating timer of 14400 s that repeats that upload.
    /// Then the instance takes its name on the session bus, for the command
    /// line and panels (ControlService).
    /// Nothing is done at the end: settings are saved as they are edited and
    /// queued records wait for the next launch.
    void finishLaunching();

    /// The source the scheduler reads; lives as long as this object.
    IdleTimeSource& idleTimeSource() const { return *m_idleTimeSource; }

private:
    /// Follows the desktop's lock and sleep notices (after step 1).
    void watchTimeAway();
    /// Serves the control interface on the session bus.
    void offerControl();

    std::unique_ptr<IdleTimeSource> m_idleTimeSource;
    SharedDatabase m_database;
    SharedActivityRecorder m_recorder;
    Preferences m_preferences { Preferences::defaultPath() };
    std::unique_ptr<BreakCounter> m_breaks;
    std::unique_ptr<WallClockWatch> m_wallClock; ///< tells the break count of a set clock
    std::unique_ptr<FullscreenProbe> m_fullscreenProbe; ///< X11 and wlroots; elsewhere it never sees one
    std::unique_ptr<StatusBarManager> m_statusBarManager;
    std::unique_ptr<AwayMonitor> m_away; ///< owns the lock and sleep sources
    std::unique_ptr<AwayBreakRule> m_awayRule;
    std::unique_ptr<UploadTimer> m_uploadTimer;
    std::unique_ptr<InstanceControl> m_control;
    std::unique_ptr<ControlService> m_controlService;
};
