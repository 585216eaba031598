#pragma once

#include "ui/backgrounds/ImageBlur.h"
#include "ui/overlay/BackgroundProvider.h"

#include <QImage>
#include <QSize>

/// Turns the overlay's background choice into the finished picture for one
/// screen: picks the picture, decodes it at about the screen's size, fills and
/// crops it to exactly that size and blurs it. Safe to call from several
/// threads at once (one per screen); touches no widgets and no QPixmap.
class BackgroundLoader {
public:
    BackgroundLoader() = delete;

    /// The production BackgroundProvider: `prepare` with every core free to blur.
    static BackgroundProvider provider();

    /// The finished background for a screen of `pixelSize` device pixels, or
    /// a null image when there is no picture (the overlay keeps its fallback
    /// colours). The blur radius is `request.blurRadius` points times
    /// `devicePixelRatio`.
    static QImage prepare(const BackgroundRequest& request, QSize pixelSize, qreal devicePixelRatio);
    static QImage prepare(const BackgroundRequest& request, QSize pixelSize, qreal devicePixelRatio,
        const ImageBlur::Options& blur);

    /// The picture the request's mode chooses, decoded to cover `pixelSize`:
    /// "customImage" with a name: the stored picture of that name;
    /// "systemRandom": a random wallpaper; "systemFixed" with a name: that
    /// wallpaper; any other mode, "systemDefault" included: the default
    /// picture. Without the name a mode needs: a null image.
    static QImage choosePicture(const BackgroundRequest& request, QSize pixelSize);

    /// `picture` scaled to fill `size` keeping its aspect ratio, the overflow
    /// cut off evenly on both sides, as ARGB32_Premultiplied of exactly `size`.
    static QImage fillAndCrop(const QImage& picture, QSize size);
};
