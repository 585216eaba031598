/*
 * Publishes a tray item on a D-Bus connection and keeps it registered with the
 * StatusNotifierWatcher. publish() exports the item and its menu, owns a per-process name,
 * subscribes to the watcher's name changes and host signals, and starts the first registration.
 * Each registration or host query is asynchronous and tagged with m_registrationSerial; a reply
 * whose serial is no longer current is dropped, so a newer attempt or a vanished watcher makes
 * older answers harmless. Refused registrations back off on a TimerSource timer, and the setters
 * emit the adaptor's change signals only while a host is registered.
 */
#include "platform/sni/StatusNotifierItem.h"

#include "platform/sni/DBusMenuEvent.h"
#include "platform/sni/DBusMenuItemKeys.h"
#include "platform/sni/StatusNotifierItemAdaptor.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QLoggingCategory>

#include <algorithm>
#include <atomic>

Q_LOGGING_CATEGORY(lcSni, "tarrio.sni")

namespace {
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");

/// The watcher's IsStatusNotifierHostRegistered property: whether a panel
/// that draws items is there.
QDBusMessage hostRegisteredQuery()
{
    // A Properties.Get call; the reply carries the boolean wrapped in a variant, which both
    // callers unwrap.
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, watcherPath,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << watcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    return call;
}

void registerWireTypes()
{
    // The static initializer runs the lambda once per process, so any number of items register the
    // types only once.
    static const bool done = [] {
        qDBusRegisterMetaType<SniIconPixmap>();
        qDBusRegisterMetaType<SniIconPixmapList>();
        qDBusRegisterMetaType<SniToolTip>();
        qDBusRegisterMetaType<DBusMenuLayoutItem>();
        qDBusRegisterMetaType<DBusMenuItem>();
        qDBusRegisterMetaType<DBusMenuItemList>();
        qDBusRegisterMetaType<DBusMenuItemKeys>();
        qDBusRegisterMetaType<DBusMenuItemKeysList>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<DBusMenuEventList>();
        // QtDBus finds the types of incoming arguments and signal arguments
        // by the name the adaptor's declaration spells, typedefs included.
        qRegisterMetaType<SniIconPixmapList>("SniIconPixmapList");
        qRegisterMetaType<DBusMenuItemList>("DBusMenuItemList");
        qRegisterMetaType<DBusMenuItemKeysList>("DBusMenuItemKeysList");
        qRegisterMetaType<DBusMenuEventList>("DBusMenuEventList");
        return true;
    }();
    Q_UNUSED(done);
}

// Several items may live in one process (each on its own connection); the
// trailing number keeps their names apart.
int nextInstanceNumber()
{
    // Atomic so items made on different threads still get distinct numbers; the first call returns
    // 1.
    static std::atomic<int> counter { 0 };
    return ++counter;
}
} // namespace

StatusNotifierItem::StatusNotifierItem(const QString& id, QObject* parent)
    : StatusNotifierItem(id, QDBusConnection::sessionBus(), parent)
{ }

StatusNotifierItem::StatusNotifierItem(const QString& id, const QDBusConnection& connection, QObject* parent)
    : StatusNotifierItem(id, connection, QtTimerSource::instance(), parent)
{ }

StatusNotifierItem::StatusNotifierItem(
    const QString& id, const QDBusConnection& connection, TimerSource& timers, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
    , m_timers(timers)
    , m_id(id)
{
    // The types are registered before the adaptor and menu exporter exist, and so before anything
    // of this item is marshalled.
    registerWireTypes();
    // The adaptor is a child of this item, which publish() exports with ExportAdaptors, so hosts
    // see its interface at objectPath().
    m_adaptor = new StatusNotifierItemAdaptor(this);
    m_menu = new DBusMenuExporter(this);
    // Menu choices reach users of the item as this item's own menuEntryTriggered signal.
    connect(m_menu, &DBusMenuExporter::entryTriggered, this, &StatusNotifierItem::menuEntryTriggered);
}

StatusNotifierItem::~StatusNotifierItem()
{
    // Dropping the retry timer first means no pending retry can call registerWithWatcher while the
    // item is torn down.
    m_retryTimer.reset();
    // An item never published owns nothing on the bus; a published one releases both paths and its
    // name.
    if (!m_published)
        return;
    m_connection.unregisterObject(menuObjectPath());
    m_connection.unregisterObject(objectPath());
    m_connection.unregisterService(m_serviceName);
}

QString StatusNotifierItem::objectPath()
{
    return QStringLiteral("/StatusNotifierItem");
}

QString StatusNotifierItem::menuObjectPath()
{
    return QStringLiteral("/MenuBar");
}

bool StatusNotifierItem::publish()
{
    // A second call does nothing and reports success.
    if (m_published)
        return true;
    if (!m_connection.isConnected()) {
        qCWarning(lcSni) << "no D-Bus session bus; the tray item stays off the bus";
        return false;
    }
    if (!m_connection.registerObject(objectPath(), this, QDBusConnection::ExportAdaptors)) {
        qCWarning(lcSni) << "cannot export" << objectPath() << m_connection.lastError().message();
        return false;
    }
    if (!m_connection.registerObject(menuObjectPath(), m_menu, QDBusConnection::ExportAdaptors)) {
        qCWarning(lcSni) << "cannot export" << menuObjectPath() << m_connection.lastError().message();
        // Each failure undoes what this call had already exported, so a failed publish leaves
        // nothing on the bus and may be tried again.
        m_connection.unregisterObject(objectPath());
        return false;
    }
    // The process id plus a per-process number, e.g. org.kde.StatusNotifierItem-4242-1 for the
    // first item of process 4242.
    const QString name = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(nextInstanceNumber());
    if (!m_connection.registerService(name)) {
        qCWarning(lcSni) << "cannot own" << name << m_connection.lastError().message();
        m_connection.unregisterObject(menuObjectPath());
        m_connection.unregisterObject(objectPath());
        return false;
    }
    // Set only once all three steps succeeded; the destructor relies on it to release them.
    m_serviceName = name;
    m_published = true;

    // Created only after the name is owned, so watcher appear and vanish handling starts once
    // there is something to register.
    m_watcherWatch = new QDBusServiceWatcher(watcherService, m_connection,
        QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
    connect(m_watcherWatch, &QDBusServiceWatcher::serviceRegistered, this,
        &StatusNotifierItem::onWatcherAppeared);
    connect(m_watcherWatch, &QDBusServiceWatcher::serviceUnregistered, this,
        &StatusNotifierItem::onWatcherVanished);
    // Matched by well-known name, so these follow a restarted watcher too.
    m_connection.connect(watcherService, watcherPath, watcherInterface,
        QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(onHostRegistered()));
    m_connection.connect(watcherService, watcherPath, watcherInterface,
        QStringLiteral("StatusNotifierHostUnregistered"), this, SLOT(onHostUnregistered()));

    // Does not wait for a watcher signal: a watcher already there answers this call, and with none
    // the ServiceUnknown error ends the attempt quietly until onWatcherAppeared tries again.
    registerWithWatcher();
    return true;
}

void StatusNotifierItem::registerWithWatcher()
{
    // A new attempt cancels any pending retry, and the incremented serial marks every older reply,
    // registration or host query, as stale.
    m_retryTimer.reset();
    const quint64 serial = ++m_registrationSerial;
    QDBusMessage call = QDBusMessage::createMethodCall(
        watcherService, watcherPath, watcherInterface, QStringLiteral("RegisterStatusNotifierItem"));
    // The watcher is given this item's bus name, not an object path.
    call << m_serviceName;
    // The call watcher is a child of this item, so if the item goes first the connection goes with
    // it and the lambda never runs.
    auto* pending = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(
        pending, &QDBusPendingCallWatcher::finished, this, [this, serial](QDBusPendingCallWatcher* reply) {
            // Deleted later rather than at once, because the call watcher is still emitting
            // finished.
            reply->deleteLater();
            // A reply that belongs to a watcher that has gone since is stale.
            if (serial != m_registrationSerial)
                return;
            if (reply->isError()) {
                const QDBusError error = reply->error();
                qCDebug(lcSni) << "registration with the watcher failed:" << error.name() << error.message();
                // m_registered drops on every error; ServiceUnknown and NameHasNoOwner both mean
                // nobody owns the watcher name, so only other errors are retried.
                m_registered = false;
                // No watcher yet is the usual case at login: we register once
                // one appears. A watcher that is there but refused (a new one
                // that owns its name before it serves its object) is asked
                // again until it accepts or leaves.
                if (error.type() != QDBusError::ServiceUnknown
                    && error.name() != QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
                    retryRegistrationLater();
                return;
            }
            // Success resets the backoff, so a later refusal starts again at 100 ms.
            m_retryDelay = firstRetryDelay;
            m_registered = true;
            emit registeredWithWatcher();
            // Only now is the host state asked for, under the same serial, so it reflects the
            // watcher that just accepted the item.
            refreshHostRegistered();
        });
}

void StatusNotifierItem::retryRegistrationLater()
{
    // Each refusal waits the current delay and doubles the next, capped: 100, 200, 400, 800, 1600,
    // 3200, then 5000 ms for every later try.
    const std::chrono::milliseconds delay = m_retryDelay;
    m_retryDelay = std::min(m_retryDelay * 2, longestRetryDelay);
    // Runs only while this timer lives: it dies with the item, and a watcher
    // leaving or reappearing cancels it.
    m_retryTimer = m_timers.startSingleShot(delay, [this] { registerWithWatcher(); });
}

void StatusNotifierItem::stopRetrying()
{
    // Cancels a pending retry and resets the backoff but leaves the serial alone, so replies
    // already in flight still count.
    m_retryTimer.reset();
    m_retryDelay = firstRetryDelay;
}

bool StatusNotifierItem::queryHostRegistered(int timeoutMs)
{
    if (!m_connection.isConnected())
        return false;
    // Blocks the calling thread up to timeoutMs; an error reply, a timeout or a reply without
    // arguments all count as no host.
    const QDBusMessage reply = m_connection.call(hostRegisteredQuery(), QDBus::Block, timeoutMs);
    bool registered = false;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        registered = reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
    setHostRegistered(registered);
    return registered;
}

void StatusNotifierItem::refreshHostRegistered()
{
    // Reads the serial without incrementing it: the answer is dropped only if a new registration
    // starts or the watcher vanishes before it arrives.
    const quint64 serial = m_registrationSerial;
    auto* pending = new QDBusPendingCallWatcher(m_connection.asyncCall(hostRegisteredQuery()), this);
    connect(
        pending, &QDBusPendingCallWatcher::finished, this, [this, serial](QDBusPendingCallWatcher* reply) {
            reply->deleteLater();
            if (serial != m_registrationSerial)
                return;
            const QDBusPendingReply<QDBusVariant> value = *reply;
            // An error reply counts as no host, which also silences the setters' bus signals.
            setHostRegistered(!value.isError() && value.value().variant().toBool());
        });
}

void StatusNotifierItem::setHostRegistered(bool registered)
{
    // Emits only on a real change, so repeated host signals or queries with the same answer stay
    // quiet.
    if (registered == m_hostRegistered)
        return;
    m_hostRegistered = registered;
    emit hostRegisteredChanged(registered);
}

void StatusNotifierItem::onWatcherAppeared()
{
    // A new watcher: its answers start a fresh backoff.
    stopRetrying();
    registerWithWatcher();
}

void StatusNotifierItem::onWatcherVanished()
{
    stopRetrying();
    // Incrementing the serial turns every reply still in flight from the old watcher into a no-op,
    // so none can mark the item registered again.
    ++m_registrationSerial;
    m_registered = false;
    setHostRegistered(false);
}

void StatusNotifierItem::onHostRegistered()
{
    // A host registering means at least one is there, so no query is needed.
    setHostRegistered(true);
}

void StatusNotifierItem::onHostUnregistered()
{
    // Another host may still be there: ask rather than assume.
    refreshHostRegistered();
}

// The change signals below go out only while a host shows the item: without
// one nobody listens, and a countdown would otherwise broadcast on the bus
// every second for nothing. A host that registers reads every property afresh.

void StatusNotifierItem::setTitle(const QString& title)
{
    // Unlike the other setters, this one has no item-side signal; only NewTitle goes out, and only
    // while a host is registered.
    if (title == m_title)
        return;
    m_title = title;
    if (m_hostRegistered)
        emit m_adaptor->NewTitle();
}

void StatusNotifierItem::setIcon(const QImage& image)
{
    setIcon(QList<QImage> { image });
}

void StatusNotifierItem::setIcon(const QList<QImage>& sizes)
{
    SniIconPixmapList pixmaps;
    for (const QImage& image : sizes) {
        // Null images are skipped; if every image is null the list is empty, which counts as a
        // change only when an icon was set before.
        if (!image.isNull())
            pixmaps.append(SniIconPixmap::fromImage(image));
    }
    // Compares the converted wire form, so a different QImage with the same size and pixels sends
    // nothing.
    if (pixmaps == m_iconPixmaps)
        return;
    m_iconPixmaps = pixmaps;
    if (m_hostRegistered)
        emit m_adaptor->NewIcon();
    emit iconChanged();
}

void StatusNotifierItem::setToolTip(const QString& title, const QString& text)
{
    // Only title and text are compared and set here; the tool tip's icon name and pixmaps are not
    // touched.
    if (title == m_toolTip.title && text == m_toolTip.text)
        return;
    m_toolTip.title = title;
    m_toolTip.text = text;
    if (m_hostRegistered)
        emit m_adaptor->NewToolTip();
    emit toolTipChanged();
}

void StatusNotifierItem::setLabel(const QString& label, const QString& guide)
{
    if (label == m_label && guide == m_labelGuide)
        return;
    m_label = label;
    m_labelGuide = guide;
    // The label and guide travel in the signal itself as well as in the properties.
    if (m_hostRegistered)
        emit m_adaptor->XAyatanaNewLabel(label, guide);
    emit labelChanged(label, guide);
}

void StatusNotifierItem::setMenuEntries(const QList<DBusMenuExporter::Entry>& entries)
{
    // The entries go to the menu exporter exported at menuObjectPath(); this item keeps no copy of
    // them.
    m_menu->setEntries(entries);
}
