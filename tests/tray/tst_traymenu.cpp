#include "ManualTime.h"

#include "engine/ActivityRecorder.h"
#include "engine/BreakCounter.h"
#include "engine/Console.h"
#include "engine/IdleTimeSource.h"
#include "engine/ReminderScheduler.h"
#include "engine/SettingsStore.h"
#include "platform/Autostart.h"
#include "platform/sni/StatusNotifierItem.h"
#include "ui/overlay/ReminderWindowManager.h"
#include "storage/Preferences.h"
#include "ui/tray/StatusBarManager.h"
#include "ui/tray/TrayIcon.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

namespace {

/// The tray owner on virtual time, published on the test's private bus
/// where no StatusNotifier watcher runs, so the fallback icon is in use too.
struct Rig {
    Rig() { manager.setup(); }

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
    Preferences preferences { QString() };
    StatusBarManager manager { StatusBarManager::Services { scheduler, store, windows, time, activities, breaks,
        [](const BackgroundRequest&, QSize, qreal) { return QImage(); }, preferences } };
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
        const QStringList expected { "打开 Tarrio", "暂停倒计时", "—", "登录时启动 [ ]", "—", "退出 Tarrio" };
        QCOMPARE(rig.described(), expected);
        QCOMPARE(rig.manager.trayIcon()->backend(), TrayIcon::Backend::SystemTray);
        QCOMPARE(rig.describedFallback(), expected);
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

private:
    QTemporaryDir m_config;
};

QTEST_MAIN(TestTrayMenu)
#include "tst_traymenu.moc"
