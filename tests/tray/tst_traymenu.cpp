#include "ManualTime.h"

#include "engine/ActivityRecorder.h"
#include "engine/ActivityType.h"
#include "engine/BreakCounter.h"
#include "engine/Console.h"
#include "engine/IdleTimeSource.h"
#include "engine/ReminderScheduler.h"
#include "engine/SettingsStore.h"
#include "engine/TimedPause.h"
#include "platform/Autostart.h"
#include "platform/sni/StatusNotifierItem.h"
#include "storage/Preferences.h"
#include "ui/overlay/ReminderWindowManager.h"
#include "ui/tray/StatusBarManager.h"
#include "ui/tray/TrayIcon.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

namespace {

/// The tray owner on virtual time, published on the test's private bus
/// where no StatusNotifier watcher runs, so the fallback icon is in use too.
struct Rig {
    /// `preferencesPath`: the preferences file; empty keeps them in memory.
    explicit Rig(const QString& preferencesPath = QString())
        : preferences(preferencesPath)
    {
        manager.setup();
    }

    DBusMenuExporter& menu() const { return *manager.trayIcon()->statusNotifierItem()->menu(); }
    QMenu* fallbackMenu() const { return manager.trayIcon()->systemTrayIcon()->contextMenu(); }

    /// The menu as a host shows it: "—" for a separator, a check box as
    /// "[ ]" or "[x]" after the label.
    QStringList described() const
    {
        QStringList lines;
        for (const DBusMenuExporter::Entry& entry : menu().entries()) {
            if (entry.separator)
                lines << QStringLiteral("—");
            else
                lines << entry.label + (entry.checkable ? (entry.checked ? " [x]" : " [ ]") : "");
        }
        return lines;
    }

    /// The fallback menu, described the same way.
    QStringList describedFallback() const
    {
        QStringList lines;
        const QList<QAction*> actions = fallbackMenu()->actions();
        for (const QAction* action : actions) {
            if (action->isSeparator())
                lines << QStringLiteral("—");
            else
                lines << action->text()
                        + (action->isCheckable() ? (action->isChecked() ? " [x]" : " [ ]") : "");
        }
        return lines;
    }

    bool autostartChecked() const { return described().contains(QStringLiteral("登录时启动 [x]")); }

    /// Whether each entry can be chosen, by label, in the host's menu and in
    /// the fallback menu ("label=on" or "label=off").
    QStringList enabledStates(const QStringList& labels) const
    {
        QStringList states;
        for (const QString& label : labels) {
            for (const DBusMenuExporter::Entry& entry : menu().entries()) {
                if (entry.label == label)
                    states << label + (entry.enabled ? "=on" : "=off");
            }
            const QList<QAction*> actions = fallbackMenu()->actions();
            for (const QAction* action : actions) {
                if (action->text() == label)
                    states << label + (action->isEnabled() ? "=on" : "=off") + " (fallback)";
            }
        }
        return states;
    }

    /// The fallback menu's entry with this label.
    QAction* fallbackAction(const QString& label) const
    {
        const QList<QAction*> actions = fallbackMenu()->actions();
        for (QAction* action : actions) {
            if (action->text() == label)
                return action;
        }
        return nullptr;
    }

    /// An entry's property as a host reads it over the bus; invalid when none.
    QVariant busProperty(int id, const QString& name) const
    {
        const QList<QVariant> reply = callMenu(QStringLiteral("GetProperty"), { id, name });
        if (reply.isEmpty())
            return QVariant();
        const QVariant value = reply.first();
        return value.canConvert<QDBusVariant>() ? qvariant_cast<QDBusVariant>(value).variant() : value;
    }

    /// The tool tip text as the host gets it and as the fallback icon shows it.
    QStringList toolTips() const
    {
        return { manager.trayIcon()->statusNotifierItem()->toolTip().text,
            manager.trayIcon()->systemTrayIcon()->toolTip() };
    }

    /// A dbusmenu call as a tray host makes it, over the bus.
    QList<QVariant> callMenu(const QString& method, const QList<QVariant>& arguments) const
    {
        QDBusMessage call
            = QDBusMessage::createMethodCall(manager.trayIcon()->statusNotifierItem()->serviceName(),
                StatusNotifierItem::menuObjectPath(), QStringLiteral("com.canonical.dbusmenu"), method);
        call.setArguments(arguments);
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments() : QList<QVariant>();
    }

    ManualTime time { QDateTime(QDate(2026, 3, 2), QTime(10, 0), QTimeZone::utc()) };
    NullIdleTimeSource idle;
    MemoryActivityRecorder activities;
    MemorySettingsStore store { Settings() };
    ReminderScheduler scheduler { time, time, idle, activities };
    ReminderWindowManager windows;
    MemoryBreakLogStore breakLog;
    BreakCounter breaks { time, time, breakLog };
    Preferences preferences;
    StatusBarManager manager { StatusBarManager::Services { scheduler, store, windows, time, activities,
        breaks, [](const BackgroundRequest&, QSize, qreal) { return QImage(); }, preferences, &time } };
};

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

/// The tray menu's entries and its "登录时启动" check box, on both the
/// StatusNotifier menu and the fallback icon's menu, with the autostart
/// folder in a temporary $XDG_CONFIG_HOME.
class TestTrayMenu : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    }

    void cleanup()
    {
        QFile::remove(m_config.filePath(QStringLiteral("autostart/io.github.tarrio.Tarrio.desktop")));
    }

    void entriesInOrder()
    {
        Rig rig;
        rig.scheduler.startReminder(10);
        const QStringList expected { "打开 Tarrio", "休息统计", "暂停倒计时", "暂停 30 分钟", "暂停 1 小时",
            "暂停 2 小时", "—", "登录时启动 [ ]", "锁屏或休眠算作休息 [ ]", "全屏时推迟休息 [ ]", "—",
            "退出 Tarrio" };
        QCOMPARE(rig.described(), expected);
        QCOMPARE(rig.manager.trayIcon()->backend(), TrayIcon::Backend::SystemTray);
        QCOMPARE(rig.describedFallback(), expected);
        // Assistive technology finds every entry of the fallback menu by its
        // label (separators have none), with its check box state.
        QStringList accessible;
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(rig.fallbackMenu());
        QVERIFY(menu);
        for (int i = 0; i < menu->childCount(); ++i) {
            QAccessibleInterface* item = menu->child(i);
            const QString name = item->text(QAccessible::Name);
            if (name.isEmpty())
                accessible << QStringLiteral("—");
            else
                accessible << name
                        + (item->state().checkable ? (item->state().checked ? " [x]" : " [ ]") : "");
        }
        QCOMPARE(accessible, expected);
        QCOMPARE(rig.manager.autostart().filePath(),
            m_config.filePath(QStringLiteral("autostart/io.github.tarrio.Tarrio.desktop")));
    }

    // A host's click turns starting at login on and off.
    void clickTurnsAutostartOnAndOff()
    {
        Rig rig;
        const QString path = rig.manager.autostart().filePath();
        QVERIFY(rig.menu().handleEvent(StatusBarManager::AutostartEntry, QStringLiteral("clicked")));
        QVERIFY(QFile::exists(path));
        QVERIFY(rig.autostartChecked());
        QVERIFY(rig.describedFallback().contains(QStringLiteral("登录时启动 [x]")));

        QVERIFY(rig.menu().handleEvent(StatusBarManager::AutostartEntry, QStringLiteral("clicked")));
        QVERIFY(!QFile::exists(path));
        QVERIFY(!rig.autostartChecked());
    }

    // The file may change while Tarrio runs: a host's AboutToShow reads it
    // again and says whether the layout must be fetched again.
    void aboutToShowRereadsTheFile()
    {
        Rig rig;
        const QString path = rig.manager.autostart().filePath();
        QVERIFY(!rig.autostartChecked());
        QCOMPARE(rig.callMenu(QStringLiteral("AboutToShow"), { 0 }), QList<QVariant> { false });

        Autostart(QStringLiteral("io.github.tarrio.Tarrio"), QStringLiteral("/usr/bin/tarrio"))
            .setEnabled(true);
        const uint revision = rig.menu().revision();
        QCOMPARE(rig.callMenu(QStringLiteral("AboutToShow"), { 0 }), QList<QVariant> { true });
        QVERIFY(rig.autostartChecked());
        QVERIFY(rig.menu().revision() > revision);
        QCOMPARE(rig.callMenu(QStringLiteral("AboutToShow"), { 0 }), QList<QVariant> { false });

        // Switched off in the desktop's start-up settings.
        writeFile(
            path, readAll(path).replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false"));
        const QList<QVariant> group
            = rig.callMenu(QStringLiteral("AboutToShowGroup"), { QVariant::fromValue(QList<int> { 0 }) });
        QCOMPARE(group.size(), 2);
        QCOMPARE(qdbus_cast<QList<int>>(group.at(0)), QList<int> { 0 });
        QVERIFY(!rig.autostartChecked());
    }

    // The fallback icon's menu is brought up to date when it opens, and its
    // check box works like the host's.
    void fallbackMenuFollowsTheFile()
    {
        Rig rig;
        QMenu* menu = rig.fallbackMenu();
        QVERIFY(menu);
        Autostart(QStringLiteral("io.github.tarrio.Tarrio"), QStringLiteral("/usr/bin/tarrio"))
            .setEnabled(true);
        emit menu->aboutToShow();
        QVERIFY(rig.describedFallback().contains(QStringLiteral("登录时启动 [x]")));

        QAction* autostart = nullptr;
        const QList<QAction*> actions = menu->actions();
        for (QAction* action : actions) {
            if (action->text() == QStringLiteral("登录时启动"))
                autostart = action;
        }
        QVERIFY(autostart);
        autostart->trigger();
        QVERIFY(!QFile::exists(rig.manager.autostart().filePath()));
        QVERIFY(rig.describedFallback().contains(QStringLiteral("登录时启动 [ ]")));
    }

    // A file the user edited is never overwritten: off hides it, on shows it
    // again and says that it kept the file.
    void handEditedFileIsKept()
    {
        Rig rig;
        const QString path = rig.manager.autostart().filePath();
        QDir().mkpath(m_config.filePath(QStringLiteral("autostart")));
        const QByteArray mine = "[Desktop Entry]\nType=Application\nName=Tarrio\nExec=tarrio\n";
        writeFile(path, mine);
        emit rig.manager.trayIcon()->menuAboutToShow();
        QVERIFY(rig.autostartChecked());

        Console::Capture console;
        QVERIFY(rig.menu().handleEvent(StatusBarManager::AutostartEntry, QStringLiteral("clicked")));
        QCOMPARE(readAll(path),
            QByteArray("[Desktop Entry]\nHidden=true\nType=Application\nName=Tarrio\nExec=tarrio\n"));
        QVERIFY(!rig.autostartChecked());
        QCOMPARE(console.lines(), QStringList());

        QVERIFY(rig.menu().handleEvent(StatusBarManager::AutostartEntry, QStringLiteral("clicked")));
        QCOMPARE(readAll(path), mine);
        QVERIFY(rig.autostartChecked());
        QCOMPARE(console.lines(),
            QStringList { QStringLiteral("[Autostart] 保留手动编辑过的自启动文件: ") + path });
    }

    // The timed pauses can be chosen exactly when the pause entry would
    // pause; the resume entry whenever paused.
    void pauseEntriesEnabled_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("pauseEntry");
        QTest::addColumn<bool>("pauseEnabled");
        QTest::addColumn<bool>("timedEnabled");

        QTest::newRow("running") << "running"
                                 << "暂停倒计时" << true << true;
        QTest::newRow("paused") << "paused"
                                << "继续倒计时" << true << false;
        QTest::newRow("stopped") << "stopped"
                                 << "暂停倒计时" << false << false;
        QTest::newRow("quiet hours") << "muted"
                                     << "暂停倒计时" << false << false;
    }
    void pauseEntriesEnabled()
    {
        QFETCH(QString, state);
        QFETCH(QString, pauseEntry);
        QFETCH(bool, pauseEnabled);
        QFETCH(bool, timedEnabled);

        Rig rig;
        if (state == "muted")
            rig.scheduler.updateMuteConfig(QStringLiteral("09:00"), QStringLiteral("12:00"));
        if (state != "stopped")
            rig.scheduler.startReminder(10);
        if (state == "paused")
            rig.scheduler.pause();

        const QStringList timed { "暂停 30 分钟", "暂停 1 小时", "暂停 2 小时" };
        QStringList expected;
        auto add = [&expected](const QString& label, bool on) {
            const QString state = on ? "=on" : "=off";
            expected << label + state << label + state + " (fallback)";
        };
        add(pauseEntry, pauseEnabled);
        for (const QString& label : timed)
            add(label, timedEnabled);
        QCOMPARE(rig.enabledStates(QStringList { pauseEntry } + timed), expected);
    }

    // A timed pause chosen in the menu pauses, says in the tool tip when the
    // countdown goes on, and resumes by itself; a resume by hand from the
    // menu ends it early. Either way the tool tip is the label's again.
    void timedPauseFromTheMenu_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<bool>("byHand");

        QTest::newRow("30 minutes, to its end")
            << int(StatusBarManager::Pause30MinutesEntry) << "已暂停，10:30 自动继续" << false;
        QTest::newRow("1 hour, to its end")
            << int(StatusBarManager::Pause1HourEntry) << "已暂停，11:00 自动继续" << false;
        QTest::newRow("2 hours, to its end")
            << int(StatusBarManager::Pause2HoursEntry) << "已暂停，12:00 自动继续" << false;
        QTest::newRow("2 hours, resumed by hand")
            << int(StatusBarManager::Pause2HoursEntry) << "已暂停，12:00 自动继续" << true;
    }
    void timedPauseFromTheMenu()
    {
        QFETCH(int, entry);
        QFETCH(QString, toolTip);
        QFETCH(bool, byHand);

        Rig rig;
        rig.scheduler.startReminder(180);
        QCOMPARE(rig.toolTips(), QStringList({ "180:00", "Tarrio\n180:00" }));
        QVERIFY(rig.menu().handleEvent(entry, QStringLiteral("clicked")));
        QVERIFY(rig.scheduler.isPaused());
        QCOMPARE(rig.toolTips(), QStringList({ toolTip, "Tarrio\n" + toolTip }));
        QVERIFY(rig.described().contains(QStringLiteral("继续倒计时")));
        QCOMPARE(rig.enabledStates({ "暂停 30 分钟" }),
            QStringList({ "暂停 30 分钟=off", "暂停 30 分钟=off (fallback)" }));

        const qint64 until
            = rig.manager.timedPause().endsAt().toSecsSinceEpoch() - rig.time.now().toSecsSinceEpoch();
        if (byHand) {
            rig.time.advanceSeconds(60);
            QVERIFY(rig.menu().handleEvent(StatusBarManager::PauseResumeEntry, QStringLiteral("clicked")));
        } else {
            rig.time.advanceSeconds(until);
        }
        QVERIFY(!rig.scheduler.isPaused());
        QCOMPARE(rig.activities.events(), QList<ActivityType>({ ActivityType::Pause, ActivityType::Resume }));
        QCOMPARE(rig.toolTips(), QStringList({ "180:00", "Tarrio\n180:00" }));
        QCOMPARE(rig.enabledStates({ "暂停 30 分钟" }),
            QStringList({ "暂停 30 分钟=on", "暂停 30 分钟=on (fallback)" }));

        // Nothing more happens at the old end.
        rig.time.advanceSeconds(until + 1);
        QCOMPARE(rig.activities.events().size(), 2);
    }

    // The two preferences are off in a fresh file, turned on and off by the
    // host's click or the fallback menu, and remembered in the file.
    void preferenceEntries_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("fallback");

        for (const bool fallback : { false, true }) {
            const char* via = fallback ? " (fallback)" : "";
            QTest::addRow("away%s", via)
                << int(StatusBarManager::AwayCountsAsBreakEntry) << "锁屏或休眠算作休息"
                << "breaks/awayCountsAsBreak" << fallback;
            QTest::addRow("full screen%s", via)
                << int(StatusBarManager::PostponeOverFullscreenEntry) << "全屏时推迟休息"
                << "breaks/postponeOverFullscreen" << fallback;
        }
    }
    void preferenceEntries()
    {
        QFETCH(int, entry);
        QFETCH(QString, label);
        QFETCH(QString, key);
        QFETCH(bool, fallback);

        const QString path = m_config.filePath(QStringLiteral("tarrio/tarrio.conf"));
        QFile::remove(path);
        auto value = [&key](const Preferences& preferences) {
            return key == "breaks/awayCountsAsBreak" ? preferences.awayCountsAsBreak()
                                                     : preferences.postponeOverFullscreen();
        };
        auto choose = [&](Rig& rig) {
            if (fallback)
                rig.fallbackAction(label)->trigger();
            else
                QVERIFY(rig.menu().handleEvent(entry, QStringLiteral("clicked")));
        };
        {
            Rig rig(path);
            QVERIFY(rig.described().contains(label + " [ ]"));
            QVERIFY(rig.describedFallback().contains(label + " [ ]"));
            QCOMPARE(rig.busProperty(entry, QStringLiteral("toggle-state")), QVariant(0));
            choose(rig);
            QVERIFY(value(rig.preferences));
            QVERIFY(rig.described().contains(label + " [x]"));
            QCOMPARE(rig.busProperty(entry, QStringLiteral("label")), QVariant(label));
            QCOMPARE(
                rig.busProperty(entry, QStringLiteral("toggle-type")), QVariant(QStringLiteral("checkmark")));
            QCOMPARE(rig.busProperty(entry, QStringLiteral("toggle-state")), QVariant(1));
            QVERIFY(rig.describedFallback().contains(label + " [x]"));
            // Only this one.
            QCOMPARE(rig.described().filter(" [x]").size(), 1);
        }
        QVERIFY(readAll(path).contains(key.section(u'/', 1).toUtf8() + "=true"));
        {
            // Remembered in the next run.
            Rig rig(path);
            QVERIFY(value(rig.preferences));
            QVERIFY(rig.described().contains(label + " [x]"));
            choose(rig);
            QVERIFY(!value(rig.preferences));
            QVERIFY(rig.described().contains(label + " [ ]"));
            QVERIFY(rig.describedFallback().contains(label + " [ ]"));
        }
        QVERIFY(!Preferences(path).awayCountsAsBreak());
        QVERIFY(!Preferences(path).postponeOverFullscreen());
    }

private:
    QTemporaryDir m_config;
};

QTEST_MAIN(TestTrayMenu)
#include "tst_traymenu.moc"
