#pragma once

#include "engine/IdleTimeSource.h"

#include <cstdint>
#include <memory>

// xcb's own spelling of its connection type, so this header needs no xcb
// include.
struct xcb_connection_t;

/// Idle time from the X server's MIT-SCREEN-SAVER extension: the milliseconds
/// since the last keyboard or pointer event the server has seen. Only right on
/// an X11 session; under XWayland the server sees only the input that goes to
/// X clients, so a user typing into a Wayland window would count as idle.
class X11IdleTimeSource final : public IdleTimeSource {
public:
    /// The source on an X connection of its own to $DISPLAY. None when no X
    /// server can be reached or it lacks the extension.
    static std::unique_ptr<X11IdleTimeSource> create();
    ~X11IdleTimeSource() override;
    X11IdleTimeSource(const X11IdleTimeSource&) = delete;
    X11IdleTimeSource& operator=(const X11IdleTimeSource&) = delete;

    /// One round trip to the server, answered on the calling thread. 0 when
    /// the server does not answer (a broken connection stays at 0). The
    /// events the server sent this connection on the way are dropped.
    double idleSeconds() override;

    /// The source's own connection, to look at what is left queued on it.
    xcb_connection_t* connection() const { return m_connection; }

private:
    X11IdleTimeSource(xcb_connection_t* connection, std::uint32_t root);

    xcb_connection_t* m_connection;
    std::uint32_t m_root;
};
