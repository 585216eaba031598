#include "ui/backgrounds/BackgroundLoader.h"

#include "engine/Settings.h"
#include "ui/backgrounds/BackgroundAssets.h"
#include "ui/backgrounds/SystemWallpaper.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

BackgroundProvider BackgroundLoader::provider()
{
    return [](const BackgroundRequest& request, QSize pixelSize, qreal devicePixelRatio) {
        return prepare(request, pixelSize, devicePixelRatio);
    };
}

QImage BackgroundLoader::prepare(const BackgroundRequest& request, QSize pixelSize, qreal devicePixelRatio)
{
    return prepare(request, pixelSize, devicePixelRatio, ImageBlur::Options {});
}

QImage BackgroundLoader::prepare(
    const BackgroundRequest& request, QSize pixelSize, qreal devicePixelRatio, const ImageBlur::Options& blur)
{
    if (pixelSize.isEmpty())
        return QImage();
    const QImage picture = choosePicture(request, pixelSize);
    if (picture.isNull())
        return QImage();
    // A picture decoded at exactly the screen's size is blurred straight from
    // the cache's copy, without another screen-sized copy in between.
    const QImage framed = picture.size() == pixelSize ? picture : fillAndCrop(picture, pixelSize);
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const qreal radius = request.blurRadius * ratio;
    if (radius <= 0)
        return framed.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return ImageBlur::blurred(framed, radius, blur);
}

QImage BackgroundLoader::choosePicture(const BackgroundRequest& request, QSize pixelSize)
{
    if (request.mode == BackgroundMode::CustomImage) {
        if (!request.imagePath)
            return QImage();
        return BackgroundAssets::loadImage(*request.imagePath, pixelSize);
    }
    if (request.mode == BackgroundMode::SystemRandom)
        return SystemWallpaper::randomImage(pixelSize);
    if (request.mode == BackgroundMode::SystemFixed) {
        if (!request.wallpaperName)
            return QImage();
        return SystemWallpaper::image(*request.wallpaperName, pixelSize);
    }
    return SystemWallpaper::defaultImage(pixelSize);
}

QImage BackgroundLoader::fillAndCrop(const QImage& picture, QSize size)
{
    if (picture.isNull() || size.isEmpty())
        return QImage();
    if (picture.size() == size)
        return picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The frame is found in the picture's own pixels and only that part is
    // scaled: scaling the whole picture first would make a long thin strip
    // (4000 × 4 behind 1920 × 1080) into an image of a million pixels across
    // before most of it is cut away. The geometry is worked out in floating
    // point for the same reason; strips millions of pixels long overflow int.
    const double width = picture.width();
    const double height = picture.height();
    const double scale = std::max(size.width() / width, size.height() / height);
    // The covering size rounded up (with a tolerance for exact fits) so the
    // picture never falls a pixel short of the screen, and the overflow cut
    // off evenly on both sides, a leftover odd pixel on the far side.
    const double filledWidth = std::max<double>(size.width(), std::ceil(width * scale - 1e-6));
    const double filledHeight = std::max<double>(size.height(), std::ceil(height * scale - 1e-6));
    const double scaleX = filledWidth / width;
    const double scaleY = filledHeight / height;
    const QRectF source(std::floor((filledWidth - size.width()) / 2) / scaleX,
        std::floor((filledHeight - size.height()) / 2) / scaleY, size.width() / scaleX,
        size.height() / scaleY);

    QImage framed(size, QImage::Format_ARGB32_Premultiplied);
    if (framed.isNull())
        return QImage();
    QPainter painter(&framed);
    // Every pixel is written, transparent ones included: no fill first.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), picture, source);
    return framed;
}
