#pragma once

#include "ui/overlay/BackgroundProvider.h"

#include <QObject>
#include <QPoint>

#include <memory>

class ActivityRecorder;
class BreakCounter;
class Autostart;
class BreakBackgrounds;
class FullscreenPostponement;
class FullscreenProbe;
class PopoverWindow;
class Preferences;
class ReminderScheduler;
class ReminderWindowManager;
class SettingsPopoverView;
class SettingsStore;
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
        /// Asked at a countdown's end when postponing over full-screen
        /// windows is on; none: breaks are never postponed.
        FullscreenProbe* fullscreen = nullptr;
    };

    explicit StatusBarManager(Services services, QObject* parent = nullptr);
    ~StatusBarManager() override;

    /// Builds the tray item and the popover with its root view (and so its
    /// two view models), installs the reminder callback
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
    };

    TrayIcon* trayIcon() const { return m_trayIcon; }
    /// The login autostart entry behind "登录时启动".
    Autostart& autostart() const { return *m_autostart; }
    PopoverWindow* popover() const { return m_popover.get(); }
    /// The popover's root view, made at setup and kept for the program's life
    /// (its widgets are built when the popover first opens).
    SettingsPopoverView* popoverView() const { return m_popoverView; }
    const TrayLabelPainter& label() const { return *m_label; }
    /// The breaks' pictures, made ahead of each break and released after it.
    BreakBackgrounds* backgrounds() const { return m_backgrounds; }
    /// Holds a break back while another program is full screen (when the
    /// preference asks for it); none without a probe.
    FullscreenPostponement* postponement() const { return m_postponement; }

private:
    void setupSchedulerCallback();
    void setupProgressObserver();
    void setupNotificationObserver();
    void updateStatusBarText();
    void updateMenu();
    void onMenuEntry(int id);

    Services m_services;
    TrayIcon* m_trayIcon = nullptr;
    std::unique_ptr<TrayLabelPainter> m_label;
    std::unique_ptr<PopoverWindow> m_popover;
    SettingsPopoverView* m_popoverView = nullptr; ///< owned by m_popover
    BreakBackgrounds* m_backgrounds = nullptr; ///< a child of this manager
    FullscreenPostponement* m_postponement = nullptr; ///< a child of this manager
    std::unique_ptr<Autostart> m_autostart;
    bool m_autostartShown = false; ///< the check mark of "登录时启动" as last put in the menu
};
