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
///
/// Inside a scroll area the chips live in the scroll area's content widget,
/// placed over the editor, so that a chip wider than the editor sticks out
/// of the well and is clipped only by the scroll area: its remove button
/// stays in view for a moderate overflow. Delete or BackSpace on a focused
/// chip removes even a chip whose button is out of view.
class TagEditorView : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 8;
    static constexpr int padding = 8;
    static constexpr int cornerRadius = 8;

    explicit TagEditorView(QWidget* parent = nullptr);
    ~TagEditorView() override;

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
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// The widget the chips are children of: the content of the nearest
    /// enclosing scroll area, or the editor itself.
    QWidget* chipHost();
    void rebuildChips();
    void removeChip(int index);
    void placeChips();
    void dropChips();

    QPointer<QWidget> m_host;
    /// The widgets between the editor and the host: when one of them moves,
    /// the editor moves within the host, and the chips must follow.
    QList<QPointer<QWidget>> m_watched;

    QStringList m_tags;
    FlowLayout* m_flow;
    TagAddField* m_addField;
    QList<QPointer<TagChip>> m_chips;
};
