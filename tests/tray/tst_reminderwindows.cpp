// The break overlay windows on a real X server with two monitors, LEFT at
// 0,0 and RIGHT at 1920,0, each 1920x1080.

#include "engine/Console.h"
#include "platform/x11/X11WindowHints.h"
#include "ui/overlay/ReminderWindow.h"
#include "ui/overlay/ReminderWindowManager.h"
#include "ui/tray/PopoverWindow.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <functional>

namespace {
// A stand-in for the overlay view: a solid colour that notes when it is
// shown, hidden and typed at.
class ProbeView : public QWidget {
public:
    // The log pointer is not owned. It points at the test's m_log, so the entries "shown" from
    // every view interleave with the factory's "make" entries in a single list.
    ProbeView(const QColor& colour, QStringList* log)
        : m_log(log)
    {
        // Without auto-fill the palette's Window colour would not be painted, and the screen grabs
        // in coversEveryScreenFully would not see the probe colour.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, colour);
        setPalette(p);
        // Strong focus lets the view become QApplication::focusWidget(), which
        // lastScreenTakesTheKeyboard requires before the synthetic keys can reach keyPressEvent.
        setFocusPolicy(Qt::StrongFocus);
    }
    // Called from hideEvent. dismissFromTeardownIsIgnored sets it so that hiding during a
    // dismissal calls dismissAll again.
    std::function<void()> onHide;
    std::function<void()> onPress;
    QString typed;

protected:
    // Appends to the shared log only. closesThePopoverBeforeAnythingShows relies on this entry
    // landing after the factory's "make" entry for the same view.
    void showEvent(QShowEvent*) override { m_log->append(QStringLiteral("shown")); }
    void hideEvent(QHideEvent*) override
    {
        if (onHide)
            onHide();
    }
    // Key text accumulates, so xdotool typing "ok" leaves "ok" here, and a view that got no keys
    // keeps an empty string.
    void keyPressEvent(QKeyEvent* event) override { typed += event->text(); }
    // Runs onPress, if set, from inside the view's own mouse handler.
    // dismissFromInsideAViewHandler uses it to dismiss the overlay mid-event.
    void mousePressEvent(QMouseEvent*) override
    {
        if (onPress)
            onPress();
    }

private:
    QStringList* m_log;
};

// Waits up to 10 s and returns whatever standard output was produced. Neither the exit status nor
// a timeout is checked, so callers judge success by the text itself.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The geometry the X server holds for a window, as xwininfo reports it.
QRect serverGeometry(WId window)
{
    // Each field is taken from a "Label: number" line of xwininfo. For example, "Width: 1920"
    // yields 1920. A label that is absent leaves an empty capture, which toInt turns into 0.
    const QString info = run(QStringLiteral("xwininfo"), { QStringLiteral("-id"), QString::number(window) });
    auto field = [&info](const char* name) {
        const QRegularExpression pattern(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(name)));
        return pattern.match(info).captured(1).toInt();
    };
    return { field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
        field("Height") };
}
} // namespace

// Every test slot builds its own ReminderWindowManager on the stack. Views made by the factory are
// tracked in m_views and logged into m_log, so a test can check creation order, typing and
// deletion.
class TestReminderWindows : public QObject {
    Q_OBJECT

private:
    QStringList m_log;
    // QPointer entries become null once a view is deleted. The teardown tests use this to prove
    // the views are gone.
    QList<QPointer<ProbeView>> m_views;

    // Each call of the returned function makes one view, picking its colour by how many views
    // exist so far. The first view is red, the second green, the third blue and the fourth red
    // again. "make" is logged before construction.
    std::function<QWidget*()> factory()
    {
        return [this] {
            static const QColor colours[]
                = { QColor(0xC0, 0x30, 0x30), QColor(0x30, 0x90, 0x30), QColor(0x30, 0x30, 0xC0) };
            m_log.append(QStringLiteral("make"));
            auto* view = new ProbeView(colours[m_views.size() % 3], &m_log);
            m_views.append(view);
            return view;
        };
    }

private slots:
    // The tests index screens[0] and screens[1] directly, so exactly two screens are required.
    void initTestCase()
    {
        QVERIFY(X11WindowHints::isX11());
        QCOMPARE(QGuiApplication::screens().size(), 2);
    }

    // Runs before every test slot. Clearing m_views restarts the colour cycle at red and makes
    // index 0 the first view of the current test.
    void init()
    {
        m_log.clear();
        m_views.clear();
    }

    void coversEveryScreenFully()
    {
        ReminderWindowManager manager;
        Console::Capture console;
        // Console::Capture records what showReminder prints. Exactly one line, carrying the screen
        // count, is expected.
        manager.showReminder(factory());

        QCOMPARE(console.lines(),
            QStringList { QStringLiteral("[ReminderWindowManager] showReminder 被调用，屏幕数: 2") });
        const QList<QScreen*> screens = QGuiApplication::screens();
        const QList<ReminderWindow*> windows = manager.windows();
        QCOMPARE(manager.windowCount(), 2);
        QCOMPARE(windows.size(), 2);
        QCOMPARE(screens[0]->geometry(), QRect(0, 0, 1920, 1080));
        QCOMPARE(screens[1]->geometry(), QRect(1920, 0, 1920, 1080));

        for (int i = 0; i < 2; ++i) {
            ReminderWindow* window = windows[i];
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QVERIFY(window->isVisible());
            QCOMPARE(window->geometry(), screens[i]->geometry());
            QCOMPARE(window->windowHandle()->screen(), screens[i]);
            QCOMPARE(window->windowHandle()->geometry(), screens[i]->geometry());
            // QTRY is used because the X server's geometry can lag behind what Qt reports for the
            // window.
            QTRY_COMPARE(serverGeometry(window->winId()), screens[i]->geometry());
            // One view per window, filling it.
            QCOMPARE(window->view(), m_views[i].data());
            QCOMPARE(window->view()->geometry(), window->rect());
        }
        QVERIFY(m_views[0] != m_views[1]);

        // What the screens show: each monitor carries its own view, edge to edge.
        QTRY_COMPARE(screens[0]->grabWindow(0).toImage().pixelColor(960, 540), QColor(0xC0, 0x30, 0x30));
        // One grab spans both monitors. Columns 1919 and 1920 sit on either side of the boundary,
        // so a gap or overlap between the two windows would show up here.
        const QImage whole = screens[0]->grabWindow(0, 0, 0, 3840, 1080).toImage();
        QCOMPARE(whole.pixelColor(0, 0), QColor(0xC0, 0x30, 0x30));
        QCOMPARE(whole.pixelColor(1919, 1079), QColor(0xC0, 0x30, 0x30));
        QCOMPARE(whole.pixelColor(1920, 0), QColor(0x30, 0x90, 0x30));
        QCOMPARE(whole.pixelColor(3839, 1079), QColor(0x30, 0x90, 0x30));
    }

    void staysOnTopOnAllDesktopsOutOfTheTaskbar()
    {
        ReminderWindowManager manager;
        manager.showReminder(factory());
        for (ReminderWindow* window : manager.windows()) {
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));
            QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            // See-through where the desktop blends windows; without a
            // compositing manager the overlay is painted over pictures of the
            // screens and the window is opaque.
            QCOMPARE(
                window->testAttribute(Qt::WA_TranslucentBackground), X11WindowHints::translucencyAvailable());
            const QList<QByteArray> states = X11WindowHints::states(window->windowHandle());
            for (const char* state : { "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR",
                     "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_STICKY" })
                QVERIFY2(states.contains(state), state);
            QCOMPARE(X11WindowHints::desktop(window->windowHandle()), std::optional<quint32>(0xFFFFFFFFu));
        }
        // The same, as another X client reads it.
        const QString xprop = run(QStringLiteral("xprop"),
            { QStringLiteral("-id"), QString::number(manager.windows().first()->winId()),
                QStringLiteral("_NET_WM_STATE"), QStringLiteral("_NET_WM_DESKTOP") });
        QVERIFY2(xprop.contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR")), qPrintable(xprop));
        QVERIFY2(xprop.contains(QLatin1String("_NET_WM_STATE_ABOVE")), qPrintable(xprop));
        QVERIFY2(xprop.contains(QLatin1String("_NET_WM_DESKTOP(CARDINAL) = 4294967295")), qPrintable(xprop));
    }

    void lastScreenTakesTheKeyboard()
    {
        ReminderWindowManager manager;
        manager.showReminder(factory());
        // The window last in the manager's list is the one expected to receive focus.
        ReminderWindow* last = manager.windows().last();
        QVERIFY(QTest::qWaitForWindowExposed(last));
        QTRY_COMPARE(QGuiApplication::focusWindow(), last->windowHandle());
        QTRY_COMPARE(QApplication::focusWidget(), last->view());

        // Real key presses from the X server reach the last screen's view.
        run(QStringLiteral("xdotool"), { QStringLiteral("type"), QStringLiteral("ok") });
        QTRY_COMPARE(m_views.last()->typed, QStringLiteral("ok"));
        // The first screen's view must receive none of the typed keys.
        QCOMPARE(m_views.first()->typed, QString());
    }

    void secondReminderReplacesTheFirst()
    {
        ReminderWindowManager manager;
        manager.showReminder(factory());
        // Guarded copies of the first pair of windows, so they can be checked for hiding now and
        // for deletion after the event loop runs.
        const QList<QPointer<ReminderWindow>> first { manager.windows()[0], manager.windows()[1] };
        const QList<QPointer<ProbeView>> firstViews = m_views;
        for (const auto& window : first)
            QVERIFY(QTest::qWaitForWindowExposed(window.data()));

        manager.showReminder(factory());
        QCOMPARE(manager.windowCount(), 2);
        for (ReminderWindow* window : manager.windows()) {
            QVERIFY(!first.contains(window));
            QVERIFY(QTest::qWaitForWindowExposed(window));
        }
        // The old ones are hidden at once and gone once the event loop runs.
        for (const auto& window : first)
            QVERIFY(!window || !window->isVisible());
        QTRY_VERIFY(first[0].isNull() && first[1].isNull());
        QVERIFY(firstViews[0].isNull() && firstViews[1].isNull());
        // m_views is not cleared between the two reminders. It holds two views per showReminder,
        // four in all, and only the second pair survives.
        QCOMPARE(m_views.size(), 4);
        QVERIFY(!m_views[2].isNull() && !m_views[3].isNull());
    }

    void closesThePopoverBeforeAnythingShows()
    {
        ReminderWindowManager manager;
        PopoverWindow popover;
        connect(&manager, &ReminderWindowManager::closePopoverRequested, &popover, [&] {
            m_log.append(QStringLiteral("closePopover"));
            popover.closePopover();
        });
        connect(&popover, &PopoverWindow::closed, this,
            [this] { m_log.append(QStringLiteral("popover closed")); });

        popover.openAt(QPoint(1800, 10));
        QVERIFY(QTest::qWaitForWindowExposed(&popover));
        manager.showReminder(factory());

        // The popover's close request and its closed signal must both come before any view is made
        // or shown, with "make" and "shown" alternating once per screen.
        QCOMPARE(m_log, (QStringList { "closePopover", "popover closed", "make", "shown", "make", "shown" }));
        QVERIFY(!popover.isVisible());

        // Also ahead of taking down an overlay that is still up.
        m_log.clear();
        manager.showReminder(factory());
        // On a second showReminder, with the overlay still up, the popover close request is again
        // the first thing logged.
        QCOMPARE(m_log.first(), QStringLiteral("closePopover"));
    }

    void dismissAllTwiceIsHarmless()
    {
        ReminderWindowManager manager;
        // Calling dismissAll with nothing shown must leave the count at 0 without failing.
        manager.dismissAll();
        QCOMPARE(manager.windowCount(), 0);

        manager.showReminder(factory());
        const QList<QPointer<ReminderWindow>> shown { manager.windows()[0], manager.windows()[1] };
        manager.dismissAll();
        QCOMPARE(manager.windowCount(), 0);
        QVERIFY(manager.windows().isEmpty());
        for (const auto& window : shown) {
            QVERIFY(!window->isVisible());
            // Right after dismissAll each window is hidden and its view detached. The windows
            // themselves disappear later, as the QTRY below waits for.
            QCOMPARE(window->view(), nullptr);
        }
        manager.dismissAll();
        QCOMPARE(manager.windowCount(), 0);
        QTRY_VERIFY(shown[0].isNull() && shown[1].isNull());
        QVERIFY(m_views[0].isNull() && m_views[1].isNull());
    }

    // A view that reacts to its own teardown by asking for a dismissal again
    // (the skip action firing once more, say) must not disturb the one in
    // progress.
    void dismissFromTeardownIsIgnored()
    {
        ReminderWindowManager manager;
        manager.showReminder(factory());
        int nestedCalls = 0;
        for (const auto& view : m_views) {
            // The lambda captures the manager and counter by reference, which is valid because
            // both outlive the dismissal they fire in.
            view->onHide = [&manager, &nestedCalls] {
                ++nestedCalls;
                manager.dismissAll();
            };
        }
        const QList<QPointer<ReminderWindow>> shown { manager.windows()[0], manager.windows()[1] };
        manager.dismissAll();
        // Each of the two views hides once, so there are exactly two nested calls. They must leave
        // the outer dismissal's result, zero windows, intact.
        QCOMPARE(nestedCalls, 2);
        QCOMPARE(manager.windowCount(), 0);
        QTRY_VERIFY(shown[0].isNull() && shown[1].isNull());
    }

    // Skip pressed on one screen's view closes the overlay from inside that
    // view's own mouse handler.
    void dismissFromInsideAViewHandler()
    {
        ReminderWindowManager manager;
        manager.showReminder(factory());
        ProbeView* view = m_views.first();
        QVERIFY(QTest::qWaitForWindowExposed(view->window()));
        view->onPress = [&manager] { manager.dismissAll(); };
        // The click reaches onPress, which dismisses the overlay while the view's own event is
        // still being delivered. The count is already 0 when the click returns.
        QTest::mouseClick(view, Qt::LeftButton);
        QCOMPARE(manager.windowCount(), 0);
        QTRY_VERIFY(m_views[0].isNull() && m_views[1].isNull());
    }

    void sharedInstanceBelongsToTheApplication()
    {
        // The shared manager is parented to the application object, so its lifetime is tied to the
        // application's.
        QCOMPARE(ReminderWindowManager::shared().parent(), QCoreApplication::instance());
    }
};

QTEST_MAIN(TestReminderWindows)
#include "tst_reminderwindows.moc"
