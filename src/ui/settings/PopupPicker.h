#pragma once

#include <QComboBox>

/// A pop-up menu picker in the theme: the current option's label at 13
/// points with a small up-down chevron on a white rounded button. It keeps
/// QComboBox's behaviour (keyboard, popup, accessibility); activated()
/// reports the user's choices only. The wheel changes the option only while
/// the picker has the keyboard focus; otherwise it scrolls what holds it.
class PopupPicker : public QComboBox {
    Q_OBJECT

public:
    static constexpr int cornerRadius = 6;

    explicit PopupPicker(QWidget* parent = nullptr);

    /// Selects the option whose data is `value` without reporting it as a
    /// choice; no option matches → no selection.
    void showValue(const QVariant& value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
