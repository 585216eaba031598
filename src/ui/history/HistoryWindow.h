#pragma once

#include "engine/history/HistoryRange.h"

#include <QWidget>

#include <functional>

class BreakCounter;
class BreakHistoryModel;
class HistoryChart;
class Preferences;
class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPushButton;

/// The break statistics window ("Tarrio 休息统计"): a range switch, the chart
/// of the chosen range with its legend, the figures under it (completed,
/// completion rate with the breaks taken away beside it, longest run of
/// days, today's count) and the CSV export.
///
/// An ordinary top-level window, made once and shown again. It follows the
/// model while it is on screen: showing it opens the model (a read on the
/// worker thread), closing it closes the model, which drops what was read.
/// Its size is remembered in the preferences. Today's count is the break
/// counter's, the number the dashboard shows.
class HistoryWindow : public QWidget {
    Q_OBJECT

public:
    /// Shows a file chooser for the CSV file over `parent` and later calls
    /// `done` with the chosen path, or an empty text when cancelled.
    using Chooser = std::function<void(QWidget* parent, std::function<void(const QString&)> done)>;
    /// The production chooser: a non-modal "save as" QFileDialog.
    static void fileDialog(QWidget* parent, std::function<void(const QString&)> done);

    HistoryWindow(
        BreakHistoryModel& model, BreakCounter& counter, Preferences& preferences, QWidget* parent = nullptr);
    ~HistoryWindow() override;

    void setChooser(Chooser chooser);
    /// Asks for a file and writes the shown range's breaks to it.
    void exportCsv();
    /// Shows the window (or brings it forward) and gives it the keyboard.
    void present();

    HistoryChart* chart() const { return m_chart; }
    QAbstractButton* rangeButton(HistoryRange range) const;
    QPushButton* exportButton() const { return m_export; }
    QLabel* completedValue() const { return m_completed; }
    QLabel* rateValue() const { return m_rate; }
    QLabel* awayValue() const { return m_away; }
    QLabel* streakValue() const { return m_streak; }
    QLabel* todayValue() const { return m_today; }
    /// What the last export did, or why the log could not be read.
    QLabel* messageLabel() const { return m_message; }

signals:
    /// The chart was painted with the statistics read for it.
    void framePaintedWithData();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* rangeSwitch();
    QWidget* legend();
    QWidget* summary();
    void refresh();
    void refreshToday();
    void showMessage(const QString& text, bool problem);

    BreakHistoryModel& m_model;
    BreakCounter& m_counter;
    Preferences& m_preferences;
    Chooser m_chooser;
    QButtonGroup* m_ranges = nullptr;
    HistoryChart* m_chart = nullptr;
    QLabel* m_completed = nullptr;
    QLabel* m_rate = nullptr;
    QLabel* m_away = nullptr;
    QLabel* m_streak = nullptr;
    QLabel* m_today = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_export = nullptr;
    bool m_exporting = false; ///< a chooser is open
};
