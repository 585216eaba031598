#pragma once

#include "ui/overlay/BackgroundProvider.h"
#include "ui/popover/SettingsPopoverView.h"

#include <QObject>
#include <QPoint>

#include <memory>

class ActivityRecorder;
class BreakCounter;
class Autostart;
class BreakBackgrounds;
class BreakHistoryModel;
class HistoryWindow;
class Clock;
class FullscreenPostponement;
class FullscreenProbe;
class PopoverWindow;
class Preferences;
class ReminderScheduler;
class ReminderWindowManager;
class SettingsStore;
class TimedPause;
class TimerSource;
class TrayIcon;
class TrayLabelPainter;

/// Everything the user sees between breaks, and the turn from a finished
/// countdown into a break: the tray item with its live label, the popover
/// beside it, the scheduler's reminder callback (overlay on every screen) and
/// the dismiss action (overlay closed, next countdown started with the
/// interval saved at that moment).
class StatusBarManager : public QObject {
    Q_OBJECT

public:
    /// The collaborators; start-up passes the shared instances, tests their own.
    struct Services {
        ReminderScheduler& scheduler;
        SettingsStore& settings;
        ReminderWindowManager& windows;
        TimerSource& timers; ///< the main queue, and the overlay's one-second countdown
        ActivityRecorder& activities; ///< where the popover's settings saves are recorded
        BreakCounter& breaks; ///< told when each break starts and ends
        BackgroundProvider background;
        Preferences& preferences; ///< the tray menu's own choices
        /// The wall time a timed pause's end is shown in; null: the system clock.
        const Clock* clock = nullptr;
        /// Keeps a timed pause's end (start-up: one that counts suspended
        /// time); null: `timers`.
        TimerSource* pauseTimers = nullptr;
        /// Asked at a countdown's end when postponing over full-screen
        /// windows is on; none: breaks are never postponed.
        FullscreenProbe* fullscreen = nullptr;
    };

    explicit StatusBarManager(Services services, QObject* parent = nullptr);
    ~StatusBarManager() override;

    /// Builds the tray item and the popover's two view models (the window
    /// and its widgets follow at the first opening), installs the reminder
    /// callback
    /// (handing the stored quiet hours to the scheduler), follows the
    /// countdown on the label and closes the popover before an overlay
    /// appears. Called once.
    void setup();

    /// Opens the popover beside the tray icon (at `activation` when the tray
    /// host told where it was clicked), or closes it when it is open.
    void togglePopover(const QPoint& activation = QPoint());
    void closePopover();

    /// The tray menu's entries after "打开 Tarrio", separators included.
    enum MenuEntryId {
        PauseResumeEntry = 2,
        QuitEntry = 3,
        AutostartEntry = 4,
        SeparatorBeforeAutostart = 5,
        SeparatorBeforeQuit = 6,
        Pause30MinutesEntry = 7,
        Pause1HourEntry = 8,
        Pause2HoursEntry = 9,
        AwayCountsAsBreakEntry = 10,
        PostponeOverFullscreenEntry = 11,
        HistoryEntry = 12,
    };

    TrayIcon* trayIcon() const { return m_trayIcon; }
    /// The login autostart entry behind "登录时启动".
    Autostart& autostart() const { return *m_autostart; }
    /// The pause that ends by itself, behind "暂停 30 分钟" and its siblings.
    TimedPause& timedPause() const { return *m_timedPause; }
    /// The popover's window and its root view, made at the first opening (or
    /// the first call here) and kept for the program's life; the root view's
    /// models exist from setup(). Null before setup().
    PopoverWindow* popover();
    SettingsPopoverView* popoverView();
    const TrayLabelPainter& label() const { return *m_label; }
    /// The break statistics behind the history window, from setup() on; it
    /// reads nothing while the window is closed.
    BreakHistoryModel* historyModel() const { return m_historyModel.get(); }
    /// The statistics window, made on first use and kept; null before setup().
    HistoryWindow* history();
    /// Shows the statistics window ("休息统计" in the menu, the dashboard's
    /// statistics card) and brings it forward; the popover closes.
    void showHistory();
    /// The breaks' pictures, made ahead of each break and released after it.
    BreakBackgrounds* backgrounds() const { return m_backgrounds; }
    /// Holds a break back while another program is full screen (when the
    /// preference asks for it); none without a probe.
    FullscreenPostponement* postponement() const { return m_postponement; }

    /// The break on screen, as the reminder callback's jobs share it with
    /// the manager.
    struct OpenBreak;

    /// Whether a break's overlay is on screen.
    bool isBreakOnScreen() const;
    /// Closes the break on screen, if any, through its dismiss action (the
    /// next countdown starts there), logged as taken while the user was away.
    void endBreakAsAway();
    /// Ends the break on screen, if any, as its skip button does. Returns
    /// whether there was one.
    bool skipBreak();
    /// The break on screen: seconds left and its full length; 0 without one.
    int breakSecondsLeft() const;
    int breakLengthSeconds() const;

signals:
    /// A break's overlay appeared or closed.
    void breakOnScreenChanged();

private:
    void ensurePopover();
    void setupSchedulerCallback();
    void setupProgressObserver();
    void setupNotificationObserver();
    void updateStatusBarText();
    void updateMenu();
    void onMenuEntry(int id);

    Services m_services;
    std::shared_ptr<OpenBreak> m_openBreak;
    TrayIcon* m_trayIcon = nullptr;
    std::unique_ptr<TrayLabelPainter> m_label;
    std::unique_ptr<PopoverWindow> m_popover;
    SettingsPopoverView* m_popoverView = nullptr; ///< owned by m_popover
    /// The root view's models from setup() until the view takes them.
    SettingsPopoverView::Models m_popoverModels;
    BreakBackgrounds* m_backgrounds = nullptr; ///< a child of this manager
    FullscreenPostponement* m_postponement = nullptr; ///< a child of this manager
    std::unique_ptr<Autostart> m_autostart;
    std::unique_ptr<TimedPause> m_timedPause;
    std::unique_ptr<BreakHistoryModel> m_historyModel;
    std::unique_ptr<HistoryWindow> m_history;
    bool m_autostartShown = false; ///< the check mark of "登录时启动" as last put in the menu
};
