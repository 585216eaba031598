// The desktop's lock and sleep notices on D-Bus, against stand-ins served by
// the test on its private session bus (which here also stands in for the
// system bus): only the owner of each service name is heard.
#include "FakeAwayServices.h"

#include "platform/away/AwaySources.h"
#include "platform/away/LogindAwaySource.h"
#include "platform/away/ScreenSaverAwaySource.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QSignalSpy>
#include <QTest>

namespace {

/// Every notice of a set of sources, as "locked=true" or "asleep=false".
struct NoticeLog {
    void follow(const QList<AwaySource*>& sources)
    {
        for (AwaySource* source : sources) {
            QObject::connect(source, &AwaySource::notice, &context, [this](AwayReason reason, bool active) {
                entries << QStringLiteral("%1=%2").arg(
                    reason == AwayReason::Locked ? "locked" : "asleep", active ? "true" : "false");
            });
        }
    }

    QObject context;
    QStringList entries;
};

/// Counts the test's marker signals.
class MarkerReceiver : public QObject {
    Q_OBJECT

public slots:
    void onMarker() { ++count; }

public:
    int count = 0;
};

/// Sends a signal from a connection that does not own the service, then a
/// marker from the same connection, and waits until the marker has arrived
/// on the session bus connection the sources use: the bus keeps the order of
/// one sender's messages, so whatever the first signal did has happened by
/// then.
class ForeignSender {
public:
    ForeignSender()
        : m_bus(connectFakeBus(QString(), QStringLiteral("foreign-sender")))
    {
        QDBusConnection::sessionBus().connect(QString(), QStringLiteral("/marker"),
            QStringLiteral("test.Marker"), QStringLiteral("Marker"), &m_receiver, SLOT(onMarker()));
        // A round trip on the same connection: the bus has the subscription
        // before the first marker is sent.
        QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("test.None"));
    }
    ~ForeignSender() { QDBusConnection::disconnectFromBus(QStringLiteral("foreign-sender")); }

    bool send(const QString& path, const QString& interface, const QString& member, const QVariantList& args)
    {
        sendSignal(m_bus, path, interface, member, args);
        const int before = m_receiver.count;
        sendSignal(
            m_bus, QStringLiteral("/marker"), QStringLiteral("test.Marker"), QStringLiteral("Marker"), {});
        return QTest::qWaitFor([&] { return m_receiver.count > before; }, 10'000);
    }

private:
    QDBusConnection m_bus;
    MarkerReceiver m_receiver;
};

} // namespace

class TestAwaySources : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    }

    void screenLockersAreHeardFromTheirOwnerOnly_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("path");

        QTest::newRow("freedesktop") << "org.freedesktop.ScreenSaver"
                                     << "/org/freedesktop/ScreenSaver";
        QTest::newRow("freedesktop, short path") << "org.freedesktop.ScreenSaver"
                                                 << "/ScreenSaver";
        QTest::newRow("GNOME") << "org.gnome.ScreenSaver"
                               << "/org/gnome/ScreenSaver";
        QTest::newRow("Xfce") << "org.xfce.ScreenSaver"
                              << "/org/xfce/ScreenSaver";
        QTest::newRow("Cinnamon") << "org.cinnamon.ScreenSaver"
                                  << "/org/cinnamon/ScreenSaver";
        QTest::newRow("MATE") << "org.mate.ScreenSaver"
                              << "/org/mate/ScreenSaver";
    }
    void screenLockersAreHeardFromTheirOwnerOnly()
    {
        QFETCH(QString, service);
        QFETCH(QString, path);
        QObject owner;
        NoticeLog log;
        log.follow(AwaySources::create(QDBusConnection::sessionBus(), QDBusConnection(QString()), &owner));

        // Anyone may send the signal; before the locker runs, and beside it.
        ForeignSender foreign;
        QVERIFY(foreign.send(path, service, QStringLiteral("ActiveChanged"), { true }));
        QCOMPARE(log.entries, QStringList());

        // Qt learns the new owner from the bus's NameOwnerChanged, and only
        // then hears it: wait for that as the sources' connection sees it.
        QDBusServiceWatcher registration(
            service, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForRegistration);
        QSignalSpy registered(&registration, &QDBusServiceWatcher::serviceRegistered);
        FakeScreenLocker locker(QString(), service, path, service);
        QVERIFY(locker.ownsName());
        QVERIFY(registered.wait(10'000));
        locker.setActive(true);
        QTRY_COMPARE(log.entries, QStringList { "locked=true" });
        QVERIFY(foreign.send(path, service, QStringLiteral("ActiveChanged"), { false }));
        QCOMPARE(log.entries, QStringList { "locked=true" });
        locker.setActive(false);
        QTRY_COMPARE(log.entries, QStringList({ "locked=true", "locked=false" }));

        // A locker that leaves the bus while active says no more.
        locker.setActive(true);
        QTRY_COMPARE(log.entries.size(), 3);
        locker.giveUpName();
        QTRY_COMPARE(
            log.entries, QStringList({ "locked=true", "locked=false", "locked=true", "locked=false" }));
    }

    void logindLockAndSleep_data()
    {
        QTest::addColumn<bool>("sessionByPid");
        QTest::newRow("session of the process") << true;
        QTest::newRow("graphical session of the user") << false;
    }
    void logindLockAndSleep()
    {
        QFETCH(bool, sessionByPid);
        FakeLogind logind(QString(), sessionByPid);
        QVERIFY(logind.ownsName());
        LogindAwaySource source(QDBusConnection::sessionBus());
        NoticeLog log;
        log.follow({ &source });
        QTRY_COMPARE(source.sessionPath(), FakeLogind::sessionPath());
        QTRY_COMPARE(logind.lockedHintReads(), 1);

        logind.setLocked(true);
        QTRY_COMPARE(log.entries, QStringList { "locked=true" });
        // Announced without its value: read again.
        logind.setLocked(false, true);
        QTRY_COMPARE(log.entries, QStringList({ "locked=true", "locked=false" }));
        QCOMPARE(logind.lockedHintReads(), 2);

        logind.prepareForSleep(true);
        logind.prepareForSleep(false);
        QTRY_COMPARE(
            log.entries, QStringList({ "locked=true", "locked=false", "asleep=true", "asleep=false" }));

        ForeignSender foreign;
        QVERIFY(foreign.send(QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), { true }));
        QVERIFY(foreign.send(FakeLogind::sessionPath(), QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"),
            { QStringLiteral("org.freedesktop.login1.Session"), QVariantMap { { "LockedHint", true } },
                QStringList() }));
        QCOMPARE(log.entries.size(), 4);
    }

    // A locker that hands its name to another while active takes back what
    // it said, and the new owner is heard.
    void lockerReplacedWhileActive()
    {
        const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
        const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");
        ScreenSaverAwaySource source(QDBusConnection::sessionBus(), service, { path }, service);
        NoticeLog log;
        log.follow({ &source });
        QDBusServiceWatcher registration(
            service, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForRegistration);
        QSignalSpy registered(&registration, &QDBusServiceWatcher::serviceRegistered);
        FakeScreenLocker first(QString(), service, path, service);
        QVERIFY(first.ownsName());
        QVERIFY(registered.wait(10'000));
        first.setActive(true);
        QTRY_COMPARE(log.entries, QStringList { "locked=true" });

        FakeScreenLocker second(QString(), service, path, service, true);
        QVERIFY(!second.ownsName());
        first.giveUpName();
        QTRY_COMPARE(log.entries, QStringList({ "locked=true", "locked=false" }));
        second.setActive(true);
        QTRY_COMPARE(log.entries, QStringList({ "locked=true", "locked=false", "locked=true" }));
    }

    // A logind that stops, or is restarted, after it said "locked" and
    // "asleep" takes both back; a new owner is asked for LockedHint again.
    void logindThatGoesEndsWhatItSaid_data()
    {
        QTest::addColumn<QString>("successor"); // "none", "queued" (takes the name over), "later"
        QTest::addColumn<bool>("successorLocked");
        QTest::newRow("stops") << "none" << false;
        QTest::newRow("replaced, unlocked") << "queued" << false;
        QTest::newRow("replaced, locked") << "queued" << true;
        QTest::newRow("started again later, locked") << "later" << true;
    }
    void logindThatGoesEndsWhatItSaid()
    {
        QFETCH(QString, successor);
        QFETCH(bool, successorLocked);
        FakeLogind first(QString(), true);
        QVERIFY(first.ownsName());
        LogindAwaySource source(QDBusConnection::sessionBus());
        NoticeLog log;
        log.follow({ &source });
        QTRY_COMPARE(first.lockedHintReads(), 1);
        first.setLocked(true);
        first.prepareForSleep(true);
        QStringList expected { "locked=true", "asleep=true" };
        QTRY_COMPARE(log.entries, expected);

        std::unique_ptr<FakeLogind> next;
        if (successor == u"queued")
            next = std::make_unique<FakeLogind>(QString(), true, successorLocked, true);
        first.giveUpName();
        expected << "locked=false"
                 << "asleep=false";
        if (successor == u"queued" && successorLocked)
            expected << "locked=true";
        QTRY_COMPARE(log.entries, expected);
        if (successor == u"later") {
            next = std::make_unique<FakeLogind>(QString(), true, successorLocked);
            QVERIFY(next->ownsName());
            expected << "locked=true";
            QTRY_COMPARE(log.entries, expected);
        }
        if (next) {
            QTRY_COMPARE(next->lockedHintReads(), 1);
            // The new owner is heard.
            next->prepareForSleep(true);
            expected << "asleep=true";
            QTRY_COMPARE(log.entries, expected);
        }
        QCOMPARE(log.entries, expected);
    }

    void logindSessionAlreadyLocked()
    {
        FakeLogind logind(QString(), true, true);
        LogindAwaySource source(QDBusConnection::sessionBus());
        NoticeLog log;
        log.follow({ &source });
        QTRY_COMPARE(log.entries, QStringList { "locked=true" });
    }

    void withoutServicesNothingIsSaid()
    {
        QObject owner;
        NoticeLog log;
        const QList<AwaySource*> sources
            = AwaySources::create(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(), &owner);
        QCOMPARE(sources.size(), 6);
        log.follow(sources);
        QVERIFY(qobject_cast<LogindAwaySource*>(sources.constLast()));
        ForeignSender foreign;
        QVERIFY(foreign.send(QStringLiteral("/x"), QStringLiteral("x.y"), QStringLiteral("Z"), {}));
        QCOMPARE(log.entries, QStringList());
    }
};

QTEST_GUILESS_MAIN(TestAwaySources)
#include "tst_awaysources.moc"
