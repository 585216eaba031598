#pragma once

#include "platform/sni/DBusMenuItem.h"
#include "platform/sni/DBusMenuLayoutItem.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class DBusMenuAdaptor;

/// A flat menu published over com.canonical.dbusmenu: a root (id 0) holding
/// plain entries. Tray hosts show it on a click on the item (GNOME's
/// AppIndicator extension on every single click; KDE and XFCE on the right
/// button). Register the object on a bus connection with
/// QDBusConnection::ExportAdaptors; the item announces its path in its
/// "Menu" property.
class DBusMenuExporter : public QObject {
    Q_OBJECT

public:
    /// One line of the menu. Ids must be positive and distinct, separators'
    /// included.
    struct Entry {
        int id = 0;
        QString label {};
        bool enabled = true;
        /// A check box ("toggle-type" checkmark) and whether it is ticked.
        bool checkable = false;
        bool checked = false;
        /// A dividing line between groups of entries; it has no label and
        /// cannot be chosen.
        bool separator = false;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    explicit DBusMenuExporter(QObject* parent = nullptr);
    ~DBusMenuExporter() override;

    /// Replaces the entries and, when they differ, tells the hosts that the
    /// layout changed (LayoutUpdated with a new revision).
    void setEntries(const QList<Entry>& entries);
    QList<Entry> entries() const { return m_entries; }
    uint revision() const { return m_revision; }

    /// The tree under `parentId` (0 = the root), `depth` levels deep (-1: all),
    /// carrying only `propertyNames` (empty: all).
    DBusMenuLayoutItem layout(int parentId, int depth, const QStringList& propertyNames) const;
    /// The properties of each known id of `ids`; unknown ids are left out.
    DBusMenuItemList groupProperties(const QList<int>& ids, const QStringList& propertyNames) const;
    /// Handles one host event; "clicked" on an enabled entry emits
    /// entryTriggered. Returns false for an unknown id.
    bool handleEvent(int id, const QString& eventId);
    /// A host is about to show the menu under `id`: emits aboutToShow so the
    /// owner can bring the entries up to date, and returns whether they
    /// changed (the host then fetches the layout again). False for an unknown
    /// id.
    bool prepareToShow(int id);
    /// Whether `id` is the root or one of the entries.
    bool contains(int id) const { return id == 0 || find(id); }

signals:
    /// The user chose the entry `id` in a host's menu.
    void entryTriggered(int id);
    /// A host is about to show the menu under `id` (AboutToShow); entries
    /// set from here reach that showing.
    void aboutToShow(int id);
    /// The layout under `parentId` changed; carried to the bus as LayoutUpdated.
    void layoutUpdated(uint revision, int parentId);

private:
    const Entry* find(int id) const;
    QVariantMap propertiesOf(int id, const QStringList& propertyNames) const;

    QList<Entry> m_entries;
    uint m_revision = 1;
    DBusMenuAdaptor* m_adaptor = nullptr;
};
