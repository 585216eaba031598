/*
 * Supplies the shared colours, fonts, easing curve and outline paths, and paints the glass
 * surfaces with them. Fixed colours are built once in function-local statics and returned by
 * reference, while the accent colour and fonts are read from the application on each call. Every
 * painting helper shapes its surface with continuousRoundedRect and restores the painter state it
 * changes.
 */
#include "ui/theme/Theme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>

QColor Theme::fromHex(quint32 rgb)
{
    // Each byte is scaled to 0..1: 0x0058BC gives red 0, green 88/255 ≈ 0.345 and blue 188/255 ≈
    // 0.737.
    return QColor::fromRgbF(static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
        static_cast<float>((rgb >> 8) & 0xFF) / 255.0f, static_cast<float>(rgb & 0xFF) / 255.0f, 1.0f);
}

const QColor& Theme::brandPrimary()
{
    static const QColor color = fromHex(0x0058BC);
    return color;
}

const QColor& Theme::brandSecondaryContainer()
{
    static const QColor color = fromHex(0x60CDFF);
    return color;
}

const QColor& Theme::glassSurface()
{
    static const QColor color = fromHex(0xECEDF9);
    return color;
}

const QColor& Theme::glassOnSurface()
{
    static const QColor color = fromHex(0x181C23);
    return color;
}

const QColor& Theme::glassOnSurfaceVariant()
{
    static const QColor color = fromHex(0x414755);
    return color;
}

const QColor& Theme::glassOutlineVariant()
{
    static const QColor color = fromHex(0xC1C6D7);
    return color;
}

const QColor& Theme::glassError()
{
    static const QColor color = fromHex(0xBA1A1A);
    return color;
}

const QColor& Theme::glassErrorContainer()
{
    static const QColor color = fromHex(0xFFDAD6);
    return color;
}

QColor Theme::primaryBlue()
{
    const QPalette palette = QGuiApplication::palette();
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    return palette.color(QPalette::Active, QPalette::Accent);
#else
    // Qt before 6.6 has no accent role; platform themes report the accent as
    // the selection highlight.
    return palette.color(QPalette::Active, QPalette::Highlight);
#endif
}

QColor Theme::withOpacity(QColor color, qreal opacity)
{
    // Out-of-range opacity is clamped, so 1.5 becomes fully opaque and -0.2 fully transparent.
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

const QStringList& Theme::cjkFamilies()
{
    static const QStringList families { QStringLiteral("Noto Sans CJK SC"),
        QStringLiteral("WenQuanYi Micro Hei") };
    return families;
}

QFont Theme::font(qreal points, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    QStringList families { font.family() };
    families += cjkFamilies();
    font.setFamilies(families);
    // A pixel size rather than a point size makes one design point one device-independent pixel.
    // Since 0.4 would round to 0, the size never drops below 1.
    font.setPixelSize(std::max(1, qRound(points)));
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QFont Theme::headlineFont()
{
    return font(17, QFont::DemiBold);
}

QEasingCurve Theme::easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

namespace {

// One continuous corner, as offsets in units of the corner radius: `a` runs
// back along the edge that enters the corner, `b` along the edge that leaves
// it. The curve starts 1.528665 radii before the corner on the entering edge
// and ends as far along the leaving edge.
constexpr qreal cornerExtent = 1.52866483;

void addContinuousCorner(QPainterPath& path, QPointF corner, QPointF in, QPointF out, qreal r)
{
    // For the top-right corner, in is (-1, 0) and out is (0, 1), so at(cornerExtent, 0) lies
    // cornerExtent·r to the left of the corner on the top edge.
    const auto at = [&](qreal a, qreal b) { return corner + in * (a * r) + out * (b * r); };
    path.lineTo(at(cornerExtent, 0.0));
    path.cubicTo(at(1.08849323, 0.0), at(0.86840689, 0.0), at(0.66993427, 0.06549600));
    path.lineTo(at(0.63149399, 0.07491100));
    path.cubicTo(at(0.37282392, 0.16905899), at(0.16906013, 0.37282401), at(0.07491176, 0.63149399));
    // Ends cornerExtent radii along the leaving edge, which is where the next corner's first
    // lineTo continues the straight side.
    path.cubicTo(at(0.0, 0.86840701), at(0.0, 1.08849299), at(0.0, cornerExtent));
}

} // namespace

QPainterPath Theme::continuousRoundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    const QRectF r = rect.normalized();
    const qreal shortSide = std::min(r.width(), r.height());
    radius = std::max(0.0, radius);
    if (radius <= 0.0) {
        path.addRect(r);
        return path;
    }
    // Each corner uses radius·cornerExtent along both edges. If two corners would overlap on the
    // short side, circular corners are used instead, capped at half that side. For example, a 100
    // × 30 rect with radius 10 needs 15.29 > 15, so it gets circular radius 10.
    if (radius * cornerExtent > shortSide / 2.0) {
        const qreal circular = std::min(radius, shortSide / 2.0);
        path.addRoundedRect(r, circular, circular);
        return path;
    }
    // Starts where the top-left corner's curve ends, so the corners run clockwise and closeSubpath
    // rejoins the start with no gap.
    path.moveTo(r.left() + radius * cornerExtent, r.top());
    addContinuousCorner(path, r.topRight(), QPointF(-1, 0), QPointF(0, 1), radius);
    addContinuousCorner(path, r.bottomRight(), QPointF(0, -1), QPointF(-1, 0), radius);
    addContinuousCorner(path, r.bottomLeft(), QPointF(1, 0), QPointF(0, -1), radius);
    addContinuousCorner(path, r.topLeft(), QPointF(0, 1), QPointF(1, 0), radius);
    path.closeSubpath();
    return path;
}

QPainterPath Theme::capsule(const QRectF& rect)
{
    QPainterPath path;
    // Half the shorter side, so a wide rect gets round ends. The corners are circular, not
    // continuous.
    const qreal radius = std::min(rect.width(), rect.height()) / 2.0;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void Theme::strokeInside(
    QPainter& painter, const QRectF& rect, qreal cornerRadius, const QColor& color, qreal width)
{
    const qreal half = width / 2.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, width));
    // Insetting by half the width keeps the whole stroke inside rect, and shrinking the radius by
    // that half keeps its outer edge on the unstroked outline. With width 1, the inset is 0.5 on
    // each side.
    painter.drawPath(continuousRoundedRect(rect.adjusted(half, half, -half, -half), cornerRadius - half));
    painter.restore();
}

void Theme::paintGlassCardBackground(QPainter& painter, const QRectF& rect, qreal cornerRadius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(rect, cornerRadius), withOpacity(Qt::white, 0.5));
    painter.restore();
}

void Theme::paintGlassCardBorder(QPainter& painter, const QRectF& rect, qreal cornerRadius)
{
    strokeInside(painter, rect, cornerRadius, withOpacity(Qt::black, 0.1));
}

void Theme::paintGlassCard(QPainter& painter, const QRectF& rect, qreal cornerRadius)
{
    paintGlassCardBackground(painter, rect, cornerRadius);
    paintGlassCardBorder(painter, rect, cornerRadius);
}

void Theme::paintGlassWell(QPainter& painter, const QRectF& rect, qreal cornerRadius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(rect, cornerRadius), withOpacity(Qt::black, 0.05));
    painter.restore();
}
