#pragma once

#include <Qt>

#include <functional>

class QScreen;
class QWidget;

/// How a break overlay window becomes the one surface that covers a screen.
/// Window systems differ: on X11 the window is placed over the screen's full
/// geometry and hinted to the window manager; on a Wayland compositor with a
/// layer shell it becomes a surface of the overlay layer bound to the output;
/// elsewhere on Wayland it is a full-screen toplevel. Chosen once at
/// start-up (OverlaySurfaceRoles::forPlatform()). Main thread only.
class OverlaySurfaceRole {
public:
    virtual ~OverlaySurfaceRole() = default;

    /// Flags the window needs besides the overlay's own; applied before its
    /// native window is made.
    virtual Qt::WindowFlags windowFlags() const { return {}; }

    /// Shows `window`, whose native window exists and already sits on
    /// `screen`, covering the screen from its first frame. `lost` is called
    /// later if the window system withdraws the window's place for good (its
    /// output went away); the window is then of no further use.
    virtual void present(QWidget* window, QScreen* screen, std::function<void()> lost) = 0;

    /// Called before `window` is hidden or destroyed: undoes what present()
    /// set up on its native surface.
    virtual void withdraw(QWidget* window) { Q_UNUSED(window); }
};
