#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QList>
#include "platform/sni/DBusMenuExporter.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>

class QMenu;
class QSystemTrayIcon;
class StatusNotifierItem;

/// The program's tray icon, whatever the desktop offers.
///
/// When a StatusNotifierHost is registered on the session bus (GNOME with the
/// AppIndicator extension, KDE Plasma, XFCE, Budgie, ...) it is our own
/// StatusNotifierItem, which also carries a text label and the click
/// position. Otherwise it falls back to QSystemTrayIcon, which on X11 docks
/// into an XEmbed tray; that has no label, so the tool tip carries the text.
/// When a host turns up later (the panel started after us), the item takes
/// over and the fallback icon goes away. A host that goes away again does not
/// bring the fallback back: panels restart, and the item re-registers with
/// the watcher when it does.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    enum class Backend {
        None, ///< not shown yet
        StatusNotifier, ///< our StatusNotifierItem
        SystemTray, ///< QSystemTrayIcon (XEmbed on X11)
    };
    Q_ENUM(Backend)

    /// The id of the menu entry that opens the popover ("打开 Tarrio"),
    /// always the menu's first.
    static constexpr int OpenEntryId = 1;
    using MenuEntry = DBusMenuExporter::Entry;

    /// A tray icon on the session bus.
    explicit TrayIcon(QObject* parent = nullptr);
    /// A tray icon on `connection` (tests pass their own bus).
    explicit TrayIcon(const QDBusConnection& connection, QObject* parent = nullptr);
    ~TrayIcon() override;

    /// Puts the icon in the tray, choosing the backend (see the class comment).
    void show();
    Backend backend() const { return m_backend; }

    /// The icon, as the same picture at several sizes.
    void setIcon(const QList<QImage>& sizes);
    /// The text next to the icon, where the host draws one.
    void setLabel(const QString& text, const QString& guide = QString());
    void setToolTip(const QString& title, const QString& text);
    /// The menu's entries after the open entry (ids other than OpenEntryId).
    /// Setting the same entries again changes nothing.
    void setMenuEntries(const QList<MenuEntry>& entries);

    /// Where the fallback icon sits on screen; empty for the StatusNotifier
    /// backend, whose hosts keep that to themselves.
    QRect geometry() const;
    /// Our StatusNotifierItem (exists with every backend; on the bus once shown).
    StatusNotifierItem* statusNotifierItem() const { return m_item; }
    /// The fallback icon while the SystemTray backend is in use, else null.
    QSystemTrayIcon* systemTrayIcon() const;

signals:
    /// The user asked for the popover: a click on the icon, or the menu's
    /// open entry. `position` is the click point in screen coordinates when
    /// the host told us, else a null point.
    void activated(const QPoint& position);
    void backendChanged(TrayIcon::Backend backend);
    /// The user chose one of the entries given to setMenuEntries().
    void menuEntryTriggered(int id);
    /// The menu is about to open (a host's AboutToShow, or the fallback
    /// menu's aboutToShow): entries set from here are the ones shown.
    void menuAboutToShow();

private:
    void useStatusNotifier();
    void useSystemTray();
    void updateFallbackIcon();
    void updateFallbackToolTip();
    void updateFallbackMenu();
    void onMenuEntry(int id);

    StatusNotifierItem* m_item = nullptr;
    QPointer<QSystemTrayIcon> m_fallback;
    QMenu* m_fallbackMenu = nullptr;
    Backend m_backend = Backend::None;
    QList<QImage> m_icon;
    QString m_toolTipTitle;
    QString m_toolTipText;
    QList<MenuEntry> m_menuEntries;
};
