#include "BreakScreens.h"
#include "OtherWindow.h"
#include "TarrioRun.h"
#include "TestDatabase.h"
#include "WindowManager.h"
#include "XDisplay.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

const QString heldLine = QStringLiteral("[FullscreenPostponement] 检测到全屏窗口，推迟本次弹窗");
const QString leftLine = QStringLiteral("[FullscreenPostponement] 全屏窗口已退出，继续本次弹窗");
const QString shownLine = QStringLiteral("[StatusBarManager] 提醒弹窗");

/// Turns "全屏时推迟休息" on in the run's preferences file, as the tray
/// menu leaves it.
bool postponeOverFullscreen(const TarrioRun& run)
{
    const QString folder = run.configPath() + QStringLiteral("/tarrio");
    QFile file(folder + QStringLiteral("/tarrio.conf"));
    return QDir().mkpath(folder) && file.open(QIODevice::WriteOnly)
        && file.write("[breaks]\npostponeOverFullscreen=true\n") > 0;
}

/// Whether the top-level windows on screen include one covering each monitor.
bool overlayOnBothMonitors(const XDisplay& display)
{
    QList<QRect> shown;
    for (const XDisplay::Window& window : display.viewableTopLevels())
        shown.append(window.geometry);
    for (const QRect& monitor : BreakScreens::monitors()) {
        if (!shown.contains(monitor))
            return false;
    }
    return true;
}

} // namespace

// The built program in real time under openbox, with "全屏时推迟休息" on:
// another program's window is full screen and focused when the one-minute
// countdown ends, so no overlay comes; once that window leaves full screen
// the overlay comes within one look (10 s), and the break runs as usual.
class TestFullscreenBreak : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!TarrioRun::program().isEmpty(), "TARRIO_BIN names the built program");
        QVERIFY2(m_display.isConnected(), "run under tests/support/with-xvfb.sh");
        QVERIFY2(m_openbox.start(), qPrintable(m_openbox.errors()));
    }

    void noOverlayUntilTheWindowLeavesFullScreen()
    {
        TarrioRun run;
        TestDatabase database(run.databasePath());
        QVERIFY2(database.setSettings({ { "reminder_interval", 1 }, { "main_countdown", 5 },
                     { "mute_start", QStringLiteral("") }, { "mute_end", QStringLiteral("") } }),
            qPrintable(database.error()));
        QVERIFY(postponeOverFullscreen(run));

        OtherWindow other;
        QVERIFY2(other.start(true), qPrintable(other.transcript()));
        QVERIFY(run.start());
        const qsizetype started = run.waitForLine(BreakScreens::countdownStarted(1), 60'000);
        QVERIFY2(started >= 0, qPrintable(run.transcript()));

        // The countdown ends into the postponement instead of the overlay.
        const QStringList& breakLines = BreakScreens::breakLines();
        const qsizetype fired = run.waitForLine(breakLines.at(0), 90'000, started + 1);
        QVERIFY2(fired >= 0, qPrintable(run.transcript()));
        QVERIFY2(run.waitForLine(breakLines.at(2), 10'000, fired) == fired + 3, qPrintable(run.transcript()));
        QCOMPARE(run.lines().at(fired + 1).text, breakLines.at(1));
        QCOMPARE(run.lines().at(fired + 2).text, heldLine);

        // A look every 10 s finds the window still full screen.
        QCOMPARE(run.waitForLine(shownLine, 25'000, fired), -1);
        QVERIFY2(!overlayOnBothMonitors(m_display), qPrintable(BreakScreens::shownWindows(m_display)));

        const qint64 leaving = TarrioRun::nowMs();
        QVERIFY2(other.setFullscreen(false), qPrintable(other.transcript()));
        const qint64 left = TarrioRun::nowMs();
        const qsizetype released = run.waitForLine(leftLine, 20'000, fired);
        QVERIFY2(released >= 0, qPrintable(run.transcript()));
        const qint64 after = run.arrivedAt(released) - left;
        QVERIFY2(run.arrivedAt(released) >= leaving && after < 11'000,
            qPrintable(QStringLiteral("released %1 ms after the window left").arg(after)));

        // Then the overlay, exactly as at any deadline.
        qsizetype at = released;
        for (const QString& line : breakLines.mid(3)) {
            at = run.waitForLine(line, 10'000, at + 1);
            QVERIFY2(at >= 0, qPrintable(QStringLiteral("no \"%1\"\n").arg(line) + run.transcript()));
        }
        QTRY_VERIFY2_WITH_TIMEOUT(
            overlayOnBothMonitors(m_display), qPrintable(BreakScreens::shownWindows(m_display)), 10'000);
        const qsizetype closed = run.waitForLine(BreakScreens::breakClosed(), 30'000, at + 1);
        QVERIFY2(closed >= 0, qPrintable(run.transcript()));
        QVERIFY2(run.waitForLine(BreakScreens::countdownStarted(1), 10'000, closed + 1) > closed,
            qPrintable(run.transcript()));
        QCOMPARE(run.indexOf(heldLine, fired + 3), -1);

        QVERIFY2(run.stop(), qPrintable(run.transcript()));
    }

private:
    XDisplay m_display;
    WindowManager m_openbox { QStringLiteral("openbox") };
};

QTEST_GUILESS_MAIN(TestFullscreenBreak)
#include "tst_fullscreenbreak.moc"
