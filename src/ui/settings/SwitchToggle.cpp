/*
 * Paints a checkable button as a capsule switch. The track is centred in whatever box the widget
 * gets and is filled with the brand colour when checked and faint black otherwise, dimmed to 40 %
 * when disabled. The knob sits at the end matching the check state, and a focus outline is drawn
 * just outside the track.
 */
#include "ui/settings/SwitchToggle.h"

#include "ui/theme/Theme.h"

#include <QPainter>

SwitchToggle::SwitchToggle(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Fixed both ways, so the box is always the size hint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SwitchToggle::sizeHint() const
{
    // One point around the track for the focus ring.
    return { trackWidth + 2, trackHeight + 2 };
}

void SwitchToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With the 34x20 hint box, the track starts at (1, 1).
    const QRectF track((width() - trackWidth) / 2.0, (height() - trackHeight) / 2.0, trackWidth, trackHeight);
    const QColor fill = isChecked() ? Theme::brandPrimary() : Theme::withOpacity(Qt::black, 0.12);
    painter.fillPath(Theme::capsule(track), isEnabled() ? fill : Theme::withOpacity(fill, 0.4));
    const qreal knob = trackHeight - 4;
    // The knob is 14 wide and inset 2 from either end. Checked, in that box: 33 - 2 - 14 = 17.
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    const QRectF knobRect(x, track.top() + 2, knob, knob);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::withOpacity(Qt::black, 0.12));
    // Drawn first, half a point lower, so only the knob's lower rim shows grey.
    painter.drawEllipse(knobRect.translated(0, 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knobRect);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Theme::withOpacity(Theme::brandPrimary(), 0.5), 1));
        // Half a point outside the track, inside the one-point margin of the size hint.
        painter.drawPath(Theme::capsule(track.adjusted(-0.5, -0.5, 0.5, 0.5)));
    }
}
