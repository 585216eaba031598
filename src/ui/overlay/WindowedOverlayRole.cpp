/*
 * Shows an overlay window over one screen's full geometry on X11, setting window-manager hints
 * first, then geometry, then showing it; `lost` goes unused.
 */
#include "ui/overlay/WindowedOverlayRole.h"

#include "platform/x11/X11WindowHints.h"

#include <QScreen>
#include <QWidget>

void WindowedOverlayRole::present(QWidget* window, QScreen* screen, std::function<void()> lost)
{
    Q_UNUSED(lost);
    X11WindowHints::addStates(window->windowHandle(),
        { "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_STICKY" });
    X11WindowHints::setDesktop(window->windowHandle(), X11WindowHints::AllDesktops);
    window->setGeometry(screen->geometry());
    window->show();
}
