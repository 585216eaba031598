/*
 * Keeps a live copy of the instance's properties and prints one formatted line whenever that line
 * changes. start() subscribes to PropertiesChanged, then either fetches everything with an
 * asynchronous GetAll or shows the stopped state. A name-owner watcher refetches when an instance
 * appears and resets the state when it leaves. Every update ends in show(), which prints only a
 * line that differs from the last one and re-arms a one-shot tick while the state counts down.
 */
#include "control/cli/StatusFollower.h"

#include "control/ControlService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDateTime>

StatusFollower::StatusFollower(QDBusConnection bus,
    std::function<QString(const ControlState&, qint64 nowMs)> format,
    std::function<void(const QString&)> print, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_format(std::move(format))
    , m_print(std::move(print))
    , m_watcher(ControlService::serviceName, m_bus, QDBusServiceWatcher::WatchForOwnerChange)
{
    // Single-shot and precise, so each tick is aimed afresh at the next second boundary instead of
    // drifting with a fixed period.
    m_tick.setSingleShot(true);
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, &StatusFollower::show);
    connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString&, const QString&, const QString& newOwner) { onOwnerChanged(newOwner); });
}

void StatusFollower::start()
{
    // Subscribed before the first read, so that no change falls between the
    // two; the bus keeps the order of the instance's messages.
    m_bus.connect(ControlService::serviceName, ControlService::objectPath,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"), this,
        SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    // An invalid reply is handled like an absent instance, so the stopped line is printed.
    const QDBusReply<bool> owned = m_bus.interface()->isServiceRegistered(ControlService::serviceName);
    if (owned.isValid() && owned.value())
        fetch();
    else
        show();
}

void StatusFollower::onOwnerChanged(const QString& newOwner)
{
    if (newOwner.isEmpty()) {
        // The default state is what the formatter receives as stopped.
        m_state = ControlState();
        show();
    } else {
        fetch();
    }
}

void StatusFollower::fetch()
{
    QDBusMessage message
        = QDBusMessage::createMethodCall(ControlService::serviceName, ControlService::objectPath,
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    message << ControlService::interfaceName;
    message.setAutoStartService(false);
    // Parented to this object, so the watcher goes with the follower if the reply never arrives;
    // otherwise deleteLater frees it.
    auto* call = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* watcher) {
        watcher->deleteLater();
        const QDBusPendingReply<QVariantMap> reply = *watcher;
        // An instance that went away meanwhile is reported by the watcher.
        if (reply.isError())
            return;
        // Cleared before merging, so properties of a previous instance cannot survive into the new
        // snapshot.
        m_state = ControlState();
        m_state.merge(reply.value());
        show();
    });
}

void StatusFollower::onPropertiesChanged(
    const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
{
    Q_UNUSED(invalidated);
    // The match covers every interface on the object's Properties signal; only the control
    // interface's changes apply.
    if (interface != ControlService::interfaceName)
        return;
    m_state.merge(changed);
    show();
}

void StatusFollower::show()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString line = m_format(m_state, now);
    // The flag lets the very first line print even when it equals the initial empty m_lastLine.
    if (!m_printedOnce || line != m_lastLine) {
        m_printedOnce = true;
        m_lastLine = line;
        m_print(line);
    }
    scheduleTick();
}

void StatusFollower::scheduleTick()
{
    // Stopping first makes each call replace any pending tick, and leaves none once counting ends.
    m_tick.stop();
    if (!m_state.isCounting())
        return;
    const qint64 left = m_state.deadlineMs - QDateTime::currentMSecsSinceEpoch();
    // Once the deadline has passed, no tick is set; the next line waits for the instance's own
    // change.
    if (left <= 0)
        return;
    // Just after the shown second changes.
    m_tick.start(int(left % 1000) + 5);
}
