/*
 * Shows the overlay window full screen, ignoring the given screen and lost callback.
 */
#include "ui/overlay/FullScreenOverlayRole.h"

#include <QWidget>

void FullScreenOverlayRole::present(QWidget* window, QScreen* screen, std::function<void()> lost)
{
    Q_UNUSED(screen);
    Q_UNUSED(lost);
    window->showFullScreen();
}
