/*
 * Converts images to and from the StatusNotifierItem pixel form and marshals that form as a D-Bus
 * (iiay) structure.
 */
#include "platform/sni/SniIconPixmap.h"

#include <QtEndian>

SniIconPixmap SniIconPixmap::fromImage(const QImage& image)
{
    SniIconPixmap pixmap;
    if (image.isNull())
        return pixmap;
    // Format_ARGB32 is not premultiplied, and each of its scan lines holds one native-endian
    // 32-bit 0xAARRGGBB word per pixel.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    pixmap.width = argb.width();
    pixmap.height = argb.height();
    // Four bytes per pixel, so a 16×16 image gives 1024 bytes; the qsizetype cast keeps the
    // product from being computed in int.
    pixmap.data.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto* out = reinterpret_cast<quint32*>(pixmap.data.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            *out++ = qToBigEndian(line[x]);
    }
    return pixmap;
}

QImage SniIconPixmap::toImage() const
{
    // Rejects data that cannot exactly fill the picture, for example a 16×16 pixmap with anything
    // but 1024 bytes, instead of reading past its end.
    if (width <= 0 || height <= 0 || data.size() != qsizetype(width) * height * 4)
        return {};
    QImage image(width, height, QImage::Format_ARGB32);
    const auto* in = reinterpret_cast<const quint32*>(data.constData());
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qFromBigEndian(*in++);
    }
    return image;
}

QDBusArgument& operator<<(QDBusArgument& argument, const SniIconPixmap& pixmap)
{
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.data;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniIconPixmap& pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.data;
    argument.endStructure();
    return argument;
}
