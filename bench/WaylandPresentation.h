#pragma once

#include <chrono>
#include <functional>
#include <set>

struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_surface;
struct wp_presentation;
struct wp_presentation_feedback;
class QWindow;

/// When the compositor showed a window's next frame, through wp_presentation
/// on Qt's own Wayland connection (requests and events on an event queue of
/// this object's, so Qt's own dispatching never sees them). Also a round trip
/// on that connection: once it returns, the compositor has handled every
/// request sent before it, a commit included. Main thread only.
class WaylandPresentation {
public:
    using Clock = std::chrono::steady_clock;
    /// A frame's fate: shown at `at` (the compositor's clock, when it is the
    /// monotonic one), or never shown (`presented` false).
    using Callback = std::function<void(bool presented, Clock::time_point at)>;

    /// Binds wp_presentation when Qt runs on Wayland and the compositor
    /// offers it.
    WaylandPresentation();
    ~WaylandPresentation();
    WaylandPresentation(const WaylandPresentation&) = delete;
    WaylandPresentation& operator=(const WaylandPresentation&) = delete;

    bool onWayland() const { return m_display != nullptr; }
    /// The compositor offers wp_presentation and stamps it with
    /// CLOCK_MONOTONIC, the clock of std::chrono::steady_clock.
    bool available() const { return m_presentation != nullptr && m_monotonic; }

    /// Asks to hear about the next content `window`'s surface commits.
    /// Returns false where that cannot be asked.
    bool watchNextCommit(QWindow* window, Callback callback);
    /// Waits for the compositor to have handled every request sent so far.
    void roundTrip();
    /// Reads and dispatches what has arrived for this object, without waiting.
    void poll();

private:
    struct Pending;
    static void global(
        void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
    static void globalRemove(void* data, wl_registry* registry, uint32_t name);
    static void clockId(void* data, wp_presentation* presentation, uint32_t id);

    wl_display* m_display = nullptr;
    wl_event_queue* m_queue = nullptr;
    wl_display* m_wrapper = nullptr;
    wl_registry* m_registry = nullptr;
    wp_presentation* m_presentation = nullptr;
    bool m_monotonic = false;
    std::set<Pending*> m_pending; ///< feedback not heard yet
};
