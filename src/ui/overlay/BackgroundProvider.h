#pragma once

#include <QFuture>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

/// What the break overlay asks for its background: the choice copied from the
/// settings, and how strongly to blur the picture.
struct BackgroundRequest {
    QString mode;                          ///< a background mode value; unknown counts as "systemDefault"
    std::optional<QString> imagePath;      ///< custom picture file name, for "customImage"
    std::optional<QString> wallpaperName;  ///< system wallpaper file name, for "systemFixed"
    int blurRadius = 40;                   ///< in points; 0 or less means sharp
};

/// Produces the finished background for one screen: the chosen picture decoded
/// at about `pixelSize`, scaled to fill and cropped to exactly `pixelSize`, then
/// blurred by `request.blurRadius` points times `devicePixelRatio`. A null image
/// means there is no picture (the overlay keeps its fallback colours). Runs on
/// a worker thread: it must not touch widgets or QPixmap.
using BackgroundProvider =
    std::function<QImage(const BackgroundRequest& request, QSize pixelSize, qreal devicePixelRatio)>;

/// Everything a finished background depends on for one screen, as the break
/// asks for it. A background made ahead of the break serves only the same key.
struct PreparedBackgroundKey {
    BackgroundRequest request;
    int transparency = 0; ///< the overlay's transparency setting, in percent
    QString screen;       ///< QScreen::name()
    QSize pixelSize;      ///< the view's size in device pixels
    qreal devicePixelRatio = 1.0;

    bool operator==(const PreparedBackgroundKey& other) const
    {
        return request.mode == other.request.mode && request.imagePath == other.request.imagePath
            && request.wallpaperName == other.request.wallpaperName
            && request.blurRadius == other.request.blurRadius && transparency == other.transparency
            && screen == other.screen && pixelSize == other.pixelSize
            && qFuzzyCompare(devicePixelRatio, other.devicePixelRatio);
    }
};

/// Hands a view the background made ahead of its break for `key` (the view's
/// layer, MainReminderView::backgroundLayer(), with the key's transparency):
/// finished, or still being made. Nothing when none was made for that key; the view
/// then makes its own.
using PreparedBackgroundSource
    = std::function<std::optional<QFuture<QImage>>(const PreparedBackgroundKey& key)>;
