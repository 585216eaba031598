/*
 * Asks Qt's native interface for its seat, but only when the platform name is exactly "wayland";
 * otherwise it returns null.
 */
#include "platform/wayland/WaylandSeat.h"

#include <QGuiApplication>
#include <qpa/qplatformnativeinterface.h>

::wl_seat* WaylandSeat::qtSeat()
{
    if (QGuiApplication::platformName() != u"wayland")
        return nullptr;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native)
        return nullptr;
    return static_cast<::wl_seat*>(native->nativeResourceForIntegration("wl_seat"));
}
