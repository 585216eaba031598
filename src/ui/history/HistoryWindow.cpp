/*
 * Shows the break history window: a range switch, a legend, the chart, summary figures and a CSV
 * export. The range buttons set the model's range. The model's snapshotChanged drives refresh,
 * which fills the chart, the labels and the export button, while the counter's todayCountChanged
 * updates only today's figure. Showing the window opens the model; a real hide stores the window
 * size and closes it. Export first asks the chooser for a path (a save dialog unless setChooser
 * replaced it), then reads the shown breaks whole and writes them, reporting the result in the
 * message line.
 */
#include "ui/history/HistoryWindow.h"

#include "engine/BreakCounter.h"
#include "engine/history/BreakHistoryCsv.h"
#include "engine/history/BreakHistoryModel.h"
#include "storage/Preferences.h"
#include "ui/files/FileChooser.h"
#include "ui/history/HistoryChart.h"
#include "ui/theme/Theme.h"

#include <QButtonGroup>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimeZone>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <utility>

namespace {

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    // QLabel draws its text in the WindowText role, so changing it recolours the text.
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

QLabel* makeLabel(const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    // Plain text keeps label contents from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    setTextColor(label, color);
    return label;
}

/// A legend's colour sample.
class Swatch : public QWidget {
public:
    Swatch(const QColor& color, QWidget* parent)
        : QWidget(parent)
        , m_color(color)
    {
        setFixedSize(12, 12);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawRoundedRect(QRectF(rect()), 3, 3);
    }

private:
    QColor m_color;
};

} // namespace

void HistoryWindow::fileDialog(QWidget* parent, std::function<void(const QString&)> done)
{
    auto* dialog = new QFileDialog(parent);
    // A save dialog for CSV: the default suffix adds ".csv" to a name typed without one, and the
    // dialog starts in Documents with a proposed file name. FileChooser deletes the dialog on
    // close and calls `done` once.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(tr("CSV 文件 (*.csv)"));
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog->selectFile(QStringLiteral("tarrio-breaks.csv"));
    dialog->setWindowModality(Qt::WindowModal);
    FileChooser::show(dialog, std::move(done));
}

HistoryWindow::HistoryWindow(
    BreakHistoryModel& model, BreakCounter& counter, Preferences& preferences, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_model(model)
    , m_counter(counter)
    , m_preferences(preferences)
    , m_chooser(&HistoryWindow::fileDialog)
{
    setWindowTitle(tr("Tarrio 休息统计"));
    setObjectName(QStringLiteral("history"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::fromHex(0xF7F8FC));
    setPalette(palette);
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);

    auto* top = new QHBoxLayout;
    top->addWidget(rangeSwitch());
    top->addStretch(1);
    top->addWidget(legend());
    column->addLayout(top);

    m_chart = new HistoryChart(this);
    connect(m_chart, &HistoryChart::paintedWithData, this, &HistoryWindow::framePaintedWithData);
    column->addWidget(m_chart, 1);
    column->addWidget(summary());

    auto* bottom = new QHBoxLayout;
    m_message = makeLabel(Theme::font(12), Theme::glassOnSurfaceVariant(), this);
    m_message->setWordWrap(true);
    m_message->hide();
    m_export = new QPushButton(tr("导出 CSV…"), this);
    // Export stays disabled until refresh sees a readable snapshot.
    m_export->setEnabled(false);
    bottom->addWidget(m_message, 1);
    bottom->addWidget(m_export);
    column->addLayout(bottom);

    // The size saved by the last real hide is restored.
    resize(m_preferences.historyWindowSize());

    connect(&m_model, &BreakHistoryModel::snapshotChanged, this, &HistoryWindow::refresh);
    connect(&m_counter, &BreakCounter::todayCountChanged, this, &HistoryWindow::refreshToday);
    connect(m_export, &QPushButton::clicked, this, &HistoryWindow::exportCsv);
    // An initial refresh fills the labels from whatever the model holds before its first
    // snapshotChanged.
    refresh();
}

HistoryWindow::~HistoryWindow() = default;

QWidget* HistoryWindow::rangeSwitch()
{
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The exclusive group's ids are the HistoryRange values, so idClicked maps straight back to a
    // range. The initial check follows the model's current range.
    m_ranges = new QButtonGroup(box);
    m_ranges->setExclusive(true);
    const std::pair<HistoryRange, QString> ranges[] = {
        { HistoryRange::Days7, tr("7 天") },
        { HistoryRange::Days30, tr("30 天") },
        { HistoryRange::Weeks12, tr("12 周") },
    };
    for (const auto& [range, label] : ranges) {
        auto* button = new QPushButton(label, box);
        button->setCheckable(true);
        button->setChecked(range == m_model.range());
        m_ranges->addButton(button, static_cast<int>(range));
        row->addWidget(button);
    }
    connect(m_ranges, &QButtonGroup::idClicked, this, [this](int id) {
        m_model.setRange(static_cast<HistoryRange>(id));
        // A message from an earlier export or read should not linger over another range.
        m_message->hide();
    });
    return box;
}

QAbstractButton* HistoryWindow::rangeButton(HistoryRange range) const
{
    return m_ranges->button(static_cast<int>(range));
}

QWidget* HistoryWindow::legend()
{
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const std::pair<QColor, QString> entries[] = {
        { HistoryChart::completedColor(), tr("完成") },
        { HistoryChart::skippedColor(), tr("跳过") },
        { HistoryChart::awayColor(), tr("离开") },
    };
    for (const auto& [color, text] : entries) {
        row->addWidget(new Swatch(color, box));
        auto* label = makeLabel(Theme::font(12), Theme::glassOnSurfaceVariant(), box);
        label->setText(text);
        row->addWidget(label);
        row->addSpacing(8);
    }
    return box;
}

QWidget* HistoryWindow::summary()
{
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(2);
    const QFont captionFont = Theme::font(11, QFont::Bold);
    const QFont valueFont = Theme::font(18, QFont::DemiBold);
    int column = 0;
    // Each call adds one column, with the caption in row 0 and the value in row 1. When `beside`
    // is given, a second, smaller label sits right of the value, bottom-aligned; the rate column
    // carries the away count this way.
    const auto add = [&](const QString& caption, QLabel*& value, QLabel** beside = nullptr) {
        auto* title = makeLabel(captionFont, Theme::glassOnSurfaceVariant(), box);
        title->setText(caption);
        value = makeLabel(valueFont, Theme::glassOnSurface(), box);
        // The caption names the value for assistive technology.
        title->setBuddy(value);
        grid->addWidget(title, 0, column);
        if (beside) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(value);
            *beside = makeLabel(Theme::font(13), Theme::glassOnSurfaceVariant(), box);
            row->addWidget(*beside, 0, Qt::AlignBottom);
            row->addStretch(1);
            grid->addLayout(row, 1, column);
        } else {
            grid->addWidget(value, 1, column);
        }
        ++column;
    };
    add(tr("完成次数"), m_completed);
    add(tr("完成率"), m_rate, &m_away);
    add(tr("最长连续"), m_streak);
    add(tr("今天"), m_today);
    // Stretching the empty column after the last keeps the figures packed to the left.
    grid->setColumnStretch(column, 1);
    return box;
}

void HistoryWindow::refresh()
{
    const std::optional<HistorySnapshot>& snapshot = m_model.snapshot();
    m_chart->setBuckets(snapshot ? snapshot->buckets : QList<HistoryBucket>());
    // Export is offered only with a readable snapshot and no export waiting on its chooser.
    m_export->setEnabled(snapshot && snapshot->readable && !m_exporting);
    if (!snapshot) {
        // Closed, or the first read is under way.
        for (QLabel* value : { m_completed, m_rate, m_away, m_streak })
            value->clear();
        refreshToday();
        return;
    }
    const HistorySummary& sum = snapshot->summary;
    m_completed->setText(tr("%n 次", nullptr, sum.completed));
    // The rate is rounded to a whole percent (0.666 shows "67%"); without a rate a dash is shown.
    m_rate->setText(sum.completionRate
            ? QStringLiteral("%1%").arg(static_cast<int>(std::lround(*sum.completionRate * 100)))
            : QStringLiteral("—"));
    m_away->setText(tr("离开 %n 次", nullptr, sum.away));
    m_streak->setText(tr("%n 天", nullptr, sum.longestStreak));
    refreshToday();
    // An unreadable snapshot shows the error; refresh never hides the message itself.
    if (!snapshot->readable)
        showMessage(tr("无法读取休息记录"), true);
}

void HistoryWindow::refreshToday()
{
    m_today->setText(tr("已完成 %n 次", nullptr, m_counter.todayCount()));
}

void HistoryWindow::showMessage(const QString& text, bool problem)
{
    m_message->setText(text);
    setTextColor(m_message, problem ? Theme::glassError() : Theme::glassOnSurfaceVariant());
    m_message->show();
}

void HistoryWindow::setChooser(Chooser chooser)
{
    m_chooser = std::move(chooser);
}

void HistoryWindow::exportCsv()
{
    if (!m_model.snapshot() || m_exporting)
        return;
    // The flag keeps a second click, and any refresh meanwhile, from enabling export again until
    // the chooser answers.
    m_exporting = true;
    m_export->setEnabled(false);
    // The chooser may answer after the window is destroyed; the QPointer is then null and the
    // answer is ignored.
    m_chooser(this, [self = QPointer(this)](const QString& path) {
        if (!self)
            return;
        self->m_exporting = false;
        const std::optional<HistorySnapshot>& snapshot = self->m_model.snapshot();
        // The button is re-enabled from the snapshot as it is now, which may differ from the one
        // when export began.
        self->m_export->setEnabled(snapshot && snapshot->readable);
        // Closed meanwhile: no range is shown, so there is nothing to export.
        if (path.isEmpty() || !snapshot)
            return;
        // The statistics hold counts only: the breaks are read whole now.
        const std::optional<QList<BreakRecord>> breaks = self->m_model.breaksShown();
        if (!breaks) {
            self->showMessage(tr("无法读取休息记录"), true);
            return;
        }
        // Times are written in the time zone of the snapshot's `to`.
        const QByteArray text = BreakHistoryCsv::text(*breaks, snapshot->to.timeZone());
        if (const std::optional<QString> reason = BreakHistoryCsv::write(path, text))
            self->showMessage(tr("导出失败：%1").arg(*reason), true);
        else
            self->showMessage(tr("已导出 %n 次休息", nullptr, static_cast<int>(breaks->size())), false);
    });
}

void HistoryWindow::present()
{
    // Raising and activating brings an already open window to the front as well as showing a
    // hidden one.
    show();
    raise();
    activateWindow();
}

void HistoryWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The model is opened on every show and closed on every real hide, so the data is held only
    // while the window is visible.
    m_model.open();
    refreshToday();
}

void HistoryWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Minimised counts as shown; only a real close lets the data go.
    if (!isMinimized()) {
        // The size is stored before the model closes, so the next construction restores it.
        m_preferences.setHistoryWindowSize(size());
        m_model.close();
        m_message->hide();
    }
}
