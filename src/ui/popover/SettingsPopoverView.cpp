/*
 * Builds the popover's root panel lazily and keeps its status line and selected tab in step with
 * the scheduler and the switcher. Construction creates or takes the models and wires only the
 * scheduler's pause, idle-pause and mute signals. ensureBuilt() makes the status bar, switcher
 * row, divider, the content area holding the dashboard, and the border overlay the first time a
 * part is asked for or the view is shown. Each non-spontaneous show then runs appear(). A user's
 * tab choice flows from the switcher's tabClicked through selectTab() to showTab(), which swaps
 * the dashboard for a freshly built settings tab or back.
 */
#include "ui/popover/SettingsPopoverView.h"

#include "engine/BreakCounter.h"
#include "engine/ReminderScheduler.h"
#include "ui/overlay/ReminderViewModel.h"
#include "ui/popover/DashboardTabView.h"
#include "ui/popover/PopoverStatus.h"
#include "ui/popover/StatusDot.h"
#include "ui/popover/TabSwitcher.h"
#include "ui/settings/SettingsViewModel.h"
#include "ui/theme/Glyphs.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

/// The panel's edge, drawn over all content: white at 50 %, half a point
/// wide, inside the rounded outline.
class GlassBorder : public QWidget {
public:
    // Transparent to the mouse and never focused, so this overlay, raised above every sibling,
    // cannot take clicks or keyboard focus from the content beneath it.
    explicit GlassBorder(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Uses the view's own CornerRadius, so the edge follows the same rounded outline the view
        // fills and clips to in its paintEvent().
        Theme::strokeInside(
            painter, rect(), SettingsPopoverView::CornerRadius, Theme::withOpacity(Qt::white, 0.5), 0.5);
    }
};

/// The platform's divider under the tab switcher, at 20 % opacity: a
/// one-point line of the separator colour (black at 10 %).
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // 0.1 × 0.2 = 0.02: the separator's 10 % black taken down to 20 %, so the line is black at
        // 2 % alpha.
        painter.fillRect(rect(), Theme::withOpacity(Qt::black, 0.1 * 0.2));
    }
};

} // namespace

SettingsPopoverView::Models SettingsPopoverView::createModels(Services services)
{
    // Returned as unique_ptrs, so whoever holds the Models owns both models until a view takes
    // them over.
    Models models { std::make_unique<SettingsViewModel>(services.settings, services.activities),
        std::make_unique<ReminderViewModel>(services.settings, services.timers) };
    // The break count reaches the dashboard through this popover's own
    // reminder view model, the field the dashboard reads.
    connect(&services.breaks, &BreakCounter::todayCountChanged, models.reminder.get(),
        &ReminderViewModel::setReminderCount);
    // Done after the connection exists, so the refreshed count can reach the reminder model
    // through it.
    services.breaks.refresh();
    return models;
}

SettingsPopoverView::SettingsPopoverView(Services services, QWidget* parent)
    : SettingsPopoverView(services, createModels(services), parent)
{ }

SettingsPopoverView::SettingsPopoverView(Services services, Models models, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_settingsViewModel(std::move(models.settings))
    , m_reminderViewModel(std::move(models.reminder))
{
    setFixedSize(Width, Height);
    setAccessibleName(QStringLiteral("Tarrio"));

    // Changes while hidden are skipped: appear() refreshes the status at the next opening, and
    // refreshStatus() does nothing before the widgets exist.
    const auto whileShown = [this] {
        if (isVisible())
            refreshStatus();
    };
    connect(&services.scheduler, &ReminderScheduler::isPausedChanged, this, whileShown);
    connect(&services.scheduler, &ReminderScheduler::isIdlePausedChanged, this, whileShown);
    connect(&services.scheduler, &ReminderScheduler::isMutedChanged, this, whileShown);
}

void SettingsPopoverView::ensureBuilt()
{
    if (m_built)
        return;
    // Set before any part is made, so a repeated call while building returns at once instead of
    // building a second set.
    m_built = true;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(statusBarView());
    column->addWidget(segmentedControlRow());
    column->addWidget(new Divider(this));
    m_contentArea = new QWidget(this);
    auto* content = new QVBoxLayout(m_contentArea);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    // The dashboard reads this view's reminder model and the scheduler directly; its
    // historyRequested is passed on as this view's own signal.
    m_dashboard = new DashboardTabView(*m_reminderViewModel, m_services.scheduler, m_contentArea);
    connect(m_dashboard, &DashboardTabView::historyRequested, this, &SettingsPopoverView::historyRequested);
    content->addWidget(m_dashboard);
    // Stretch 1 gives the content area all the height left after the status bar, the switcher row
    // and the one-pixel divider.
    column->addWidget(m_contentArea, 1);

    // Made last and raised so it paints over every sibling; it sits outside the layouts, so
    // resizeEvent() keeps its geometry in step.
    m_border = new GlassBorder(this);
    m_border->setGeometry(rect());
    m_border->raise();

    // The switcher emits tabClicked only for user choices, so the setSelected() inside selectTab()
    // does not loop back here.
    connect(m_switcher, &TabSwitcher::tabClicked, this, &SettingsPopoverView::selectTab);
    refreshStatus();

    // Built while already on screen (from showEvent()): children made now
    // are not shown with their parent, and the first frame follows at once.
    if (isVisible()) {
        const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* child : children) {
            // Children whose visibility was set explicitly keep it; only untouched ones are shown.
            if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide))
                child->show();
        }
        // Places the children now instead of on a later layout pass.
        column->activate();
    }
}

TabSwitcher* SettingsPopoverView::segmentedControl()
{
    // Each accessor builds the widgets on demand, so an owner or test can reach a part before the
    // view has ever been shown.
    ensureBuilt();
    return m_switcher;
}

DashboardTabView* SettingsPopoverView::dashboard()
{
    ensureBuilt();
    return m_dashboard;
}

QWidget* SettingsPopoverView::settingsTab()
{
    ensureBuilt();
    return m_settingsTab;
}

QLabel* SettingsPopoverView::statusLabel()
{
    ensureBuilt();
    return m_statusLabel;
}

StatusDot* SettingsPopoverView::statusDot()
{
    ensureBuilt();
    return m_statusDot;
}

SettingsPopoverView::~SettingsPopoverView() = default;

QWidget* SettingsPopoverView::statusBarView()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    // Created with a glow, so the dot widget is 8 + 2 × 4 = 16 pixels square.
    m_statusDot = new StatusDot(true, bar);
    // The dot's widget carries room for its glow: the margins give it back.
    const int glow = m_statusDot->glowMargin();
    // With a glow margin of 4 the left margin is 16, putting the dot's visible edge at 20 like the
    // other rows; the spacing below becomes 6 − 4 = 2, and with the glow's 4 on the right the text
    // sits 6 from the dot.
    row->setContentsMargins(20 - glow, 12, 20, 8);
    row->setSpacing(0);
    m_statusLabel = new QLabel(bar);
    // Plain text so a status string is never read as rich text.
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setFont(Theme::font(13, QFont::DemiBold));
    QPalette palette = m_statusLabel->palette();
    palette.setColor(QPalette::WindowText, Theme::glassOnSurfaceVariant());
    m_statusLabel->setPalette(palette);
    row->addWidget(m_statusDot);
    row->addSpacing(6 - glow);
    row->addWidget(m_statusLabel);
    row->addStretch(1);
    return bar;
}

QWidget* SettingsPopoverView::segmentedControlRow()
{
    auto* holder = new QWidget(this);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(20, 0, 20, 10);
    m_switcher = new TabSwitcher(holder);
    row->addWidget(m_switcher);
    return holder;
}

void SettingsPopoverView::setSettingsTabHooks(SettingsTabHooks hooks)
{
    m_hooks = std::move(hooks);
    // Rebuilds only while the settings tab is on screen; otherwise the new hooks take effect at
    // its next selection.
    if (isBuilt() && m_selectedTab == PopoverTab::Settings)
        showTab(PopoverTab::Settings);
}

void SettingsPopoverView::selectTab(PopoverTab tab)
{
    ensureBuilt();
    // Runs before the equality check, so the switcher always shows the requested tab even when the
    // selection is unchanged.
    m_switcher->setSelected(tab, true);
    if (tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    showTab(tab);
}

void SettingsPopoverView::showTab(PopoverTab tab)
{
    // A settings tab starts over each time it is selected.
    if (m_settingsTab) {
        // Deletion is deferred to the event loop, but the pointer is cleared at once so
        // settingsTab() reports null straight away.
        m_settingsTab->hide();
        m_settingsTab->deleteLater();
        m_settingsTab = nullptr;
    }
    if (tab == PopoverTab::Dashboard) {
        m_dashboard->show();
        return;
    }
    m_dashboard->hide();
    QWidget* settingsTab
        = m_hooks.create ? m_hooks.create(*m_settingsViewModel, m_contentArea) : new QWidget(m_contentArea);
    m_settingsTab = settingsTab;
    // Added to the same column as the now hidden dashboard, so it takes the dashboard's place.
    m_contentArea->layout()->addWidget(settingsTab);
    settingsTab->show();
    m_border->raise();
    if (m_hooks.onAppear)
        m_hooks.onAppear(settingsTab);
}

QString SettingsPopoverView::statusText() const
{
    const ReminderScheduler& s = m_services.scheduler;
    // Muted takes precedence over an idle pause, and an idle pause over a plain pause, in the text
    // chosen.
    return PopoverStatus::statusText(s.isMuted(), s.isIdlePaused(), s.isPaused());
}

void SettingsPopoverView::refreshStatus()
{
    // Signals can arrive before the widgets exist, when the label and dot are still null.
    if (!isBuilt())
        return;
    const ReminderScheduler& s = m_services.scheduler;
    m_statusLabel->setText(statusText());
    m_statusDot->setColor(PopoverStatus::dotColor(s.isPaused(), s.isMuted()));
}

void SettingsPopoverView::appear()
{
    // Both models reload from the store at every opening, so edits held only in a model are
    // dropped here.
    m_settingsViewModel->loadSettings();
    m_reminderViewModel->loadSettings();
    m_services.breaks.refresh();
    refreshStatus();
    // Runs only while a settings tab exists, that is while it is selected, and after the reloads
    // so it refills from fresh model values.
    if (m_settingsTab && m_hooks.onAppear)
        m_hooks.onAppear(m_settingsTab);
    emit appeared();
}

void SettingsPopoverView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ensureBuilt();
    // A spontaneous show comes from the window system rather than the application, and it does not
    // count as an opening.
    if (!event->spontaneous())
        appear();
}

void SettingsPopoverView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Null until ensureBuilt() has run.
    if (m_border)
        m_border->setGeometry(rect());
}

void SettingsPopoverView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath panel = Theme::continuousRoundedRect(rect(), CornerRadius);
    // The clip keeps the white layer and the drop inside the rounded corners.
    painter.setClipPath(panel);
    painter.fillPath(panel, Theme::withOpacity(Qt::white, 0.5));
    // The decorative drop: a 140-point symbol is about 88 × 120 points,
    // centred 60 points below the middle.
    const QPointF centre = QRectF(rect()).center() + QPointF(0, 60);
    // For the 360 × 560 panel the centre is (180, 340), so the drop spans x 136 to 224 and y 280
    // to 400.
    const QRectF drop(centre - QPointF(44, 60), QSizeF(88, 120));
    // Brand colour at 4 % alpha, painted over the white layer as a faint watermark.
    painter.fillPath(Glyphs::dropPath(drop), Theme::withOpacity(Theme::brandPrimary(), 0.04));
}
