#include "ui/theme/Shadow.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// A shadow's blur radius is twice the standard deviation of its Gaussian, as
// for CSS box shadows.
qreal sigmaFor(qreal radius)
{
    return radius / 2.0;
}

/// Box widths of three passes that together approximate a Gaussian.
std::array<int, 3> boxRadii(qreal sigma)
{
    constexpr int passes = 3;
    const qreal ideal = std::sqrt(12.0 * sigma * sigma / passes + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    const qreal m = (12.0 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes)
        / (-4.0 * lower - 4.0);
    const int lowerCount = static_cast<int>(std::lround(m));
    std::array<int, 3> radii {};
    for (int i = 0; i < passes; ++i)
        radii[static_cast<size_t>(i)] = ((i < lowerCount ? lower : upper) - 1) / 2;
    return radii;
}

/// One box pass along a line of `count` samples `stride` apart; outside is 0.
void boxLine(uchar* line, int count, qsizetype stride, int radius, std::vector<uchar>& scratch)
{
    scratch.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        scratch[static_cast<size_t>(i)] = line[i * stride];
    const int width = 2 * radius + 1;
    int sum = 0;
    for (int i = 0; i < std::min(radius, count); ++i)
        sum += scratch[static_cast<size_t>(i)];
    for (int i = 0; i < count; ++i) {
        const int enter = i + radius;
        const int leave = i - radius - 1;
        if (enter < count)
            sum += scratch[static_cast<size_t>(enter)];
        if (leave >= 0)
            sum -= scratch[static_cast<size_t>(leave)];
        line[i * stride] = static_cast<uchar>((sum + width / 2) / width);
    }
}

/// The alpha channel of `image`, each `factor` x `factor` block averaged into one pixel.
QImage alphaMask(const QImage& image, int factor)
{
    const int w = (image.width() + factor - 1) / factor;
    const int h = (image.height() + factor - 1) / factor;
    QImage mask(w, h, QImage::Format_Alpha8);
    mask.fill(0);
    std::vector<int> sums(static_cast<size_t>(w));
    const int area = factor * factor;
    for (int y = 0; y < h; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int sy = y * factor; sy < std::min((y + 1) * factor, image.height()); ++sy) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(sy));
            for (int x = 0; x < image.width(); ++x)
                sums[static_cast<size_t>(x / factor)] += qAlpha(row[x]);
        }
        uchar* out = mask.scanLine(y);
        for (int x = 0; x < w; ++x)
            out[x] = static_cast<uchar>((sums[static_cast<size_t>(x)] + area / 2) / area);
    }
    return mask;
}

/// A premultiplied image of `color` whose coverage is `mask`.
QImage colorize(const QImage& mask, const QColor& color)
{
    QImage out(mask.size(), QImage::Format_ARGB32_Premultiplied);
    const QRgb rgba = color.rgba();
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* in = mask.constScanLine(y);
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < mask.width(); ++x) {
            const int alpha = (qAlpha(rgba) * in[x] + 127) / 255;
            row[x] = qPremultiply(qRgba(qRed(rgba), qGreen(rgba), qBlue(rgba), alpha));
        }
    }
    return out;
}

} // namespace

namespace Shadow {

qreal reach(qreal radius)
{
    return std::max(0.0, 3.0 * sigmaFor(radius));
}

void blurAlpha(QImage& alpha, qreal sigma)
{
    if (sigma <= 0.0 || alpha.isNull() || alpha.format() != QImage::Format_Alpha8)
        return;
    std::vector<uchar> scratch;
    const qsizetype stride = alpha.bytesPerLine();
    for (const int radius : boxRadii(sigma)) {
        if (radius <= 0)
            continue;
        for (int y = 0; y < alpha.height(); ++y)
            boxLine(alpha.scanLine(y), alpha.width(), 1, radius, scratch);
        uchar* bits = alpha.bits();
        for (int x = 0; x < alpha.width(); ++x)
            boxLine(bits + x, alpha.height(), stride, radius, scratch);
    }
}

QImage withShadows(const QImage& content, const QList<Style>& shadows)
{
    const qreal dpr = content.devicePixelRatio();
    QImage layer = content.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Work in device pixels; the ratio goes back on at the end.
    layer.setDevicePixelRatio(1.0);
    for (const Style& style : shadows) {
        if (style.color.alpha() == 0)
            continue;
        const qreal sigma = sigmaFor(style.radius) * dpr;
        // Blurring at a third of sigma per pixel keeps the result smooth after
        // bilinear scaling back up, at a fraction of the cost.
        const int factor = std::max(1, static_cast<int>(sigma / 3.0));
        QImage mask = alphaMask(layer, factor);
        blurAlpha(mask, sigma / factor);
        const QImage shadow = colorize(mask, style.color);
        // Shadow first, then the layer over it. Source-over into a cleared
        // image keeps the painter on its bilinear fast path when scaling up.
        QImage next(layer.size(), QImage::Format_ARGB32_Premultiplied);
        next.fill(Qt::transparent);
        QPainter painter(&next);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, shadow.width() * factor, shadow.height() * factor), shadow);
        painter.drawImage(0, 0, layer);
        painter.end();
        layer = std::move(next);
    }
    layer.setDevicePixelRatio(dpr);
    return layer;
}

} // namespace Shadow
