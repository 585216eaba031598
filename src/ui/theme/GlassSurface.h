#pragma once

#include <QWidget>

/// A container painted as one of the theme's glass surfaces: a card (white
/// at 50 % with a faint inner border) or a well (black at 5 %) behind the
/// widgets placed in it.
class GlassSurface : public QWidget {
    Q_OBJECT

public:
    enum class Kind { Card, Well };

    GlassSurface(Kind kind, qreal cornerRadius, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    qreal cornerRadius() const { return m_cornerRadius; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
    qreal m_cornerRadius;
};
