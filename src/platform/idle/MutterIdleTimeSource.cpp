/*
 * Wraps GNOME's idle monitor in one D-Bus query that is kept only when the name is owned and one
 * trial call answers; later failures read as 0 idle seconds.
 */
#include "platform/idle/MutterIdleTimeSource.h"

std::unique_ptr<MutterIdleTimeSource> MutterIdleTimeSource::create(const QDBusConnection& bus)
{
    DBusIdleQuery query(bus, serviceName, objectPath, interfaceName, methodName);
    if (!query.serviceRegistered() || !query.seconds()) {
        return nullptr;
    }
    return std::unique_ptr<MutterIdleTimeSource>(new MutterIdleTimeSource(std::move(query)));
}

MutterIdleTimeSource::MutterIdleTimeSource(DBusIdleQuery query)
    : m_query(std::move(query))
{ }

double MutterIdleTimeSource::idleSeconds()
{
    return m_query.seconds().value_or(0.0);
}
