#pragma once

#include <QDBusConnection>
#include <QString>

#include <optional>

/// One idle-time method on the session bus that answers a count of
/// milliseconds, called synchronously. GNOME's and KDE's idle monitors differ
/// only in names and reply width; both go through this.
class DBusIdleQuery {
public:
    /// How long one call may take. The scheduler reads the idle time on the GUI
    /// thread once a second and the call blocks that thread, so a hung or
    /// overloaded service must cost a fraction of a tick, not the 25 s Qt waits
    /// by default. A healthy compositor answers in well under a millisecond.
    static constexpr int callTimeoutMs = 200;

    DBusIdleQuery(QDBusConnection bus, QString service, QString path, QString interface, QString method);

    /// The idle time in seconds, or none when the call failed, timed out or
    /// answered something other than an integer. A negative answer reads as 0.
    std::optional<double> seconds() const;

    /// True when the service owns its name on the bus. Asked before the first
    /// call so that probing never starts a bus-activatable service.
    bool serviceRegistered() const;

    QString path() const { return m_path; }

private:
    QDBusConnection m_bus;
    QString m_service;
    QString m_path;
    QString m_interface;
    QString m_method;
};
