#include "ManualTime.h"

#include <QTest>

#include <limits>

using namespace std::chrono_literals;

/// The virtual clock every engine and view-model test runs on.
class TestManualTime : public QObject {
    Q_OBJECT

private slots:
    void firesInDueOrderAndMovesTheClock()
    {
        ManualTime time;
        const QDateTime start = time.now();
        QStringList log;
        auto late = time.startSingleShot(3s, [&] { log << QStringLiteral("late@%1").arg(time.elapsedMs()); });
        auto tick = time.startRepeating(1s, [&] { log << QStringLiteral("tick@%1").arg(time.elapsedMs()); });
        auto early = time.startSingleShot(1500ms, [&] {
            log << QStringLiteral("early@%1").arg(time.elapsedMs());
            time.post([&] { log << QStringLiteral("posted@%1").arg(time.elapsedMs()); });
        });
        time.advance(3500ms);
        QCOMPARE(log,
            QStringList({ "tick@1000", "early@1500", "posted@1500", "tick@2000", "late@3000",
                "tick@3000" })); // a tie goes in scheduling order
        QCOMPARE(time.now(), start.addMSecs(3500));
        QCOMPARE(time.pendingTimers(), 1); // the repeating tick
    }

    void destroyingAHandleCancels()
    {
        ManualTime time;
        int fired = 0;
        auto timer = time.startSingleShot(1s, [&] { ++fired; });
        timer.reset();
        time.advance(2s);
        QCOMPARE(fired, 0);
        QCOMPARE(time.pendingTimers(), 0);
    }

    void aTimerMayCancelItselfAndOthersFromItsAction()
    {
        ManualTime time;
        std::unique_ptr<Timer> tick, other;
        int ticks = 0, others = 0;
        tick = time.startRepeating(1s, [&] {
            ++ticks;
            tick.reset();
            other.reset();
        });
        other = time.startSingleShot(1s, [&] { ++others; });
        time.advance(5s);
        QCOMPARE(ticks, 1);
        QCOMPARE(others, 0);
    }

    // A sleep moves the wall clock and brings the timers that count suspended
    // time closer; the others stand still. Nothing fires until time is
    // advanced again, and then in due order.
    void suspendBringsOnlySuspendAwareTimersCloser_data()
    {
        QTest::addColumn<int>("sleepSeconds");
        QTest::addColumn<QStringList>("firedAtWake");
        QTest::addColumn<QStringList>("firedLater");

        QTest::newRow("short sleep") << 30 << QStringList {} << QStringList { "boot@70000", "plain@100000" };
        QTest::newRow("past the boot timer")
            << 120 << QStringList { "boot@0" } << QStringList { "plain@100000" };
        QTest::newRow("past both") << 500 << QStringList { "boot@0" } << QStringList { "plain@100000" };
    }
    void suspendBringsOnlySuspendAwareTimersCloser()
    {
        QFETCH(int, sleepSeconds);
        QFETCH(QStringList, firedAtWake);
        QFETCH(QStringList, firedLater);
        ManualTime time;
        const QDateTime start = time.now();
        QStringList log;
        auto plain
            = time.startSingleShot(100s, [&] { log << QStringLiteral("plain@%1").arg(time.elapsedMs()); });
        auto boot = time.suspendAwareTimers().startSingleShot(
            100s, [&] { log << QStringLiteral("boot@%1").arg(time.elapsedMs()); });

        time.suspend(std::chrono::seconds(sleepSeconds));
        QVERIFY(log.isEmpty());
        QCOMPARE(time.now(), start.addSecs(sleepSeconds));
        time.advance(0ms);
        QCOMPARE(log, firedAtWake);
        log.clear();
        time.advance(200s);
        QCOMPARE(log, firedLater);
    }

    void wallTimeJumpsWithoutFiringTimers()
    {
        ManualTime time;
        int fired = 0;
        auto timer = time.startSingleShot(10s, [&] { ++fired; });
        const QDateTime night(QDate(2026, 1, 5), QTime(23, 30), QTimeZone::utc());
        time.setWallTime(night);
        QCOMPARE(time.now(), night);
        QCOMPARE(fired, 0);
        QCOMPARE(time.pendingSingleShotDelays(), std::vector<qint64> { 10000 });
        time.advance(10s);
        QCOMPARE(fired, 1);
        QCOMPARE(time.now(), night.addSecs(10));
    }

    // A repeating timer that can say which of its runs are quiet: here every
    // run at a whole multiple of five seconds matters, the others only count.
    // Quiet runs are stepped over at once, up to the next run that matters,
    // the next other timer or the end of the step; the count comes out the
    // same either way.
    void quietRunsAreSteppedOver_data()
    {
        QTest::addColumn<bool>("skipping");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("off (as constructed)")
            << false
            << QStringList { "run@1000", "run@2000", "run@3000", "run@4000", "run@5000", "run@6000",
                   "other@6500", "run@7000", "run@8000", "run@9000", "run@10000", "run@11000", "run@12000" };
        QTest::newRow("on") << true
                            << QStringList { "skip 4@4000", "run@5000", "run@6000", "other@6500",
                                   "skip 3@9000", "run@10000", "skip 2@12000" };
    }
    void quietRunsAreSteppedOver()
    {
        QFETCH(bool, skipping);
        QFETCH(QStringList, expected);
        ManualTime time;
        time.setSkipQuietRuns(skipping);
        QStringList log;
        qint64 count = 0;
        auto ticking = time.startRepeatingSkippable(1s,
            [&] {
                ++count;
                log << QStringLiteral("run@%1").arg(time.elapsedMs());
            },
            { [&](std::chrono::milliseconds) { return (5 - time.elapsedMs() / 1000 % 5) % 5; },
                [&](qint64 runs) {
                    count += runs;
                    log << QStringLiteral("skip %1@%2").arg(runs).arg(time.elapsedMs());
                } });
        auto other
            = time.startSingleShot(6500ms, [&] { log << QStringLiteral("other@%1").arg(time.elapsedMs()); });
        time.advance(12s);
        QCOMPARE(log, expected);
        QCOMPARE(count, 12);
        QCOMPARE(time.skippedRuns(), skipping ? 9 : 0);
        QCOMPARE(time.skips(), skipping ? 3 : 0);
        QCOMPARE(time.now(), ManualTime().now().addSecs(12));
    }

    // Another timer due at the very time of a run keeps its place in the
    // order of scheduling; a job still posted runs before anything is
    // stepped over.
    void skippingKeepsTheOrderOfTiesAndPostedJobs()
    {
        ManualTime time;
        time.setSkipQuietRuns(true);
        QStringList log;
        auto before
            = time.startSingleShot(3s, [&] { log << QStringLiteral("before@%1").arg(time.elapsedMs()); });
        auto ticking = time.startRepeatingSkippable(1s,
            [&] { log << QStringLiteral("run@%1").arg(time.elapsedMs()); },
            { [](std::chrono::milliseconds) { return std::numeric_limits<qint64>::max(); },
                [&](qint64 runs) { log << QStringLiteral("skip %1@%2").arg(runs).arg(time.elapsedMs()); } });
        auto after
            = time.startSingleShot(6s, [&] { log << QStringLiteral("after@%1").arg(time.elapsedMs()); });
        time.post([&] { log << QStringLiteral("posted@%1").arg(time.elapsedMs()); });
        time.advance(9s);
        QCOMPARE(log,
            QStringList({ "run@1000", "posted@1000", "run@2000", "before@3000", "skip 3@5000", "run@6000",
                "after@6000", "skip 3@9000" }));
    }

    // Two skippable timers half a period apart are stepped over together, up
    // to the first run of either that is not quiet; each is asked from the
    // time its own next run is due.
    void skippableTimersAreSteppedOverTogether()
    {
        ManualTime time;
        time.setSkipQuietRuns(true);
        QStringList log;
        auto skippable = [&](const QString& name, std::function<qint64(qint64 firstRunAt)> quiet) {
            return TimerSource::QuietRuns { [&time, quiet](std::chrono::milliseconds in) {
                                               return quiet(time.elapsedMs() + in.count());
                                           },
                [&, name](qint64 runs) {
                    log << QStringLiteral("%1 skip %2@%3").arg(name).arg(runs).arg(time.elapsedMs());
                } };
        };
        auto a = time.startRepeatingSkippable(
            1s, [&] { log << QStringLiteral("A@%1").arg(time.elapsedMs()); },
            skippable("A", [](qint64) { return std::numeric_limits<qint64>::max(); }));
        time.advance(500ms);
        // B's run at 5.5 s is the one that matters.
        auto b = time.startRepeatingSkippable(
            1s, [&] { log << QStringLiteral("B@%1").arg(time.elapsedMs()); },
            skippable(
                "B", [](qint64 firstRunAt) { return std::max<qint64>((5500 - firstRunAt) / 1000, 0); }));
        time.advance(6500ms);
        QCOMPARE(
            log, QStringList({ "B skip 4@4500", "A skip 5@5000", "B@5500", "A@6000", "B@6500", "A@7000" }));
    }
};

QTEST_GUILESS_MAIN(TestManualTime)
#include "tst_manualtime.moc"
