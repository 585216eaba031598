#pragma once

#include "engine/IdleTimeSource.h"

#include <memory>

// Xlib's own spelling of its connection type, so this header needs no X11
// include (whose macros, None and Bool among them, would leak into every user).
struct _XDisplay;
using Display = _XDisplay;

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

    double idleSeconds() override;

private:
    explicit X11IdleTimeSource(Display* display);

    Display* m_display;
};
