/*
 * Lays items out left to right at their size hints and wraps to a new row when the next would pass
 * the right edge. measuredHeight() and arrange() follow the same wrapping rule, the first to
 * answer height and size queries, the second to produce the rectangles that setGeometry() applies.
 * The layout owns its items and deletes them on destruction.
 */
#include "ui/settings/FlowLayout.h"

#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(int spacing, QWidget* parent)
    : QLayout(parent)
    , m_spacing(spacing)
{ }

FlowLayout::~FlowLayout()
{
    // takeAt() returns null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

void FlowLayout::insertWidget(int index, QWidget* widget)
{
    // Reparents the widget to the layout's widget, which insertHostedWidget() does not.
    addChildWidget(widget);
    // The index is clamped, so −1 inserts first and a large index appends.
    m_items.insert(std::clamp<qsizetype>(index, 0, m_items.size()), new QWidgetItem(widget));
    invalidate();
}

void FlowLayout::insertHostedWidget(int index, QWidget* widget)
{
    m_items.insert(std::clamp<qsizetype>(index, 0, m_items.size()), new QWidgetItem(widget));
    invalidate();
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

int FlowLayout::measuredHeight(int innerWidth) const
{
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        // x already holds the gap after the previous item.
        if (x > 0 && innerWidth >= 0 && x + size.width() > innerWidth) {
            y += m_spacing + rowHeight;
            rowHeight = 0;
            x = 0;
        }
        rowHeight = std::max(rowHeight, size.height());
        // Example: width 100, spacing 8, items 60 wide: the first leaves x at 68, and 68 + 60 >
        // 100 wraps the second.
        x += size.width() + m_spacing;
    }
    return y + rowHeight;
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // Clamped at zero so margins wider than the width never pass a negative width, which
    // measuredHeight() would treat as unlimited.
    const int inner = std::max(0, width - margins.left() - margins.right());
    return measuredHeight(inner) + margins.top() + margins.bottom();
}

QSize FlowLayout::sizeHint() const
{
    const QMargins margins = contentsMargins();
    int width = 0;
    int visible = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        width += item->sizeHint().width();
        ++visible;
    }
    // The gaps between n visible items: n − 1, and none for zero items.
    width += std::max(0, visible - 1) * m_spacing;
    return { width + margins.left() + margins.right(),
        measuredHeight(-1) + margins.top() + margins.bottom() };
}

QSize FlowLayout::minimumSize() const
{
    const QMargins margins = contentsMargins();
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        width = std::max(width, item->minimumSize().width());
        // Height is the tallest single item, the height of one row, while width is the widest
        // minimum.
        height = std::max(height, item->sizeHint().height());
    }
    return { width + margins.left() + margins.right(), height + margins.top() + margins.bottom() };
}

QList<QRect> FlowLayout::arrange(const QRect& rect) const
{
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const int minX = inner.x();
    const int maxX = inner.x() + inner.width(); // the right edge itself, not QRect::right()
    int x = minX;
    int y = inner.y();
    int rowHeight = 0;
    QList<QRect> placed;
    placed.reserve(m_items.size());
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            // Hidden items get an empty rect, so positions stay aligned with m_items for
            // setGeometry().
            placed.append(QRect());
            continue;
        }
        const QSize size = item->sizeHint();
        if (x + size.width() > maxX && x > minX) {
            x = minX;
            y += rowHeight + m_spacing;
            rowHeight = 0;
        }
        placed.append(QRect(QPoint(x, y), size));
        rowHeight = std::max(rowHeight, size.height());
        x += size.width() + m_spacing;
    }
    return placed;
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QList<QRect> placed = arrange(rect);
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        QLayoutItem* item = m_items.at(i);
        if (item->isEmpty())
            continue;
        // QLayoutItem::setGeometry() would squeeze an item into its maximum
        // size and alignment; the widget gets exactly its preferred size.
        if (QWidget* widget = item->widget()) {
            // A hosted widget (insertHostedWidget()) goes to the same place,
            // in its host's coordinates.
            QRect target = placed.at(i);
            QWidget* owner = parentWidget();
            QWidget* host = widget->parentWidget();
            // Mapped only when the widget's parent is an ancestor of the layout's widget;
            // otherwise the target stays in the layout's coordinates.
            if (owner && host && host != owner && host->isAncestorOf(owner))
                target.moveTopLeft(owner->mapTo(host, target.topLeft()));
            widget->setGeometry(target);
        } else
            item->setGeometry(placed.at(i));
    }
}
