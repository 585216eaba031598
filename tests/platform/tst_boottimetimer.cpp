// Timers on CLOCK_BOOTTIME, on short real delays.

#include "platform/BootTimeTimerSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <ctime>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

qint64 bootTimeMs()
{
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

/// How many of this process's open descriptors are timerfds on CLOCK_BOOTTIME
/// (the kernel names a timerfd "anon_inode:[timerfd]" and lists its clock in
/// its fdinfo).
int bootTimeTimerFds()
{
    int count = 0;
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd"))
                                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& fd : fds) {
        char target[64] = {};
        const QByteArray path = QByteArrayLiteral("/proc/self/fd/") + fd.toLatin1();
        if (::readlink(path.constData(), target, sizeof target - 1) < 0
            || QByteArray(target) != QByteArrayLiteral("anon_inode:[timerfd]"))
            continue;
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (info.open(QIODevice::ReadOnly)
            && info.readAll().contains(
                QByteArrayLiteral("clockid: ") + QByteArray::number(CLOCK_BOOTTIME) + '\n'))
            ++count;
    }
    return count;
}

/// Runs the event loop until `done` holds or five seconds pass.
template <typename Done> bool waitFor(Done done)
{
    return QTest::qWaitFor(done, 5000);
}

} // namespace

class TestBootTimeTimer : public QObject {
    Q_OBJECT

private slots:
    // A single shot runs once, never before its delay has passed on the
    // boot-time clock, and its descriptor is on that clock and closed after.
    void singleShotFiresOnceAfterItsDelay_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::newRow("0 ms") << 0;
        QTest::newRow("1 ms") << 1;
        QTest::newRow("60 ms") << 60;
        QTest::newRow("1500 ms, past a whole second") << 1500;
    }
    void singleShotFiresOnceAfterItsDelay()
    {
        QFETCH(int, delayMs);
        BootTimeTimerSource source;
        const int before = bootTimeTimerFds();
        int runs = 0;
        qint64 ranAt = 0;
        const qint64 started = bootTimeMs();
        std::unique_ptr<Timer> timer = source.startSingleShot(std::chrono::milliseconds(delayMs), [&] {
            ++runs;
            ranAt = bootTimeMs();
        });
        QCOMPARE(bootTimeTimerFds(), before + 1);
        QCOMPARE(runs, 0); // never synchronously
        QVERIFY(waitFor([&] { return runs > 0; }));
        QVERIFY2(ranAt - started >= delayMs, qPrintable(QString::number(ranAt - started)));

        // It does not run again.
        bool sentinelRan = false;
        std::unique_ptr<Timer> sentinel = source.startSingleShot(100ms, [&] { sentinelRan = true; });
        QVERIFY(waitFor([&] { return sentinelRan; }));
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
        timer.reset();
        sentinel.reset();
        QCOMPARE(bootTimeTimerFds(), before);
    }

    // A timer dropped before its time never runs.
    void droppedTimerNeverRuns()
    {
        BootTimeTimerSource source;
        bool ran = false;
        std::unique_ptr<Timer> timer = source.startSingleShot(10ms, [&] { ran = true; });
        timer.reset();
        bool sentinelRan = false;
        std::unique_ptr<Timer> sentinel = source.startSingleShot(80ms, [&] { sentinelRan = true; });
        QVERIFY(waitFor([&] { return sentinelRan; }));
        QCoreApplication::processEvents();
        QVERIFY(!ran);
    }

    // A repeating timer runs every period until it drops itself from inside
    // its own action; a single shot may drop itself there too.
    void timersDropThemselvesFromTheirAction()
    {
        BootTimeTimerSource source;
        const int before = bootTimeTimerFds();
        int ticks = 0;
        std::unique_ptr<Timer> repeating;
        const qint64 started = bootTimeMs();
        repeating = source.startRepeating(20ms, [&] {
            if (++ticks == 3)
                repeating.reset();
        });
        std::unique_ptr<Timer> single;
        bool singleRan = false;
        single = source.startSingleShot(5ms, [&] {
            singleRan = true;
            single.reset();
        });
        QVERIFY(waitFor([&] { return ticks == 3 && singleRan; }));
        QVERIFY(bootTimeMs() - started >= 60);
        QVERIFY(!repeating);
        QVERIFY(!single);
        QCOMPARE(bootTimeTimerFds(), before);

        bool sentinelRan = false;
        std::unique_ptr<Timer> sentinel = source.startSingleShot(80ms, [&] { sentinelRan = true; });
        QVERIFY(waitFor([&] { return sentinelRan; }));
        QCoreApplication::processEvents();
        QCOMPARE(ticks, 3);
    }

    // Posted jobs run after the work already queued, in order.
    void postQueuesOnTheMainThread()
    {
        BootTimeTimerSource source;
        QStringList order;
        source.post([&] { order << "first"; });
        source.post([&] { order << "second"; });
        order << "now";
        QVERIFY(waitFor([&] { return order.size() == 3; }));
        QCOMPARE(order, QStringList({ "now", "first", "second" }));
    }
};

QTEST_GUILESS_MAIN(TestBootTimeTimer)
#include "tst_boottimetimer.moc"
