/*
 * Draws a one-pixel black hairline at alpha 0.1 × opacity, 0.05 for an opacity of 0.5, leaving
 * m_inset pixels clear at each end.
 */
#include "ui/settings/CardDivider.h"

#include <QPainter>

CardDivider::CardDivider(qreal opacity, int inset, QWidget* parent)
    : QWidget(parent)
    , m_opacity(opacity)
    , m_inset(inset)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QColor CardDivider::lineColor() const
{
    QColor color(Qt::black);
    color.setAlphaF(float(0.1 * m_opacity));
    return color;
}

void CardDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(m_inset, 0, width() - 2 * m_inset, 1), lineColor());
}
