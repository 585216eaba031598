#pragma once

#include "engine/FullscreenProbe.h"

#include <memory>

// Xlib's own spelling of its connection type, so this header needs no X11
// include (whose macros, None and Bool among them, would leak into every user).
struct _XDisplay;
using Display = _XDisplay;

/// Whether another program's window is full screen and active, as the window
/// manager tells it through EWMH: the root window's `_NET_ACTIVE_WINDOW`,
/// whose `_NET_WM_STATE` holds `_NET_WM_STATE_FULLSCREEN`. Windows of this
/// program never count. Asks on the X connection Qt already has, main thread
/// only.
class X11FullscreenProbe final : public FullscreenProbe {
public:
    /// The probe on the application's X connection; none when it does not
    /// run on the xcb platform (Wayland, offscreen), where nothing tells the
    /// active window of another program.
    static std::unique_ptr<X11FullscreenProbe> create();

    /// No window manager, no active window, a window gone meanwhile or an
    /// unreadable property: false.
    bool isOtherFullscreenActive() override;

private:
    explicit X11FullscreenProbe(Display* display);

    Display* m_display;
};
