#pragma once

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
