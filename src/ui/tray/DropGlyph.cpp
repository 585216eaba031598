#include "ui/tray/DropGlyph.h"

#include <QPainter>

QPainterPath dropPath(const QRectF& box)
{
    const qreal w = box.width();
    const qreal h = box.height();
    const qreal r = w / 2;
    const QPointF tip(box.left() + r, box.top());
    QPainterPath path(tip);
    // The right flank swells from the point into the round bottom, the round
    // bottom is a half circle as wide as the box, and the left flank mirrors
    // the right one back up to the point.
    path.cubicTo(box.left() + 0.60 * w, box.top() + 0.16 * h, box.right(), box.top() + 0.42 * h, box.right(),
        box.bottom() - r);
    path.arcTo(QRectF(box.left(), box.bottom() - 2 * r, w, 2 * r), 0, -180);
    path.cubicTo(
        box.left(), box.top() + 0.42 * h, box.left() + 0.40 * w, box.top() + 0.16 * h, tip.x(), tip.y());
    path.closeSubpath();
    return path;
}

QImage tintedDropImage(const QColor& colour, const QSize& size)
{
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(dropPath(QRectF(QPointF(0, 0), QSizeF(size))), colour);
    return image;
}

QList<QImage> trayDropImages(const QColor& colour)
{
    QList<QImage> images;
    for (int side : { 16, 22, 24, 32, 48 }) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // The drop takes 7/8 of the height, like an 11 × 14 drop in a 16 px
        // square, so panels that scale icons keep a little air around it.
        const qreal height = side * 0.875;
        const qreal width = height * 11.0 / 14.0;
        const QRectF box((side - width) / 2, (side - height) / 2, width, height);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(dropPath(box), colour);
        painter.end();
        images.append(image);
    }
    return images;
}
