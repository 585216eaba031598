#include "ui/tray/StatusBarManager.h"

#include "engine/BreakCounter.h"
#include "engine/Clock.h"
#include "engine/Console.h"
#include "engine/FullscreenPostponement.h"
#include "engine/ReminderScheduler.h"
#include "engine/SettingsStore.h"
#include "engine/TimedPause.h"
#include "engine/TimerSource.h"
#include "engine/history/BreakHistoryModel.h"
#include "platform/Autostart.h"
#include "platform/DesktopApplication.h"
#include "platform/LowMemoryMonitor.h"
#include "storage/Preferences.h"
#include "ui/history/HistoryWindow.h"
#include "ui/overlay/BreakBackgrounds.h"
#include "ui/overlay/MainReminderView.h"
#include "ui/overlay/ReminderViewModel.h"
#include "ui/overlay/ReminderWindowManager.h"
#include "ui/popover/SettingsPopoverView.h"
#include "ui/settings/SettingsTabView.h"
#include "ui/settings/SettingsViewModel.h"
#include "ui/tray/PopoverWindow.h"
#include "ui/tray/TrayIcon.h"
#include "ui/tray/TrayLabelPainter.h"

#include <QCoreApplication>
#include <QPointer>

struct StatusBarManager::OpenBreak {
    std::weak_ptr<ReminderViewModel> model;
    bool endedAway = false; ///< closed because the user was away for a break's length
    std::function<void()> changed; ///< told when the overlay appears or closes
};

namespace {

using Services = StatusBarManager::Services;
using OpenBreak = StatusBarManager::OpenBreak;

SettingsPopoverView::Services popoverServices(const Services& services)
{
    return { services.scheduler, services.settings, services.activities, services.timers, services.breaks };
}

/// How a break ended, for the log.
enum class BreakEnd { Completed, Skipped, Away };

/// The end of a break, run once by the overlay's model when its countdown
/// reaches zero or the user skips: the overlay goes, and the next countdown
/// starts with the interval saved now (it may have changed during the break).
/// `end` tells a countdown that reached zero from a skip (or from time away
/// that counted as the break); the break is logged for the statistics once
/// the next countdown runs.
void dismissBreak(const Services& services, BreakEnd end)
{
    Console::line(QStringLiteral("[StatusBarManager] 全屏提醒关闭"));
    services.windows.dismissAll();
    const Settings settings = services.settings.getSettings();
    services.scheduler.startReminder(settings.reminderInterval);
    if (end == BreakEnd::Away)
        services.breaks.breakEndedAway();
    else
        services.breaks.breakEnded(end == BreakEnd::Completed);
}

/// A break: one fresh model shared by the overlay on every screen. Only the
/// views hold the model, so it goes with their windows. The views take the
/// backgrounds made ahead of the break from `prepared`.
void showBreak(const Services& services, const PreparedBackgroundSource& prepared,
    const std::shared_ptr<OpenBreak>& open)
{
    auto model = std::make_shared<ReminderViewModel>(services.settings, services.timers);
    open->model = model;
    open->endedAway = false;
    // The model keeps its own dismiss action: a weak reference breaks the cycle.
    model->setOnRequestDismiss([services, open, weak = std::weak_ptr<ReminderViewModel>(model)] {
        const std::shared_ptr<ReminderViewModel> ended = weak.lock();
        BreakEnd end = ended && ended->remainingSeconds() <= 0 ? BreakEnd::Completed : BreakEnd::Skipped;
        if (std::exchange(open->endedAway, false))
            end = BreakEnd::Away;
        open->model.reset();
        dismissBreak(services, end);
        if (open->changed)
            open->changed();
    });
    Console::line(QStringLiteral("[StatusBarManager] 提醒弹窗"));
    model->triggerReminder();
    services.breaks.breakStarted(model->totalCountdownSeconds());
    services.windows.showReminder([model, provider = services.background, prepared] {
        auto* view = new MainReminderView(model, provider);
        view->setPreparedBackgrounds(prepared);
        return view;
    });
    if (open->changed)
        open->changed();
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

void queueBreak(const Services& services, const PreparedBackgroundSource& prepared,
    const std::shared_ptr<OpenBreak>& open)
{
    // Queued, so the scheduler finishes its own steps first.
    services.timers.post([services, prepared, open] { showBreak(services, prepared, open); });
}

} // namespace

StatusBarManager::StatusBarManager(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_openBreak(std::make_shared<OpenBreak>())
    , m_autostart(std::make_unique<Autostart>(DesktopApplication::id(), DesktopApplication::executable()))
    , m_timedPause(std::make_unique<TimedPause>(m_services.scheduler,
          m_services.clock ? *m_services.clock : SystemClock::instance(),
          m_services.pauseTimers ? *m_services.pauseTimers : m_services.timers))
{
    m_openBreak->changed = [weak = QPointer(this)] {
        if (weak)
            emit weak->breakOnScreenChanged();
    };
}

StatusBarManager::~StatusBarManager()
{
    // The label painter draws on the icon: it goes first. The window reads
    // the model: it goes before it.
    m_label.reset();
    m_history.reset();
}

void StatusBarManager::setup()
{
    m_trayIcon = new TrayIcon(this);
    m_label = std::make_unique<TrayLabelPainter>(m_trayIcon);
    connect(
        m_trayIcon, &TrayIcon::activated, this, [this](const QPoint& position) { togglePopover(position); });
    connect(m_trayIcon, &TrayIcon::menuEntryTriggered, this, &StatusBarManager::onMenuEntry);
    // Our autostart entry for a binary that is gone (moved, or replaced by
    // this one) would start nothing at the next login.
    m_autostart->refreshOwnEntry();
    // The autostart file may have changed since the menu was last built (the
    // user edited it, or the desktop's start-up settings switched it off).
    connect(m_trayIcon, &TrayIcon::menuAboutToShow, this, &StatusBarManager::updateMenu);

    // The popover's models exist from here on: the reminder model prints its
    // init line and both read the settings now. Its window and widgets wait
    // for its first opening, so a tray that is never clicked loads none of
    // the widget machinery (styles, fonts, layouts).
    m_popoverModels = SettingsPopoverView::createModels(popoverServices(m_services));
    // The statistics' midnight, like the break count's, should count time
    // asleep: the timed pause's timers do.
    m_historyModel
        = std::make_unique<BreakHistoryModel>(m_services.clock ? *m_services.clock : SystemClock::instance(),
            m_services.pauseTimers ? *m_services.pauseTimers : m_services.timers, m_services.breaks.log());
    connect(
        &m_services.breaks, &BreakCounter::breakLogged, m_historyModel.get(), &BreakHistoryModel::refresh);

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
    // While a timed pause runs, the tool tip says when the countdown goes on.
    connect(m_timedPause.get(), &TimedPause::endsAtChanged, this, [this] {
        if (m_label)
            m_label->setToolTipText(m_timedPause->toolTipText());
    });
    connect(
        &m_services.preferences, &Preferences::awayCountsAsBreakChanged, this, &StatusBarManager::updateMenu);
    connect(&m_services.preferences, &Preferences::postponeOverFullscreenChanged, this,
        &StatusBarManager::updateMenu);
    m_trayIcon->show();
}

void StatusBarManager::ensurePopover()
{
    // Nothing before setup(), and nothing more once made.
    if (m_popover || !m_popoverModels.settings)
        return;
    m_popover = std::make_unique<PopoverWindow>();
    m_popoverView = new SettingsPopoverView(popoverServices(m_services), std::move(m_popoverModels));
    // The settings form is made afresh each time its tab is chosen and
    // refilled from the model after each opening's loads.
    m_popoverView->setSettingsTabHooks({
        [&scheduler = m_services.scheduler](SettingsViewModel& model, QWidget* parent) -> QWidget* {
            return new SettingsTabView(model, scheduler, parent);
        },
        [](QWidget* tab) { static_cast<SettingsTabView*>(tab)->appear(); },
    });
    connect(m_popoverView, &SettingsPopoverView::historyRequested, this, &StatusBarManager::showHistory);
    // The view's own widgets are built when it first shows.
    m_popover->setContent(m_popoverView);
}

HistoryWindow* StatusBarManager::history()
{
    if (!m_history && m_historyModel)
        m_history
            = std::make_unique<HistoryWindow>(*m_historyModel, m_services.breaks, m_services.preferences);
    return m_history.get();
}

void StatusBarManager::showHistory()
{
    HistoryWindow* window = history();
    if (!window)
        return;
    // As for any other window of ours, the popover goes when it comes.
    closePopover();
    window->present();
}

PopoverWindow* StatusBarManager::popover()
{
    ensurePopover();
    return m_popover.get();
}

SettingsPopoverView* StatusBarManager::popoverView()
{
    ensurePopover();
    return m_popoverView;
}

void StatusBarManager::togglePopover(const QPoint& activation)
{
    ensurePopover();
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
        [services = m_services, prepared = m_backgrounds->source(), open = m_openBreak,
            postponement = QPointer(m_postponement)] {
            Console::line(QStringLiteral("[StatusBarManager] onReminderTriggered 被调用，准备弹窗"));
            if (suppressedByQuietHours(services))
                return;
            // Held back while another program is full screen; the quiet hours
            // may have begun by the time it is let go.
            if (postponement && services.preferences.postponeOverFullscreen()
                && postponement->postpone([services, prepared, open] {
                       if (!suppressedByQuietHours(services))
                           queueBreak(services, prepared, open);
                   }))
                return;
            queueBreak(services, prepared, open);
        });
}

bool StatusBarManager::isBreakOnScreen() const
{
    const std::shared_ptr<ReminderViewModel> model = m_openBreak->model.lock();
    return model && model->hasOnRequestDismiss();
}

void StatusBarManager::endBreakAsAway()
{
    const std::shared_ptr<ReminderViewModel> model = m_openBreak->model.lock();
    if (!model || !model->hasOnRequestDismiss())
        return;
    m_openBreak->endedAway = true;
    // As the skip button ends it: the model runs its dismiss action once.
    model->skip();
}

bool StatusBarManager::skipBreak()
{
    const std::shared_ptr<ReminderViewModel> model = m_openBreak->model.lock();
    if (!model || !model->hasOnRequestDismiss())
        return false;
    model->skip();
    return true;
}

int StatusBarManager::breakSecondsLeft() const
{
    const std::shared_ptr<ReminderViewModel> model = m_openBreak->model.lock();
    return model && model->hasOnRequestDismiss() ? model->remainingSeconds() : 0;
}

int StatusBarManager::breakLengthSeconds() const
{
    const std::shared_ptr<ReminderViewModel> model = m_openBreak->model.lock();
    return model && model->hasOnRequestDismiss() ? model->totalCountdownSeconds() : 0;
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
    // resuming whenever paused, as on the dashboard. The timed pauses pause
    // exactly when the pause entry would.
    const ReminderScheduler& s = m_services.scheduler;
    const Preferences& preferences = m_services.preferences;
    const bool paused = s.isPaused();
    const bool canPause = m_timedPause->canStart();
    m_autostartShown = m_autostart->isEnabled();
    m_trayIcon->setMenuEntries({
        { HistoryEntry, tr("休息统计"), true },
        { PauseResumeEntry, paused ? tr("继续倒计时") : tr("暂停倒计时"), paused || canPause },
        { Pause30MinutesEntry, tr("暂停 30 分钟"), canPause },
        { Pause1HourEntry, tr("暂停 1 小时"), canPause },
        { Pause2HoursEntry, tr("暂停 2 小时"), canPause },
        { .id = SeparatorBeforeAutostart, .separator = true },
        { .id = AutostartEntry, .label = tr("登录时启动"), .checkable = true, .checked = m_autostartShown },
        { .id = AwayCountsAsBreakEntry,
            .label = tr("锁屏或休眠算作休息"),
            .checkable = true,
            .checked = preferences.awayCountsAsBreak() },
        { .id = PostponeOverFullscreenEntry,
            .label = tr("全屏时推迟休息"),
            .checkable = true,
            .checked = preferences.postponeOverFullscreen() },
        { .id = SeparatorBeforeQuit, .separator = true },
        { QuitEntry, tr("退出 Tarrio"), true },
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
    case Pause30MinutesEntry:
        m_timedPause->start(std::chrono::minutes(30));
        break;
    case Pause1HourEntry:
        m_timedPause->start(std::chrono::hours(1));
        break;
    case Pause2HoursEntry:
        m_timedPause->start(std::chrono::hours(2));
        break;
    case AwayCountsAsBreakEntry:
        m_services.preferences.setAwayCountsAsBreak(!m_services.preferences.awayCountsAsBreak());
        updateMenu();
        break;
    case PostponeOverFullscreenEntry:
        m_services.preferences.setPostponeOverFullscreen(!m_services.preferences.postponeOverFullscreen());
        updateMenu();
        break;
    case AutostartEntry:
        // The opposite of the check mark the user saw: the menu is brought
        // up to date each time it opens.
        m_autostart->setEnabled(!m_autostartShown);
        updateMenu();
        break;
    case HistoryEntry:
        showHistory();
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
