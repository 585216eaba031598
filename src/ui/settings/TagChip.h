#pragma once

#include <QWidget>

class QAbstractButton;
class QLabel;

/// One reminder message in the editor: its text, shown verbatim, and a small
/// remove button, on a white rounded chip with a faint outline and shadow.
///
/// The chip keeps its preferred width however long the text is (it sticks
/// out of the editor); its minimum width is 0 so it never widens the editor.
/// A click focuses it, and Delete or BackSpace then removes it, also when
/// its remove button lies beyond what the form shows.
class TagChip : public QWidget {
    Q_OBJECT

public:
    static constexpr int cornerRadius = 12;

    /// The chip for the entry at `index` of the editor's list.
    TagChip(const QString& text, int index, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    int index() const { return m_index; }
    QLabel* label() const { return m_label; }
    /// Named "删除 " followed by the message for assistive technology.
    QAbstractButton* removeButton() const { return m_remove; }

    QSize minimumSizeHint() const override;

signals:
    /// The remove button was clicked, or Delete or BackSpace pressed on the
    /// focused chip: remove the entry at `index`.
    void removeRequested(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    int m_index;
    QLabel* m_label;
    QAbstractButton* m_remove;
};
