#include "SchedulerRig.h"

#include "engine/FullscreenPostponement.h"
#include "engine/FullscreenProbe.h"

#include <QTest>

namespace {

/// A full-screen window that comes and goes by hand; counts the looks.
class FakeFullscreenProbe final : public FullscreenProbe {
public:
    bool active = true;
    int looks = 0;
    bool isOtherFullscreenActive() override
    {
        ++looks;
        return active;
    }
};

QString postponementLine(const QString& message)
{
    return QStringLiteral("[FullscreenPostponement] ") + message;
}

const QString heldLine = postponementLine(QStringLiteral("检测到全屏窗口，推迟本次弹窗"));
const QString leftLine = postponementLine(QStringLiteral("全屏窗口已退出，继续本次弹窗"));
const QString capLine = postponementLine(QStringLiteral("已推迟 15 分钟，不再等待全屏窗口"));
const QString offLine = postponementLine(QStringLiteral("全屏时推迟休息已关闭，继续本次弹窗"));
const QString cancelLine = postponementLine(QStringLiteral("倒计时已重新开始或停止，取消推迟的弹窗"));

/// A scheduler whose countdown has just finished, as the reminder handler
/// sees it, and a postponement beside it; the releases run are counted.
struct Rig {
    Rig()
    {
        base.scheduler.startReminder(1);
        base.time.advanceSeconds(60);
        base.clearObserved();
    }

    bool postpone()
    {
        return postponement.postpone([this] { ++released; });
    }
    QStringList lines() const { return base.lines(); }

    SchedulerRig base;
    FakeFullscreenProbe probe;
    FullscreenPostponement postponement { base.scheduler, base.time, probe };
    int released = 0;
};

} // namespace

/// A finished countdown's break held back while another program is full
/// screen: looked at every 10 s, let go when the window leaves or after
/// 15 minutes, dropped when a countdown starts or stops meanwhile.
class TestFullscreenPostponement : public QObject {
    Q_OBJECT

private slots:
    void withoutFullscreenWindowNothingIsHeld()
    {
        Rig rig;
        rig.probe.active = false;
        const int timers = rig.base.time.pendingTimers();
        QVERIFY(!rig.postpone());
        QVERIFY(!rig.postponement.isPostponing());
        QCOMPARE(rig.probe.looks, 1);
        QCOMPARE(rig.lines(), QStringList());
        QCOMPARE(rig.base.time.pendingTimers(), timers);
        rig.base.time.advanceSeconds(1000);
        QCOMPARE(rig.released, 0);
        QCOMPARE(rig.probe.looks, 1);
    }

    // The window leaves full screen some time after the deadline; the break
    // comes at the next look.
    void releasedAtTheFirstLookWithoutFullscreen_data()
    {
        QTest::addColumn<int>("leavesAfter");
        QTest::addColumn<int>("releasedAfter");
        QTest::newRow("within the first 10 s") << 3 << 10;
        QTest::newRow("just at a look") << 20 << 30;
        QTest::newRow("between looks") << 25 << 30;
        QTest::newRow("in the last 10 s") << 893 << 900;
    }

    void releasedAtTheFirstLookWithoutFullscreen()
    {
        QFETCH(int, leavesAfter);
        QFETCH(int, releasedAfter);
        Rig rig;
        QVERIFY(rig.postpone());
        QVERIFY(rig.postponement.isPostponing());
        QCOMPARE(rig.lines(), QStringList { heldLine });
        // Nothing of the scheduler changes while the break waits.
        QVERIFY(rig.base.published.entries().isEmpty());

        rig.base.time.advanceSeconds(leavesAfter);
        QCOMPARE(rig.released, 0);
        QCOMPARE(rig.probe.looks, 1 + leavesAfter / 10);
        rig.probe.active = false;
        rig.base.time.advanceSeconds(releasedAfter - leavesAfter - 1);
        QCOMPARE(rig.released, 0);
        rig.base.time.advanceSeconds(1);
        QCOMPARE(rig.released, 1);
        QVERIFY(!rig.postponement.isPostponing());
        QCOMPARE(rig.lines(), QStringList({ heldLine, leftLine }));
        QCOMPARE(rig.probe.looks, 1 + releasedAfter / 10);

        // No more looks, no second release.
        rig.base.time.advanceSeconds(2000);
        QCOMPARE(rig.probe.looks, 1 + releasedAfter / 10);
        QCOMPARE(rig.released, 1);
        QCOMPARE(rig.lines().size(), 2);
    }

    void releasedAfterFifteenMinutesAtTheLatest()
    {
        Rig rig;
        QVERIFY(rig.postpone());
        rig.base.time.advanceSeconds(899);
        QCOMPARE(rig.released, 0);
        QCOMPARE(rig.probe.looks, 1 + 89);
        rig.base.time.advanceSeconds(1);
        QCOMPARE(rig.released, 1);
        QCOMPARE(rig.lines(), QStringList({ heldLine, capLine }));
        rig.base.time.advanceSeconds(2000);
        QCOMPARE(rig.released, 1);
        QCOMPARE(rig.probe.looks, 1 + 90);
        QVERIFY(!rig.postponement.isPostponing());
    }

    // The user starts a countdown from the dashboard, or something stops the
    // scheduler: the held break belongs to a countdown that is over.
    void droppedWhenACountdownStartsOrStops_data()
    {
        QTest::addColumn<bool>("start");
        QTest::newRow("a countdown starts") << true;
        QTest::newRow("the scheduler stops") << false;
    }

    void droppedWhenACountdownStartsOrStops()
    {
        QFETCH(bool, start);
        Rig rig;
        QVERIFY(rig.postpone());
        rig.base.time.advanceSeconds(30);
        if (start)
            rig.base.scheduler.startReminder(60);
        else
            rig.base.scheduler.stopReminder();
        QVERIFY(!rig.postponement.isPostponing());
        QCOMPARE(rig.lines().mid(0, 2), QStringList({ heldLine, cancelLine }));
        const int looks = rig.probe.looks;
        rig.probe.active = false;
        rig.base.time.advanceSeconds(1800);
        QCOMPARE(rig.released, 0);
        QCOMPARE(rig.probe.looks, looks);
        QCOMPARE(rig.lines().count(cancelLine), 1);

        // A later countdown is held back afresh.
        rig.base.scheduler.startReminder(1);
        rig.base.time.advanceSeconds(60);
        rig.probe.active = true;
        QVERIFY(rig.postpone());
        rig.probe.active = false;
        rig.base.time.advanceSeconds(10);
        QCOMPARE(rig.released, 1);
    }

    // What a release does to the scheduler (start a countdown, freeze it for
    // the quiet hours) is its own business, not a cancellation.
    void aReleaseThatStartsACountdownIsNoCancellation()
    {
        Rig rig;
        QVERIFY(rig.postponement.postpone([&rig] { rig.base.scheduler.startReminder(5); }));
        rig.probe.active = false;
        rig.base.time.advanceSeconds(10);
        QCOMPARE(rig.lines(),
            QStringList({ heldLine, leftLine, schedulerLine(QStringLiteral("启动定时器: 5 分钟后触发")),
                schedulerLine(QStringLiteral("onReminderTriggered 是否已设置: false")) }));
        QVERIFY(rig.base.scheduler.isTimerActive());
    }

    void releaseNowLetsAHeldBreakGo()
    {
        Rig rig;
        rig.postponement.releaseNow(); // nothing held
        QCOMPARE(rig.released, 0);
        QVERIFY(rig.postpone());
        rig.base.time.advanceSeconds(40);
        rig.postponement.releaseNow();
        QCOMPARE(rig.released, 1);
        QCOMPARE(rig.lines(), QStringList({ heldLine, offLine }));
        const int looks = rig.probe.looks;
        rig.base.time.advanceSeconds(1000);
        QCOMPARE(rig.probe.looks, looks);
        QCOMPARE(rig.released, 1);
    }
};

QTEST_GUILESS_MAIN(TestFullscreenPostponement)
#include "tst_fullscreenpostponement.moc"
