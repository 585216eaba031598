#include "WindowManager.h"

#include <QStandardPaths>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

/// Whether some client owns the window manager selection (ICCCM WM_S0).
bool selectionOwned(Display* display)
{
    const QByteArray selection = "WM_S" + QByteArray::number(DefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, selection.constData(), False)) != None;
}

/// Whether a window manager has taken the display: the ICCCM selection is
/// owned and the EWMH check window is on the root.
bool managed()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const bool owned = selectionOwned(display);
    bool announced = false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display),
            XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False, XA_WINDOW, &type, &format,
            &count, &remaining, &data)
            == Success
        && data) {
        announced = type == XA_WINDOW && count == 1;
        XFree(data);
    }
    XCloseDisplay(display);
    return owned && announced;
}

/// Whether the server has let go of every window manager: its selection
/// has no owner, which happens as the server frees the exited manager's
/// windows.
bool released()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return true;
    const bool owned = selectionOwned(display);
    XCloseDisplay(display);
    return !owned;
}

} // namespace

WindowManager::WindowManager(const QString& program)
    : m_program(program)
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

WindowManager::~WindowManager()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(10'000)) {
            m_process.kill();
            m_process.waitForFinished(10'000);
        }
        // The server notices the exit on its own time. Until it has freed
        // the manager's windows, the next client may be given the same
        // window ids, and the next manager, once running, then gets their
        // destruction as if its new windows had gone and declines to
        // manage them.
        (void)QTest::qWaitFor(released, 10'000);
    }
}

bool WindowManager::start(int timeoutMs)
{
    if (QStandardPaths::findExecutable(m_program).isEmpty())
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral(".cache")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral(".local/share")));
    m_process.setProcessEnvironment(env);
    QStringList arguments;
    if (m_program == u"xfwm4")
        arguments = { QStringLiteral("--compositor=off"), QStringLiteral("--sm-client-disable") };
    else
        arguments = { QStringLiteral("--sm-disable") };
    m_process.start(m_program, arguments);
    if (!m_process.waitForStarted(10'000))
        return false;
    return QTest::qWaitFor(
               [this] { return managed() || m_process.state() == QProcess::NotRunning; }, timeoutMs)
        && managed();
}

QString WindowManager::errors()
{
    if (QStandardPaths::findExecutable(m_program).isEmpty())
        return QStringLiteral("%1 is not installed: apt-get install -y %1 (or scripts/install-deps.sh test)")
            .arg(m_program);
    return QString::fromLocal8Bit(m_process.readAllStandardError());
}
