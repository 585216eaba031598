// How the tray item registers with the StatusNotifierWatcher when the watcher
// refuses, leaves or comes back: a stand-in watcher on a private session bus,
// the retry waits on virtual time.

#include "ManualTime.h"

#include "platform/sni/StatusNotifierItem.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QList>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");

/// A cheap call to the bus itself.
QDBusMessage busIdCall()
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("GetId"));
}

/// A watcher stand-in on a connection of its own. It refuses the first
/// `refusals` registrations (as a watcher that owns its name but does not
/// serve its object yet), or holds them unanswered, and accepts the rest.
class FakeWatcher final : public QDBusVirtualObject {
public:
    enum class Refusal { Error, Hold };

    FakeWatcher()
    {
        static int serial = 0;
        m_name = QStringLiteral("fake-watcher-%1").arg(++serial);
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name));
        m_bus->registerVirtualObject(watcherPath, this);
    }
    ~FakeWatcher() override
    {
        m_bus->unregisterObject(watcherPath);
        m_bus.reset();
        QDBusConnection::disconnectFromBus(m_name);
    }

    bool connected() const { return m_bus->isConnected(); }
    bool appear() { return m_bus->registerService(watcherService); }
    bool leave() { return m_bus->unregisterService(watcherService); }

    void refuse(int times, Refusal how = Refusal::Error)
    {
        m_refusals = times;
        m_how = how;
    }
    int calls() const { return m_calls; }
    QStringList registered() const { return m_registered; }
    /// Answers the held registrations with an error.
    void failHeld()
    {
        for (const QDBusMessage& call : std::as_const(m_held))
            m_bus->send(call.createErrorReply(QDBusError::Failed, QStringLiteral("held")));
        m_held.clear();
    }
    int heldCount() const { return static_cast<int>(m_held.size()); }
    /// A round trip to the bus on the watcher's connection: what it sent
    /// before has reached the bus.
    bool sync() { return m_bus->call(busIdCall()).type() == QDBusMessage::ReplyMessage; }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")
            && message.member() == QLatin1String("Get")) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(false))));
            return true;
        }
        if (message.interface() != watcherInterface
            || message.member() != QLatin1String("RegisterStatusNotifierItem"))
            return false;
        ++m_calls;
        if (m_refusals > 0) {
            --m_refusals;
            if (m_how == Refusal::Hold)
                m_held.append(message);
            else
                connection.send(message.createErrorReply(QDBusError::UnknownObject, QString()));
            return true;
        }
        m_registered.append(message.arguments().value(0).toString());
        connection.send(message.createReply());
        return true;
    }

private:
    QString m_name;
    std::unique_ptr<QDBusConnection> m_bus;
    int m_refusals = 0;
    Refusal m_how = Refusal::Error;
    int m_calls = 0;
    QStringList m_registered;
    QList<QDBusMessage> m_held;
};

bool watcherOnBus()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(watcherService);
}

/// An asynchronous round trip to the bus on the item's connection. Replies
/// come in, and are handed to their callers, in order: once this one is
/// back, every reply the bus sent the item before it has been handled.
bool roundTrip()
{
    QDBusPendingCallWatcher call(QDBusConnection::sessionBus().asyncCall(busIdCall()));
    QSignalSpy finished(&call, &QDBusPendingCallWatcher::finished);
    return finished.wait(5000) && !call.isError();
}

} // namespace

class TestSniRegistration : public QObject {
    Q_OBJECT

private:
    /// Waits (spinning the event loop for the bus) until the item's next
    /// retry is scheduled `delay` from now and nothing else is.
    bool retryScheduledIn(std::chrono::milliseconds delay)
    {
        return QTest::qWaitFor(
            [&] { return m_time.pendingSingleShotDelays() == std::vector<qint64> { delay.count() }; });
    }

    ManualTime m_time;

private slots:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    }

    // Each refusal waits twice as long as the one before, up to 5 s; the
    // first acceptance ends the retries.
    void refusedRegistrationIsRetriedWithBackoff()
    {
        FakeWatcher watcher;
        QVERIFY(watcher.connected());
        watcher.refuse(9);
        QVERIFY(watcher.appear());
        StatusNotifierItem item(QStringLiteral("tarrio"), QDBusConnection::sessionBus(), m_time);
        QSignalSpy registered(&item, &StatusNotifierItem::registeredWithWatcher);
        QVERIFY(item.publish());

        const std::vector<std::chrono::milliseconds> waits { 100ms, 200ms, 400ms, 800ms, 1600ms, 3200ms,
            5000ms, 5000ms, 5000ms };
        for (std::size_t i = 0; i < waits.size(); ++i) {
            QVERIFY2(retryScheduledIn(waits[i]), qPrintable(QString::number(i)));
            QCOMPARE(watcher.calls(), static_cast<int>(i) + 1);
            QVERIFY(!item.isRegistered());
            m_time.advance(waits[i]);
        }
        QTRY_COMPARE(registered.count(), 1);
        QVERIFY(item.isRegistered());
        QCOMPARE(watcher.calls(), 10);
        QCOMPARE(watcher.registered(), QStringList { item.serviceName() });
        QCOMPARE(m_time.pendingTimers(), 0);
        QVERIFY(watcher.leave());
        QTRY_VERIFY(!watcherOnBus());
    }

    // Retries run only while the watcher is on the bus; the next watcher
    // starts over at the shortest wait.
    void watcherLeavingStopsTheRetries()
    {
        FakeWatcher watcher;
        watcher.refuse(3);
        QVERIFY(watcher.appear());
        StatusNotifierItem item(QStringLiteral("tarrio"), QDBusConnection::sessionBus(), m_time);
        QVERIFY(item.publish());
        QVERIFY(retryScheduledIn(100ms));
        m_time.advance(100ms);
        QVERIFY(retryScheduledIn(200ms));

        QVERIFY(watcher.leave());
        QTRY_COMPARE(m_time.pendingTimers(), 0);
        m_time.advance(10s);
        QCOMPARE(watcher.calls(), 2);
        QVERIFY(!item.isRegistered());

        QSignalSpy registered(&item, &StatusNotifierItem::registeredWithWatcher);
        QVERIFY(watcher.appear());
        QVERIFY(retryScheduledIn(100ms));
        m_time.advance(100ms);
        QTRY_COMPARE(registered.count(), 1);
        QCOMPARE(watcher.calls(), 4);
        QCOMPARE(m_time.pendingTimers(), 0);
        QVERIFY(watcher.leave());
        QTRY_VERIFY(!watcherOnBus());
    }

    // A registration without any watcher is not retried: the item registers
    // when one appears.
    void noWatcherMeansNoRetry()
    {
        QVERIFY(!watcherOnBus());
        StatusNotifierItem item(QStringLiteral("tarrio"), QDBusConnection::sessionBus(), m_time);
        QVERIFY(item.publish());
        QVERIFY(roundTrip()); // the bus has answered for the missing name
        QCOMPARE(m_time.pendingTimers(), 0);

        FakeWatcher watcher;
        QSignalSpy registered(&item, &StatusNotifierItem::registeredWithWatcher);
        QVERIFY(watcher.appear());
        QTRY_COMPARE(registered.count(), 1);
        QCOMPARE(watcher.calls(), 1);
        QVERIFY(watcher.leave());
        QTRY_VERIFY(!watcherOnBus());
    }

    // The refusal of a watcher that has gone since arrives after the new
    // watcher accepted: it neither unregisters the item nor starts retries.
    void staleRefusalIsIgnored()
    {
        FakeWatcher first;
        first.refuse(1, FakeWatcher::Refusal::Hold);
        QVERIFY(first.appear());
        StatusNotifierItem item(QStringLiteral("tarrio"), QDBusConnection::sessionBus(), m_time);
        QVERIFY(item.publish());
        QTRY_COMPARE(first.heldCount(), 1);
        QVERIFY(first.leave());
        QTRY_VERIFY(!watcherOnBus());

        FakeWatcher second;
        QSignalSpy registered(&item, &StatusNotifierItem::registeredWithWatcher);
        QVERIFY(second.appear());
        QTRY_COMPARE(registered.count(), 1);

        first.failHeld();
        QVERIFY(first.sync());
        QVERIFY(roundTrip()); // the stale refusal has been handled
        QVERIFY(item.isRegistered());
        QCOMPARE(m_time.pendingTimers(), 0);
        QVERIFY(second.leave());
        QTRY_VERIFY(!watcherOnBus());
    }
};

QTEST_GUILESS_MAIN(TestSniRegistration)
#include "tst_sniregistration.moc"
