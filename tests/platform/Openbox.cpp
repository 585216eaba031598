/*
 * Runs the window manager as a child process for one test and tells when it has taken the X
 * display. start gives it a throwaway home from a QTemporaryDir, launches it, then polls managed()
 * until the display is managed or the process has ended. The destructor terminates it and kills it
 * if it does not exit within ten seconds.
 */
#include "Openbox.h"

#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

/// Whether a window manager has taken the display: the ICCCM selection is
/// owned and the EWMH check window is on the root.
bool managed()
{
    // Each check opens its own connection to $DISPLAY and closes it again, so it can be polled
    // repeatedly from qWaitFor.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // The ICCCM selection is per screen, e.g. WM_S0 for screen 0.
    const QByteArray selection = "WM_S" + QByteArray::number(DefaultScreen(display));
    bool owned = XGetSelectionOwner(display, XInternAtom(display, selection.constData(), False)) != None;
    bool announced = false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // Asks for a single WINDOW item; a missing or differently typed property leaves announced
    // false.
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

} // namespace

Openbox::Openbox()
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

Openbox::~Openbox()
{
    // On Unix terminate sends SIGTERM; the second wait after kill lets the process be reaped
    // before QProcess goes away.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(10'000)) {
            m_process.kill();
            m_process.waitForFinished(10'000);
        }
    }
}

bool Openbox::start(int timeoutMs)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The XDG variables are replaced too, since inherited ones could point outside the temporary
    // home.
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral(".cache")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral(".local/share")));
    m_process.setProcessEnvironment(env);
    m_process.start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
    if (!m_process.waitForStarted(10'000))
        return false;
    // The poll also stops when the process exits, so a crash fails at once rather than after
    // timeoutMs; the final managed() then decides.
    return QTest::qWaitFor(
               [this] { return managed() || m_process.state() == QProcess::NotRunning; }, timeoutMs)
        && managed();
}

QString Openbox::errors()
{
    // Only standard error, which the constructor keeps apart from standard output.
    return QString::fromLocal8Bit(m_process.readAllStandardError());
}
