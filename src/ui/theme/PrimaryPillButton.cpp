/*
 * A capsule button that draws a 15 % black shadow 2 points below a tinted capsule and a white
 * label, optionally led by a symbol path. Pressing and releasing animate m_scale from its present
 * value toward 0.97 or 1 over 100 ms, and paintEvent scales everything about the capsule's centre.
 * Layout follows fillsWidth: sizeHint and capsuleRect either add padding to labelWidth or span the
 * widget.
 */
#include "ui/theme/PrimaryPillButton.h"

#include "ui/theme/Theme.h"

#include <QPainter>

#include <cmath>

PrimaryPillButton::PrimaryPillButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
    , m_tint(Theme::brandPrimary())
{
    setText(text);
    setFont(Theme::font(13, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_pressAnimation.setDuration(pressAnimationMs);
    m_pressAnimation.setEasingCurve(Theme::easeOut());
    connect(&m_pressAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_scale = value.toReal();
        update();
    });
    connect(this, &QAbstractButton::pressed, this, [this] { animateScaleTo(pressedScale); });
    connect(this, &QAbstractButton::released, this, [this] { animateScaleTo(1.0); });
}

void PrimaryPillButton::setFillsWidth(bool fillsWidth)
{
    m_fillsWidth = fillsWidth;
    // Filling the width lets layouts stretch the button horizontally.
    setSizePolicy(fillsWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

void PrimaryPillButton::setTint(const QColor& tint)
{
    m_tint = tint;
    update();
}

void PrimaryPillButton::setSymbol(Symbol symbol)
{
    m_symbol = symbol;
    // A symbol changes labelWidth, hence the size hint.
    updateGeometry();
    update();
}

qreal PrimaryPillButton::labelWidth() const
{
    const qreal textWidth = QFontMetricsF(font()).horizontalAdvance(text());
    // E.g. text 60 wide with a symbol gives 11 + 6 + 60 = 77.
    return m_symbol ? symbolSize + symbolGap + textWidth : textWidth;
}

QSize PrimaryPillButton::sizeHint() const
{
    const qreal padding = m_fillsWidth ? 0 : 2 * horizontalPadding;
    // With padding, 77 becomes 125 wide; the height adds room for the shadow: 38.
    return { static_cast<int>(std::ceil(labelWidth() + padding)), capsuleHeight + shadowOffset };
}

QSize PrimaryPillButton::minimumSizeHint() const
{
    return sizeHint();
}

QRectF PrimaryPillButton::capsuleRect() const
{
    if (m_fillsWidth)
        return QRectF(0, 0, width(), capsuleHeight);
    // Capped at the widget width and centred in it.
    const qreal w = std::min<qreal>(width(), labelWidth() + 2 * horizontalPadding);
    return QRectF((width() - w) / 2.0, 0, w, capsuleHeight);
}

void PrimaryPillButton::animateScaleTo(qreal scale)
{
    m_pressAnimation.stop();
    m_pressAnimation.setStartValue(m_scale);
    m_pressAnimation.setEndValue(scale);
    m_pressAnimation.start();
}

void PrimaryPillButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = capsuleRect();
    painter.translate(capsule.center());
    painter.scale(m_scale, m_scale);
    painter.translate(-capsule.center());

    painter.fillPath(
        Theme::capsule(capsule.translated(0, shadowOffset)), Theme::withOpacity(Qt::black, 0.15));
    painter.fillPath(Theme::capsule(capsule), m_tint);
    painter.setPen(Qt::white);
    painter.setFont(font());
    if (!m_symbol) {
        painter.drawText(capsule, Qt::AlignCenter | Qt::TextSingleLine, text());
        return;
    }
    // The symbol and the text are centred as one block.
    const qreal left = capsule.center().x() - labelWidth() / 2.0;
    const QRectF symbolRect(left, capsule.center().y() - symbolSize / 2.0, symbolSize, symbolSize);
    painter.fillPath(m_symbol(symbolRect), Qt::white);
    // The text starts after the gap and may run to the capsule's right edge.
    const QRectF textRect(symbolRect.right() + symbolGap, capsule.top(),
        capsule.right() - symbolRect.right() - symbolGap, capsule.height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}
