#include "app/SingleInstance.h"
#include "app/StartUp.h"
#include "app/TerminationSignals.h"
#include "control/cli/CommandLine.h"
#include "platform/DesktopApplication.h"
#include "platform/FreedMemory.h"
#include "platform/GraphicalSession.h"
#include "platform/away/SystemBootClock.h"
#include "platform/idle/IdleTimeSources.h"
#include "platform/idle/NotifiedIdleTimeSource.h"
#include "platform/wayland/WaylandIdleNotifiers.h"
#include "platform/wayland/WaylandLayerShell.h"
#include "ui/i18n/Translations.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {

void explainMissingDesktop(const QString& reason)
{
    std::fprintf(stderr,
        "tarrio: %s\n"
        "Tarrio is a tray application and needs a desktop session (X11 or Wayland).\n"
        "To try it without one, run it on a virtual X server:\n"
        "    Xvfb :5 -screen 0 1920x1080x24 & DISPLAY=:5 build/bin/tarrio\n",
        qPrintable(reason));
}

/// The compositor's idle notices on Wayland where it offers them; otherwise
/// the X server's counter or a desktop service's, as IdleTimeSources picks.
std::unique_ptr<IdleTimeSource> desktopIdleTimeSource()
{
    if (!IdleTimeSources::isX11Session()) {
        if (auto notifier = WaylandIdleNotifiers::create())
            return std::make_unique<NotifiedIdleTimeSource>(SystemBootClock::instance(), std::move(notifier));
    }
    return IdleTimeSources::create();
}

} // namespace

int main(int argc, char* argv[])
{
    // `tarrio pause 30m`, `tarrio status` and the like talk to the running
    // copy over the session bus: no desktop needed, and never an instance.
    if (CommandLine::selectsClient(argc, argv))
        return CommandLine::run(argc, argv);

    // The break's pictures go back to the system as soon as they are freed.
    FreedMemory::shareOneArena();
    if (const QString reason = GraphicalSession::unreachableReason(); !reason.isEmpty()) {
        explainMissingDesktop(reason);
        return 1;
    }

    // No organisation, so that settings and data live in ~/.config/tarrio and
    // ~/.local/share/tarrio.
    QCoreApplication::setApplicationName(QStringLiteral("tarrio"));
    QCoreApplication::setOrganizationName(QString());
    // The desktop matches our windows to the installed menu entry by this id.
    QGuiApplication::setDesktopFileName(DesktopApplication::id());

    // Asked before the application connects to the display: a second launch
    // leaves at once, opening and changing nothing.
    SingleInstance instance;
    if (!instance.tryAcquire()) {
        return 0;
    }

    // On Wayland the break overlay gives its surfaces a role of its own
    // (layer surfaces); Qt must be told before it connects.
    WaylandLayerShell::enableRolelessWindows();

    // No main window: the tray item is the program's only permanent face, so
    // it has no task-bar entry, and closing a break screen or the popover
    // never ends it.
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The desktop's language, before any view makes its texts.
    Translations::install(app);

    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &app, &QCoreApplication::quit);

    StartUp startUp(desktopIdleTimeSource());
    QTimer::singleShot(0, &app, [&startUp] { startUp.finishLaunching(); });
    return QApplication::exec();
}
