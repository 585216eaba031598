#include "ui/settings/TagEditorView.h"

#include "ui/settings/FlowLayout.h"
#include "ui/settings/TagAddField.h"
#include "ui/settings/TagChip.h"
#include "ui/theme/Theme.h"

#include <QAbstractButton>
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
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList TagEditorView::withTagAdded(const QStringList& tags, const QString& text)
{
    const QString trimmed = text.trimmed();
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
    m_addField->clear();
    if (next.size() == m_tags.size())
        return;
    m_tags = next;
    rebuildChips();
    emit tagsChanged(m_tags);
}

void TagEditorView::removeTag(int index)
{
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

void TagEditorView::rebuildChips()
{
    // The chip whose button was clicked is still handling the click, so the
    // old chips go later; they leave the layout (and the screen) now.
    for (const QPointer<TagChip>& chip : std::as_const(m_chips)) {
        if (!chip)
            continue;
        m_flow->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    for (int i = 0; i < m_tags.size(); ++i) {
        auto* chip = new TagChip(m_tags.at(i), i, this);
        connect(chip, &TagChip::removeRequested, this, &TagEditorView::removeTag);
        m_flow->insertWidget(i, chip);
        chip->show();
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
    updateGeometry();
}

void TagEditorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Theme::paintGlassWell(painter, rect(), cornerRadius);
}
