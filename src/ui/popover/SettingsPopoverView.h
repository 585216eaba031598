#pragma once

#include "ui/popover/PopoverTab.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class ActivityRecorder;
class BreakCounter;
class DashboardTabView;
class QLabel;
class ReminderScheduler;
class ReminderViewModel;
class SettingsStore;
class SettingsViewModel;
class StatusDot;
class TabSwitcher;
class TimerSource;

/// The popover's root: a 360 × 560 glass panel with a status line, a
/// two-segment tab switcher and the selected tab (the dashboard or the
/// settings form).
///
/// It owns one settings view model and one reminder view model for its whole
/// life. Each time it appears (the popover opens) both reload the stored
/// settings, the break count is read again, and a settings tab on screen
/// refills its own fields from the model, so unsaved edits in those fields
/// are gone while edits held by the model stay until the model reloads.
///
/// The glass itself (the blur material, or an opaque stand-in without a
/// compositor) is the window's; this view paints the white layer, the
/// decorative drop and the thin white border over everything.
///
/// The models exist from construction; the widgets are built the first time
/// they are needed (the view is shown or prepared, or one of them is asked
/// for). A popover that is never opened thus loads no fonts, styles or
/// layouts: the tray item rests as light as a bare one.
class SettingsPopoverView : public QWidget {
    Q_OBJECT

public:
    static constexpr int Width = 360;
    static constexpr int Height = 560;
    static constexpr qreal CornerRadius = 16;

    /// The collaborators; start-up passes the shared instances, tests their own.
    struct Services {
        ReminderScheduler& scheduler;
        SettingsStore& settings;
        ActivityRecorder& activities; ///< where a settings save is recorded
        TimerSource& timers;
        BreakCounter& breaks; ///< today's completed breaks, shown on the dashboard
    };

    /// How the settings tab is made. `create` builds a fresh tab each time it
    /// is selected (the popover deletes it when another tab is selected);
    /// `onAppear` runs right after it is built and again after the loads of
    /// every opening during which it is the tab shown. Until set, the tab is
    /// an empty widget.
    struct SettingsTabHooks {
        std::function<QWidget*(SettingsViewModel& model, QWidget* parent)> create;
        std::function<void(QWidget* tab)> onAppear;
    };

    /// The two view models a popover view owns. An owner that wants them
    /// before the view (the models from the start, the widgets at the first
    /// opening) makes them with createModels() and hands them over later.
    struct Models {
        std::unique_ptr<SettingsViewModel> settings;
        std::unique_ptr<ReminderViewModel> reminder;
    };
    /// Creates both view models (the reminder model prints its init line),
    /// keeps the reminder model's break count in step with `breaks` and
    /// reads the count once.
    static Models createModels(Services services);

    /// Creates its own models, as createModels() does.
    explicit SettingsPopoverView(Services services, QWidget* parent = nullptr);
    /// Takes models made by createModels() with the same services.
    SettingsPopoverView(Services services, Models models, QWidget* parent = nullptr);
    ~SettingsPopoverView() override;

    void setSettingsTabHooks(SettingsTabHooks hooks);

    SettingsViewModel& settingsViewModel() const { return *m_settingsViewModel; }
    ReminderViewModel& reminderViewModel() const { return *m_reminderViewModel; }

    PopoverTab selectedTab() const { return m_selectedTab; }
    /// The tab switch: selects `tab`, the pill sliding over 0.2 s. Selecting
    /// the settings tab builds it afresh; leaving it deletes it.
    void selectTab(PopoverTab tab);

    /// The status line's text: "免打扰中", "闲置暂停中", "已暂停" or "运行中".
    QString statusText() const;

    /// Whether the widgets have been built yet.
    bool isBuilt() const { return m_built; }

    /// What every appearance does: reload both view models, read the break
    /// count again and let a settings tab on screen refill itself. Runs when
    /// the view is shown.
    void appear();

    /// The parts of the view; asking for one builds the widgets.
    TabSwitcher* segmentedControl();
    DashboardTabView* dashboard();
    /// The settings tab while it is selected, else null.
    QWidget* settingsTab();
    QLabel* statusLabel();
    StatusDot* statusDot();

    QSize sizeHint() const override { return { Width, Height }; }

signals:
    /// Emitted at the end of appear().
    void appeared();
    /// The dashboard's statistics card was clicked.
    void historyRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ensureBuilt();
    QWidget* statusBarView();
    QWidget* segmentedControlRow();
    void refreshStatus();
    void showTab(PopoverTab tab);

    Services m_services;
    std::unique_ptr<SettingsViewModel> m_settingsViewModel;
    std::unique_ptr<ReminderViewModel> m_reminderViewModel;
    PopoverTab m_selectedTab = PopoverTab::Dashboard;
    SettingsTabHooks m_hooks;
    bool m_built = false;

    StatusDot* m_statusDot = nullptr;
    QLabel* m_statusLabel = nullptr;
    TabSwitcher* m_switcher = nullptr;
    QWidget* m_contentArea = nullptr;
    DashboardTabView* m_dashboard = nullptr;
    QPointer<QWidget> m_settingsTab;
    QWidget* m_border = nullptr;
};
