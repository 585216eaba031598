/*
 * Provides fake D-Bus services for tests. FakeScreenLocker takes a configurable name and emits
 * ActiveChanged on demand. FakeLogind serves a virtual object tree that answers GetSessionByPID,
 * GetUser, and Properties.Get for the user's Display and the session's LockedHint, and sends
 * UnknownMethod for everything else. Each instance opens its own connection, named with a serial
 * number, to the given address or, when that is empty, to the session bus. Setters publish state
 * by emitting signals on that connection, and destructors release the name before closing it.
 */
#include "FakeAwayServices.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

namespace {

// Names and paths of the login1 interfaces the fake answers. Every GetUser call gets the same user
// path.
const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString userInterface = QStringLiteral("org.freedesktop.login1.User");
const QString userPath = QStringLiteral("/org/freedesktop/login1/user/_1000");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

/// The (so) pair logind gives for a user's Display.
struct SessionRef {
    QString id;
    QDBusObjectPath path;
};

// Writes id and then path inside one structure; the reader below must read them in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const SessionRef& ref)
{
    argument.beginStructure();
    argument << ref.id << ref.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SessionRef& ref)
{
    argument.beginStructure();
    argument >> ref.id >> ref.path;
    argument.endStructure();
    return argument;
}

/// Asks for `service` on `bus`: true when owned now. `holds` tells whether
/// the name is owned or waited for.
bool requestName(const QDBusConnection& bus, const QString& service, bool queued, bool& holds)
{
    // holds is cleared first, so it is false on every early return.
    holds = false;
    if (!bus.isConnected())
        return false;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        service, queued ? QDBusConnectionInterface::QueueService : QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    // A queued request (InQueue) also counts as held, so giveUpName still withdraws it. Only
    // ServiceRegistered means the name is owned right now.
    holds = reply.isValid() && reply.value() != QDBusConnectionInterface::ServiceNotRegistered;
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

int serial()
{
    // Atomic, so fakes created on different threads still get distinct connection names; the first
    // call returns 1.
    static std::atomic<int> next { 0 };
    return ++next;
}

} // namespace

Q_DECLARE_METATYPE(SessionRef)

QDBusConnection connectFakeBus(const QString& address, const QString& name)
{
    // An empty address selects the session bus. The name is the connection's key, so connecting
    // again with an existing name returns that same connection.
    if (address.isEmpty())
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    return QDBusConnection::connectToBus(address, name);
}

void sendSignal(const QDBusConnection& connection, const QString& path, const QString& interface,
    const QString& member, const QVariantList& arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, member);
    signal.setArguments(arguments);
    connection.send(signal);
}

FakeScreenLocker::FakeScreenLocker(
    const QString& address, QString service, QString path, QString interface, bool queued)
    : m_connectionName(QStringLiteral("fake-locker-%1").arg(serial()))
    , m_service(std::move(service))
    , m_path(std::move(path))
    , m_interface(std::move(interface))
{
    // The connection opened here stays open under m_connectionName, and later calls look it up by
    // that name.
    m_ownsName = requestName(connectFakeBus(address, m_connectionName), m_service, queued, m_holdsName);
}

FakeScreenLocker::~FakeScreenLocker()
{
    // The name is released while the connection is still open to send the request.
    giveUpName();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void FakeScreenLocker::setActive(bool active)
{
    sendSignal(
        QDBusConnection(m_connectionName), m_path, m_interface, QStringLiteral("ActiveChanged"), { active });
}

void FakeScreenLocker::giveUpName()
{
    // Unregisters only when the name is owned or queued. Both flags are then cleared, so a second
    // call does nothing.
    if (m_holdsName)
        QDBusConnection(m_connectionName).unregisterService(m_service);
    m_ownsName = false;
    m_holdsName = false;
}

// Answers every call routed to the manager path or below it. handleMessage sends a reply or an
// error and returns true in every case, so no call is left unanswered.
class FakeLogind::Object : public QDBusVirtualObject {
public:
    explicit Object(bool sessionByPid, bool locked)
        : m_sessionByPid(sessionByPid)
        , m_locked(locked)
    { }

    // Introspection is empty, so clients must call methods by name without discovering them.
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        if (message.interface() == managerInterface && member == u"GetSessionByPID") {
            // When sessionByPid is false, the call fails with NoSessionForPID instead of returning
            // the session path.
            if (m_sessionByPid)
                connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(sessionPath()))));
            else
                connection.send(
                    message.createErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"),
                        QStringLiteral("PID does not belong to any known session")));
            return true;
        }
        if (message.interface() == managerInterface && member == u"GetUser") {
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(userPath))));
            return true;
        }
        if (message.interface() == propertiesInterface && member == u"Get"
            && message.arguments().size() == 2) {
            const QString interface = message.arguments().at(0).toString();
            const QString name = message.arguments().at(1).toString();
            if (message.path() == userPath && interface == userInterface && name == u"Display") {
                // Display is a (so) pair wrapped in a variant, as Properties.Get requires. The id
                // is always "2" and the path is always sessionPath().
                const SessionRef ref { QStringLiteral("2"), QDBusObjectPath(sessionPath()) };
                connection.send(
                    message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(ref)))));
                return true;
            }
            if (message.path() == sessionPath() && interface == sessionInterface && name == u"LockedHint") {
                // Each LockedHint read is counted, and lockedHintReads reports the count.
                ++m_reads;
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(m_locked.load()))));
                return true;
            }
        }
        // Any other member, interface, path or argument count gets an UnknownMethod error.
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
        return true;
    }

    const bool m_sessionByPid;
    // The lock state and read count are atomic because handleMessage and the FakeLogind setters
    // can run on different threads.
    std::atomic<bool> m_locked;
    std::atomic<int> m_reads { 0 };
};

FakeLogind::FakeLogind(const QString& address, bool sessionByPid, bool initiallyLocked, bool queued)
    : m_connectionName(QStringLiteral("fake-logind-%1").arg(serial()))
    , m_object(std::make_unique<Object>(sessionByPid, initiallyLocked))
{
    // SessionRef's marshalling is registered before any Display reply is built.
    qDBusRegisterMetaType<SessionRef>();
    QDBusConnection bus = connectFakeBus(address, m_connectionName);
    // If the bus is unreachable, nothing is registered and no name is requested.
    if (!bus.isConnected())
        return;
    // The manager and every object below it.
    bus.registerVirtualObject(managerPath, m_object.get(), QDBusConnection::SubPath);
    m_ownsName = requestName(bus, login1, queued, m_holdsName);
}

FakeLogind::~FakeLogind()
{
    // Tears down in order: the name first, then the object tree, then the connection.
    giveUpName();
    QDBusConnection bus(m_connectionName);
    bus.unregisterObject(managerPath, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

QString FakeLogind::sessionPath()
{
    return QStringLiteral("/org/freedesktop/login1/session/_32");
}

int FakeLogind::lockedHintReads() const
{
    return m_object->m_reads;
}

void FakeLogind::setLocked(bool locked, bool invalidated)
{
    // The value is stored before the signal goes out, so a client that reacts with a Get reads the
    // new value.
    m_object->m_locked = locked;
    QVariantMap changed;
    QStringList gone;
    // When invalidated, the property is listed only by name and clients must read it back;
    // otherwise the new value travels inside the signal itself.
    if (invalidated)
        gone << QStringLiteral("LockedHint");
    else
        changed.insert(QStringLiteral("LockedHint"), locked);
    sendSignal(QDBusConnection(m_connectionName), sessionPath(), propertiesInterface,
        QStringLiteral("PropertiesChanged"), { sessionInterface, changed, gone });
}

void FakeLogind::giveUpName()
{
    if (m_holdsName)
        QDBusConnection(m_connectionName).unregisterService(login1);
    m_ownsName = false;
    m_holdsName = false;
}

void FakeLogind::prepareForSleep(bool start)
{
    // Emits PrepareForSleep(start) from the manager path.
    sendSignal(QDBusConnection(m_connectionName), managerPath, managerInterface,
        QStringLiteral("PrepareForSleep"), { start });
}
