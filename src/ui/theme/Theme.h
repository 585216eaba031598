#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QPainterPath>
#include <QRectF>

class QPainter;

/// The shared look of the break overlay and the popover: named colours, the
/// typeface, the easing curve and the "glass" surfaces.
///
/// Sizes are design points. One design point is one device-independent pixel,
/// so text keeps its proportion to the fixed layout sizes (a 360-point card,
/// a 300-point bar) on every screen; Qt's own points would grow text by the
/// screen's DPI / 72 against those sizes.
class Theme {
public:
    Theme() = delete;

    /// An opaque sRGB colour from 0xRRGGBB (bits 16-23 red, 8-15 green, 0-7 blue).
    static QColor fromHex(quint32 rgb);

    static const QColor& brandPrimary(); ///< #0058BC
    static const QColor& brandSecondaryContainer(); ///< #60CDFF
    static const QColor& glassSurface(); ///< #ECEDF9
    static const QColor& glassOnSurface(); ///< #181C23
    static const QColor& glassOnSurfaceVariant(); ///< #414755
    static const QColor& glassOutlineVariant(); ///< #C1C6D7
    static const QColor& glassError(); ///< #BA1A1A
    static const QColor& glassErrorContainer(); ///< #FFDAD6
    /// The desktop's accent colour (its selection highlight where the
    /// platform names no accent). Read each time: the user may change it.
    static QColor primaryBlue();

    /// `color` with its opacity replaced by `opacity` (0..1).
    static QColor withOpacity(QColor color, qreal opacity);

    /// The desktop's UI typeface at `points` design points. Chinese glyphs come
    /// from an explicit list of Simplified Chinese families: left to the
    /// system's fallback (with LANG=C, for one) they would take Japanese shapes.
    static QFont font(qreal points, QFont::Weight weight = QFont::Normal);
    /// The "headline" text style: 17 points, semibold.
    static QFont headlineFont();
    /// The families tried, in order, for characters the UI typeface lacks.
    static const QStringList& cjkFamilies();

    /// The platform's standard ease-out curve (cubic Bézier 0, 0, 0.58, 1).
    static QEasingCurve easeOut();

    /// A rounded rectangle with continuous corners: the curvature grows
    /// smoothly out of the straight edges instead of jumping at a circular
    /// arc. Falls back to circular corners where the rectangle is too small for
    /// the longer continuous corner (capsules, for one).
    static QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius);
    /// A capsule: the rounded rectangle whose corner radius is half its height.
    static QPainterPath capsule(const QRectF& rect);

    /// The glass card surface behind content: white at 50 %.
    static void paintGlassCardBackground(QPainter& painter, const QRectF& rect, qreal cornerRadius);
    /// The glass card's border over content: black at 10 %, 1 point, drawn
    /// inside the card's outline.
    static void paintGlassCardBorder(QPainter& painter, const QRectF& rect, qreal cornerRadius);
    /// Both halves of the glass card, for content painted afterwards.
    static void paintGlassCard(QPainter& painter, const QRectF& rect, qreal cornerRadius);
    /// The glass well behind input fields: black at 5 %.
    static void paintGlassWell(QPainter& painter, const QRectF& rect, qreal cornerRadius);
    /// A border of `width` drawn inside `rect`'s rounded outline, so it does
    /// not grow the shape.
    static void strokeInside(
        QPainter& painter, const QRectF& rect, qreal cornerRadius, const QColor& color, qreal width = 1.0);
};
