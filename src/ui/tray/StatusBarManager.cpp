#include "ui/tray/StatusBarManager.h"

#include "engine/BreakCounter.h"
#include "engine/Console.h"
#include "engine/FullscreenPostponement.h"
#include "engine/ReminderScheduler.h"
#include "engine/SettingsStore.h"
#include "engine/TimerSource.h"
#include "platform/Autostart.h"
#include "platform/DesktopApplication.h"
#include "platform/LowMemoryMonitor.h"
#include "storage/Preferences.h"
#include "ui/overlay/BreakBackgrounds.h"
#include "ui/overlay/MainReminderView.h"
#include "ui/overlay/ReminderViewModel.h"
#include "ui/overlay/ReminderWindowManager.h"
#include "ui/popover/SettingsPopoverView.h"
#include "ui/settings/SettingsTabView.h"
#include "ui/tray/PopoverWindow.h"
#include "ui/tray/TrayIcon.h"
#include "ui/tray/TrayLabelPainter.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

using Services = StatusBarManager::Services;

/// The end of a break, run once by the overlay's model when its countdown
/// reaches zero or the user skips: the overlay goes, and the next countdown
/// starts with the interval saved now (it may have changed during the break).
/// `completed` tells a countdown that reached zero from a skip; the break is
/// logged for the statistics once the next countdown runs.
void dismissBreak(const Services& services, bool completed)
{
    Console::line(QStringLiteral("[StatusBarManager] 全屏提醒关闭"));
    services.windows.dismissAll();
    const Settings settings = services.settings.getSettings();
    services.scheduler.startReminder(settings.reminderInterval);
    services.breaks.breakEnded(completed);
}

/// A break: one fresh model shared by the overlay on every screen. Only the
/// views hold the model, so it goes with their windows. The views take the
/// backgrounds made ahead of the break from `prepared`.
void showBreak(const Services& services, const PreparedBackgroundSource& prepared)
{
    auto model = std::make_shared<ReminderViewModel>(services.settings, services.timers);
    // The model keeps its own dismiss action: a weak reference breaks the cycle.
    model->setOnRequestDismiss([services, weak = std::weak_ptr<ReminderViewModel>(model)] {
        const std::shared_ptr<ReminderViewModel> ended = weak.lock();
        dismissBreak(services, ended && ended->remainingSeconds() <= 0);
    });
    Console::line(QStringLiteral("[StatusBarManager] 提醒弹窗"));
    model->triggerReminder();
    services.breaks.breakStarted(model->totalCountdownSeconds());
    services.windows.showReminder([model, provider = services.background, prepared] {
        auto* view = new MainReminderView(model, provider);
        view->setPreparedBackgrounds(prepared);
        return view;
    });
}

/// The quiet hours hold a finished countdown back: frozen, its reminder
/// comes when they end. Returns whether they did.
bool suppressedByQuietHours(const Services& services)
{
    if (!services.scheduler.suppressIfMuted())
        return false;
    Console::line(QStringLiteral("[StatusBarManager] 命中免打扰，抑制本次弹窗"));
    return true;
}

void queueBreak(const Services& services, const PreparedBackgroundSource& prepared)
{
    // Queued, so the scheduler finishes its own steps first.
    services.timers.post([services, prepared] { showBreak(services, prepared); });
}

} // namespace

StatusBarManager::StatusBarManager(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_autostart(std::make_unique<Autostart>(DesktopApplication::id(), DesktopApplication::executable()))
{ }

StatusBarManager::~StatusBarManager()
{
    // The label painter draws on the icon: it goes first.
    m_label.reset();
}

void StatusBarManager::setup()
{
    m_trayIcon = new TrayIcon(this);
    m_label = std::make_unique<TrayLabelPainter>(m_trayIcon);
    connect(
        m_trayIcon, &TrayIcon::activated, this, [this](const QPoint& position) { togglePopover(position); });
    connect(m_trayIcon, &TrayIcon::menuEntryTriggered, this, &StatusBarManager::onMenuEntry);
    // The autostart file may have changed since the menu was last built (the
    // user edited it, or the desktop's start-up settings switched it off).
    connect(m_trayIcon, &TrayIcon::menuAboutToShow, this, &StatusBarManager::updateMenu);

    m_popover = std::make_unique<PopoverWindow>();
    m_popoverView = new SettingsPopoverView(SettingsPopoverView::Services { m_services.scheduler,
        m_services.settings, m_services.activities, m_services.timers, m_services.breaks });
    // The settings form is made afresh each time its tab is chosen and
    // refilled from the model after each opening's loads.
    m_popoverView->setSettingsTabHooks({
        [&scheduler = m_services.scheduler](SettingsViewModel& model, QWidget* parent) -> QWidget* {
            return new SettingsTabView(model, scheduler, parent);
        },
        [](QWidget* tab) { static_cast<SettingsTabView*>(tab)->appear(); },
    });
    // Its widgets are built when it first opens: until then the tray rests
    // without the fonts and layouts of the panel.
    m_popover->setContent(m_popoverView);

    m_backgrounds = new BreakBackgrounds(m_services.scheduler, m_services.settings, m_services.windows,
        m_services.timers, m_services.background, std::make_unique<GioLowMemoryMonitor>(), this);
    if (m_services.fullscreen) {
        m_postponement = new FullscreenPostponement(
            m_services.scheduler, m_services.timers, *m_services.fullscreen, this);
        // Switched off while a break is held back: the break comes now.
        connect(&m_services.preferences, &Preferences::postponeOverFullscreenChanged, m_postponement,
            [postponement = m_postponement](bool on) {
                if (!on)
                    postponement->releaseNow();
            });
    }
    setupSchedulerCallback();
    setupProgressObserver();
    setupNotificationObserver();
    m_trayIcon->show();
}

void StatusBarManager::togglePopover(const QPoint& activation)
{
    if (!m_popover)
        return;
    m_popover->toggle(PopoverWindow::resolveAnchor(activation, m_trayIcon->geometry()));
}

void StatusBarManager::closePopover()
{
    if (m_popover)
        m_popover->closePopover();
}

void StatusBarManager::setupSchedulerCallback()
{
    Console::line(QStringLiteral("[StatusBarManager] 注册全局 onReminderTriggered 回调"));
    const Settings settings = m_services.settings.getSettings();
    m_services.scheduler.updateMuteConfig(settings.muteStart, settings.muteEnd);

    // The handler refers to no manager: it reaches the services it was given.
    m_services.scheduler.setOnReminderTriggered(
        [services = m_services, prepared = m_backgrounds->source(), postponement = QPointer(m_postponement)] {
            Console::line(QStringLiteral("[StatusBarManager] onReminderTriggered 被调用，准备弹窗"));
            if (suppressedByQuietHours(services))
                return;
            // Held back while another program is full screen; the quiet hours
            // may have begun by the time it is let go.
            if (postponement && services.preferences.postponeOverFullscreen()
                && postponement->postpone([services, prepared] {
                       if (!suppressedByQuietHours(services))
                           queueBreak(services, prepared);
                   }))
                return;
            queueBreak(services, prepared);
        });
}

void StatusBarManager::setupProgressObserver()
{
    // The label follows the latest of the four fields whenever any of them
    // is assigned; the painter skips deliveries that change nothing.
    ReminderScheduler* scheduler = &m_services.scheduler;
    connect(
        scheduler, &ReminderScheduler::remainingSecondsChanged, this, &StatusBarManager::updateStatusBarText);
    connect(scheduler, &ReminderScheduler::isPausedChanged, this, &StatusBarManager::updateStatusBarText);
    connect(scheduler, &ReminderScheduler::isIdlePausedChanged, this, &StatusBarManager::updateStatusBarText);
    connect(scheduler, &ReminderScheduler::isMutedChanged, this, &StatusBarManager::updateStatusBarText);
    updateStatusBarText();

    connect(scheduler, &ReminderScheduler::isTimerActiveChanged, this, &StatusBarManager::updateMenu);
    connect(scheduler, &ReminderScheduler::isPausedChanged, this, &StatusBarManager::updateMenu);
    connect(scheduler, &ReminderScheduler::isMutedChanged, this, &StatusBarManager::updateMenu);
    updateMenu();
}

void StatusBarManager::updateMenu()
{
    // Pausing is possible while a countdown runs outside the quiet hours;
    // resuming whenever paused, as on the dashboard.
    const ReminderScheduler& s = m_services.scheduler;
    const bool paused = s.isPaused();
    m_autostartShown = m_autostart->isEnabled();
    m_trayIcon->setMenuEntries({
        { PauseResumeEntry, paused ? QStringLiteral("继续倒计时") : QStringLiteral("暂停倒计时"),
            paused || (s.isTimerActive() && !s.isMuted()) },
        { .id = SeparatorBeforeAutostart, .separator = true },
        { .id = AutostartEntry,
            .label = QStringLiteral("登录时启动"),
            .checkable = true,
            .checked = m_autostartShown },
        { .id = SeparatorBeforeQuit, .separator = true },
        { QuitEntry, QStringLiteral("退出 Tarrio"), true },
    });
}

void StatusBarManager::onMenuEntry(int id)
{
    ReminderScheduler& scheduler = m_services.scheduler;
    switch (id) {
    case PauseResumeEntry:
        // An idle pause is ended the same way as a pause by hand.
        if (scheduler.isPaused()) {
            scheduler.setIsIdlePaused(false);
            scheduler.resume();
        } else {
            scheduler.pause();
        }
        break;
    case AutostartEntry:
        // The opposite of the check mark the user saw: the menu is brought
        // up to date each time it opens.
        m_autostart->setEnabled(!m_autostartShown);
        updateMenu();
        break;
    case QuitEntry:
        QCoreApplication::quit();
        break;
    default:
        break;
    }
}

void StatusBarManager::setupNotificationObserver()
{
    connect(&m_services.windows, &ReminderWindowManager::closePopoverRequested, this,
        &StatusBarManager::closePopover);
}

void StatusBarManager::updateStatusBarText()
{
    const ReminderScheduler& s = m_services.scheduler;
    m_label->update(s.remainingSeconds(), s.isPaused(), s.isIdlePaused(), s.isMuted());
}
