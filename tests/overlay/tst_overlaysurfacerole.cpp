// How ReminderWindowManager uses the window system's way of covering a screen
// (OverlaySurfaceRole): a recording stand-in on two offscreen screens.

#include "ui/overlay/OverlaySurfaceRole.h"
#include "ui/overlay/ReminderWindow.h"
#include "ui/overlay/ReminderWindowManager.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

namespace {
class RecordingRole : public OverlaySurfaceRole {
public:
    Qt::WindowFlags windowFlags() const override { return Qt::BypassWindowManagerHint; }

    void present(QWidget* window, QScreen* screen, std::function<void()> lost) override
    {
        log << QStringLiteral("present %1 native=%2")
                   .arg(screen->name())
                   .arg(window->windowHandle() != nullptr);
        window->setGeometry(screen->geometry());
        window->show();
        losses.append(std::move(lost));
    }

    void withdraw(QWidget* window) override
    {
        // Only the first call after a window is shown has a surface to undo.
        if (window->isVisible())
            log << QStringLiteral("withdraw %1").arg(window->screen()->name());
    }

    QStringList log;
    QList<std::function<void()>> losses;
};
} // namespace

class TestOverlaySurfaceRole : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::screens().size(), 2); }

    void everyScreenIsPresentedThroughTheRole()
    {
        auto role = std::make_shared<RecordingRole>();
        ReminderWindowManager manager;
        manager.setSurfaceRole(role);
        QCOMPARE(&manager.surfaceRole(), role.get());
        manager.showReminder([] { return new QWidget; });

        const QList<ReminderWindow*> windows = manager.windows();
        QCOMPARE(windows.size(), 2);
        // The role's flags are on the window before its native window exists,
        // and the window is on its screen when the role shows it.
        for (ReminderWindow* window : windows)
            QVERIFY(window->windowFlags().testFlag(Qt::BypassWindowManagerHint));
        QCOMPARE(role->log,
            QStringList(
                { QStringLiteral("present LEFT native=1"), QStringLiteral("present RIGHT native=1") }));

        // The surface role is undone before each window is hidden.
        role->log.clear();
        manager.dismissAll();
        QCOMPARE(
            role->log, QStringList({ QStringLiteral("withdraw LEFT"), QStringLiteral("withdraw RIGHT") }));
        QSignalSpy released(&manager, &ReminderWindowManager::windowsReleased);
        QVERIFY(released.wait(5'000));
    }

    void lostWindowIsDismissedAlone_data()
    {
        QTest::addColumn<int>("lost");
        QTest::newRow("left output gone") << 0;
        QTest::newRow("right output gone") << 1;
    }

    void lostWindowIsDismissedAlone()
    {
        QFETCH(int, lost);
        auto role = std::make_shared<RecordingRole>();
        ReminderWindowManager manager;
        manager.setSurfaceRole(role);
        manager.showReminder([] { return new QWidget; });
        const QList<ReminderWindow*> windows = manager.windows();
        QCOMPARE(role->losses.size(), 2);
        const QPointer<ReminderWindow> gone = windows.at(lost);
        const QPointer<ReminderWindow> kept = windows.at(1 - lost);
        QSignalSpy released(&manager, &ReminderWindowManager::windowsReleased);

        role->log.clear();
        role->losses.at(lost)();
        QCOMPARE(manager.windows(), QList<ReminderWindow*> { kept.data() });
        QCOMPARE(role->log, QStringList { QStringLiteral("withdraw %1").arg(gone->screen()->name()) });
        QVERIFY(!gone->isVisible());
        QVERIFY(kept->isVisible());
        QTRY_VERIFY(gone.isNull());
        // The other screen still has its break: nothing was released.
        QCOMPARE(released.size(), 0);

        // A loss reported again, or after the window went, changes nothing.
        role->losses.at(lost)();
        QCOMPARE(manager.windowCount(), 1);

        manager.dismissAll();
        QVERIFY(released.wait(5'000));
        QVERIFY(kept.isNull());
    }
};

QTEST_MAIN(TestOverlaySurfaceRole)
#include "tst_overlaysurfacerole.moc"
