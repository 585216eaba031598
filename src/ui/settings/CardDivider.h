#pragma once

#include <QWidget>

/// A hairline between the rows of a card or the parts of the form: the
/// desktop's separator colour at `opacity`, inset `inset` on both sides.
class CardDivider : public QWidget {
    Q_OBJECT

public:
    CardDivider(qreal opacity, int inset, QWidget* parent = nullptr);

    /// The line's colour: the separator colour (black at 10 %) at `opacity`.
    QColor lineColor() const;

    QSize sizeHint() const override { return { 2 * m_inset, 1 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_opacity;
    int m_inset;
};
