#pragma once

#include "engine/away/AwaySource.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>

class QDBusServiceWatcher;

/// A screen locker's `ActiveChanged(b)` signal on the session bus: true when
/// the screen saver (and with it the lock) starts, false when it ends.
///
/// Only the current owner of the service name is heard: the subscription
/// names the service, so the bus and Qt drop the same signal sent by anyone
/// else (any program can emit a signal with any path and interface). A locker
/// that leaves the bus, or hands its name to another, while active counts as
/// ended. Without the service
/// nothing is ever said; the subscriptions cost no wake-ups.
class ScreenSaverAwaySource final : public AwaySource {
    Q_OBJECT

public:
    /// Listens on `bus` for `interface`.ActiveChanged at each of `paths` from
    /// the owner of `service`.
    ScreenSaverAwaySource(QDBusConnection bus, const QString& service, const QStringList& paths,
        const QString& interface, QObject* parent = nullptr);
    ~ScreenSaverAwaySource() override;

    QString service() const { return m_service; }

private slots:
    void onActiveChanged(bool active);

private:
    QDBusConnection m_bus;
    QString m_service;
    QStringList m_paths;
    QString m_interface;
    QDBusServiceWatcher* m_watcher = nullptr;
    bool m_active = false;
};
