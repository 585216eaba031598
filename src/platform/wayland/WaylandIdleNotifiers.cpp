/*
 * Tries the Wayland idle protocols in order of preference and returns the first one the compositor
 * offers, logging which one at debug level.
 */
#include "platform/wayland/WaylandIdleNotifiers.h"

#include "platform/wayland/ExtIdleNotifier.h"
#include "platform/wayland/KdeIdleNotifier.h"

#include <QLoggingCategory>

namespace {
// The same category as the D-Bus and X11 sources' choice.
Q_LOGGING_CATEGORY(lcIdle, "tarrio.idle", QtInfoMsg)
} // namespace

std::unique_ptr<IdleNotifier> WaylandIdleNotifiers::create()
{
    if (auto notifier = ExtIdleNotifier::create()) {
        qCDebug(lcIdle) << "idle notices from the compositor's ext_idle_notifier_v1";
        return notifier;
    }
    if (auto notifier = KdeIdleNotifier::create()) {
        qCDebug(lcIdle) << "idle notices from the compositor's org_kde_kwin_idle";
        return notifier;
    }
    // Neither protocol could be bound, which is also the case off Wayland.
    return nullptr;
}
