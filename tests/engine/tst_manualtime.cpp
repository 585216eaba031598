#include "ManualTime.h"

#include <QTest>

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
};

QTEST_GUILESS_MAIN(TestManualTime)
#include "tst_manualtime.moc"
