/*
 * Builds the pictograms as QPainterPaths scaled from the given rect; each function stands alone
 * with no shared state, and callers fill the result.
 */
#include "ui/theme/Glyphs.h"

#include <QPainterPathStroker>

#include <algorithm>

namespace Glyphs {

QPainterPath checkmarkCircle(const QRectF& rect)
{
    // All tick measures are fractions of d, the smaller side, so the glyph stays round; e.g. d =
    // 20 gives a stroke 2.1 wide.
    const qreal d = std::min(rect.width(), rect.height());
    const QPointF c = rect.center();
    QPainterPath circle;
    circle.addEllipse(c, d / 2.0, d / 2.0);

    // The tick sits slightly left of centre, its short arm down-right into
    // the long arm up-right, like a handwritten check.
    QPainterPath tick;
    tick.moveTo(c + QPointF(-0.235 * d, 0.010 * d));
    tick.lineTo(c + QPointF(-0.070 * d, 0.175 * d));
    tick.lineTo(c + QPointF(0.235 * d, -0.170 * d));
    QPainterPathStroker stroker;
    stroker.setWidth(0.105 * d);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    const QPainterPath cut = stroker.createStroke(tick);

    // The stroked tick becomes an outline and is cut out, so the background shows through it.
    return circle.subtracted(cut.simplified());
}

QPainterPath dropPath(const QRectF& rect)
{
    const qreal cx = rect.center().x();
    // The round part touches the rect's bottom and the tip its top.
    const qreal r = std::min(rect.width() / 2.0, rect.height() * 0.36);
    const qreal cy = rect.bottom() - r;
    const QPointF tip(cx, rect.top());
    const qreal bodyTop = cy - tip.y();

    QPainterPath path;
    path.moveTo(tip);
    path.cubicTo(QPointF(cx - r * 0.18, tip.y() + bodyTop * 0.30), QPointF(cx - r, cy - r * 0.85),
        QPointF(cx - r, cy));
    // Runs from the left side through the bottom to the right side.
    path.arcTo(QRectF(cx - r, cy - r, 2 * r, 2 * r), 180.0, 180.0);
    path.cubicTo(QPointF(cx + r, cy - r * 0.85), QPointF(cx + r * 0.18, tip.y() + bodyTop * 0.30), tip);
    path.closeSubpath();
    return path;
}

QPainterPath playFill(const QRectF& rect)
{
    // An equilateral-looking triangle, its corners slightly rounded by a
    // thin stroke of the same colour.
    const qreal h = std::min(rect.height(), rect.width() * 1.15);
    // The triangle spans 0.45 w left and 0.55 w right of centre; the stroke adds 0.06 h around it,
    // rounding the corners.
    const qreal w = h * 0.87;
    const QPointF c = rect.center();
    QPainterPath triangle;
    triangle.moveTo(c + QPointF(-w * 0.45, -h / 2.0));
    triangle.lineTo(c + QPointF(w * 0.55, 0));
    triangle.lineTo(c + QPointF(-w * 0.45, h / 2.0));
    triangle.closeSubpath();
    QPainterPathStroker stroker;
    stroker.setWidth(h * 0.12);
    stroker.setJoinStyle(Qt::RoundJoin);
    return triangle.united(stroker.createStroke(triangle)).simplified();
}

QPainterPath pauseFill(const QRectF& rect)
{
    const qreal h = rect.height();
    // Each bar is at most 0.32 of the width and 0.3 of the height; the gap is 0.9 bar and the pair
    // is centred.
    const qreal bar = std::min(rect.width() * 0.32, h * 0.3);
    const qreal gap = bar * 0.9;
    const qreal left = rect.center().x() - gap / 2.0 - bar;
    QPainterPath path;
    path.addRoundedRect(QRectF(left, rect.top(), bar, h), bar * 0.3, bar * 0.3);
    path.addRoundedRect(QRectF(left + bar + gap, rect.top(), bar, h), bar * 0.3, bar * 0.3);
    return path;
}

} // namespace Glyphs
