#pragma once

#include <QLabel>

/// A one-line plain-text label drawn with tabular figures (TabularFigures),
/// so a time that changes every second keeps its place when centred. It
/// stays a QLabel for everything else: its text, font, palette colour and
/// alignment, and what assistive technology reads.
class TabularLabel : public QLabel {
    Q_OBJECT

public:
    explicit TabularLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
