#pragma once

#include <QLayout>
#include <QList>

/// Lays its items out left to right and wraps them onto new rows, each item
/// at its preferred size.
///
/// An item stays on the current row when the items before it, their gaps and
/// the item itself are no wider than the space inside the margins (an item
/// ending exactly at the edge stays). The first item of a row never wraps, so
/// an item wider than the space stands alone on its row and sticks out of it
/// (its parent clips it; see insertHostedWidget()). Rows are top-aligned and as high as their tallest
/// item; `spacing` separates neighbours in a row and the rows themselves.
///
/// Its height follows the width it gets (hasHeightForWidth()). Its minimum
/// width is the widest minimum of its items plus the margins, never the
/// widest preferred width, so an over-wide item never widens its parent.
/// Nothing is cached: every pass asks the items for their sizes again.
class FlowLayout : public QLayout {
    Q_OBJECT

public:
    explicit FlowLayout(int spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    /// The gap between neighbours in a row and between rows.
    int flowSpacing() const { return m_spacing; }

    /// Puts `widget` at `index` (clamped to the item count).
    void insertWidget(int index, QWidget* widget);
    /// Puts `widget`, a child of an ancestor of the layout's widget, at
    /// `index` without taking it in: it is placed where the rules put it in
    /// the layout's widget, but only its own parent clips it, so an item
    /// wider than the layout can stick out of the widget's edge.
    void insertHostedWidget(int index, QWidget* widget);

    /// Where the items go inside `rect` (margins not yet removed), in order:
    /// the placing rules above, without moving anything.
    QList<QRect> arrange(const QRect& rect) const;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    /// Everything on one row: what the layout wants when no width is given.
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    /// The measuring rules for an inner width (no limit when negative): the
    /// height of the rows.
    int measuredHeight(int innerWidth) const;

    QList<QLayoutItem*> m_items;
    int m_spacing;
};
