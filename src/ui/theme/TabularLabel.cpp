/*
 * Measures and paints the label's text with a TabularFigures built from the current font on every
 * call, so a font change needs no cached state. sizeHint fits the text exactly, plus the contents
 * margins. paintEvent places that same width inside the contents rect according to the label's
 * alignment.
 */
#include "ui/theme/TabularLabel.h"

#include "ui/theme/TabularFigures.h"

#include <QPainter>
#include <QStyle>

#include <cmath>

TabularLabel::TabularLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

QSize TabularLabel::sizeHint() const
{
    const TabularFigures figures(font());
    const QMargins margins = contentsMargins();
    return { static_cast<int>(std::ceil(figures.width(text()))) + margins.left() + margins.right(),
        static_cast<int>(std::ceil(figures.metrics().height())) + margins.top() + margins.bottom() };
}

QSize TabularLabel::minimumSizeHint() const
{
    return sizeHint();
}

void TabularLabel::paintEvent(QPaintEvent*)
{
    const TabularFigures figures(font());
    const QRectF area = contentsRect();
    const qreal width = figures.width(text());
    // visualAlignment resolves the alignment for the layout direction, so the AlignRight test
    // below means the physical right side.
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    qreal x = area.left();
    if (align & Qt::AlignHCenter)
        x += (area.width() - width) / 2.0;
    else if (align & Qt::AlignRight)
        x += area.width() - width;
    qreal top = area.top();
    if (align & Qt::AlignVCenter)
        top += (area.height() - figures.metrics().height()) / 2.0;
    else if (align & Qt::AlignBottom)
        top += area.height() - figures.metrics().height();

    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    // draw() takes a baseline point, so the ascent is added to the top of the text line.
    figures.draw(painter, QPointF(x, top + figures.metrics().ascent()), text());
}
