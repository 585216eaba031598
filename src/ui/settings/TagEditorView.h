#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class FlowLayout;
class TagAddField;
class TagChip;

/// The editor of the reminder messages: one chip per message, each with a
/// remove button, then an add field, flowing left to right and wrapping, on a
/// faint rounded well.
///
/// The list belongs to the caller: setTags() hands it in, and every change
/// made here replaces it at once through tagsChanged(). Return in the add
/// field appends its trimmed text unless it is empty or already in the list
/// (exact comparison), and always clears the field.
class TagEditorView : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 8;
    static constexpr int padding = 8;
    static constexpr int cornerRadius = 8;

    explicit TagEditorView(QWidget* parent = nullptr);

    QStringList tags() const { return m_tags; }
    /// Replaces the list and rebuilds the chips; does not emit tagsChanged().
    void setTags(const QStringList& tags);

    /// The adding step: trims the add field's text, appends it when it is
    /// neither empty nor already listed, and clears the field in every case.
    void addTag();
    /// Removes the entry at `index`; an index no longer in the list (a stale
    /// click) is ignored.
    void removeTag(int index);

    /// The list after adding `text` by the adding rule.
    static QStringList withTagAdded(const QStringList& tags, const QString& text);

    TagAddField* addField() const { return m_addField; }
    /// The chips now shown, in list order.
    QList<TagChip*> chips() const;
    FlowLayout* flowLayout() const { return m_flow; }

signals:
    /// The list changed through the editor (add or remove).
    void tagsChanged(const QStringList& tags);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildChips();

    QStringList m_tags;
    FlowLayout* m_flow;
    TagAddField* m_addField;
    QList<QPointer<TagChip>> m_chips;
};
