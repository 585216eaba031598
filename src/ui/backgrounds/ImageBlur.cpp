#include "ui/backgrounds/ImageBlur.h"

#include <QThread>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace {

/// Runs `body(begin, end)` over [0, count) split into `threads` contiguous
/// ranges, the calling thread taking the first one.
template <typename Body>
void parallelFor(int count, int threads, const Body& body)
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
void blurRows(const quint32* src, qsizetype srcStride, quint32* dst, qsizetype dstStride, int width, int height,
              const std::array<int, 3>& radii, int threads)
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
void transpose(const quint32* src, qsizetype srcStride, quint32* dst, qsizetype dstStride, int width, int height,
               int threads)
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
    const std::array<int, 3> radii = {widths[0] / 2, widths[1] / 2, widths[2] / 2};

    // Rows, then the columns as rows of the transposed picture.
    std::vector<quint32> across(size_t(width) * size_t(height));
    std::vector<quint32> turned(size_t(width) * size_t(height));
    blurRows(reinterpret_cast<const quint32*>(source.constBits()), source.bytesPerLine() / 4, across.data(), width,
             width, height, radii, threads);
    transpose(across.data(), width, turned.data(), height, width, height, threads);
    blurRows(turned.data(), height, across.data(), height, height, width, radii, threads);

    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return result;
    transpose(across.data(), height, reinterpret_cast<quint32*>(result.bits()), result.bytesPerLine() / 4, height,
              width, threads);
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
    const double narrow = (12.0 * variance - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4.0);
    const int m = std::clamp(int(std::lround(narrow)), 0, n);
    std::array<int, 3> widths{};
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
    return blurred(image, radius, Options{});
}

QImage ImageBlur::blurred(const QImage& image, qreal radius, const Options& options)
{
    if (radius <= 0 || image.isNull())
        return image;
    const int threads = options.threads > 0 ? options.threads : std::max(1, QThread::idealThreadCount());
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);

    const int factor = options.allowDownscale ? downscaleFactor(radius, source.size()) : 1;
    if (factor <= 1)
        return blurFullSize(source, radius, threads);

    // The picture goes onto a transparent margin of one shrunk pixel, with
    // sides rounded up to whole shrunk pixels: the fade past the border is
    // then sampled too, and enlarging does not smear the last row outwards.
    const QSize full = source.size();
    const QSize shrunk((full.width() + factor - 1) / factor + 2, (full.height() + factor - 1) / factor + 2);
    QImage padded(shrunk * factor, QImage::Format_ARGB32_Premultiplied);
    if (padded.isNull())
        return QImage();
    padded.fill(Qt::transparent);
    for (int y = 0; y < full.height(); ++y) {
        const auto* from = reinterpret_cast<const quint32*>(source.constScanLine(y));
        std::copy(from, from + full.width(), reinterpret_cast<quint32*>(padded.scanLine(y + factor)) + factor);
    }
    const QImage small = padded.scaled(shrunk, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Shrinking (an average over the factor) and bilinear enlarging (a tent of
    // the factor's width) blur a little by themselves: variance f²/12 + f²/6.
    const double f = factor;
    const double variance = std::max(double(radius) * radius - f * f / 4.0, double(radius) * radius / 4.0);
    const QImage blurredSmall = blurFullSize(small, std::sqrt(variance) / f, threads);
    return blurredSmall.scaled(padded.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .copy(QRect(QPoint(factor, factor), full))
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
