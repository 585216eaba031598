#pragma once

#include "engine/history/HistorySnapshot.h"

#include <QWidget>

#include <optional>

/// The statistics chart: one stacked bar per day (or week), completed at the
/// bottom, then skipped, then taken away, in the theme's colours, today's bar
/// on a highlighted column. Empty days are empty bars with a stub on the
/// base line, never gaps.
///
/// Pointing at a bar, or moving the keyboard focus to it (arrow keys, Home,
/// End), shows its day and numbers. Each bar is an accessible item named
/// with the same text, followed by the scale's numbers. Painted with QPainter alone, so it stays sharp at any
/// scale.
class HistoryChart : public QWidget {
    Q_OBJECT

public:
    explicit HistoryChart(QWidget* parent = nullptr);

    /// Shows `buckets`; an empty list shows an empty chart.
    void setBuckets(const QList<HistoryBucket>& buckets);
    const QList<HistoryBucket>& buckets() const { return m_buckets; }

    /// The text of bar `index`: its day (or week) and the three counts, as
    /// the tool tip and assistive technology give it.
    QString barText(int index) const;
    /// Where bar `index` is drawn, its day label included, in this widget.
    QRectF barArea(int index) const;
    /// The bar under keyboard focus; none before the chart had focus.
    std::optional<int> focusedBar() const { return m_focusedBar; }
    /// The bar at `point` (this widget's coordinates), or none.
    std::optional<int> barAt(const QPointF& point) const;

    static const QColor& completedColor();
    static const QColor& skippedColor();
    static const QColor& awayColor();

    QSize sizeHint() const override { return { 640, 260 }; }
    QSize minimumSizeHint() const override { return { 240, 140 }; }

signals:
    /// The keyboard focus moved to bar `index`.
    void focusedBarChanged(int index);
    /// A frame with bars in it was painted.
    void paintedWithData();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRectF plotArea() const;
    /// The top of the scale: the largest bar rounded up to a whole step.
    int scaleTop() const;
    /// Where the number of scale line `line` (0 at the base, 4 at the top) is drawn.
    QRectF scaleLabelRect(int line) const;
    QString dayLabel(int index) const;
    void focusBar(int index);
    void showBarTip(int index, const QPoint& at);
    void updateAccessibleItems();

    QList<HistoryBucket> m_buckets;
    std::optional<int> m_focusedBar;
    std::optional<int> m_hoveredBar;
};
