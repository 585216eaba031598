#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QVariantMap>

/// The properties of one com.canonical.dbusmenu item, D-Bus signature
/// (ia{sv}), as GetGroupProperties returns them and ItemsPropertiesUpdated
/// announces them.
struct DBusMenuItem {
    int id = 0;
    QVariantMap properties;
};

using DBusMenuItemList = QList<DBusMenuItem>;

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item);

Q_DECLARE_METATYPE(DBusMenuItem)
