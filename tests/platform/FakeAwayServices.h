#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>

#include <atomic>
#include <memory>

/// Stand-ins for the desktop services that tell when the user is away, each
/// on a connection of its own to a bus the test started (the session bus of
/// dbus-run-session, or a second private bus standing in for the system bus).

/// Opens a private connection named `name` to the bus at `address` (empty:
/// the session bus).
QDBusConnection connectFakeBus(const QString& address, const QString& name);

/// Sends a signal from `connection`, with no name of its own: what any
/// program on the bus can do.
void sendSignal(const QDBusConnection& connection, const QString& path, const QString& interface,
    const QString& member, const QVariantList& arguments);

/// A screen locker: owns `service` and emits `interface`.ActiveChanged(b) at
/// `path`.
class FakeScreenLocker {
public:
    /// `queued`: waits in the bus's queue for the name, which it then gets
    /// straight from the owner that gives it up, as a replacement does.
    FakeScreenLocker(
        const QString& address, QString service, QString path, QString interface, bool queued = false);
    ~FakeScreenLocker();
    FakeScreenLocker(const FakeScreenLocker&) = delete;
    FakeScreenLocker& operator=(const FakeScreenLocker&) = delete;

    bool ownsName() const { return m_ownsName; }
    void setActive(bool active);
    /// Leaves the bus name, as a locker that crashes does.
    void giveUpName();

private:
    QString m_connectionName;
    QString m_service;
    QString m_path;
    QString m_interface;
    bool m_ownsName = false;
    bool m_holdsName = false; ///< owns it or waits for it
};

/// systemd-logind: org.freedesktop.login1 with its manager (GetSessionByPID,
/// GetUser, PrepareForSleep), one user whose graphical session is
/// `sessionPath()`, and that session's LockedHint.
class FakeLogind {
public:
    /// `sessionByPid` false: GetSessionByPID fails, as for a program started
    /// in a user scope. `queued`: waits for the name, as FakeScreenLocker.
    FakeLogind(const QString& address, bool sessionByPid, bool initiallyLocked = false, bool queued = false);
    ~FakeLogind();
    FakeLogind(const FakeLogind&) = delete;
    FakeLogind& operator=(const FakeLogind&) = delete;

    static QString sessionPath();
    bool ownsName() const { return m_ownsName; }
    /// How often the session's LockedHint was read.
    int lockedHintReads() const;
    /// Sets LockedHint and announces it with PropertiesChanged, with its value
    /// or (`invalidated`) as an invalidated property.
    void setLocked(bool locked, bool invalidated = false);
    void prepareForSleep(bool start);
    /// Leaves the bus name, as a logind that stops does.
    void giveUpName();

private:
    class Object;

    QString m_connectionName;
    std::unique_ptr<Object> m_object;
    bool m_ownsName = false;
    bool m_holdsName = false;
};
