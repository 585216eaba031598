#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <cstdint>
#include <functional>
#include <memory>

class QScreen;
class QWindow;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;
struct zwlr_layer_surface_v1_listener;

/// The compositor's layer shell (zwlr_layer_shell_v1, offered by sway and the
/// other wlroots compositors and by KWin), bound on Qt's own Wayland
/// connection. It turns the role-less wl_surface of a QWindow into a layer
/// surface, so that Qt keeps drawing the window, handling its input, cursor
/// and scale, and exposing it to assistive technology.
///
/// Qt's Wayland platform gives a window no shell role of its own when the
/// window carries Qt::BypassWindowManagerHint and the environment variable
/// QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT is set (see
/// enableRolelessWindows()). Qt 6.4 makes such a window's surface with its
/// native window, commits no buffer to it while showing it, and draws into it
/// on the next pass of the event loop after show(); attach(), right after
/// show(), gives it the role and waits for its first configure in between, so
/// Qt's first buffer already has the size the compositor gave.
///
/// Everything of ours runs on a private event queue: the set-up waits on it
/// without dispatching Qt's events, and later configures and closes are
/// handled whenever the main event loop is about to wait. Main thread only.
class WaylandLayerShell {
public:
    /// Binds the layer shell when the application runs on Wayland and the
    /// compositor offers it; null otherwise.
    static std::unique_ptr<WaylandLayerShell> connect();
    ~WaylandLayerShell();
    WaylandLayerShell(const WaylandLayerShell&) = delete;
    WaylandLayerShell& operator=(const WaylandLayerShell&) = delete;

    /// Sets QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT when the process is about
    /// to run on Wayland, so that windows with Qt::BypassWindowManagerHint get
    /// a plain surface. Must run before the application object is made.
    static void enableRolelessWindows();

    /// Makes the surface of the shown, role-less `window` a layer surface on
    /// `screen`'s output: the overlay layer, anchored to all four edges,
    /// extending under other surfaces' exclusive zones, holding the keyboard.
    /// Waits for the compositor's first configure, acknowledges it and
    /// resizes the window to the size given. `closed` is called when the
    /// compositor withdraws the surface for good (its output went away).
    /// False when the window has no surface yet or the compositor sent no
    /// configure.
    bool attach(QWindow* window, QScreen* screen, std::function<void()> closed);
    /// Removes the role from `window`'s surface; call before Qt destroys the
    /// surface (before hiding or deleting the window). Waits one round trip
    /// to the compositor, so that the surface's last focus events reach Qt
    /// while it still exists.
    void detach(QWindow* window);
    /// Lets go of every layer surface and of the shell, which is of no use
    /// afterwards. Runs by itself when the application is about to quit,
    /// since Qt's connection may be gone before this object is.
    void release();

    /// Whether `window` is a layer surface now.
    bool isAttached(QWindow* window) const;

    /// The last size the compositor configured for `window`'s layer surface.
    QSize configuredSize(QWindow* window) const;

private:
    struct Surface;
    WaylandLayerShell(
        wl_display* display, wl_event_queue* queue, wl_registry* registry, zwlr_layer_shell_v1* shell);
    void dispatchPending();
    /// Waits until the compositor has handled the surfaces unmapped so far
    /// and dispatches what it answered on Qt's queue (see detach()).
    void settleUnmapped();
    static const zwlr_layer_surface_v1_listener* surfaceListener();
    static void onConfigure(
        void* data, zwlr_layer_surface_v1* surface, uint32_t serial, uint32_t width, uint32_t height);
    static void onClosed(void* data, zwlr_layer_surface_v1* surface);

    wl_display* m_display = nullptr;
    wl_event_queue* m_queue = nullptr;
    wl_registry* m_registry = nullptr;
    zwlr_layer_shell_v1* m_shell = nullptr;
    QHash<QWindow*, std::shared_ptr<Surface>> m_surfaces;
    QMetaObject::Connection m_dispatchHook;
    QMetaObject::Connection m_quitHook;
};
