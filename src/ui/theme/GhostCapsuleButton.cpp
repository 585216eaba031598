/*
 * A text button whose look follows m_hoverLevel from 0 to 1. Enter and leave events call
 * setHovered, which animates the level from its present value, and each step repaints with the
 * label and capsule colours derived from it. Pressing scales the drawing about the centre at once,
 * as paintEvent reads isDown.
 */
#include "ui/theme/GhostCapsuleButton.h"

#include "ui/theme/Theme.h"

#include <QEnterEvent>
#include <QPainter>

#include <cmath>

GhostCapsuleButton::GhostCapsuleButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_hoverAnimation.setDuration(hoverFadeMs);
    m_hoverAnimation.setEasingCurve(Theme::easeOut());
    connect(&m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hoverLevel = value.toReal();
        update();
    });
    // The press scale follows the pressed state at once, without animation.
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

QColor GhostCapsuleButton::labelColor() const
{
    // E.g. a level of 0.5 gives white at 75 %.
    return Theme::withOpacity(Qt::white, 0.5 + 0.5 * m_hoverLevel);
}

QColor GhostCapsuleButton::capsuleColor() const
{
    // Fully transparent at level 0, when paintEvent skips the capsule.
    return Theme::withOpacity(Qt::white, 0.1 * m_hoverLevel);
}

QSize GhostCapsuleButton::sizeHint() const
{
    const qreal label = QFontMetricsF(font()).horizontalAdvance(text());
    // The text advance plus 32 on each side; the height is fixed at 44.
    return { static_cast<int>(std::ceil(label + 2 * horizontalPadding)), capsuleHeight };
}

QSize GhostCapsuleButton::minimumSizeHint() const
{
    return sizeHint();
}

void GhostCapsuleButton::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void GhostCapsuleButton::leaveEvent(QEvent* event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void GhostCapsuleButton::setHovered(bool hovered)
{
    // A repeated enter or leave does not restart the fade or re-emit the signal.
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    m_hoverAnimation.stop();
    // Starting from the present level lets a leave during the fade-in turn back from where it is.
    m_hoverAnimation.setStartValue(m_hoverLevel);
    m_hoverAnimation.setEndValue(hovered ? 1.0 : 0.0);
    m_hoverAnimation.start();
    emit hoveredChanged(hovered);
}

void GhostCapsuleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    if (isDown()) {
        painter.translate(area.center());
        painter.scale(pressedScale, pressedScale);
        painter.translate(-area.center());
    }
    if (m_hoverLevel > 0.0)
        painter.fillPath(Theme::capsule(area), capsuleColor());
    painter.setPen(labelColor());
    painter.setFont(font());
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, text());
}
