#pragma once

#include "engine/TimerSource.h"
#include "platform/sni/DBusMenuExporter.h"
#include "platform/sni/SniIconPixmap.h"
#include "platform/sni/SniToolTip.h"

#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

#include <chrono>
#include <memory>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;
class StatusNotifierItemAdaptor;

/// Our tray item, published on a D-Bus session bus as an
/// org.kde.StatusNotifierItem. It works without Qt Widgets and, unlike
/// QSystemTrayIcon, carries a text label next to the icon (the Ayatana
/// extension that GNOME's AppIndicator extension draws) and hands on the
/// click position of Activate(x, y).
///
/// publish() owns the service name "org.kde.StatusNotifierItem-<pid>-<n>",
/// exports the item at /StatusNotifierItem and its menu at /MenuBar, and
/// registers the item with org.kde.StatusNotifierWatcher. The item follows
/// the watcher: when a watcher (re)appears on the bus, for example after the
/// panel restarts, the item registers again. A registration the watcher
/// refuses while it is on the bus (a restarted watcher owns its name a moment
/// before it serves its object) is tried again after 100 ms, then after twice
/// as long each time up to 5 s, until it succeeds or the watcher leaves.
///
/// The setters only tell the hosts about real changes: setting the same
/// icon, tool tip or label again sends no signal.
///
/// One item per bus connection: the object paths are fixed by the protocol.
class StatusNotifierItem : public QObject {
    Q_OBJECT

public:
    /// An item on the session bus.
    explicit StatusNotifierItem(const QString& id, QObject* parent = nullptr);
    /// An item on `connection` (tests pass their own bus).
    StatusNotifierItem(const QString& id, const QDBusConnection& connection, QObject* parent = nullptr);
    /// An item on `connection` whose registration retries wait on `timers`
    /// (tests pass virtual time). `timers` must outlive the item.
    StatusNotifierItem(
        const QString& id, const QDBusConnection& connection, TimerSource& timers, QObject* parent = nullptr);

    /// The first wait before a refused registration is tried again, and the
    /// longest; the wait doubles in between.
    static constexpr std::chrono::milliseconds firstRetryDelay { 100 };
    static constexpr std::chrono::milliseconds longestRetryDelay { 5000 };
    ~StatusNotifierItem() override;

    /// Puts the item on the bus and asks the watcher to register it. Returns
    /// false when the bus is not reachable or the name or path is taken; the
    /// item then stays off the bus. Registration with the watcher is
    /// asynchronous (see registeredWithWatcher).
    bool publish();
    bool isPublished() const { return m_published; }
    /// The bus name hosts talk to; empty before publish().
    QString serviceName() const { return m_serviceName; }
    static QString objectPath();
    static QString menuObjectPath();

    void setTitle(const QString& title);
    /// One picture; hosts scale it to their panel.
    void setIcon(const QImage& image);
    /// The same picture at several sizes; hosts pick the closest.
    void setIcon(const QList<QImage>& sizes);
    void setToolTip(const QString& title, const QString& text);
    /// The text drawn next to the icon by hosts that draw labels. `guide` is
    /// the widest text the label will show, so hosts can keep its width steady.
    void setLabel(const QString& label, const QString& guide = QString());
    /// The entries of the menu hosts show (on every click on GNOME).
    void setMenuEntries(const QList<DBusMenuExporter::Entry>& entries);

    QString id() const { return m_id; }
    QString title() const { return m_title; }
    SniIconPixmapList iconPixmaps() const { return m_iconPixmaps; }
    SniToolTip toolTip() const { return m_toolTip; }
    QString label() const { return m_label; }
    QString labelGuide() const { return m_labelGuide; }
    DBusMenuExporter* menu() const { return m_menu; }

    /// True once the present watcher accepted the registration.
    bool isRegistered() const { return m_registered; }
    /// Whether the watcher reported a registered StatusNotifierHost, as last
    /// heard (kept up to date from the watcher's signals).
    bool isHostRegistered() const { return m_hostRegistered; }
    /// Asks the watcher now (blocking, at most `timeoutMs`) whether a host is
    /// registered, updates isHostRegistered() and returns it. No watcher or
    /// no bus: false.
    bool queryHostRegistered(int timeoutMs = 1000);

signals:
    /// A host's Activate(x, y): usually a left click. (x, y) is in screen
    /// coordinates when the host knows them; many send (0, 0).
    void activated(const QPoint& position);
    void secondaryActivated(const QPoint& position);
    void contextMenuRequested(const QPoint& position);
    void scrolled(int delta, Qt::Orientation orientation);
    /// An entry of the menu was chosen.
    void menuEntryTriggered(int id);
    /// The watcher accepted the item (again, after a watcher restart).
    void registeredWithWatcher();
    void hostRegisteredChanged(bool registered);
    /// Mirrors of the bus signals, emitted exactly when they are sent.
    void iconChanged();
    void toolTipChanged();
    void labelChanged(const QString& label, const QString& guide);

private slots:
    void onWatcherAppeared();
    void onWatcherVanished();
    void onHostRegistered();
    void onHostUnregistered();

private:
    void registerWithWatcher();
    void retryRegistrationLater();
    void stopRetrying();
    void refreshHostRegistered();
    void setHostRegistered(bool registered);

    QDBusConnection m_connection;
    TimerSource& m_timers;
    QString m_id;
    QString m_title;
    SniIconPixmapList m_iconPixmaps;
    SniToolTip m_toolTip;
    QString m_label;
    QString m_labelGuide;

    StatusNotifierItemAdaptor* m_adaptor = nullptr;
    DBusMenuExporter* m_menu = nullptr;
    QDBusServiceWatcher* m_watcherWatch = nullptr;
    QString m_serviceName;
    bool m_published = false;
    bool m_registered = false;
    bool m_hostRegistered = false;
    quint64 m_registrationSerial = 0;
    std::unique_ptr<Timer> m_retryTimer;
    std::chrono::milliseconds m_retryDelay = firstRetryDelay;
};
