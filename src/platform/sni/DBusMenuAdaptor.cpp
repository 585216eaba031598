/*
 * Forwards each com.canonical.dbusmenu call from the bus to the DBusMenuExporter that parents this
 * adaptor, and relays the exporter's layoutUpdated signal onto the bus as LayoutUpdated.
 */
#include "platform/sni/DBusMenuAdaptor.h"

#include "platform/sni/DBusMenuExporter.h"

DBusMenuAdaptor::DBusMenuAdaptor(DBusMenuExporter* exporter)
    : QDBusAbstractAdaptor(exporter)
    , m_exporter(exporter)
{
    // This is a signal-to-signal connection, so every revision bump in the exporter reaches the
    // hosts with no extra code here.
    connect(exporter, &DBusMenuExporter::layoutUpdated, this, &DBusMenuAdaptor::LayoutUpdated);
}

uint DBusMenuAdaptor::GetLayout(
    int parentId, int recursionDepth, const QStringList& propertyNames, DBusMenuLayoutItem& layout)
{
    layout = m_exporter->layout(parentId, recursionDepth, propertyNames);
    // The revision is read right after the layout is built from the same entries, so the host
    // learns which revision the layout it holds belongs to.
    return m_exporter->revision();
}

DBusMenuItemList DBusMenuAdaptor::GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames)
{
    return m_exporter->groupProperties(ids, propertyNames);
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString& name)
{
    // Reuses the group lookup for one id and one name; an unknown id, or a property the item
    // lacks, answers an empty string instead of a D-Bus error.
    const DBusMenuItemList items = m_exporter->groupProperties({ id }, { name });
    if (items.isEmpty() || !items.first().properties.contains(name))
        return QDBusVariant(QString());
    return QDBusVariant(items.first().properties.value(name));
}

void DBusMenuAdaptor::Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp)
{
    // The event data and time stamp are ignored, and handleEvent's verdict on an unknown id is
    // dropped because Event returns nothing.
    Q_UNUSED(data);
    Q_UNUSED(timestamp);
    m_exporter->handleEvent(id, eventId);
}

QList<int> DBusMenuAdaptor::EventGroup(const DBusMenuEventList& events)
{
    QList<int> idErrors;
    // Events are handled in order, and every id the exporter does not know is reported back in the
    // returned list.
    for (const DBusMenuEvent& event : events) {
        if (!m_exporter->handleEvent(event.id, event.eventId))
            idErrors.append(event.id);
    }
    return idErrors;
}

bool DBusMenuAdaptor::AboutToShow(int id)
{
    // Some entries follow state outside the program (a file the user may
    // edit): they are brought up to date now, and the host told whether to
    // fetch the layout again before showing it.
    return m_exporter->prepareToShow(id);
}

QList<int> DBusMenuAdaptor::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors)
{
    idErrors.clear();
    QList<int> updatesNeeded;
    for (int id : ids) {
        if (!m_exporter->contains(id))
            idErrors.append(id);
        else if (m_exporter->prepareToShow(id))
            updatesNeeded.append(id);
    }
    return updatesNeeded;
}
