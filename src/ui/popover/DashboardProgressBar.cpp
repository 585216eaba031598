/*
 * Draws a track with a glowing fill and animates the fill toward new progress values.
 * setProgress() stores the target in m_progress and either sets m_displayed directly or runs
 * m_animation from the displayed fraction to the target. paintEvent() draws only m_displayed, so
 * fillWidth() and displayedFillWidth() differ while the animation runs.
 */
#include "ui/popover/DashboardProgressBar.h"

#include "ui/theme/Theme.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

DashboardProgressBar::DashboardProgressBar(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // 8 points of track plus 10 of glow above and below: 28 pixels in all.
    setFixedHeight(static_cast<int>(barHeight) + 2 * glowMargin);
    setAccessibleName(tr("进度"));
    m_animation.setDuration(fillAnimationMs);
    m_animation.setEasingCurve(QEasingCurve::Linear);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_displayed = value.toReal();
        update();
    });
}

void DashboardProgressBar::setProgress(qreal progress, bool animated)
{
    const bool changed = progress != m_progress;
    m_progress = progress;
    // While hidden, the bar jumps straight to the value, and stop() keeps a running animation from
    // overwriting it.
    if (!animated || !isVisible()) {
        m_animation.stop();
        m_displayed = progress;
        update();
        return;
    }
    if (!changed)
        return; // the running animation already heads there
    // A move of less than a pixel (a long cycle's second) would only repaint
    // the same picture sixty times: it is drawn once, at its end.
    const qreal distance = std::abs(progress - m_displayed) * trackRect().width();
    // With a 320-point track, a move from 0.5 to 0.502 is 0.64 pixels and is drawn at once, unless
    // an animation is running, which is then redirected instead.
    if (distance < 1.0 && m_animation.state() != QAbstractAnimation::Running) {
        m_displayed = progress;
        update();
        return;
    }
    m_animation.stop();
    // Starting from the displayed fraction, not the old target, keeps a redirected fill
    // continuous.
    m_animation.setStartValue(m_displayed);
    m_animation.setEndValue(progress);
    m_animation.start();
}

QRectF DashboardProgressBar::trackRect() const
{
    return QRectF(glowMargin, glowMargin, width() - 2.0 * glowMargin, barHeight);
}

qreal DashboardProgressBar::fillWidth() const
{
    return trackRect().width() * m_progress;
}

qreal DashboardProgressBar::displayedFillWidth() const
{
    return trackRect().width() * m_displayed;
}

QSize DashboardProgressBar::sizeHint() const
{
    return { 320 + 2 * glowMargin, static_cast<int>(barHeight) + 2 * glowMargin };
}

void DashboardProgressBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_animation.stop();
    // Keeps a later show from drawing a stale, half-animated fill.
    m_displayed = m_progress;
}

void DashboardProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = trackRect();
    painter.fillPath(Theme::continuousRoundedRect(track, cornerRadius), Theme::withOpacity(Qt::black, 0.05));
    const qreal w = std::clamp(displayedFillWidth(), 0.0, track.width());
    if (w <= 0)
        return;
    const QRectF fill(track.left(), track.top(), w, barHeight);
    // The glow: brandPrimary at 40 % fading out over the shadow's radius,
    // drawn as a few widening, fainter outlines (cheap enough for every frame).
    painter.setPen(Qt::NoPen);
    constexpr int rings = 5;
    for (int i = rings; i >= 1; --i) {
        const qreal grow = glowMargin * i / qreal(rings);
        // Rings run from i = 5 (10 points out, opacity 0.0176) to i = 1 (2 points out, 0.088);
        // overlapping rings add up nearest the fill.
        const qreal opacity = 0.4 * 0.22 * (1.0 - (i - 1) / qreal(rings));
        painter.setBrush(Theme::withOpacity(Theme::brandPrimary(), opacity));
        painter.drawRoundedRect(
            fill.adjusted(-grow, -grow, grow, grow), cornerRadius + grow, cornerRadius + grow);
    }
    // The radius is capped at half the width, so a fill 6 wide gets radius 3 and still fits.
    painter.fillPath(
        Theme::continuousRoundedRect(fill, std::min(cornerRadius, w / 2.0)), Theme::brandPrimary());
}
