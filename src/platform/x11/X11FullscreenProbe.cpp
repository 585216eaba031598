#include "platform/x11/X11FullscreenProbe.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

// Uses the X11 types: after the Qt headers.
#include "platform/x11/XWindowProperty.h"

namespace {

/// An atom the server already knows, or None. A name nobody interned yet
/// (no EWMH window manager has run) cannot be on any window.
Atom knownAtom(Display* display, const char* name)
{
    return XInternAtom(display, name, True);
}

bool isOwnWindow(::Window id)
{
    for (QWindow* window : QGuiApplication::allWindows()) {
        // Only windows that exist on the server; winId() would create one.
        if (window->handle() && static_cast<::Window>(window->winId()) == id)
            return true;
    }
    return false;
}

} // namespace

std::unique_ptr<X11FullscreenProbe> X11FullscreenProbe::create()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return nullptr;
    return std::unique_ptr<X11FullscreenProbe>(new X11FullscreenProbe(display));
}

X11FullscreenProbe::X11FullscreenProbe(Display* display)
    : m_display(display)
{ }

bool X11FullscreenProbe::isOtherFullscreenActive()
{
    const Atom activeWindow = knownAtom(m_display, "_NET_ACTIVE_WINDOW");
    const Atom state = knownAtom(m_display, "_NET_WM_STATE");
    const Atom fullscreen = knownAtom(m_display, "_NET_WM_STATE_FULLSCREEN");
    if (activeWindow == None || state == None || fullscreen == None)
        return false;
    // Each X screen has its own root and window manager; usually there is one.
    for (int screen = 0; screen < ScreenCount(m_display); ++screen) {
        const QList<unsigned long> active
            = readWindowProperty32(m_display, RootWindow(m_display, screen), activeWindow, XA_WINDOW);
        if (active.size() != 1 || active.first() == None)
            continue;
        const auto window = static_cast<::Window>(active.first());
        if (!readWindowProperty32(m_display, window, state, XA_ATOM).contains(fullscreen))
            continue;
        if (!isOwnWindow(window))
            return true;
    }
    return false;
}
