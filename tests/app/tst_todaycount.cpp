#include "BreakScreens.h"
#include "TarrioRun.h"
#include "XDisplay.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

// Today's break count keeps to the day on the built program, read from
// outside in /proc/<pid>/fdinfo: the timer that recounts at local midnight is
// a timerfd on CLOCK_BOOTTIME, which goes on while the machine sleeps (a
// timer on the monotonic clock stops, and after sleeping past midnight the
// dashboard would show yesterday's count), and a timerfd on CLOCK_REALTIME
// armed to be cancelled when the clock is set makes it recount at once.
//
// The program runs in a zone whose midnight lies a set time ahead.
namespace {

struct TimerFd {
    int clock = -1;
    int flags = 0; ///< as given to timerfd_settime
    qint64 remainingSeconds = 0;
};

/// Every timerfd of process `pid`, as the kernel lists it.
QList<TimerFd> timerFds(qint64 pid)
{
    QList<TimerFd> timers;
    const QString folder = QStringLiteral("/proc/%1/").arg(pid);
    const QStringList fds = QDir(folder + QStringLiteral("fd"))
                                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    static const QRegularExpression clock(
        QStringLiteral("^clockid: (\\d+)$"), QRegularExpression::MultilineOption);
    static const QRegularExpression flags(
        QStringLiteral("^settime flags: (\\d+)$"), QRegularExpression::MultilineOption);
    static const QRegularExpression value(
        QStringLiteral("^it_value: \\((\\d+), (\\d+)\\)$"), QRegularExpression::MultilineOption);
    for (const QString& fd : fds) {
        char target[64] = {};
        const QByteArray link = (folder + QStringLiteral("fd/") + fd).toLocal8Bit();
        if (::readlink(link.constData(), target, sizeof target - 1) < 0
            || QByteArray(target) != QByteArrayLiteral("anon_inode:[timerfd]"))
            continue;
        QFile info(folder + QStringLiteral("fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(info.readAll());
        TimerFd timer;
        timer.clock = clock.match(text).captured(1).toInt();
        // Printed in octal.
        timer.flags = flags.match(text).captured(1).toInt(nullptr, 8);
        timer.remainingSeconds = value.match(text).captured(1).toLongLong();
        timers << timer;
    }
    return timers;
}

/// A POSIX TZ value in which local midnight falls at `midnightMs` (ms since
/// 1970, UTC, a whole second): local time is UTC plus an offset under a day.
QString zoneWithMidnightAt(qint64 midnightMs)
{
    const qint64 offset = (86'400 - (midnightMs / 1000) % 86'400) % 86'400;
    return QStringLiteral("TST-%1:%2:%3")
        .arg(offset / 3600)
        .arg(offset / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(offset % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

class TestTodayCount : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!TarrioRun::program().isEmpty(), "TARRIO_BIN names the built program");
        QVERIFY2(m_display.isConnected(), "run under tests/support/with-xvfb.sh");
    }

    void midnightOnBootTimeAndSetClockHeard_data()
    {
        QTest::addColumn<int>("minutesToMidnight");
        QTest::newRow("three hours to midnight") << 180;
        QTest::newRow("twenty hours to midnight") << 1200;
    }
    void midnightOnBootTimeAndSetClockHeard()
    {
        QFETCH(int, minutesToMidnight);
        const qint64 midnightMs = (TarrioRun::nowMs() / 1000 + qint64(minutesToMidnight) * 60) * 1000;
        TarrioRun run;
        run.setEnvironmentValue(QStringLiteral("TZ"), zoneWithMidnightAt(midnightMs));
        QVERIFY(run.start());
        // The count is read, and its midnight timer set, before the
        // countdown starts.
        QVERIFY2(
            run.waitForLine(BreakScreens::countdownStarted(60), 30'000) >= 0, qPrintable(run.transcript()));

        const QList<TimerFd> timers = timerFds(run.processId());
        const qint64 toMidnight = (midnightMs - TarrioRun::nowMs()) / 1000;
        bool midnight = false;
        bool clockSet = false;
        QStringList seen;
        for (const TimerFd& timer : timers) {
            seen << QStringLiteral("clock %1, flags %2, %3 s")
                        .arg(timer.clock)
                        .arg(timer.flags)
                        .arg(timer.remainingSeconds);
            // Set at start-up, a few seconds ago at most.
            if (timer.clock == CLOCK_BOOTTIME && timer.remainingSeconds <= toMidnight + 1
                && timer.remainingSeconds >= toMidnight - 60)
                midnight = true;
            if (timer.clock == CLOCK_REALTIME && timer.flags == (TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET))
                clockSet = true;
        }
        QVERIFY2(midnight && clockSet,
            qPrintable(QStringLiteral("%1 s to midnight; timers: %2").arg(toMidnight).arg(seen.join(u"; "))));
        QVERIFY(run.stop());
    }

private:
    XDisplay m_display;
};

QTEST_GUILESS_MAIN(TestTodayCount)
#include "tst_todaycount.moc"
