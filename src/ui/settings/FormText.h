#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

/// The text styles of the settings form beyond the theme's named colours.
namespace FormText {

/// The desktop's secondary label colour: black at 50 %.
QColor secondary();
/// The standard red of error texts.
QColor red();
/// The caption text style: 10 points.
QFont caption();

/// A plain-text label in `font` and `color`.
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent);
/// A caption label that wraps within the width it gets.
QLabel* captionLabel(const QString& text, const QColor& color, QWidget* parent);
/// Recolours a label made by label().
void setColor(QLabel* label, const QColor& color);

} // namespace FormText
