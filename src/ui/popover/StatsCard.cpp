/*
 * Makes the statistics card clickable both by mouse and through assistive technology, both paths
 * ending in activated(). A mouse click counts only when a left press is released inside the card.
 * An accessibility factory, installed once at the first construction, gives every StatsCard a
 * single press action.
 */
#include "ui/popover/StatsCard.h"

#include <QAccessibleWidget>
#include <QMouseEvent>

namespace {

/// The card as a plain widget with one action, press.
class StatsCardInterface : public QAccessibleWidget {
public:
    explicit StatsCardInterface(StatsCard* card)
        : QAccessibleWidget(card)
    { }

    QStringList actionNames() const override { return { pressAction() }; }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            emit static_cast<StatsCard*>(widget())->activated();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* statsCardFactory(const QString& className, QObject* object)
{
    // Answers only for the class name "StatsCard" on a widget object; null leaves every other
    // object to the remaining factories.
    if (className == QLatin1String("StatsCard") && object && object->isWidgetType())
        return new StatsCardInterface(static_cast<StatsCard*>(object));
    return nullptr;
}

} // namespace

StatsCard::StatsCard(QWidget* parent)
    : GlassSurface(GlassSurface::Kind::Card, 16, parent)
{
    // A function-local static, so the factory is installed once however many cards are made.
    static const bool installed = [] {
        QAccessible::installFactory(statsCardFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setCursor(Qt::PointingHandCursor);
}

void StatsCard::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    GlassSurface::mousePressEvent(event);
}

void StatsCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the card cancels: a press dragged off the card emits nothing.
    const bool click
        = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    GlassSurface::mouseReleaseEvent(event);
    if (click)
        emit activated();
}
