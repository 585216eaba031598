#pragma once

#include "ui/accessibility/PaintedText.h"

#include <QList>

class QWidget;

/// Accessible objects for the texts a widget paints itself.
///
/// Qt's accessibility only knows widgets: a title, a card or a number drawn
/// in paintEvent() is invisible to a screen reader. A widget that paints texts
/// registers them here, usually once in its constructor and again whenever
/// the set of texts changes:
///
///     AccessiblePaintedTexts::set(this, {
///         { [this] { return m_title; }, [this] { return m_titleRect; }, QAccessible::Heading },
///         { [this] { return numberText(); }, [this] { return numberRect(); } },
///     });
///
/// Each entry then appears as an accessible child of the widget (before its
/// child widgets, in list order) with the entry's role, its text as the
/// accessible name and its rectangle mapped to the screen. The widget itself
/// keeps a plain widget interface (role Client), so this is meant for plain
/// QWidget subclasses that paint, not for buttons or other controls that have
/// interfaces of their own.
///
/// Texts are read when asked for. A text that changes without the list being
/// set again may be announced with textChanged(); one that changes every
/// second (a countdown) need not be.
class AccessiblePaintedTexts {
public:
    AccessiblePaintedTexts() = delete;

    /// Makes `texts` the painted texts of `owner`, replacing any earlier list
    /// (assistive technology is told of the objects that went and came). An
    /// empty list leaves the widget with its child widgets alone. The list
    /// goes with `owner`.
    static void set(QWidget* owner, QList<PaintedText> texts);
    /// Tells assistive technology that entry `index` of `owner`'s list now
    /// reads differently. Does nothing for an index out of range.
    static void textChanged(QWidget* owner, int index);
    /// Tells assistive technology that keyboard focus is now on entry
    /// `index` of `owner`'s list (one whose `focused` says so). Does nothing
    /// for an index out of range.
    static void focusMoved(QWidget* owner, int index);
    /// How many painted texts `owner` has registered.
    static int count(const QWidget* owner);
};
