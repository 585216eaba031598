#pragma once

#include <QColor>
#include <QWidget>

/// The status dot: an 8 × 8 circle, optionally with a soft glow of its own
/// colour at 60 % (radius 4). The widget reserves room for the glow around
/// the dot, so place it by its centre: glowMargin() on each side.
class StatusDot : public QWidget {
    Q_OBJECT

public:
    static constexpr int diameter = 8;

    explicit StatusDot(bool glow, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    bool hasGlow() const { return m_glow; }
    /// Room kept on each side of the dot for its glow (0 without).
    int glowMargin() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    bool m_glow;
};
