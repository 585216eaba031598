#pragma once

#include <QImage>
#include <QSize>
#include <QString>

/// Decodes picture files for the overlay background at about the size they
/// will be shown, so a 4K wallpaper behind a 1080p screen never costs a
/// full-resolution decode. Stateless apart from a decode counter; safe to use
/// from any thread.
class PictureDecoder {
public:
    /// A decoded picture and what the file itself offers.
    struct Result {
        QImage image; ///< null when the file is missing or not a picture
        QSize sourceSize; ///< the picture's own size, upright
        bool scalable = false; ///< vector pictures decode sharp at any size

        /// Whether `image` serves a screen of `target` pixels as well as a
        /// fresh decode would: it covers the target, or no decode could give
        /// more (a raster picture already at its own size). An invalid target
        /// asks for the full picture.
        bool serves(QSize target) const;
    };

    PictureDecoder() = delete;

    /// The smallest size with the aspect ratio of `source` that covers
    /// `target` in both directions (each side at least the target's).
    static QSize coverSize(QSize source, QSize target);

    /// Decodes `path` at the smallest size that covers `target`, keeping the
    /// aspect ratio and the orientation the file asks for. Raster pictures are
    /// never enlarged; an invalid `target` decodes the full picture.
    static Result decode(const QString& path, QSize target = QSize());

    /// The size `decode(path, target)` produces for a picture of `source`
    /// pixels (upright), `scalable` or not.
    static QSize decodedSize(QSize source, bool scalable, QSize target);

    /// How many decodes were attempted in this process (any thread). Lets
    /// tests see that a cached picture is not decoded again.
    static quint64 decodeCount();
};
