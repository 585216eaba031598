#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QSize>

/// The program's drop glyph: a teardrop, point up, round at the bottom,
/// designed on an 11 × 14 box and drawn in one flat colour.

/// The drop's outline filling `box` (any size; 11 × 14 is its natural shape).
QPainterPath dropPath(const QRectF& box);

/// The drop filled with `colour` on a transparent image of exactly `size`
/// pixels (Format_ARGB32_Premultiplied). An empty size gives a null image.
QImage tintedDropImage(const QColor& colour, const QSize& size);

/// Square tray pictures of the drop in `colour` at the sizes panels ask for
/// (16, 22, 24, 32 and 48 pixels), the drop centred and keeping its
/// proportions. Nothing but the drop is drawn: its colour is the message
/// (blue while counting down, grey while held) on hosts that show no label.
QList<QImage> trayDropImages(const QColor& colour);
