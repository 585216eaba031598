#pragma once

#include <QAbstractButton>

/// The settings form's "退出应用" button: a power symbol and the title in
/// glassError, centred across the full width, 32 high. Under the pointer it
/// gets a faint glassErrorContainer fill and a thin glassError outline, at
/// once (not animated).
class QuitButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int buttonHeight = 32;
    static constexpr qreal cornerRadius = 8;

    explicit QuitButton(QWidget* parent = nullptr);

    /// The pointer is over the button.
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);

    bool m_hovered = false;
};
