#include "platform/away/ScreenSaverAwaySource.h"

#include <QDBusServiceWatcher>

ScreenSaverAwaySource::ScreenSaverAwaySource(QDBusConnection bus, const QString& service,
    const QStringList& paths, const QString& interface, QObject* parent)
    : AwaySource(parent)
    , m_bus(std::move(bus))
    , m_service(service)
    , m_paths(paths)
    , m_interface(interface)
{
    if (!m_bus.isConnected())
        return;
    for (const QString& path : m_paths)
        m_bus.connect(
            m_service, path, m_interface, QStringLiteral("ActiveChanged"), this, SLOT(onActiveChanged(bool)));
    // A locker that crashes or is replaced while the screen is locked sends
    // no "false": its leaving the name, to nobody or to a new owner, ends
    // what it said. A new owner that is locked says so itself.
    m_watcher = new QDBusServiceWatcher(m_service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString&, const QString& oldOwner, const QString&) {
            if (!oldOwner.isEmpty() && m_active)
                onActiveChanged(false);
        });
}

// Qt drops the subscriptions of a receiver that is destroyed.
ScreenSaverAwaySource::~ScreenSaverAwaySource() = default;

void ScreenSaverAwaySource::onActiveChanged(bool active)
{
    m_active = active;
    emit notice(AwayReason::Locked, active);
}
