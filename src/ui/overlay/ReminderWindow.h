#pragma once

#include "ui/overlay/Backdrop.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class OverlaySurfaceRole;
class QScreen;

/// One break overlay window: frameless, transparent (see below), above ordinary windows,
/// out of the task bar, on every virtual desktop, exactly as large as its
/// screen, taking keyboard focus, and hosting one overlay view that fills it.
/// ReminderWindowManager creates one per screen.
class ReminderWindow : public QWidget {
    Q_OBJECT

public:
    /// `role` decides how the window covers its screen (see present()); the
    /// window keeps it for as long as it lives. `translucent`: the window
    /// blends with what lies under it. Where the desktop cannot blend windows
    /// (X11 without a compositing manager) the overlay is painted over a
    /// picture of the screen and comes out opaque: there the window is made
    /// opaque, which spares the X server a hidden copy of the window and its
    /// blending onto the screen, and spares each frame the clearing of its
    /// buffer.
    explicit ReminderWindow(std::shared_ptr<OverlaySurfaceRole> role, bool translucent = true);
    /// Withdraws the window's surface role before the window goes.
    ~ReminderWindow() override;

    /// Hiding withdraws the surface role first: the window system's surface
    /// goes with the native window.
    void setVisible(bool visible) override;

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

    /// Covers `screen` and shows the window with keyboard focus, the way the
    /// window's OverlaySurfaceRole does it (X11: the screen's full geometry
    /// with window-manager hints; Wayland: a layer surface of the output,
    /// or a full-screen toplevel where the compositor has no layer shell).
    /// Activation may be refused by focus-stealing prevention, since the
    /// overlay opens without user input. `lost` is called if the window
    /// system later withdraws the window's place (its output went away).
    void present(QScreen* screen, std::function<void()> lost = {});

    /// Does ahead of a break what present() does before the role shows the
    /// window: creates the native window and puts it on `screen`. Its
    /// backing store's memory is also made at the screen's size and touched
    /// (X11: the shared-memory image; Wayland: the wl_shm buffer, which is
    /// neither attached nor committed here): a fresh buffer of a whole screen
    /// costs the first frame a page fault per page (tens of milliseconds);
    /// made here, the first frame only paints. Not shown.
    void prepare(QScreen* screen);
    /// Whether prepare() readied the window for `screen` as it is now.
    bool isPreparedFor(const QScreen* screen) const;

private:
    std::shared_ptr<OverlaySurfaceRole> m_role;
    QPointer<QWidget> m_view;
    Backdrop m_backdrop;
    QPointer<QScreen> m_preparedScreen;
};
