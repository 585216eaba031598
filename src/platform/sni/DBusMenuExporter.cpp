/*
 * Keeps the flat entry list and its revision, builds the layouts and property maps that hosts ask
 * for from that list on each call, and turns host events into entryTriggered or aboutToShow
 * signals; the bus reaches it through the adaptor it creates as its child.
 */
#include "platform/sni/DBusMenuExporter.h"

#include "platform/sni/DBusMenuAdaptor.h"

DBusMenuExporter::DBusMenuExporter(QObject* parent)
    : QObject(parent)
    , m_adaptor(new DBusMenuAdaptor(this))
{ }

DBusMenuExporter::~DBusMenuExporter() = default;

void DBusMenuExporter::setEntries(const QList<Entry>& entries)
{
    // An equal list leaves the revision alone, so hosts are not told to refetch an unchanged menu
    // and prepareToShow reports no change.
    if (entries == m_entries)
        return;
    m_entries = entries;
    ++m_revision;
    emit layoutUpdated(m_revision, 0);
}

// A linear search; because ids are distinct, the first match is the only one.
const DBusMenuExporter::Entry* DBusMenuExporter::find(int id) const
{
    for (const Entry& entry : m_entries) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

QVariantMap DBusMenuExporter::propertiesOf(int id, const QStringList& propertyNames) const
{
    QVariantMap all;
    // The root has no entry of its own and only tells hosts that its children form a submenu.
    if (id == 0) {
        all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    } else if (const Entry* entry = find(id); entry && entry->separator) {
        all.insert(QStringLiteral("type"), QStringLiteral("separator"));
        all.insert(QStringLiteral("visible"), true);
    } else if (entry) {
        all.insert(QStringLiteral("type"), QStringLiteral("standard"));
        all.insert(QStringLiteral("label"), entry->label);
        all.insert(QStringLiteral("enabled"), entry->enabled);
        all.insert(QStringLiteral("visible"), true);
        if (entry->checkable) {
            all.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
            all.insert(QStringLiteral("toggle-state"), entry->checked ? 1 : 0);
        }
    }
    // For example, the names "label" and "icon-name" asked of a standard entry give only label,
    // since only properties present in the full map are kept.
    if (propertyNames.isEmpty())
        return all;
    QVariantMap chosen;
    for (const QString& name : propertyNames) {
        if (all.contains(name))
            chosen.insert(name, all.value(name));
    }
    return chosen;
}

DBusMenuLayoutItem DBusMenuExporter::layout(int parentId, int depth, const QStringList& propertyNames) const
{
    DBusMenuLayoutItem item;
    item.id = parentId;
    item.properties = propertiesOf(parentId, propertyNames);
    // Only the root has children; depth 0 asks for the node alone.
    if (parentId == 0 && depth != 0) {
        for (const Entry& entry : m_entries) {
            DBusMenuLayoutItem child;
            child.id = entry.id;
            child.properties = propertiesOf(entry.id, propertyNames);
            item.children.append(child);
        }
    }
    return item;
}

DBusMenuItemList DBusMenuExporter::groupProperties(
    const QList<int>& ids, const QStringList& propertyNames) const
{
    DBusMenuItemList items;
    for (int id : ids) {
        if (!contains(id))
            continue;
        items.append(DBusMenuItem { id, propertiesOf(id, propertyNames) });
    }
    return items;
}

bool DBusMenuExporter::handleEvent(int id, const QString& eventId)
{
    if (id == 0)
        return true;
    const Entry* entry = find(id);
    if (!entry)
        return false;
    // Other event names on a known id, and clicks on disabled entries, succeed without emitting
    // anything.
    if (eventId == QLatin1String("clicked") && entry->enabled && !entry->separator)
        emit entryTriggered(id);
    return true;
}

bool DBusMenuExporter::prepareToShow(int id)
{
    if (!contains(id))
        return false;
    // When the slots run directly, as with same-thread connections, any setEntries they make has
    // already bumped the revision by the time it is compared.
    const uint before = m_revision;
    emit aboutToShow(id);
    return m_revision != before;
}
