// Time away from the computer (a locked screen, a sleeping machine) as a
// break, on virtual time: the away state over several sources, the time
// asleep, and the decision at the end of an episode.
#include "ManualBootClock.h"
#include "SchedulerRig.h"

#include "engine/BreakCounter.h"
#include "engine/BreakLogStore.h"
#include "engine/SettingsStore.h"
#include "engine/away/AwayBreakRule.h"
#include "engine/away/AwayMonitor.h"

#include <QSignalSpy>
#include <QTest>

namespace {

QString awayLine(const QString& message)
{
    return QStringLiteral("[AwayBreakRule] ") + message;
}

const QString beganLine = awayLine(QStringLiteral("检测到锁屏或休眠，开始计算离开时间"));
const QString resumedLine = schedulerLine(QStringLiteral("检测到用户恢复操作，继续倒计时"));

QString countedLine(qint64 awaySeconds, int breakSeconds = 60)
{
    return awayLine(QStringLiteral("离开 %1 秒 ≥ 休息时长 %2 秒，算作已休息，重新开始倒计时")
                        .arg(awaySeconds)
                        .arg(breakSeconds));
}

QString shortLine(qint64 awaySeconds, int breakSeconds = 60)
{
    return awayLine(
        QStringLiteral("离开 %1 秒，短于休息时长 %2 秒，倒计时不变").arg(awaySeconds).arg(breakSeconds));
}

QStringList startLines(int minutes, bool callback = true)
{
    return { schedulerLine(QStringLiteral("启动定时器: %1 分钟后触发").arg(minutes)),
        schedulerLine(
            QStringLiteral("onReminderTriggered 是否已设置: %1").arg(callback ? "true" : "false")) };
}

Settings storedSettings()
{
    Settings settings;
    settings.reminderInterval = 30;
    settings.mainCountdown = 60;
    return settings;
}

/// A scheduler with the away rule on virtual time: a screen locker and
/// logind as sources, a settings store (30-minute interval, 60-second break),
/// a break log, and a stand-in for the overlay.
struct AwayRig : SchedulerRig {
    AwayRig()
    {
        monitor.addSource(locker);
        monitor.addSource(logind);
        countReminders();
    }

    void lock(bool on) { emit locker.notice(AwayReason::Locked, on); }
    void sleepNotice(bool on) { emit logind.notice(AwayReason::Asleep, on); }

    /// A countdown of 30 minutes that has run `seconds`, observations cleared.
    void runFor(int seconds)
    {
        scheduler.startReminder(30);
        time.advanceSeconds(seconds);
        clearObserved();
    }

    QStringList outcomes() const
    {
        QStringList list;
        for (const BreakRecord& r : log.records)
            list << (r.away ? "away" : r.completed ? "completed" : "skipped");
        return list;
    }

    ManualBootClock boot { time };
    MemorySettingsStore settings { storedSettings() };
    MemoryBreakLogStore log;
    BreakCounter breaks { time, time, log };
    AwayMonitor monitor { boot };
    AwaySource locker;
    AwaySource logind;
    bool enabled = true;
    bool breakOnScreen = false;
    bool breakHeld = false;
    int breaksEndedAway = 0;
    AwayBreakRule rule { monitor, scheduler, settings, breaks, time,
        { [this] { return enabled; }, [this] { return breakOnScreen; },
            [this] {
                ++breaksEndedAway;
                breakOnScreen = false;
            },
            [this] { return breakHeld; } } };
};

} // namespace

class TestAwayBreak : public QObject {
    Q_OBJECT

private slots:
    // The break's length decides: 60 seconds away count, 59 do not.
    void episodeAgainstTheBreakLength_data()
    {
        QTest::addColumn<int>("awaySeconds");
        QTest::addColumn<bool>("counts");

        QTest::newRow("59 s") << 59 << false;
        QTest::newRow("60 s") << 60 << true;
        QTest::newRow("20 minutes") << 1200 << true;
    }
    void episodeAgainstTheBreakLength()
    {
        QFETCH(int, awaySeconds);
        QFETCH(bool, counts);
        AwayRig rig;
        rig.runFor(100);

        rig.lock(true);
        QCOMPARE(rig.lines(), QStringList { beganLine });
        rig.time.advanceSeconds(awaySeconds);
        rig.clearObserved();
        rig.lock(false);

        if (!counts) {
            QCOMPARE(rig.lines(), QStringList { shortLine(awaySeconds) });
            QVERIFY(rig.published.entries().isEmpty());
            QCOMPARE(rig.scheduler.remainingSeconds(), 1800 - 100 - awaySeconds);
            QVERIFY(rig.log.records.isEmpty());
            return;
        }
        QCOMPARE(rig.lines(), QStringList { countedLine(awaySeconds) } + startLines(30));
        QCOMPARE(rig.scheduler.remainingSeconds(), 1800);
        QCOMPARE(rig.scheduler.nextReminderDate(), rig.time.now().addSecs(1800));
        QCOMPARE(rig.time.pendingSingleShotDelays(), std::vector<qint64> { 1800'000 });
        QVERIFY(rig.activities.events().isEmpty());
        QCOMPARE(rig.log.records.size(), 1);
        const BreakRecord record = rig.log.records.constFirst();
        QCOMPARE(record.start, rig.time.now().addSecs(-awaySeconds));
        QCOMPARE(record.end, rig.time.now());
        QCOMPARE(record.plannedSeconds, 60);
        QVERIFY(record.away);
        QVERIFY(!record.completed);
        QCOMPARE(rig.breaks.todayCount(), 0);
    }

    // An idle pause under way ends as the user's return ends it, and the
    // countdown starts afresh, also when it was held at its deadline: the
    // break it held back has been taken.
    void idlePauseEndsAsOnReturnAndTheCountdownStartsAfresh_data()
    {
        QTest::addColumn<int>("runSeconds");
        QTest::newRow("1500 s left") << 299;
        QTest::newRow("held at the deadline") << 1799;
    }
    void idlePauseEndsAsOnReturnAndTheCountdownStartsAfresh()
    {
        QFETCH(int, runSeconds);
        AwayRig rig;
        rig.runFor(runSeconds);
        rig.idle.seconds = 400.0;
        rig.time.advanceSeconds(1);
        QVERIFY(rig.scheduler.isIdlePaused());

        rig.lock(true);
        rig.time.advanceSeconds(600);
        rig.clearObserved();
        rig.idle.seconds = 2.0; // the password typed into the locker
        rig.lock(false);

        QCOMPARE(rig.lines(), QStringList({ countedLine(600), resumedLine }) + startLines(30));
        QCOMPARE(rig.recorded(), QStringList { "idle_resume" });
        QVERIFY(!rig.scheduler.isIdlePaused());
        QVERIFY(!rig.scheduler.isPaused());
        QCOMPARE(rig.scheduler.remainingSeconds(), 1800);
        QCOMPARE(rig.published.entries().mid(0, 2), QStringList({ "isIdlePaused=false", "isPaused=false" }));
        QCOMPARE(rig.outcomes(), QStringList { "away" });
        rig.time.advanceSeconds(1799);
        QCOMPARE(rig.reminders, 0);
        rig.time.advanceSeconds(1);
        QCOMPARE(rig.reminders, 1);
    }

    // A reminder held back during a short lock comes as it would without
    // the lock: by the idle pause, at the user's first input; otherwise at
    // its deadline, under the lock.
    void deadlineInsideAShortLockIsShownAsBefore_data()
    {
        QTest::addColumn<double>("idleSeconds");
        QTest::newRow("idle-paused at the deadline") << 400.0;
        QTest::newRow("user present") << 0.0;
    }
    void deadlineInsideAShortLockIsShownAsBefore()
    {
        QFETCH(double, idleSeconds);
        AwayRig rig;
        rig.runFor(1790);
        rig.lock(true);
        rig.time.advanceSeconds(9);
        rig.idle.seconds = idleSeconds; // read when the deadline fires
        rig.time.advanceSeconds(1);
        const bool heldBack = idleSeconds > 0;
        QCOMPARE(rig.reminders, heldBack ? 0 : 1);
        rig.breakOnScreen = !heldBack;
        rig.time.advanceSeconds(20);

        rig.clearObserved();
        rig.lock(false);
        QCOMPARE(rig.lines(), QStringList { shortLine(30) });
        QCOMPARE(rig.breaksEndedAway, 0);
        QVERIFY(rig.published.entries().isEmpty());

        rig.idle.seconds = 0.5;
        rig.time.advanceSeconds(2);
        QCOMPARE(rig.reminders, 1);
        QCOMPARE(rig.lines().contains(resumedLine), heldBack);
        QVERIFY(rig.log.records.isEmpty());
    }

    // A break on screen is closed through its own dismiss action, which
    // starts the next countdown: the rule starts none of its own.
    void breakOnScreenEndsThroughItsDismissAction()
    {
        AwayRig rig;
        rig.runFor(1799);
        rig.time.advanceSeconds(1);
        QCOMPARE(rig.reminders, 1);
        rig.breakOnScreen = true;

        rig.sleepNotice(true);
        rig.boot.sleep(std::chrono::minutes(20));
        rig.clearObserved();
        rig.sleepNotice(false);
        QCOMPARE(rig.lines(), QStringList { countedLine(1200) });
        QCOMPARE(rig.breaksEndedAway, 1);
        QVERIFY(rig.published.entries().isEmpty());
        QVERIFY(rig.log.records.isEmpty()); // the break logs itself as it closes
    }

    // A break held back after its deadline (another program full screen)
    // gives way to a fresh countdown, and the time away is the break.
    void heldBreakGivesWayToAFreshCountdown()
    {
        AwayRig rig;
        rig.runFor(1799);
        rig.time.advanceSeconds(1);
        QCOMPARE(rig.reminders, 1);
        QVERIFY(!rig.scheduler.isTimerActive());
        rig.breakHeld = true;

        rig.lock(true);
        rig.time.advanceSeconds(90);
        rig.clearObserved();
        rig.lock(false);
        QCOMPARE(rig.lines(), QStringList { countedLine(90) } + startLines(30));
        QVERIFY(rig.scheduler.isTimerActive());
        QCOMPARE(rig.breaksEndedAway, 0);
        QCOMPARE(rig.outcomes(), QStringList { "away" });
    }

    // A countdown paused by hand, a timed pause included, stays paused.
    void manualPauseStaysAPause()
    {
        AwayRig rig;
        rig.runFor(100);
        rig.scheduler.pause();
        rig.lock(true);
        rig.time.advanceSeconds(3600);
        rig.clearObserved();
        rig.lock(false);
        QCOMPARE(rig.lines(),
            QStringList { awayLine(QStringLiteral("离开 3600 秒，倒计时已手动暂停，保持暂停")) });
        QVERIFY(rig.published.entries().isEmpty());
        QVERIFY(rig.scheduler.isPaused());
        QCOMPARE(rig.scheduler.remainingSeconds(), 1700);
        QVERIFY(rig.log.records.isEmpty());
    }

    // Inside the quiet hours the fresh countdown starts frozen at its full
    // length, as every start there does: no break before the window ends,
    // and then a whole interval, not what was left.
    void quietHoursKeepTheirHold_data()
    {
        QTest::addColumn<int>("intervalMinutes");
        QTest::newRow("frozen mid-countdown") << 30;
        QTest::newRow("reminder held at the deadline") << 10;
    }
    void quietHoursKeepTheirHold()
    {
        QFETCH(int, intervalMinutes);
        AwayRig rig; // from 10:00
        rig.scheduler.updateMuteConfig(QStringLiteral("10:10"), QStringLiteral("11:10"));
        rig.scheduler.startReminder(intervalMinutes);
        rig.time.advanceSeconds(900);
        QVERIFY(rig.scheduler.isMuted());
        QCOMPARE(rig.reminders, 0);

        rig.lock(true);
        rig.time.advanceSeconds(1200);
        rig.clearObserved();
        rig.lock(false);
        QCOMPARE(rig.lines(),
            QStringList { countedLine(1200) } + startLines(30)
                + QStringList { schedulerLine(QStringLiteral("进入免打扰，倒计时冻结于 1800 秒")) });
        QVERIFY(rig.scheduler.isMuted());
        QVERIFY(!rig.scheduler.nextReminderDate().isValid());
        QCOMPARE(rig.outcomes(), QStringList { "away" });

        // The window ends 2100 s later; the whole interval runs from there.
        rig.time.advanceSeconds(2100 + 1799);
        QCOMPARE(rig.reminders, 0);
        rig.time.advanceSeconds(2);
        QCOMPARE(rig.reminders, 1);
    }

    // With the choice off nothing changes: no line, no published value, no
    // log entry; the countdown runs on as if nobody had left.
    void featureOffChangesNothing()
    {
        AwayRig rig;
        rig.enabled = false;
        rig.runFor(100);
        rig.lock(true);
        rig.sleepNotice(true);
        rig.boot.sleep(std::chrono::hours(1));
        rig.sleepNotice(false);
        rig.time.advanceSeconds(10);
        rig.lock(false);
        QVERIFY(rig.lines().isEmpty());
        QCOMPARE(rig.scheduler.remainingSeconds(), 1690);
        QCOMPARE(rig.published.entries().size(), 20); // ten ticks
        QVERIFY(rig.log.records.isEmpty());
        QVERIFY(!rig.monitor.isAway());
    }

    // Overlapping sources make one episode with one decision; a notice said
    // twice changes nothing.
    void overlappingSourcesMakeOneEpisode()
    {
        AwayRig rig;
        rig.runFor(100);
        QSignalSpy began(&rig.monitor, &AwayMonitor::awayBegan);
        QSignalSpy ended(&rig.monitor, &AwayMonitor::awayEnded);

        rig.lock(true);
        rig.time.advanceSeconds(10);
        rig.sleepNotice(true);
        rig.lock(true);
        rig.boot.sleep(std::chrono::seconds(40));
        rig.sleepNotice(false);
        QCOMPARE(ended.count(), 0); // still locked
        rig.time.advanceSeconds(20);
        rig.lock(false);
        rig.lock(false);

        QCOMPARE(began.count(), 1);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.constFirst().constFirst().toLongLong(), 70'000);
        QCOMPARE(rig.lines().count(beganLine), 1);
        QCOMPARE(rig.lines().filter(QStringLiteral("离开 ")).size(), 1);
        QCOMPARE(rig.outcomes(), QStringList { "away" });
    }

    // A source that goes away no longer holds the episode open.
    void destroyedSourceEndsItsPart()
    {
        AwayRig rig;
        auto extra = std::make_unique<AwaySource>();
        rig.monitor.addSource(*extra);
        emit extra->notice(AwayReason::Locked, true);
        QVERIFY(rig.monitor.isAway());
        extra.reset();
        QVERIFY(!rig.monitor.isAway());
    }

    // Time asleep is the growth of boot time over monotonic time since the
    // last reading before the sleep, whenever the notice is handled.
    void sleepIsMeasuredByTheClockDifference_data()
    {
        QTest::addColumn<QString>("story");
        QTest::addColumn<qint64>("awayMs");

        // Without a lock the episode ends as the machine wakes.
        QTest::newRow("notice before sleeping") << "prompt" << qint64(3'600'000);
        QTest::newRow("notice handled after waking") << "late" << qint64(3'600'000);
        QTest::newRow("after an earlier sleep") << "earlier sleep, then late" << qint64(3'600'000);
        QTest::newRow("wall clock set forward meanwhile") << "prompt, wall jump" << qint64(3'600'000);
        // Unlocked five seconds after waking.
        QTest::newRow("lock and sleep handled after waking") << "late lock" << qint64(3'605'000);
        QTest::newRow("locked ten seconds before a late sleep notice") << "locked, late" << qint64(3'615'000);
    }
    void sleepIsMeasuredByTheClockDifference()
    {
        QFETCH(QString, story);
        QFETCH(qint64, awayMs);
        AwayRig rig;
        rig.runFor(100);
        const auto hour = std::chrono::hours(1);

        if (story.startsWith("earlier sleep")) {
            // Slept and woke with both notices in time; awake for a while.
            rig.sleepNotice(true);
            rig.boot.sleep(std::chrono::hours(8));
            rig.sleepNotice(false);
            rig.time.advanceSeconds(600);
        }
        QSignalSpy ended(&rig.monitor, &AwayMonitor::awayEnded);
        const bool locked = story.contains("lock");
        if (story == "locked, late") {
            rig.lock(true);
            rig.time.advanceSeconds(10);
        }
        if (story.startsWith("prompt"))
            rig.sleepNotice(true);
        rig.boot.sleep(hour);
        if (story.contains("wall jump"))
            rig.time.setWallTime(rig.time.now().addDays(3));
        if (story == "late lock")
            rig.lock(true);
        if (!story.startsWith("prompt"))
            rig.sleepNotice(true);
        rig.sleepNotice(false);
        if (locked) {
            QCOMPARE(ended.count(), 0);
            rig.time.advanceSeconds(5);
            rig.lock(false);
        }

        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.constFirst().constFirst().toLongLong(), awayMs);
        QCOMPARE(rig.outcomes().constLast(), QStringLiteral("away"));
        QCOMPARE(rig.scheduler.remainingSeconds(), 1800);
    }
};

QTEST_GUILESS_MAIN(TestAwayBreak)
#include "tst_awaybreak.moc"
