/*
 * Draws a full-width, fixed-height button that centres a power symbol and its title as one group.
 * Its only state is m_hovered, which enterEvent and leaveEvent set through setHovered(), and
 * setHovered() schedules a repaint. paintEvent reads that flag and the keyboard focus to decide on
 * the hover fill and outline and the inset focus ring. sizeHint() and paintEvent() measure the
 * same symbol, gap and text width, so the hint always fits what is drawn.
 */
#include "ui/settings/QuitButton.h"

#include "ui/theme/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr qreal symbolSize = 13;
constexpr qreal symbolGap = 5;

/// The "power" symbol: a ring open at the top with a bar through the gap.
void paintPowerSymbol(QPainter& painter, const QRectF& box, const QColor& color)
{
    painter.save();
    painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // The ring is inset 1 on the sides and 2 at the top but not at the bottom, so the bar starting
    // at the box's top edge rises above the ring's opening.
    const QRectF ring = box.adjusted(1, 2, -1, 0);
    // Qt angles in 1/16 degree, counter-clockwise from three o'clock: leave
    // 70 degrees open around twelve o'clock.
    painter.drawArc(ring, (90 + 35) * 16, (360 - 70) * 16);
    // The bar runs from the top of the box straight down to its centre, through the 70-degree gap.
    painter.drawLine(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.center().y()));
    painter.restore();
}

} // namespace

QuitButton::QuitButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setText(tr("退出应用"));
    setFont(Theme::font(13, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // This makes hover changes generate repaints of the widget.
    setAttribute(Qt::WA_Hover);
}

QSize QuitButton::sizeHint() const
{
    const qreal width = symbolSize + symbolGap + QFontMetricsF(font()).horizontalAdvance(text());
    // 16 pixels of padding are added to the content. For example, text 60 wide gives 13 + 5 + 60 =
    // 78, which rounds up and becomes a hint 94 wide and buttonHeight high.
    return { static_cast<int>(std::ceil(width)) + 16, buttonHeight };
}

QSize QuitButton::minimumSizeHint() const
{
    return sizeHint();
}

void QuitButton::setHovered(bool hovered)
{
    // A repaint is queued because the hover fill is drawn only from this flag.
    m_hovered = hovered;
    update();
}

void QuitButton::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void QuitButton::leaveEvent(QEvent* event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void QuitButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    if (m_hovered) {
        painter.fillPath(Theme::continuousRoundedRect(area, cornerRadius),
            Theme::withOpacity(Theme::glassErrorContainer(), 0.5));
        Theme::strokeInside(painter, area, cornerRadius, Theme::withOpacity(Theme::glassError(), 0.2));
    }
    if (hasFocus()) {
        // The ring is inset 1 pixel with the radius reduced by 1, so it sits concentrically inside
        // the hover outline instead of on top of it.
        Theme::strokeInside(painter, area.adjusted(1, 1, -1, -1), cornerRadius - 1,
            Theme::withOpacity(Theme::glassError(), 0.5));
    }
    const qreal textWidth = QFontMetricsF(font()).horizontalAdvance(text());
    const qreal total = symbolSize + symbolGap + textWidth;
    // The symbol, the gap and the text are centred as one block. If the button is narrower than
    // that block, left becomes negative and the block overhangs both edges equally.
    const qreal left = (area.width() - total) / 2.0;
    const QRectF symbol(left, (area.height() - symbolSize) / 2.0, symbolSize, symbolSize);
    paintPowerSymbol(painter, symbol, Theme::glassError());
    painter.setPen(Theme::glassError());
    painter.setFont(font());
    // The text box starts right after the symbol and gap and is one pixel wider than the measured
    // advance. It spans the full height so AlignVCenter centres the text on the symbol's row.
    painter.drawText(QRectF(symbol.right() + symbolGap, 0, textWidth + 1, area.height()),
        Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}
