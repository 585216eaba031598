#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QImageReader;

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

    /// The most pixels a raster picture may have: reading more stalls every
    /// break, even where the reader scales it down on the way.
    static constexpr qint64 pixelBudget = 100'000'000;

    /// What decoding a picture for a target takes, read from its header
    /// alone: the size the reader is asked for and the image it allocates on
    /// the way. Qt's readers refuse to allocate more than
    /// QImageReader::allocationLimit(), counting at least 32 bits a pixel.
    /// BMP, WebP, TIFF and the other raster readers, and PNG's for grey,
    /// palette, 16-bit or interlaced pictures, decode the whole picture
    /// before scaling it; PNG scales 8-bit colour line by line, JPEG decodes
    /// in eighths and SVG draws at the size asked.
    struct Plan {
        QByteArray format; ///< the reader's format, empty when it is no picture
        QSize storedSize; ///< as stored, before it is turned upright
        QSize sourceSize; ///< upright
        bool sideways = false; ///< stored turned by a quarter
        bool scalable = false; ///< vector picture
        QSize scaledSize; ///< asked of the reader (as stored); invalid: the full picture
        QSize allocatedSize; ///< the image the reader allocates while decoding
        qint64 bytes = -1; ///< that image's bytes as Qt counts them; -1 when it overflows

        /// Whether the picture is scalable or has no more than `pixelBudget` pixels.
        bool withinBudget() const;
        /// Whether the reader can allocate that image under the current limit.
        bool withinAllocationLimit() const;
        /// Whether decode() decodes it: both of the above.
        bool fits() const { return withinBudget() && withinAllocationLimit(); }
    };

    PictureDecoder() = delete;

    /// The smallest size with the aspect ratio of `source` that covers
    /// `target` in both directions (each side at least the target's).
    static QSize coverSize(QSize source, QSize target);

    /// Decodes `path` at the smallest size that covers `target`, keeping the
    /// aspect ratio and the orientation the file asks for. Raster pictures are
    /// never enlarged; an invalid `target` decodes the full picture. A picture
    /// whose plan does not fit is not decoded at all (a null image).
    static Result decode(const QString& path, QSize target = QSize());

    /// The reader decode() reads `path` with, not yet read.
    static void setUp(QImageReader& reader);
    /// What decoding with `reader` (set up by setUp()) for `target` takes;
    /// reads the header only.
    static Plan plan(QImageReader& reader, QSize target);

    /// The size `decode(path, target)` produces for a picture of `source`
    /// pixels (upright), `scalable` or not.
    static QSize decodedSize(QSize source, bool scalable, QSize target);

    /// How many decodes were attempted in this process (any thread). Lets
    /// tests see that a cached picture is not decoded again.
    static quint64 decodeCount();
};
