/*
 * Splits text into single digits and runs of other characters, giving each digit a cell as wide as
 * the widest digit, so that width() and draw() walk the same pieces through forEachPiece and agree
 * on every position. The constructor measures the ten digits once. draw() centres each piece's own
 * advance in its cell and adds the letter spacing after it.
 */
#include "ui/theme/TabularFigures.h"

#include <QPainter>

#include <algorithm>

TabularFigures::TabularFigures(const QFont& font, qreal letterSpacing)
    : m_metrics(font)
    , m_letterSpacing(letterSpacing)
{
    for (char d = '0'; d <= '9'; ++d)
        m_digitAdvance = std::max(m_digitAdvance, m_metrics.horizontalAdvance(QChar::fromLatin1(d)));
}

template <typename Piece> void TabularFigures::forEachPiece(const QString& text, Piece piece) const
{
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    qsizetype i = 0;
    while (i < text.size()) {
        if (isDigit(text.at(i))) {
            piece(text.mid(i, 1), m_digitAdvance);
            ++i;
            continue;
        }
        // A run of other characters is shaped whole (CJK, kerning, pairs).
        qsizetype end = i;
        while (end < text.size() && !isDigit(text.at(end)))
            ++end;
        const QString run = text.mid(i, end - i);
        piece(run, m_metrics.horizontalAdvance(run));
        i = end;
    }
}

qreal TabularFigures::width(const QString& text) const
{
    qreal w = 0;
    int pieces = 0;
    forEachPiece(text, [&](const QString&, qreal cell) {
        w += cell;
        ++pieces;
    });
    // Spacing goes only between pieces: "12:30" makes five pieces and four gaps, and an empty
    // string gives zero.
    return w + m_letterSpacing * std::max(0, pieces - 1);
}

void TabularFigures::draw(QPainter& painter, QPointF origin, const QString& text) const
{
    qreal x = origin.x();
    forEachPiece(text, [&](const QString& piece, qreal cell) {
        painter.drawText(QPointF(x + (cell - m_metrics.horizontalAdvance(piece)) / 2.0, origin.y()), piece);
        x += cell + m_letterSpacing;
    });
}
