// The built program under a private X server and session bus, with a test
// tray host and an accessibility bus: the tray item's activation opens the
// popover, a screen reader's view of it shows the live countdown, and its
// "暂停" button pauses the countdown (tray label and activity queue agree);
// its settings tab stores a new interval.

#include "BreakScreens.h"
#include "SniTestHost.h"
#include "TarrioRun.h"
#include "TestDatabase.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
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

} // namespace

class TestPopoverEndToEnd : public QObject {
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

    void pauseFromThePopover()
    {
        TarrioRun run;
        const QString service = startCountingDown(run);
        QVERIFY2(!service.isEmpty(), qPrintable(run.transcript()));
        QCOMPARE(label(service), QStringLiteral("60:00"));

        // A click on the item opens the popover beside it.
        QVERIFY(openPopover(service));

        // A screen reader finds the live countdown and the heading.
        const QJsonObject countdown
            = atspi({ QStringLiteral("find-name"), QStringLiteral("[0-9]{2,3}:[0-9]{2}") });
        const QString shown = countdown.value(QStringLiteral("name")).toString();
        QVERIFY2(QRegularExpression(QStringLiteral("^(60:00|59:[0-5][0-9])$")).match(shown).hasMatch(),
            qPrintable(shown + u'\n' + run.transcript()));
        QCOMPARE(atspi({ QStringLiteral("find-name"), QStringLiteral("距离下次提醒") })
                     .value(QStringLiteral("name"))
                     .toString(),
            QStringLiteral("距离下次提醒"));

        // Pressing "暂停": the tray says so and the event waits in the queue.
        QVERIFY(atspi({ QStringLiteral("press"), QStringLiteral("暂停") })
                    .value(QStringLiteral("pressed"))
                    .toBool());
        QVERIFY2(QTest::qWaitFor([&] { return label(service) == QStringLiteral("已暂停"); }, 10'000),
            qPrintable(label(service)));
        QCOMPARE(atspi({ QStringLiteral("find-name"), QStringLiteral("恢复") })
                     .value(QStringLiteral("name"))
                     .toString(),
            QStringLiteral("恢复"));
        TestDatabase database(run.databasePath());
        bool queued = false;
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const QVariantMap& row :
                    database.rows(QStringLiteral("SELECT payload FROM pending_uploads"))) {
                    const QJsonObject payload
                        = QJsonDocument::fromJson(row.value(QStringLiteral("payload")).toString().toUtf8())
                              .object();
                    queued = queued || payload.value(QStringLiteral("activity_type")).toString() == u"pause";
                }
                return queued;
            },
            10'000));
        QVERIFY2(run.stop(), qPrintable(run.transcript()));
    }

    // The settings tab changes the stored interval: the running cycle is
    // shortened at once and the save is queued for upload.
    void saveIntervalFromTheSettingsTab()
    {
        TarrioRun run;
        const QString service = startCountingDown(run);
        QVERIFY2(!service.isEmpty(), qPrintable(run.transcript()));
        QVERIFY(openPopover(service));

        QVERIFY(atspi({ QStringLiteral("press"), QStringLiteral("设置") })
                    .value(QStringLiteral("pressed"))
                    .toBool());
        QVERIFY2(atspi({ QStringLiteral("set-value"), QStringLiteral("提醒间隔"), QStringLiteral("1") })
                     .value(QStringLiteral("set"))
                     .toBool(),
            qPrintable(run.transcript()));
        QVERIFY(atspi({ QStringLiteral("press"), QStringLiteral("保存设置") })
                    .value(QStringLiteral("pressed"))
                    .toBool());

        QVERIFY2(run.waitForLine(
                     QStringLiteral("[ReminderScheduler] 提醒间隔调小 60 → 1 分钟，立即压缩本轮剩余"), 20'000)
                >= 0,
            qPrintable(run.transcript()));
        QVERIFY2(
            run.waitForLine(QStringLiteral("[SupabaseService] 已写入本地队列 (update_setting)"), 20'000) >= 0,
            qPrintable(run.transcript()));
        TestDatabase database(run.databasePath());
        const QList<QVariantMap> rows
            = database.rows(QStringLiteral("SELECT reminder_interval FROM settings"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value(QStringLiteral("reminder_interval")).toInt(), 1);
        QVERIFY2(run.stop(), qPrintable(run.transcript()));
    }

private:
    /// Starts the program with no quiet hours, whatever the time of day, and
    /// assistive technology on; once its hour's countdown runs, the bus name
    /// of its tray item. Empty if either does not come.
    QString startCountingDown(TarrioRun& run)
    {
        {
            TestDatabase seed(run.databasePath());
            if (!seed.setSettings(
                    { { "mute_start", QStringLiteral("") }, { "mute_end", QStringLiteral("") } })) {
                qWarning("%s", qPrintable(seed.error()));
                return {};
            }
        }
        run.setEnvironmentValue(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        if (!run.start() || run.waitForLine(BreakScreens::countdownStarted(60), 60'000) < 0)
            return {};
        return itemService();
    }

    /// A click on the item at the top of the screen.
    bool openPopover(const QString& service)
    {
        return !m_host.request(QStringLiteral("activate %1 960 10").arg(service), QStringLiteral("activated"))
                    .isEmpty();
    }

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

    QString label(const QString& service)
    {
        return m_host.request(QStringLiteral("props ") + service, QStringLiteral("props"))
            .value(QStringLiteral("props"))
            .toObject()
            .value(QStringLiteral("XAyatanaLabel"))
            .toString()
            .trimmed();
    }

    QProcess m_a11yBus;
    QProcess m_watcher;
    SniTestHost m_host;
};

QTEST_MAIN(TestPopoverEndToEnd)
#include "tst_popoverendtoend.moc"
