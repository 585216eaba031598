/*
 * Keeps a pending and a current copy of each window's properties. The setters write pending,
 * done() copies pending to current, and isOtherFullscreenActive() reads only current.
 */
#include "platform/wayland/ToplevelStates.h"

#include <algorithm>

ToplevelStates::ToplevelStates(QString ownAppId)
    : m_ownAppId(std::move(ownAppId))
{ }

ToplevelStates::Entry& ToplevelStates::entry(Id window)
{
    // operator[] inserts a default entry for an unseen id, so any event creates the window.
    return m_windows[window];
}

void ToplevelStates::setAppId(Id window, const QString& appId)
{
    entry(window).pending.appId = appId;
}

void ToplevelStates::setState(Id window, bool activated, bool fullscreen)
{
    Window& pending = entry(window).pending;
    pending.activated = activated;
    pending.fullscreen = fullscreen;
}

void ToplevelStates::done(Id window)
{
    Entry& e = entry(window);
    e.current = e.pending;
}

void ToplevelStates::closed(Id window)
{
    // An unknown id is ignored.
    m_windows.remove(window);
}

bool ToplevelStates::isOtherFullscreenActive() const
{
    return std::any_of(m_windows.cbegin(), m_windows.cend(), [this](const Entry& e) {
        return e.current.activated && e.current.fullscreen && e.current.appId != m_ownAppId;
    });
}
