// The break overlay on a Wayland compositor with a layer shell: sway, headless
// with two outputs, started by the test. The overlay windows must be layer
// surfaces of their outputs' size from the first frame, and the user's
// full-screen window must keep its state and focus.

#include "platform/wayland/WaylandLayerShell.h"
#include "ui/overlay/LayerShellOverlayRole.h"
#include "ui/overlay/OverlaySurfaceRoles.h"
#include "ui/overlay/ReminderWindow.h"
#include "ui/overlay/ReminderWindowManager.h"

#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QColor kOverlayColour(0x20, 0xA0, 0x60);
const QColor kUserColour(0xC0, 0x30, 0x30);

// sway, headless, with HEADLESS-1 and HEADLESS-2 side by side, in a runtime
// folder of its own. Started before the application object, which connects
// to it.
class Sway {
public:
    QString start()
    {
        for (const char* program : { "sway", "swaymsg", "grim" }) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                return QStringLiteral("%1 is missing: apt-get install -y sway grim")
                    .arg(QLatin1String(program));
        }
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile config(m_dir.filePath(QStringLiteral("config")));
        if (!config.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the configuration");
        // No X server of its own: it would take a display number that a
        // test running beside this one may want.
        config.write("xwayland disable\n"
                     "output HEADLESS-1 resolution 1920x1080 position 0 0\n"
                     "output HEADLESS-2 resolution 1920x1080 position 1920 0 scale 2\n");
        config.close();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
        m_pid = fork();
        if (m_pid == 0) {
            setenv("WLR_BACKENDS", "headless", 1);
            setenv("WLR_RENDERER", "pixman", 1);
            setenv("WLR_HEADLESS_OUTPUTS", "2", 1);
            setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("DISPLAY");
            const QByteArray path = QFile::encodeName(config.fileName());
            const QByteArray log = QFile::encodeName(m_dir.filePath(QStringLiteral("sway.log")));
            if (FILE* out = std::freopen(log.constData(), "w", stderr))
                dup2(fileno(out), STDOUT_FILENO);
            execlp("sway", "sway", "-c", path.constData(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (m_pid < 0)
            return QStringLiteral("fork failed");
        // Its IPC socket comes after the Wayland one: both are there then.
        for (int i = 0; i < 200 && m_socket.isEmpty(); ++i) {
            const QDir dir(m_dir.path());
            const QStringList ipc = dir.entryList({ QStringLiteral("sway-ipc.*.sock") }, QDir::System);
            const QStringList wayland = dir.entryList({ QStringLiteral("wayland-*") }, QDir::System);
            if (!ipc.isEmpty()) {
                m_ipc = dir.filePath(ipc.first());
                for (const QString& name : wayland) {
                    if (!name.endsWith(QLatin1String(".lock")))
                        m_socket = name;
                }
            }
            if (m_socket.isEmpty())
                usleep(50'000);
        }
        if (m_socket.isEmpty())
            return QStringLiteral("sway did not start:\n") + log();
        qputenv("WAYLAND_DISPLAY", m_socket.toUtf8());
        qputenv("SWAYSOCK", m_ipc.toUtf8());
        return {};
    }

    ~Sway()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    QString log() const
    {
        QFile file(m_dir.filePath(QStringLiteral("sway.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static QByteArray message(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral("swaymsg"), arguments);
        process.waitForFinished(10'000);
        return process.readAllStandardOutput();
    }

    /// The windows (toplevels) of process `pid`, as sway's tree has them.
    static QList<QJsonObject> windowsOf(qint64 pid)
    {
        QList<QJsonObject> found;
        const QJsonObject root
            = QJsonDocument::fromJson(message({ QStringLiteral("-t"), QStringLiteral("get_tree") })).object();
        QList<QJsonObject> pending { root };
        while (!pending.isEmpty()) {
            const QJsonObject node = pending.takeLast();
            if (node.value(QStringLiteral("pid")).toInteger() == pid)
                found.append(node);
            for (const char* children : { "nodes", "floating_nodes" }) {
                for (const QJsonValue& child : node.value(QLatin1String(children)).toArray())
                    pending.append(child.toObject());
            }
        }
        return found;
    }

    static QImage screenshot(const QString& output)
    {
        QProcess process;
        process.start(QStringLiteral("grim"), { QStringLiteral("-o"), output, QStringLiteral("-") });
        process.waitForFinished(10'000);
        return QImage::fromData(process.readAllStandardOutput(), "PNG");
    }

private:
    QTemporaryDir m_dir { QStringLiteral("/tmp/tarrio-sway-XXXXXX") };
    pid_t m_pid = -1;
    QString m_socket;
    QString m_ipc;
};

QWidget* solidWidget(const QColor& colour)
{
    auto* widget = new QWidget;
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    return widget;
}

// Whether the corners and the middle of `image` all have `colour`.
bool covered(const QImage& image, const QColor& colour)
{
    if (image.isNull())
        return false;
    const int w = image.width() - 1;
    const int h = image.height() - 1;
    for (const QPoint& point :
        { QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h), QPoint(w / 2, h / 2) }) {
        if (image.pixelColor(point) != colour)
            return false;
    }
    return true;
}

/// Notes, for every overlay window, what its first painting found: whether
/// the compositor had configured its layer surface by then, the size it had
/// given, and the size and scale of the buffer Qt painted into (the backing
/// store's, which is what Qt attaches after the paint).
class FirstPaintWatch : public QObject {
public:
    struct FirstPaint {
        bool configured = false;
        QSize configuredSize;
        QSize bufferSize;
        qreal bufferScale = 0;
        qreal outputScale = 0;
    };

    FirstPaintWatch(ReminderWindowManager& windows, WaylandLayerShell& shell)
        : m_windows(windows)
        , m_shell(shell)
    {
        qApp->installEventFilter(this);
    }
    ~FirstPaintWatch() override { qApp->removeEventFilter(this); }

    const QHash<const QWidget*, FirstPaint>& paints() const { return m_paints; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto* window = qobject_cast<ReminderWindow*>(static_cast<QWidget*>(watched)->window());
        if (!window || m_paints.contains(window) || !m_windows.windows().contains(window))
            return false;
        FirstPaint paint;
        QWindow* handle = window->windowHandle();
        paint.configured = m_shell.isAttached(handle) && m_shell.configuredSize(handle).isValid();
        paint.configuredSize = m_shell.configuredSize(handle);
        if (QBackingStore* store = window->backingStore())
            paint.bufferSize = store->size();
        paint.bufferScale = handle->devicePixelRatio();
        paint.outputScale = window->screen()->devicePixelRatio();
        m_paints.insert(window, paint);
        return false;
    }

private:
    ReminderWindowManager& m_windows;
    WaylandLayerShell& m_shell;
    QHash<const QWidget*, FirstPaint> m_paints;
};

QString describe(const QList<QJsonObject>& windows)
{
    QStringList lines;
    for (const QJsonObject& window : windows)
        lines << QString::fromUtf8(QJsonDocument(window).toJson(QJsonDocument::Compact)).left(400);
    return lines.join(u'\n');
}

} // namespace

class TestLayerShellOverlay : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        QCOMPARE(QGuiApplication::screens().size(), 2);
        m_role = std::dynamic_pointer_cast<LayerShellOverlayRole>(
            std::shared_ptr<OverlaySurfaceRole>(OverlaySurfaceRoles::forPlatform()));
        QVERIFY2(m_role, "sway offers the layer shell: the overlay must use it");

        // The user's window: full screen on the first output, focused.
        m_user.reset(solidWidget(kUserColour));
        m_user->setWindowTitle(QStringLiteral("user window"));
        m_user->winId();
        m_user->windowHandle()->setScreen(QGuiApplication::screens().first());
        m_user->showFullScreen();
        QTRY_VERIFY_WITH_TIMEOUT(userWindowIsFullScreenAndFocused(), 10'000);
    }

    void cleanupTestCase()
    {
        m_user.reset();
        m_role.reset();
    }

    void overlayIsLayerSurfaceOfEveryOutput_data()
    {
        QTest::addColumn<int>("breaks");
        QTest::addColumn<bool>("madeAhead");
        QTest::newRow("one break") << 1 << false;
        // The second replaces the first while it is up.
        QTest::newRow("a break replacing one still up") << 2 << false;
        // As the program shows a break: its windows made before the deadline.
        QTest::newRow("windows made ahead") << 1 << true;
        QTest::newRow("windows made ahead, a break replacing one still up") << 2 << true;
    }

    void overlayIsLayerSurfaceOfEveryOutput()
    {
        QFETCH(int, breaks);
        QFETCH(bool, madeAhead);
        ReminderWindowManager manager;
        manager.setSurfaceRole(m_role);
        for (int i = 0; i < breaks; ++i) {
            FirstPaintWatch watch(manager, m_role->shell());
            if (madeAhead) {
                manager.prepareWindows();
                QCOMPARE(manager.preparedWindowCount(), 2);
                // The windows wait hidden, as they do for up to 15 s.
                QTest::qWait(100);
            }
            manager.showReminder([] { return solidWidget(kOverlayColour); });
            QCOMPARE(manager.preparedWindowCount(), 0);
            // Configured before Qt draws anything: the first frame already
            // has the output's size.
            const QList<ReminderWindow*> windows = manager.windows();
            QCOMPARE(windows.size(), 2);
            for (ReminderWindow* window : windows) {
                QVERIFY(m_role->shell().isAttached(window->windowHandle()));
                QCOMPARE(m_role->shell().configuredSize(window->windowHandle()), window->screen()->size());
                QCOMPARE(window->size(), window->screen()->size());
            }
            QCOMPARE(windows.at(0)->screen(), QGuiApplication::screens().at(0));
            QCOMPARE(windows.at(1)->screen(), QGuiApplication::screens().at(1));
            // No buffer before the compositor's configure; the first one at
            // the size it gave and at its output's scale (HEADLESS-2: 2).
            QTRY_COMPARE_WITH_TIMEOUT(watch.paints().size(), 2, 5'000);
            for (ReminderWindow* window : windows) {
                const FirstPaintWatch::FirstPaint paint = watch.paints().value(window);
                const QString output = window->screen()->name();
                QVERIFY2(
                    paint.configured, qPrintable(output + QStringLiteral(": painted before its configure")));
                QCOMPARE(paint.configuredSize, window->screen()->size());
                QCOMPARE(paint.bufferSize, paint.configuredSize);
                QCOMPARE(paint.bufferScale, paint.outputScale);
            }
            QCOMPARE(watch.paints().value(windows.at(1)).outputScale, 2.0);
        }
        for (const char* output : { "HEADLESS-1", "HEADLESS-2" }) {
            QTRY_VERIFY2_WITH_TIMEOUT(
                covered(Sway::screenshot(QLatin1String(output)), kOverlayColour), output, 10'000);
        }
        // No toplevel of ours but the user's window, which keeps its state;
        // the overlay holds the keyboard.
        const QList<QJsonObject> during = Sway::windowsOf(QCoreApplication::applicationPid());
        QVERIFY2(during.size() == 1, qPrintable(describe(during)));
        QCOMPARE(during.first().value(QStringLiteral("fullscreen_mode")).toInt(), 1);
        QVERIFY2(!during.first().value(QStringLiteral("focused")).toBool(), qPrintable(describe(during)));

        manager.dismissAll();
        QTRY_COMPARE_WITH_TIMEOUT(manager.windowCount(), 0, 5'000);
        QTRY_VERIFY_WITH_TIMEOUT(userWindowIsFullScreenAndFocused(), 10'000);
        QTRY_VERIFY_WITH_TIMEOUT(
            covered(Sway::screenshot(QStringLiteral("HEADLESS-1")), kUserColour), 10'000);
    }

private:
    static bool userWindowIsFullScreenAndFocused()
    {
        const QList<QJsonObject> windows = Sway::windowsOf(QCoreApplication::applicationPid());
        return windows.size() == 1 && windows.first().value(QStringLiteral("fullscreen_mode")).toInt() == 1
            && windows.first().value(QStringLiteral("focused")).toBool();
    }

    std::shared_ptr<LayerShellOverlayRole> m_role;
    std::unique_ptr<QWidget> m_user;
};

int main(int argc, char* argv[])
{
    Sway sway;
    if (const QString problem = sway.start(); !problem.isEmpty()) {
        std::fprintf(stderr, "FAIL: %s\n", qPrintable(problem));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "wayland");
    qputenv("XDG_SESSION_TYPE", "wayland");
    WaylandLayerShell::enableRolelessWindows();
    QApplication app(argc, argv);
    TestLayerShellOverlay test;
    const int status = QTest::qExec(&test, argc, argv);
    if (status != 0)
        std::fprintf(stderr, "sway's log:\n%s\n", qPrintable(sway.log()));
    return status;
}

#include "tst_layershelloverlay.moc"
