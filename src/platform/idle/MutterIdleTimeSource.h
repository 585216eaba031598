#pragma once

#include "engine/IdleTimeSource.h"
#include "platform/idle/DBusIdleQuery.h"

#include <memory>

/// Idle time from GNOME's compositor (org.gnome.Mutter.IdleMonitor), which
/// sees every input on both X11 and Wayland sessions.
class MutterIdleTimeSource final : public IdleTimeSource {
public:
    static inline const QString serviceName = QStringLiteral("org.gnome.Mutter.IdleMonitor");
    static inline const QString objectPath = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");
    static inline const QString interfaceName = QStringLiteral("org.gnome.Mutter.IdleMonitor");
    static inline const QString methodName = QStringLiteral("GetIdletime");

    /// The source when the monitor is on the bus and answers one call; none
    /// otherwise (not GNOME, no session bus).
    static std::unique_ptr<MutterIdleTimeSource> create(
        const QDBusConnection& bus = QDBusConnection::sessionBus());

    /// A failed or late answer reads as 0: the user counts as present.
    double idleSeconds() override;

private:
    explicit MutterIdleTimeSource(DBusIdleQuery query);

    DBusIdleQuery m_query;
};
