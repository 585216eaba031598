/*
 * Binds wp_presentation on Qt's existing Wayland connection through a wrapper proxy whose events
 * go to a private event queue, and turns each feedback request into a heap-allocated Pending that
 * calls back once and then deletes itself. The constructor does two round trips on that queue: the
 * first binds the protocol from the registry globals, the second delivers the clock id that
 * available() checks. Feedback events are only dispatched when roundTrip() or poll() drains the
 * private queue, so callbacks run inside those calls. The destructor finishes any Pending not yet
 * heard, destroying its feedback without calling back.
 */
#include "WaylandPresentation.h"

#include "presentation-time-client-protocol.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <cstring>
#include <ctime>
#include <poll.h>
#include <set>

// One outstanding feedback request; it owns its proxy and itself, and is listed in owner's
// m_pending so the destructor can reclaim it.
struct WaylandPresentation::Pending {
    WaylandPresentation* owner;
    Callback callback;
    struct wp_presentation_feedback* feedback;

    void finish()
    {
        // Erased from the set before it is freed so the set never holds a dangling pointer;
        // nothing may touch the object after finish().
        owner->m_pending.erase(this);
        wp_presentation_feedback_destroy(feedback);
        delete this;
    }

    // Which output showed the frame is ignored: only the time matters.
    static void syncOutput(void*, struct wp_presentation_feedback*, wl_output*) { }
    static void presented(void* data, struct wp_presentation_feedback*, uint32_t secondsHigh,
        uint32_t secondsLow, uint32_t nanoseconds, uint32_t, uint32_t, uint32_t, uint32_t)
    {
        auto* pending = static_cast<Pending*>(data);
        // The protocol splits the seconds into 32-bit halves, e.g. high 1 and low 5 give
        // 4294967301 s.
        const auto seconds = (uint64_t(secondsHigh) << 32) | secondsLow;
        // The stamp is put on steady_clock's epoch directly, which is only meaningful because
        // available() requires CLOCK_MONOTONIC before any feedback is requested.
        const Clock::time_point at { std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds) };
        pending->callback(true, at);
        pending->finish();
    }
    static void discarded(void* data, struct wp_presentation_feedback*)
    {
        auto* pending = static_cast<Pending*>(data);
        // A discarded frame carries a default time point, which is no real time.
        pending->callback(false, Clock::time_point());
        pending->finish();
    }
};

WaylandPresentation::WaylandPresentation()
{
    // Off Wayland m_display stays null, so onWayland() is false and every other method returns
    // early.
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    m_display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    if (!m_display)
        return;
    m_queue = wl_display_create_queue(m_display);
    // The wrapper makes the registry and every object created from it deliver events to m_queue
    // instead of Qt's default queue, while the connection itself stays shared.
    m_wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(m_display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(m_wrapper), m_queue);
    m_registry = wl_display_get_registry(m_wrapper);
    static const wl_registry_listener listener { global, globalRemove };
    wl_registry_add_listener(m_registry, &listener, this);
    // The globals, then the clock the bound object names.
    wl_display_roundtrip_queue(m_display, m_queue);
    wl_display_roundtrip_queue(m_display, m_queue);
}

WaylandPresentation::~WaylandPresentation()
{
    // Iterates a copy because finish() erases from m_pending.
    for (Pending* pending : std::set(m_pending))
        pending->finish();
    if (m_presentation)
        wp_presentation_destroy(m_presentation);
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_wrapper)
        wl_proxy_wrapper_destroy(m_wrapper);
    if (m_queue)
        wl_event_queue_destroy(m_queue);
}

void WaylandPresentation::global(
    void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* self = static_cast<WaylandPresentation*>(data);
    // Only the first wp_presentation global is bound, always at version 1.
    if (std::strcmp(interface, wp_presentation_interface.name) != 0 || self->m_presentation)
        return;
    self->m_presentation
        = static_cast<wp_presentation*>(wl_registry_bind(registry, name, &wp_presentation_interface, 1));
    static const wp_presentation_listener listener { WaylandPresentation::clockId };
    wp_presentation_add_listener(self->m_presentation, &listener, self);
}

void WaylandPresentation::globalRemove(void*, wl_registry*, uint32_t)
{ }

void WaylandPresentation::clockId(void* data, wp_presentation*, uint32_t id)
{
    // Any clock other than CLOCK_MONOTONIC leaves available() false, so no feedback is ever
    // requested against a clock steady_clock cannot be compared with.
    static_cast<WaylandPresentation*>(data)->m_monotonic = id == CLOCK_MONOTONIC;
}

bool WaylandPresentation::watchNextCommit(QWindow* window, Callback callback)
{
    if (!available() || !window)
        return false;
    auto* surface = static_cast<wl_surface*>(
        QGuiApplication::platformNativeInterface()->nativeResourceForWindow("surface", window));
    if (!surface)
        return false;
    static const wp_presentation_feedback_listener listener {
        Pending::syncOutput,
        Pending::presented,
        Pending::discarded,
    };
    // The feedback applies to the surface's next commit, which is why FirstFrameTracker asks for
    // it before delivering the event that may commit.
    struct wp_presentation_feedback* feedback = wp_presentation_feedback(m_presentation, surface);
    auto* pending = new Pending { this, std::move(callback), feedback };
    m_pending.insert(pending);
    wp_presentation_feedback_add_listener(feedback, &listener, pending);
    // Flushed at once, so the request reaches the compositor ahead of the commit the event about
    // to be delivered may send.
    wl_display_flush(m_display);
    return true;
}

void WaylandPresentation::roundTrip()
{
    if (m_display)
        wl_display_roundtrip_queue(m_display, m_queue);
}

void WaylandPresentation::poll()
{
    if (!m_display)
        return;
    // Qt reads the connection too: read only when nobody else is about to.
    if (wl_display_prepare_read_queue(m_display, m_queue) == 0) {
        // A zero timeout keeps poll() from ever blocking; when nothing is readable the prepared
        // read is cancelled so Qt's reader is not held up.
        pollfd fd { wl_display_get_fd(m_display), POLLIN, 0 };
        if (::poll(&fd, 1, 0) > 0)
            wl_display_read_events(m_display);
        else
            wl_display_cancel_read(m_display);
    }
    // Runs Pending callbacks for events already routed to this queue, whether read here or by Qt.
    wl_display_dispatch_queue_pending(m_display, m_queue);
}
