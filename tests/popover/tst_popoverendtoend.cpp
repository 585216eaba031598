// The built program under a private X server and session bus, with a test
// tray host and an accessibility bus: the tray item's activation opens the
// popover, a screen reader's view of it shows the live countdown, and its
// "暂停" button pauses the countdown (tray label and activity queue agree);
// its settings tab stores a new interval.

#include "BreakScreens.h"
#include "DesktopStandIns.h"
#include "TarrioRun.h"
#include "TestDatabase.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

class TestPopoverEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!TarrioRun::program().isEmpty(), "TARRIO_BIN names the built program");
        QVERIFY2(m_desktop.start(), qPrintable(m_desktop.error()));
    }

    void pauseFromThePopover()
    {
        TarrioRun run;
        const QString service = startCountingDown(run);
        QVERIFY2(!service.isEmpty(), qPrintable(run.transcript()));
        QCOMPARE(label(service), QStringLiteral("60:00"));

        // A click on the item opens the popover beside it.
        QVERIFY(m_desktop.openPopover(service));

        // A screen reader finds the live countdown and the heading.
        const QString shown = DesktopStandIns::accessibleName(QStringLiteral("[0-9]{2,3}:[0-9]{2}"));
        QVERIFY2(QRegularExpression(QStringLiteral("^(60:00|59:[0-5][0-9])$")).match(shown).hasMatch(),
            qPrintable(shown + u'\n' + run.transcript()));
        QCOMPARE(
            DesktopStandIns::accessibleName(QStringLiteral("距离下次提醒")), QStringLiteral("距离下次提醒"));

        // Pressing "暂停": the tray says so and the event waits in the queue.
        QVERIFY(DesktopStandIns::press(QStringLiteral("暂停")));
        QVERIFY2(QTest::qWaitFor([&] { return label(service) == QStringLiteral("已暂停"); }, 10'000),
            qPrintable(label(service)));
        QCOMPARE(DesktopStandIns::accessibleName(QStringLiteral("恢复")), QStringLiteral("恢复"));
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
        QVERIFY(m_desktop.openPopover(service));

        QVERIFY(DesktopStandIns::press(QStringLiteral("设置")));
        QVERIFY2(DesktopStandIns::setValue(QStringLiteral("提醒间隔"), 1), qPrintable(run.transcript()));
        QVERIFY(DesktopStandIns::press(QStringLiteral("保存设置")));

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
        return m_desktop.itemService();
    }

    QString label(const QString& service)
    {
        return m_desktop.itemProperties(service).value(QStringLiteral("XAyatanaLabel")).toString().trimmed();
    }

    DesktopStandIns m_desktop;
};

QTEST_MAIN(TestPopoverEndToEnd)
#include "tst_popoverendtoend.moc"
