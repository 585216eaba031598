#pragma once

#include "ui/overlay/OverlaySurfaceRole.h"

/// The overlay as an ordinary frameless window given the screen's full
/// geometry (not the available one: panels are covered too), for X11 and
/// the platforms without a window manager (offscreen). Before it is mapped
/// the window is marked skip-taskbar, skip-pager and sticky and placed on all
/// desktops (_NET_WM_DESKTOP 0xFFFFFFFF); Qt adds the stay-on-top states.
class WindowedOverlayRole : public OverlaySurfaceRole {
public:
    void present(QWidget* window, QScreen* screen, std::function<void()> lost) override;
};
