/*
 * Checks the scheduler's quiet hours on a rig with virtual time. When a window set by
 * updateMuteConfig covers the wall clock, a running countdown freezes at its remaining seconds:
 * the mute flag and freeze entries are published, the pending deadline is dropped, and the
 * repeating tick keeps running so it can notice the window's end. At the end time the thaw line is
 * logged, a deadline for the frozen seconds is scheduled, and that same tick counts one second.
 * Tests cover a countdown started inside the window, manual and idle pauses meeting it, a reminder
 * held back by suppressIfMuted, loosely written window texts, and reading the window in the
 * clock's time zone. Most tests jump the wall clock with setWallTime instead of ticking through
 * the whole night.
 */
#include "SchedulerRig.h"

#include <QScopeGuard>
#include <QTest>

#include <ctime>

using namespace std::chrono_literals;

namespace {

// Console line expected when the window ends and the frozen countdown goes on.
const QString thawLine = schedulerLine(QStringLiteral("免打扰结束，从冻结处继续倒计时"));
// Console line expected when a deadline fires and the reminder handler is about to be called.
const QString firingLine = schedulerLine(QStringLiteral("⏰ 定时器触发！准备调用 onReminderTriggered"));

// Console line logged on freezing; it carries the seconds left at that moment.
QString freezeLine(int seconds)
{
    return schedulerLine(QStringLiteral("进入免打扰，倒计时冻结于 %1 秒").arg(seconds));
}

/// "HH:mm" for a minute of the day, wrapping around midnight.
QString minuteText(int minute)
{
    // The double modulo wraps negative and overlong minutes into one day. For example, -1 gives
    // (-1 + 1440) % 1440 = 1439, which is "23:59", and 1445 gives 5, which is "00:05".
    minute = (minute % 1440 + 1440) % 1440;
    return QStringLiteral("%1:%2")
        .arg(minute / 60, 2, 10, QLatin1Char('0'))
        .arg(minute % 60, 2, 10, QLatin1Char('0'));
}

/// A wall-clock moment in UTC on the test's first day (or the next).
QDateTime at(int hour, int minute, int second = 0, int ms = 0, int day = 5)
{
    // The moment is in UTC, so the window's "HH:mm" texts match these hours with no offset. Day 5
    // is the first day and day 6 is the morning after a window that crosses midnight.
    return QDateTime(QDate(2026, 1, day), QTime(hour, minute, second, ms), QTimeZone::utc());
}

// Published when a running countdown freezes: the mute flag, the still-active timer and a cleared
// deadline.
const QStringList freezeEntries = { "isMuted=true", "isTimerActive=true", "nextReminderDate=none" };

} // namespace

/// The quiet hours: a daily window during which the countdown is frozen and
/// no reminder is shown.
class TestQuietHours : public QObject {
    Q_OBJECT

private slots:
    // 23:00 lies inside 22:00–07:00, so a countdown started now should freeze before counting any
    // second.
    void startedInsideTheWindowWaitsAtFullLength()
    {
        SchedulerRig rig(at(23, 0));
        rig.countReminders();
        // With no countdown running, the window only flips isMuted: nothing is logged and no timer
        // starts.
        rig.scheduler.updateMuteConfig(QStringLiteral("22:00"), QStringLiteral("07:00"));
        // A stopped countdown only gets the flag.
        QCOMPARE(rig.published.entries(), QStringList { "isMuted=true" });
        QVERIFY(rig.lines().isEmpty());
        QVERIFY(!rig.scheduler.isTimerActive());
        rig.clearObserved();

        rig.scheduler.startReminder(30);
        // The first seven entries are the reset that startReminder publishes before every fresh
        // cycle, so they are skipped.
        QCOMPARE(rig.published.entries().mid(7),
            QStringList({ "remainingSeconds=1800", "progress=0", "isPaused=false", "isIdlePaused=false",
                "isTimerActive=true", "isMuted=true" })
                + freezeEntries);
        QCOMPARE(rig.lines(),
            QStringList({ schedulerLine(QStringLiteral("启动定时器: 30 分钟后触发")),
                schedulerLine(QStringLiteral("onReminderTriggered 是否已设置: true")), freezeLine(1800) }));
        // While frozen no deadline is pending, so only the repeating tick remains.
        QVERIFY(rig.time.pendingSingleShotDelays().empty());
        QCOMPARE(rig.time.pendingTimers(), 1); // the tick, to notice the window's end

        rig.clearObserved();
        // An hour of ticks inside the window neither counts down nor publishes anything.
        rig.time.advanceSeconds(3600);
        QCOMPARE(rig.scheduler.remainingSeconds(), 1800);
        QVERIFY(rig.published.entries().isEmpty());
        QVERIFY(rig.lines().isEmpty());

        // Jump to 06:59:59 on the next day so that one more second reaches 07:00:00, the window's
        // end.
        rig.time.setWallTime(at(6, 59, 59, 0, 6));
        rig.time.advanceSeconds(1);
        QCOMPARE(rig.lines(), QStringList { thawLine });
        // The deadline takes the full length; the same tick then counts its second.
        QCOMPARE(rig.published.entries(),
            QStringList({ "isMuted=false", "isMuted=false", "nextReminderDate=" + rig.inSeconds(1800),
                "progress=" + QString::number(1.0 / 1800), "remainingSeconds=1799" }));
        // The deadline uses the frozen 1800 s, even though the thawing tick already shows 1799.
        QCOMPARE(rig.time.pendingSingleShotDelays(), std::vector<qint64> { 1800'000 });
        rig.time.advanceSeconds(1799);
        QCOMPARE(rig.reminders, 0);
        // The reminder comes exactly 1800 s after the thaw, not 1799.
        rig.time.advanceSeconds(1);
        QCOMPARE(rig.reminders, 1);
    }

    // Starting at 21:49:59 leaves 1200 s after 600 ticks, at 21:59:59. The next tick lands on
    // 22:00:00.
    void frozenCountdownGoesOnFromWhereItStopped()
    {
        SchedulerRig rig(at(21, 49, 59));
        rig.countReminders();
        rig.scheduler.updateMuteConfig(QStringLiteral("22:00"), QStringLiteral("07:00"));
        rig.scheduler.startReminder(30);
        rig.time.advanceSeconds(600);
        QCOMPARE(rig.scheduler.remainingSeconds(), 1200);
        rig.clearObserved();

        rig.time.advanceSeconds(1); // 22:00:00
        // Entering the window mid-count freezes the countdown and drops its deadline; the seconds
        // already counted stay counted.
        QCOMPARE(rig.published.entries(), QStringList { "isMuted=true" } + freezeEntries);
        QCOMPARE(rig.lines(), QStringList { freezeLine(1200) });
        QVERIFY(rig.time.pendingSingleShotDelays().empty());
        QCOMPARE(rig.scheduler.remainingSeconds(), 1200);

        // No pause inside the window.
        rig.clearObserved();
        // Pause is refused inside the window: the flag stays false and no activity is recorded.
        rig.scheduler.pause();
        QVERIFY(!rig.scheduler.isPaused());
        QVERIFY(rig.activities.events().isEmpty());

        rig.time.advanceSeconds(2 * 3600);
        QCOMPARE(rig.scheduler.remainingSeconds(), 1200);
        // Progress stays at 600 of 1800 seconds for the whole frozen span.
        QCOMPARE(rig.scheduler.progress(), 600.0 / 1800);
        QVERIFY(rig.published.entries().isEmpty());

        rig.time.setWallTime(at(6, 59, 59, 0, 6));
        rig.time.advanceSeconds(1); // 07:00:00
        QCOMPARE(rig.lines(), QStringList { thawLine });
        // The deadline is scheduled from the frozen 1200 s, while the thawing tick shows 1199.
        QCOMPARE(rig.time.pendingSingleShotDelays(), std::vector<qint64> { 1200'000 });
        QCOMPARE(rig.scheduler.remainingSeconds(), 1199); // the thawing tick counts
        rig.time.advanceSeconds(1199);
        QCOMPARE(rig.reminders, 0);
        rig.time.advanceSeconds(1);
        QCOMPARE(rig.reminders, 1);
    }

    // Shortening a frozen countdown updates the count but schedules no deadline until the window
    // ends.
    void shorteningWhileFrozenWaitsForTheWindowEnd()
    {
        SchedulerRig rig(at(23, 0));
        rig.scheduler.updateMuteConfig(QStringLiteral("22:00"), QStringLiteral("07:00"));
        rig.scheduler.startReminder(60);
        rig.clearObserved();

        // 10 minutes is below both the 60-minute interval and the hour left, so it applies: the
        // count becomes 600 s and progress restarts at 0, yet nextReminderDate stays none.
        QVERIFY(rig.scheduler.applyIntervalIfSmaller(10));
        QCOMPARE(rig.published.entries(),
            QStringList({ "remainingSeconds=600", "progress=0", "nextReminderDate=none" }));
        QVERIFY(rig.time.pendingSingleShotDelays().empty());

        rig.time.setWallTime(at(6, 59, 59, 0, 6));
        rig.time.advanceSeconds(1);
        // At the thaw, the shortened 600 s becomes the deadline.
        QCOMPARE(rig.time.pendingSingleShotDelays(), std::vector<qint64> { 600'000 });
    }

    void deadlineJustInsideTheWindowIsHeldUntilItEnds()
    {
        // Half a second out of phase with the minute, the deadline fires at
        // 22:00:00.5, before any tick has seen the window begin.
        SchedulerRig rig(at(21, 30, 0, 500));
        // Traced: 21:30:00.5 plus 30 minutes puts the deadline at 22:00:00.5, already inside the
        // window.
        rig.countReminders();
        rig.scheduler.updateMuteConfig(QStringLiteral("22:00"), QStringLiteral("07:00"));
        rig.scheduler.startReminder(30);
        rig.time.advanceSeconds(1799);
        QVERIFY(!rig.scheduler.isMuted());
        rig.clearObserved();

        // The deadline that falls inside the window freezes the countdown at 1 s instead of
        // showing a reminder, and no deadline is left pending.
        rig.time.advanceSeconds(1);
        QCOMPARE(rig.reminders, 0);
        QCOMPARE(rig.published.entries(), freezeEntries);
        QCOMPARE(rig.lines(), QStringList { freezeLine(1) });
        QVERIFY(rig.scheduler.isTimerActive());
        QCOMPARE(rig.scheduler.remainingSeconds(), 1);
        QVERIFY(rig.time.pendingSingleShotDelays().empty());

        rig.time.advanceSeconds(3600);
        QCOMPARE(rig.reminders, 0);
        // The half second keeps the ticks in their phase, so the next tick at 07:00:00.5 is the
        // first one after the window ends.
        rig.time.setWallTime(at(6, 59, 59, 500, 6));
        rig.time.advanceSeconds(1);
        QCOMPARE(rig.lines().last(), thawLine);
        QCOMPARE(rig.reminders, 0);
        // The one frozen second runs out one second after the thaw, and only then does the
        // reminder come.
        rig.time.advanceSeconds(1); // one second later
        QCOMPARE(rig.reminders, 1);
        QCOMPARE(rig.lines().last(), schedulerLine(QStringLiteral("onReminderTriggered 调用完成")));
    }

    // The reminder handler asks again just before showing the overlay; a
    // reminder it holds back comes when the window ends.
    void suppressedReminderComesWhenTheWindowEnds()
    {
        // The window 12:00–13:00 starts two hours after 10:00, so the one-minute countdown runs
        // normally.
        SchedulerRig rig(at(10, 0));
        rig.scheduler.updateMuteConfig(QStringLiteral("12:00"), QStringLiteral("13:00"));
        rig.scheduler.startReminder(1);
        rig.clearObserved();
        // Outside the window, suppressIfMuted reports false and neither publishes nor logs
        // anything.
        QVERIFY(!rig.scheduler.suppressIfMuted());
        QVERIFY(rig.published.entries().isEmpty());
        QVERIFY(rig.lines().isEmpty());

        int suppressed = 0;
        // On its first call the handler moves the clock into the window before it asks
        // suppressIfMuted. The check then sees the window and holds the reminder back.
        rig.scheduler.setOnReminderTriggered([&] {
            if (++rig.reminders == 1)
                rig.time.setWallTime(at(12, 0)); // the window begins meanwhile
            if (rig.scheduler.suppressIfMuted())
                ++suppressed;
        });
        rig.time.advanceSeconds(60);
        QCOMPARE(rig.reminders, 1);
        QCOMPARE(suppressed, 1);
        // A held-back reminder brings the countdown back as active and frozen at 0 s, so the
        // window's end can deliver it.
        QVERIFY(rig.scheduler.isTimerActive()); // revived, frozen at 0
        QVERIFY(rig.scheduler.isMuted());
        QCOMPARE(rig.scheduler.remainingSeconds(), 0);
        QVERIFY(rig.lines().contains(freezeLine(0)));

        rig.time.advanceSeconds(600);
        QCOMPARE(rig.reminders, 1);
        // At 13:00:00 the thaw has 0 s to schedule, so the second reminder comes within that same
        // second.
        rig.time.setWallTime(at(12, 59, 59));
        rig.time.advanceSeconds(1);
        QCOMPARE(rig.reminders, 2); // at once: no seconds were left
    }

    void pauseByHandMeetingTheWindowStaysPaused()
    {
        // Pausing at 100 s leaves 1700 s frozen by hand before any window exists.
        SchedulerRig rig(at(10, 0));
        rig.scheduler.startReminder(30);
        rig.time.advanceSeconds(100);
        rig.scheduler.pause();
        rig.clearObserved();

        // The window 09:00–12:00 already covers 10:01:40, so setting it freezes the countdown at
        // once even though it is paused.
        rig.scheduler.updateMuteConfig(QStringLiteral("09:00"), QStringLiteral("12:00"));
        QCOMPARE(rig.published.entries(), QStringList { "isMuted=true" } + freezeEntries);
        QCOMPARE(rig.lines(), QStringList { freezeLine(1700) });
        QVERIFY(rig.scheduler.isPaused());
        // The pause stopped every timer, so freezing restarts the tick that will notice 12:00.
        QCOMPARE(rig.time.pendingTimers(), 1); // the freeze restarts the tick

        rig.time.setWallTime(at(11, 59, 50));
        rig.time.advanceSeconds(10); // 12:00:00
        QVERIFY(!rig.scheduler.isMuted());
        QCOMPARE(rig.lines().last(), thawLine);
        QVERIFY(rig.scheduler.isPaused());
        // The thaw does not undo a manual pause: no deadline is set and the count stays at 1700
        // until resume.
        QVERIFY(rig.time.pendingSingleShotDelays().empty());
        QCOMPARE(rig.scheduler.remainingSeconds(), 1700);

        rig.scheduler.resume();
        // Only resume schedules the deadline, using the 1700 s still held.
        QCOMPARE(rig.time.pendingSingleShotDelays(), std::vector<qint64> { 1700'000 });
        QCOMPARE(rig.recorded(), QStringList { "resume" });
    }

    void resumeInsideTheWindowFreezes()
    {
        SchedulerRig rig(at(10, 0));
        rig.scheduler.updateMuteConfig(QStringLiteral("11:00"), QStringLiteral("12:00"));
        rig.scheduler.startReminder(30);
        rig.time.advanceSeconds(100);
        rig.scheduler.pause();
        // Pausing stops the tick, so nothing notices the jump into the window until another call
        // checks the time.
        rig.time.setWallTime(at(11, 30)); // a pause by hand has no tick to notice
        QVERIFY(!rig.scheduler.isMuted());
        rig.clearObserved();

        rig.scheduler.resume();
        // Resume clears the pause, finds itself inside the window and freezes. Its own deadline
        // update then publishes nextReminderDate=none once more.
        QCOMPARE(rig.published.entries(),
            QStringList({ "isPaused=false", "isMuted=true" }) + freezeEntries
                + QStringList { "nextReminderDate=none" });
        QCOMPARE(rig.recorded(), QStringList { "resume" });
        QCOMPARE(rig.lines(), QStringList { freezeLine(1700) });
        QVERIFY(rig.time.pendingSingleShotDelays().empty());
        QCOMPARE(rig.time.pendingTimers(), 1);
    }

    void idlePauseMeetingTheWindowStaysFrozenAfterTheUserReturns()
    {
        // 10:58:20 plus the 110 s advanced below reaches 11:00:10, just past the window's start.
        SchedulerRig rig(at(10, 58, 20));
        rig.countReminders();
        rig.scheduler.updateMuteConfig(QStringLiteral("11:00"), QStringLiteral("12:00"));
        rig.scheduler.startReminder(30);
        // 400 s of idle time exceeds the default 5-minute (300 s) threshold, so the first tick
        // counts one second and then pauses.
        rig.idle.seconds = 400.0;
        rig.time.advanceSeconds(10); // idle pause from the first tick
        QVERIFY(rig.scheduler.isIdlePaused());
        QCOMPARE(rig.scheduler.remainingSeconds(), 1799);

        rig.time.advanceSeconds(100); // 11:00:10
        QVERIFY(rig.scheduler.isMuted());
        QVERIFY(rig.scheduler.isIdlePaused());

        // On the user's return the idle pause ends and both idle activities are recorded. The
        // countdown stays frozen because the window is still open.
        rig.idle.seconds = 0.0;
        rig.time.advanceSeconds(1);
        QVERIFY(!rig.scheduler.isPaused());
        QVERIFY(!rig.scheduler.isIdlePaused());
        QVERIFY(rig.scheduler.isMuted());
        QVERIFY(rig.time.pendingSingleShotDelays().empty());
        QCOMPARE(rig.recorded(), QStringList({ "idle_pause", "idle_resume" }));

        rig.time.advanceSeconds(60);
        QCOMPARE(rig.scheduler.remainingSeconds(), 1799);
        rig.time.setWallTime(at(11, 59, 59));
        rig.time.advanceSeconds(1);
        // At 12:00 the thaw schedules the 1799 s held since the idle pause began.
        QCOMPARE(rig.time.pendingSingleShotDelays(), std::vector<qint64> { 1799'000 });
    }

    void textsAreKeptAsGivenAndInvalidOnesMeanNoWindow()
    {
        SchedulerRig rig(at(23, 0));
        // A leading space, a full-width colon and "7:0" are still read as 22:00–07:00: at 23:00
        // the scheduler is muted. The stored text is returned untouched.
        rig.scheduler.updateMuteConfig(QStringLiteral(" 22：00"), QStringLiteral("7:0"));
        QCOMPARE(rig.scheduler.muteStart(), std::optional<QString>(QStringLiteral(" 22：00")));
        QVERIFY(rig.scheduler.isMuted());

        // "7.00" is not accepted, so there is no window and the mute lifts, but muteEnd still
        // returns the text as given.
        rig.scheduler.updateMuteConfig(QStringLiteral("22:00"), QStringLiteral("7.00"));
        QCOMPARE(rig.scheduler.muteEnd(), std::optional<QString>(QStringLiteral("7.00")));
        QVERIFY(!rig.scheduler.isMuted());
        rig.clearObserved();

        // Unchanged: nothing is published.
        rig.scheduler.syncMuteState();
        rig.scheduler.updateMuteConfig(std::nullopt, QStringLiteral("07:00"));
        QVERIFY(rig.published.entries().isEmpty());

        rig.scheduler.startReminder(30);
        QVERIFY(!rig.scheduler.isMuted());
        // Without a window the countdown gets its full deadline at once.
        QCOMPARE(rig.time.pendingSingleShotDelays(), std::vector<qint64> { 1800'000 });
    }

    void windowIsReadOnTheClocksTimeZone_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<bool>("muted");

        // 23:30 at +08:00 is 15:30 UTC; 07:30 at +08:00 is 23:30 UTC.
        QTest::newRow("23:30 at +08:00")
            << QDateTime(QDate(2026, 1, 5), QTime(23, 30), QTimeZone(8 * 3600)) << true;
        QTest::newRow("07:30 at +08:00")
            << QDateTime(QDate(2026, 1, 6), QTime(7, 30), QTimeZone(8 * 3600)) << false;
    }
    void windowIsReadOnTheClocksTimeZone()
    {
        QFETCH(QDateTime, start);
        QFETCH(bool, muted);
        // The rig's clock takes its zone from the start moment, and the window is compared with
        // local time in that zone.
        SchedulerRig rig(start);
        rig.scheduler.updateMuteConfig(QStringLiteral("22:00"), QStringLiteral("07:00"));
        rig.scheduler.startReminder(30);
        QCOMPARE(rig.scheduler.isMuted(), muted);
    }

    void unknownTimeZoneFollowsTheSystemClock_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("muted");

        // Minutes from now; a minute that passes during the test stays
        // inside (or outside) the window.
        QTest::newRow("now inside") << -1 << 3 << true;
        QTest::newRow("now outside") << 3 << 6 << false;
    }
    // A TZ that Qt's zone database does not know still has a local time on
    // the system clock (the C library's reading of TZ): the window is read on
    // that time, not dropped for want of a zone.
    void unknownTimeZoneFollowsTheSystemClock()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, muted);
        // TZ is saved and restored by the scope guard on every exit. tzset makes the C library
        // reread it each time.
        const bool hadTz = qEnvironmentVariableIsSet("TZ");
        const QByteArray oldTz = qgetenv("TZ");
        const auto restore = qScopeGuard([&] {
            if (hadTz)
                qputenv("TZ", oldTz);
            else
                qunsetenv("TZ");
            tzset();
        });
        qputenv("TZ", "Nowhere/Unknown");
        tzset();
        // If Qt recognised the zone, the scheduler would take Qt's path and this case would not be
        // exercised.
        QVERIFY2(!QTimeZone::systemTimeZone().isValid(), "Qt knows the zone: the test proves nothing");

        ManualTime timers;
        FakeIdleTimeSource idle;
        MemoryActivityRecorder activities;
        // The real SystemClock supplies the time. ManualTime only stands in for the timers, which
        // never run here.
        ReminderScheduler scheduler(SystemClock::instance(), timers, idle, activities);
        const QTime wall = QDateTime::currentDateTime().time();
        const int minute = wall.hour() * 60 + wall.minute();
        // minuteText wraps the bounds, so at 00:00 a "from" of -1 becomes "23:59" and the window
        // still crosses now.
        scheduler.updateMuteConfig(minuteText(minute + from), minuteText(minute + to));
        QCOMPARE(scheduler.isMuted(), muted);
    }
};

QTEST_GUILESS_MAIN(TestQuietHours)
#include "tst_quiethours.moc"
