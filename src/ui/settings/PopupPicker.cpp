#include "ui/settings/PopupPicker.h"

#include "ui/theme/Theme.h"

#include <QPainter>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr int leftPadding = 8;
constexpr int chevronArea = 18;
constexpr int pickerHeight = 22;
} // namespace

PopupPicker::PopupPicker(QWidget* parent)
    : QComboBox(parent)
{
    setFont(Theme::font(13));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // QComboBox takes the focus from a wheel turned over it (WheelFocus) and
    // would then change its option: only a click or Tab focuses a picker.
    setFocusPolicy(Qt::StrongFocus);
}

void PopupPicker::showValue(const QVariant& value)
{
    const QSignalBlocker quiet(this);
    setCurrentIndex(findData(value));
    update();
}

QSize PopupPicker::sizeHint() const
{
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    // Two points of slack: the text area is inset by the outline.
    return { static_cast<int>(std::ceil(widest)) + leftPadding + chevronArea + 2, pickerHeight };
}

QSize PopupPicker::minimumSizeHint() const
{
    return sizeHint();
}

void PopupPicker::wheelEvent(QWheelEvent* event)
{
    if (!hasFocus()) {
        event->ignore(); // handed on to the parents, up to the scroll area
        return;
    }
    QComboBox::wheelEvent(event);
}

void PopupPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
    painter.fillPath(Theme::continuousRoundedRect(area.translated(0, 1), cornerRadius),
        Theme::withOpacity(Qt::black, 0.06));
    painter.fillPath(Theme::continuousRoundedRect(area, cornerRadius), Qt::white);
    Theme::strokeInside(painter, area, cornerRadius,
        hasFocus() ? Theme::withOpacity(Theme::brandPrimary(), 0.6) : Theme::withOpacity(Qt::black, 0.1));

    painter.setFont(font());
    painter.setPen(isEnabled() ? Theme::glassOnSurface() : Theme::glassOnSurfaceVariant());
    const QRectF textArea = area.adjusted(leftPadding, 0, -chevronArea, 0);
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
        QFontMetricsF(font()).elidedText(currentText(), Qt::ElideRight, textArea.width()));

    // The up-down chevron of a pop-up menu.
    const qreal cx = area.right() - chevronArea / 2.0;
    const qreal cy = area.center().y();
    painter.setPen(QPen(Theme::glassOnSurfaceVariant(), 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({ { cx - 3, cy - 1.5 }, { cx, cy - 4.5 }, { cx + 3, cy - 1.5 } }));
    painter.drawPolyline(QPolygonF({ { cx - 3, cy + 1.5 }, { cx, cy + 4.5 }, { cx + 3, cy + 1.5 } }));
}
