#include "ui/backgrounds/PictureDecoder.h"

#include <QFile>
#include <QImageReader>
#include <QtNumeric>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {
std::atomic<quint64> g_decodes { 0 };
}

bool PictureDecoder::Result::serves(QSize target) const
{
    if (image.isNull())
        return false;
    const QSize needed = decodedSize(sourceSize, scalable, target);
    return image.width() >= needed.width() && image.height() >= needed.height();
}

QSize PictureDecoder::coverSize(QSize source, QSize target)
{
    if (source.isEmpty() || target.isEmpty())
        return target;
    const double scale
        = std::max(double(target.width()) / source.width(), double(target.height()) / source.height());
    // The tolerance keeps an exact fit (3840 -> 1920) from rounding up a pixel.
    const int width = int(std::ceil(source.width() * scale - 1e-6));
    const int height = int(std::ceil(source.height() * scale - 1e-6));
    return QSize(std::max(width, target.width()), std::max(height, target.height()));
}

QSize PictureDecoder::decodedSize(QSize source, bool scalable, QSize target)
{
    if (target.isEmpty() || source.isEmpty())
        return source;
    const QSize cover = coverSize(source, target);
    if (!scalable && (cover.width() >= source.width() || cover.height() >= source.height()))
        return source;
    return cover;
}

namespace {

/// The size libjpeg decodes a `stored` picture at when Qt's JPEG reader is
/// asked for `scaled`: the next eighth at or above the asked size, never more
/// than the whole picture.
QSize jpegDecodeSize(QSize stored, QSize scaled)
{
    const double factor
        = std::min(double(stored.width()) / scaled.width(), double(stored.height()) / scaled.height());
    const qint64 eighths = std::clamp<qint64>(qint64(std::ceil(8 / factor)), 1, 8);
    return QSize(
        int((qint64(stored.width()) * eighths + 7) / 8), int((qint64(stored.height()) * eighths + 7) / 8));
}

/// Whether a PNG file's header marks it interlaced (Adam7).
bool pngInterlaced(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Signature (8), chunk length (4), "IHDR" (4), width, height (4 each),
    // bit depth, colour type, compression, filter, interlace (1 each).
    const QByteArray head = file.read(29);
    return head.size() == 29 && head.mid(12, 4) == "IHDR" && head.at(28) != 0;
}

/// The size Qt's PNG reader allocates for a `stored` picture of `format`
/// asked for `scaled`: 8-bit colour pictures that are not interlaced are
/// scaled down line by line while they are read; every other kind (grey,
/// palette, 16 bits a channel, interlaced) is decoded whole first.
QSize pngDecodeSize(const QString& path, QImage::Format format, QSize stored, QSize scaled)
{
    const bool lineByLine = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32;
    if (lineByLine && scaled.width() <= stored.width() && scaled.height() <= stored.height()
        && !pngInterlaced(path))
        return scaled;
    return stored;
}

/// Bits a pixel of an image of `format` counts for the allocation limit.
int countedDepth(QImage::Format format)
{
    if (format == QImage::Format_Invalid)
        return 32;
    return std::max(int(QImage::toPixelFormat(format).bitsPerPixel()), 32);
}

} // namespace

bool PictureDecoder::Plan::withinBudget() const
{
    // A vector picture's nominal size costs nothing: it is drawn at the size asked.
    return scalable || qint64(storedSize.width()) * storedSize.height() <= pixelBudget;
}

bool PictureDecoder::Plan::withinAllocationLimit() const
{
    if (bytes < 0)
        return false;
    const int limitMegabytes = QImageReader::allocationLimit();
    return limitMegabytes <= 0 || bytes <= qint64(limitMegabytes) * 1024 * 1024;
}

void PictureDecoder::setUp(QImageReader& reader)
{
    // Photos from phones are stored sideways with an orientation tag.
    reader.setAutoTransform(true);
}

PictureDecoder::Plan PictureDecoder::plan(QImageReader& reader, QSize target)
{
    Plan plan;
    plan.format = reader.format();
    plan.storedSize = reader.size();
    if (plan.format.isEmpty() || !plan.storedSize.isValid() || plan.storedSize.isEmpty())
        return plan;
    plan.sideways = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    plan.scalable = plan.format == "svg" || plan.format == "svgz";
    plan.sourceSize = plan.sideways ? plan.storedSize.transposed() : plan.storedSize;
    const QImage::Format format = reader.imageFormat();

    const QSize wanted = decodedSize(plan.sourceSize, plan.scalable, target);
    // The decoder scales before it turns the picture upright.
    if (wanted != plan.sourceSize)
        plan.scaledSize = plan.sideways ? wanted.transposed() : wanted;
    if (!plan.scaledSize.isValid())
        plan.allocatedSize = plan.storedSize;
    else if (plan.scalable)
        plan.allocatedSize = plan.scaledSize;
    else if (plan.format == "jpeg" || plan.format == "jpg")
        plan.allocatedSize = jpegDecodeSize(plan.storedSize, plan.scaledSize);
    else if (plan.format == "png")
        plan.allocatedSize = pngDecodeSize(reader.fileName(), format, plan.storedSize, plan.scaledSize);
    else
        plan.allocatedSize = plan.storedSize;

    // Counted as Qt's readers count it: whole 32-bit words a line, times the lines.
    const qint64 bitsPerLine = qint64(plan.allocatedSize.width()) * countedDepth(format);
    const qint64 bytesPerLine = (bitsPerLine + 31) / 32 * 4;
    qint64 bytes = 0;
    if (!qMulOverflow(bytesPerLine, qint64(plan.allocatedSize.height()), &bytes))
        plan.bytes = bytes;
    return plan;
}

PictureDecoder::Result PictureDecoder::decode(const QString& path, QSize target)
{
    ++g_decodes;
    Result result;
    QImageReader reader(path);
    setUp(reader);
    const Plan plan = PictureDecoder::plan(reader, target);
    result.scalable = plan.scalable;
    result.sourceSize = plan.sourceSize;
    if (plan.storedSize.isValid()) {
        // Refused here rather than by the reader, so that the check made when
        // a picture is picked (the same plan) agrees with every break, and a
        // picture no reader would take costs no decode.
        if (!plan.fits())
            return result;
        if (plan.scaledSize.isValid())
            reader.setScaledSize(plan.scaledSize);
    }
    result.image = reader.read();
    if (!plan.storedSize.isValid() && !result.image.isNull())
        result.sourceSize = result.image.size();
    return result;
}

quint64 PictureDecoder::decodeCount()
{
    return g_decodes.load();
}
