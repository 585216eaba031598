#pragma once

#include "platform/sni/SniIconPixmap.h"

#include <QDBusArgument>
#include <QMetaType>
#include <QString>

/// The tool tip of a StatusNotifierItem, D-Bus signature (sa(iiay)ss): an icon
/// name, icon pictures, a title and a body text. Hosts that draw no label show
/// the body text on hover.
struct SniToolTip {
    QString iconName;
    SniIconPixmapList iconPixmaps;
    QString title;
    QString text;

    bool operator==(const SniToolTip& other) const = default;
};

QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& toolTip);

Q_DECLARE_METATYPE(SniToolTip)
