#pragma once

#include "engine/FullscreenProbe.h"
#include "platform/wayland/ToplevelStates.h"

#include <memory>

/// Whether another program's window is full screen and active, as a wlroots
/// compositor (sway) tells every client's windows through
/// `zwlr_foreign_toplevel_manager_v1`, bound on Qt's own Wayland connection.
/// Windows with this program's application id never count. The answer
/// follows the events Qt has dispatched so far; main thread only.
class WlrFullscreenProbe final : public FullscreenProbe {
public:
    /// None when the application does not run on Wayland or the compositor
    /// does not offer the protocol (GNOME's Mutter; KWin offers its own
    /// window management protocol only to programs it lists).
    static std::unique_ptr<WlrFullscreenProbe> create();
    ~WlrFullscreenProbe() override;

    bool isOtherFullscreenActive() override;

private:
    class Manager;
    class Handle;

    WlrFullscreenProbe();

    ToplevelStates m_states;
    std::unique_ptr<Manager> m_manager;
};
