/*
 * Tests the X11 idle-time source against a running X server. Idle seconds must grow while nothing
 * happens and drop to almost zero after an xdotool pointer move. Notices the server queues on the
 * source's connection must be gone after a reading. Creation must fail when the server lacks
 * MIT-SCREEN-SAVER or cannot be reached, and the chooser must pick this source only for sessions
 * it judges to be X11. initTestCase saves the session variables, and cleanup puts them back after
 * every test function; the DISPLAY test restores DISPLAY itself.
 */
#include "platform/idle/IdleTimeSources.h"
#include "platform/idle/X11IdleTimeSource.h"

#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// Built twice: inside a GUI application on xcb, and without one.
#ifndef TARRIO_TEST_WITHOUT_GUI
#include <QGuiApplication>
#endif

class TestX11IdleTime : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Fails at once when DISPLAY is unset, since the tests need a running X server.
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "run under tests/support/with-xvfb.sh");
        // An unset variable is saved as empty, so restore unsets it again later.
        m_sessionType = qgetenv("XDG_SESSION_TYPE");
        m_waylandDisplay = qgetenv("WAYLAND_DISPLAY");
    }

    // Runs after every test function, including a failed one, so one row's session variables never
    // leak into the next.
    void cleanup()
    {
        restore("XDG_SESSION_TYPE", m_sessionType);
        restore("WAYLAND_DISPLAY", m_waylandDisplay);
    }

    void growsWithoutInputAndDropsAtInput()
    {
        const auto source = X11IdleTimeSource::create();
        QVERIFY(source);

        // Two readings taken 1.5 s apart with no input between them. The second must be at least
        // one second larger, which leaves half a second of slack for timer and server granularity.
        const double before = source->idleSeconds();
        QTest::qWait(1'500);
        const double after = source->idleSeconds();
        QVERIFY2(after >= before + 1.0, qPrintable(QStringLiteral("%1 then %2").arg(before).arg(after)));

        // The pointer move on the same display counts as user input. The exit code must be 0, or
        // the check below would prove nothing.
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                     { QStringLiteral("mousemove"), QStringLiteral("321"), QStringLiteral("123") }),
            0);
        const double touched = source->idleSeconds();
        // The move resets the server's idle counter, so the next reading must be under half a
        // second.
        QVERIFY2(touched >= 0.0 && touched < 0.5, qPrintable(QString::number(touched)));
    }

    // The server sends every client a MappingNotify at each change of the
    // keyboard mapping (each layout switch), asked for or not. The source's
    // connection reads them with its replies and must not keep them queued.
    void eventsSentToTheConnectionAreDropped_data()
    {
        QTest::addColumn<int>("changes");
        QTest::newRow("one change") << 1;
        QTest::newRow("a day of layout switches") << 500;
    }
    void eventsSentToTheConnectionAreDropped()
    {
        QFETCH(int, changes);
        const auto source = X11IdleTimeSource::create();
        QVERIFY(source);
        // Two extra connections to the same display. changer makes the mapping changes, and
        // witness only receives notices, showing what a connection that never drains holds.
        const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> changer(
            xcb_connect(nullptr, nullptr), xcb_disconnect);
        const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> witness(
            xcb_connect(nullptr, nullptr), xcb_disconnect);
        QVERIFY(!xcb_connection_has_error(changer.get()) && !xcb_connection_has_error(witness.get()));

        // The last key's mapping written back as it is: still announced.
        const xcb_keycode_t key = xcb_get_setup(changer.get())->max_keycode;
        const std::unique_ptr<xcb_get_keyboard_mapping_reply_t, void (*)(void*)> mapping(
            xcb_get_keyboard_mapping_reply(
                changer.get(), xcb_get_keyboard_mapping(changer.get(), key, 1), nullptr),
            std::free);
        QVERIFY(mapping);
        // Writes the same keysyms back `changes` times. Each request still makes the server send a
        // MappingNotify to every client.
        for (int i = 0; i < changes; ++i)
            xcb_change_keyboard_mapping(changer.get(), 1, key, mapping->keysyms_per_keycode,
                xcb_get_keyboard_mapping_keysyms(mapping.get()));
        // Round trips: the server has made every change, and sent its
        // notices, before it answers.
        std::free(xcb_get_input_focus_reply(changer.get(), xcb_get_input_focus(changer.get()), nullptr));
        // witness needs its own round trip so that its notices have been read into its queue
        // before polling.
        std::free(xcb_get_input_focus_reply(witness.get(), xcb_get_input_focus(witness.get()), nullptr));

        // A connection that does not drain holds one notice per change.
        int notices = 0;
        // xcb_poll_for_queued_event takes only events already read from the socket and reads no
        // more, so the count covers exactly what the round trips brought in.
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(witness.get())) {
            // The top bit of response_type marks events sent with SendEvent; masking it off
            // compares the event code alone.
            notices += (event->response_type & 0x7f) == XCB_MAPPING_NOTIFY ? 1 : 0;
            std::free(event);
        }
        QCOMPARE(notices, changes);

        // After one reading, nothing may be left queued on the source's connection, so leftType
        // must stay 0.
        source->idleSeconds();
        xcb_generic_event_t* left = xcb_poll_for_queued_event(source->connection());
        const int leftType = left ? left->response_type & 0x7f : 0;
        std::free(left);
        QCOMPARE(leftType, 0);
    }

    // A server without MIT-SCREEN-SAVER, or none at all, gives no source: the
    // chooser then falls back to the desktop's D-Bus monitors.
    void noSourceWithoutTheExtensionOrAServer_data()
    {
        // When serverWithoutExtension is true, the test starts a private Xvfb with the extension
        // turned off. Otherwise a non-empty display replaces DISPLAY, and an empty one unsets it.
        QTest::addColumn<bool>("serverWithoutExtension");
        QTest::addColumn<QByteArray>("display");
        QTest::newRow("server without the extension") << true << QByteArray();
        QTest::newRow("no server at that display") << false << QByteArray("unix:/nonexistent/tarrio-test/X0");
        QTest::newRow("no display named") << false << QByteArray();
    }
    void noSourceWithoutTheExtensionOrAServer()
    {
        QFETCH(bool, serverWithoutExtension);
        QFETCH(QByteArray, display);
        const QByteArray ours = qgetenv("DISPLAY");
        QProcess server;
        if (serverWithoutExtension) {
            server.setProgram(QStringLiteral("Xvfb"));
            // -displayfd 1: the server picks a free display and writes its
            // number on standard output once it accepts connections.
            server.setArguments({ QStringLiteral("-displayfd"), QStringLiteral("1"),
                QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-extension"),
                QStringLiteral("MIT-SCREEN-SAVER") });
            server.start();
            QVERIFY(server.waitForStarted());
            QByteArray number;
            // Reads until a whole line has arrived. Ten seconds with no output ends the loop, and
            // the check below then fails.
            while (!number.endsWith('\n') && server.waitForReadyRead(10'000))
                number += server.readAllStandardOutput();
            QVERIFY2(number.endsWith('\n'), "Xvfb gave no display number");
            // For output "5\n" this gives ":5".
            display = ':' + number.trimmed();
        }
        restore("DISPLAY", display);
        // Only the outcome is kept, so DISPLAY is put back before any check can leave the test
        // early.
        const bool made = X11IdleTimeSource::create() != nullptr;
        restore("DISPLAY", ours);
        if (serverWithoutExtension) {
            server.terminate();
            server.waitForFinished();
        }
        QVERIFY(!made);
        // With the real display back, creation must succeed again, which shows the failure came
        // from the row's display.
        QVERIFY(X11IdleTimeSource::create());
    }

    void chooserOnlyOnX11Sessions_data()
    {
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<bool>("x11");
        QTest::newRow("x11 session") << QByteArray("x11") << QByteArray() << true;
        QTest::newRow("session type unknown") << QByteArray() << QByteArray() << true;
        // XWayland sees only the input that goes to X clients.
        QTest::newRow("wayland session") << QByteArray("wayland") << QByteArray("wayland-0") << false;
        // WAYLAND_DISPLAY alone is enough to mark a Wayland session.
        QTest::newRow("wayland, type unset") << QByteArray() << QByteArray("wayland-0") << false;
        QTest::newRow("Wayland spelt upper-case") << QByteArray("Wayland") << QByteArray() << false;
    }
    void chooserOnlyOnX11Sessions()
    {
        QFETCH(QByteArray, sessionType);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(bool, x11);
        restore("XDG_SESSION_TYPE", sessionType);
        restore("WAYLAND_DISPLAY", waylandDisplay);
#ifndef TARRIO_TEST_WITHOUT_GUI
        // The GUI build must run on xcb, so the chooser's result depends only on the variables.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
#endif
        QCOMPARE(IdleTimeSources::isX11Session(), x11);
        const auto source = IdleTimeSources::create();
        // Every row gets some source; only its kind depends on the session.
        QVERIFY(source);
        QCOMPARE(dynamic_cast<X11IdleTimeSource*>(source.get()) != nullptr, x11);
    }

private:
    // Sets the variable, or unsets it when the value is empty, so an empty saved value restores an
    // unset variable.
    static void restore(const char* name, const QByteArray& value)
    {
        if (value.isEmpty()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }

    QByteArray m_sessionType;
    QByteArray m_waylandDisplay;
};

#ifdef TARRIO_TEST_WITHOUT_GUI
QTEST_GUILESS_MAIN(TestX11IdleTime)
#else
QTEST_MAIN(TestX11IdleTime)
#endif
#include "tst_x11idletime.moc"
