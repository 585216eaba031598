// Deliveries at start and then every four hours, on virtual time.
#include "reporting/UploadTimer.h"

#include "ManualTime.h"

#include <QTest>

class TestUploadTimer : public QObject {
    Q_OBJECT

private slots:
    void flushesAtStartThenEveryFourHours();
};

void TestUploadTimer::flushesAtStartThenEveryFourHours()
{
    ManualTime time;
    int flushes = 0;
    UploadTimer timer(time, [&flushes] { ++flushes; });
    // Constructing the timer does not flush; start() does, at once.
    QCOMPARE(flushes, 0);

    timer.start();
    QCOMPARE(flushes, 1);
    // 14399 s is one second short of four hours (14400 s), so no second flush yet.
    time.advanceSeconds(14399);
    QCOMPARE(flushes, 1);
    time.advanceSeconds(1);
    QCOMPARE(flushes, 2);
    // Three more four-hour periods add one flush each: 2 + 3 = 5.
    time.advanceSeconds(3 * 14400);
    QCOMPARE(flushes, 5);

    timer.stop();
    QVERIFY(!timer.isActive());
    // After stop(), no further period flushes.
    time.advanceSeconds(2 * 14400);
    QCOMPARE(flushes, 5);
}

QTEST_GUILESS_MAIN(TestUploadTimer)
#include "tst_uploadtimer.moc"
