/*
 * Marshals a menu layout tree to and from D-Bus (ia{sv}av), recursing through the children, each
 * of which travels inside its own variant.
 */
#include "platform/sni/DBusMenuLayoutItem.h"

#include <QDBusVariant>

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    // The child array is typed av, so each child goes out as a variant holding a whole
    // DBusMenuLayoutItem, which QtDBus marshals with this same operator once the type is
    // registered.
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenuLayoutItem& child : item.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    // Cleared first so an item that is read into again does not keep children from an earlier
    // read.
    item.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant wrapped;
        argument >> wrapped;
        DBusMenuLayoutItem child;
        // An incoming variant still holds the child as a raw QDBusArgument, so it is streamed out
        // by hand, recursing into this operator.
        wrapped.variant().value<QDBusArgument>() >> child;
        item.children.append(child);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}
