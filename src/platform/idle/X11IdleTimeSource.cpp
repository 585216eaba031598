#include "platform/idle/X11IdleTimeSource.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

bool hasScreenSaverExtension(Display* display)
{
    int eventBase = 0;
    int errorBase = 0;
    return XScreenSaverQueryExtension(display, &eventBase, &errorBase) != 0;
}

} // namespace

std::unique_ptr<X11IdleTimeSource> X11IdleTimeSource::create()
{
    // A connection of our own, not Qt's: the reply to a query on Qt's
    // connection would also wake Qt's X event thread, once a second, for
    // nothing.
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return nullptr;
    }
    if (!hasScreenSaverExtension(display)) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::unique_ptr<X11IdleTimeSource>(new X11IdleTimeSource(display));
}

X11IdleTimeSource::X11IdleTimeSource(Display* display)
    : m_display(display)
{ }

X11IdleTimeSource::~X11IdleTimeSource()
{
    XCloseDisplay(m_display);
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
