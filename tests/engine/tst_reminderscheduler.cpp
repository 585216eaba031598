#include "SchedulerRig.h"

#include <QTest>

#include <deque>
#include <limits>

using namespace std::chrono_literals;

namespace {

const QStringList stopSequence = {
    "isTimerActive=false",
    "isPaused=false",
    "isIdlePaused=false",
    "nextReminderDate=none",
    "progress=0",
    "remainingSeconds=0",
    "isMuted=false",
};

QString startLine(int minutes)
{
    return schedulerLine(QStringLiteral("启动定时器: %1 分钟后触发").arg(minutes));
}

QString callbackLine(bool installed)
{
    return schedulerLine(QStringLiteral("onReminderTriggered 是否已设置: %1")
                             .arg(installed ? QStringLiteral("true") : QStringLiteral("false")));
}

const QString firingLine = schedulerLine(QStringLiteral("⏰ 定时器触发！准备调用 onReminderTriggered"));
const QString calledLine = schedulerLine(QStringLiteral("onReminderTriggered 调用完成"));

/// Timers go to virtual time, but posted jobs wait until released, so a test
/// can act between a deadline firing and the job it posts.
class HeldPostTimerSource final : public TimerSource {
public:
    explicit HeldPostTimerSource(TimerSource& inner)
        : m_inner(inner)
    { }
    std::unique_ptr<Timer> startSingleShot(
        std::chrono::milliseconds delay, std::function<void()> action) override
    {
        return m_inner.startSingleShot(delay, std::move(action));
    }
    std::unique_ptr<Timer> startRepeating(
        std::chrono::milliseconds interval, std::function<void()> action) override
    {
        return m_inner.startRepeating(interval, std::move(action));
    }
    void post(std::function<void()> job) override { m_held.push_back(std::move(job)); }

    int held() const { return static_cast<int>(m_held.size()); }
    void release()
    {
        while (!m_held.empty()) {
            auto job = std::move(m_held.front());
            m_held.pop_front();
            job();
        }
    }

private:
    TimerSource& m_inner;
    std::deque<std::function<void()>> m_held;
};

/// A scheduler whose deadline jobs wait for release(), counting reminders.
struct HeldPostRig {
    HeldPostRig()
    {
        scheduler->setOnReminderTriggered([this] { ++reminders; });
    }

    ManualTime time;
    HeldPostTimerSource timers { time };
    FakeIdleTimeSource idle;
    MemoryActivityRecorder activities;
    std::unique_ptr<ReminderScheduler> scheduler
        = std::make_unique<ReminderScheduler>(time, timers, idle, activities);
    int reminders = 0;
};

} // namespace

/// The countdown: starting, counting, pausing, shortening and ending.
class TestReminderScheduler : public QObject {
    Q_OBJECT

private slots:
    void freshSchedulerIsStopped()
    {
        SchedulerRig rig;
        const ReminderScheduler& s = rig.scheduler;
        QVERIFY(!s.isTimerActive());
        QVERIFY(!s.isPaused());
        QVERIFY(!s.isIdlePaused());
        QVERIFY(!s.nextReminderDate().isValid());
        QCOMPARE(s.progress(), 0.0);
        QCOMPARE(s.remainingSeconds(), 0);
        QVERIFY(!s.isMuted());
        QVERIFY(s.idlePauseEnabled());
        QCOMPARE(s.idlePauseMinutes(), 5);
        QVERIFY(!s.muteStart() && !s.muteEnd());
        QCOMPARE(s.currentIntervalMinutes(), 60);
        QVERIFY(!s.hasOnReminderTriggered());
        QCOMPARE(rig.time.pendingTimers(), 0);

        QVERIFY(!ReminderScheduler::shared().isTimerActive());
    }

    void startPublishesAFreshCycleAndCountsTicks()
    {
        SchedulerRig rig;
        rig.scheduler.startReminder(30);

        QCOMPARE(rig.published.entries(),
            stopSequence
                + QStringList({ "remainingSeconds=1800", "progress=0", "isPaused=false", "isIdlePaused=false",
                    "isTimerActive=true", "isMuted=false", "nextReminderDate=" + rig.inSeconds(1800) }));
        QCOMPARE(rig.lines(), QStringList({ startLine(30), callbackLine(false) }));
        QCOMPARE(rig.time.pendingSingleShotDelays(), std::vector<qint64> { 1800'000 });
        QCOMPARE(rig.time.pendingTimers(), 2); // the deadline and the tick

        rig.clearObserved();
        rig.time.advanceSeconds(10);
        QCOMPARE(rig.scheduler.remainingSeconds(), 1790);
        QCOMPARE(rig.scheduler.progress(), 10.0 / 1800);
        QCOMPARE(rig.published.entries().mid(0, 4),
            QStringList({ "progress=" + QString::number(1.0 / 1800), "remainingSeconds=1799",
                "progress=" + QString::number(2.0 / 1800), "remainingSeconds=1798" }));
        QCOMPARE(rig.published.entries().size(), 20);
        QVERIFY(rig.lines().isEmpty());
        QVERIFY(rig.activities.events().isEmpty());
        QCOMPARE(rig.time.pendingSingleShotDelays(), std::vector<qint64> { 1790'000 });
    }

    void restartReplacesTheRunningCycle()
    {
        SchedulerRig rig;
        rig.scheduler.startReminder(30);
        rig.time.advanceSeconds(100);
        rig.countReminders();
        rig.clearObserved();

        rig.scheduler.startReminder(10);
        QCOMPARE(rig.lines(), QStringList({ startLine(10), callbackLine(true) }));
        QCOMPARE(rig.scheduler.remainingSeconds(), 600);
        QCOMPARE(rig.time.pendingSingleShotDelays(), std::vector<qint64> { 600'000 });
        QCOMPARE(rig.time.pendingTimers(), 2);
        rig.time.advanceSeconds(600);
        QCOMPARE(rig.reminders, 1);
        rig.time.advanceSeconds(3600);
        QCOMPARE(rig.reminders, 1); // the first cycle's deadline is gone
    }

    void stopResetsEverythingAndSaysNothing()
    {
        SchedulerRig rig;
        rig.countReminders();
        rig.scheduler.startReminder(30);
        rig.time.advanceSeconds(100);
        rig.scheduler.pause();
        rig.clearObserved();

        rig.scheduler.stopReminder();
        QCOMPARE(rig.published.entries(), stopSequence);
        QVERIFY(rig.lines().isEmpty());
        QVERIFY(rig.activities.events().isEmpty());
        QCOMPARE(rig.time.pendingTimers(), 0);

        rig.published.clear();
        rig.time.advanceSeconds(3600);
        QVERIFY(rig.published.entries().isEmpty());
        QCOMPARE(rig.reminders, 0);
    }

    void deadlineEndsTheCountdownAndCallsBack()
    {
        SchedulerRig rig;
        QStringList linesSeenByCallback;
        bool activeSeenByCallback = true;
        rig.scheduler.setOnReminderTriggered([&] {
            ++rig.reminders;
            linesSeenByCallback = rig.lines();
            activeSeenByCallback = rig.scheduler.isTimerActive();
        });
        rig.scheduler.startReminder(30);
        const QDateTime due = rig.scheduler.nextReminderDate();
        rig.time.advanceSeconds(1799);
        QCOMPARE(rig.scheduler.remainingSeconds(), 1);
        rig.clearObserved();

        // The tick lags behind the deadline: the seconds jump from 1 to 0.
        rig.time.advanceSeconds(1);
        QCOMPARE(rig.reminders, 1);
        QCOMPARE(rig.published.entries(),
            QStringList({ "isTimerActive=false", "remainingSeconds=0", "progress=1" }));
        QCOMPARE(rig.lines(), QStringList({ firingLine, calledLine }));
        QCOMPARE(linesSeenByCallback, QStringList { firingLine });
        QVERIFY(!activeSeenByCallback);
        QCOMPARE(rig.scheduler.nextReminderDate(), due); // kept
        QVERIFY(rig.activities.events().isEmpty());

        // Finished: the tick stays scheduled but changes nothing.
        rig.clearObserved();
        rig.time.advanceSeconds(600);
        QVERIFY(rig.published.entries().isEmpty());
        QVERIFY(rig.lines().isEmpty());
        QCOMPARE(rig.reminders, 1);
        QCOMPARE(rig.time.pendingTimers(), 1);
        QVERIFY(!rig.scheduler.applyIntervalIfSmaller(1));
        rig.scheduler.pause();
        QVERIFY(rig.published.entries().isEmpty());
        QVERIFY(rig.activities.events().isEmpty());
    }

    void callbackMayStartTheNextCycle()
    {
        SchedulerRig rig;
        rig.scheduler.setOnReminderTriggered([&] {
            ++rig.reminders;
            rig.scheduler.setOnReminderTriggered([&] { rig.reminders += 100; });
            rig.scheduler.startReminder(2);
        });
        rig.scheduler.startReminder(1);
        rig.time.advanceSeconds(60);
        QCOMPARE(rig.reminders, 1);
        QVERIFY(rig.scheduler.isTimerActive());
        QCOMPARE(rig.scheduler.remainingSeconds(), 120);
        QCOMPARE(rig.time.pendingSingleShotDelays(), std::vector<qint64> { 120'000 });
        QCOMPARE(rig.lines().last(), calledLine);
        rig.time.advanceSeconds(120);
        QCOMPARE(rig.reminders, 101);
    }

    void pauseHoldsTheCountAndResumeSchedulesTheSecondsShown()
    {
        SchedulerRig rig;
        rig.countReminders();
        rig.scheduler.startReminder(30);
        const QDateTime firstDue = rig.scheduler.nextReminderDate();
        rig.time.advanceSeconds(100);
        rig.clearObserved();

        rig.scheduler.pause();
        QCOMPARE(rig.published.entries(), QStringList { "isPaused=true" });
        QCOMPARE(rig.recorded(), QStringList { "pause" });
        QCOMPARE(rig.time.pendingTimers(), 0);
        QCOMPARE(rig.scheduler.nextReminderDate(), firstDue); // left as it was

        rig.time.advanceSeconds(3600);
        QCOMPARE(rig.scheduler.remainingSeconds(), 1700);
        QCOMPARE(rig.scheduler.progress(), 100.0 / 1800);
        QCOMPARE(rig.reminders, 0);

        rig.published.clear();
        rig.scheduler.resume();
        QCOMPARE(rig.published.entries(),
            QStringList({ "isPaused=false", "nextReminderDate=" + rig.inSeconds(1700) }));
        QCOMPARE(rig.recorded(), QStringList({ "pause", "resume" }));
        QCOMPARE(rig.time.pendingSingleShotDelays(), std::vector<qint64> { 1700'000 });
        QVERIFY(rig.lines().isEmpty());

        rig.time.advanceSeconds(1699);
        QCOMPARE(rig.reminders, 0);
        rig.time.advanceSeconds(1);
        QCOMPARE(rig.reminders, 1);
    }

    void operationsThatDoNotApplyChangeNothing()
    {
        SchedulerRig rig;
        const auto expectNoEffect = [&rig](const char* what, auto operation) {
            rig.clearObserved();
            const std::vector<qint64> pending = rig.time.pendingSingleShotDelays();
            operation();
            QVERIFY2(rig.published.entries().isEmpty(), what);
            QVERIFY2(rig.lines().isEmpty(), what);
            QVERIFY2(rig.activities.events().isEmpty(), what);
            QVERIFY2(rig.time.pendingSingleShotDelays() == pending, what);
        };
        expectNoEffect("pause when stopped", [&] { rig.scheduler.pause(); });
        expectNoEffect("resume when stopped", [&] { rig.scheduler.resume(); });
        expectNoEffect("shorten when stopped", [&] { QVERIFY(!rig.scheduler.applyIntervalIfSmaller(1)); });

        rig.scheduler.startReminder(30);
        rig.time.advanceSeconds(5);
        expectNoEffect("resume when running", [&] { rig.scheduler.resume(); });

        rig.scheduler.pause();
        expectNoEffect("pause when paused", [&] { rig.scheduler.pause(); });
    }

    void resumeWithNoSecondsLeftEndsAtOnce()
    {
        SchedulerRig rig;
        rig.countReminders();
        rig.scheduler.startReminder(60);
        rig.time.advance(600'500ms);
        // Shortening moves the deadline half a second behind the tick's phase,
        // so the tick counts down to 0 before the deadline fires.
        QVERIFY(rig.scheduler.applyIntervalIfSmaller(20));
        rig.time.advance(1199'700ms); // 1800.2 s: the tick at 1800 s is counted
        QCOMPARE(rig.scheduler.remainingSeconds(), 0);
        QCOMPARE(rig.scheduler.progress(), 1.0);
        QVERIFY(rig.scheduler.isTimerActive()); // the tick never ends a countdown
        QCOMPARE(rig.reminders, 0);

        rig.scheduler.pause();
        rig.clearObserved();
        rig.scheduler.resume();
        QCOMPARE(rig.reminders, 1);
        QVERIFY(!rig.scheduler.isTimerActive());
        QCOMPARE(rig.lines(), QStringList({ firingLine, calledLine }));
        QCOMPARE(rig.recorded(), QStringList { "resume" });
        QVERIFY(rig.time.pendingSingleShotDelays().empty());
    }

    void shorteningRestartsTheCycleWithOneDeadline()
    {
        SchedulerRig rig;
        rig.countReminders();
        rig.scheduler.startReminder(60);
        rig.time.advanceSeconds(600); // 50 minutes left
        rig.clearObserved();

        QVERIFY(rig.scheduler.applyIntervalIfSmaller(20));
        QCOMPARE(rig.lines(),
            QStringList { schedulerLine(QStringLiteral("提醒间隔调小 60 → 20 分钟，立即压缩本轮剩余")) });
        QCOMPARE(rig.published.entries(),
            QStringList(
                { "remainingSeconds=1200", "progress=0", "nextReminderDate=" + rig.inSeconds(1200) }));
        QCOMPARE(rig.time.pendingSingleShotDelays(), std::vector<qint64> { 1200'000 });
        QCOMPARE(rig.scheduler.currentIntervalMinutes(), 20);
        QCOMPARE(rig.scheduler.intervalMinutes(), 20);
        QVERIFY(rig.activities.events().isEmpty());

        rig.time.advanceSeconds(1199);
        QCOMPARE(rig.reminders, 0);
        rig.time.advanceSeconds(1);
        QCOMPARE(rig.reminders, 1);
        rig.time.advanceSeconds(3600); // well past the old deadline
        QCOMPARE(rig.reminders, 1);
        QCOMPARE(rig.lines().count(firingLine), 1);
    }

    void notShortenedUnlessShorterThanBoth_data()
    {
        QTest::addColumn<int>("secondsElapsed");
        QTest::addColumn<int>("minutes");

        QTest::newRow("15 minutes left") << 45 * 60 << 20;
        QTest::newRow("exactly the seconds left") << 40 * 60 << 20;
        QTest::newRow("the running interval") << 0 << 60;
        QTest::newRow("longer") << 0 << 90;
        QTest::newRow("far too long") << 0 << std::numeric_limits<int>::max();
    }
    void notShortenedUnlessShorterThanBoth()
    {
        QFETCH(int, secondsElapsed);
        QFETCH(int, minutes);
        SchedulerRig rig;
        rig.scheduler.startReminder(60);
        rig.time.advanceSeconds(secondsElapsed);
        rig.clearObserved();

        QVERIFY(!rig.scheduler.applyIntervalIfSmaller(minutes));
        QVERIFY(rig.published.entries().isEmpty());
        QVERIFY(rig.lines().isEmpty());
        QCOMPARE(
            rig.time.pendingSingleShotDelays(), std::vector<qint64> { (3600 - secondsElapsed) * 1000LL });
        QCOMPARE(rig.scheduler.intervalMinutes(), 60);
    }

    void shorteningToZeroComparesAsOneMinute()
    {
        SchedulerRig rig;
        rig.scheduler.startReminder(60);
        rig.clearObserved();

        QVERIFY(rig.scheduler.applyIntervalIfSmaller(0));
        QCOMPARE(rig.lines(),
            QStringList { schedulerLine(QStringLiteral("提醒间隔调小 60 → 0 分钟，立即压缩本轮剩余")) });
        QCOMPARE(rig.scheduler.remainingSeconds(), 60);
        QCOMPARE(rig.scheduler.intervalMinutes(), 0);
        QCOMPARE(rig.scheduler.currentIntervalMinutes(), 1);
        QCOMPARE(rig.time.pendingSingleShotDelays(), std::vector<qint64> { 60'000 });
    }

    void shorteningWhilePausedWaitsForResume()
    {
        SchedulerRig rig;
        rig.scheduler.startReminder(60);
        rig.time.advanceSeconds(600);
        rig.scheduler.pause();
        rig.clearObserved();

        QVERIFY(rig.scheduler.applyIntervalIfSmaller(20));
        QCOMPARE(rig.published.entries(),
            QStringList({ "remainingSeconds=1200", "progress=0", "nextReminderDate=none" }));
        QCOMPARE(rig.time.pendingTimers(), 0);
        QVERIFY(rig.scheduler.isPaused());

        rig.time.advanceSeconds(60);
        rig.scheduler.resume();
        QCOMPARE(rig.time.pendingSingleShotDelays(), std::vector<qint64> { 1200'000 });
        QCOMPARE(rig.scheduler.nextReminderDate(), rig.time.now().addSecs(1200));
    }

    void intervalsOutsideTheSettingsRangeAreClamped_data()
    {
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("used");

        const int largest = std::numeric_limits<int>::max() / 60; // 35791394
        QTest::newRow("0 minutes") << 0 << 1;
        QTest::newRow("negative") << -5 << 1;
        QTest::newRow("smallest int") << std::numeric_limits<int>::min() << 1;
        QTest::newRow("200 minutes, as given") << 200 << 200;
        QTest::newRow("largest that fits") << largest << largest;
        QTest::newRow("one more") << largest + 1 << largest;
        QTest::newRow("largest int") << std::numeric_limits<int>::max() << largest;
    }
    void intervalsOutsideTheSettingsRangeAreClamped()
    {
        QFETCH(int, given);
        QFETCH(int, used);
        SchedulerRig rig;
        rig.scheduler.startReminder(given);

        QCOMPARE(rig.lines().first(), startLine(used));
        QCOMPARE(rig.scheduler.intervalMinutes(), used);
        QCOMPARE(rig.scheduler.currentIntervalMinutes(), used);
        QCOMPARE(rig.scheduler.remainingSeconds(), used * 60);
        QCOMPARE(rig.time.pendingSingleShotDelays(), std::vector<qint64> { used * 60'000LL });
        rig.time.advanceSeconds(1);
        QCOMPARE(rig.scheduler.progress(), 1.0 / (used * 60));
    }

    // A deadline's job runs after the work already queued on the main thread;
    // by then the scheduler may be paused or gone. Only the deadline set by
    // startReminder says so; one set by a resume stays silent.
    void lateDeadlineJobIsIgnored_data()
    {
        QTest::addColumn<bool>("setByResume");
        QTest::addColumn<bool>("destroyed");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("start, destroyed")
            << false << true << QStringList { schedulerLine(QStringLiteral("定时器触发但 self 已释放")) };
        QTest::newRow("start, paused")
            << false << false
            << QStringList { schedulerLine(QStringLiteral("定时器触发但处于暂停状态，忽略")) };
        QTest::newRow("resume, destroyed") << true << true << QStringList();
        QTest::newRow("resume, paused") << true << false << QStringList();
    }
    void lateDeadlineJobIsIgnored()
    {
        QFETCH(bool, setByResume);
        QFETCH(bool, destroyed);
        QFETCH(QStringList, expected);

        HeldPostRig rig;
        std::unique_ptr<ReminderScheduler>& scheduler = rig.scheduler;
        scheduler->startReminder(1);
        if (setByResume) {
            rig.time.advanceSeconds(30);
            scheduler->pause();
            scheduler->resume();
        }
        rig.time.advanceSeconds(setByResume ? 29 : 59);
        QCOMPARE(rig.timers.held(), 0);
        rig.time.advanceSeconds(1);
        QCOMPARE(rig.timers.held(), 1);
        QVERIFY(scheduler->isTimerActive()); // nothing happens before the job runs
        QCOMPARE(scheduler->remainingSeconds(), 0);

        if (destroyed)
            scheduler.reset();
        else
            scheduler->pause();
        rig.activities.clear();
        Console::Capture console;
        rig.timers.release();

        QCOMPARE(console.lines(), expected);
        QCOMPARE(rig.reminders, 0);
        QVERIFY(rig.activities.events().isEmpty());
        if (!destroyed) {
            QVERIFY(scheduler->isTimerActive());
            QVERIFY(scheduler->isPaused());
        }
    }

    void lateDeadlineJobAfterStopIsIgnored()
    {
        HeldPostRig rig;
        ReminderScheduler& scheduler = *rig.scheduler;
        scheduler.startReminder(1);
        rig.time.advanceSeconds(60);
        scheduler.stopReminder();

        Console::Capture console;
        rig.timers.release();
        QCOMPARE(console.lines(),
            QStringList { schedulerLine(QStringLiteral("定时器触发但已暂停/未运行，忽略")) });
        QCOMPARE(rig.reminders, 0);
        QVERIFY(!scheduler.isTimerActive());
    }

    // A fresh start queued between a deadline and its job: the old job must not
    // end the new countdown.
    void lateDeadlineJobOvertakenByANewStartStepsAside()
    {
        HeldPostRig rig;
        ReminderScheduler& scheduler = *rig.scheduler;
        scheduler.startReminder(1);
        rig.time.advanceSeconds(60);
        QCOMPARE(rig.timers.held(), 1);
        scheduler.startReminder(30);

        Console::Capture console;
        rig.timers.release();
        QCOMPARE(console.lines(), QStringList());
        QCOMPARE(rig.reminders, 0);
        QVERIFY(scheduler.isTimerActive());
        QCOMPARE(scheduler.remainingSeconds(), 1800);
        QCOMPARE(rig.time.pendingSingleShotDelays(), std::vector<qint64> { 1800 * 1000 });
    }
};

QTEST_GUILESS_MAIN(TestReminderScheduler)
#include "tst_reminderscheduler.moc"
