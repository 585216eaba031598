#pragma once

#include "ui/popover/PopoverTab.h"

#include <QAbstractButton>
#include <QList>
#include <QVariantAnimation>
#include <QWidget>

/// One segment of the tab switcher: the tab's label, medium and dark when
/// selected, regular and lighter otherwise. The pill behind it belongs to
/// the switcher. A checkable button, so assistive technology reads its label
/// and whether it is the selected tab.
class TabSegmentButton : public QAbstractButton {
    Q_OBJECT

public:
    TabSegmentButton(PopoverTab tab, QWidget* parent = nullptr);
    PopoverTab tab() const { return m_tab; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void checkStateSet() override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    PopoverTab m_tab;
    bool m_keyboardFocus = false; ///< the focus ring shows only for keyboard focus
};

/// The two-segment tab switcher: a faint well with one segment per tab and a
/// single white pill under the selected one, which slides to a newly
/// selected segment over 0.2 s (ease in and out).
class TabSwitcher : public QWidget {
    Q_OBJECT

public:
    static constexpr int height = 32;
    static constexpr int inset = 2; ///< between the well's edge and the segments
    static constexpr int slideMs = 200;

    explicit TabSwitcher(QWidget* parent = nullptr);

    PopoverTab selected() const { return m_selected; }
    /// Selects `tab`; the pill slides there when `animated` and the switcher
    /// is on screen, and jumps otherwise.
    void setSelected(PopoverTab tab, bool animated);

    TabSegmentButton* button(PopoverTab tab) const;
    /// Where the pill is drawn now, part way through a slide.
    QRectF pillRect() const { return m_pill; }
    /// Where the pill rests under `tab`.
    QRectF segmentRect(PopoverTab tab) const;
    const QVariantAnimation& slideAnimation() const { return m_slide; }

signals:
    /// The user clicked a segment.
    void tabClicked(PopoverTab tab);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PopoverTab m_selected = PopoverTab::Dashboard;
    /// setSelected() is checking a segment: that is no user's choice.
    bool m_selecting = false;
    QList<TabSegmentButton*> m_buttons;
    QRectF m_pill;
    QVariantAnimation m_slide;
};
