// The built program in the desktop's language, read as a screen reader reads
// it: the tray item (label, tool tip, menu), the popover's dashboard and
// settings tab (message editor included) and a break's overlay. Under English
// no Chinese character may show outside the user's own reminder messages;
// under a Chinese or C locale the Chinese texts are there.
//
// With TARRIO_SCREENSHOT_DIR set, a screenshot of each screen is left there
// to look at.

#include "BreakScreens.h"
#include "DesktopStandIns.h"
#include "TarrioRun.h"
#include "TestDatabase.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

/// Han characters and the CJK punctuation our Chinese texts use.
const QRegularExpression cjk(QStringLiteral("[\\x{3000}-\\x{303F}\\x{3400}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));

void screenshot(const QString& name)
{
    const QString folder = qEnvironmentVariable("TARRIO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    QProcess::execute(QStringLiteral("import"),
        { QStringLiteral("-window"), QStringLiteral("root"),
            QDir(folder).filePath(name + QStringLiteral(".png")) });
}

} // namespace

class TestLanguagesEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!TarrioRun::program().isEmpty(), "TARRIO_BIN names the built program");
        QVERIFY2(m_desktop.start(), qPrintable(m_desktop.error()));
    }

    void everyScreen_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("settingsTab");
        QTest::addColumn<QStringList>("expected");

        const QStringList chinese { "距离下次提醒", "暂停", "休息次数", "设置", "提醒间隔", "免打扰", "添加…",
            "保存设置", "退出应用", "跳过休息", "打开 Tarrio", "暂停 30 分钟", "登录时启动", "退出 Tarrio" };
        QTest::newRow("LANGUAGE=en, LANG=en_US.UTF-8")
            << "en"
            << "en_US.UTF-8" << true << "Settings"
            << QStringList { "Next break in", "Pause", "Breaks", "Settings", "Work interval", "Quiet hours",
                   "Add…", "Save settings", "Quit Tarrio", "Skip break", "Open Tarrio",
                   "Pause for 30 minutes", "Start at login" };
        QTest::newRow("LANG=zh_CN.UTF-8") << ""
                                          << "zh_CN.UTF-8" << false << "设置" << chinese;
        // A C locale keeps the Chinese texts, whatever LANGUAGE asks for.
        QTest::newRow("LANGUAGE=en, LANG=C.UTF-8") << "en"
                                                   << "C.UTF-8" << false << "设置" << chinese;
    }

    void everyScreen()
    {
        QFETCH(QString, language);
        QFETCH(QString, lang);
        QFETCH(bool, english);
        QFETCH(QString, settingsTab);
        QFETCH(QStringList, expected);

        TarrioRun run;
        {
            TestDatabase seed(run.databasePath());
            QVERIFY2(seed.setSettings(
                         { { "mute_start", QStringLiteral("") }, { "mute_end", QStringLiteral("") } }),
                qPrintable(seed.error()));
        }
        run.setEnvironmentValue(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        // An empty LC_ALL is an unset one; the test's own is C.UTF-8.
        run.setEnvironmentValue(QStringLiteral("LC_ALL"), QString());
        run.setEnvironmentValue(QStringLiteral("LANGUAGE"), language);
        run.setEnvironmentValue(QStringLiteral("LANG"), lang);
        QVERIFY2(run.start() && run.waitForLine(BreakScreens::countdownStarted(60), 60'000) >= 0,
            qPrintable(run.transcript()));
        const QString service = m_desktop.itemService();
        QVERIFY2(!service.isEmpty(), qPrintable(run.transcript()));

        // The tray item: its label, tool tip and menu.
        QStringList shown;
        const QJsonObject props = m_desktop.itemProperties(service);
        shown << props.value(QStringLiteral("XAyatanaLabel")).toString()
              << props.value(QStringLiteral("Title")).toString();
        const QJsonObject toolTip = props.value(QStringLiteral("ToolTip")).toObject();
        shown << toolTip.value(QStringLiteral("title")).toString()
              << toolTip.value(QStringLiteral("text")).toString();
        const QJsonObject menu = m_desktop.host().request(
            QStringLiteral("menu %1 %2").arg(service, props.value(QStringLiteral("Menu")).toString()),
            QStringLiteral("menu"));
        for (const QJsonValue& entry : menu.value(QStringLiteral("entries")).toArray())
            shown << entry.toObject()
                         .value(QStringLiteral("props"))
                         .toObject()
                         .value(QStringLiteral("label"))
                         .toString();
        QVERIFY2(shown.size() > 8, qPrintable(QJsonDocument(menu).toJson()));

        // The popover: the dashboard, then the settings tab.
        QVERIFY(m_desktop.openPopover(service));
        const QString heading = english ? QStringLiteral("Next break in") : QStringLiteral("距离下次提醒");
        QCOMPARE(DesktopStandIns::accessibleName(heading), heading);
        screenshot(QTest::currentDataTag() + QStringLiteral("-dashboard"));
        shown << DesktopStandIns::texts();
        QVERIFY(DesktopStandIns::press(settingsTab));
        const QString saveButton = english ? QStringLiteral("Save settings") : QStringLiteral("保存设置");
        QCOMPARE(DesktopStandIns::accessibleName(saveButton), saveButton);
        screenshot(QTest::currentDataTag() + QStringLiteral("-settings"));
        shown << DesktopStandIns::texts();

        // A break, started from the command line.
        const qsizetype from = run.lines().size();
        QProcess client;
        client.start(TarrioRun::program(), { QStringLiteral("break") });
        QVERIFY(client.waitForFinished(30'000));
        QCOMPARE(client.exitCode(), 0);
        QVERIFY2(run.waitForLine(QStringLiteral("[StatusBarManager] 提醒弹窗"), 20'000, from) >= 0,
            qPrintable(run.transcript()));
        const QString skip = english ? QStringLiteral("Skip break") : QStringLiteral("跳过休息");
        QCOMPARE(DesktopStandIns::accessibleName(skip), skip);
        screenshot(QTest::currentDataTag() + QStringLiteral("-overlay"));
        shown << DesktopStandIns::texts();

        if (english) {
            // The user's own messages are theirs; everything else is English.
            TestDatabase database(run.databasePath());
            const QList<QVariantMap> rows
                = database.rows(QStringLiteral("SELECT reminder_text FROM settings"));
            QCOMPARE(rows.size(), 1);
            const QStringList messages = rows.first()
                                             .value(QStringLiteral("reminder_text"))
                                             .toString()
                                             .split(u'\n', Qt::SkipEmptyParts);
            QVERIFY(!messages.isEmpty());
            QStringList chinese;
            for (const QString& text : std::as_const(shown)) {
                QString rest = text;
                for (const QString& message : messages)
                    rest.replace(message, QString());
                if (rest.contains(cjk))
                    chinese << text;
            }
            QVERIFY2(chinese.isEmpty(),
                qPrintable(QStringLiteral("Chinese under English:\n") + chinese.join(u'\n')));
        }
        for (const QString& text : expected)
            QVERIFY2(
                shown.contains(text), qPrintable(text + QStringLiteral(" not among:\n") + shown.join(u'\n')));
        QVERIFY2(run.stop(), qPrintable(run.transcript()));
    }

private:
    DesktopStandIns m_desktop;
};

QTEST_MAIN(TestLanguagesEndToEnd)
#include "tst_languages_e2e.moc"
