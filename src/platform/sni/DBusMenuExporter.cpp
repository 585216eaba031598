#include "platform/sni/DBusMenuExporter.h"

#include "platform/sni/DBusMenuAdaptor.h"

DBusMenuExporter::DBusMenuExporter(QObject* parent)
    : QObject(parent)
    , m_adaptor(new DBusMenuAdaptor(this))
{ }

DBusMenuExporter::~DBusMenuExporter() = default;

void DBusMenuExporter::setEntries(const QList<Entry>& entries)
{
    const auto same = [](const Entry& a, const Entry& b) {
        return a.id == b.id && a.label == b.label && a.enabled == b.enabled;
    };
    if (std::equal(entries.begin(), entries.end(), m_entries.begin(), m_entries.end(), same))
        return;
    m_entries = entries;
    ++m_revision;
    emit layoutUpdated(m_revision, 0);
}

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
    if (id == 0) {
        all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    } else if (const Entry* entry = find(id)) {
        all.insert(QStringLiteral("type"), QStringLiteral("standard"));
        all.insert(QStringLiteral("label"), entry->label);
        all.insert(QStringLiteral("enabled"), entry->enabled);
        all.insert(QStringLiteral("visible"), true);
    }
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
        if (id != 0 && !find(id))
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
    if (eventId == QLatin1String("clicked") && entry->enabled)
        emit entryTriggered(id);
    return true;
}
