#pragma once

#include "engine/away/AwaySource.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class QDBusPendingCall;

/// systemd-logind on the system bus: the `LockedHint` of the user's session
/// (set by lockers such as GNOME Shell's; announced with PropertiesChanged)
/// and the manager's `PrepareForSleep(b)`, true before a suspend and false
/// after it.
///
/// The session is the one this process belongs to (`GetSessionByPID`), which
/// fails for a program started in a systemd user scope; then the graphical
/// session of the user (`Display` of `GetUser(getuid())`). The look-up is
/// asynchronous: start-up never waits for logind. Only the owner of
/// "org.freedesktop.login1" is heard. Without logind nothing is ever said.
///
/// A logind that leaves the bus or hands its name on (a restart) takes back
/// what it said: a lock or a sleep it announced ends. A new owner is asked
/// for the session's LockedHint afresh (and for the session itself, when
/// none was found yet).
///
/// Nothing delays the suspend for us: PrepareForSleep(true) may be handled
/// only after waking. The away state measures the time slept for itself.
class LogindAwaySource final : public AwaySource {
    Q_OBJECT

public:
    static constexpr const char* serviceName = "org.freedesktop.login1";

    /// Subscribes on `systemBus` and starts looking for the session.
    explicit LogindAwaySource(QDBusConnection systemBus, QObject* parent = nullptr);
    ~LogindAwaySource() override;

    /// The session object whose LockedHint is followed; empty until found.
    QString sessionPath() const { return m_sessionPath; }

signals:
    /// The session was found and its LockedHint is followed from now on.
    void sessionFollowed(const QString& path);

private slots:
    void onPrepareForSleep(bool start);
    void onOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void onSessionPropertiesChanged(
        const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void askSessionByPid();
    void askUserDisplay();
    void follow(const QString& sessionPath);
    void readLockedHint();
    void setLocked(bool locked);
    void whenAnswered(const QDBusPendingCall& call, std::function<void(const QDBusMessage&)> done);

    QDBusConnection m_bus;
    QString m_sessionPath;
    bool m_locked = false;
    bool m_asleep = false;
};
