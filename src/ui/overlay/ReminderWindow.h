#pragma once

#include "ui/overlay/Backdrop.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QScreen;

/// One break overlay window: frameless, transparent (see below), above ordinary windows,
/// out of the task bar, on every virtual desktop, exactly as large as its
/// screen, taking keyboard focus, and hosting one overlay view that fills it.
/// ReminderWindowManager creates one per screen.
class ReminderWindow : public QWidget {
    Q_OBJECT

public:
    /// `translucent`: the window blends with what lies under it. Where the
    /// desktop cannot blend windows (X11 without a compositing manager) the
    /// overlay is painted over a picture of the screen and comes out opaque:
    /// there the window is made opaque, which spares the X server a hidden
    /// copy of the window and blending it onto the screen at every frame, and
    /// spares each frame the clearing of its buffer.
    explicit ReminderWindow(bool translucent = true);
    ~ReminderWindow() override;

    /// Makes `view` the window's content, filling it; takes ownership. The
    /// previous view, if any, is removed as by clearView().
    void setView(QWidget* view);
    QWidget* view() const { return m_view; }
    /// Removes the content: the view is hidden at once and deleted once
    /// control is back in the event loop, so a view may ask for its own
    /// removal from inside one of its handlers.
    void clearView();

    /// The picture of the screen the overlay is painted over where the
    /// desktop cannot blend it (see MainReminderView::setBackdrop()); handed
    /// to the view, now and to any view set later. Null: none.
    void setBackdrop(const Backdrop& backdrop);
    Backdrop backdrop() const { return m_backdrop; }
    bool isTranslucent() const { return testAttribute(Qt::WA_TranslucentBackground); }

    /// Covers `screen` and shows the window with keyboard focus.
    ///
    /// X11: the window is put on the screen and given the screen's full
    /// geometry (not the available one: panels are covered too); before it is
    /// mapped it is marked skip-taskbar, skip-pager and sticky and placed on
    /// all desktops (_NET_WM_DESKTOP 0xFFFFFFFF); Qt adds the stay-on-top
    /// states. Activation may be refused by focus-stealing prevention, since
    /// the overlay opens without user input.
    ///
    /// Wayland: clients cannot place windows, so the window is made full
    /// screen on the screen's output instead, which is what compositors allow
    /// for covering one output; stay-on-top and all-desktops have no protocol
    /// in xdg-shell and are left to the compositor (a full-screen window is
    /// shown above the panels of its output).
    void present(QScreen* screen);

    /// Does ahead of a break what present() does before the window is
    /// shown: creates the native window and, on X11, puts it on `screen` with
    /// its hints and the screen's geometry, and has its backing store's
    /// memory made and touched. A fresh buffer of a whole screen costs its
    /// first frame a page fault per page (tens of milliseconds); made here,
    /// the first frame only paints. Not shown. Elsewhere only the native
    /// window is made.
    void prepare(QScreen* screen);
    /// Whether prepare() readied the window for `screen` as it is now.
    bool isPreparedFor(const QScreen* screen) const;

private:
    void placeOn(QScreen* screen);

    QPointer<QWidget> m_view;
    Backdrop m_backdrop;
    QPointer<QScreen> m_preparedScreen;
};
