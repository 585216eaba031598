#pragma once

#include "ui/overlay/OverlaySurfaceRole.h"

#include <memory>

class WaylandLayerShell;

/// The overlay as a layer surface (WaylandLayerShell::attach()): on the
/// overlay layer of the screen's output, anchored to all its edges, over
/// every window and panel, with the keyboard held for itself. The windows of
/// the session keep their state: no toplevel is made, so tiling, full-screen
/// state, stacking and focus are untouched once the overlay goes.
///
/// The window gets no shell role from Qt (Qt::BypassWindowManagerHint, see
/// WaylandLayerShell::enableRolelessWindows()), so a window whose layer
/// surface the compositor never configures stays off screen (with a warning);
/// no compositor offering the layer shell has been seen to do that.
class LayerShellOverlayRole : public OverlaySurfaceRole {
public:
    explicit LayerShellOverlayRole(std::unique_ptr<WaylandLayerShell> shell);
    ~LayerShellOverlayRole() override;

    Qt::WindowFlags windowFlags() const override;
    void present(QWidget* window, QScreen* screen, std::function<void()> lost) override;
    void withdraw(QWidget* window) override;

    WaylandLayerShell& shell() const { return *m_shell; }

private:
    std::unique_ptr<WaylandLayerShell> m_shell;
};
