/*
 * Keeps the picture of a screen as pieces, each placed by a rect in logical pixels from the
 * screen's top-left. The one-picture constructor keeps the whole pixmap as a single piece. The
 * area constructor cuts the kept region into its own device-pixel copies, so the full picture can
 * be freed. draw() stretches every piece over the target. seeThroughMargin() and edges() together
 * give the strips worth keeping for a picture that fades at its edges.
 */
#include "ui/overlay/Backdrop.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <utility>

Backdrop::Backdrop(const QPixmap& screen)
{
    if (screen.isNull())
        return;
    m_size = screen.deviceIndependentSize().toSize();
    m_pieces.append({ QRect(QPoint(0, 0), m_size), screen });
}

Backdrop::Backdrop(const QPixmap& screen, const QRegion& area)
{
    if (screen.isNull())
        return;
    m_size = screen.deviceIndependentSize().toSize();
    const QRect whole(QPoint(0, 0), m_size);
    const QRegion kept = area.intersected(whole);
    // A region that covers the whole screen keeps the original pixmap, so whole() can still return
    // it.
    if (kept == QRegion(whole)) {
        m_pieces.append({ whole, screen });
        return;
    }
    const qreal ratio = screen.devicePixelRatio();
    const QImage image = screen.toImage();
    for (const QRect& rect : kept) {
        // Logical rect to device pixels. With ratio 1.5, rect (1,1,3,3) spans 1.5 to 6 and aligns
        // outward to (1,1,5,5), then is clipped to the pixmap.
        const QRect source = QRectF(QPointF(rect.topLeft()) * ratio, QSizeF(rect.size()) * ratio)
                                 .toAlignedRect()
                                 .intersected(screen.rect());
        if (source.isEmpty())
            continue;
        // A copy of its own, so that the whole picture can go.
        QPixmap piece = QPixmap::fromImage(image.copy(source));
        piece.setDevicePixelRatio(ratio);
        m_pieces.append({ rect, piece });
    }
}

Backdrop::Backdrop(QSize size, QList<Piece> pieces)
    : m_size(size)
    , m_pieces(std::move(pieces))
{ }

QPixmap Backdrop::whole() const
{
    if (m_pieces.size() == 1 && m_pieces.first().rect == QRect(QPoint(0, 0), m_size))
        return m_pieces.first().picture;
    return {};
}

QRegion Backdrop::area() const
{
    QRegion area;
    for (const Piece& piece : m_pieces)
        area += piece.rect;
    return area;
}

void Backdrop::draw(QPainter& painter, const QRectF& target) const
{
    if (isNull() || m_size.isEmpty())
        return;
    // A 1920-wide screen drawn into a 960-wide target gives sx 0.5, so a piece at x 100 lands 50
    // from the target's left.
    const qreal sx = target.width() / m_size.width();
    const qreal sy = target.height() / m_size.height();
    for (const Piece& piece : m_pieces) {
        const QRectF place(target.x() + piece.rect.x() * sx, target.y() + piece.rect.y() * sy,
            piece.rect.width() * sx, piece.rect.height() * sy);
        painter.drawPixmap(place, piece.picture, QRectF(piece.picture.rect()));
    }
}

int Backdrop::seeThroughMargin(const QImage& picture)
{
    const int width = picture.width();
    const int height = picture.height();
    if (picture.isNull())
        return everywhere;
    // Without an alpha channel every pixel is opaque.
    if (!picture.hasAlphaChannel())
        return 0;
    // Only these formats can be read as QRgb per pixel below.
    if (picture.format() != QImage::Format_ARGB32_Premultiplied && picture.format() != QImage::Format_ARGB32)
        return everywhere;
    int margin = 0;
    // The margin is the largest distance from the nearest edge, plus one, of any pixel that is not
    // fully opaque. In a 10×10 picture, a translucent pixel at (2,5) gives min(2,7,4)+1 = 3.
    for (int y = 0; y < height; ++y) {
        const int fromTopOrBottom = std::min(y, height - 1 - y);
        // Nothing on a row this close to an edge can reach further in.
        if (fromTopOrBottom < margin)
            continue;
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (qAlpha(line[x]) < 255)
                margin = std::max(margin, std::min({ x, width - 1 - x, fromTopOrBottom }) + 1);
        }
    }
    return margin;
}

QRegion Backdrop::edges(QSize size, int inset)
{
    const QRect whole(QPoint(0, 0), size);
    if (inset <= 0)
        return {};
    if (inset >= everywhere)
        return whole;
    const QRect inner = whole.adjusted(inset, inset, -inset, -inset);
    // Size 100×80 with inset 10 leaves an inner (10,10,80,60), so a 10-wide frame is returned. An
    // inset of 40 empties the inner rect, and then the whole screen is kept.
    return inner.isEmpty() ? QRegion(whole) : QRegion(whole).subtracted(inner);
}
