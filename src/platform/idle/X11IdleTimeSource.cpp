#include "platform/idle/X11IdleTimeSource.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

// Qt's own Xlib display when the application runs on xcb: sharing it avoids a
// second connection for a query made once a second.
Display* applicationDisplay()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) {
        return nullptr;
    }
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

bool hasScreenSaverExtension(Display* display)
{
    int eventBase = 0;
    int errorBase = 0;
    return XScreenSaverQueryExtension(display, &eventBase, &errorBase) != 0;
}

} // namespace

std::unique_ptr<X11IdleTimeSource> X11IdleTimeSource::create()
{
    Display* display = applicationDisplay();
    const bool ownsDisplay = display == nullptr;
    if (ownsDisplay) {
        display = XOpenDisplay(nullptr);
        if (!display) {
            return nullptr;
        }
    }
    if (!hasScreenSaverExtension(display)) {
        if (ownsDisplay) {
            XCloseDisplay(display);
        }
        return nullptr;
    }
    return std::unique_ptr<X11IdleTimeSource>(new X11IdleTimeSource(display, ownsDisplay));
}

X11IdleTimeSource::X11IdleTimeSource(Display* display, bool ownsDisplay)
    : m_display(display)
    , m_ownsDisplay(ownsDisplay)
{ }

X11IdleTimeSource::~X11IdleTimeSource()
{
    if (m_ownsDisplay) {
        XCloseDisplay(m_display);
    }
}

double X11IdleTimeSource::idleSeconds()
{
    XScreenSaverInfo info {};
    if (XScreenSaverQueryInfo(m_display, DefaultRootWindow(m_display), &info) == 0) {
        return 0.0;
    }
    // An unsigned count of milliseconds: never negative.
    return static_cast<double>(info.idle) / 1000.0;
}
