#pragma once

#include "ui/overlay/OverlaySurfaceRole.h"

/// The overlay as a full-screen toplevel on the screen's output, for Wayland
/// compositors without a layer shell (GNOME's Mutter). Clients cannot place
/// windows there, and full screen is what xdg-shell offers for covering one
/// output; stay-on-top and all-desktops have no protocol and are left to the
/// compositor, which shows a full-screen window above its output's panels.
class FullScreenOverlayRole : public OverlaySurfaceRole {
public:
    void present(QWidget* window, QScreen* screen, std::function<void()> lost) override;
};
