#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QImage>
#include <QList>
#include <QMetaType>

/// One icon picture as the StatusNotifierItem protocol carries it, D-Bus
/// signature (iiay): width, height and the pixels as ARGB32 in network byte
/// order (each pixel A, R, G, B, not premultiplied).
struct SniIconPixmap {
    int width = 0;
    int height = 0;
    QByteArray data;

    /// Converts any image (premultiplied or not, any depth) to the wire form.
    /// A null image gives an empty pixmap.
    static SniIconPixmap fromImage(const QImage& image);
    /// The inverse, for hosts and tests: a Format_ARGB32 image, or a null
    /// image when the data does not hold width × height pixels.
    QImage toImage() const;

    bool operator==(const SniIconPixmap& other) const = default;
};

using SniIconPixmapList = QList<SniIconPixmap>;

QDBusArgument& operator<<(QDBusArgument& argument, const SniIconPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniIconPixmap& pixmap);

Q_DECLARE_METATYPE(SniIconPixmap)
