#pragma once

#include "ui/theme/GlassSurface.h"

/// The dashboard's statistics card: a glass card that opens the break
/// statistics when clicked. It looks as any other card; the pointer turns to
/// a pointing hand over it, and assistive technology gets a press action.
class StatsCard : public GlassSurface {
    Q_OBJECT

public:
    explicit StatsCard(QWidget* parent = nullptr);

signals:
    /// Clicked (pressed and released over it), or pressed through
    /// assistive technology.
    void activated();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
};
