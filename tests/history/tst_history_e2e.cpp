// The built program under a private X server and session bus, with a test
// tray host and an accessibility bus: the tray menu's "休息统计" entry, right
// after "打开 Tarrio", opens the statistics window, and a break that ends
// while it is open (started and skipped from the command line) shows up in
// today's bar as a screen reader reads it.

#include "BreakScreens.h"
#include "SniTestHost.h"
#include "TarrioRun.h"
#include "TestDatabase.h"

#include "platform/sni/StatusNotifierItem.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace {

bool onBus(const QString& name)
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
}

/// One run of popover_atspi.py; its JSON answer, or an empty object.
QJsonObject atspi(const QStringList& arguments)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script.start(
        QStringLiteral("/usr/bin/python3"), QStringList { QStringLiteral(TARRIO_POPOVER_ATSPI) } + arguments);
    if (!script.waitForFinished(40'000))
        return {};
    return QJsonDocument::fromJson(script.readAllStandardOutput()).object();
}

/// The first accessible name of the program matching `pattern` whole, or empty.
QString findName(const QString& pattern)
{
    return atspi({ QStringLiteral("find-name"), pattern }).value(QStringLiteral("name")).toString();
}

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
        // The accessibility bus, as a desktop session starts it.
        m_a11yBus.setProgram(QStringLiteral("/usr/libexec/at-spi-bus-launcher"));
        m_a11yBus.setArguments({ QStringLiteral("--launch-immediately") });
        m_a11yBus.setStandardOutputFile(QProcess::nullDevice());
        m_a11yBus.start();
        QVERIFY(m_a11yBus.waitForStarted(5000));
        QVERIFY(QTest::qWaitFor([] { return onBus(QStringLiteral("org.a11y.Bus")); }, 10'000));

        m_watcher.setProgram(QStringLiteral("/usr/bin/status-notifier-watcher"));
        m_watcher.setStandardOutputFile(QProcess::nullDevice());
        m_watcher.start();
        QVERIFY(m_watcher.waitForStarted(5000));
        QVERIFY(
            QTest::qWaitFor([] { return onBus(QStringLiteral("org.kde.StatusNotifierWatcher")); }, 10'000));
        QVERIFY(m_host.start());
        QVERIFY(
            !m_host.request(QStringLiteral("register-host"), QStringLiteral("host-registered")).isEmpty());
    }

    void cleanupTestCase()
    {
        m_watcher.terminate();
        m_watcher.waitForFinished(5000);
        m_a11yBus.terminate();
        m_a11yBus.waitForFinished(5000);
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
        const QString service = itemService();
        QVERIFY2(!service.isEmpty(), qPrintable(run.transcript()));

        // The entry comes right after "打开 Tarrio".
        const QJsonArray entries
            = m_host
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
        QVERIFY(!m_host
                     .request(QStringLiteral("click %1 %2 %3")
                                  .arg(service, StatusNotifierItem::menuObjectPath())
                                  .arg(id),
                         QStringLiteral("clicked"))
                     .isEmpty());

        // A screen reader finds the window, today's empty bar and the count.
        QCOMPARE(findName(QStringLiteral("Tarrio 休息统计")), QStringLiteral("Tarrio 休息统计"));
        const QString emptyToday = findName(QStringLiteral("今天（.*）：完成 0，跳过 0，离开 0"));
        QVERIFY2(!emptyToday.isEmpty(), qPrintable(run.transcript()));
        QCOMPARE(findName(QStringLiteral("已完成 0 次")), QStringLiteral("已完成 0 次"));

        // A break comes and is skipped while the window is open.
        QCOMPARE(command(QStringLiteral("break")), 0);
        QVERIFY2(run.waitForLine(QStringLiteral("[StatusBarManager] 提醒弹窗"), 20'000) >= 0,
            qPrintable(run.transcript()));
        QCOMPARE(command(QStringLiteral("skip")), 0);
        QVERIFY2(run.waitForLine(QStringLiteral("[StatusBarManager] 全屏提醒关闭"), 20'000) >= 0,
            qPrintable(run.transcript()));
        const QString skippedToday = findName(QStringLiteral("今天（.*）：完成 0，跳过 1，离开 0"));
        QVERIFY2(!skippedToday.isEmpty(), qPrintable(run.transcript()));
        QVERIFY2(run.stop(), qPrintable(run.transcript()));
    }

private:
    /// The bus name of the item the program registered with the watcher.
    QString itemService()
    {
        QString service;
        // An empty name, if none comes, fails the caller's check.
        (void)QTest::qWaitFor(
            [&] {
                const QJsonArray items = m_host.request(QStringLiteral("items"), QStringLiteral("items"))
                                             .value(QStringLiteral("items"))
                                             .toArray();
                if (!items.isEmpty())
                    service = items.first().toString().section(u'/', 0, 0);
                return !service.isEmpty();
            },
            20'000);
        return service;
    }

    QProcess m_a11yBus;
    QProcess m_watcher;
    SniTestHost m_host;
};

QTEST_GUILESS_MAIN(TestHistoryEndToEnd)
#include "tst_history_e2e.moc"
