#include "ui/backgrounds/ImageBlur.h"

#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace {

/// Runs `body(begin, end)` over [0, count) split into `threads` contiguous
/// ranges, the calling thread taking the first one.
template <typename Body> void parallelFor(int count, int threads, const Body& body)
{
    threads = std::clamp(threads, 1, std::max(count, 1));
    const int chunk = (count + threads - 1) / threads;
    std::vector<std::thread> workers;
    for (int begin = chunk; begin < count; begin += chunk)
        workers.emplace_back([&body, begin, end = std::min(count, begin + chunk)] { body(begin, end); });
    body(0, std::min(count, chunk));
    for (std::thread& worker : workers)
        worker.join();
}

/// One box pass over a line: out[i] is the mean of in[i - r .. i + r], with
/// zeros beyond the line. Channels are summed separately; the division is a
/// 24-bit fixed-point multiply that returns every uniform value exactly.
void boxPass(const quint32* in, quint32* out, int length, int r)
{
    if (r <= 0) {
        std::copy(in, in + length, out);
        return;
    }
    const quint32 width = quint32(2 * r + 1);
    const quint32 scale = quint32(std::lround(double(1u << 24) / width));
    constexpr quint32 half = 1u << 23;
    quint32 a = 0, red = 0, g = 0, b = 0;
    auto add = [&](quint32 p) {
        a += p >> 24;
        red += (p >> 16) & 0xff;
        g += (p >> 8) & 0xff;
        b += p & 0xff;
    };
    auto remove = [&](quint32 p) {
        a -= p >> 24;
        red -= (p >> 16) & 0xff;
        g -= (p >> 8) & 0xff;
        b -= p & 0xff;
    };
    for (int i = 0; i <= std::min(r, length - 1); ++i)
        add(in[i]);
    for (int i = 0; i < length; ++i) {
        out[i] = (((a * scale + half) >> 24) << 24) | (((red * scale + half) >> 24) << 16)
            | (((g * scale + half) >> 24) << 8) | ((b * scale + half) >> 24);
        if (i + r + 1 < length)
            add(in[i + r + 1]);
        if (i - r >= 0)
            remove(in[i - r]);
    }
}

/// Blurs every row of a `width` x `height` block with the three boxes. Rows
/// are padded with transparent pixels as far as the boxes reach together, so
/// nothing of the fade beyond the border is lost between passes.
void blurRows(const quint32* src, qsizetype srcStride, quint32* dst, qsizetype dstStride, int width,
    int height, const std::array<int, 3>& radii, int threads)
{
    const int pad = radii[0] + radii[1] + radii[2];
    const int length = width + 2 * pad;
    parallelFor(height, threads, [&](int begin, int end) {
        std::vector<quint32> one(size_t(length), 0u), two(size_t(length), 0u);
        for (int y = begin; y < end; ++y) {
            std::fill(one.begin(), one.end(), 0u);
            std::copy(src + y * srcStride, src + y * srcStride + width, one.begin() + pad);
            boxPass(one.data(), two.data(), length, radii[0]);
            boxPass(two.data(), one.data(), length, radii[1]);
            boxPass(one.data(), two.data(), length, radii[2]);
            std::copy(two.begin() + pad, two.begin() + pad + width, dst + y * dstStride);
        }
    });
}

/// dst (height x width) = src (width x height) turned over its diagonal, in
/// tiles so both sides stay in cache.
void transpose(const quint32* src, qsizetype srcStride, quint32* dst, qsizetype dstStride, int width,
    int height, int threads)
{
    constexpr int tile = 32;
    const int tileRows = (height + tile - 1) / tile;
    parallelFor(tileRows, threads, [&](int begin, int end) {
        for (int ty = begin; ty < end; ++ty) {
            const int y0 = ty * tile;
            const int y1 = std::min(height, y0 + tile);
            for (int x0 = 0; x0 < width; x0 += tile) {
                const int x1 = std::min(width, x0 + tile);
                for (int y = y0; y < y1; ++y) {
                    const quint32* row = src + y * srcStride;
                    for (int x = x0; x < x1; ++x)
                        dst[x * dstStride + y] = row[x];
                }
            }
        }
    });
}

QImage blurFullSize(const QImage& source, qreal sigma, int threads)
{
    const int width = source.width();
    const int height = source.height();
    const std::array<int, 3> widths = ImageBlur::boxWidths(sigma);
    const std::array<int, 3> radii = { widths[0] / 2, widths[1] / 2, widths[2] / 2 };

    // Rows, then the columns as rows of the transposed picture.
    std::vector<quint32> across(size_t(width) * size_t(height));
    std::vector<quint32> turned(size_t(width) * size_t(height));
    blurRows(reinterpret_cast<const quint32*>(source.constBits()), source.bytesPerLine() / 4, across.data(),
        width, width, height, radii, threads);
    transpose(across.data(), width, turned.data(), height, width, height, threads);
    blurRows(turned.data(), height, across.data(), height, height, width, radii, threads);

    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return result;
    transpose(across.data(), height, reinterpret_cast<quint32*>(result.bits()), result.bytesPerLine() / 4,
        height, width, threads);
    return result;
}

/// The picture averaged over blocks of `factor` x `factor` pixels, on a
/// transparent margin of one block: block (i, j) covers the pixels from
/// ((i - 1) f, (j - 1) f) on, so the fade past the border is sampled too and
/// enlarging does not smear the outermost pixels outwards.
QImage shrinkWithMargin(const QImage& source, int factor, int threads)
{
    const int width = source.width();
    const int height = source.height();
    const int columns = (width + factor - 1) / factor + 2;
    const int rows = (height + factor - 1) / factor + 2;
    QImage small(columns, rows, QImage::Format_ARGB32_Premultiplied);
    if (small.isNull())
        return small;
    small.fill(Qt::transparent);
    const quint32 area = quint32(factor * factor);
    parallelFor(rows - 2, threads, [&](int begin, int end) {
        std::vector<quint32> sums(size_t(columns) * 4);
        for (int row = begin; row < end; ++row) {
            std::fill(sums.begin(), sums.end(), 0u);
            for (int y = row * factor; y < std::min(height, (row + 1) * factor); ++y) {
                const auto* line = reinterpret_cast<const quint32*>(source.constScanLine(y));
                for (int left = 0, column = 1; left < width; left += factor, ++column) {
                    quint32 a = 0, r = 0, g = 0, b = 0;
                    for (int x = left; x < std::min(width, left + factor); ++x) {
                        const quint32 p = line[x];
                        a += p >> 24;
                        r += (p >> 16) & 0xff;
                        g += (p >> 8) & 0xff;
                        b += p & 0xff;
                    }
                    quint32* sum = &sums[size_t(column) * 4];
                    sum[0] += a;
                    sum[1] += r;
                    sum[2] += g;
                    sum[3] += b;
                }
            }
            auto* out = reinterpret_cast<quint32*>(small.scanLine(row + 1));
            for (int c = 1; c < columns - 1; ++c) {
                const quint32* sum = &sums[size_t(c) * 4];
                out[c] = (((sum[0] + area / 2) / area) << 24) | (((sum[1] + area / 2) / area) << 16)
                    | (((sum[2] + area / 2) / area) << 8) | ((sum[3] + area / 2) / area);
            }
        }
    });
    return small;
}

/// The inverse of shrinkWithMargin(): `small` enlarged bilinearly by `factor`
/// to `size`, its margin left outside. Painted on the calling thread only: Qt
/// spreads a large drawImage() over its global thread pool, and declines to
/// from a thread of that pool. From threads of our own it would queue work
/// on the pool while the pool thread that runs the blur waits for them; with
/// one blur per screen on every thread of the pool, nothing would ever run.
QImage enlarge(const QImage& small, int factor, QSize size)
{
    QImage result(size, QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return result;
    const QRectF target(-factor, -factor, qreal(small.width()) * factor, qreal(small.height()) * factor);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, small);
    painter.end();
    return result;
}

} // namespace

std::array<int, 3> ImageBlur::boxWidths(qreal sigma)
{
    constexpr int n = 3;
    const double variance = double(sigma) * double(sigma);
    int lower = int(std::floor(std::sqrt(12.0 * variance / n + 1.0)));
    if (lower % 2 == 0)
        --lower;
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    // How many passes use the narrower box so that the variances add up best.
    const double narrow
        = (12.0 * variance - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4.0);
    const int m = std::clamp(int(std::lround(narrow)), 0, n);
    std::array<int, 3> widths {};
    for (int i = 0; i < n; ++i)
        widths[size_t(i)] = i < m ? lower : upper;
    return widths;
}

int ImageBlur::downscaleFactor(qreal radius, QSize size)
{
    // Below this radius the full-size blur is already cheap and any shrinking
    // would show.
    constexpr qreal smallestShrunkRadius = 6.0;
    if (radius < 2 * smallestShrunkRadius)
        return 1;
    const int byRadius = int(radius / smallestShrunkRadius);
    // Keep at least 16 pixels across so the enlargement has something to work on.
    const int bySize = std::min(size.width(), size.height()) / 16;
    return std::max(1, std::min(byRadius, bySize));
}

QImage ImageBlur::blurred(const QImage& image, qreal radius)
{
    return blurred(image, radius, Options {});
}

QImage ImageBlur::blurred(const QImage& image, qreal radius, const Options& options)
{
    if (radius <= 0 || image.isNull())
        return image;
    const int threads = options.threads > 0 ? options.threads : std::max(1, QThread::idealThreadCount());
    // RGB32 keeps 0xff in its alpha byte: its pixels already are opaque
    // premultiplied ones, and a screen-sized copy is saved.
    const bool readable
        = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied;
    const QImage source = readable ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);

    const int factor = options.allowDownscale ? downscaleFactor(radius, source.size()) : 1;
    if (factor <= 1)
        return blurFullSize(source, radius, threads);

    const QImage small = shrinkWithMargin(source, factor, threads);
    // Shrinking (an average over the factor) and bilinear enlarging (a tent of
    // the factor's width) blur a little by themselves: variance f²/12 + f²/6.
    const double f = factor;
    const double variance = std::max(double(radius) * radius - f * f / 4.0, double(radius) * radius / 4.0);
    return enlarge(blurFullSize(small, std::sqrt(variance) / f, threads), factor, source.size());
}
