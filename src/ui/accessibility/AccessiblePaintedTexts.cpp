#include "ui/accessibility/AccessiblePaintedTexts.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace {

/// The accessible object of one painted text. It has no QObject of its own:
/// the cache holds it by id, and the list it belongs to deletes it.
class PaintedTextInterface : public QAccessibleInterface {
public:
    PaintedTextInterface(QWidget* owner, PaintedText text)
        : m_owner(owner)
        , m_text(std::move(text))
    { }

    bool isValid() const override { return !m_owner.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_owner ? m_owner->window()->windowHandle() : nullptr; }

    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        return m_owner ? QAccessible::queryAccessibleInterface(m_owner.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text which) const override
    {
        if (which != QAccessible::Name || !m_owner || !m_text.text)
            return {};
        return m_text.text();
    }
    void setText(QAccessible::Text, const QString&) override { }

    QRect rect() const override
    {
        if (!m_owner || !m_text.rect)
            return {};
        const QRect local = m_text.rect().toAlignedRect();
        return QRect(m_owner->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return m_text.role; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.readOnly = true;
        state.invisible = !m_owner || !m_owner->isVisible();
        if (m_text.focused) {
            state.focusable = true;
            state.focused = m_owner && m_owner->hasFocus() && m_text.focused();
        }
        return state;
    }

private:
    QPointer<QWidget> m_owner;
    PaintedText m_text;
};

class PaintedTextList;

/// The lists by painting widget.
QHash<const QWidget*, PaintedTextList*>& lists()
{
    static QHash<const QWidget*, PaintedTextList*> lists;
    return lists;
}

/// One widget's painted texts and the accessible objects made for them so
/// far. A QObject child of the widget, so it goes with it.
class PaintedTextList : public QObject {
public:
    explicit PaintedTextList(QWidget* owner)
        : QObject(owner)
        , m_owner(owner)
    {
        lists().insert(owner, this);
    }

    ~PaintedTextList() override
    {
        lists().remove(m_owner);
        dropInterfaces(false);
    }

    static PaintedTextList* of(const QWidget* owner) { return lists().value(owner); }

    int count() const { return static_cast<int>(m_texts.size()); }

    void setTexts(QList<PaintedText> texts)
    {
        dropInterfaces(QAccessible::isActive());
        m_texts = std::move(texts);
        m_ids = QList<QAccessible::Id>(m_texts.size(), 0);
        if (!QAccessible::isActive())
            return;
        for (int i = 0; i < count(); ++i) {
            QAccessibleEvent event(interface(i), QAccessible::ObjectCreated);
            QAccessible::updateAccessibility(&event);
        }
    }

    /// The accessible object of entry `index`, made on first use so that
    /// nothing is made while no assistive technology asks.
    QAccessibleInterface* interface(int index) const
    {
        if (index < 0 || index >= count())
            return nullptr;
        if (QAccessibleInterface* existing = QAccessible::accessibleInterface(m_ids[index]))
            return existing;
        auto* made = new PaintedTextInterface(m_owner, m_texts[index]);
        m_ids[index] = QAccessible::registerAccessibleInterface(made);
        return made;
    }

    int indexOf(const QAccessibleInterface* child) const
    {
        for (int i = 0; i < count(); ++i) {
            if (m_ids[i] && QAccessible::accessibleInterface(m_ids[i]) == child)
                return i;
        }
        return -1;
    }

private:
    void dropInterfaces(bool announce)
    {
        for (const QAccessible::Id id : std::as_const(m_ids)) {
            QAccessibleInterface* made = id ? QAccessible::accessibleInterface(id) : nullptr;
            if (!made)
                continue;
            if (announce) {
                QAccessibleEvent event(made, QAccessible::ObjectDestroyed);
                QAccessible::updateAccessibility(&event);
            }
            QAccessible::deleteAccessibleInterface(id);
        }
        m_ids.clear();
    }

    QWidget* m_owner;
    QList<PaintedText> m_texts;
    mutable QList<QAccessible::Id> m_ids; ///< 0 where no object was made yet
};

/// The interface of a widget with painted texts: a plain widget interface
/// whose children are the painted texts followed by the child widgets.
class PaintingWidgetInterface : public QAccessibleWidget {
public:
    explicit PaintingWidgetInterface(QWidget* widget)
        : QAccessibleWidget(widget)
    { }

    int childCount() const override { return painted() + QAccessibleWidget::childCount(); }

    QAccessibleInterface* child(int index) const override
    {
        const int texts = painted();
        if (index < texts)
            return index < 0 ? nullptr : list()->interface(index);
        return QAccessibleWidget::child(index - texts);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (const PaintedTextList* texts = list()) {
            if (const int index = texts->indexOf(child); index >= 0)
                return index;
        }
        const int index = QAccessibleWidget::indexOfChild(child);
        return index < 0 ? index : index + painted();
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Child widgets are painted over the widget's own texts.
        if (QAccessibleInterface* widget = QAccessibleWidget::childAt(x, y))
            return widget;
        const int texts = painted();
        for (int i = 0; i < texts; ++i) {
            QAccessibleInterface* text = list()->interface(i);
            if (text->rect().contains(x, y))
                return text;
        }
        return nullptr;
    }

private:
    PaintedTextList* list() const { return PaintedTextList::of(widget()); }
    int painted() const
    {
        const PaintedTextList* texts = list();
        return texts ? texts->count() : 0;
    }
};

QAccessibleInterface* paintingWidgetFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !PaintedTextList::of(widget))
        return nullptr;
    return new PaintingWidgetInterface(widget);
}

/// Makes sure `owner`'s accessible interface is the one listing its painted
/// texts. The factory is installed on first use (after QApplication's own,
/// so it is asked first); an interface made for the widget before it had a
/// list (while a base class was being constructed, say) is dropped from the
/// cache, so the next request goes through the factory.
void useListingInterface(QWidget* owner)
{
    static const bool installed = [] {
        QAccessible::installFactory(paintingWidgetFactory);
        return true;
    }();
    Q_UNUSED(installed);
    QAccessibleInterface* current = QAccessible::queryAccessibleInterface(owner);
    if (current && !dynamic_cast<PaintingWidgetInterface*>(current))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
}

} // namespace

void AccessiblePaintedTexts::set(QWidget* owner, QList<PaintedText> texts)
{
    if (!owner)
        return;
    PaintedTextList* list = PaintedTextList::of(owner);
    if (!list) {
        list = new PaintedTextList(owner);
        useListingInterface(owner);
    }
    list->setTexts(std::move(texts));
}

void AccessiblePaintedTexts::textChanged(QWidget* owner, int index)
{
    const PaintedTextList* list = PaintedTextList::of(owner);
    if (!list || index < 0 || index >= list->count() || !QAccessible::isActive())
        return;
    QAccessibleEvent event(list->interface(index), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void AccessiblePaintedTexts::focusMoved(QWidget* owner, int index)
{
    const PaintedTextList* list = PaintedTextList::of(owner);
    if (!list || index < 0 || index >= list->count() || !QAccessible::isActive())
        return;
    QAccessibleEvent event(list->interface(index), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

int AccessiblePaintedTexts::count(const QWidget* owner)
{
    const PaintedTextList* list = PaintedTextList::of(owner);
    return list ? list->count() : 0;
}
