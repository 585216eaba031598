#pragma once

#include <QColor>
#include <QImage>
#include <QList>

/// Soft shadows and glows without offset, rendered into images once and
/// cached by their owners: a blur is far too slow to run on every frame.
namespace Shadow {

/// One shadow: its colour (with opacity) and blur radius in design points.
struct Style {
    QColor color;
    qreal radius = 0;
};

/// How far, in design points, a shadow of `radius` visibly reaches beyond the
/// shape that casts it. Content needs this much transparent margin.
qreal reach(qreal radius);

/// Blurs an 8-bit alpha mask (QImage::Format_Alpha8) in place with three box
/// passes, close to a Gaussian of standard deviation `sigma` pixels. Outside
/// the image counts as transparent.
void blurAlpha(QImage& alpha, qreal sigma);

/// `content` (premultiplied ARGB, any device pixel ratio) with `shadows`
/// painted beneath it, in order, each cast by the content together with the
/// shadows before it. Fully transparent shadows are skipped. Large radii are
/// blurred at a reduced resolution: the result is smooth either way.
QImage withShadows(const QImage& content, const QList<Style>& shadows);

} // namespace Shadow
