#include "BreakScreens.h"
#include "ShiftedZone.h"
#include "TarrioRun.h"
#include "TestDatabase.h"
#include "XDisplay.h"

#include <QTest>

// Started inside the quiet hours, on the built program in real time: the
// countdown stays frozen at its full minute, nothing appears, and when the
// window ends the whole minute still lies ahead; then the break comes.
//
// The window ends 25 s after the test starts (the program's clock is shifted
// by a few seconds to make that a minute boundary, see ShiftedZone) and began
// two minutes before. About 90 s in all.
class TestQuietStart : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!TarrioRun::program().isEmpty(), "TARRIO_BIN names the built program");
        QVERIFY2(m_display.isConnected(), "run under tests/support/with-xvfb.sh");
    }

    void countdownStartsFrozenAndRunsWhenTheQuietHoursEnd()
    {
        const ShiftedZone zone(TarrioRun::nowMs() + 25'000);
        TarrioRun run;
        run.setEnvironmentValue(QStringLiteral("TZ"), zone.tz());
        const QString picture = BreakScreens::installPicture(run.dataPath());
        QVERIFY(!picture.isEmpty());
        TestDatabase database(run.databasePath());
        QVERIFY2(
            database.setSettings({ { "reminder_interval", 1 }, { "main_countdown", 30 },
                { "mute_start", zone.localTime(-2) }, { "mute_end", zone.localTime(0) },
                { "background_mode", QStringLiteral("customImage") }, { "background_image_path", picture } }),
            qPrintable(database.error()));

        QVERIFY(run.start());
        const qsizetype started = run.waitForLine(BreakScreens::countdownStarted(1), 20'000);
        QVERIFY2(started >= 0, qPrintable(run.transcript()));
        QVERIFY2(
            run.arrivedAt(started) < zone.boundaryMs(), "the program started after the window had ended");
        QVERIFY2(run.waitForLine(
                     QStringLiteral("[ReminderScheduler] 进入免打扰，倒计时冻结于 60 秒"), 5'000, started + 1)
                > started,
            qPrintable(run.transcript()));

        const qsizetype thawed = run.waitForLine(
            QStringLiteral("[ReminderScheduler] 免打扰结束，从冻结处继续倒计时"), 40'000, started + 1);
        QVERIFY2(thawed >= 0, qPrintable(run.transcript()));
        QVERIFY(run.arrivedAt(thawed) >= zone.boundaryMs() - 200);
        QCOMPARE(run.indexOf(BreakScreens::breakLines().constFirst()), -1);
        QCOMPARE(BreakScreens::shownWindows(m_display), QString());

        // A full minute after the window ended, not what would have been
        // left had the countdown run through it.
        qsizetype shown = -1;
        const QString problem = BreakScreens::waitForBreak(run, m_display, thawed + 1, 80'000, true, &shown);
        QVERIFY2(problem.isEmpty(), qPrintable(problem + u'\n' + run.transcript()));
        const qsizetype deadline = run.indexOf(BreakScreens::breakLines().constFirst(), thawed + 1);
        const qint64 waited = run.arrivedAt(deadline) - run.arrivedAt(thawed);
        QVERIFY2(waited >= 59'000 && waited < 70'000, qPrintable(QString::number(waited)));

        QVERIFY2(run.stop(), qPrintable(run.transcript()));
    }

private:
    XDisplay m_display;
};

QTEST_GUILESS_MAIN(TestQuietStart)
#include "tst_quietstart.moc"
