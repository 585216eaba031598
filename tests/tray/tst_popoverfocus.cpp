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
        WindowManager manager(program);
        QVERIFY2(manager.start(), qPrintable(manager.errors()));
        OtherWindow other;
        QVERIFY2(other.start(false), qPrintable(other.transcript()));
        const QString otherId = xdotool({ QStringLiteral("getactivewindow") }).value_or(QString());
        QVERIFY(!otherId.isEmpty());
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
        QTRY_VERIFY2_WITH_TIMEOUT(
            popover.isActiveWindow(), qPrintable(program + u": the popover did not get the focus"), 10'000);
        QCOMPARE(QApplication::focusWidget(), row->field());

        QVERIFY(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+a") }));
        QVERIFY(xdotool({ QStringLiteral("type"), QStringLiteral("42") }));
        QVERIFY(xdotool({ QStringLiteral("key"), QStringLiteral("Return") }));
        QTRY_COMPARE(interval, 42.0);

        QVERIFY(clickInto(otherId));
        QTRY_VERIFY2(!popover.isOpen(), qPrintable(program + u": a click elsewhere left it open"));
    }

    // Without a compositor the window is cut to its rounded outline: the
    // corners show the window behind it, not grey squares; also after the
    // native window was given back and made anew.
    void cornersShowWhatIsBehind_data() { windowManagers(); }
    void cornersShowWhatIsBehind()
    {
        QFETCH(QString, program);
        WindowManager manager(program);
        QVERIFY2(manager.start(), qPrintable(manager.errors()));

        const QColor behind(200, 30, 40);
        QWidget backdrop(nullptr, Qt::FramelessWindowHint);
        QPalette palette = backdrop.palette();
        palette.setColor(QPalette::Window, behind);
        backdrop.setPalette(palette);
        backdrop.setAutoFillBackground(true);
        backdrop.setGeometry(500, 0, 900, 800);
        backdrop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&backdrop));

        PopoverWindow popover;
        for (int opening = 0; opening < 2; ++opening) {
            popover.openAt(trayClick);
            QVERIFY(QTest::qWaitForWindowExposed(&popover));
            QVERIFY(!popover.isGlassTranslucent());
            const QRect frame = popover.geometry();
            QScreen* screen = popover.screen();
            const auto shot = [&] {
                return screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
            };
            const QColor material = PopoverWindow::materialColor(false);
            QTRY_COMPARE(shot().pixelColor(40, 280), material);
            const QImage image = shot();
            for (const QPoint& corner : { QPoint(0, 0), QPoint(frame.width() - 1, 0),
                     QPoint(0, frame.height() - 1), QPoint(frame.width() - 1, frame.height() - 1) })
                QCOMPARE(image.pixelColor(corner), behind);
            // The edges between the corners are the panel's.
            QCOMPARE(image.pixelColor(frame.width() / 2, 0), material);
            QCOMPARE(image.pixelColor(0, frame.height() / 2), material);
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
