#pragma once

#include <QAbstractButton>

/// An on/off switch of small control size: a capsule track, filled with
/// brandPrimary while on, and a white knob that sits right while on.
///
/// It is a checkable button, so assistive technology sees a check box and
/// Space toggles it; clicked() reports only the user's changes.
class SwitchToggle : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int trackWidth = 32;
    static constexpr int trackHeight = 18;

    explicit SwitchToggle(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
