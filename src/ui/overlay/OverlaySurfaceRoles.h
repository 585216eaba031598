#pragma once

#include "ui/overlay/OverlaySurfaceRole.h"

#include <memory>

/// Picks how break overlays cover the screens on the platform the
/// application runs on.
class OverlaySurfaceRoles {
public:
    /// Wayland with a layer shell (sway and the wlroots family, KWin): layer
    /// surfaces. Wayland without one (GNOME): full-screen toplevels. X11 and
    /// anything else: windows given the screens' geometry. Binding the layer
    /// shell takes a round trip to the compositor: call at start-up, not at
    /// a break.
    static std::unique_ptr<OverlaySurfaceRole> forPlatform();
};
