/*
 * Probes the freedesktop screen-saver service at each known object path and wraps the first query
 * that answers into a source whose failed readings count as 0 s.
 */
#include "platform/idle/FreedesktopIdleTimeSource.h"

std::unique_ptr<FreedesktopIdleTimeSource> FreedesktopIdleTimeSource::create(const QDBusConnection& bus)
{
    for (const QString& path : objectPaths) {
        DBusIdleQuery query(bus, serviceName, path, interfaceName, methodName);
        // The service name is the same at every path, so an unowned name ends the search at once
        // instead of trying the next path.
        if (!query.serviceRegistered()) {
            return nullptr;
        }
        if (query.seconds()) {
            return std::unique_ptr<FreedesktopIdleTimeSource>(
                new FreedesktopIdleTimeSource(std::move(query)));
        }
    }
    return nullptr;
}

FreedesktopIdleTimeSource::FreedesktopIdleTimeSource(DBusIdleQuery query)
    : m_query(std::move(query))
{ }

double FreedesktopIdleTimeSource::idleSeconds()
{
    return m_query.seconds().value_or(0.0);
}
