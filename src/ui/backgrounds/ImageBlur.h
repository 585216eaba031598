#pragma once

#include <QImage>

#include <array>

/// A fast Gaussian blur for the overlay background.
///
/// The radius is the Gaussian's standard deviation in pixels, the way the
/// overlay's blur radius in points (times the device pixel ratio) is meant.
/// Whatever lies outside the picture counts as transparent, so the borders
/// fade out instead of staying opaque. The Gaussian is approximated by three
/// box passes in each direction (sliding sums: the cost does not grow with
/// the radius); a uniform area stays exactly uniform.
///
/// For large radii the picture is first shrunk by an integer factor so that
/// the remaining blur is still at least 6 pixels wide, blurred, and enlarged
/// back with bilinear filtering. A blur that wide carries no detail finer than
/// the shrunk grid, so the result differs from the full-size blur by a few
/// levels out of 255 at most (3 in the tests, 4 against an exact Gaussian
/// kernel in the benchmark), at a small fraction of the work.
class ImageBlur {
public:
    struct Options {
        int threads = 0; ///< worker threads; 0 uses one per core
        bool allowDownscale = true; ///< false blurs at full size whatever the radius
    };

    ImageBlur() = delete;

    /// `image` blurred with a Gaussian of standard deviation `radius` pixels,
    /// as ARGB32_Premultiplied and of the same size. RGB32 and
    /// ARGB32_Premultiplied pictures are read as they are, others converted
    /// first. A radius of 0 or less (or a null image) returns `image` unchanged.
    static QImage blurred(const QImage& image, qreal radius, const Options& options);
    static QImage blurred(const QImage& image, qreal radius);

    /// The widths (odd, in pixels) of the three box passes whose sequence is
    /// closest to a Gaussian of standard deviation `sigma`.
    static std::array<int, 3> boxWidths(qreal sigma);

    /// The factor by which a picture of `size` is shrunk before a blur of
    /// `radius` pixels (1: not shrunk).
    static int downscaleFactor(qreal radius, QSize size);
};
