/*
 * Builds a segmented control from one checkable, auto-exclusive button per tab, with a white pill
 * the switcher paints beneath the checked one. A user's toggle emits tabClicked. setSelected()
 * checks a button with m_selecting raised, so that toggle stays silent, then slides the pill with
 * m_slide or moves it directly. resizeEvent() re-anchors the pill to the selected segment's new
 * geometry.
 */
#include "ui/popover/TabSwitcher.h"

#include "ui/theme/Theme.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPainter>

TabSegmentButton::TabSegmentButton(PopoverTab tab, QWidget* parent)
    : QAbstractButton(parent)
    , m_tab(tab)
{
    setText(PopoverTabs::label(tab));
    setCheckable(true);
    // Auto-exclusive among siblings, so checking one segment unchecks the other.
    setAutoExclusive(true);
    setFont(Theme::font(13));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::TabFocus);
}

QSize TabSegmentButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Width is the text's advance alone; the segments expand with stretch 1, so their actual width
    // comes from the switcher's.
    return { metrics.horizontalAdvance(text()), metrics.height() + 10 };
}

void TabSegmentButton::checkStateSet()
{
    // Called whenever the checked state changes, also from setChecked() in code, so the weight
    // always follows the selection.
    setFont(Theme::font(13, isChecked() ? QFont::Medium : QFont::Normal));
    update();
}

void TabSegmentButton::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    // Focus gained by a mouse click or from code leaves the ring off.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
}

void TabSegmentButton::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    m_keyboardFocus = false;
    update();
}

void TabSegmentButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(isChecked() ? Theme::glassOnSurface() : Theme::glassOnSurfaceVariant());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    if (m_keyboardFocus && hasFocus()) {
        QPen pen(Theme::withOpacity(Theme::brandPrimary(), 0.6), 1.5);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(pen);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

TabSwitcher::TabSwitcher(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(height);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(inset, inset, inset, inset);
    row->setSpacing(0);
    for (PopoverTab tab : PopoverTabs::all()) {
        auto* button = new TabSegmentButton(tab, this);
        row->addWidget(button, 1);
        m_buttons.append(button);
        // A click and assistive technology's toggle action (a segment is a
        // radio button to it) both check the segment; a selection made from
        // code does not echo back.
        connect(button, &QAbstractButton::toggled, this, [this, tab](bool checked) {
            if (checked && !m_selecting)
                emit tabClicked(tab);
        });
    }
    // The first tab is Dashboard, matching m_selected's default.
    m_buttons.first()->setChecked(true);

    m_slide.setDuration(slideMs);
    // The platform's ease-in-out: cubic Bézier (0.42, 0), (0.58, 1).
    QEasingCurve easeInOut(QEasingCurve::BezierSpline);
    easeInOut.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    m_slide.setEasingCurve(easeInOut);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_pill = value.toRectF();
        update();
    });
}

TabSegmentButton* TabSwitcher::button(PopoverTab tab) const
{
    for (TabSegmentButton* b : m_buttons) {
        if (b->tab() == tab)
            return b;
    }
    return nullptr;
}

QRectF TabSwitcher::segmentRect(PopoverTab tab) const
{
    const TabSegmentButton* b = button(tab);
    return b ? QRectF(b->geometry()) : QRectF();
}

void TabSwitcher::setSelected(PopoverTab tab, bool animated)
{
    m_selected = tab;
    if (TabSegmentButton* b = button(tab)) {
        m_selecting = true;
        b->setChecked(true);
        m_selecting = false;
    }
    const QRectF target = segmentRect(tab);
    m_slide.stop();
    // A null pill has no position yet, before the first resize, so there is nothing to slide from.
    if (animated && isVisible() && !m_pill.isNull()) {
        m_slide.setStartValue(m_pill);
        m_slide.setEndValue(target);
        m_slide.start();
    } else {
        m_pill = target;
        update();
    }
}

void TabSwitcher::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The layout has placed the segments by now.
    if (layout())
        layout()->activate();
    // Any slide in progress is dropped, and the pill snaps to its resting place under the selected
    // tab at the new size.
    m_slide.stop();
    m_pill = segmentRect(m_selected);
}

void TabSwitcher::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Theme::continuousRoundedRect(rect(), 8), Theme::withOpacity(Qt::black, 0.05));
    // Empty until a segment has geometry, so only the well is drawn.
    if (m_pill.isEmpty())
        return;
    // The pill's shadow: black at 10 %, radius 2, one point down.
    painter.setPen(Qt::NoPen);
    // Two rings shifted one pixel down, drawn outermost first: i = 2 grows by 1 at alpha 0.05,
    // then i = 1 grows by 0.5 at alpha 0.10 over it.
    for (int i = 2; i >= 1; --i) {
        painter.setBrush(Theme::withOpacity(Qt::black, 0.05 * (3 - i)));
        const QRectF shadow = m_pill.translated(0, 1).adjusted(-i * 0.5, -i * 0.5, i * 0.5, i * 0.5);
        painter.drawRoundedRect(shadow, 6 + i * 0.5, 6 + i * 0.5);
    }
    painter.fillPath(Theme::continuousRoundedRect(m_pill, 6), Qt::white);
}
