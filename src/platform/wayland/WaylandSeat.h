#pragma once

struct wl_seat;

/// The seat that Qt's own Wayland connection uses for input.
class WaylandSeat {
public:
    /// Qt's default seat; null when the application does not run on the
    /// wayland platform or the compositor offers no seat.
    static ::wl_seat* qtSeat();
};
