/*
 * Picks the overlay surface role from the Qt platform name: non-Wayland platforms get windowed
 * roles; Wayland gets layer-shell surfaces when a layer shell binds, otherwise full-screen
 * toplevels.
 */
#include "ui/overlay/OverlaySurfaceRoles.h"

#include "platform/wayland/WaylandLayerShell.h"
#include "ui/overlay/FullScreenOverlayRole.h"
#include "ui/overlay/LayerShellOverlayRole.h"
#include "ui/overlay/WindowedOverlayRole.h"

#include <QGuiApplication>

std::unique_ptr<OverlaySurfaceRole> OverlaySurfaceRoles::forPlatform()
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return std::make_unique<WindowedOverlayRole>();
    // A null shell means no layer shell could be bound.
    if (std::unique_ptr<WaylandLayerShell> shell = WaylandLayerShell::connect())
        return std::make_unique<LayerShellOverlayRole>(std::move(shell));
    return std::make_unique<FullScreenOverlayRole>();
}
