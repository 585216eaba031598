#pragma once

#include "ui/overlay/Backdrop.h"

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRegion>

#include <functional>
#include <memory>

class OverlaySurfaceRole;
class QScreen;
class QWidget;
class ReminderWindow;

/// Puts the break overlay on every screen at once and takes it away again.
/// For each screen there is one ReminderWindow hosting its own instance of
/// the overlay view; all instances show the same model (one countdown, one
/// skip), while each keeps its own view-local state such as its background.
///
/// Screens connected while the overlay is up are not followed. A window
/// whose place the window system withdraws (a Wayland output that went away)
/// is dismissed on its own. Main thread only.
class ReminderWindowManager : public QObject {
    Q_OBJECT

public:
    /// The process-wide instance, created on first use, owned by the
    /// application object.
    static ReminderWindowManager& shared();

    explicit ReminderWindowManager(QObject* parent = nullptr);
    /// Closes any overlay still up.
    ~ReminderWindowManager() override;

    /// Covers every screen with an overlay: prints the screen count, asks
    /// for the popover to close (closePopoverRequested, before anything is
    /// shown), removes any overlay still up, then for each screen in
    /// QGuiApplication::screens() order creates a window with the view
    /// `makeView` builds for it. The last screen's window ends up with the
    /// keyboard focus. With no screens nothing is shown.
    ///
    /// Where translucent windows cannot show the desktop (X11 without a
    /// compositing manager, asked on every call), each screen is grabbed
    /// (through shared memory with the X server where it can be, else with
    /// QScreen::grabWindow(0)) before any overlay appears and its window
    /// paints the overlay over that picture; an overlay being replaced hands its pictures on, since a new
    /// grab would show the old overlay. Only the part setBackdropArea() names
    /// is kept. The pictures go with the overlay. The windows are then
    /// opaque (ReminderWindow's `translucent`), translucent otherwise.
    void showReminder(const std::function<QWidget*()>& makeView);
    /// Removes every overlay window (content first, then the window). Does
    /// nothing when called again while it runs, e.g. from a view being torn
    /// down.
    void dismissAll();

    /// How the windows cover their screens, for the overlays shown from now
    /// on. Unset: OverlaySurfaceRoles::forPlatform(), chosen at the first
    /// overlay (start-up sets it earlier, as choosing may ask the display).
    void setSurfaceRole(std::shared_ptr<OverlaySurfaceRole> role);
    /// The role in use; chooses it when unset.
    OverlaySurfaceRole& surfaceRole();

    /// Replaces the check for a compositing manager (tests force either
    /// answer). Unset: X11WindowHints::translucencyAvailable().
    void setTranslucencyProbe(std::function<bool()> probe);

    /// Where the next overlay will be painted over pictures of the screens
    /// (see showReminder()), makes the picture of `screen` ready ahead of time
    /// (X11ScreenGrab::prepare()): the break then only has them filled. Held
    /// until the next showReminder() or releasePreparedGrabs(). With `area`
    /// (logical pixels from the screen's top-left), only the parts of the
    /// screen in it.
    void prepareGrab(QScreen* screen, const QRegion& area = QRegion());
    /// Lets go of what prepareGrab() made ready.
    void releasePreparedGrabs();

    /// Makes the next overlay's windows ahead of time, one per screen now
    /// connected, hidden (ReminderWindow::prepare()), translucent or not as
    /// showReminder() would make them now: the break then shows them rather
    /// than making its own. Held until the next showReminder(), which uses
    /// those still readied for a screen it covers and of the translucency it
    /// needs, or releasePreparedWindows().
    void prepareWindows();
    /// Destroys the windows prepareWindows() made and no break took.
    void releasePreparedWindows();
    int preparedWindowCount() const;

    /// Asked for each screen before it is grabbed (see showReminder()): the
    /// part of the screen (logical pixels from its top-left) the overlay will
    /// let through from its first frame. Only that part of the screen's
    /// picture is kept, and a screen with none is not grabbed. Unset: the
    /// whole screen.
    void setBackdropArea(std::function<QRegion(QScreen*)> area);

    /// Replaces the fast picture of a screen (tests make it fail). Unset:
    /// X11ScreenGrab::grab(). A null answer falls back to
    /// QScreen::grabWindow(0).
    void setScreenGrab(std::function<QPixmap(QScreen*)> grab);

    int windowCount() const;
    /// The windows now up, in screen order.
    QList<ReminderWindow*> windows() const;

signals:
    /// Sent by showReminder before any overlay appears; the popover's owner
    /// closes the popover on it.
    void closePopoverRequested();
    /// Every window dismissed so far has been destroyed, with its view and
    /// its backing store, and no overlay is up: what a break held on screen
    /// is gone. Comes once control is back in the event loop after
    /// dismissAll(), when the deferred deletions have run.
    void windowsReleased();

private:
    void destroyWindows();
    void dismiss(ReminderWindow* window);
    bool translucencyAvailable() const;
    /// What the overlay on `screen` is painted over: the parts in `area`.
    Backdrop backdropOf(QScreen* screen, const QRegion& area) const;
    QPixmap grabScreen(QScreen* screen) const;

    std::shared_ptr<OverlaySurfaceRole> m_surfaceRole;
    std::function<bool()> m_translucencyProbe;
    std::function<QPixmap(QScreen*)> m_screenGrab;
    std::function<QRegion(QScreen*)> m_backdropArea;

    /// A window prepareWindows() readied for `screen`, taken from the held
    /// ones; null when there is none.
    ReminderWindow* takePreparedWindow(QScreen* screen, bool translucent);

    QList<QPointer<ReminderWindow>> m_windows;
    QList<QPointer<ReminderWindow>> m_preparedWindows;
    int m_windowsGoing = 0; ///< dismissed windows not yet destroyed
    bool m_isDismissing = false;
};
