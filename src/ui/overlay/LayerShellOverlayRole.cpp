#include "ui/overlay/LayerShellOverlayRole.h"

#include "platform/wayland/WaylandLayerShell.h"

#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtDebug>

LayerShellOverlayRole::LayerShellOverlayRole(std::unique_ptr<WaylandLayerShell> shell)
    : m_shell(std::move(shell))
{ }

LayerShellOverlayRole::~LayerShellOverlayRole() = default;

Qt::WindowFlags LayerShellOverlayRole::windowFlags() const
{
    return Qt::BypassWindowManagerHint;
}

void LayerShellOverlayRole::present(QWidget* window, QScreen* screen, std::function<void()> lost)
{
    // Qt's first buffer gets the size the window has now: the output's, which
    // is what the compositor configures for a surface anchored to all edges.
    window->setGeometry(screen->geometry());
    window->show();
    // The surface exists and Qt draws into it on the next pass of the event
    // loop: the role is given and configured in between.
    if (!m_shell->attach(window->windowHandle(), screen, std::move(lost)))
        qWarning("tarrio: the compositor did not configure the overlay on %s", qPrintable(screen->name()));
}

void LayerShellOverlayRole::withdraw(QWidget* window)
{
    if (window->windowHandle())
        m_shell->detach(window->windowHandle());
}
