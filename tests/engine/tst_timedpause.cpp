#include "SchedulerRig.h"

#include "engine/TimedPause.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace std::chrono_literals;

namespace {

/// A scheduler on virtual time with a timed pause whose end is kept by the
/// same virtual time.
struct TimedRig : SchedulerRig {
    using SchedulerRig::SchedulerRig;
    TimedPause timed { scheduler, time, time };
    QSignalSpy ends { &timed, &TimedPause::endsAtChanged };
};

QStringList withoutTimedPauseLines(const QStringList& lines)
{
    QStringList kept;
    for (const QString& line : lines) {
        if (!line.startsWith(QStringLiteral("[TimedPause] ")))
            kept << line;
    }
    return kept;
}

/// Runs `timedStep` on the twin with the timed pause, then `byHandStep` on
/// the other, and compares what each published, recorded and printed (the
/// timed pause's own lines aside). Returns the lines the timed twin printed.
/// Console captures see every line of the process, so the twins' lines are
/// taken one after the other.
template <typename TimedStep, typename ByHandStep>
QStringList compareSteps(TimedRig& timed, SchedulerRig& byHand, TimedStep timedStep, ByHandStep byHandStep)
{
    timed.clearObserved();
    byHand.clearObserved();
    timedStep();
    const QStringList timedLines = timed.lines();
    byHand.console.clear();
    byHandStep();
    [&] {
        QCOMPARE(timed.published.entries(), byHand.published.entries());
        QCOMPARE(timed.recorded(), byHand.recorded());
        QCOMPARE(withoutTimedPauseLines(timedLines), byHand.lines());
    }();
    return timedLines;
}

/// The dashboard's resume.
void resumeAsTheDashboard(ReminderScheduler& scheduler)
{
    scheduler.setIsIdlePaused(false);
    scheduler.resume();
}

QDateTime at(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 1, 5), QTime(hour, minute, second), QTimeZone::utc());
}

using Setup = std::function<void(SchedulerRig&)>;

} // namespace

Q_DECLARE_METATYPE(std::chrono::minutes)
Q_DECLARE_METATYPE(Setup)

/// The pause that ends by itself: it pauses as the pause by hand does, resumes
/// as the dashboard does, and nothing else ends it but its own end.
class TestTimedPause : public QObject {
    Q_OBJECT

private slots:
    void pausesAndResumesAsByHand_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<std::chrono::minutes>("duration");
        QTest::addColumn<QString>("toolTip");

        QTest::newRow("30 minutes") << at(9, 59, 35) << 30min << "已暂停，10:30 自动继续";
        QTest::newRow("1 hour") << at(9, 59, 35) << std::chrono::minutes(60) << "已暂停，11:00 自动继续";
        QTest::newRow("2 hours") << at(9, 59, 35) << std::chrono::minutes(120) << "已暂停，12:00 自动继续";
        // The local wall time of the end, past midnight.
        QTest::newRow("local time, past midnight") << QDateTime(QDate(2026, 1, 5), QTime(23, 45),
            QTimeZone(8 * 3600)) << 30min << "已暂停，00:15 自动继续";
    }
    void pausesAndResumesAsByHand()
    {
        QFETCH(QDateTime, start);
        QFETCH(std::chrono::minutes, duration);
        QFETCH(QString, toolTip);

        // Twins: one paused for a while, one paused by hand and resumed from
        // the dashboard at the same moments.
        TimedRig timed(start);
        SchedulerRig byHand(start);
        for (SchedulerRig* rig : { static_cast<SchedulerRig*>(&timed), &byHand }) {
            rig->scheduler.startReminder(90);
            rig->time.advanceSeconds(25);
            rig->clearObserved();
        }

        QVERIFY(timed.timed.canStart());
        bool started = false;
        QStringList lines = compareSteps(
            timed, byHand, [&] { started = timed.timed.start(duration); }, [&] { byHand.scheduler.pause(); });
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(started);
        QCOMPARE(timed.recorded(), QStringList { "pause" });
        const QDateTime end = start.addSecs(25 + duration.count() * 60);
        QVERIFY(timed.timed.isPending());
        QCOMPARE(timed.timed.endsAt(), end);
        QCOMPARE(timed.ends.size(), 1);
        QCOMPARE(timed.timed.toolTipText(), toolTip);
        QCOMPARE(lines,
            QStringList { QStringLiteral("[TimedPause] 暂停倒计时 %1 分钟，%2 自动继续")
                              .arg(duration.count())
                              .arg(end.toString(QStringLiteral("HH:mm"))) });
        QVERIFY(!timed.timed.canStart());

        // Paused for the whole time, to the millisecond.
        const qint64 ms = std::chrono::milliseconds(duration).count();
        timed.time.advance(std::chrono::milliseconds(ms - 1));
        byHand.time.advance(std::chrono::milliseconds(ms - 1));
        QVERIFY(timed.scheduler.isPaused());
        QCOMPARE(timed.scheduler.remainingSeconds(), 90 * 60 - 25);

        lines = compareSteps(
            timed, byHand, [&] { timed.time.advance(1ms); },
            [&] {
                byHand.time.advance(1ms);
                resumeAsTheDashboard(byHand.scheduler);
            });
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(timed.recorded(), QStringList { "resume" });
        QCOMPARE(lines, QStringList { QStringLiteral("[TimedPause] 定时暂停结束，继续倒计时") });
        QVERIFY(!timed.scheduler.isPaused());
        QCOMPARE(timed.scheduler.nextReminderDate(), end.addSecs(90 * 60 - 25));
        QVERIFY(!timed.timed.isPending());
        QVERIFY(!timed.timed.endsAt().isValid());
        QVERIFY(timed.timed.toolTipText().isEmpty());
        QCOMPARE(timed.ends.size(), 2);

        // The countdown then runs on and ends as usual, with nothing more
        // from the timed pause.
        timed.countReminders();
        timed.clearObserved();
        timed.time.advanceSeconds(90 * 60 - 25);
        QCOMPARE(timed.reminders, 1);
        QVERIFY(timed.recorded().isEmpty());
        QCOMPARE(timed.ends.size(), 2);
    }

    // Any other end of the pause drops the pending resume: a later pause by
    // hand is not ended by the stale one.
    void otherEndsCancel_data()
    {
        QTest::addColumn<Setup>("end");

        QTest::newRow("resume from the menu or the dashboard")
            << Setup([](SchedulerRig& rig) { resumeAsTheDashboard(rig.scheduler); });
        QTest::newRow("fresh start") << Setup([](SchedulerRig& rig) { rig.scheduler.startReminder(60); });
        QTest::newRow("stop and start") << Setup([](SchedulerRig& rig) {
            rig.scheduler.stopReminder();
            rig.scheduler.startReminder(60);
        });
    }
    void otherEndsCancel()
    {
        QFETCH(Setup, end);

        TimedRig rig;
        rig.scheduler.startReminder(60);
        QVERIFY(rig.timed.start(30min));
        rig.time.advanceSeconds(10 * 60);
        end(rig);
        QVERIFY(!rig.timed.isPending());
        QVERIFY(!rig.timed.endsAt().isValid());
        QVERIFY(rig.timed.toolTipText().isEmpty());
        QCOMPARE(rig.ends.size(), 2);
        // Only the running countdown's own deadline and tick are left.
        QCOMPARE(rig.time.pendingTimers(), 2);

        rig.time.advanceSeconds(60);
        rig.scheduler.pause();
        rig.clearObserved();
        rig.time.advanceSeconds(3 * 3600);
        QVERIFY(rig.scheduler.isPaused());
        QVERIFY(rig.lines().isEmpty());
        QVERIFY(rig.published.entries().isEmpty());
        QVERIFY(rig.recorded().isEmpty());
        QCOMPARE(rig.ends.size(), 2);
    }

    // A new timed pause after a hand resume keeps only its own end; while one
    // runs, another is refused (the countdown is paused) and the end stays.
    void newTimedPauseReplacesTheEnd()
    {
        TimedRig rig;
        rig.scheduler.startReminder(60);
        QVERIFY(rig.timed.start(2h));
        rig.time.advanceSeconds(5 * 60);
        resumeAsTheDashboard(rig.scheduler);
        rig.time.advanceSeconds(60);
        QVERIFY(rig.timed.start(30min));
        const QDateTime end = rig.time.now().addSecs(30 * 60);
        QCOMPARE(rig.timed.endsAt(), end);
        QVERIFY(!rig.timed.start(1h));
        QCOMPARE(rig.timed.endsAt(), end);
        QCOMPARE(rig.time.pendingSingleShotDelays(), std::vector<qint64> { 30 * 60'000 });

        rig.clearObserved();
        rig.time.advanceSeconds(30 * 60);
        QCOMPARE(rig.recorded(), QStringList { "resume" });
        QCOMPARE(rig.lines().value(0), QStringLiteral("[TimedPause] 定时暂停结束，继续倒计时"));
        // Past the first pause's old end: nothing more from it.
        rig.clearObserved();
        rig.time.advanceSeconds(2 * 3600);
        QVERIFY(rig.recorded().isEmpty());
        QCOMPARE(withoutTimedPauseLines(rig.lines()), rig.lines());
    }

    // Quitting drops the pending resume with the rest of the program.
    void quittingDropsTheResume()
    {
        SchedulerRig rig;
        rig.scheduler.startReminder(60);
        auto timed = std::make_unique<TimedPause>(rig.scheduler, rig.time, rig.time);
        QVERIFY(timed->start(30min));
        QCOMPARE(rig.time.pendingTimers(), 1);
        timed.reset();
        QCOMPARE(rig.time.pendingTimers(), 0);
        rig.clearObserved();
        rig.time.advanceSeconds(3600);
        QVERIFY(rig.scheduler.isPaused());
        QVERIFY(rig.recorded().isEmpty());
        QVERIFY(rig.published.entries().isEmpty());
    }

    // Refused exactly when the pause entry would change nothing: nothing is
    // published, recorded, printed or scheduled.
    void refused_data()
    {
        QTest::addColumn<Setup>("setup");

        QTest::newRow("stopped") << Setup([](SchedulerRig&) {});
        QTest::newRow("finished") << Setup([](SchedulerRig& rig) {
            rig.scheduler.startReminder(1);
            rig.time.advanceSeconds(61);
        });
        QTest::newRow("quiet hours") << Setup([](SchedulerRig& rig) {
            rig.scheduler.updateMuteConfig(QStringLiteral("09:00"), QStringLiteral("12:00"));
            rig.scheduler.startReminder(60);
        });
        QTest::newRow("paused by hand") << Setup([](SchedulerRig& rig) {
            rig.scheduler.startReminder(60);
            rig.scheduler.pause();
        });
        QTest::newRow("idle-paused") << Setup([](SchedulerRig& rig) {
            rig.scheduler.startReminder(60);
            rig.idle.seconds = 300;
            rig.time.advanceSeconds(1);
        });
    }
    void refused()
    {
        QFETCH(Setup, setup);

        TimedRig rig;
        setup(rig);
        rig.clearObserved();
        const int timers = rig.time.pendingTimers();
        QVERIFY(!rig.timed.canStart());
        QVERIFY(!rig.timed.start(30min));
        QVERIFY(!rig.timed.isPending());
        QVERIFY(!rig.timed.endsAt().isValid());
        QVERIFY(rig.timed.toolTipText().isEmpty());
        QCOMPARE(rig.time.pendingTimers(), timers);
        QVERIFY(rig.published.entries().isEmpty());
        QVERIFY(rig.recorded().isEmpty());
        QVERIFY(rig.lines().isEmpty());
        QCOMPARE(rig.ends.size(), 0);
    }

    // An end inside the quiet hours resumes into the frozen countdown that
    // the dashboard's resume would give; the window's end thaws it.
    void endInsideQuietHoursStaysFrozen()
    {
        TimedRig timed(at(21, 50));
        SchedulerRig byHand(at(21, 50));
        for (SchedulerRig* rig : { static_cast<SchedulerRig*>(&timed), &byHand }) {
            rig->scheduler.updateMuteConfig(QStringLiteral("22:00"), QStringLiteral("07:00"));
            rig->scheduler.startReminder(60);
            rig->time.advanceSeconds(5);
        }
        QVERIFY(timed.timed.start(30min));
        byHand.scheduler.pause();
        // A pause by hand has no tick: the window is noticed at the resume.
        timed.time.advance(30min - 1ms);
        byHand.time.advance(30min - 1ms);
        QVERIFY(!timed.scheduler.isMuted());

        const QStringList lines = compareSteps(
            timed, byHand, [&] { timed.time.advance(1ms); },
            [&] {
                byHand.time.advance(1ms);
                resumeAsTheDashboard(byHand.scheduler);
            });
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(timed.recorded(), QStringList { "resume" });
        QCOMPARE(lines,
            QStringList({ QStringLiteral("[TimedPause] 定时暂停结束，继续倒计时"),
                schedulerLine(QStringLiteral("进入免打扰，倒计时冻结于 3595 秒")) }));
        QVERIFY(!timed.scheduler.isPaused());
        QVERIFY(timed.scheduler.isMuted());
        QVERIFY(timed.scheduler.isTimerActive());
        QVERIFY(!timed.scheduler.nextReminderDate().isValid());
        QVERIFY(timed.time.pendingSingleShotDelays().empty());

        // At 07:00 the frozen seconds go on.
        timed.time.setWallTime(QDateTime(QDate(2026, 1, 6), QTime(6, 59, 59), QTimeZone::utc()));
        timed.time.advanceSeconds(1);
        QVERIFY(!timed.scheduler.isMuted());
        QCOMPARE(timed.time.pendingSingleShotDelays(), std::vector<qint64> { 3595'000 });
    }
};

QTEST_GUILESS_MAIN(TestTimedPause)
#include "tst_timedpause.moc"
