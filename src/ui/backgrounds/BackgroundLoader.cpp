#include "ui/backgrounds/BackgroundLoader.h"

#include "engine/Settings.h"
#include "ui/backgrounds/BackgroundAssets.h"
#include "ui/backgrounds/SystemWallpaper.h"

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
    QImage scaled = picture;
    if (picture.size() != size) {
        const double scale
            = std::max(double(size.width()) / picture.width(), double(size.height()) / picture.height());
        // Rounded up (with a tolerance for exact fits) so the scaled picture
        // never falls a pixel short of the screen.
        const QSize filled(std::max(size.width(), int(std::ceil(picture.width() * scale - 1e-6))),
            std::max(size.height(), int(std::ceil(picture.height() * scale - 1e-6))));
        scaled = picture.scaled(filled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const QRect frame((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2,
        size.width(), size.height());
    QImage framed = scaled.size() == size ? scaled : scaled.copy(frame);
    // In place where the copy already is one.
    framed.convertTo(QImage::Format_ARGB32_Premultiplied);
    return framed;
}
