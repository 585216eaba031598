#pragma once

#include "engine/away/AwaySource.h"

#include <QDBusConnection>
#include <QList>

/// Every desktop service that can tell that the user is away, whichever of
/// them run here: the screen lockers' ActiveChanged on the session bus
/// (freedesktop, GNOME, Xfce, Cinnamon, MATE) and logind's lock hint and
/// sleep notices on the system bus. A locker that starts later is heard from
/// then on. With none of them nothing is ever said.
namespace AwaySources {

/// One source per service, children of `parent`.
QList<AwaySource*> create(
    const QDBusConnection& sessionBus, const QDBusConnection& systemBus, QObject* parent);

} // namespace AwaySources
