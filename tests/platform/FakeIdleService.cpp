/*
 * Serves one idle-monitor method on the session bus from a thread of its own. The constructor
 * starts the thread, moves a QDBusVirtualObject onto it, registers that object at each path on a
 * private connection and only then claims the service name. Tests choose each reply through
 * setBehaviour and read the call count; both are atomics because the bus thread and the test
 * thread touch them at the same time. The destructor gives back the name and paths before it
 * disconnects and stops the thread.
 */
#include "FakeIdleService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTest>

class FakeIdleService::Object : public QDBusVirtualObject {
public:
    Object(QString interface, QString method, QVariant answer)
        : m_interface(std::move(interface))
        , m_method(std::move(method))
        , m_answer(std::move(answer))
    { }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Any other interface or member is left unhandled by returning false, so only the one
        // configured method is answered and counted.
        if (message.interface() != m_interface || message.member() != m_method) {
            return false;
        }
        // Counted before the reply is chosen, so a call that gets no answer under Hang still shows
        // in calls().
        ++m_calls;
        switch (m_behaviour.load()) {
        case Behaviour::Answer:
            connection.send(message.createReply(m_answer));
            break;
        case Behaviour::Error:
            connection.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("no idle time")));
            break;
        // Hang sends no reply at all, so the caller keeps waiting until its own call times out.
        case Behaviour::Hang:
            break;
        }
        return true;
    }

    std::atomic<Behaviour> m_behaviour { Behaviour::Answer };
    std::atomic<int> m_calls { 0 };

private:
    const QString m_interface;
    const QString m_method;
    const QVariant m_answer;
};

FakeIdleService::FakeIdleService(
    QString service, QStringList paths, QString interface, QString method, QVariant answer)
    : m_service(std::move(service))
    , m_paths(std::move(paths))
    , m_object(std::make_unique<Object>(std::move(interface), std::move(method), std::move(answer)))
{
    // The counter gives each instance a connection name of its own, so two fakes alive at once
    // never share one QDBusConnection.
    static int serial = 0;
    m_connectionName = QStringLiteral("fake-idle-service-%1").arg(++serial);
    m_thread.start();
    // Moved before any path is registered, so the object already lives on the serving thread by
    // the time a call can reach it.
    m_object->moveToThread(&m_thread);
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
    QVERIFY2(bus.isConnected(), "the tests need a session bus");
    for (const QString& path : std::as_const(m_paths)) {
        QVERIFY(bus.registerVirtualObject(path, m_object.get()));
    }
    // Claimed last, once every path is registered, so a caller that can see the name can already
    // be answered.
    QVERIFY2(bus.registerService(m_service), qPrintable(bus.lastError().message()));
}

FakeIdleService::~FakeIdleService()
{
    // Reattaches by name to the private connection the constructor opened.
    QDBusConnection bus(m_connectionName);
    // Give the name back before the next test looks for it.
    bus.unregisterService(m_service);
    for (const QString& path : std::as_const(m_paths)) {
        bus.unregisterObject(path);
    }
    QDBusConnection::disconnectFromBus(m_connectionName);
    // The thread is stopped only after the connection is gone, so no further call is delivered to
    // the object once it stops.
    m_thread.quit();
    m_thread.wait();
}

void FakeIdleService::setBehaviour(Behaviour behaviour)
{
    m_object->m_behaviour = behaviour;
}

int FakeIdleService::calls() const
{
    return m_object->m_calls;
}
