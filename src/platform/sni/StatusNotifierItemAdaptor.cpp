/*
 * Answers hosts' property reads by asking the owning item on each call, and turns hosts' Activate,
 * SecondaryActivate, ContextMenu and Scroll calls into the item's Qt signals.
 */
#include "platform/sni/StatusNotifierItemAdaptor.h"

#include "platform/sni/StatusNotifierItem.h"

#include <QPoint>

// The item is the adaptor's QObject parent, so the adaptor is deleted with it and m_item never
// outlives the item.
StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItem* item)
    : QDBusAbstractAdaptor(item)
    , m_item(item)
{ }

QString StatusNotifierItemAdaptor::id() const
{
    return m_item->id();
}

QString StatusNotifierItemAdaptor::title() const
{
    return m_item->title();
}

SniIconPixmapList StatusNotifierItemAdaptor::iconPixmap() const
{
    return m_item->iconPixmaps();
}

SniToolTip StatusNotifierItemAdaptor::toolTip() const
{
    return m_item->toolTip();
}

QDBusObjectPath StatusNotifierItemAdaptor::menu() const
{
    return QDBusObjectPath(StatusNotifierItem::menuObjectPath());
}

QString StatusNotifierItemAdaptor::label() const
{
    return m_item->label();
}

QString StatusNotifierItemAdaptor::labelGuide() const
{
    return m_item->labelGuide();
}

void StatusNotifierItemAdaptor::Activate(int x, int y)
{
    emit m_item->activated(QPoint(x, y));
}

void StatusNotifierItemAdaptor::SecondaryActivate(int x, int y)
{
    emit m_item->secondaryActivated(QPoint(x, y));
}

void StatusNotifierItemAdaptor::ContextMenu(int x, int y)
{
    emit m_item->contextMenuRequested(QPoint(x, y));
}

void StatusNotifierItemAdaptor::Scroll(int delta, const QString& orientation)
{
    // Only "horizontal", in any letter case, scrolls sideways; any other string, empty included,
    // counts as vertical.
    const bool horizontal = orientation.compare(QLatin1String("horizontal"), Qt::CaseInsensitive) == 0;
    emit m_item->scrolled(delta, horizontal ? Qt::Horizontal : Qt::Vertical);
}
