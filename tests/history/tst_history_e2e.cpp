// The built program under a private X server and session bus, with a test
// tray host and an accessibility bus: the tray menu's "休息统计" entry, right
// after "打开 Tarrio", opens the statistics window, and a break that ends
// while it is open (started and skipped from the command line) shows up in
// today's bar as a screen reader reads it.

#include "BreakScreens.h"
#include "DesktopStandIns.h"
#include "TarrioRun.h"
#include "TestDatabase.h"

#include "platform/sni/StatusNotifierItem.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace {

/// The program run as a command-line client of the running copy; its exit code.
int command(const QString& verb)
{
    QProcess client;
    client.start(TarrioRun::program(), { verb });
    if (!client.waitForFinished(30'000))
        return -1;
    return client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
}

} // namespace

class TestHistoryEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!TarrioRun::program().isEmpty(), "TARRIO_BIN names the built program");
        QVERIFY2(m_desktop.start(), qPrintable(m_desktop.error()));
    }

    void menuEntryOpensTheWindowAndABreakShowsUp()
    {
        TarrioRun run;
        {
            TestDatabase seed(run.databasePath());
            QVERIFY2(seed.setSettings(
                         { { "mute_start", QStringLiteral("") }, { "mute_end", QStringLiteral("") } }),
                qPrintable(seed.error()));
        }
        run.setEnvironmentValue(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        QVERIFY(run.start());
        QVERIFY2(
            run.waitForLine(BreakScreens::countdownStarted(60), 60'000) >= 0, qPrintable(run.transcript()));
        const QString service = m_desktop.itemService(run.processId());
        QVERIFY2(!service.isEmpty(), qPrintable(run.transcript()));

        // The entry comes right after "打开 Tarrio".
        const QJsonArray entries
            = m_desktop.host()
                  .request(QStringLiteral("menu %1 %2").arg(service, StatusNotifierItem::menuObjectPath()),
                      QStringLiteral("menu"))
                  .value(QStringLiteral("entries"))
                  .toArray();
        QVERIFY(entries.size() > 2);
        const auto label = [&](int i) {
            return entries.at(i)
                .toObject()
                .value(QStringLiteral("props"))
                .toObject()
                .value(QStringLiteral("label"))
                .toString();
        };
        QCOMPARE(label(0), QStringLiteral("打开 Tarrio"));
        QCOMPARE(label(1), QStringLiteral("休息统计"));
        const int id = entries.at(1).toObject().value(QStringLiteral("id")).toInt();
        QVERIFY(!m_desktop.host()
                     .request(QStringLiteral("click %1 %2 %3")
                                  .arg(service, StatusNotifierItem::menuObjectPath())
                                  .arg(id),
                         QStringLiteral("clicked"))
                     .isEmpty());

        // A screen reader finds the window, today's empty bar and the count.
        QCOMPARE(DesktopStandIns::accessibleName(QStringLiteral("Tarrio 休息统计")),
            QStringLiteral("Tarrio 休息统计"));
        const QString emptyToday
            = DesktopStandIns::accessibleName(QStringLiteral("今天（.*）：完成 0，跳过 0，离开 0"));
        QVERIFY2(!emptyToday.isEmpty(), qPrintable(run.transcript()));
        QCOMPARE(
            DesktopStandIns::accessibleName(QStringLiteral("已完成 0 次")), QStringLiteral("已完成 0 次"));

        // A break comes and is skipped while the window is open.
        QCOMPARE(command(QStringLiteral("break")), 0);
        QVERIFY2(run.waitForLine(QStringLiteral("[StatusBarManager] 提醒弹窗"), 20'000) >= 0,
            qPrintable(run.transcript()));
        QCOMPARE(command(QStringLiteral("skip")), 0);
        QVERIFY2(run.waitForLine(QStringLiteral("[StatusBarManager] 全屏提醒关闭"), 20'000) >= 0,
            qPrintable(run.transcript()));
        const QString skippedToday
            = DesktopStandIns::accessibleName(QStringLiteral("今天（.*）：完成 0，跳过 1，离开 0"));
        QVERIFY2(!skippedToday.isEmpty(), qPrintable(run.transcript()));
        QVERIFY2(run.stop(), qPrintable(run.transcript()));
    }

private:
    DesktopStandIns m_desktop;
};

QTEST_GUILESS_MAIN(TestHistoryEndToEnd)
#include "tst_history_e2e.moc"
