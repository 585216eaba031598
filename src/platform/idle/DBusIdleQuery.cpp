/*
 * Calls one D-Bus idle-time method synchronously and turns its integer reply of milliseconds into
 * seconds, or none; serviceRegistered() lets callers check that the name is owned before making
 * the first call.
 */
#include "platform/idle/DBusIdleQuery.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMetaType>
#include <QVariant>

#include <algorithm>

DBusIdleQuery::DBusIdleQuery(
    QDBusConnection bus, QString service, QString path, QString interface, QString method)
    : m_bus(std::move(bus))
    , m_service(std::move(service))
    , m_path(std::move(path))
    , m_interface(std::move(interface))
    , m_method(std::move(method))
{ }

std::optional<double> DBusIdleQuery::seconds() const
{
    if (!m_bus.isConnected()) {
        return std::nullopt;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(m_service, m_path, m_interface, m_method);
    // Block, not BlockWithGui: running the event loop inside the scheduler's
    // tick would let other timers and input in half-way through it.
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    const QVariant value = reply.arguments().constFirst();
    // Only integer reply types are accepted, signed or unsigned; a double, a string or anything
    // else gives none. For example, a UInt reply of 1500 gives 1.5 s, and an Int reply of -20 is
    // clamped to 0 and gives 0.0.
    switch (value.metaType().id()) {
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toULongLong() / 1000.0;
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return std::max<qlonglong>(value.toLongLong(), 0) / 1000.0;
    default:
        return std::nullopt;
    }
}

bool DBusIdleQuery::serviceRegistered() const
{
    if (!m_bus.isConnected()) {
        return false;
    }
    // A null connection interface counts as not registered, and a failed lookup's value() reads as
    // false.
    QDBusConnectionInterface* bus = m_bus.interface();
    return bus && bus->isServiceRegistered(m_service).value();
}
