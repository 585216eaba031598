#pragma once

#include <QString>

/// How the desktop knows this program: its freedesktop application id and
/// the binary that runs.
class DesktopApplication {
public:
    /// The reverse-DNS application id, "io.github.tarrio.Tarrio". It names the
    /// installed desktop entry and icon, the AppStream metainfo and the login
    /// autostart entry, and is handed to QGuiApplication::setDesktopFileName()
    /// so that the desktop matches our windows to the menu entry. It is not
    /// the application name: that stays "tarrio" and decides the data folders.
    static QString id();

    /// The absolute path of the running binary with links resolved: the
    /// installed binary when Tarrio runs installed, the build tree's copy
    /// otherwise. Empty when it cannot be found out.
    static QString executable();
};
