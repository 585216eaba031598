#pragma once

#include <QAccessible>
#include <QRectF>
#include <QString>

#include <functional>

/// One text that a widget paints itself, as assistive technology sees it.
///
/// Both functions are called each time assistive technology asks, never
/// before, so a text that changes often (a countdown) is current whenever it
/// is read without a change event per change. They must stay callable for as
/// long as the list they are in is registered (capturing the painting widget
/// is fine: they are never called once it is gone).
struct PaintedText {
    /// The text as painted.
    std::function<QString()> text;
    /// Where it is painted, in the painting widget's own coordinates.
    std::function<QRectF()> rect;
    /// What it is to assistive technology: StaticText for plain text, Heading
    /// for a title, Label for the text naming a value next to it.
    QAccessible::Role role = QAccessible::StaticText;
    /// Whether the text is the painting widget's keyboard focus (a bar of a
    /// chart that arrow keys move between); left empty, it never takes focus.
    std::function<bool()> focused = {};
};
