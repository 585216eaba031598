#pragma once

#include <QWidget>

class DashboardProgressBar;
class QGraphicsOpacityEffect;
class StatsCard;
class PrimaryPillButton;
class QLabel;
class ReminderScheduler;
class ReminderViewModel;
class StatusDot;

/// The popover's first tab: the time left until the next break (or why the
/// countdown is held), the cycle's progress, the pause and resume button and
/// the number of breaks completed today.
///
/// It holds no state of its own: everything follows the scheduler and the
/// popover's reminder view model (whose reminderCount carries the break
/// count). It follows them only while it is on screen; showing it brings
/// every part up to date first.
class DashboardTabView : public QWidget {
    Q_OBJECT

public:
    DashboardTabView(
        ReminderViewModel& reminderViewModel, ReminderScheduler& scheduler, QWidget* parent = nullptr);
    ~DashboardTabView() override;

    /// The time left as "%02d:%02d"; minutes are not capped (180:00).
    QString timeString() const;
    /// Pauses, or resumes a pause: an idle pause is first turned into an
    /// ordinary one, so the resume counts as a resume by hand.
    void togglePause();

    QLabel* headingLabel() const { return m_heading; }
    QLabel* valueLabel() const { return m_value; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* countLabel() const { return m_count; }
    StatusDot* statusDot() const { return m_dot; }
    PrimaryPillButton* pauseButton() const { return m_pauseButton; }
    /// The pause button's opacity: 0.5 while muted, else 1.
    qreal pauseButtonOpacity() const;
    DashboardProgressBar* progressBar() const { return m_progress; }
    StatsCard* statsCard() const { return m_stats; }

signals:
    /// The statistics card was clicked: the user asks for the break history.
    void historyRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* countdownSection();
    QWidget* statusControlSection();
    QWidget* statsSection();
    void refresh();
    void refreshState();
    void refreshTime();
    void refreshProgress();
    void refreshCount();
    void placeProgressBar();

    ReminderViewModel& m_reminderViewModel;
    ReminderScheduler& m_scheduler;
    QLabel* m_heading = nullptr;
    QLabel* m_value = nullptr;
    QWidget* m_progressSlot = nullptr; ///< holds the bar's place in the layout
    DashboardProgressBar* m_progress = nullptr;
    StatusDot* m_dot = nullptr;
    QLabel* m_status = nullptr;
    PrimaryPillButton* m_pauseButton = nullptr;
    QGraphicsOpacityEffect* m_pauseOpacity = nullptr;
    StatsCard* m_stats = nullptr;
    QLabel* m_count = nullptr;
};
