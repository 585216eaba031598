#include "app/StartUp.h"

#include "control/ControlService.h"
#include "control/InstanceControl.h"
#include "engine/BreakCounter.h"
#include "engine/Clock.h"
#include "engine/FullscreenPostponement.h"
#include "engine/FullscreenProbe.h"
#include "engine/ReminderScheduler.h"
#include "engine/TimerSource.h"
#include "engine/away/AwayBreakRule.h"
#include "engine/away/AwayMonitor.h"
#include "engine/history/BreakHistoryModel.h"
#include "platform/BootTimeTimerSource.h"
#include "platform/WallClockWatch.h"
#include "platform/away/AwaySources.h"
#include "platform/away/SystemBootClock.h"
#include "platform/wayland/WlrFullscreenProbe.h"
#include "platform/x11/X11FullscreenProbe.h"
#include "reporting/SupabaseService.h"
#include "reporting/UploadTimer.h"
#include "ui/backgrounds/BackgroundLoader.h"
#include "ui/overlay/BreakBackgrounds.h"
#include "ui/overlay/OverlaySurfaceRoles.h"
#include "ui/overlay/ReminderWindowManager.h"
#include "ui/tray/StatusBarManager.h"

#include <QCoreApplication>

#include <cstdio>

StartUp::StartUp(std::unique_ptr<IdleTimeSource> idleTimeSource)
    : m_idleTimeSource(idleTimeSource ? std::move(idleTimeSource) : std::make_unique<NullIdleTimeSource>())
{ }

StartUp::~StartUp() = default;

void StartUp::finishLaunching()
{
    // The shared services meet here: the uploader queues into the database,
    // and the scheduler reads the desktop's idle time and records through
    // the uploader. Both services are made on first use.
    // The upload thread may still be reading the queue while the process
    // ends, after this object is gone (it stops with the application), so it
    // gets an adaptor that lasts as long as the process.
    static SharedDatabase uploadQueue;
    SupabaseService::configureShared(uploadQueue);
    ReminderScheduler& scheduler = ReminderScheduler::shared();
    scheduler.setIdleTimeSource(*m_idleTimeSource);
    scheduler.setActivityRecorder(m_recorder);

    // Today's break count, read from the database's break log when the
    // popover is made. Its midnight timer runs on boot time, so a machine
    // that slept past midnight counts the new day as soon as it wakes; a
    // clock that is set (by hand, by a time service, at a wake) recounts at
    // once, whichever day it now is.
    m_breaks = std::make_unique<BreakCounter>(
        SystemClock::instance(), BootTimeTimerSource::instance(), m_database);
    m_wallClock = std::make_unique<WallClockWatch>();
    QObject::connect(m_wallClock.get(), &WallClockWatch::changed, m_breaks.get(), &BreakCounter::refresh);
    // X11 through EWMH; Wayland where the compositor tells every client's
    // windows (sway); elsewhere no window ever holds a break back.
    m_fullscreenProbe = X11FullscreenProbe::create();
    if (!m_fullscreenProbe)
        m_fullscreenProbe = WlrFullscreenProbe::create();
    if (!m_fullscreenProbe)
        m_fullscreenProbe = std::make_unique<NullFullscreenProbe>();
    // How overlays cover the screens is settled now: on Wayland it asks the
    // compositor, which a break should not wait for.
    ReminderWindowManager::shared().setSurfaceRole(OverlaySurfaceRoles::forPlatform());
    m_statusBarManager = std::make_unique<StatusBarManager>(
        StatusBarManager::Services { scheduler, m_database, ReminderWindowManager::shared(),
            QtTimerSource::instance(), m_recorder, *m_breaks, BackgroundLoader::provider(), m_preferences,
            &SystemClock::instance(), &BootTimeTimerSource::instance(), m_fullscreenProbe.get() });
    m_statusBarManager->setup();
    // The statistics window's range moves with the day as the count does.
    QObject::connect(m_wallClock.get(), &WallClockWatch::changed, m_statusBarManager->historyModel(),
        &BreakHistoryModel::refresh);
    watchTimeAway();

    const Settings settings = m_database.getSettings();
    scheduler.startReminder(settings.reminderInterval);
    scheduler.updateIdleConfig(settings.idlePauseEnabled, settings.idlePauseMinutes);

    // The first delivery runs on the uploader's own thread, so a slow backend
    // never holds the countdown or the tray.
    m_uploadTimer = std::make_unique<UploadTimer>(
        QtTimerSource::instance(), [] { SupabaseService::shared().flushPendingUploads(); });
    m_uploadTimer->start();
    offerControl();
}

void StartUp::offerControl()
{
    StatusBarManager* manager = m_statusBarManager.get();
    m_control = std::make_unique<InstanceControl>(ReminderScheduler::shared(), manager->timedPause(),
        *m_breaks, SystemClock::instance(),
        InstanceControl::BreakScreen { [manager] { return manager->isBreakOnScreen(); },
            [manager] { return manager->breakSecondsLeft(); },
            [manager] { return manager->breakLengthSeconds(); }, [manager] { return manager->skipBreak(); },
            [manager] { return manager->postponement() && manager->postponement()->isPostponing(); },
            [this] { return m_database.getSettings().mainCountdown; } },
        // As the tray menu's "退出 Tarrio".
        [] { QCoreApplication::quit(); });
    QObject::connect(
        manager, &StatusBarManager::breakOnScreenChanged, m_control.get(), &InstanceControl::refresh);
    m_controlService = std::make_unique<ControlService>(*m_control);
    // Only the instance that holds the single-instance lock gets here. The
    // name may still be held by a copy of another login session on this bus.
    if (!m_controlService->registerOn(QDBusConnection::sessionBus()))
        std::fprintf(stderr,
            "tarrio: the session bus name %s is not available; the command line cannot reach this copy\n",
            qPrintable(ControlService::serviceName));
}

void StartUp::watchTimeAway()
{
    // Lock and sleep notices from whichever desktop services run here. The
    // break's pictures are made afresh after every episode; whether the time
    // away counts as a break is the user's choice, read when it ends.
    m_away = std::make_unique<AwayMonitor>(SystemBootClock::instance());
    const QList<AwaySource*> sources
        = AwaySources::create(QDBusConnection::sessionBus(), QDBusConnection::systemBus(), m_away.get());
    for (AwaySource* source : sources) {
        m_away->addSource(*source);
        // Awake again: the day may have changed while asleep.
        QObject::connect(source, &AwaySource::notice, m_breaks.get(), [this](AwayReason reason, bool active) {
            if (reason == AwayReason::Asleep && !active) {
                m_breaks->refresh();
                m_statusBarManager->historyModel()->refresh();
            }
        });
    }
    QObject::connect(m_away.get(), &AwayMonitor::awayChanged, m_statusBarManager->backgrounds(),
        &BreakBackgrounds::setAway);
    StatusBarManager* manager = m_statusBarManager.get();
    m_awayRule = std::make_unique<AwayBreakRule>(*m_away, ReminderScheduler::shared(), m_database, *m_breaks,
        SystemClock::instance(),
        AwayBreakRule::Hooks { [this] { return m_preferences.awayCountsAsBreak(); },
            [manager] { return manager->isBreakOnScreen(); }, [manager] { manager->endBreakAsAway(); },
            [manager] { return manager->postponement() && manager->postponement()->isPostponing(); } });
}
