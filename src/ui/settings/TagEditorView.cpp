/*
 * Owns the message list and rebuilds every chip from it after each change. A chip's index is its
 * position at build time, so a removal goes removeChip, removeTag, rebuild, tagsChanged. Inside a
 * scroll area the chips are children of its content widget, and the flow places them over the
 * editor. placeChips re-runs that placement whenever the editor, or a widget between it and that
 * host, moves or resizes. Showing and hiding the editor shows and hides hosted chips, and showing
 * looks up the host again.
 */
#include "ui/settings/TagEditorView.h"

#include "ui/settings/FlowLayout.h"
#include "ui/settings/TagAddField.h"
#include "ui/settings/TagChip.h"
#include "ui/theme/Theme.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPainter>

TagEditorView::TagEditorView(QWidget* parent)
    : QWidget(parent)
    , m_flow(new FlowLayout(spacing, this))
    , m_addField(new TagAddField(this))
{
    m_flow->setContentsMargins(padding, padding, padding, padding);
    m_flow->addWidget(m_addField);
    connect(m_addField, &QLineEdit::returnPressed, this, &TagEditorView::addTag);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets the parent ask for a height at a given width, which wrapped rows need.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

TagEditorView::~TagEditorView()
{
    for (const QPointer<QWidget>& widget : std::as_const(m_watched)) {
        if (widget)
            widget->removeEventFilter(this);
    }
    // Hosted chips are children of the host, not the editor, so they are removed here explicitly.
    dropChips();
}

QStringList TagEditorView::withTagAdded(const QStringList& tags, const QString& text)
{
    const QString trimmed = text.trimmed();
    // Exact comparison after trimming: " Stretch " is dropped when "Stretch" is listed, but
    // "stretch" is added.
    if (trimmed.isEmpty() || tags.contains(trimmed))
        return tags;
    return tags + QStringList { trimmed };
}

void TagEditorView::setTags(const QStringList& tags)
{
    m_tags = tags;
    rebuildChips();
}

void TagEditorView::addTag()
{
    const QStringList next = withTagAdded(m_tags, m_addField->text());
    // Cleared before the check, so rejected text leaves the field too.
    m_addField->clear();
    // withTagAdded adds one entry or none, so an equal size means nothing was added.
    if (next.size() == m_tags.size())
        return;
    m_tags = next;
    rebuildChips();
    emit tagsChanged(m_tags);
}

void TagEditorView::removeTag(int index)
{
    // A chip made before the last rebuild can carry an index past the end.
    if (index < 0 || index >= m_tags.size())
        return;
    m_tags.removeAt(index);
    rebuildChips();
    emit tagsChanged(m_tags);
}

QList<TagChip*> TagEditorView::chips() const
{
    QList<TagChip*> live;
    for (const QPointer<TagChip>& chip : m_chips) {
        if (chip)
            live.append(chip);
    }
    return live;
}

QWidget* TagEditorView::chipHost()
{
    // A widget is the host when its parent is a scroll area's viewport. For example, editor, card,
    // content, viewport, area yields content.
    for (QWidget* widget = this; widget; widget = widget->parentWidget()) {
        QWidget* viewport = widget->parentWidget();
        auto* area = viewport ? qobject_cast<QAbstractScrollArea*>(viewport->parentWidget()) : nullptr;
        if (area && area->viewport() == viewport)
            return widget;
    }
    return this;
}

void TagEditorView::dropChips()
{
    // The chip whose button was clicked is still handling the click, so the
    // old chips go later; they leave the layout (and the screen) now.
    for (const QPointer<TagChip>& chip : std::as_const(m_chips)) {
        if (!chip)
            continue;
        m_flow->removeWidget(chip);
        chip->hide();
        // Hidden now, deleted later, so the chip handling the click is still alive.
        chip->deleteLater();
    }
    m_chips.clear();
}

void TagEditorView::rebuildChips()
{
    dropChips();
    // Rebuilt each time because the host and the widgets between may have changed.
    for (const QPointer<QWidget>& widget : std::as_const(m_watched)) {
        if (widget)
            widget->removeEventFilter(this);
    }
    m_watched.clear();
    m_host = chipHost();
    if (m_host != this) {
        // Stops before the host. The editor's own moves reach moveEvent instead.
        for (QWidget* widget = parentWidget(); widget && widget != m_host; widget = widget->parentWidget()) {
            widget->installEventFilter(this);
            m_watched.append(widget);
        }
    }

    for (int i = 0; i < m_tags.size(); ++i) {
        auto* chip = new TagChip(m_tags.at(i), i, m_host);
        connect(chip, &TagChip::removeRequested, this, &TagEditorView::removeChip);
        if (m_host == this) {
            // Index i places each chip before the add field, which stays last.
            m_flow->insertWidget(i, chip);
            chip->show();
        } else {
            m_flow->insertHostedWidget(i, chip);
            // Over the cards the editor sits in, shown while the editor is.
            chip->raise();
            // When the editor is hidden, showEvent shows the chip later.
            chip->setVisible(isVisible());
        }
        m_chips.append(chip);
    }
    // Tab order follows the list: each chip's remove button, then the field.
    QWidget* previous = nullptr;
    for (TagChip* chip : chips()) {
        QWidget* button = chip->removeButton();
        if (previous)
            setTabOrder(previous, button);
        previous = button;
    }
    if (previous)
        setTabOrder(previous, m_addField);
    // The number of chips changed, so the wrapped height may change.
    updateGeometry();
}

void TagEditorView::removeChip(int index)
{
    QWidget* focus = QApplication::focusWidget();
    // Checked before removeTag, since the rebuild hides the chip and its focus goes.
    const TagChip* chip = index >= 0 && index < m_chips.size() ? m_chips.at(index).data() : nullptr;
    const bool hadFocus = chip && focus && (focus == chip || chip->isAncestorOf(focus));
    removeTag(index);
    if (!hadFocus)
        return;
    // Removed from the keyboard or after a click on the chip: the next chip
    // takes the focus, so several can go one after the other; else the field.
    const QList<TagChip*> live = chips();
    // The old next chip now holds this index. Removing 1 of 3 focuses the former third.
    if (index < live.size())
        live.at(index)->setFocus(Qt::OtherFocusReason);
    else
        m_addField->setFocus(Qt::OtherFocusReason);
}

void TagEditorView::placeChips()
{
    // Chips inside the editor follow its own layout. Hosted ones are placed by re-running the flow
    // over the editor's rect.
    if (m_host && m_host != this)
        m_flow->setGeometry(rect());
}

void TagEditorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Put into a scroll area after the chips were made: they move to it.
    if (chipHost() != m_host) {
        rebuildChips();
        return;
    }
    if (m_host != this) {
        for (TagChip* chip : chips())
            chip->show();
        placeChips();
    }
}

void TagEditorView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_host && m_host != this) {
        for (TagChip* chip : chips())
            chip->hide();
    }
}

void TagEditorView::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    placeChips();
}

bool TagEditorView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        placeChips();
    // The base result is returned, so the event still reaches the watched widget.
    return QWidget::eventFilter(watched, event);
}

void TagEditorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Theme::paintGlassWell(painter, rect(), cornerRadius);
}
