#include "platform/wayland/ExtIdleNotifier.h"
#include "platform/wayland/KdeIdleNotifier.h"
#include "platform/wayland/WaylandIdleNotifiers.h"
#include "platform/wayland/WlrFullscreenProbe.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRasterWindow>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace std::chrono_literals;

namespace {

const QString ownAppId = QStringLiteral("io.github.tarrio.Tarrio");

/// Runs swaymsg with `arguments` and returns its standard output; fails the
/// test when it does not succeed.
QByteArray swaymsg(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("swaymsg"), arguments);
    if (!process.waitForFinished(10'000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning() << "swaymsg" << arguments << "failed:" << process.readAllStandardError();
        return {};
    }
    return process.readAllStandardOutput();
}

/// The first node of sway's tree for which `match` holds, depth first.
QJsonObject findNode(const QJsonObject& node, const std::function<bool(const QJsonObject&)>& match)
{
    if (match(node))
        return node;
    for (const char* key : { "nodes", "floating_nodes" }) {
        for (const QJsonValue& child : node.value(QLatin1String(key)).toArray()) {
            const QJsonObject found = findNode(child.toObject(), match);
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

} // namespace

/// The idle notices and the full-screen probe against a real compositor:
/// sway 1.7, headless, which offers org_kde_kwin_idle and wlroots'
/// foreign-toplevel management (and not ext_idle_notifier_v1).
class TestWaylandSway : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        QGuiApplication::setDesktopFileName(ownAppId);
    }

    void idleProtocolIsTheOneSwayOffers()
    {
        QVERIFY(!ExtIdleNotifier::create());
        const std::unique_ptr<IdleNotifier> notifier = WaylandIdleNotifiers::create();
        QVERIFY(notifier);
        QVERIFY(qobject_cast<KdeIdleNotifier*>(notifier.get()));
    }

    void idledWithoutInputResumedAtInput()
    {
        const std::unique_ptr<IdleNotifier> notifier = WaylandIdleNotifiers::create();
        QVERIFY(notifier);
        QSignalSpy idled(notifier.get(), &IdleNotifier::idled);
        QSignalSpy resumed(notifier.get(), &IdleNotifier::resumed);
        notifier->arm(300ms);
        QVERIFY(idled.wait(10'000));
        QCOMPARE(resumed.count(), 0);

        // Pointer motion on the seat is input to sway's idle tracking.
        QVERIFY(!swaymsg({ "seat", "seat0", "cursor", "move", "10", "10" }).isEmpty());
        QVERIFY(resumed.wait(10'000));
        QCOMPARE(idled.count(), 1);

        // The notice stays armed: the next quiet spell is told again.
        QVERIFY(idled.wait(10'000));
        QCOMPARE(idled.count(), 2);

        // A re-armed notice tells from its own start.
        notifier->arm(400ms);
        QVERIFY(idled.wait(10'000));
        QCOMPARE(idled.count(), 3);
        QVERIFY(!swaymsg({ "seat", "seat0", "cursor", "move", "20", "20" }).isEmpty());
        QVERIFY(resumed.wait(10'000));
        QCOMPARE(resumed.count(), 2);
    }

    void fullscreenTerminalIsSeenUntilItLeavesFullscreen()
    {
        const std::unique_ptr<WlrFullscreenProbe> probe = WlrFullscreenProbe::create();
        QVERIFY(probe);
        QVERIFY(!probe->isOtherFullscreenActive());

        QProcess terminal;
        terminal.start(QStringLiteral("weston-terminal"), { QStringLiteral("-f") });
        QVERIFY2(terminal.waitForStarted(), "weston-terminal is missing: apt-get install -y weston");
        QTRY_VERIFY_WITH_TIMEOUT(probe->isOtherFullscreenActive(), 20'000);

        QVERIFY(!swaymsg({ "fullscreen", "disable" }).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!probe->isOtherFullscreenActive(), 10'000);
        QVERIFY(!swaymsg({ "fullscreen", "enable" }).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(probe->isOtherFullscreenActive(), 10'000);

        // A window that is gone no longer counts.
        terminal.terminate();
        QVERIFY(terminal.waitForFinished(10'000));
        QTRY_VERIFY_WITH_TIMEOUT(!probe->isOtherFullscreenActive(), 10'000);
    }

    void ownWindowsCarryTheApplicationId()
    {
        // The probe leaves out windows by this id: Qt must give it to the
        // compositor as the windows' app_id.
        QRasterWindow window;
        window.resize(200, 100);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.isExposed(), 10'000);
        const qint64 pid = QCoreApplication::applicationPid();
        QJsonObject node;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(node = findNode(QJsonDocument::fromJson(swaymsg({ "-t", "get_tree" })).object(),
                  [pid](const QJsonObject& n) { return n.value(u"pid").toInteger() == pid; }))
                 .isEmpty(),
            10'000);
        QCOMPARE(node.value(u"app_id").toString(), ownAppId);
    }
};

QTEST_MAIN(TestWaylandSway)
#include "tst_waylandsway.moc"
