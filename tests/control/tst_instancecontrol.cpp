/*
 * Tests the control surface over a running scheduler. Each test builds a ControlRig, which wires a
 * SchedulerRig on virtual time, a TimedPause, a BreakCounter over an in-memory log, a hand-set
 * break overlay and a quit counter into one InstanceControl. Time moves only through advance(),
 * which processes queued events after each second, so a QSignalSpy can count every announcement.
 * The tests check the state the control reports, the changed signals it emits, the activities the
 * scheduler records, and the refusal each verb returns when it would have no effect.
 */
#include "SchedulerRig.h"

#include "control/InstanceControl.h"
#include "engine/BreakCounter.h"
#include "engine/BreakLogStore.h"
#include "engine/TimedPause.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

namespace {

using Kind = ControlState::Kind;

/// A break overlay as the tray shows it, set by hand.
struct FakeBreakScreen {
    bool onScreen = false;
    int left = 0;
    int length = 0;
    int skips = 0;
    bool heldBack = false;
    // Seeds the state's total while a break has begun but its overlay has not given a length yet,
    // as in breakNow.
    int planned = 45;

    // The lambdas capture this and read the fields live, so a test changes the overlay by
    // assigning fields and calling refresh(). The skip hook counts and succeeds only while
    // onScreen is set, so refusals can check that a skip never reached the overlay.
    InstanceControl::BreakScreen hooks()
    {
        return { [this] { return onScreen; }, [this] { return left; }, [this] { return length; },
            [this] {
                if (!onScreen)
                    return false;
                ++skips;
                return true;
            },
            [this] { return heldBack; }, [this] { return planned; } };
    }
};

/// A scheduler on virtual time with the control on top, a 60-minute
/// countdown started at 10:00 UTC.
struct ControlRig {
    ControlRig() { rig.countReminders(); }

    void start() { rig.scheduler.startReminder(60); }
    /// Lets the queued announcements go out.
    static void settle() { QCoreApplication::processEvents(); }
    // Steps one second at a time and processes events after each, so each tick's queued work runs
    // before the next.
    void advance(int seconds)
    {
        for (int i = 0; i < seconds; ++i) {
            rig.time.advanceSeconds(1);
            settle();
        }
    }

    SchedulerRig rig;
    TimedPause timedPause { rig.scheduler, rig.time, rig.time };
    MemoryBreakLogStore log;
    BreakCounter breaks { rig.time, rig.time, log };
    FakeBreakScreen screen;
    int quits = 0;
    // Members are built in declaration order, so control comes last: the scheduler, timed pause,
    // counter and screen it takes must already exist.
    InstanceControl control { rig.scheduler, timedPause, breaks, rig.time, screen.hooks(),
        [this] { ++quits; } };
};

// Epoch milliseconds of virtual now plus an offset; for example, ten seconds into the countdown,
// msAt(r, 3590) is the deadline with 3590 s left.
qint64 msAt(const ControlRig& r, qint64 secondsFromNow)
{
    return r.rig.time.now().addSecs(secondsFromNow).toMSecsSinceEpoch();
}

} // namespace

// The running instance as the session bus shows it: announced once per
// change and never for a second that passes, and the verbs with the same
// effects as the tray's controls, refused with a reason where those would
// do nothing.
class TestInstanceControl : public QObject {
    Q_OBJECT

private slots:
    void countingAnnouncesNothing()
    {
        ControlRig r;
        r.start();
        r.settle();
        // The spy is created after settle(), so the announcement of the start itself is not
        // counted.
        QSignalSpy changed(&r.control, &InstanceControl::changed);
        const ControlState running = r.control.state();
        QCOMPARE(running.kind, Kind::Running);
        QCOMPARE(running.deadlineMs, msAt(r, 3600));
        QCOMPARE(running.total, 3600);
        r.advance(30);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(r.control.state(), running);
        // The state keeps a fixed deadline, and what remains is derived from the current time:
        // 3600 - 30 = 3570.
        QCOMPARE(r.control.state().remainingAt(r.control.nowMs()), 3570);
    }

    // Each verb's steps come out as one change: a timed pause is announced
    // with its end, never first as a pause by hand; a resume with its new
    // deadline, never with the stale one.
    void pausesAnnouncedOnce()
    {
        ControlRig r;
        r.start();
        r.advance(10);
        QSignalSpy changed(&r.control, &InstanceControl::changed);

        QVERIFY(r.control.pause(90).accepted());
        r.settle();
        QCOMPARE(changed.count(), 1);
        // The second argument of changed carries the new state.
        QCOMPARE(changed.at(0).at(1).value<ControlState>().kind, Kind::Paused);
        QCOMPARE(r.control.state().resumeAtMs, msAt(r, 90));
        // 3600 - 10 = 3590 stays frozen, and the deadline reads 0 while paused.
        QCOMPARE(r.control.state().remaining, 3590);
        QCOMPARE(r.control.state().deadlineMs, 0);
        QVERIFY(r.rig.lines().contains(QStringLiteral("[TimedPause] 暂停倒计时 90 秒，10:01 自动继续")));

        // The 90 s run out, which ends the timed pause. The new deadline is now + 3590, with no
        // stale value announced first.
        r.advance(90);
        QCOMPARE(changed.count(), 2);
        const ControlState resumed = changed.at(1).at(1).value<ControlState>();
        QCOMPARE(resumed.kind, Kind::Running);
        QCOMPARE(resumed.resumeAtMs, 0);
        QCOMPARE(resumed.deadlineMs, msAt(r, 3590));

        // pause(0) is a pause by hand with no end. The recording shows both pause and resume
        // pairs, the timed one included.
        QVERIFY(r.control.pause(0).accepted());
        QVERIFY(r.control.resume().accepted());
        r.settle();
        QCOMPARE(r.rig.recorded(),
            (QStringList { QStringLiteral("pause"), QStringLiteral("resume"), QStringLiteral("pause"),
                QStringLiteral("resume") }));
    }

    void breakNow()
    {
        ControlRig r;
        r.start();
        r.advance(5);
        QVERIFY(r.control.startBreak().accepted());
        // startBreak finishes the countdown at once, so the reminder fires before any virtual time
        // passes.
        QCOMPARE(r.rig.reminders, 1);
        r.settle();
        // Begun, its overlay still to come: the planned length.
        QCOMPARE(r.control.state().kind, Kind::Break);
        QCOMPARE(r.control.state().total, 45);
        QCOMPARE(r.control.state().deadlineMs, 0);
        // The overlay appears with 45 of 45 s left, and refresh() makes the control reread the
        // hooks.
        r.screen = { true, 45, 45, 0, false, 45 };
        r.control.refresh();
        r.settle();
        QCOMPARE(r.control.state().deadlineMs, msAt(r, 45));
        // The overlay's own second ticks leave the deadline where it is.
        r.advance(3);
        r.screen.left = 42;
        r.control.refresh();
        r.settle();
        // Three seconds later, now + 42 is the same instant as the earlier now + 45.
        QCOMPARE(r.control.state().deadlineMs, msAt(r, 42));
        QVERIFY(r.control.skipBreak().accepted());
        QCOMPARE(r.screen.skips, 1);
        // The countdown's own deadline was dropped: it never fires later.
        r.advance(3600);
        QCOMPARE(r.rig.reminders, 1);
        QVERIFY(!r.rig.lines().contains(schedulerLine(QStringLiteral("定时器触发但已暂停/未运行，忽略"))));
    }

    void heldBackBreakIsAFinishedCountdown()
    {
        ControlRig r;
        r.screen.heldBack = true;
        r.start();
        QVERIFY(r.control.startBreak().accepted());
        r.settle();
        // A break held back reports as a countdown at zero, not as a break.
        QCOMPARE(r.control.state().kind, Kind::Running);
        QCOMPARE(r.control.state().remaining, 0);
        QCOMPARE(r.control.state().deadlineMs, 0);
    }

    // Each of the five holds refuses pause, a 60 s pause and a break. While running, resume and
    // skip are refused, and so is a resume in quiet hours. Only a pause of 86401 s, one over a
    // day, is an invalid argument.
    void refusals_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("verb");
        QTest::addColumn<bool>("invalid");
        const QStringList holds { QStringLiteral("paused"), QStringLiteral("timed"), QStringLiteral("idle"),
            QStringLiteral("quiet"), QStringLiteral("break") };
        for (const QString& hold : holds) {
            for (const QString& verb :
                { QStringLiteral("pause"), QStringLiteral("pause 60"), QStringLiteral("break") })
                QTest::addRow("%s: %s", qPrintable(hold), qPrintable(verb)) << hold << verb << false;
        }
        for (const QString& verb : { QStringLiteral("resume"), QStringLiteral("skip") })
            QTest::addRow("running: %s", qPrintable(verb)) << QStringLiteral("running") << verb << false;
        QTest::newRow("quiet: resume") << QStringLiteral("quiet") << QStringLiteral("resume") << false;
        QTest::newRow("running: pause over a day")
            << QStringLiteral("running") << QStringLiteral("pause 86401") << true;
    }
    void refusals()
    {
        QFETCH(QString, situation);
        QFETCH(QString, verb);
        QFETCH(bool, invalid);
        ControlRig r;
        if (situation == QStringLiteral("quiet"))
            r.rig.scheduler.updateMuteConfig(QStringLiteral("09:00"), QStringLiteral("12:00"));
        r.start();
        r.advance(2);
        if (situation == QStringLiteral("paused"))
            r.rig.scheduler.pause();
        if (situation == QStringLiteral("timed"))
            QVERIFY(r.timedPause.start(std::chrono::minutes(30)));
        if (situation == QStringLiteral("idle")) {
            r.rig.idle.seconds = 600;
            // One more second lets a tick observe the 600 s of idle time.
            r.advance(1);
            QVERIFY(r.rig.scheduler.isIdlePaused());
        }
        if (situation == QStringLiteral("break")) {
            QVERIFY(r.rig.scheduler.finishNow());
            // The overlay shows 50 of 60 s left.
            r.screen = { true, 50, 60, 0, false, 60 };
            r.control.refresh();
        }
        r.settle();
        // Snapshots are taken before the verb: a refusal must leave state, recording, reminders
        // and skips unchanged.
        const ControlState before = r.control.state();
        const QStringList recorded = r.rig.recorded();
        const int reminders = r.rig.reminders;
        QSignalSpy changed(&r.control, &InstanceControl::changed);

        InstanceControl::Outcome outcome;
        if (verb == QStringLiteral("pause"))
            outcome = r.control.pause(0);
        else if (verb.startsWith(QStringLiteral("pause ")))
            outcome = r.control.pause(verb.mid(6).toUInt());
        else if (verb == QStringLiteral("break"))
            outcome = r.control.startBreak();
        else if (verb == QStringLiteral("resume"))
            outcome = r.control.resume();
        else
            outcome = r.control.skipBreak();
        r.settle();

        QCOMPARE(outcome.refusal,
            invalid ? InstanceControl::Refusal::InvalidArgument : InstanceControl::Refusal::NotAllowed);
        QVERIFY(!outcome.message.isEmpty());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(r.control.state(), before);
        QCOMPARE(r.rig.recorded(), recorded);
        QCOMPARE(r.rig.reminders, reminders);
        QCOMPARE(r.screen.skips, 0);
    }

    // A resume ends an idle pause too, as the menu's "继续倒计时" does.
    void resumeEndsAnIdlePause()
    {
        ControlRig r;
        // The threshold is 5 minutes, and the 600 s of idle time exceed 300.
        r.rig.scheduler.updateIdleConfig(true, 5);
        r.start();
        r.rig.idle.seconds = 600;
        r.advance(1);
        r.settle();
        QCOMPARE(r.control.state().kind, Kind::Idle);
        QVERIFY(r.control.resume().accepted());
        r.settle();
        QCOMPARE(r.control.state().kind, Kind::Running);
        QVERIFY(!r.rig.scheduler.isIdlePaused());
    }

    void quitFromTheNextTurn()
    {
        ControlRig r;
        QVERIFY(r.control.quit().accepted());
        // quit() only accepts: the callback runs on a later event-loop turn, and QTRY_COMPARE
        // spins the loop until it does.
        QCOMPARE(r.quits, 0);
        QTRY_COMPARE(r.quits, 1);
    }
};

// This macro gives a QCoreApplication, which the processEvents calls in settle() need.
QTEST_GUILESS_MAIN(TestInstanceControl)
#include "tst_instancecontrol.moc"
