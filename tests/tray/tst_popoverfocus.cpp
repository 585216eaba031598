// The popover under real X11 window managers (openbox, xfwm4 without its
// compositor) on a private X server: opened the way the tray's Activate
// call opens it, with no input of ours, it takes the keyboard while another
// program was the last one used, and its rounded corners show what is
// behind it.

#include "OtherWindow.h"
#include "WindowManager.h"

#include "ui/settings/NumberField.h"
#include "ui/settings/SliderRow.h"
#include "ui/tray/PopoverWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <optional>

namespace {

/// Runs xdotool (synthetic input through XTEST, as a user's); its output,
/// or nothing when it fails.
std::optional<QString> xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10'000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

/// A click into the window `id` of another program.
bool clickInto(const QString& id)
{
    return xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), id, QStringLiteral("120"),
                       QStringLiteral("120"), QStringLiteral("click"), QStringLiteral("1") })
        .has_value();
}

/// The tray's click point at the top of the screen.
const QPoint trayClick(960, 14);

/// A window manager and, last used, another program's window: what the
/// user works in when the popover opens.
struct Desk {
    explicit Desk(const QString& program)
        : manager(program)
    { }

    /// Starts both; on failure, why.
    std::optional<QString> start()
    {
        if (!manager.start())
            return manager.errors();
        if (!other.start(false))
            return other.transcript();
        // The program answers once it holds the focus, which the window
        // manager gives before it publishes the active window: wait for that.
        (void)QTest::qWaitFor(
            [this] {
                otherId = xdotool({ QStringLiteral("getactivewindow") }).value_or(QString());
                return !otherId.isEmpty();
            },
            10'000);
        if (otherId.isEmpty())
            return QStringLiteral("no active window after the other program started");
        return std::nullopt;
    }

    WindowManager manager;
    OtherWindow other;
    QString otherId;
};

} // namespace

class TestPopoverFocus : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    // The user works in another program, then clicks the tray icon: the
    // Activate call opens the popover with no user time stamp of ours.
    // Typing goes into "提醒间隔", and a click back into the other program
    // closes the popover.
    void typingAfterATrayClick_data() { windowManagers(); }
    void typingAfterATrayClick()
    {
        QFETCH(QString, program);
        Desk desk(program);
        const std::optional<QString> failed = desk.start();
        QVERIFY2(!failed, qPrintable(failed.value_or(QString())));
        const QString& otherId = desk.otherId;
        QVERIFY(clickInto(otherId));

        double interval = 60;
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        auto* row = new SliderRow(QStringLiteral("提醒间隔"), QStringLiteral("分钟"),
            { [&interval] { return interval; }, [&interval](double value) { interval = value; } }, 1, 120, 1);
        column->addWidget(row);
        column->addStretch(1);
        PopoverWindow popover;
        popover.setContent(content);
        row->field()->setFocus();

        popover.toggle(PopoverWindow::resolveAnchor(trayClick, {}));
        QVERIFY(QTest::qWaitForWindowExposed(&popover));
        QTRY_VERIFY2_WITH_TIMEOUT(popover.isActiveWindow(),
            qPrintable(program + QStringLiteral(": the popover did not get the focus")), 10'000);
        QCOMPARE(QApplication::focusWidget(), row->field());

        QVERIFY(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+a") }));
        QVERIFY(xdotool({ QStringLiteral("type"), QStringLiteral("42") }));
        QVERIFY(xdotool({ QStringLiteral("key"), QStringLiteral("Return") }));
        QTRY_COMPARE(interval, 42.0);

        QVERIFY(clickInto(otherId));
        QTRY_VERIFY2(
            !popover.isOpen(), qPrintable(program + QStringLiteral(": a click elsewhere left it open")));
    }

    // Without a compositor the window is cut to its rounded outline: the
    // corners show the window behind it, not grey squares; also after the
    // native window was given back and made anew.
    void cornersShowWhatIsBehind_data() { windowManagers(); }
    void cornersShowWhatIsBehind()
    {
        QFETCH(QString, program);
        // Another program's window under the whole panel.
        Desk desk(program);
        const std::optional<QString> failed = desk.start();
        QVERIFY2(!failed, qPrintable(failed.value_or(QString())));
        const QString& otherId = desk.otherId;
        QVERIFY(xdotool({ QStringLiteral("windowsize"), otherId, QStringLiteral("900"), QStringLiteral("800"),
            QStringLiteral("windowmove"), otherId, QStringLiteral("500"), QStringLiteral("0") }));
        QScreen* screen = QGuiApplication::primaryScreen();
        const QColor behind(30, 90, 160); // what fullscreen_window paints
        QTRY_COMPARE(screen->grabWindow(0, 780, 200, 1, 1).toImage().pixelColor(0, 0), behind);

        const QColor material = PopoverWindow::materialColor(false);

        PopoverWindow popover;
        for (int opening = 0; opening < 2; ++opening) {
            // Low enough that the corners are over the window's content, not
            // over its title bar (which changes colour when it loses the focus).
            popover.openAt(QPoint(960, 200));
            QVERIFY(QTest::qWaitForWindowExposed(&popover));
            QVERIFY(!popover.isGlassTranslucent());
            const QRect frame = popover.geometry();
            QVERIFY(QRect(500, 0, 900, 800).contains(frame));
            const auto shot = [&] { return screen->grabWindow(0).toImage(); };
            QTRY_COMPARE(shot().pixelColor(frame.topLeft() + QPoint(40, 280)), material);
            const QImage image = shot();
            for (const QPoint& corner :
                { frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight() })
                QCOMPARE(image.pixelColor(corner), behind);
            // The edges between the corners are the panel's.
            QCOMPARE(image.pixelColor(frame.center().x(), frame.top()), material);
            QCOMPARE(image.pixelColor(frame.left(), frame.center().y()), material);
            popover.closePopover();
            QTRY_VERIFY(!popover.windowHandle());
        }
    }

private:
    static void windowManagers()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("openbox") << QStringLiteral("openbox");
        QTest::newRow("xfwm4") << QStringLiteral("xfwm4");
    }
};

QTEST_MAIN(TestPopoverFocus)
#include "tst_popoverfocus.moc"
