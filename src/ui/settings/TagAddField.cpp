/*
 * A line edit drawn on a dashed, translucent rounded well whose preferred width follows its text.
 * sizeHint measures the text, or the placeholder when the field is empty. Every edit calls
 * updateGeometry so the layout asks again. The well is painted first, then the base class draws
 * text and cursor over it.
 */
#include "ui/settings/TagAddField.h"

#include "ui/theme/Theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 4;
} // namespace

TagAddField::TagAddField(QWidget* parent)
    : QLineEdit(parent)
{
    setFrame(false);
    setFont(Theme::font(13));
    setPlaceholderText(tr("添加…"));
    // A placeholder is only a description to assistive technology.
    setAccessibleName(tr("添加…"));
    setTextMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    QPalette palette = this->palette();
    // Transparent base so the well painted beneath shows through.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Theme::glassOnSurface());
    setPalette(palette);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Without this the layout keeps the width measured for the earlier text.
    connect(this, &QLineEdit::textChanged, this, [this] { updateGeometry(); });
}

QSize TagAddField::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const QString shown = text().isEmpty() ? placeholderText() : text();
    // Room for the cursor and the line edit's own inner margin.
    const qreal textWidth = metrics.horizontalAdvance(shown) + 2 * horizontalPadding + 8;
    // Text measuring 100 gives 100 + 20 + 8 = 128. Very long text stops at 240, and a short word
    // is raised to 80.
    const int width = std::clamp(static_cast<int>(std::ceil(textWidth)), minimumWidth, maximumPreferredWidth);
    // Font height plus both paddings plus 2.
    const int height = static_cast<int>(std::ceil(metrics.height())) + 2 * verticalPadding + 2;
    return { width, height };
}

QSize TagAddField::minimumSizeHint() const
{
    // The width may shrink to 80 whatever the text, so the layout can wrap the field instead of
    // widening.
    return { minimumWidth, sizeHint().height() };
}

void TagAddField::paintEvent(QPaintEvent* event)
{
    {
        // Scoped so this painter ends before QLineEdit::paintEvent paints the same widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = rect();
        painter.fillPath(
            Theme::continuousRoundedRect(area, cornerRadius), Theme::withOpacity(Qt::white, 0.6));
        QPen dashed(Theme::withOpacity(Theme::glassOutlineVariant(), 0.5), 1);
        dashed.setDashPattern({ 4, 3 }); // in units of the line width: 4 drawn, 3 left out
        painter.setPen(dashed);
        painter.setBrush(Qt::NoBrush);
        // Inset half a point so the one-point dash lies inside the rect, with the radius reduced
        // to match.
        painter.drawPath(
            Theme::continuousRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5));
    }
    QLineEdit::paintEvent(event);
}
