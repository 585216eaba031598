/*
 * Checks the countdown on virtual time. startReminder publishes a reset, then a fresh cycle, and
 * starts a single-shot deadline plus a one-second repeating tick; the deadline posts a job that
 * ends the cycle and calls the reminder handler. Pausing stops both timers and holds the count,
 * and resume schedules the seconds shown. applyIntervalIfSmaller restarts the cycle only for a
 * shorter interval. HeldPostTimerSource holds posted jobs, so a test can stop, pause, restart or
 * destroy the scheduler between a deadline and its job. ScriptRig replays step scripts twice,
 * ticking every second and skipping quiet ticks, and compares what each run sees after every step.
 */
#include "SchedulerRig.h"

#include <QTest>

#include <deque>
#include <limits>

using namespace std::chrono_literals;

namespace {

// The seven entries stopReminder publishes, which also open every startReminder, resetting each
// published field.
const QStringList stopSequence = {
    "isTimerActive=false",
    "isPaused=false",
    "isIdlePaused=false",
    "nextReminderDate=none",
    "progress=0",
    "remainingSeconds=0",
    "isMuted=false",
};

// Console line logged by startReminder with the interval actually used, after clamping.
QString startLine(int minutes)
{
    return schedulerLine(QStringLiteral("启动定时器: %1 分钟后触发").arg(minutes));
}

// Console line telling whether a reminder handler was installed at start.
QString callbackLine(bool installed)
{
    return schedulerLine(QStringLiteral("onReminderTriggered 是否已设置: %1")
                             .arg(installed ? QStringLiteral("true") : QStringLiteral("false")));
}

const QString firingLine = schedulerLine(QStringLiteral("⏰ 定时器触发！准备调用 onReminderTriggered"));
const QString calledLine = schedulerLine(QStringLiteral("onReminderTriggered 调用完成"));

/// The user's idle time on virtual time: 0 while they are at the computer,
/// growing from their last input once they have left it.
class GrowingIdleTime final : public IdleTimeSource {
public:
    // Keeps a reference to the rig's virtual time, so that time must outlive this object.
    explicit GrowingIdleTime(const ManualTime& time)
        : m_time(time)
    { }
    double idleSeconds() override
    {
        // Present means no idle time. Otherwise idle time is the virtual time since the last
        // input; for example, a user who left at 600000 ms reads 300 s at 900000 ms.
        return present ? 0.0 : double(m_time.elapsedMs() - lastInputMs) / 1000.0;
    }

    // Starts false, so a fresh rig treats the user as away from time 0 until a "come back" step.
    bool present = false;
    qint64 lastInputMs = 0;

private:
    const ManualTime& m_time;
};

/// A scheduler on virtual time run from a script of steps ("start 60",
/// "advance 900", "pause", "resume", "input", "leave", "come back", "idle 5",
/// "quiet 10:20 10:40", "wall 2026-03-29T01:00"), with what is seen after each
/// step: console lines, activities, the published state, the reminders so far
/// and the deadline pending.
struct ScriptRig {
    // skipQuietTicks decides whether ManualTime may step over ticks that only count a second. The
    // handler only counts reminders, so both runs of a script record the same effects.
    ScriptRig(const QDateTime& start, bool skipQuietTicks)
        : time(start)
    {
        time.setSkipQuietRuns(skipQuietTicks);
        scheduler.setOnReminderTriggered([this] { ++reminders; });
    }

    // Each step runs its action, then appends the step, its console lines, its activities and a
    // status line. Console output and activities are cleared after every step, so each snapshot
    // holds only that step's effects.
    QStringList play(const QStringList& steps)
    {
        QStringList seen;
        Console::Capture console;
        for (const QString& step : steps) {
            // Only the first word picks the action, so "come back" is handled by the "come"
            // branch.
            const QStringList words = step.split(u' ');
            const QString& verb = words[0];
            if (verb == u"start")
                scheduler.startReminder(words[1].toInt());
            else if (verb == u"advance")
                time.advanceSeconds(words[1].toLongLong());
            else if (verb == u"pause")
                scheduler.pause();
            else if (verb == u"resume")
                scheduler.resume();
            else if (verb == u"input")
                idle.lastInputMs = time.elapsedMs();
            else if (verb == u"leave") {
                // Leaving starts the idle time from this virtual moment.
                idle.present = false;
                idle.lastInputMs = time.elapsedMs();
            } else if (verb == u"come")
                idle.present = true;
            else if (verb == u"idle")
                scheduler.updateIdleConfig(words[1].toInt() > 0, words[1].toInt());
            else if (verb == u"quiet")
                scheduler.updateMuteConfig(words[1], words[2]);
            else
                qFatal("unknown step %s", qPrintable(step));
            // A const view so the status line uses the read-only getters.
            const ReminderScheduler& s = scheduler;
            QStringList delays;
            for (qint64 delay : time.pendingSingleShotDelays())
                delays << QString::number(delay);
            seen << step << console.lines() << wireStrings(activities.events());
            seen << QStringLiteral("%1 active=%2 paused=%3 idle=%4 muted=%5 remaining=%6 progress=%7 next=%8 "
                                   "reminders=%9 deadline=%10")
                        .arg(time.now().toString(Qt::ISODate))
                        .arg(s.isTimerActive())
                        .arg(s.isPaused())
                        .arg(s.isIdlePaused())
                        .arg(s.isMuted())
                        .arg(s.remainingSeconds())
                        .arg(s.progress(), 0, 'g', 17)
                        .arg(dateText(s.nextReminderDate()))
                        .arg(reminders)
                        .arg(delays.join(u' '));
            console.clear();
            activities.clear();
        }
        return seen;
    }

    // Declared first because idle and scheduler take it by reference. The scheduler uses it as
    // both its clock and its timer source.
    ManualTime time;
    GrowingIdleTime idle { time };
    MemoryActivityRecorder activities;
    ReminderScheduler scheduler { time, time, idle, activities };
    int reminders = 0;
};

/// Timers go to virtual time, but posted jobs wait until released, so a test
/// can act between a deadline firing and the job it posts.
class HeldPostTimerSource final : public TimerSource {
public:
    // Delegates timers to the wrapped source and only holds back posted jobs.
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
    // A posted job is queued rather than run, standing in for work waiting on the main thread.
    void post(std::function<void()> job) override { m_held.push_back(std::move(job)); }

    int held() const { return static_cast<int>(m_held.size()); }
    // Runs held jobs in the order they were posted. Because the loop checks for emptiness each
    // time, a job posted during the release also runs.
    void release()
    {
        while (!m_held.empty()) {
            // Each job is taken off the queue before it runs, so a job that posts again does not
            // see itself still queued.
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
    // Held in a unique_ptr so a test can destroy the scheduler while its deadline job is still
    // held. Declared last, after everything it refers to.
    std::unique_ptr<ReminderScheduler> scheduler
        = std::make_unique<ReminderScheduler>(time, timers, idle, activities);
    int reminders = 0;
};

} // namespace

/// The countdown: starting, counting, pausing, shortening and ending.
class TestReminderScheduler : public QObject {
    Q_OBJECT

private slots:
    // A fresh scheduler's defaults: idle pause on at 5 minutes, a 60-minute interval, no window
    // and no handler.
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

        // The shared instance starts stopped as well.
        QVERIFY(!ReminderScheduler::shared().isTimerActive());
    }

    void startPublishesAFreshCycleAndCountsTicks()
    {
        SchedulerRig rig;
        rig.scheduler.startReminder(30);

        // A fresh start publishes the stop reset first and then the new cycle's values, with the
        // deadline 1800 s from now.
        QCOMPARE(rig.published.entries(),
            stopSequence
                + QStringList({ "remainingSeconds=1800", "progress=0", "isPaused=false", "isIdlePaused=false",
                    "isTimerActive=true", "isMuted=false", "nextReminderDate=" + rig.inSeconds(1800) }));
        // callbackLine(false) because this rig installs no handler before starting.
        QCOMPARE(rig.lines(), QStringList({ startLine(30), callbackLine(false) }));
        QCOMPARE(rig.time.pendingSingleShotDelays(), std::vector<qint64> { 1800'000 });
        QCOMPARE(rig.time.pendingTimers(), 2); // the deadline and the tick

        rig.clearObserved();
        rig.time.advanceSeconds(10);
        QCOMPARE(rig.scheduler.remainingSeconds(), 1790);
        QCOMPARE(rig.scheduler.progress(), 10.0 / 1800);
        // Each tick publishes progress and then remainingSeconds, so 10 ticks give 20 entries,
        // starting with 1/1800 and 1799.
        QCOMPARE(rig.published.entries().mid(0, 4),
            QStringList({ "progress=" + QString::number(1.0 / 1800), "remainingSeconds=1799",
                "progress=" + QString::number(2.0 / 1800), "remainingSeconds=1798" }));
        QCOMPARE(rig.published.entries().size(), 20);
        QVERIFY(rig.lines().isEmpty());
        QVERIFY(rig.activities.events().isEmpty());
        // The pending delay shrinks as virtual time passes: 1800000 ms minus the 10000 ms elapsed.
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
        // countReminders installed a handler, so the start line now reports true.
        QCOMPARE(rig.lines(), QStringList({ startLine(10), callbackLine(true) }));
        QCOMPARE(rig.scheduler.remainingSeconds(), 600);
        QCOMPARE(rig.time.pendingSingleShotDelays(), std::vector<qint64> { 600'000 });
        QCOMPARE(rig.time.pendingTimers(), 2);
        rig.time.advanceSeconds(600);
        QCOMPARE(rig.reminders, 1);
        rig.time.advanceSeconds(3600);
        // The first cycle's deadline, due at 1800 s from its start, was replaced by the restart
        // and never fires.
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

        // Stop publishes the reset, logs nothing, records no activity and leaves no timer, even
        // from a paused countdown.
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
        // The handler records what it sees while it runs: the firing line is logged but the
        // completion line is not yet, and the timer is already inactive.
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
        // A finished countdown still reports the deadline it ended on.
        QCOMPARE(rig.scheduler.nextReminderDate(), due); // kept
        QVERIFY(rig.activities.events().isEmpty());

        // Finished: the tick stays scheduled but changes nothing.
        rig.clearObserved();
        // The tick is still scheduled after the end, but it publishes and logs nothing.
        rig.time.advanceSeconds(600);
        QVERIFY(rig.published.entries().isEmpty());
        QVERIFY(rig.lines().isEmpty());
        QCOMPARE(rig.reminders, 1);
        QCOMPARE(rig.time.pendingTimers(), 1);
        // A finished countdown refuses to shorten, and pausing it has no effect.
        QVERIFY(!rig.scheduler.applyIntervalIfSmaller(1));
        rig.scheduler.pause();
        QVERIFY(rig.published.entries().isEmpty());
        QVERIFY(rig.activities.events().isEmpty());
    }

    void callbackMayStartTheNextCycle()
    {
        SchedulerRig rig;
        // The handler swaps in a new handler and starts a 2-minute cycle from inside the call. The
        // new handler answers the next firing, so the count ends at 1 + 100.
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
        // The completion line is still logged after a handler that restarted the countdown.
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

        // Pause publishes only the flag, records a "pause" activity and stops both the deadline
        // and the tick.
        rig.scheduler.pause();
        QCOMPARE(rig.published.entries(), QStringList { "isPaused=true" });
        QCOMPARE(rig.recorded(), QStringList { "pause" });
        QCOMPARE(rig.time.pendingTimers(), 0);
        QCOMPARE(rig.scheduler.nextReminderDate(), firstDue); // left as it was

        // An hour paused leaves the count at 1700 s and progress at 100 of 1800 seconds.
        rig.time.advanceSeconds(3600);
        QCOMPARE(rig.scheduler.remainingSeconds(), 1700);
        QCOMPARE(rig.scheduler.progress(), 100.0 / 1800);
        QCOMPARE(rig.reminders, 0);

        rig.published.clear();
        // Resume publishes a new date 1700 s after the resume, not the first deadline.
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
        // Snapshots the pending deadlines, runs the operation, and then expects no published
        // entry, console line, activity or deadline change.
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
        // Advancing 600.5 s puts the time half a second after a tick.
        rig.time.advance(600'500ms);
        // Shortening moves the deadline half a second behind the tick's phase,
        // so the tick counts down to 0 before the deadline fires.
        QVERIFY(rig.scheduler.applyIntervalIfSmaller(20));
        // The shortened deadline lies 1200 s after 600.5 s, at 1800.5 s. The 1200 ticks from 601 s
        // to 1800 s bring the count to 0 before it fires.
        rig.time.advance(1199'700ms); // 1800.2 s: the tick at 1800 s is counted
        QCOMPARE(rig.scheduler.remainingSeconds(), 0);
        QCOMPARE(rig.scheduler.progress(), 1.0);
        QVERIFY(rig.scheduler.isTimerActive()); // the tick never ends a countdown
        QCOMPARE(rig.reminders, 0);

        // Resuming with 0 s left ends the countdown within the resume call: the reminder is given
        // and no deadline is scheduled.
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

        // 20 minutes is less than the 50 minutes left and the 60-minute interval, so a fresh 1200
        // s cycle starts with progress 0 and a single new deadline.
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
        // The original deadline at 3600 s from the first start was cancelled and never fires.
        rig.time.advanceSeconds(3600); // well past the old deadline
        QCOMPARE(rig.reminders, 1);
        QCOMPARE(rig.lines().count(firingLine), 1);
    }

    void notShortenedUnlessShorterThanBoth_data()
    {
        // Shortening needs fewer minutes than the running interval and fewer seconds than remain.
        // Each row fails one of these rules.
        QTest::addColumn<int>("secondsElapsed");
        QTest::addColumn<int>("minutes");

        // 45 minutes elapsed leaves 900 s, which is less than the 1200 s of 20 minutes.
        QTest::newRow("15 minutes left") << 45 * 60 << 20;
        // 40 minutes elapsed leaves exactly 1200 s, and equal is not shorter.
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

        // 0 is below 60 and applies, but the countdown uses at least 1 minute. The stored and
        // logged interval stays 0 while currentIntervalMinutes reports 1 and the count is 60 s.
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

        // While paused, shortening publishes the new count and progress, clears the date and
        // starts no timer.
        QVERIFY(rig.scheduler.applyIntervalIfSmaller(20));
        QCOMPARE(rig.published.entries(),
            QStringList({ "remainingSeconds=1200", "progress=0", "nextReminderDate=none" }));
        QCOMPARE(rig.time.pendingTimers(), 0);
        QVERIFY(rig.scheduler.isPaused());

        rig.time.advanceSeconds(60);
        rig.scheduler.resume();
        // The deadline is set from the resume, 60 s after the shortening, for the 1200 s held.
        QCOMPARE(rig.time.pendingSingleShotDelays(), std::vector<qint64> { 1200'000 });
        QCOMPARE(rig.scheduler.nextReminderDate(), rig.time.now().addSecs(1200));
    }

    void intervalsOutsideTheSettingsRangeAreClamped_data()
    {
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("used");

        // Traced: 35791394 × 60 = 2147483640 fits in int, but one more minute would not. Intervals
        // below 1 become 1.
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
        // One tick moves progress by one second over the clamped length, for example 1/12000 for
        // 200 minutes.
        QCOMPARE(rig.scheduler.progress(), 1.0 / (used * 60));
    }

    // A deadline's job runs after the work already queued on the main thread;
    // by then the scheduler may be paused or gone. Only the deadline set by
    // startReminder says so; one set by a resume stays silent.
    void lateDeadlineJobIsIgnored_data()
    {
        // setByResume decides whether the deadline comes from startReminder or from a resume, and
        // destroyed decides whether the scheduler is freed or paused before the held job runs.
        QTest::addColumn<bool>("setByResume");
        QTest::addColumn<bool>("destroyed");
        QTest::addColumn<QStringList>("expected");

        // Only the deadline from startReminder logs why its late job is ignored, with different
        // lines for a freed scheduler and a paused one.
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
        // Pausing and resuming at 30 s replaces the deadline with one 30 s later, due at 60 s as
        // before.
        if (setByResume) {
            rig.time.advanceSeconds(30);
            scheduler->pause();
            scheduler->resume();
        }
        // One second short of the deadline, so no job is held yet.
        rig.time.advanceSeconds(setByResume ? 29 : 59);
        QCOMPARE(rig.timers.held(), 0);
        rig.time.advanceSeconds(1);
        // The deadline fired and its job is waiting.
        QCOMPARE(rig.timers.held(), 1);
        // Until the job runs, the countdown stays active; the tick has already brought it to 0.
        QVERIFY(scheduler->isTimerActive()); // nothing happens before the job runs
        QCOMPARE(scheduler->remainingSeconds(), 0);

        if (destroyed)
            scheduler.reset();
        else
            scheduler->pause();
        // Cleared so the activity recorded by the pause above is not counted against the late job.
        rig.activities.clear();
        Console::Capture console;
        rig.timers.release();

        QCOMPARE(console.lines(), expected);
        QCOMPARE(rig.reminders, 0);
        QVERIFY(rig.activities.events().isEmpty());
        if (!destroyed) {
            // An ignored job leaves the paused countdown active and paused.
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
        // Stopping between the firing and its job makes the job log that it found no running
        // countdown.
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
        // The new start replaces the cycle whose deadline posted the held job.
        scheduler.startReminder(30);

        Console::Capture console;
        rig.timers.release();
        // The old job is silent, gives no reminder and leaves the new 1800 s cycle and its
        // deadline as they are.
        QCOMPARE(console.lines(), QStringList());
        QCOMPARE(rig.reminders, 0);
        QVERIFY(scheduler.isTimerActive());
        QCOMPARE(scheduler.remainingSeconds(), 1800);
        QCOMPARE(rig.time.pendingSingleShotDelays(), std::vector<qint64> { 1800 * 1000 });
    }

    // On virtual time the ticks that only count a second are stepped over at
    // once; the ticks where something happens (a quiet-hours edge, the idle
    // threshold, the user's return, a clock that jumps for daylight saving
    // time) still come one by one, so everything seen is as with every tick.
    void steppingOverQuietTicksChangesNothing_data()
    {
        // An empty zone means UTC. leastSkipped is the smallest number of ticks the skipping run
        // has to step over.
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("leastSkipped");

        // Puts the user at the computer with a 5-minute idle threshold, so idle pauses play no
        // part in rows that prepend it.
        const QStringList present = { "come back", "idle 5" };
        QTest::newRow("a countdown that ends, then ticks that do nothing")
            << QByteArray() << "2026-01-05T10:00"
            << present + QStringList { "start 30", "advance 900", "advance 1800", "start 1", "advance 3600" }
            << 6000;
        QTest::newRow("quiet hours that begin and end") << QByteArray() << "2026-01-05T10:00"
                                                        << present
                + QStringList { "quiet 10:20 10:40", "start 60", "advance 1500", "advance 1500",
                      "advance 3600" } << 6000;
        QTest::newRow("quiet hours across midnight, all day")
            << QByteArray() << "2026-01-05T21:00"
            << present + QStringList { "quiet 22:00 07:00", "start 180", "advance 86400" } << 80000;
        QTest::newRow("the user leaves, the idle pause starts and ends")
            << QByteArray() << "2026-01-05T10:00"
            << QStringList { "idle 5", "start 60", "leave", "advance 1200", "input", "advance 200",
                   "come back", "advance 600", "leave", "advance 3000" }
            << 4000;
        QTest::newRow("an idle pause inside the quiet hours")
            << QByteArray() << "2026-01-05T10:00"
            << QStringList { "idle 3", "quiet 10:10 10:30", "start 60", "leave", "advance 900", "come back",
                   "advance 1800" }
            << 2000;
        QTest::newRow("paused by hand, frozen, resumed") << QByteArray() << "2026-01-05T10:00"
                                                         << present
                + QStringList { "start 60", "advance 300", "pause", "quiet 10:05 10:15", "advance 1200",
                      "resume", "advance 1200" } << 1500;
        QTest::newRow("the idle threshold changed while the user is away")
            << QByteArray() << "2026-01-05T10:00"
            << QStringList { "idle 10", "start 60", "leave", "advance 240", "idle 3", "advance 600", "idle 0",
                   "advance 600" }
            << 500;
        // Berlin springs forward at 02:00 (to 03:00) on 29 March and falls
        // back at 03:00 (to 02:00) on 25 October 2026.
        QTest::newRow("quiet hours the clock jumps into")
            << QByteArray("Europe/Berlin") << "2026-03-29T01:00"
            << present + QStringList { "quiet 02:30 03:10", "start 120", "advance 3600", "advance 3600" }
            << 6000;
        QTest::newRow("quiet hours the clock passes twice")
            << QByteArray("Europe/Berlin") << "2026-10-25T01:00"
            << present + QStringList { "quiet 02:30 02:45", "start 180", "advance 7200", "advance 3600" }
            << 9000;
    }
    // Plays the same script from the same start twice, ticking every second and stepping over
    // quiet ticks. Every snapshot must match, only the second run may skip, and it must skip at
    // least leastSkipped ticks.
    void steppingOverQuietTicksChangesNothing()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, start);
        QFETCH(QStringList, steps);
        QFETCH(int, leastSkipped);
        const QTimeZone timeZone = zone.isEmpty() ? QTimeZone::utc() : QTimeZone(zone);
        // Named zones come from the system's tzdata. Without it the Berlin rows could not be
        // built.
        QVERIFY2(timeZone.isValid(), "the time zone database (tzdata) is needed");
        // The first ten characters are the date and the rest after the "T" is the time; for
        // example, "2026-01-05T10:00" gives 2026-01-05 and 10:00.
        const QDateTime startTime(
            QDate::fromString(start.left(10), Qt::ISODate), QTime::fromString(start.mid(11)), timeZone);

        ScriptRig everySecond(startTime, false);
        const QStringList expected = everySecond.play(steps);
        ScriptRig skipping(startTime, true);
        QCOMPARE(skipping.play(steps), expected);
        QCOMPARE(everySecond.time.skippedRuns(), 0);
        QVERIFY2(skipping.time.skippedRuns() >= leastSkipped,
            qPrintable(QStringLiteral("%1 ticks stepped over").arg(skipping.time.skippedRuns())));
    }
};

QTEST_GUILESS_MAIN(TestReminderScheduler)
#include "tst_reminderscheduler.moc"
