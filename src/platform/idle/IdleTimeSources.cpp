/*
 * Decides the session type from the environment and Qt's platform, then tries the X11 extension,
 * GNOME's idle monitor and the freedesktop screen saver in that order, keeping the first that can
 * be created and falling back to a null source.
 */
#include "platform/idle/IdleTimeSources.h"

#include "platform/idle/FreedesktopIdleTimeSource.h"
#include "platform/idle/MutterIdleTimeSource.h"
#include "platform/idle/X11IdleTimeSource.h"

#include <QGuiApplication>
#include <QLoggingCategory>

namespace {
// Off by default; QT_LOGGING_RULES="tarrio.idle.debug=true" tells which source
// a desktop got when the idle pause seems not to work.
Q_LOGGING_CATEGORY(lcIdle, "tarrio.idle", QtInfoMsg)
} // namespace

bool IdleTimeSources::isX11Session()
{
    // Either Wayland sign outranks everything else, so a Wayland session that also sets $DISPLAY
    // for XWayland still reads as not X11.
    if (qEnvironmentVariable("XDG_SESSION_TYPE").compare(u"wayland", Qt::CaseInsensitive) == 0
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return false;
    }
    // With a GUI application, Qt's platform decides; the cast fails for a plain QCoreApplication
    // or for no application, and then $DISPLAY alone decides.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return QGuiApplication::platformName() == u"xcb";
    }
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

std::unique_ptr<IdleTimeSource> IdleTimeSources::create(const QDBusConnection& bus)
{
    // On a session that is not X11 the X source is never tried; when it fails on X11, the D-Bus
    // sources still get their turn.
    if (isX11Session()) {
        if (auto source = X11IdleTimeSource::create()) {
            qCDebug(lcIdle) << "idle time from the X server's screen-saver extension";
            return source;
        }
    }
    if (auto source = MutterIdleTimeSource::create(bus)) {
        qCDebug(lcIdle) << "idle time from" << MutterIdleTimeSource::serviceName;
        return source;
    }
    if (auto source = FreedesktopIdleTimeSource::create(bus)) {
        qCDebug(lcIdle) << "idle time from" << FreedesktopIdleTimeSource::serviceName << source->objectPath();
        return source;
    }
    qCDebug(lcIdle) << "no idle-time service: the idle pause never starts";
    return std::make_unique<NullIdleTimeSource>();
}
