/*
 * A container widget that fills its whole rect with the theme's glass card or glass well, at a
 * corner radius fixed at construction.
 */
#include "ui/theme/GlassSurface.h"

#include "ui/theme/Theme.h"

#include <QPainter>

GlassSurface::GlassSurface(Kind kind, qreal cornerRadius, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_cornerRadius(cornerRadius)
{ }

void GlassSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF area = rect();
    if (m_kind == Kind::Card)
        Theme::paintGlassCard(painter, area, m_cornerRadius);
    else
        Theme::paintGlassWell(painter, area, m_cornerRadius);
}
