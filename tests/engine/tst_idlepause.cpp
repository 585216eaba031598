/*
 * Checks the scheduler's idle pause through a SchedulerRig. In the rig, rig.idle supplies the
 * seconds since the last input and counts how often they are read, and the manual clock drives the
 * one-second tick and the deadline's single-shot timer. Each test sets up a countdown, sets an
 * idle reading and advances the clock. It then compares the published properties, the scheduler's
 * log lines, the recorded activities and the pending timers. Most tests call clearObserved just
 * before the step under test, so only that step's output is compared.
 */
#include "SchedulerRig.h"

#include <QTest>

#include <cmath>
#include <limits>

namespace {

// The log line a tick writes when it ends an idle pause, whether the pause began on a tick or when
// the deadline fired.
const QString resumedLine = schedulerLine(QStringLiteral("检测到用户恢复操作，继续倒计时"));

// Formats elapsed over total with QString::number's default format, as the scheduler publishes
// progress; 100 of 1800 seconds gives 0.0555556.
QString progressEntry(int elapsed, int total)
{
    return QStringLiteral("progress=") + QString::number(static_cast<double>(elapsed) / total);
}

/// Runs a 30-minute countdown for `secondsBefore` seconds with the user
/// present, then lets one tick see `idleSeconds`; the default threshold is
/// five minutes.
void runThenGoIdle(SchedulerRig& rig, int secondsBefore, double idleSeconds)
{
    // A 30-minute countdown is 1800 s. With secondsBefore = 99, the final one-second step is the
    // 100th tick, which leaves 1700 s if that tick still counts.
    rig.scheduler.startReminder(30);
    rig.time.advanceSeconds(secondsBefore);
    // Cleared before the idle reading changes, so callers compare only what the idle-seeing tick
    // produced.
    rig.clearObserved();
    rig.idle.seconds = idleSeconds;
    rig.time.advanceSeconds(1);
}

} // namespace

/// The idle pause: the countdown holds while nobody uses the computer and
/// goes on at the first input.
class TestIdlePause : public QObject {
    Q_OBJECT

private slots:
    void thresholdIsReachedAtExactlyFiveMinutes_data()
    {
        QTest::addColumn<double>("idleSeconds");
        QTest::addColumn<QString>("printedSeconds");

        // Just below 300 s, the tick counts normally and nothing about idling is published, logged
        // or recorded.
        QTest::newRow("299.9 s") << 299.9 << QString();
        QTest::newRow("300.0 s") << 300.0 << "300";
        // The logged seconds are cut to a whole number, not rounded.
        QTest::newRow("300.7 s, truncated") << 300.7 << "300";
        QTest::newRow("an hour") << 3600.0 << "3600";
    }
    void thresholdIsReachedAtExactlyFiveMinutes()
    {
        QFETCH(double, idleSeconds);
        QFETCH(QString, printedSeconds);
        SchedulerRig rig;
        runThenGoIdle(rig, 99, idleSeconds);

        // The tick that starts the idle pause is still counted.
        QCOMPARE(rig.scheduler.remainingSeconds(), 1700);
        if (printedSeconds.isEmpty()) {
            QCOMPARE(
                rig.published.entries(), QStringList({ progressEntry(100, 1800), "remainingSeconds=1700" }));
            QVERIFY(rig.lines().isEmpty());
            QVERIFY(rig.activities.events().isEmpty());
            // Without a pause, the deadline stays pending 1700 s ahead.
            QCOMPARE(rig.time.pendingSingleShotDelays(), std::vector<qint64> { 1700'000 });
            return;
        }
        // Entering the pause publishes both flags and clears the next reminder date, yet still
        // publishes the counted tick's progress.
        QCOMPARE(rig.published.entries(),
            QStringList({ "isIdlePaused=true", "isPaused=true", "nextReminderDate=none",
                progressEntry(100, 1800), "remainingSeconds=1700" }));
        QCOMPARE(rig.lines(),
            QStringList {
                schedulerLine(QStringLiteral("系统闲置 %1 秒 ≥ 5 分钟，暂停倒计时").arg(printedSeconds)) });
        QCOMPARE(rig.recorded(), QStringList { "idle_pause" });
        // During an idle pause the deadline single-shot is gone; only the repeating tick remains.
        QVERIFY(rig.time.pendingSingleShotDelays().empty());
        QCOMPARE(rig.time.pendingTimers(), 1); // the tick watches for the user's return
    }

    void userReturnResumesWithTheSecondsShown()
    {
        SchedulerRig rig;
        rig.countReminders();
        runThenGoIdle(rig, 99, 300.0);
        QVERIFY(rig.scheduler.isIdlePaused());

        rig.clearObserved();
        rig.idle.seconds = 900.0;
        // Ten minutes with a reading above the threshold: the paused ticks count nothing and
        // publish nothing.
        rig.time.advanceSeconds(600);
        QCOMPARE(rig.scheduler.remainingSeconds(), 1700); // nothing counted while away
        QVERIFY(rig.published.entries().isEmpty());
        QVERIFY(rig.lines().isEmpty());

        // Any reading under the threshold ends the pause; 0.4 s stands for fresh input.
        rig.idle.seconds = 0.4;
        rig.time.advanceSeconds(1);
        QCOMPARE(rig.lines(), QStringList { resumedLine });
        QCOMPARE(rig.published.entries(),
            QStringList(
                { "isIdlePaused=false", "isPaused=false", "nextReminderDate=" + rig.inSeconds(1700) }));
        QCOMPARE(rig.recorded(), QStringList { "idle_resume" });
        // Resuming re-arms the deadline for the full 1700 s still shown.
        QCOMPARE(rig.time.pendingSingleShotDelays(), std::vector<qint64> { 1700'000 });

        rig.time.advanceSeconds(1);
        QCOMPARE(rig.scheduler.remainingSeconds(), 1699);
        // One second plus 1699 more after the resume, the deadline delivers exactly one reminder.
        rig.time.advanceSeconds(1699);
        QCOMPARE(rig.reminders, 1);
    }

    void deadlineWhileIdleWaitsForTheFirstInput()
    {
        SchedulerRig rig;
        rig.countReminders();
        rig.scheduler.startReminder(30);
        rig.time.advanceSeconds(1799);
        rig.clearObserved();

        rig.idle.seconds = 400.0; // read when the deadline fires, before the next tick
        rig.time.advanceSeconds(1);
        // The deadline found 400 s of idling, so the reminder is held and the pause entered
        // instead. The tick stays active to watch for input.
        QCOMPARE(rig.reminders, 0);
        QCOMPARE(rig.lines(),
            QStringList { schedulerLine(QStringLiteral("定时器触发但系统处于闲置状态，进入闲置暂停")) });
        QCOMPARE(rig.published.entries(),
            QStringList({ "isIdlePaused=true", "isPaused=true", "nextReminderDate=none" }));
        QCOMPARE(rig.recorded(), QStringList { "idle_pause" });
        QVERIFY(rig.scheduler.isTimerActive());

        // Half an hour more at 400 s idle delivers nothing while the pause lasts.
        rig.time.advanceSeconds(1800);
        QCOMPARE(rig.reminders, 0);

        // The first input: the tick that sees it resumes, with the one second
        // still shown, and the reminder follows a second later.
        rig.clearObserved();
        rig.idle.seconds = 0.0;
        rig.time.advanceSeconds(1);
        QCOMPARE(rig.lines(), QStringList { resumedLine });
        QCOMPARE(rig.recorded(), QStringList { "idle_resume" });
        // The deadline is re-armed for the single second left, 1000 ms.
        QCOMPARE(rig.time.pendingSingleShotDelays(), std::vector<qint64> { 1000 });
        rig.time.advanceSeconds(1);
        QCOMPARE(rig.reminders, 1);
        // Once the reminder is delivered, the countdown is finished and its tick stops.
        QVERIFY(!rig.scheduler.isTimerActive());
    }

    // The dashboard's button resumes out of an idle pause by clearing the
    // flag through the property and then resuming like a pause by hand.
    void dashboardResumesOutOfAnIdlePause()
    {
        SchedulerRig rig;
        runThenGoIdle(rig, 99, 400.0);
        rig.clearObserved();

        // QObject::setProperty returns true only for a declared property that accepted the write,
        // so this also checks that isIdlePaused is writable.
        QVERIFY(rig.scheduler.setProperty("isIdlePaused", false));
        rig.scheduler.resume();
        QCOMPARE(rig.published.entries(),
            QStringList(
                { "isIdlePaused=false", "isPaused=false", "nextReminderDate=" + rig.inSeconds(1700) }));
        // A resume by the button records a plain resume, not idle_resume, and logs nothing.
        QCOMPARE(rig.recorded(), QStringList { "resume" });
        QVERIFY(rig.lines().isEmpty());
        QCOMPARE(rig.time.pendingSingleShotDelays(), std::vector<qint64> { 1700'000 });
        // Both the repeating tick and the re-armed deadline are pending.
        QCOMPARE(rig.time.pendingTimers(), 2);

        // resume() alone leaves the flag to its caller.
        SchedulerRig other;
        runThenGoIdle(other, 99, 400.0);
        // Without the flag cleared first, resume unpauses but leaves isIdlePaused true.
        other.scheduler.resume();
        QVERIFY(!other.scheduler.isPaused());
        QVERIFY(other.scheduler.isIdlePaused());
    }

    void pauseByHandNeverBecomesAnIdlePause()
    {
        SchedulerRig rig;
        rig.scheduler.startReminder(30);
        rig.time.advanceSeconds(10);
        // Paused by hand after 10 counted seconds, so 1790 s remain throughout.
        rig.scheduler.pause();
        rig.idle.seconds = 600.0;
        rig.time.advanceSeconds(600);
        rig.idle.seconds = 0.0;
        rig.time.advanceSeconds(10);
        // Ten idle minutes and then fresh input neither start nor end an idle pause while paused
        // by hand.
        QVERIFY(rig.scheduler.isPaused());
        QVERIFY(!rig.scheduler.isIdlePaused());
        QCOMPARE(rig.recorded(), QStringList { "pause" });

        // Frozen by quiet hours as well, the tick runs again: still no idle
        // pause and no automatic resume.
        rig.scheduler.updateMuteConfig(QStringLiteral("09:00"), QStringLiteral("12:00"));
        // Confirms the rig's wall time lies inside this window, so the mute really applies.
        QVERIFY(rig.scheduler.isMuted());
        rig.idle.seconds = 600.0;
        rig.time.advanceSeconds(10);
        rig.idle.seconds = 0.0;
        rig.time.advanceSeconds(10);
        QVERIFY(rig.scheduler.isPaused());
        QVERIFY(!rig.scheduler.isIdlePaused());
        QCOMPARE(rig.recorded(), QStringList { "pause" });
        // Still 1790 s: neither the hand pause nor the mute counted a second.
        QCOMPARE(rig.scheduler.remainingSeconds(), 1790);
    }

    void switchingIdlePauseOffDuringOneResumes()
    {
        SchedulerRig rig;
        runThenGoIdle(rig, 99, 1000.0);
        rig.clearObserved();

        // Switching off during an idle pause resumes at once, logs the switch-off line and records
        // a plain resume.
        rig.scheduler.updateIdleConfig(false, 5);
        QCOMPARE(
            rig.lines(), QStringList { schedulerLine(QStringLiteral("闲置暂停功能已关闭，恢复倒计时")) });
        QCOMPARE(rig.published.entries(),
            QStringList(
                { "isIdlePaused=false", "isPaused=false", "nextReminderDate=" + rig.inSeconds(1700) }));
        QCOMPARE(rig.recorded(), QStringList { "resume" });
        QCOMPARE(rig.time.pendingSingleShotDelays(), std::vector<qint64> { 1700'000 });
        QVERIFY(!rig.scheduler.idlePauseEnabled());

        // Switched off, the idle time is no longer read: the countdown runs on.
        const int reads = rig.idle.reads;
        rig.time.advanceSeconds(100);
        // All 100 ticks count, whatever the reading: 1700 − 100 = 1600.
        QCOMPARE(rig.scheduler.remainingSeconds(), 1600);
        QCOMPARE(rig.idle.reads, reads);
        QCOMPARE(rig.recorded(), QStringList { "resume" });
    }

    void switchingIdlePauseOffOtherwiseDoesNothing_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("stopped") << "stopped";
        QTest::newRow("running") << "running";
        QTest::newRow("paused by hand") << "paused";
        QTest::newRow("already off") << "off";
    }
    void switchingIdlePauseOffOtherwiseDoesNothing()
    {
        QFETCH(QString, state);
        SchedulerRig rig;
        if (state != "stopped")
            rig.scheduler.startReminder(30);
        if (state == "paused")
            rig.scheduler.pause();
        if (state == "off")
            rig.scheduler.updateIdleConfig(false, 5);
        // Captured after setup, so each row checks that switching off changes nothing but the
        // stored minutes.
        const bool paused = rig.scheduler.isPaused();
        const auto pending = rig.time.pendingSingleShotDelays();
        rig.clearObserved();

        rig.scheduler.updateIdleConfig(false, 7);
        QVERIFY(rig.published.entries().isEmpty());
        QVERIFY(rig.lines().isEmpty());
        QVERIFY(rig.activities.events().isEmpty());
        QCOMPARE(rig.scheduler.isPaused(), paused);
        QCOMPARE(rig.time.pendingSingleShotDelays(), pending);
        // The new minutes are stored even when switching off has no other effect.
        QCOMPARE(rig.scheduler.idlePauseMinutes(), 7);
    }

    void thresholdBelowOneMinuteNeverIdles()
    {
        SchedulerRig rig;
        // A negative threshold is stored as 0, and the feature stays enabled.
        rig.scheduler.updateIdleConfig(true, -3);
        QCOMPARE(rig.scheduler.idlePauseMinutes(), 0);
        QVERIFY(rig.scheduler.idlePauseEnabled());

        rig.scheduler.startReminder(30);
        // Even 1e9 idle seconds never reach a zero threshold: all 100 ticks count, 1800 − 100 =
        // 1700, and no activity is recorded.
        rig.idle.seconds = 1e9;
        rig.time.advanceSeconds(100);
        QVERIFY(!rig.scheduler.isPaused());
        QCOMPARE(rig.scheduler.remainingSeconds(), 1700);
        QVERIFY(rig.activities.events().isEmpty());
    }

    void thresholdLoweredToZeroEndsAnIdlePauseAtTheNextTick()
    {
        SchedulerRig rig;
        runThenGoIdle(rig, 99, 1e9);
        QVERIFY(rig.scheduler.isIdlePaused());
        rig.clearObserved();

        // Lowering the threshold does not itself resume.
        rig.scheduler.updateIdleConfig(true, 0);
        QVERIFY(rig.lines().isEmpty()); // only the next tick acts
        rig.time.advanceSeconds(1);
        QCOMPARE(rig.lines(), QStringList { resumedLine });
        QCOMPARE(rig.recorded(), QStringList { "idle_resume" });
        QVERIFY(!rig.scheduler.isPaused());
    }

    void unreadableIdleTimeCountsAsPresent_data()
    {
        QTest::addColumn<double>("reading");
        // None of these readings is a usable idle time; the tick treats each one like fresh input
        // and resumes.
        QTest::newRow("not a number") << std::nan("");
        QTest::newRow("negative") << -5.0;
        QTest::newRow("negative infinity") << -std::numeric_limits<double>::infinity();
    }
    void unreadableIdleTimeCountsAsPresent()
    {
        QFETCH(double, reading);
        SchedulerRig rig;
        runThenGoIdle(rig, 99, 400.0);
        QVERIFY(rig.scheduler.isIdlePaused());
        rig.clearObserved();

        rig.idle.seconds = reading;
        rig.time.advanceSeconds(1);
        QCOMPARE(rig.lines(), QStringList { resumedLine });
        // Ten counted ticks after the resume: 1700 − 10 = 1690.
        rig.time.advanceSeconds(10);
        QCOMPARE(rig.scheduler.remainingSeconds(), 1690);
    }

    // The idle time is read once per counted tick, once per tick of an idle
    // pause and once when the deadline fires; never while paused by hand,
    // frozen, stopped or finished.
    void idleTimeIsReadOnlyWhenItMatters()
    {
        SchedulerRig rig;
        rig.scheduler.startReminder(1);
        rig.time.advanceSeconds(59);
        // One read per counted tick: 59 ticks in 59 s of a one-minute countdown.
        QCOMPARE(rig.idle.reads, 59);
        rig.time.advanceSeconds(1); // the deadline; the tick at the same moment finds it finished
        QCOMPARE(rig.idle.reads, 60);
        rig.time.advanceSeconds(30);
        // A finished countdown reads nothing more.
        QCOMPARE(rig.idle.reads, 60);

        rig.scheduler.startReminder(30);
        // Paused by hand right after starting, so no reads follow.
        rig.scheduler.pause();
        rig.time.advanceSeconds(30);
        QCOMPARE(rig.idle.reads, 60);

        rig.scheduler.resume();
        // Resumed but muted: the frozen countdown's ticks read nothing.
        rig.scheduler.updateMuteConfig(QStringLiteral("09:00"), QStringLiteral("12:00"));
        QVERIFY(rig.scheduler.isMuted());
        rig.time.advanceSeconds(30);
        QCOMPARE(rig.idle.reads, 60);

        // With the mute cleared, the next tick reads 400 s and enters the pause (read 61). Five
        // paused ticks then add one read each, giving 66.
        rig.scheduler.updateMuteConfig(std::nullopt, std::nullopt);
        rig.idle.seconds = 400.0;
        rig.time.advanceSeconds(1); // starts the idle pause
        rig.time.advanceSeconds(5);
        QCOMPARE(rig.idle.reads, 66);

        // Stopped, the scheduler reads the idle time no more.
        rig.scheduler.stopReminder();
        rig.time.advanceSeconds(30);
        QCOMPARE(rig.idle.reads, 66);
    }
};

QTEST_GUILESS_MAIN(TestIdlePause)
#include "tst_idlepause.moc"
