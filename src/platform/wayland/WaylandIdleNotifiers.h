#pragma once

#include "platform/idle/IdleNotifier.h"

#include <memory>

/// Picks the compositor's idle-notice protocol once, at start-up.
class WaylandIdleNotifiers {
public:
    /// `ext_idle_notifier_v1` where the compositor offers it (KWin 5.27),
    /// otherwise `org_kde_kwin_idle` (sway 1.7, KWin); none when the
    /// application does not run on Wayland or the compositor offers neither
    /// (GNOME's Mutter, which answers on D-Bus instead).
    static std::unique_ptr<IdleNotifier> create();
};
