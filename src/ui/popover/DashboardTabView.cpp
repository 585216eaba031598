/*
 * Builds the dashboard tab from three stacked sections and keeps them in step with the scheduler
 * and the reminder view model. Each signal is wired to one refresh method, wrapped so it runs only
 * while the tab is visible, and showEvent() calls refresh() to catch up. refreshState() always
 * ends in refreshTime(), so a state change also swaps the large value between countdown and status
 * text. The progress bar is a direct child of the tab, kept over an empty layout slot by
 * placeProgressBar().
 */
#include "ui/popover/DashboardTabView.h"

#include "engine/ReminderScheduler.h"
#include "ui/overlay/ReminderViewModel.h"
#include "ui/popover/DashboardProgressBar.h"
#include "ui/popover/PopoverStatus.h"
#include "ui/popover/StatsCard.h"
#include "ui/popover/StatusDot.h"
#include "ui/theme/GlassSurface.h"
#include "ui/theme/Glyphs.h"
#include "ui/theme/PrimaryPillButton.h"
#include "ui/theme/TabularLabel.h"
#include "ui/theme/Theme.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QLabel* makeLabel(const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Changes only the WindowText role on a copy of the label's palette, so the other roles are kept.
void setTextColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

/// The statistics card's badge: a pale circle with a check mark.
class CheckBadge : public QWidget {
public:
    explicit CheckBadge(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::glassSurface());
        painter.drawEllipse(QRectF(rect()));
        // The symbol at font size 18 is about 17 points across.
        const QRectF mark(QRectF(rect()).center() - QPointF(8.5, 8.5), QSizeF(17, 17));
        painter.fillPath(Glyphs::checkmarkCircle(mark), Theme::brandPrimary());
    }
};

} // namespace

DashboardTabView::DashboardTabView(
    ReminderViewModel& reminderViewModel, ReminderScheduler& scheduler, QWidget* parent)
    : QWidget(parent)
    , m_reminderViewModel(reminderViewModel)
    , m_scheduler(scheduler)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(24);
    column->addWidget(countdownSection());
    column->addWidget(statusControlSection());
    column->addWidget(statsSection());
    column->addStretch(1);

    // Each published change is followed while the tab is on screen; hidden,
    // the handlers return at once and showEvent() catches up.
    const auto whileShown = [this](void (DashboardTabView::*update)()) {
        // The member pointer is captured by value, so each connection keeps its own target;
        // isVisible() is false while the tab or any ancestor is hidden.
        return [this, update] {
            if (isVisible())
                (this->*update)();
        };
    };
    connect(&m_scheduler, &ReminderScheduler::remainingSecondsChanged, this,
        whileShown(&DashboardTabView::refreshTime));
    connect(&m_scheduler, &ReminderScheduler::progressChanged, this,
        whileShown(&DashboardTabView::refreshProgress));
    connect(
        &m_scheduler, &ReminderScheduler::isPausedChanged, this, whileShown(&DashboardTabView::refreshState));
    connect(&m_scheduler, &ReminderScheduler::isIdlePausedChanged, this,
        whileShown(&DashboardTabView::refreshState));
    connect(
        &m_scheduler, &ReminderScheduler::isMutedChanged, this, whileShown(&DashboardTabView::refreshState));
    connect(&m_reminderViewModel, &ReminderViewModel::reminderCountChanged, this,
        whileShown(&DashboardTabView::refreshCount));
    // Placed after the sections have been built, since m_pauseButton is null until
    // statusControlSection() runs.
    connect(m_pauseButton, &QAbstractButton::clicked, this, &DashboardTabView::togglePause);
    // Fills every part once, so the labels are not empty before the first showEvent().
    refresh();
}

DashboardTabView::~DashboardTabView() = default;

QWidget* DashboardTabView::countdownSection()
{
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    m_heading = makeLabel(Theme::font(15, QFont::DemiBold), section);
    // Tabular figures: the centred time does not shift sideways each second.
    m_value = new TabularLabel(section);
    m_value->setFont(Theme::font(48, QFont::Medium));
    m_heading->setAlignment(Qt::AlignCenter);
    m_value->setAlignment(Qt::AlignCenter);
    texts->addWidget(m_heading);
    texts->addWidget(m_value);
    column->addLayout(texts);

    // The bar's glow reaches beyond its track: the bar itself floats over a
    // slot of the track's size and is kept on it by placeProgressBar().
    m_progressSlot = new QWidget(section);
    // The slot is only as high as the track, so the layout spaces the sections as if the glow took
    // no room.
    m_progressSlot->setFixedHeight(static_cast<int>(DashboardProgressBar::barHeight));
    // Moves and resizes of the slot reach eventFilter(), which places the bar again; resizeEvent()
    // alone would miss a slot that moves inside an unchanged tab.
    m_progressSlot->installEventFilter(this);
    column->addWidget(m_progressSlot);
    // Parented to the tab, not the section, so it stays outside every layout and the section's
    // bounds do not clip its glow.
    m_progress = new DashboardProgressBar(this);
    return section;
}

QWidget* DashboardTabView::statusControlSection()
{
    auto* section = new QWidget(this);
    auto* row = new QHBoxLayout(section);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_dot = new StatusDot(false, section);
    m_status = makeLabel(Theme::font(15), section);
    setTextColor(m_status, PopoverStatus::secondary());
    m_pauseButton = new PrimaryPillButton(QString(), section);
    m_pauseButton->setFont(Theme::font(13, QFont::Medium));
    // The effect is owned by the button; refreshState() sets its opacity and enables it only while
    // muted.
    m_pauseOpacity = new QGraphicsOpacityEffect(m_pauseButton);
    m_pauseButton->setGraphicsEffect(m_pauseOpacity);
    row->addWidget(m_dot);
    row->addWidget(m_status);
    row->addStretch(1);
    row->addWidget(m_pauseButton);
    return section;
}

QWidget* DashboardTabView::statsSection()
{
    m_stats = new StatsCard(this);
    connect(m_stats, &StatsCard::activated, this, &DashboardTabView::historyRequested);
    auto* row = new QHBoxLayout(m_stats);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    row->addWidget(new CheckBadge(m_stats));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QFont titleFont = Theme::font(11, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    auto* title = makeLabel(titleFont, m_stats);
    title->setText(tr("休息次数"));
    setTextColor(title, Theme::glassOnSurfaceVariant());
    m_count = makeLabel(Theme::font(18, QFont::DemiBold), m_stats);
    setTextColor(m_count, Theme::glassOnSurface());
    texts->addWidget(title);
    texts->addWidget(m_count);
    row->addLayout(texts);
    row->addStretch(1);
    return m_stats;
}

QString DashboardTabView::timeString() const
{
    // Uses the scheduler's remaining seconds at the time of the call; 754 seconds gives "12:34".
    return PopoverStatus::timeString(m_scheduler.remainingSeconds());
}

void DashboardTabView::togglePause()
{
    // Both branches only call the scheduler; the button's text and symbol change when
    // isPausedChanged reaches refreshState().
    if (m_scheduler.isPaused()) {
        m_scheduler.setIsIdlePaused(false);
        m_scheduler.resume();
    } else {
        m_scheduler.pause();
    }
}

void DashboardTabView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void DashboardTabView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeProgressBar();
}

qreal DashboardTabView::pauseButtonOpacity() const
{
    // A disabled effect does not paint, so its stored opacity is not what is on screen; 1.0 is
    // reported then.
    return m_pauseOpacity->isEnabled() ? m_pauseOpacity->opacity() : 1.0;
}

bool DashboardTabView::eventFilter(QObject* watched, QEvent* event)
{
    // Only the slot's Move and Resize events matter; everything else passes on to the base filter.
    if (watched == m_progressSlot && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeProgressBar();
    return QWidget::eventFilter(watched, event);
}

void DashboardTabView::placeProgressBar()
{
    // mapTo() converts the slot's origin to tab coordinates, since the slot sits inside the
    // countdown section while the bar is a child of the tab.
    const QRect slot(m_progressSlot->mapTo(this, QPoint(0, 0)), m_progressSlot->size());
    const int m = DashboardProgressBar::glowMargin;
    // A slot at (20, 100) of 300 by 8 gives the bar (10, 90) of 320 by 28, whose track then lies
    // exactly on the slot.
    m_progress->setGeometry(slot.adjusted(-m, -m, m, m));
    // The status and statistics sections are created after the bar and would otherwise stack above
    // it, covering its glow.
    m_progress->raise();
}

void DashboardTabView::refresh()
{
    refreshState();
    // Coming on screen, the bar shows where the cycle is at once.
    m_progress->setProgress(m_scheduler.progress(), false);
    refreshCount();
}

void DashboardTabView::refreshState()
{
    const bool muted = m_scheduler.isMuted();
    const bool idle = m_scheduler.isIdlePaused();
    const bool paused = m_scheduler.isPaused();

    m_heading->setText(PopoverStatus::heading(muted));
    setTextColor(m_heading, muted ? PopoverStatus::gray() : PopoverStatus::secondary());
    refreshTime();

    // The dot is grey when paused or muted, green only when running; the status text puts muted
    // before idle before paused.
    m_dot->setColor(PopoverStatus::dotColor(paused, muted));
    m_status->setText(PopoverStatus::statusText(muted, idle, paused));

    // The button offers the opposite action, with a play symbol while paused and a pause symbol
    // otherwise.
    m_pauseButton->setText(paused ? tr("恢复") : tr("暂停"));
    m_pauseButton->setSymbol(paused ? &Glyphs::playFill : &Glyphs::pauseFill);
    // While muted the button is disabled and drawn at half opacity, so neither pausing nor
    // resuming is offered then.
    m_pauseButton->setEnabled(!muted);
    m_pauseOpacity->setOpacity(muted ? 0.5 : 1.0);
    // At full opacity the effect would only cost an off-screen pass.
    m_pauseOpacity->setEnabled(muted);
}

void DashboardTabView::refreshTime()
{
    const bool muted = m_scheduler.isMuted();
    const bool idle = m_scheduler.isIdlePaused();
    const bool paused = m_scheduler.isPaused();
    // The countdown shows only when nothing holds it; font and colour are set in both branches,
    // since either may follow the other.
    if (PopoverStatus::showsTime(muted, idle, paused)) {
        m_value->setFont(Theme::font(48, QFont::Medium));
        setTextColor(m_value, Theme::brandPrimary());
        m_value->setText(timeString());
    } else {
        m_value->setFont(Theme::font(28, QFont::Bold));
        setTextColor(m_value, PopoverStatus::gray());
        m_value->setText(PopoverStatus::statusText(muted, idle, paused));
    }
}

void DashboardTabView::refreshProgress()
{
    // Animated, unlike refresh(); the bar itself draws a sub-pixel step once instead of animating
    // it.
    m_progress->setProgress(m_scheduler.progress());
}

void DashboardTabView::refreshCount()
{
    m_count->setText(tr("已完成 %n 次", nullptr, m_reminderViewModel.reminderCount()));
}
