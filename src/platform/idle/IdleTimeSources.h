#pragma once

#include "engine/IdleTimeSource.h"

#include <QDBusConnection>

#include <memory>

/// Picks the idle-time source for this desktop once, at start-up.
class IdleTimeSources {
public:
    /// On an X11 session the X server's screen-saver extension; otherwise
    /// GNOME's idle monitor if it answers on `bus`, otherwise the freedesktop
    /// screen saver (KDE) if it answers; otherwise a source that always reads
    /// 0, so the idle pause never starts. Never null.
    static std::unique_ptr<IdleTimeSource> create(const QDBusConnection& bus = QDBusConnection::sessionBus());

    /// True when the application draws through X11 on a real X11 session: Qt
    /// runs on xcb (or, with no GUI application, $DISPLAY is set) and neither
    /// XDG_SESSION_TYPE nor WAYLAND_DISPLAY says Wayland. An xcb application on
    /// a Wayland session talks to XWayland, which never sees the input that
    /// goes to Wayland windows.
    static bool isX11Session();
};
