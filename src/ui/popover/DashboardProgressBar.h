#pragma once

#include <QVariantAnimation>
#include <QWidget>

/// The dashboard's progress bar: a faint 8-point track and a fill of
/// brandPrimary with a soft glow, as wide as the track times the progress.
/// A new progress moves the fill linearly over 1 s; while the bar is hidden
/// the fill jumps, so a closed popover costs nothing, and a move of less than
/// a pixel is drawn once instead of animated.
///
/// The widget reserves glowMargin() on every side for the glow: place it so
/// that the track lies glowMargin() inside its edges.
class DashboardProgressBar : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal barHeight = 8;
    static constexpr qreal cornerRadius = 4;
    static constexpr int fillAnimationMs = 1000;
    static constexpr int glowMargin = 10;

    explicit DashboardProgressBar(QWidget* parent = nullptr);

    qreal progress() const { return m_progress; }
    /// Moves the fill toward `progress` (0 to 1), over 1 s when `animated`
    /// and the bar is on screen, else at once.
    void setProgress(qreal progress, bool animated = true);

    /// The track, in widget coordinates.
    QRectF trackRect() const;
    /// The fill's width once the animation has settled.
    qreal fillWidth() const;
    /// The fill's width on screen now.
    qreal displayedFillWidth() const;
    const QVariantAnimation& fillAnimation() const { return m_animation; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    qreal m_progress = 0;
    qreal m_displayed = 0; ///< the fraction drawn now
    QVariantAnimation m_animation;
};
