#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QStringList>

/// The names of properties removed from one com.canonical.dbusmenu item,
/// D-Bus signature (ias), the second argument of ItemsPropertiesUpdated.
struct DBusMenuItemKeys {
    int id = 0;
    QStringList properties;
};

using DBusMenuItemKeysList = QList<DBusMenuItemKeys>;

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& keys);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& keys);

Q_DECLARE_METATYPE(DBusMenuItemKeys)
