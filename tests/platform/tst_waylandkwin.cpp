#include "platform/wayland/ExtIdleNotifier.h"
#include "platform/wayland/WaylandIdleNotifiers.h"
#include "platform/wayland/WlrFullscreenProbe.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

/// The idle notices against a real KWin 5.27, headless, which offers
/// ext_idle_notifier_v1 (and org_kde_kwin_idle) but not wlroots' window list.
/// Nothing here gives KWin input (its fake-input protocol is kept for the
/// programs it lists), so only the notice that comes without input is checked;
/// the resume at input is checked on sway.
class TestWaylandKwin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland")); }

    void theStagingProtocolIsPreferred()
    {
        const std::unique_ptr<IdleNotifier> notifier = WaylandIdleNotifiers::create();
        QVERIFY(notifier);
        QVERIFY(qobject_cast<ExtIdleNotifier*>(notifier.get()));
    }

    void idledAfterTheTimeoutAndAgainAfterReArming()
    {
        const std::unique_ptr<IdleNotifier> notifier = WaylandIdleNotifiers::create();
        QVERIFY(notifier);
        QSignalSpy idled(notifier.get(), &IdleNotifier::idled);
        QSignalSpy resumed(notifier.get(), &IdleNotifier::resumed);
        notifier->arm(300ms);
        QVERIFY(idled.wait(10'000));
        // A new notice counts from its own creation, so an idle user is told
        // again once it runs out.
        notifier->arm(400ms);
        QVERIFY(idled.wait(10'000));
        QCOMPARE(idled.count(), 2);
        QCOMPARE(resumed.count(), 0);
    }

    void noWindowListSoNothingIsHeldBack() { QVERIFY(!WlrFullscreenProbe::create()); }
};

QTEST_MAIN(TestWaylandKwin)
#include "tst_waylandkwin.moc"
