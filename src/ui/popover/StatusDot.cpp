/*
 * Paints a round dot of the colour set from outside, optionally inside a radial glow, in a widget
 * sized to hold both that ignores the mouse.
 */
#include "ui/popover/StatusDot.h"

#include <QPainter>
#include <QRadialGradient>

StatusDot::StatusDot(bool glow, QWidget* parent)
    : QWidget(parent)
    , m_glow(glow)
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StatusDot::setColor(const QColor& color)
{
    // An unchanged colour causes no repaint.
    if (color == m_color)
        return;
    m_color = color;
    update();
}

int StatusDot::glowMargin() const
{
    return m_glow ? 4 : 0;
}

QSize StatusDot::sizeHint() const
{
    // With a glow: 8 + 2 × 4 = 16 pixels square; without one: 8.
    const int side = diameter + 2 * glowMargin();
    return { side, side };
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    if (m_glow) {
        // A blur of radius 4 around the dot: its colour at 60 % fading out
        // over a few points beyond the edge.
        const qreal reach = diameter / 2.0 + glowMargin();
        QRadialGradient glow(centre, reach);
        QColor inner = m_color;
        inner.setAlphaF(0.6 * m_color.alphaF());
        QColor outer = inner;
        outer.setAlpha(0);
        glow.setColorAt(0.0, inner);
        // The stop at 4 / 8 = 0.5 keeps the glow at full strength under the dot itself, so it
        // fades only across the outer half, from radius 4 to 8.
        glow.setColorAt(diameter / 2.0 / reach, inner);
        glow.setColorAt(1.0, outer);
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(centre, reach, reach);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(centre, diameter / 2.0, diameter / 2.0);
}
