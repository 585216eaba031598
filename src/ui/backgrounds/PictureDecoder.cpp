#include "ui/backgrounds/PictureDecoder.h"

#include <QImageReader>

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

PictureDecoder::Result PictureDecoder::decode(const QString& path, QSize target)
{
    ++g_decodes;
    Result result;
    QImageReader reader(path);
    // Photos from phones are stored sideways with an orientation tag.
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    const bool sideways = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QByteArray format = reader.format();
    result.scalable = format == "svg" || format == "svgz";
    result.sourceSize = sideways ? stored.transposed() : stored;

    const QSize wanted = decodedSize(result.sourceSize, result.scalable, target);
    if (stored.isValid() && wanted != result.sourceSize) {
        // The decoder scales before it turns the picture upright.
        reader.setScaledSize(sideways ? wanted.transposed() : wanted);
    }
    result.image = reader.read();
    if (!stored.isValid() && !result.image.isNull())
        result.sourceSize = result.image.size();
    return result;
}

quint64 PictureDecoder::decodeCount()
{
    return g_decodes.load();
}
