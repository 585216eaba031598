#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>

/// The quiet secondary button: a label in white at 50 % with no visible
/// background until the pointer rests on it, when the label turns full white
/// over a faint white capsule. Both fade in and out over 0.15 s. The label
/// takes the font its caller sets.
class GhostCapsuleButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int horizontalPadding = 32; ///< each side
    static constexpr int capsuleHeight = 44;
    static constexpr qreal pressedScale = 0.97;
    static constexpr int hoverFadeMs = 150;

    explicit GhostCapsuleButton(const QString& text = {}, QWidget* parent = nullptr);

    /// Whether the pointer is over the button.
    bool isHovered() const { return m_hovered; }
    /// How far the hover look has faded in: 0 (resting) to 1 (hovered).
    qreal hoverLevel() const { return m_hoverLevel; }
    /// The fade between the two looks.
    const QVariantAnimation& hoverAnimation() const { return m_hoverAnimation; }

    /// The label colour and capsule fill at the current hover level.
    QColor labelColor() const;
    QColor capsuleColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void hoveredChanged(bool hovered);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovered(bool hovered);

    bool m_hovered = false;
    qreal m_hoverLevel = 0.0;
    QVariantAnimation m_hoverAnimation;
};
