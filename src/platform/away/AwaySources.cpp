/*
 * Builds the away sources: one ScreenSaverAwaySource per entry of the locker table when the
 * session bus is connected, then one LogindAwaySource when the system bus is. A bus that is not
 * connected contributes nothing to the list.
 */
#include "platform/away/AwaySources.h"

#include "platform/away/LogindAwaySource.h"
#include "platform/away/ScreenSaverAwaySource.h"

namespace {

struct Locker {
    const char* service; ///< also the interface name
    QStringList paths;
};

/// KDE's locker (and others') serves the freedesktop name at two paths.
const Locker lockers[] = {
    { "org.freedesktop.ScreenSaver",
        { QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver") } },
    { "org.gnome.ScreenSaver", { QStringLiteral("/org/gnome/ScreenSaver") } },
    { "org.xfce.ScreenSaver", { QStringLiteral("/org/xfce/ScreenSaver") } },
    { "org.cinnamon.ScreenSaver", { QStringLiteral("/org/cinnamon/ScreenSaver") } },
    { "org.mate.ScreenSaver", { QStringLiteral("/org/mate/ScreenSaver") } },
};

} // namespace

QList<AwaySource*> AwaySources::create(
    const QDBusConnection& sessionBus, const QDBusConnection& systemBus, QObject* parent)
{
    QList<AwaySource*> sources;
    if (sessionBus.isConnected()) {
        for (const Locker& locker : lockers) {
            const QString name = QString::fromLatin1(locker.service);
            // The service string doubles as the interface name, and a source is made whether or
            // not its locker runs now.
            sources.append(new ScreenSaverAwaySource(sessionBus, name, locker.paths, name, parent));
        }
    }
    if (systemBus.isConnected())
        sources.append(new LogindAwaySource(systemBus, parent));
    // The parent owns every source; the list only points at them.
    return sources;
}
