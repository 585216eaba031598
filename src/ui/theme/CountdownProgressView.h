#pragma once

#include <QColor>
#include <QImage>
#include <QVariantAnimation>
#include <QWidget>

/// The large countdown: the seconds left as a big number with an optional
/// white glow, over a 300 × 8 bar whose fill shrinks with the time left.
///
/// The widget reserves room around its content for the glow, so place it by
/// its centre; contentRect() is the number and bar themselves. The glow is
/// blurred once per number (and size) into a cached image; the bar's glow is
/// cached once per colour, so animation frames only draw images.
class CountdownProgressView : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal barWidth = 300;
    static constexpr qreal barHeight = 8;
    static constexpr qreal barCornerRadius = 4;
    static constexpr qreal spacing = 12; ///< between number and bar
    static constexpr qreal letterSpacing = -0.02;
    static constexpr int fillAnimationMs = 1000;

    explicit CountdownProgressView(QWidget* parent = nullptr);

    int remainingSeconds() const { return m_remainingSeconds; }
    int totalSeconds() const { return m_totalSeconds; }
    /// Sets the time left and the whole countdown together; the fill moves
    /// linearly to its new width over 1 s while the widget is on screen.
    void setSeconds(int remainingSeconds, int totalSeconds);
    void setRemainingSeconds(int seconds);
    void setTotalSeconds(int seconds);

    /// Point size of the number; 120 unless set.
    qreal fontSize() const { return m_fontSize; }
    void setFontSize(qreal size);
    /// White unless set.
    QColor numberColor() const { return m_numberColor; }
    void setNumberColor(const QColor& color);
    /// brandSecondaryContainer unless set.
    QColor barColor() const { return m_barColor; }
    void setBarColor(const QColor& color);
    /// Whether the number and the fill glow; on unless set.
    bool glow() const { return m_glow; }
    void setGlow(bool glow);

    /// remaining / total when total is at least 1, otherwise 0. Not clamped.
    qreal progress() const;
    /// The fill width the bar shows once its animation has settled:
    /// barWidth × progress().
    qreal fillWidth() const;
    /// The fill width on screen right now, part way through the animation.
    qreal displayedFillWidth() const { return m_displayedFill; }
    /// The number as drawn.
    QString numberText() const;
    /// The font of the number.
    QFont numberFont() const;

    /// The number and the bar, centred in the widget.
    QRectF contentRect() const;
    QRectF numberRect() const;
    QRectF barRect() const;
    /// Room kept on each side for the glow.
    qreal glowMargin() const;

    /// Makes the number as it is now, with its glow, at `dpr` ahead of its
    /// first paint. The images are shared by every view of the same number,
    /// font, colour and glow through Qt's pixmap cache (emptied by
    /// DrawingCaches::release()): the overlay of each screen paints the same
    /// number, and only the first to need it makes it.
    void prepareNumberImage(qreal dpr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF numberSize() const;
    QSizeF contentSize() const;
    void contentChanged();
    void moveFillTo(qreal width);
    QRectF barPaintRect() const;
    const QImage& numberImage(qreal dpr);
    const QImage& barImage(qreal dpr);
    void paintFill(QPainter& painter, qreal dpr);

    int m_remainingSeconds = 0;
    int m_totalSeconds = 0;
    qreal m_fontSize = 120;
    QColor m_numberColor;
    QColor m_barColor;
    bool m_glow = true;

    qreal m_displayedFill = 0;
    qreal m_paintedFill = 0; ///< the fill the last paint showed or asked for
    QVariantAnimation m_fillAnimation;

    QImage m_numberCache; ///< the number with its glow; null when stale
    QString m_numberCacheText;
    QImage m_barCache; ///< a full-width fill with its glow; null when stale
};
