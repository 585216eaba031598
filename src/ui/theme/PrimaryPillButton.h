#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPainterPath>
#include <QVariantAnimation>

/// The filled call-to-action button: a white medium-weight label on a
/// capsule of `tint` with a hard shadow 2 points below it, shrinking to 97 %
/// while pressed.
class PrimaryPillButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int horizontalPadding = 24; ///< each side, unless the button fills its width
    static constexpr int capsuleHeight = 36;
    static constexpr int shadowOffset = 2; ///< the shadow needs this much room below the capsule
    static constexpr qreal pressedScale = 0.97;
    static constexpr int pressAnimationMs = 100;
    static constexpr qreal symbolSize = 11; ///< height of a symbol before the label
    static constexpr qreal symbolGap = 6; ///< between the symbol and the text

    /// A symbol drawn before the text, filled in the label's colour.
    using Symbol = QPainterPath (*)(const QRectF& rect);

    explicit PrimaryPillButton(const QString& text = {}, QWidget* parent = nullptr);

    /// When true the capsule spans the whole width it is given, label centred,
    /// without side padding; otherwise it keeps the label's width plus padding.
    bool fillsWidth() const { return m_fillsWidth; }
    void setFillsWidth(bool fillsWidth);

    /// The capsule's colour; brandPrimary unless set.
    QColor tint() const { return m_tint; }
    void setTint(const QColor& tint);

    /// The symbol before the text; none unless set.
    Symbol symbol() const { return m_symbol; }
    void setSymbol(Symbol symbol);

    /// The capsule as laid out, before the press scale.
    QRectF capsuleRect() const;
    /// The scale applied about the centre right now (animates toward 0.97
    /// while pressed and back to 1 on release).
    qreal currentScale() const { return m_scale; }
    /// Width of the label: the symbol, if any, and the text in the button's font.
    qreal labelWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void animateScaleTo(qreal scale);

    bool m_fillsWidth = false;
    Symbol m_symbol = nullptr;
    QColor m_tint;
    qreal m_scale = 1.0;
    QVariantAnimation m_pressAnimation;
};
