/*
 * Declares the Qt D-Bus adaptor for com.canonical.dbusmenu: its public slots are the interface's
 * methods, its signals the interface's signals and its Q_PROPERTYs the read-only properties, with
 * everything backed by one DBusMenuExporter.
 */
#pragma once

#include "platform/sni/DBusMenuEvent.h"
#include "platform/sni/DBusMenuItem.h"
#include "platform/sni/DBusMenuItemKeys.h"
#include "platform/sni/DBusMenuLayoutItem.h"

#include <QDBusAbstractAdaptor>
#include <QDBusVariant>
#include <QList>
#include <QStringList>

class DBusMenuExporter;

/// The com.canonical.dbusmenu interface of a DBusMenuExporter, as hosts call
/// it. Everything is answered from the exporter; nothing is kept here.
class DBusMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    explicit DBusMenuAdaptor(DBusMenuExporter* exporter);

    // These are fixed answers (protocol version 3, left-to-right text, status normal, no extra
    // icon theme paths); none of them follows the exporter's state.
    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    // The layout is an out-argument, so Qt D-Bus sends it as the second reply value, after the
    // returned revision.
    uint GetLayout(
        int parentId, int recursionDepth, const QStringList& propertyNames, DBusMenuLayoutItem& layout);
    DBusMenuItemList GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const DBusMenuEventList& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

signals:
    // Carries the new revision and the id whose subtree changed; the exporter's setEntries always
    // sends 0, the root.
    void LayoutUpdated(uint revision, int parent);
    void ItemsPropertiesUpdated(
        const DBusMenuItemList& updatedProps, const DBusMenuItemKeysList& removedProps);
    void ItemActivationRequested(int id, uint timestamp);

private:
    // Not owned here: the exporter is this adaptor's QObject parent and deletes it.
    DBusMenuExporter* m_exporter;
};
