#pragma once

#include <QPainterPath>
#include <QRectF>

/// The small pictograms of the interface, drawn as vector outlines so they
/// can be filled in any colour at any size.
namespace Glyphs {

/// A filled circle with a checkmark cut out of it, inscribed in `rect`.
QPainterPath checkmarkCircle(const QRectF& rect);

/// A filled drop of water standing in `rect`: a pointed top over a round
/// bottom. Fill it with the colour of the moment (the tray tints it).
QPainterPath dropPath(const QRectF& rect);

/// The "play" triangle pointing right, inscribed in `rect`.
QPainterPath playFill(const QRectF& rect);

/// The "pause" sign: two upright rounded bars in `rect`.
QPainterPath pauseFill(const QRectF& rect);

} // namespace Glyphs
