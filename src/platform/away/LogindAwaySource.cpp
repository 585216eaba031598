/*
 * Follows logind on the system bus to report lock and sleep. The constructor subscribes to
 * PrepareForSleep and to owner changes of the logind name, then looks the session up:
 * GetSessionByPID first, else the user's Display session. follow() fixes the session once,
 * subscribes to its PropertiesChanged and reads LockedHint, and setLocked() and
 * onPrepareForSleep() turn changes into notice() calls. Every call goes through whenAnswered(), so
 * none blocks.
 */
#include "platform/away/LogindAwaySource.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <unistd.h>

namespace {

const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString userInterface = QStringLiteral("org.freedesktop.login1.User");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

QString service()
{
    return QString::fromLatin1(LogindAwaySource::serviceName);
}

// Builds, without sending, a Properties.Get(interface, name) call on path.
QDBusMessage getProperty(const QString& path, const QString& interface, const QString& name)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(service(), path, propertiesInterface, QStringLiteral("Get"));
    call << interface << name;
    return call;
}

/// The value of a Properties.Get reply (a variant), or an invalid one.
QVariant propertyValue(const QDBusMessage& reply)
{
    // An error reply or one without arguments yields an invalid QVariant, which callers test by
    // type before use.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

} // namespace

LogindAwaySource::LogindAwaySource(QDBusConnection systemBus, QObject* parent)
    : AwaySource(parent)
    , m_bus(std::move(systemBus))
{
    // On a disconnected bus there are no subscriptions and no look-up, so this source never emits.
    if (!m_bus.isConnected())
        return;
    // Subscribed whether or not a session is ever found, since PrepareForSleep comes from the
    // manager object, not the session.
    m_bus.connect(service(), managerPath, managerInterface, QStringLiteral("PrepareForSleep"), this,
        SLOT(onPrepareForSleep(bool)));
    auto* watcher = new QDBusServiceWatcher(service(), m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &LogindAwaySource::onOwnerChanged);
    askSessionByPid();
}

// Qt drops the subscriptions of a receiver that is destroyed.
LogindAwaySource::~LogindAwaySource() = default;

void LogindAwaySource::whenAnswered(
    const QDBusPendingCall& call, std::function<void(const QDBusMessage&)> done)
{
    // The watcher is a child of this object, so an answer arriving after destruction goes nowhere.
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, done = std::move(done)] {
        // deleteLater rather than delete because the watcher is still emitting finished; reply()
        // is read before the event loop frees it.
        watcher->deleteLater();
        done(watcher->reply());
    });
}

void LogindAwaySource::askSessionByPid()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        service(), managerPath, managerInterface, QStringLiteral("GetSessionByPID"));
    call << quint32(::getpid());
    whenAnswered(m_bus.asyncCall(call), [this](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            follow(reply.arguments().constFirst().value<QDBusObjectPath>().path());
            return;
        }
        // Started in a user scope (a systemd unit, some autostart
        // launchers): the process has no session of its own.
        askUserDisplay();
    });
}

void LogindAwaySource::askUserDisplay()
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(service(), managerPath, managerInterface, QStringLiteral("GetUser"));
    call << quint32(::getuid());
    whenAnswered(m_bus.asyncCall(call), [this](const QDBusMessage& reply) {
        // With no user object the lock is never followed, though PrepareForSleep notices still
        // arrive.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        const QString userPath = reply.arguments().constFirst().value<QDBusObjectPath>().path();
        whenAnswered(m_bus.asyncCall(getProperty(userPath, userInterface, QStringLiteral("Display"))),
            [this](const QDBusMessage& display) {
                // (so): the session's id and object path; "/" without a
                // graphical session.
                const QVariant value = propertyValue(display);
                // A struct property arrives as a QDBusArgument inside the variant; anything else,
                // an invalid reply included, ends here.
                if (!value.canConvert<QDBusArgument>())
                    return;
                const QDBusArgument argument = value.value<QDBusArgument>();
                QString id;
                QDBusObjectPath path;
                argument.beginStructure();
                argument >> id >> path;
                argument.endStructure();
                if (path.path().isEmpty() || path.path() == u"/")
                    return;
                follow(path.path());
            });
    });
}

void LogindAwaySource::follow(const QString& sessionPath)
{
    // Only the first session found is followed; a second answer, from a look-up repeated after an
    // owner change, is ignored.
    if (sessionPath.isEmpty() || !m_sessionPath.isEmpty())
        return;
    m_sessionPath = sessionPath;
    // Only the session interface's changes, filtered by the bus.
    m_bus.connect(service(), m_sessionPath, propertiesInterface, QStringLiteral("PropertiesChanged"),
        { sessionInterface }, QString(), this,
        SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList)));
    // The state now, in case the session is already locked.
    readLockedHint();
    emit sessionFollowed(m_sessionPath);
}

void LogindAwaySource::readLockedHint()
{
    whenAnswered(m_bus.asyncCall(getProperty(m_sessionPath, sessionInterface, QStringLiteral("LockedHint"))),
        [this](const QDBusMessage& reply) {
            const QVariant value = propertyValue(reply);
            // A reply that is not a bool, such as an error, leaves the current lock state
            // untouched.
            if (value.typeId() == QMetaType::Bool)
                setLocked(value.toBool());
        });
}

void LogindAwaySource::onSessionPropertiesChanged(
    const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
{
    if (interface != sessionInterface)
        return;
    const auto hint = changed.constFind(QStringLiteral("LockedHint"));
    if (hint != changed.constEnd()) {
        // A value in changed wins over an invalidation of the same name.
        setLocked(hint->toBool());
        return;
    }
    // Announced without its value: ask for it.
    if (invalidated.contains(QStringLiteral("LockedHint")))
        readLockedHint();
}

void LogindAwaySource::setLocked(bool locked)
{
    // Other properties change often (IdleHint, for one); only a change of
    // the lock is news.
    if (locked == m_locked)
        return;
    m_locked = locked;
    emit notice(AwayReason::Locked, locked);
}

void LogindAwaySource::onPrepareForSleep(bool start)
{
    // Sleep is reported on every signal, even a repeat, unlike the lock; m_asleep only records
    // whether a wake must be announced on an owner change.
    m_asleep = start;
    emit notice(AwayReason::Asleep, start);
}

void LogindAwaySource::onOwnerChanged(const QString&, const QString& oldOwner, const QString& newOwner)
{
    // The owner that said it is gone (crashed, or restarted under a new
    // owner): nothing will take back what it said.
    if (!oldOwner.isEmpty()) {
        // This emits only if a lock was reported, so an owner change while unlocked says nothing.
        setLocked(false);
        if (m_asleep)
            onPrepareForSleep(false);
    }
    // The name left the bus with no successor: the state was cleared above, and nothing is asked
    // until an owner appears.
    if (newOwner.isEmpty())
        return;
    // Example: logind restarts while the session is known. The old owner being non-empty clears a
    // lock, and the new owner being non-empty re-reads LockedHint, which locks again if still set.
    if (m_sessionPath.isEmpty())
        askSessionByPid();
    else
        readLockedHint();
}
