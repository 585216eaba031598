/*
 * Marshals a DBusMenuEvent to and from a D-Bus struct; both sides use the (isvu) field order, so
 * changing only one of them breaks the wire format.
 */
#include "platform/sni/DBusMenuEvent.h"

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event)
{
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}
