#include "platform/wayland/WaylandLayerShell.h"

#include "wlr-layer-shell-unstable-v1-client-protocol.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <cstring>
#include <utility>

namespace {
// Version 4 is the newest that sway 1.7 and KWin 5.27 offer; nothing here
// needs more than version 1, but the shell's destructor request came in 3.
constexpr uint32_t kNewestVersion = 4;
constexpr uint32_t kDestructorVersion = 3;
// A compositor answers the first commit with a configure within one round
// trip; a few more are allowed for compositors that batch their answers.
constexpr int kConfigureRoundTrips = 4;
// Read by Qt's Wayland platform when it makes a window's surface.
constexpr char kRolelessVariable[] = "QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT";

struct Globals {
    uint32_t name = 0;
    uint32_t version = 0;
};

void onGlobal(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version)
{
    if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
        auto* found = static_cast<Globals*>(data);
        found->name = name;
        found->version = version;
    }
}

void onGlobalRemove(void*, wl_registry*, uint32_t)
{ }

const wl_registry_listener kRegistryListener = { onGlobal, onGlobalRemove };

QPlatformNativeInterface* nativeInterface()
{
    return qGuiApp ? QGuiApplication::platformNativeInterface() : nullptr;
}

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
} // namespace

struct WaylandLayerShell::Surface {
    WaylandLayerShell* shell = nullptr;
    QPointer<QWindow> window;
    zwlr_layer_surface_v1* layer = nullptr;
    std::function<void()> closed;
    QSize size;
    bool configured = false;
};

const zwlr_layer_surface_v1_listener* WaylandLayerShell::surfaceListener()
{
    static const zwlr_layer_surface_v1_listener listener = { onConfigure, onClosed };
    return &listener;
}

void WaylandLayerShell::enableRolelessWindows()
{
    // Decided the way Qt picks its platform: an explicit choice first, else
    // the session type. On X11 the variable would be ignored anyway.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool wayland = platform.isEmpty()
        ? (qgetenv("XDG_SESSION_TYPE") == "wayland" || qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        : platform.startsWith("wayland");
    if (wayland)
        qputenv(kRolelessVariable, "1");
}

std::unique_ptr<WaylandLayerShell> WaylandLayerShell::connect()
{
    QPlatformNativeInterface* native = nativeInterface();
    // Without the variable Qt gives every window a toplevel role, and a
    // second role is a protocol error that ends the connection.
    if (!native || !onWayland() || !qEnvironmentVariableIsSet(kRolelessVariable))
        return nullptr;
    auto* display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    if (!display)
        return nullptr;
    // The registry and everything bound through it live on a queue of our
    // own, which Qt never dispatches.
    wl_event_queue* queue = wl_display_create_queue(display);
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    Globals found;
    wl_registry_add_listener(registry, &kRegistryListener, &found);
    if (wl_display_roundtrip_queue(display, queue) < 0 || found.name == 0) {
        wl_registry_destroy(registry);
        wl_event_queue_destroy(queue);
        return nullptr;
    }
    auto* shell = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(
        registry, found.name, &zwlr_layer_shell_v1_interface, std::min(found.version, kNewestVersion)));
    return std::unique_ptr<WaylandLayerShell>(new WaylandLayerShell(display, queue, registry, shell));
}

WaylandLayerShell::WaylandLayerShell(
    wl_display* display, wl_event_queue* queue, wl_registry* registry, zwlr_layer_shell_v1* shell)
    : m_display(display)
    , m_queue(queue)
    , m_registry(registry)
    , m_shell(shell)
{
    // Qt's event thread reads every event from the socket and wakes the main
    // loop; the ones for our queue are handled before the loop sleeps again.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        m_dispatchHook = QObject::connect(
            dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [this] { dispatchPending(); });
    // Qt disconnects from the display when the application object goes,
    // which may be before this object: everything of ours goes first.
    m_quitHook = QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
        QCoreApplication::instance(), [this] { release(); });
}

WaylandLayerShell::~WaylandLayerShell()
{
    release();
}

void WaylandLayerShell::release()
{
    QObject::disconnect(m_dispatchHook);
    QObject::disconnect(m_quitHook);
    if (!m_shell)
        return;
    for (const std::shared_ptr<Surface>& surface : std::as_const(m_surfaces))
        zwlr_layer_surface_v1_destroy(surface->layer);
    // Quitting while a break is up: the windows' surfaces go after this.
    if (!std::exchange(m_surfaces, {}).isEmpty())
        settleUnmapped();
    if (zwlr_layer_shell_v1_get_version(m_shell) >= kDestructorVersion)
        zwlr_layer_shell_v1_destroy(m_shell);
    else
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(m_shell));
    m_shell = nullptr;
    wl_registry_destroy(m_registry);
    wl_display_flush(m_display);
    wl_event_queue_destroy(m_queue);
}

bool WaylandLayerShell::attach(QWindow* window, QScreen* screen, std::function<void()> closed)
{
    QPlatformNativeInterface* native = nativeInterface();
    if (!native || !window || !screen || !m_shell)
        return false;
    detach(window);
    auto* surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", window));
    auto* output = static_cast<wl_output*>(native->nativeResourceForScreen("output", screen));
    if (!surface)
        return false;
    auto state = std::make_shared<Surface>();
    state->shell = this;
    state->window = window;
    state->closed = std::move(closed);
    state->layer = zwlr_layer_shell_v1_get_layer_surface(
        m_shell, surface, output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "tarrio-break");
    zwlr_layer_surface_v1_add_listener(state->layer, surfaceListener(), state.get());
    zwlr_layer_surface_v1_set_anchor(state->layer,
        ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM
            | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_size(state->layer, 0, 0);
    zwlr_layer_surface_v1_set_exclusive_zone(state->layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        state->layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    m_surfaces.insert(window, state);
    // The first commit carries no buffer: Qt has drawn nothing yet.
    wl_surface_commit(surface);
    for (int i = 0; i < kConfigureRoundTrips && !state->configured; ++i) {
        if (wl_display_roundtrip_queue(m_display, m_queue) < 0)
            break;
    }
    if (!state->configured) {
        detach(window);
        return false;
    }
    return true;
}

void WaylandLayerShell::detach(QWindow* window)
{
    const std::shared_ptr<Surface> surface = m_surfaces.take(window);
    if (!surface)
        return;
    zwlr_layer_surface_v1_destroy(surface->layer);
    settleUnmapped();
}

void WaylandLayerShell::settleUnmapped()
{
    // Unmapped, the surface loses the keyboard and the pointer: the
    // compositor answers with leave events that name it. Qt destroys the
    // surface right after this. An event that Qt's reading thread has queued
    // by then, still naming the surface, is dispatched with the argument
    // nulled, and libwayland-client 1.21 then never drops the reference the
    // queued event held: the surface's proxy stays allocated for good. So
    // wait until the compositor has handled the unmapping, and hand Qt its
    // answers while the surface still lives (Qt's own queue is dispatched on
    // this thread, as Qt does it). An unmapped surface gets no further focus.
    if (wl_display_roundtrip_queue(m_display, m_queue) >= 0)
        wl_display_dispatch_pending(m_display);
}

bool WaylandLayerShell::isAttached(QWindow* window) const
{
    return m_surfaces.contains(window);
}

QSize WaylandLayerShell::configuredSize(QWindow* window) const
{
    const std::shared_ptr<Surface> surface = m_surfaces.value(window);
    return surface ? surface->size : QSize();
}

void WaylandLayerShell::dispatchPending()
{
    if (m_surfaces.isEmpty())
        return;
    wl_display_dispatch_queue_pending(m_display, m_queue);
    wl_display_flush(m_display);
}

void WaylandLayerShell::onConfigure(
    void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width, uint32_t height)
{
    auto* surface = static_cast<Surface*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    surface->configured = true;
    // Zero leaves the size to us; anchored on all edges it never is.
    if (width == 0 || height == 0 || !surface->window)
        return;
    surface->size = QSize(static_cast<int>(width), static_cast<int>(height));
    // The acknowledged size applies with Qt's next commit: the window's
    // buffer must have it.
    if (surface->window->size() != surface->size)
        surface->window->resize(surface->size);
}

void WaylandLayerShell::onClosed(void* data, zwlr_layer_surface_v1*)
{
    auto* surface = static_cast<Surface*>(data);
    // The owner closes the window, which detaches it: after this handler.
    if (surface->closed && surface->window)
        QMetaObject::invokeMethod(surface->window, surface->closed, Qt::QueuedConnection);
}
