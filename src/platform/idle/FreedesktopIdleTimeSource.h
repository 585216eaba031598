#pragma once

#include "engine/IdleTimeSource.h"
#include "platform/idle/DBusIdleQuery.h"

#include <QStringList>

#include <memory>

/// Idle time from org.freedesktop.ScreenSaver's GetSessionIdleTime, as KDE
/// Plasma provides it on X11 and Wayland. The method's unit was never written
/// down; Plasma answers milliseconds, and so this source reads them.
class FreedesktopIdleTimeSource final : public IdleTimeSource {
public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.ScreenSaver");
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.ScreenSaver");
    static inline const QString methodName = QStringLiteral("GetSessionIdleTime");
    /// Plasma exports the interface at both paths; older screen savers only at
    /// the short one. The first that answers is kept.
    static inline const QStringList objectPaths
        = { QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver") };

    /// The source when the service is on the bus and GetSessionIdleTime
    /// answers at one of the paths; none otherwise. A service that owns the
    /// name only to offer inhibition and refuses this method is not picked.
    static std::unique_ptr<FreedesktopIdleTimeSource> create(
        const QDBusConnection& bus = QDBusConnection::sessionBus());

    /// A failed or late answer reads as 0: the user counts as present.
    double idleSeconds() override;

    /// The object path that answered at creation.
    QString objectPath() const { return m_query.path(); }

private:
    explicit FreedesktopIdleTimeSource(DBusIdleQuery query);

    DBusIdleQuery m_query;
};
