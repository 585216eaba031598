#pragma once

#include <QList>
#include <QPixmap>
#include <QRect>
#include <QRegion>
#include <QSize>

class QImage;
class QPainter;

/// What an overlay painted without a compositor lies over: the picture of its
/// screen taken before it appeared, or only the parts of that picture the
/// overlay lets through (a picture whose edges fade out needs just the strips
/// along the screen's edges). Each part keeps its place on the screen, in
/// logical pixels from the screen's top-left. Null: nothing.
class Backdrop {
public:
    struct Piece {
        QRect rect;
        QPixmap picture;
    };

    Backdrop() = default;
    /// The whole of `screen`, a picture of a screen (null: a null backdrop).
    Backdrop(const QPixmap& screen); // NOLINT(google-explicit-constructor): a picture is a backdrop
    /// Only `area` of `screen`, copied out of it: the rest of the picture is
    /// not kept.
    Backdrop(const QPixmap& screen, const QRegion& area);
    /// Pieces fetched on their own, of a screen of `size` (logical pixels).
    Backdrop(QSize size, QList<Piece> pieces);

    bool isNull() const { return m_pieces.isEmpty(); }
    /// The size of the screen, in logical pixels.
    QSize size() const { return m_size; }
    const QList<Piece>& pieces() const { return m_pieces; }
    /// The picture of the whole screen, when that is what is kept; else null.
    QPixmap whole() const;
    /// The part of the screen kept.
    QRegion area() const;

    /// How far in from the nearest edge (in pixels) `picture` has pixels that
    /// let something through: 0 for an opaque picture; `everywhere` for one
    /// that cannot be told (none, or a format pictures are not made in).
    static int seeThroughMargin(const QImage& picture);
    static constexpr int everywhere = 1 << 20;
    /// The strips `inset` wide along the edges of a screen of `size`: all of
    /// it when they meet, nothing for no inset.
    static QRegion edges(QSize size, int inset);

    /// Draws what is kept into `painter`, the screen stretched over `target`.
    void draw(QPainter& painter, const QRectF& target) const;

private:
    QSize m_size;
    QList<Piece> m_pieces;
};
