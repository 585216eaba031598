#include "BreakScreens.h"
#include "TarrioRun.h"
#include "TestDatabase.h"
#include "XDisplay.h"

#include <QTest>

// A whole break on the built program, in real time: a one-minute countdown
// ends, the overlay covers both monitors with the user's picture, and a click
// on "跳过休息" on one monitor ends the break on both and starts the next
// countdown.
class TestBreakSkip : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!TarrioRun::program().isEmpty(), "TARRIO_BIN names the built program");
        QVERIFY2(m_display.isConnected(), "run under tests/support/with-xvfb.sh");
        QCOMPARE(m_display.rootGeometry(), QRect(0, 0, 3840, 1080));
    }

    void skipEndsTheBreakOnEveryMonitor()
    {
        TarrioRun run;
        const QString picture = BreakScreens::installPicture(run.dataPath());
        QVERIFY(!picture.isEmpty());
        TestDatabase database(run.databasePath());
        QVERIFY2(
            database.setSettings({ { "reminder_interval", 1 }, { "main_countdown", 30 },
                { "mute_start", QStringLiteral("") }, { "mute_end", QStringLiteral("") },
                { "background_mode", QStringLiteral("customImage") }, { "background_image_path", picture } }),
            qPrintable(database.error()));

        QVERIFY(run.start());
        const qsizetype started = run.waitForLine(BreakScreens::countdownStarted(1), 60'000);
        QVERIFY2(started >= 0, qPrintable(run.transcript()));
        QCOMPARE(BreakScreens::shownWindows(m_display), QString());

        qsizetype shown = -1;
        const QString problem = BreakScreens::waitForBreak(run, m_display, started + 1, 90'000, true, &shown);
        QVERIFY2(problem.isEmpty(), qPrintable(problem + u'\n' + run.transcript()));
        // The deadline is the countdown's start plus its minute.
        const qsizetype deadline = run.indexOf(BreakScreens::breakLines().constFirst(), started + 1);
        const qint64 waited = run.arrivedAt(deadline) - run.arrivedAt(started);
        QVERIFY2(waited >= 59'500 && waited < 70'000, qPrintable(QString::number(waited)));

        // One click on the right monitor's button ends the break everywhere.
        QVERIFY(XDisplay::click(BreakScreens::skipButton(BreakScreens::monitors().at(1))));
        const qsizetype closed = run.waitForLine(BreakScreens::breakClosed(), 15'000, shown + 1);
        QVERIFY2(closed >= 0, qPrintable(run.transcript()));
        // Long before the break's own 30 seconds were up.
        QVERIFY(run.arrivedAt(closed) - run.arrivedAt(shown) < 25'000);
        QVERIFY2(run.waitForLine(BreakScreens::countdownStarted(1), 10'000, closed + 1) > closed,
            qPrintable(run.transcript()));
        QTRY_COMPARE_WITH_TIMEOUT(BreakScreens::shownWindows(m_display), QString(), 10'000);

        QVERIFY2(run.stop(), qPrintable(run.transcript()));
        QCOMPARE(run.indexOf(BreakScreens::breakClosed(), closed + 1), -1);
    }

private:
    XDisplay m_display;
};

QTEST_GUILESS_MAIN(TestBreakSkip)
#include "tst_breakskip.moc"
