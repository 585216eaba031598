#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <optional>

class QWindow;

/// Window-manager hints Qt has no API for, set through Xlib on the window's
/// X11 id (EWMH: _NET_WM_STATE, _NET_WM_DESKTOP) and the compositing
/// manager's selection. Every function does nothing (or answers "unknown")
/// when the application does not run on X11, so callers need no platform
/// checks of their own.
class X11WindowHints {
public:
    /// _NET_WM_DESKTOP value meaning "on every virtual desktop".
    static constexpr quint32 AllDesktops = 0xFFFFFFFFu;

    /// True when the application talks to an X server (the "xcb" platform).
    static bool isX11();
    /// True when a compositing manager owns _NET_WM_CM_S<screen> on the
    /// default screen, i.e. translucent windows really show what is behind
    /// them. Without one the transparent parts come out black. False when
    /// not on X11.
    static bool compositingManagerRunning();
    /// Whether a translucent window shows what is behind it: false only on
    /// X11 without a compositing manager. Other platforms (Wayland, whose
    /// compositor is the display server; the offscreen platform, which keeps
    /// the alpha) always blend.
    static bool translucencyAvailable();

    /// Adds EWMH states such as "_NET_WM_STATE_SKIP_TASKBAR" to `window`.
    /// Before the window is shown the property is written directly (Qt keeps
    /// states it finds there when it maps the window); once shown, the window
    /// manager is asked with a client message, as EWMH requires.
    static void addStates(QWindow* window, const QList<QByteArray>& states);
    /// Puts `window` on virtual desktop `desktop` (AllDesktops: on all).
    /// Same before/after-show rule as addStates.
    static void setDesktop(QWindow* window, quint32 desktop);

    /// Asks the window manager to activate (raise and focus) the mapped
    /// `window` on the user's behalf: a _NET_ACTIVE_WINDOW request with the
    /// source indication of a pager and a fresh server time stamp. Focus-
    /// stealing prevention refuses a plain application's request whose time
    /// stamp is older than the user's last input elsewhere, which is always
    /// so when the window opens for a D-Bus call rather than for input of
    /// its own. Without a window manager that takes such requests the
    /// input focus is set directly.
    static void activate(QWindow* window);

    /// The window's _NET_WM_STATE atom names as the server holds them now.
    static QList<QByteArray> states(QWindow* window);
    /// The window's _NET_WM_DESKTOP as the server holds it, if set.
    static std::optional<quint32> desktop(QWindow* window);
};
