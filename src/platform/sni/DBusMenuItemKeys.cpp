/*
 * Marshals one menu item's removed-property names to and from a D-Bus (ias) structure, with the id
 * written and read before the name list.
 */
#include "platform/sni/DBusMenuItemKeys.h"

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& keys)
{
    argument.beginStructure();
    argument << keys.id << keys.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& keys)
{
    argument.beginStructure();
    argument >> keys.id >> keys.properties;
    argument.endStructure();
    return argument;
}
