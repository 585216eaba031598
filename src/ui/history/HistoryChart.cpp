/*
 * Paints the history buckets as a bar chart and makes it navigable by mouse, keyboard and
 * assistive technology. setBuckets stores the buckets, and the geometry helpers derive everything
 * from them and the widget size: plotArea, barArea, scaleLabelRect and scaleTop. Painting,
 * hit-testing, tool tips and the accessible items all use those same helpers, so they agree on
 * where each bar is. Pointer, tool-tip and key events go through barAt or focusBar, which show the
 * bar's text, tell accessibility about the change and emit focusedBarChanged. m_focusedBar and
 * m_hoveredBar are indexes into m_buckets, so they are reset whenever the set of bars changes.
 */
#include "ui/history/HistoryChart.h"

#include "ui/accessibility/AccessiblePaintedTexts.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QToolTip>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal LeftMargin = 36; // room for the scale's numbers
constexpr qreal RightMargin = 8;
constexpr qreal TopMargin = 12;
constexpr qreal LabelHeight = 22; // the day labels under the bars
// Each bar fills 70 % of its slot, at least 2 units, centred, leaving a gap between neighbours.
constexpr qreal BarGap = 0.3; // of each bar's slot

QString dateText(QDate date)
{
    return HistoryChart::tr("%1月%2日").arg(date.month()).arg(date.day());
}

} // namespace

HistoryChart::HistoryChart(QWidget* parent)
    : QWidget(parent)
{
    // Without mouse tracking, move events only arrive while a button is held, and hovering would
    // not update the tool tip.
    setMouseTracking(true);
    // StrongFocus lets both Tab and a click give the chart the keyboard focus that the arrow keys
    // need.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("休息图表"));
}

const QColor& HistoryChart::completedColor()
{
    return Theme::brandPrimary();
}

const QColor& HistoryChart::skippedColor()
{
    return Theme::glassOutlineVariant();
}

const QColor& HistoryChart::awayColor()
{
    return Theme::brandSecondaryContainer();
}

void HistoryChart::setBuckets(const QList<HistoryBucket>& buckets)
{
    // Same count and same first day means each index still stands for the same period. Focus and
    // hover then stay valid, and the lazily read accessible items only need a text-changed notice.
    // Switching from 7 to 30 days changes the count and resets both.
    const bool sameBars = buckets.size() == m_buckets.size()
        && (buckets.isEmpty() || buckets.first().firstDay == m_buckets.first().firstDay);
    m_buckets = buckets;
    if (!sameBars) {
        m_focusedBar.reset();
        m_hoveredBar.reset();
        updateAccessibleItems();
    } else {
        for (int i = 0; i < m_buckets.size(); ++i)
            AccessiblePaintedTexts::textChanged(this, i);
    }
    update();
}

void HistoryChart::updateAccessibleItems()
{
    QList<PaintedText> items;
    items.reserve(m_buckets.size());
    // Each item captures the index and reads its text, area and focus state when asked, so it
    // follows later data and resizes without being rebuilt.
    for (int i = 0; i < m_buckets.size(); ++i) {
        items.append({ [this, i] { return barText(i); }, [this, i] { return barArea(i); },
            QAccessible::ListItem, [this, i] { return m_focusedBar == i; } });
    }
    // The scale's numbers, after the bars (an empty chart has none).
    for (int line = 0; !m_buckets.isEmpty() && line <= 4; ++line) {
        items.append({ [this, line] { return QString::number(scaleTop() * line / 4); },
            [this, line] { return scaleLabelRect(line); } });
    }
    AccessiblePaintedTexts::set(this, std::move(items));
}

QString HistoryChart::barText(int index) const
{
    // An index outside the buckets gives an empty string rather than reading past the list.
    if (index < 0 || index >= m_buckets.size())
        return {};
    const HistoryBucket& b = m_buckets[index];
    QString when = b.firstDay == b.lastDay ? dateText(b.firstDay)
                                           : tr("%1至%2").arg(dateText(b.firstDay), dateText(b.lastDay));
    // The current bucket's text is wrapped in the "today" pattern when it spans one day, or the
    // "this week" pattern when it spans several.
    if (b.current)
        when = (b.firstDay == b.lastDay ? tr("今天（%1）") : tr("本周（%1）")).arg(when);
    return tr("%1：完成 %2，跳过 %3，离开 %4").arg(when).arg(b.completed).arg(b.skipped).arg(b.away);
}

QString HistoryChart::dayLabel(int index) const
{
    // The short form is used only with more than 12 bars, for single-day buckets that are neither
    // the 1st of a month nor the first bar. In the 30-day view the 15th shows "15" and the 1st
    // shows month/1; weekly buckets always show month/day.
    const QDate day = m_buckets[index].firstDay;
    // Thirty bars leave no room for month and day under each: the day
    // alone, with the month where one begins.
    if (m_buckets.size() > 12 && m_buckets[index].firstDay == m_buckets[index].lastDay && day.day() != 1
        && index != 0)
        return QString::number(day.day());
    return QStringLiteral("%1/%2").arg(day.month()).arg(day.day());
}

QRectF HistoryChart::plotArea() const
{
    // Clamped at zero, so a widget smaller than its margins gives an empty plot rather than a
    // negative size.
    return QRectF(LeftMargin, TopMargin, std::max(0.0, width() - LeftMargin - RightMargin),
        std::max(0.0, height() - TopMargin - LabelHeight));
}

QRectF HistoryChart::barArea(int index) const
{
    if (index < 0 || index >= m_buckets.size())
        return {};
    const QRectF plot = plotArea();
    // The plot width is split evenly: a 560-wide plot with 7 buckets gives 80 per slot. The area
    // reaches down over the day label, so pointing at a label counts as pointing at its bar.
    const qreal slot = plot.width() / m_buckets.size();
    return QRectF(plot.left() + slot * index, plot.top(), slot, plot.height() + LabelHeight);
}

std::optional<int> HistoryChart::barAt(const QPointF& point) const
{
    for (int i = 0; i < m_buckets.size(); ++i) {
        if (barArea(i).contains(point))
            return i;
    }
    return std::nullopt;
}

QRectF HistoryChart::scaleLabelRect(int line) const
{
    const QRectF plot = plotArea();
    const qreal y = plot.bottom() - plot.height() * line / 4.0;
    return QRectF(0, y - 8, LeftMargin - 6, 16);
}

int HistoryChart::scaleTop() const
{
    int largest = 0;
    for (const HistoryBucket& b : m_buckets)
        largest = std::max(largest, b.total());
    // Whole steps of 1, 2, 5, 10, 20, ... with four of them on the scale.
    const int quarter = std::max(1, (largest + 3) / 4);
    const int power = static_cast<int>(std::pow(10, std::floor(std::log10(quarter))));
    int step = power;
    for (const int factor : { 1, 2, 5, 10 }) {
        step = factor * power;
        if (step >= quarter)
            break;
    }
    return step * 4;
}

void HistoryChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotArea();
    const int top = scaleTop();
    // Edges on whole device pixels, so bars stay sharp at any scale (1 point
    // at 100 %, half a point at 200 %): rounded where the painter puts them
    // in the device, whatever scale and offset lie between.
    const QTransform device = painter.deviceTransform();
    // The device transform's scale gives the device pixel ratio; a scale that is not positive
    // falls back to the widget's ratio, and the vertical ratio falls back to the horizontal one.
    const qreal dpr = device.m11() > 0 ? device.m11() : devicePixelRatioF();
    const qreal dpy = device.m22() > 0 ? device.m22() : dpr;
    // A value is mapped to device pixels, rounded, and mapped back. With ratio 2 and no offset,
    // 10.3 becomes 20.6, then 21, then 10.5.
    const auto snap = [&](qreal v) { return (std::round(v * dpr + device.dx()) - device.dx()) / dpr; };
    const auto snapY = [&](qreal v) { return (std::round(v * dpy + device.dy()) - device.dy()) / dpy; };

    // The scale: four faint lines with their numbers.
    QFont small = Theme::font(11);
    painter.setFont(small);
    for (int line = 0; line <= 4; ++line) {
        // A line one device pixel wide, centred on that pixel.
        const qreal y = snapY(plot.bottom() - plot.height() * line / 4.0) - 0.5 / dpy;
        painter.setPen(
            QPen(Theme::withOpacity(Theme::glassOnSurfaceVariant(), line == 0 ? 0.35 : 0.12), 1 / dpy));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(Theme::glassOnSurfaceVariant());
        painter.drawText(
            scaleLabelRect(line), Qt::AlignRight | Qt::AlignVCenter, QString::number(top * line / 4));
    }

    const int count = static_cast<int>(m_buckets.size());
    // Starting far to the left guarantees the first label always fits.
    qreal lastLabelRight = -1e9;
    const QFontMetricsF metrics(small);
    for (int i = 0; i < count; ++i) {
        const HistoryBucket& b = m_buckets[i];
        const QRectF area = barArea(i);
        // x is the snapped left edge. The right edge is the left edge mirrored about the centre,
        // then snapped, so both edges fall on device pixels and the bar is never narrower than one
        // device pixel.
        const qreal x = snap(area.center().x() - std::max(2.0, area.width() * (1 - BarGap)) / 2);
        const qreal barWidth = std::max(1 / dpr, snap(area.center().x() + (area.center().x() - x)) - x);
        if (b.current) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::withOpacity(Theme::brandPrimary(), 0.08));
            // The current bar's column is tinted, inset 1 at each side and raised 4 above the
            // plot.
            painter.drawRoundedRect(area.adjusted(1, -4, -1, 0), 4, 4);
        }
        // Stacked from the base line: completed, skipped, away.
        const qreal base = snapY(plot.bottom());
        // below accumulates the counts already drawn. Each segment's edges are snapped from these
        // running totals, so neighbours share one pixel edge with no gap or overlap. With top 40,
        // plot height 200 and completed 6 then skipped 4, the segments cover 0–30 and 30–50 above
        // the base.
        int below = 0;
        const auto segment = [&](int value, const QColor& color) {
            if (value <= 0)
                return;
            const qreal bottom = snapY(base - plot.height() * below / top);
            below += value;
            const qreal topEdge = snapY(base - plot.height() * below / top);
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawRect(QRectF(x, topEdge, barWidth, bottom - topEdge));
        };
        segment(b.completed, completedColor());
        segment(b.skipped, skippedColor());
        segment(b.away, awayColor());
        if (b.total() == 0) {
            // An empty day is a bar too: a stub on the base line.
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::withOpacity(Theme::glassOutlineVariant(), 0.6));
            // The stub is 2 units tall, snapped, so days without breaks still show a bar.
            painter.drawRect(QRectF(x, snapY(base - 2), barWidth, base - snapY(base - 2)));
        }
        // The ring is drawn only while the widget has focus; m_focusedBar survives losing focus so
        // focus can return to the same bar.
        if (hasFocus() && m_focusedBar == i) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(Theme::brandPrimary(), 1.5));
            painter.drawRoundedRect(area.adjusted(1, -4, -1, 0), 4, 4);
        }
        // Day labels where they fit beside the previous one.
        const QString label = dayLabel(i);
        const qreal labelWidth = metrics.horizontalAdvance(label);
        const qreal left = area.center().x() - labelWidth / 2;
        // A label is skipped when it would start within 4 of the last drawn one, except the
        // current bar's label, which always shows. lastLabelRight moves only when a label is
        // drawn.
        if (left >= lastLabelRight + 4 || b.current) {
            QFont font = small;
            font.setBold(b.current);
            painter.setFont(font);
            painter.setPen(b.current ? Theme::brandPrimary() : Theme::glassOnSurfaceVariant());
            painter.drawText(QRectF(left - 4, plot.bottom() + 4, labelWidth + 8, LabelHeight - 4),
                Qt::AlignHCenter | Qt::AlignTop, label);
            lastLabelRight = left + labelWidth;
        }
    }
    // Emitted only for frames that had at least one bucket.
    if (count > 0)
        emit paintedWithData();
}

void HistoryChart::mouseMoveEvent(QMouseEvent* event)
{
    const std::optional<int> bar = barAt(event->position());
    // The tip is shown again only when the pointer crosses into another bar, not on every move
    // within one.
    if (bar != m_hoveredBar) {
        m_hoveredBar = bar;
        if (bar)
            showBarTip(*bar, event->globalPosition().toPoint());
        else
            QToolTip::hideText();
    }
    QWidget::mouseMoveEvent(event);
}

void HistoryChart::leaveEvent(QEvent* event)
{
    // Forgetting the hovered bar makes the tip reappear when the pointer re-enters the same bar.
    m_hoveredBar.reset();
    QWidget::leaveEvent(event);
}

bool HistoryChart::event(QEvent* event)
{
    // The tool tip follows the bar under the pointer; between bars there is none.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const std::optional<int> bar = barAt(help->pos()))
            showBarTip(*bar, help->globalPos());
        else
            QToolTip::hideText();
        // Consuming the event keeps QWidget's own tool-tip handling from replacing or hiding this
        // tip.
        return true;
    }
    return QWidget::event(event);
}

void HistoryChart::showBarTip(int index, const QPoint& at)
{
    // Passing the bar's rectangle lets Qt hide the tip once the pointer leaves that bar.
    QToolTip::showText(at, barText(index), this, barArea(index).toAlignedRect());
}

void HistoryChart::keyPressEvent(QKeyEvent* event)
{
    if (m_buckets.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int last = static_cast<int>(m_buckets.size()) - 1;
    // Before any bar has had focus, navigation starts from the last bar, so Left moves to the
    // second-to-last.
    const int current = m_focusedBar.value_or(last);
    switch (event->key()) {
    case Qt::Key_Left:
        focusBar(std::max(0, current - 1));
        break;
    case Qt::Key_Right:
        focusBar(std::min(last, current + 1));
        break;
    case Qt::Key_Home:
        focusBar(0);
        break;
    case Qt::Key_End:
        focusBar(last);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void HistoryChart::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Focus comes to today's bar, or back to the one left last.
    if (!m_buckets.isEmpty())
        focusBar(m_focusedBar.value_or(static_cast<int>(m_buckets.size()) - 1));
}

void HistoryChart::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Hiding the tip and repainting clears the focus ring, which paintEvent draws only while
    // focused.
    QToolTip::hideText();
    update();
}

void HistoryChart::focusBar(int index)
{
    m_focusedBar = index;
    update();
    // The tip is anchored at the top centre of the bar area, converted to screen coordinates.
    const QRect area = barArea(index).toAlignedRect();
    showBarTip(index, mapToGlobal(QPoint(area.center().x(), area.top())));
    // The index matches the accessible item order from updateAccessibleItems, where the bars come
    // first.
    AccessiblePaintedTexts::focusMoved(this, index);
    emit focusedBarChanged(index);
}
