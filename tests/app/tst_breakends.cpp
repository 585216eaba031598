#include "BreakScreens.h"
#include "TarrioRun.h"
#include "TestDatabase.h"
#include "XDisplay.h"

#include <QTest>

// A break nobody skips, on the built program in real time: it covers both
// monitors (over the desktop's own background: no picture is chosen), closes
// itself when its countdown of five seconds has run out, and the next
// one-minute countdown starts.
class TestBreakEnds : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!TarrioRun::program().isEmpty(), "TARRIO_BIN names the built program");
        QVERIFY2(m_display.isConnected(), "run under tests/support/with-xvfb.sh");
        QCOMPARE(m_display.rootGeometry(), QRect(0, 0, 3840, 1080));
    }

    void breakEndsWhenItsCountdownRunsOut()
    {
        TarrioRun run;
        TestDatabase database(run.databasePath());
        // Five seconds lie outside what the settings form offers; the stored
        // value is used as it is.
        QVERIFY2(database.setSettings({ { "reminder_interval", 1 }, { "main_countdown", 5 },
                     { "mute_start", QStringLiteral("") }, { "mute_end", QStringLiteral("") } }),
            qPrintable(database.error()));

        QVERIFY(run.start());
        const qsizetype started = run.waitForLine(BreakScreens::countdownStarted(1), 60'000);
        QVERIFY2(started >= 0, qPrintable(run.transcript()));

        qsizetype shown = -1;
        const QString problem
            = BreakScreens::waitForBreak(run, m_display, started + 1, 90'000, false, &shown);
        QVERIFY2(problem.isEmpty(), qPrintable(problem + u'\n' + run.transcript()));

        const qsizetype closed = run.waitForLine(BreakScreens::breakClosed(), 30'000, shown + 1);
        QVERIFY2(closed >= 0, qPrintable(run.transcript()));
        // Five ticks of a second each, counted from the model's start, which
        // comes just before the windows.
        const qsizetype counting = run.indexOf(QStringLiteral("[StatusBarManager] 提醒弹窗"), started + 1);
        const qint64 lasted = run.arrivedAt(closed) - run.arrivedAt(counting);
        QVERIFY2(lasted >= 4'500 && lasted < 20'000, qPrintable(QString::number(lasted)));
        QVERIFY2(run.waitForLine(BreakScreens::countdownStarted(1), 10'000, closed + 1) > closed,
            qPrintable(run.transcript()));
        QTRY_COMPARE_WITH_TIMEOUT(BreakScreens::shownWindows(m_display), QString(), 10'000);

        QVERIFY2(run.stop(), qPrintable(run.transcript()));
    }

private:
    XDisplay m_display;
};

QTEST_GUILESS_MAIN(TestBreakEnds)
#include "tst_breakends.moc"
