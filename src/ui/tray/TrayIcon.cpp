/*
 * Keeps one tray presence, backed either by a StatusNotifierItem on a D-Bus connection or by a
 * QSystemTrayIcon with its own QMenu. Icon images, menu entries and tool tip are cached in members
 * and pushed to the item at once. The updateFallback helpers copy the same cache into the fallback
 * whenever it exists, so a fallback built later starts with the current state. show() picks the
 * backend once, and a host registering afterwards moves a SystemTray backend to the item, never
 * the other way.
 */
#include "ui/tray/TrayIcon.h"

#include "platform/sni/StatusNotifierItem.h"
#include "ui/tray/DropGlyph.h"
#include "ui/tray/TrayLabel.h"

#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace {
QString openEntryLabel()
{
    return QCoreApplication::translate("TrayIcon", "打开 Tarrio");
}
} // namespace

TrayIcon::TrayIcon(QObject* parent)
    : TrayIcon(QDBusConnection::sessionBus(), parent)
{ }

TrayIcon::TrayIcon(const QDBusConnection& connection, QObject* parent)
    : QObject(parent)
    , m_item(new StatusNotifierItem(QStringLiteral("tarrio"), connection, this))
{
    m_item->setTitle(QStringLiteral("Tarrio"));
    // The blue drop until the first countdown state arrives.
    setIcon(trayDropImages(TrayLabel::blue()));
    // Installs the open entry: m_menuEntries starts empty, so a list holding just that entry never
    // equals it and is sent to the item.
    setMenuEntries({});
    connect(m_item, &StatusNotifierItem::activated, this, &TrayIcon::activated);
    connect(m_item, &StatusNotifierItem::menuEntryTriggered, this, &TrayIcon::onMenuEntry);
    connect(m_item->menu(), &DBusMenuExporter::aboutToShow, this, [this](int id) {
        // Only the root menu, id 0, opening is reported as menuAboutToShow.
        if (id == 0)
            emit menuAboutToShow();
    });
    connect(m_item, &StatusNotifierItem::hostRegisteredChanged, this, [this](bool registered) {
        // Only a fallback in use switches over: before show() the backend is None and show() asks
        // for the host itself, and a host going away (false) is ignored.
        if (registered && m_backend == Backend::SystemTray)
            useStatusNotifier();
    });
}

TrayIcon::~TrayIcon()
{
    delete m_fallback;
    // The fallback menu is created without a parent, so nothing else deletes it.
    delete m_fallbackMenu;
}

void TrayIcon::show()
{
    // A second call keeps the backend chosen by the first.
    if (m_backend != Backend::None)
        return;
    // The item goes on the bus in any case: if no host is there yet, the
    // watcher tells the one that comes later about it.
    const bool published = m_item->publish();
    if (published && m_item->queryHostRegistered())
        useStatusNotifier();
    else
        useSystemTray();
}

void TrayIcon::useStatusNotifier()
{
    if (m_fallback) {
        m_fallback->hide();
        // m_fallback is a QPointer, so it turns null here and the updateFallback helpers then
        // return early.
        delete m_fallback;
    }
    delete m_fallbackMenu;
    m_fallbackMenu = nullptr;
    m_backend = Backend::StatusNotifier;
    emit backendChanged(m_backend);
}

void TrayIcon::useSystemTray()
{
    // Shown even when no tray is there yet: Qt docks the icon into an XEmbed
    // tray that appears later.
    m_fallback = new QSystemTrayIcon(this);
    m_fallbackMenu = new QMenu();
    connect(m_fallbackMenu, &QMenu::aboutToShow, this, &TrayIcon::menuAboutToShow);
    updateFallbackMenu();
    m_fallback->setContextMenu(m_fallbackMenu);
    connect(m_fallback, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a plain click counts; QSystemTrayIcon gives no click position, hence the null
        // point.
        if (reason == QSystemTrayIcon::Trigger)
            emit activated(QPoint());
    });
    updateFallbackIcon();
    updateFallbackToolTip();
    m_fallback->show();
    m_backend = Backend::SystemTray;
    emit backendChanged(m_backend);
}

void TrayIcon::setIcon(const QList<QImage>& sizes)
{
    // Cheap when the caller hands the same (shared) images again.
    if (sizes == m_icon)
        return;
    m_icon = sizes;
    m_item->setIcon(sizes);
    updateFallbackIcon();
}

void TrayIcon::updateFallbackIcon()
{
    if (!m_fallback)
        return;
    QIcon icon;
    for (const QImage& image : std::as_const(m_icon))
        icon.addPixmap(QPixmap::fromImage(image));
    m_fallback->setIcon(icon);
}

void TrayIcon::setMenuEntries(const QList<MenuEntry>& entries)
{
    // The open entry always leads, so callers' ids must differ from OpenEntryId, which
    // onMenuEntry() routes to activated().
    QList<MenuEntry> all { { OpenEntryId, openEntryLabel(), true } };
    all += entries;
    if (all == m_menuEntries)
        return;
    m_menuEntries = all;
    m_item->setMenuEntries(all);
    updateFallbackMenu();
}

void TrayIcon::updateFallbackMenu()
{
    if (!m_fallbackMenu)
        return;
    m_fallbackMenu->clear();
    for (const MenuEntry& entry : std::as_const(m_menuEntries)) {
        if (entry.separator) {
            m_fallbackMenu->addSeparator();
            continue;
        }
        QAction* action
            = m_fallbackMenu->addAction(entry.label, this, [this, id = entry.id] { onMenuEntry(id); });
        action->setEnabled(entry.enabled);
        action->setCheckable(entry.checkable);
        action->setChecked(entry.checked);
    }
}

void TrayIcon::onMenuEntry(int id)
{
    // A menu entry gives no position; the pointer is near the menu then.
    if (id == OpenEntryId)
        emit activated(QPoint());
    else
        emit menuEntryTriggered(id);
}

void TrayIcon::setLabel(const QString& text, const QString& guide)
{
    m_item->setLabel(text, guide);
}

void TrayIcon::setToolTip(const QString& title, const QString& text)
{
    m_toolTipTitle = title;
    m_toolTipText = text;
    m_item->setToolTip(title, text);
    updateFallbackToolTip();
}

void TrayIcon::updateFallbackToolTip()
{
    if (!m_fallback)
        return;
    m_fallback->setToolTip(
        m_toolTipText.isEmpty() ? m_toolTipTitle : m_toolTipTitle + QLatin1Char('\n') + m_toolTipText);
}

QRect TrayIcon::geometry() const
{
    return m_fallback ? m_fallback->geometry() : QRect();
}

QSystemTrayIcon* TrayIcon::systemTrayIcon() const
{
    return m_fallback.data();
}
