/*
 * Tests the D-Bus idle-time sources for two idle monitors against fake services on the session
 * bus, and the chooser that picks a source when not on X11. Each case first starts a fake service
 * from a Desktop entry and only then asks for a source, because creating a source needs a valid
 * reply at that moment and yields null otherwise. The fake counts calls and can be switched
 * between answering, replying with an error and never replying. Most data functions loop over the
 * shared gnome and kde entries, so every row runs on both monitors.
 */
#include "FakeIdleService.h"

#include "platform/idle/FreedesktopIdleTimeSource.h"
#include "platform/idle/IdleTimeSources.h"
#include "platform/idle/MutterIdleTimeSource.h"

#include <QElapsedTimer>
#include <QTest>

#include <functional>

namespace {

using Behaviour = FakeIdleService::Behaviour;

// The two idle monitors differ in names, reply width and how the source is
// made; everything else is tested the same way on both.
struct Desktop {
    // Prefixes each row name, and picks the native reply width in readsMillisecondsAsSeconds_data.
    QString name;
    // Starts a fake monitor that replies with the given variant; dropping the returned pointer
    // takes the service away again, as serviceGoneIsZero relies on.
    std::function<std::unique_ptr<FakeIdleService>(QVariant answer)> serve;
    std::function<std::unique_ptr<IdleTimeSource>()> create;
};

// Uses the source's own service, path, interface and method names, so the fake answers exactly the
// call the Mutter source makes.
std::unique_ptr<FakeIdleService> serveMutter(QVariant answer)
{
    return std::make_unique<FakeIdleService>(MutterIdleTimeSource::serviceName,
        QStringList { MutterIdleTimeSource::objectPath }, MutterIdleTimeSource::interfaceName,
        MutterIdleTimeSource::methodName, std::move(answer));
}

// Takes a list of paths so the same service can be served at one or both ScreenSaver object paths.
std::unique_ptr<FakeIdleService> serveScreenSaver(QVariant answer, QStringList paths)
{
    return std::make_unique<FakeIdleService>(FreedesktopIdleTimeSource::serviceName, std::move(paths),
        FreedesktopIdleTimeSource::interfaceName, FreedesktopIdleTimeSource::methodName, std::move(answer));
}

// The lambdas wrap the create functions so both entries share one std::function signature.
const Desktop gnome { QStringLiteral("gnome"), serveMutter, [] { return MutterIdleTimeSource::create(); } };
// The kde fake is served only at the short path, so the freedesktop source must find it there.
const Desktop kde { QStringLiteral("kde"),
    [](QVariant answer) { return serveScreenSaver(std::move(answer), { QStringLiteral("/ScreenSaver") }); },
    [] { return FreedesktopIdleTimeSource::create(); } };

// X11 has no cast of its own: kindOf returns it for any source that is none of the other three
// types.
enum class Chosen { Null, Mutter, Freedesktop, X11 };

// Casts are tried in a fixed order; a null pointer matches none of them and would also come back
// as X11.
Chosen kindOf(IdleTimeSource* source)
{
    if (dynamic_cast<MutterIdleTimeSource*>(source)) {
        return Chosen::Mutter;
    }
    if (dynamic_cast<FreedesktopIdleTimeSource*>(source)) {
        return Chosen::Freedesktop;
    }
    if (dynamic_cast<NullIdleTimeSource*>(source)) {
        return Chosen::Null;
    }
    return Chosen::X11;
}

} // namespace

// Registering these types lets them be used as QTest data columns and fetched with QFETCH.
Q_DECLARE_METATYPE(Desktop)
Q_DECLARE_METATYPE(Behaviour)
Q_DECLARE_METATYPE(Chosen)

class TestDBusIdleTime : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Every fake and every source in these tests talks over the session bus.
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    }

    void readsMillisecondsAsSeconds_data()
    {
        QTest::addColumn<Desktop>("desktop");
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<double>("seconds");
        for (const Desktop& desktop : { gnome, kde }) {
            // Each desktop's own reply width first: t for GNOME, u for KDE.
            const auto native = [&](quint64 ms) {
                return desktop.name == u"gnome" ? QVariant::fromValue<qulonglong>(ms)
                                                : QVariant::fromValue<uint>(uint(ms));
            };
            const QByteArray n = desktop.name.toUtf8();
            // 1234 ms is read as 1.234 s, the division by 1000 this test is named after.
            QTest::newRow(n + " 1234 ms") << desktop << native(1234) << 1.234;
            QTest::newRow(n + " just touched") << desktop << native(0) << 0.0;
            QTest::newRow(n + " a day away") << desktop << native(86'400'000) << 86'400.0;
            // The signed and negative rows send a width neither monitor uses natively; a negative
            // count is read as 0.0, not as a negative idle time.
            QTest::newRow(n + " signed reply") << desktop << QVariant::fromValue<qlonglong>(300'000) << 300.0;
            QTest::newRow(n + " negative reply") << desktop << QVariant::fromValue<int>(-5000) << 0.0;
        }
    }
    void readsMillisecondsAsSeconds()
    {
        QFETCH(Desktop, desktop);
        QFETCH(QVariant, answer);
        QFETCH(double, seconds);
        const auto service = desktop.serve(answer);
        const auto source = desktop.create();
        QVERIFY(source);
        QCOMPARE(source->idleSeconds(), seconds);
        // Nothing is cached: every read asks the service.
        const int before = service->calls();
        source->idleSeconds();
        QCOMPARE(service->calls(), before + 1);
    }

    void failedReadIsZero_data()
    {
        QTest::addColumn<Desktop>("desktop");
        QTest::addColumn<Behaviour>("behaviour");
        for (const Desktop& desktop : { gnome, kde }) {
            const QByteArray n = desktop.name.toUtf8();
            QTest::newRow(n + " error reply") << desktop << Behaviour::Error;
            QTest::newRow(n + " no reply") << desktop << Behaviour::Hang;
        }
    }
    void failedReadIsZero()
    {
        QFETCH(Desktop, desktop);
        QFETCH(Behaviour, behaviour);
        // 60'000 ms gives 60.0 s, a known good value to compare against before and after the
        // failure.
        const auto service = desktop.serve(QVariant::fromValue<uint>(60'000));
        const auto source = desktop.create();
        QVERIFY(source);
        QCOMPARE(source->idleSeconds(), 60.0);

        service->setBehaviour(behaviour);
        QElapsedTimer waited;
        waited.start();
        // An error reply and a hang both read as zero idle time instead of failing.
        QCOMPARE(source->idleSeconds(), 0.0);
        // A hung monitor costs one short call timeout per read, far below
        // D-Bus's default of 25 s that would freeze the tray for as long.
        QVERIFY2(waited.elapsed() < 5'000, qPrintable(QString::number(waited.elapsed())));

        // Once the service answers again the read recovers, so the source keeps no failed state
        // between reads.
        service->setBehaviour(Behaviour::Answer);
        QCOMPARE(source->idleSeconds(), 60.0);
    }

    void serviceGoneIsZero_data()
    {
        QTest::addColumn<Desktop>("desktop");
        QTest::newRow("gnome") << gnome;
        QTest::newRow("kde") << kde;
    }
    void serviceGoneIsZero()
    {
        QFETCH(Desktop, desktop);
        auto service = desktop.serve(QVariant::fromValue<uint>(2'500));
        const auto source = desktop.create();
        QVERIFY(source);
        QCOMPARE(source->idleSeconds(), 2.5);
        // Removing the service after the source was made also reads as zero.
        service.reset();
        QCOMPARE(source->idleSeconds(), 0.0);
    }

    void notCreatedWithoutAnAnswer_data()
    {
        QTest::addColumn<Desktop>("desktop");
        QTest::addColumn<Behaviour>("behaviour");
        QTest::addColumn<QVariant>("answer");
        for (const Desktop& desktop : { gnome, kde }) {
            const QByteArray n = desktop.name.toUtf8();
            // The answer is only sent in the text row; the error and hang rows never reach it.
            QTest::newRow(n + " error reply") << desktop << Behaviour::Error << QVariant::fromValue<uint>(1);
            QTest::newRow(n + " no reply") << desktop << Behaviour::Hang << QVariant::fromValue<uint>(1);
            // A text reply counts as no answer even though its contents look numeric.
            QTest::newRow(n + " text reply")
                << desktop << Behaviour::Answer << QVariant(QStringLiteral("1234"));
        }
    }
    void notCreatedWithoutAnAnswer()
    {
        QFETCH(Desktop, desktop);
        QFETCH(Behaviour, behaviour);
        QFETCH(QVariant, answer);
        // Checked first with no service at all, then with one that fails to give a number.
        QVERIFY(!desktop.create());
        const auto service = desktop.serve(answer);
        service->setBehaviour(behaviour);
        QVERIFY(!desktop.create());
    }

    void screenSaverAtEitherPath_data()
    {
        QTest::addColumn<QStringList>("served");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("long path") << QStringList { QStringLiteral("/org/freedesktop/ScreenSaver") }
                                   << QStringLiteral("/org/freedesktop/ScreenSaver");
        QTest::newRow("short path") << QStringList { QStringLiteral("/ScreenSaver") }
                                    << QStringLiteral("/ScreenSaver");
        // When both paths are served the long path wins, whatever order they are listed in.
        QTest::newRow("both") << QStringList { QStringLiteral("/ScreenSaver"),
            QStringLiteral("/org/freedesktop/ScreenSaver") }
                              << QStringLiteral("/org/freedesktop/ScreenSaver");
    }
    void screenSaverAtEitherPath()
    {
        QFETCH(QStringList, served);
        QFETCH(QString, chosen);
        const auto service = serveScreenSaver(QVariant::fromValue<uint>(7'000), served);
        const auto source = FreedesktopIdleTimeSource::create();
        QVERIFY(source);
        QCOMPARE(source->objectPath(), chosen);
        QCOMPARE(source->idleSeconds(), 7.0);
    }

    void chooserOffX11_data()
    {
        QTest::addColumn<bool>("mutter");
        QTest::addColumn<bool>("screenSaver");
        QTest::addColumn<Behaviour>("mutterBehaviour");
        QTest::addColumn<Chosen>("chosen");
        QTest::newRow("nothing answers") << false << false << Behaviour::Answer << Chosen::Null;
        QTest::newRow("gnome") << true << false << Behaviour::Answer << Chosen::Mutter;
        QTest::newRow("kde") << false << true << Behaviour::Answer << Chosen::Freedesktop;
        QTest::newRow("both: gnome first") << true << true << Behaviour::Answer << Chosen::Mutter;
        QTest::newRow("gnome failing, kde answers")
            << true << true << Behaviour::Error << Chosen::Freedesktop;
        QTest::newRow("gnome hung, nothing else") << true << false << Behaviour::Hang << Chosen::Null;
    }
    void chooserOffX11()
    {
        QFETCH(bool, mutter);
        QFETCH(bool, screenSaver);
        QFETCH(Behaviour, mutterBehaviour);
        QFETCH(Chosen, chosen);
        // The test asserts an offscreen platform and no X11 session, so no row expects the X11
        // source.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        QVERIFY(!IdleTimeSources::isX11Session());

        std::unique_ptr<FakeIdleService> mutterService;
        std::unique_ptr<FakeIdleService> screenSaverService;
        if (mutter) {
            mutterService = serveMutter(QVariant::fromValue<qulonglong>(1'000));
            // Only the Mutter fake gets the row's behaviour; the ScreenSaver fake always answers.
            mutterService->setBehaviour(mutterBehaviour);
        }
        if (screenSaver) {
            screenSaverService
                = serveScreenSaver(QVariant::fromValue<uint>(2'000), { QStringLiteral("/ScreenSaver") });
        }
        const auto source = IdleTimeSources::create();
        QVERIFY(source);
        QCOMPARE(kindOf(source.get()), chosen);
        // Mutter's 1'000 ms gives 1.0 s and the ScreenSaver's 2'000 ms gives 2.0 s, so the value
        // read also shows which service was used; the null source reads 0.0.
        const double expected = chosen == Chosen::Mutter ? 1.0 : chosen == Chosen::Freedesktop ? 2.0 : 0.0;
        QCOMPARE(source->idleSeconds(), expected);
    }
};

// chooserOffX11 calls QGuiApplication::platformName, which needs a running application object.
QTEST_MAIN(TestDBusIdleTime)
#include "tst_dbusidletime.moc"
