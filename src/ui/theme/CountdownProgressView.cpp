/*
 * Shows the seconds left as a large number above a bar whose fill is barWidth × remaining / total.
 * The setters store the values. A change to the drawn text, the font or the glow goes through
 * contentChanged, which drops the number image and asks for new geometry only when the size hint
 * differs. A new fill width goes to moveFillTo, which glides m_displayedFill with m_fillAnimation.
 * paintEvent draws the cached number image, a faint full-width track and then the fill, while
 * m_paintedFill records what the last paint showed.
 */
#include "ui/theme/CountdownProgressView.h"

#include "ui/accessibility/AccessiblePaintedTexts.h"
#include "ui/theme/Shadow.h"
#include "ui/theme/TabularFigures.h"
#include "ui/theme/Theme.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

namespace {

// The number glows twice: a wide faint halo, then a tighter brighter one.
constexpr qreal haloRadius = 100;
constexpr qreal haloOpacity = 0.2;
constexpr qreal innerGlowRadius = 40;
constexpr qreal innerGlowOpacity = 0.4;
constexpr qreal fillGlowRadius = 8;
constexpr qreal fillGlowOpacity = 0.6;

} // namespace

CountdownProgressView::CountdownProgressView(QWidget* parent)
    : QWidget(parent)
    , m_numberColor(Qt::white)
    , m_barColor(Theme::brandSecondaryContainer())
{
    // The view only displays; pointer events reach whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_fillAnimation.setDuration(fillAnimationMs);
    m_fillAnimation.setEasingCurve(QEasingCurve::Linear);
    connect(&m_fillAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_displayedFill = value.toReal();
        // A step of less than a device pixel only shades the edge pixel a
        // little differently: the bar is drawn again once the edge has moved
        // a whole pixel, and at the glide's end. Each frame of a full-screen
        // overlay costs a copy of its whole buffer on Wayland.
        const bool atEnd = m_displayedFill == m_fillAnimation.endValue().toReal();
        // For example, at a device pixel ratio of 2, a painted fill of 150 and a displayed one of
        // 150.3 differ by 0.6 device pixels and are skipped; at 150.6 they differ by 1.2 and
        // repaint.
        if (!atEnd && std::abs(m_displayedFill - m_paintedFill) * devicePixelRatioF() < 1.0)
            return;
        m_paintedFill = m_displayedFill;
        // Only the bar's area, widened by its glow, is repainted, so paintEvent skips the number
        // on these frames.
        update(barPaintRect().toAlignedRect());
    });
    // The number is read when asked for, so it needs no event per second.
    AccessiblePaintedTexts::set(
        this, { { [this] { return numberText(); }, [this] { return numberRect(); } } });
}

void CountdownProgressView::setSeconds(int remainingSeconds, int totalSeconds)
{
    // Comparing the text before and after means the number image and geometry are touched only
    // when the digits change, not when only the total does.
    const QString before = numberText();
    m_remainingSeconds = remainingSeconds;
    m_totalSeconds = totalSeconds;
    if (numberText() != before)
        contentChanged();
    moveFillTo(fillWidth());
}

void CountdownProgressView::setRemainingSeconds(int seconds)
{
    setSeconds(seconds, m_totalSeconds);
}

void CountdownProgressView::setTotalSeconds(int seconds)
{
    setSeconds(m_remainingSeconds, seconds);
}

void CountdownProgressView::setFontSize(qreal size)
{
    m_fontSize = size;
    contentChanged();
}

void CountdownProgressView::setNumberColor(const QColor& color)
{
    m_numberColor = color;
    // The colour is part of the shared cache key, so dropping the local image is enough; the size
    // does not change.
    m_numberCache = {};
    update();
}

void CountdownProgressView::setBarColor(const QColor& color)
{
    m_barColor = color;
    m_barCache = {};
    update();
}

void CountdownProgressView::setGlow(bool glow)
{
    m_glow = glow;
    m_barCache = {};
    contentChanged();
}

qreal CountdownProgressView::progress() const
{
    // A total below 1 gives 0 rather than dividing by zero; a remaining above the total, e.g. 90
    // of 60, gives 1.5, which paintFill clamps.
    if (m_totalSeconds < 1)
        return 0.0;
    return static_cast<qreal>(m_remainingSeconds) / m_totalSeconds;
}

qreal CountdownProgressView::fillWidth() const
{
    return barWidth * progress();
}

QString CountdownProgressView::numberText() const
{
    return QString::number(static_cast<qlonglong>(m_remainingSeconds));
}

QFont CountdownProgressView::numberFont() const
{
    return Theme::font(m_fontSize, QFont::DemiBold);
}

qreal CountdownProgressView::glowMargin() const
{
    // The wide halo is the larger of the number's two glows, so its reach, rounded up, covers
    // both.
    return m_glow ? std::ceil(Shadow::reach(haloRadius)) : 0.0;
}

QSizeF CountdownProgressView::numberSize() const
{
    const TabularFigures figures(numberFont(), letterSpacing);
    return { figures.width(numberText()), figures.metrics().height() };
}

QSizeF CountdownProgressView::contentSize() const
{
    const QSizeF number = numberSize();
    // The width is the wider of number and bar; the height stacks the number, the 12 spacing and
    // the 8-high bar.
    return { std::max(number.width(), barWidth), number.height() + spacing + barHeight };
}

QRectF CountdownProgressView::contentRect() const
{
    const QSizeF size = contentSize();
    // The widget is larger than this by the glow margin on each side, so the content is centred in
    // it.
    return QRectF(QPointF((width() - size.width()) / 2.0, (height() - size.height()) / 2.0), size);
}

QRectF CountdownProgressView::numberRect() const
{
    const QRectF content = contentRect();
    const QSizeF size = numberSize();
    return QRectF(QPointF(content.center().x() - size.width() / 2.0, content.top()), size);
}

QRectF CountdownProgressView::barRect() const
{
    const QRectF content = contentRect();
    return QRectF(content.center().x() - barWidth / 2.0, content.bottom() - barHeight, barWidth, barHeight);
}

QRectF CountdownProgressView::barPaintRect() const
{
    const qreal reach = std::ceil(Shadow::reach(fillGlowRadius)) + 1;
    return barRect().adjusted(-reach, -reach, reach, reach);
}

QSize CountdownProgressView::sizeHint() const
{
    const QSizeF size = contentSize();
    const qreal margin = glowMargin();
    return { static_cast<int>(std::ceil(size.width() + 2 * margin)),
        static_cast<int>(std::ceil(size.height() + 2 * margin)) };
}

// Never smaller than the hint, so a layout cannot clip the glow.
QSize CountdownProgressView::minimumSizeHint() const
{
    return sizeHint();
}

void CountdownProgressView::contentChanged()
{
    m_numberCache = {};
    // Geometry is requested only when the hint really changes, so a tick that keeps the same size
    // does not relayout.
    if (sizeHint() != size())
        updateGeometry();
    update();
}

void CountdownProgressView::moveFillTo(qreal width)
{
    // Stopping first keeps a running glide from writing over the new value.
    m_fillAnimation.stop();
    // Only a countdown on screen glides; a fresh one shows its value at once.
    if (!isVisible() || width == m_displayedFill) {
        m_displayedFill = width;
        update(barPaintRect().toAlignedRect());
        return;
    }
    // Starting from the displayed width lets a change mid-glide continue from where the edge is.
    m_fillAnimation.setStartValue(m_displayedFill);
    m_fillAnimation.setEndValue(width);
    m_fillAnimation.start();
}

const QImage& CountdownProgressView::numberImage(qreal dpr)
{
    const QString text = numberText();
    // This check compares only the text and the ratio; the font, colour and glow setters clear
    // m_numberCache instead.
    if (!m_numberCache.isNull() && m_numberCacheText == text && m_numberCache.devicePixelRatio() == dpr)
        return m_numberCache;
    // Another view (the overlay of another screen) may have made it already.
    const QString key = QStringLiteral("tarrio-countdown/%1/%2/%3/%4/%5")
                            .arg(text, numberFont().key(), m_numberColor.name(QColor::HexArgb))
                            .arg(int(m_glow))
                            .arg(dpr);
    QPixmap shared;
    if (QPixmapCache::find(key, &shared)) {
        m_numberCache = shared.toImage();
        m_numberCacheText = text;
        return m_numberCache;
    }

    const QFont font = numberFont();
    const TabularFigures figures(font, letterSpacing);
    const qreal margin = glowMargin() + 1;
    const QSizeF size = numberSize() + QSizeF(2 * margin, 2 * margin);
    QImage image((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(m_numberColor);
        // Tabular figures: the number keeps its place as it counts down.
        figures.draw(painter, QPointF(margin, margin + figures.metrics().ascent()), text);
    }
    if (m_glow) {
        // Two white layers: the halo at 0.2, then the inner glow at 0.4.
        image = Shadow::withShadows(image,
            { { Theme::withOpacity(Qt::white, haloOpacity), haloRadius },
                { Theme::withOpacity(Qt::white, innerGlowOpacity), innerGlowRadius } });
    }
    m_numberCache = image;
    m_numberCacheText = text;
    // The local copy keeps working even if the shared cache later drops this entry.
    QPixmapCache::insert(key, QPixmap::fromImage(image));
    return m_numberCache;
}

void CountdownProgressView::prepareNumberImage(qreal dpr)
{
    numberImage(dpr);
}

const QImage& CountdownProgressView::barImage(qreal dpr)
{
    // Keyed only on the ratio; the colour and glow setters clear it.
    if (!m_barCache.isNull() && m_barCache.devicePixelRatio() == dpr)
        return m_barCache;
    const qreal margin = std::ceil(Shadow::reach(fillGlowRadius)) + 1;
    const QSizeF size(barWidth + 2 * margin, barHeight + 2 * margin);
    QImage image((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(
            Theme::continuousRoundedRect(QRectF(margin, margin, barWidth, barHeight), barCornerRadius),
            m_barColor);
    }
    m_barCache
        = Shadow::withShadows(image, { { Theme::withOpacity(m_barColor, fillGlowOpacity), fillGlowRadius } });
    return m_barCache;
}

void CountdownProgressView::paintFill(QPainter& painter, qreal dpr)
{
    // Recorded first, so the animation handler measures its next step from what this paint shows.
    m_paintedFill = m_displayedFill;
    const QRectF bar = barRect();
    // progress is not clamped: 1.5 gives 450, drawn as 300; a negative width gives 0.
    const qreal w = std::clamp(m_displayedFill, 0.0, barWidth);
    // A fill under half a point is not drawn.
    if (w < 0.5)
        return;
    if (!m_glow) {
        painter.fillPath(
            Theme::continuousRoundedRect(QRectF(bar.topLeft(), QSizeF(w, barHeight)), barCornerRadius),
            m_barColor);
        return;
    }
    // The cached full-width fill is uniform between its two ends, so a
    // shorter fill is its left end joined to its right end, cut where they meet.
    const QImage& image = barImage(dpr);
    const qreal margin = (image.width() / dpr - barWidth) / 2.0;
    // For w = 100 and margin m, the left piece is the image's first m + 50 points and the right
    // piece its last m + 50, placed side by side: a glowing fill 2m + 100 wide with both rounded
    // ends.
    const qreal half = margin + w / 2.0;
    const qreal imageWidth = image.width() / dpr;
    const qreal imageHeight = image.height() / dpr;
    const QPointF origin = bar.topLeft() - QPointF(margin, margin);
    painter.drawImage(
        QRectF(origin, QSizeF(half, imageHeight)), image, QRectF(0, 0, half * dpr, image.height()));
    painter.drawImage(QRectF(origin + QPointF(half, 0), QSizeF(half, imageHeight)), image,
        QRectF((imageWidth - half) * dpr, 0, half * dpr, image.height()));
}

void CountdownProgressView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal dpr = devicePixelRatioF();

    const QImage& number = numberImage(dpr);
    // The same margin numberImage adds, so the image's top left sits at the number rect minus it.
    const qreal numberMargin = glowMargin() + 1;
    const QRectF numberArea = numberRect().adjusted(-numberMargin, -numberMargin, numberMargin, numberMargin);
    // Whole device pixels: a fractional offset would resample the digits soft.
    const QPointF origin(std::round(numberArea.left() * dpr) / dpr, std::round(numberArea.top() * dpr) / dpr);
    // A bar-only update from the animation does not reach the number, so its image is not drawn
    // again.
    if (event->rect().intersects(numberArea.toAlignedRect()))
        painter.drawImage(origin, number);

    const QRectF bar = barRect();
    // The track is drawn at full width, 20 % white, under the fill.
    painter.fillPath(Theme::continuousRoundedRect(bar, barCornerRadius), Theme::withOpacity(Qt::white, 0.2));
    paintFill(painter, dpr);
}
