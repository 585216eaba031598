/*
 * Talks to the running instance over the session bus. call() sends one blocking method call to the
 * control interface and sorts the answer into done, refused or not running. readState() reads
 * every property at once through the standard Properties GetAll. Both first check that the service
 * name has an owner, so a missing instance is reported without sending anything, and neither lets
 * the bus start a service.
 */
#include "control/cli/ControlClient.h"

#include "control/ControlService.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>

ControlClient::ControlClient(QDBusConnection bus)
    : m_bus(std::move(bus))
{ }

bool ControlClient::isNameOwned() const
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return false;
    // A failed query, like a bus without a daemon interface, counts as no owner rather than as an
    // error.
    const QDBusReply<bool> owned = m_bus.interface()->isServiceRegistered(ControlService::serviceName);
    return owned.isValid() && owned.value();
}

ControlClient::Reply ControlClient::call(const QString& method, const QVariantList& arguments)
{
    using Result = Reply::Result;
    if (!isNameOwned())
        return { Result::NotRunning, {} };
    QDBusMessage message = QDBusMessage::createMethodCall(
        ControlService::serviceName, ControlService::objectPath, ControlService::interfaceName, method);
    message.setArguments(arguments);
    // Never wakes a service up: only a running instance may answer.
    message.setAutoStartService(false);
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, timeoutMs);
    // Any non-error reply counts as success: the default Reply is Done with an empty message.
    if (reply.type() != QDBusMessage::ErrorMessage)
        return {};
    // Only errors in the instance's own namespace are refusals worth showing. A timeout, an
    // unknown method or a vanished peer all fall through to NotRunning.
    if (reply.errorName().startsWith(ControlService::interfaceName + QStringLiteral(".Error.")))
        return { Result::Refused, reply.errorMessage() };
    // Asked to quit, the instance may be gone before its answer is.
    if (method == QStringLiteral("Quit") && !isNameOwned())
        return {};
    return { Result::NotRunning, {} };
}

std::optional<ControlState> ControlClient::readState()
{
    if (!isNameOwned())
        return std::nullopt;
    QDBusMessage message
        = QDBusMessage::createMethodCall(ControlService::serviceName, ControlService::objectPath,
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    // GetAll's single argument picks the interface whose properties come back.
    message << ControlService::interfaceName;
    message.setAutoStartService(false);
    const QDBusReply<QVariantMap> reply = m_bus.call(message, QDBus::Block, timeoutMs);
    if (!reply.isValid())
        return std::nullopt;
    ControlState state;
    // A fresh state takes the whole map, so nothing from an earlier read can linger.
    state.merge(reply.value());
    return state;
}
