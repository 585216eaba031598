/*
 * Marshals a DBusMenuItem as the (ia{sv}) struct, id first and then the property map, in the same
 * order on both sides.
 */
#include "platform/sni/DBusMenuItem.h"

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}
