#include "OtherWindow.h"
#include "WindowManager.h"

#include "platform/x11/X11FullscreenProbe.h"
#include "platform/x11/X11WindowHints.h"

#include <QGuiApplication>
#include <QRasterWindow>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <optional>
#include <string_view>
#include <vector>

namespace {

/// Whether this variant runs on X11; the build says which platform it must run on.
constexpr bool onX11 = std::string_view(TARRIO_TEST_PLATFORM) == "xcb";

/// A connection of the test's own to $DISPLAY: to the X server another
/// client, whose windows and root properties the probe reads.
class OtherClient {
public:
    OtherClient()
        : m_display(XOpenDisplay(nullptr))
    { }
    ~OtherClient()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    bool isConnected() const { return m_display != nullptr; }
    Atom atom(const char* name) { return XInternAtom(m_display, name, False); }
    ::Window root() const { return DefaultRootWindow(m_display); }

    ::Window createWindow()
    {
        const ::Window window = XCreateSimpleWindow(m_display, root(), 0, 0, 100, 100, 0, 0, 0);
        XSync(m_display, False);
        return window;
    }
    void destroyWindow(::Window window)
    {
        XDestroyWindow(m_display, window);
        XSync(m_display, False);
    }
    void setStates(::Window window, const QList<QByteArray>& names)
    {
        std::vector<unsigned long> atoms;
        for (const QByteArray& name : names)
            atoms.push_back(atom(name.constData()));
        XChangeProperty(m_display, window, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
        XSync(m_display, False);
    }
    /// Sets the root's active window; nothing at all when `window` is empty.
    void setActiveWindow(std::optional<::Window> window)
    {
        if (!window) {
            XDeleteProperty(m_display, root(), atom("_NET_ACTIVE_WINDOW"));
        } else {
            const unsigned long value = *window;
            XChangeProperty(m_display, root(), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32, PropModeReplace,
                reinterpret_cast<const unsigned char*>(&value), 1);
        }
        XSync(m_display, False);
    }
    /// The root's active window as the window manager set it; 0 for none.
    ::Window activeWindow()
    {
        ::Window result = 0;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, root(), atom("_NET_ACTIVE_WINDOW"), 0, 1, False, XA_WINDOW, &type,
                &format, &count, &remaining, &data)
                == Success
            && data) {
            if (type == XA_WINDOW && format == 32 && count == 1)
                result = static_cast<::Window>(*reinterpret_cast<const unsigned long*>(data));
            XFree(data);
        }
        return result;
    }

private:
    Display* m_display;
};

class PlainWindow : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override { }
};

} // namespace

/// The X11 answer to "is another program's full-screen window active?", on a
/// private X server: first with the root's and the window's properties
/// written by hand (no window manager yet), then under openbox with a window
/// of another program and one of the test's own.
class TestX11FullscreenProbe : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral(TARRIO_TEST_PLATFORM));
        if (onX11)
            QVERIFY(m_client.isConnected());
    }

    void probeOnlyOnX11() { QCOMPARE(static_cast<bool>(X11FullscreenProbe::create()), onX11); }

    void readsTheActiveWindowsState_data()
    {
        QTest::addColumn<QString>("active"); // none, unset, window, gone
        QTest::addColumn<QList<QByteArray>>("states");
        QTest::addColumn<bool>("fullscreen");
        const QByteArray full = "_NET_WM_STATE_FULLSCREEN";
        const QByteArray above = "_NET_WM_STATE_ABOVE";
        QTest::newRow("no active window set") << "unset" << QList<QByteArray> { full } << false;
        QTest::newRow("active window None") << "none" << QList<QByteArray> { full } << false;
        QTest::newRow("active and full screen") << "window" << QList<QByteArray> { full } << true;
        QTest::newRow("full screen among other states")
            << "window" << QList<QByteArray> { above, full } << true;
        QTest::newRow("active, other states only") << "window" << QList<QByteArray> { above } << false;
        QTest::newRow("active, no state at all") << "window" << QList<QByteArray>() << false;
        QTest::newRow("active window destroyed") << "gone" << QList<QByteArray> { full } << false;
    }

    void readsTheActiveWindowsState()
    {
        if (!onX11)
            QSKIP("the offscreen variant");
        QFETCH(QString, active);
        QFETCH(QList<QByteArray>, states);
        QFETCH(bool, fullscreen);
        const auto probe = X11FullscreenProbe::create();
        QVERIFY(probe);

        const ::Window window = m_client.createWindow();
        if (!states.isEmpty())
            m_client.setStates(window, states);
        if (active == QLatin1String("unset"))
            m_client.setActiveWindow(std::nullopt);
        else
            m_client.setActiveWindow(active == QLatin1String("none") ? 0 : window);
        if (active == QLatin1String("gone"))
            m_client.destroyWindow(window);

        QCOMPARE(probe->isOtherFullscreenActive(), fullscreen);
        // Asked again: a failed read leaves nothing behind that changes the answer.
        QCOMPARE(probe->isOtherFullscreenActive(), fullscreen);
        if (active != QLatin1String("gone"))
            m_client.destroyWindow(window);
        m_client.setActiveWindow(std::nullopt);
    }

    // A real window manager from here on.
    void anotherProgramsWindowAsTheWindowManagerSetsIt()
    {
        if (!onX11)
            QSKIP("the offscreen variant");
        QVERIFY2(m_openbox.start(), qPrintable(m_openbox.errors()));
        const auto probe = X11FullscreenProbe::create();

        OtherWindow other;
        QVERIFY2(other.start(true), qPrintable(other.transcript()));
        QTRY_VERIFY(probe->isOtherFullscreenActive());

        QVERIFY2(other.setFullscreen(false), qPrintable(other.transcript()));
        QTRY_VERIFY(!probe->isOtherFullscreenActive());
        QVERIFY(m_client.activeWindow() != 0); // still active, only not full screen

        QVERIFY2(other.setFullscreen(true), qPrintable(other.transcript()));
        QTRY_VERIFY(probe->isOtherFullscreenActive());
    }

    void ownFullscreenWindowDoesNotCount()
    {
        if (!onX11)
            QSKIP("the offscreen variant");
        const auto probe = X11FullscreenProbe::create();
        OtherWindow other;
        QVERIFY2(other.start(true), qPrintable(other.transcript()));
        QTRY_VERIFY(probe->isOtherFullscreenActive());
        const ::Window others = m_client.activeWindow();

        PlainWindow own;
        own.showFullScreen();
        own.requestActivate();
        const auto ownWindow = static_cast<::Window>(own.winId());
        QTRY_COMPARE_WITH_TIMEOUT(m_client.activeWindow(), ownWindow, 10'000);
        QTRY_VERIFY(X11WindowHints::states(&own).contains(QByteArrayLiteral("_NET_WM_STATE_FULLSCREEN")));
        QVERIFY(!probe->isOtherFullscreenActive());

        // Back to the other program's window: it counts again.
        own.close();
        QTRY_COMPARE_WITH_TIMEOUT(m_client.activeWindow(), others, 10'000);
        QVERIFY(probe->isOtherFullscreenActive());
    }

private:
    OtherClient m_client;
    WindowManager m_openbox { QStringLiteral("openbox") };
};

QTEST_MAIN(TestX11FullscreenProbe)
#include "tst_x11fullscreenprobe.moc"
