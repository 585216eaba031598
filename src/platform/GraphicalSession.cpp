/*
 * Probes for a reachable desktop before Qt starts: a set QT_QPA_PLATFORM or WAYLAND_DISPLAY passes
 * unchecked; otherwise an X display must be named and must open.
 */
#include "platform/GraphicalSession.h"

#include <X11/Xlib.h>

QString GraphicalSession::unreachableReason()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return {};
    }
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) {
        return QStringLiteral("no desktop session was found (neither DISPLAY nor WAYLAND_DISPLAY is set).");
    }
    // Opened only as a probe, then closed at once.
    Display* connection = XOpenDisplay(nullptr);
    if (!connection) {
        return QStringLiteral("the X display \"%1\" cannot be opened.").arg(display);
    }
    XCloseDisplay(connection);
    return {};
}
