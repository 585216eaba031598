#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QPointF>
#include <QString>

class QPainter;

/// Text set with tabular figures: every digit takes the widest digit's
/// advance and is centred in it, so a number that counts keeps its place
/// whatever the typeface's own figures do. Everything else keeps its own
/// advance. Qt before 6.7 cannot turn on a font's "tnum" feature, and most
/// desktop UI fonts have proportional figures by default.
class TabularFigures {
public:
    /// `letterSpacing` is added between neighbouring pieces (each digit, and
    /// each run of other characters).
    explicit TabularFigures(const QFont& font, qreal letterSpacing = 0);

    const QFontMetricsF& metrics() const { return m_metrics; }
    /// The widest digit's advance: the width of every digit's cell.
    qreal digitAdvance() const { return m_digitAdvance; }
    /// The width `text` takes.
    qreal width(const QString& text) const;
    /// Draws `text` starting at `origin` on its baseline, with the painter's
    /// pen; the painter's font must be the one given here.
    void draw(QPainter& painter, QPointF origin, const QString& text) const;

private:
    /// Calls `piece(text, cell)` for each digit and each run of other
    /// characters, in order.
    template <typename Piece> void forEachPiece(const QString& text, Piece piece) const;

    QFontMetricsF m_metrics;
    qreal m_letterSpacing;
    qreal m_digitAdvance = 0;
};
