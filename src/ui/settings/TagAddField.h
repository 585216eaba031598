#pragma once

#include <QLineEdit>

/// The editor's add field: a borderless single-line field with the
/// placeholder "添加…" on a translucent white rounded well with a dashed
/// outline. Return submits it (QLineEdit::returnPressed).
///
/// It is at least 80 wide and grows with its text up to a limit, so a long
/// text being typed wraps onto a row of its own instead of widening the
/// editor.
class TagAddField : public QLineEdit {
    Q_OBJECT

public:
    static constexpr int cornerRadius = 12;
    static constexpr int minimumWidth = 80;
    static constexpr int maximumPreferredWidth = 240;

    explicit TagAddField(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
