#include "BreakScreens.h"
#include "ShiftedZone.h"
#include "TarrioRun.h"
#include "TestDatabase.h"
#include "XDisplay.h"

#include <QTest>

#include <algorithm>
#include <cstdlib>

// Quiet hours that begin while a countdown runs and cover its deadline, on
// the built program in real time: the countdown freezes when they begin, with
// the seconds it had left, and its minute passes without a break.
//
// The window begins 30 s after the test starts (the program's clock is
// shifted by a few seconds to make that a minute boundary, see ShiftedZone):
// late enough that the program has started outside it even under a sanitizer
// on a loaded machine, early enough that the one-minute deadline falls inside.
// It lasts three minutes, well past the deadline and the end of the test. The
// test waits ten seconds past the deadline: about 75 s in all.
class TestQuietDeadline : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!TarrioRun::program().isEmpty(), "TARRIO_BIN names the built program");
        QVERIFY2(m_display.isConnected(), "run under tests/support/with-xvfb.sh");
    }

    void quietHoursOverTheDeadlineHoldTheBreak()
    {
        const ShiftedZone zone(TarrioRun::nowMs() + 30'000);
        TarrioRun run;
        run.setEnvironmentValue(QStringLiteral("TZ"), zone.tz());
        TestDatabase database(run.databasePath());
        QVERIFY2(database.setSettings({ { "reminder_interval", 1 }, { "main_countdown", 30 },
                     { "mute_start", zone.localTime(0) }, { "mute_end", zone.localTime(3) } }),
            qPrintable(database.error()));

        QVERIFY(run.start());
        const qsizetype started = run.waitForLine(BreakScreens::countdownStarted(1), 25'000);
        QVERIFY2(started >= 0, qPrintable(run.transcript()));
        QVERIFY2(
            run.arrivedAt(started) < zone.boundaryMs(), "the program started after the window had begun");

        // Frozen by the first tick inside the window, with what was left.
        const QString freezing = QStringLiteral("[ReminderScheduler] 进入免打扰，倒计时冻结于 ");
        const qsizetype frozen = run.waitForLineStartingWith(freezing, 45'000, started + 1);
        QVERIFY2(frozen >= 0, qPrintable(run.transcript()));
        QVERIFY(run.arrivedAt(frozen) >= zone.boundaryMs() - 200);
        const QString text = run.lines().at(frozen).text;
        QVERIFY2(text.endsWith(QStringLiteral(" 秒")), qPrintable(text));
        const int left = text.mid(freezing.size()).chopped(2).toInt();
        const int expected = 60 - int((zone.boundaryMs() - run.arrivedAt(started)) / 1000);
        QVERIFY2(left >= 1 && left <= 59 && std::abs(left - expected) <= 3, qPrintable(text));

        // Ten seconds past the deadline: no break, nothing on screen.
        const qint64 after = run.arrivedAt(started) + 70'000 - TarrioRun::nowMs();
        QCOMPARE(run.waitForLine(
                     BreakScreens::breakLines().constFirst(), int(std::max<qint64>(after, 0)), started + 1),
            -1);
        QCOMPARE(run.indexOf(QStringLiteral("[StatusBarManager] 提醒弹窗")), -1);
        QCOMPARE(BreakScreens::shownWindows(m_display), QString());
        QVERIFY2(run.stop(), qPrintable(run.transcript()));
    }

private:
    XDisplay m_display;
};

QTEST_GUILESS_MAIN(TestQuietDeadline)
#include "tst_quietdeadline.moc"
