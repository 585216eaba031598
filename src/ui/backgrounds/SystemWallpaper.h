#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

/// The wallpapers the system ships, for the overlay background: listed for the
/// settings form, picked by name or at random, the desktop's own picture as
/// the default, and a memory-bounded cache of decoded pictures.
///
/// Wallpapers live in several folders on Linux: loose pictures in
/// /usr/share/backgrounds (and one level below it, e.g. gnome/), KDE packages
/// in /usr/share/wallpapers/<Name> and Debian's themes in
/// /usr/share/desktop-base/<theme>/wallpaper.
///
/// A package is a folder holding contents/images/, one picture per screen
/// size. It is one wallpaper, named by the folder names that tell it apart
/// (those matched by a wildcard below), e.g. "Next" or "emerald-theme"; the
/// size variant is chosen when the picture is decoded, for each screen (see
/// DesktopWallpaper::pictureFromKdePackage()), and the dark variants in
/// contents/images_dark/ are not used. A package reached through several
/// symbolic links is listed once, under the name met first. Packages for the
/// lock or login screen are left out: a folder reached or resolved as
/// "lockscreen" or "login" (Debian's desktop-base keeps them next to each
/// theme's wallpaper), or whose folder name or metadata id says "LockScreen"
/// or "LoginScreen" (its links in /usr/share/wallpapers, e.g. JoyLockScreen).
///
/// A loose picture is named by its file name preceded by the wildcard
/// folders, e.g. "gnome/adwaita-l.webp". It is a wallpaper of its own even
/// when its name holds a size ("sway/Sway_Wallpaper_Blue_1136x640.png"):
/// only the pictures inside a package are size variants. Files are listed
/// when their name ends in a lower-case extension of a format this Qt can
/// decode: ".jpg", ".jpeg", ".png", ".webp", ".svg". The match is exact, so
/// "D.PNG" is left out: wallpaper packages name their files in lower case,
/// and one strict rule keeps the list the same everywhere. A picture reached
/// twice through symbolic links is listed once.
///
/// Earlier versions listed every size variant of a package as a wallpaper
/// of its own ("<package>/<W>x<H>.<ext>"); such a stored name still resolves
/// to that file, for any package met while listing. Otherwise only listed
/// names resolve, so no name ("../x", "/etc/x") can reach outside these
/// folders.
///
/// Pictures are decoded at about the size they are asked for (the screen)
/// rather than at full resolution, and cached under their name (a package's
/// under its name and variant), the desktop picture under "default". Every
/// function may be called from any thread.
class SystemWallpaper {
public:
    /// A folder of wallpapers: `root`, and the folders below it to look at, as
    /// relative paths whose segments may hold wildcards ("" for the root
    /// itself, "*" for every folder in it). A folder found there that holds
    /// contents/images/ is a package; any other lends its pictures.
    struct Source {
        QString root;
        QStringList folders;
    };

    /// The cache's total cost limit in bytes (200 MiB).
    static constexpr qsizetype cacheLimit = 209715200;

    SystemWallpaper() = delete;

    /// The cache key of the default picture.
    static QString defaultKey();

    /// The wallpaper names, sorted by character (upper case before lower case).
    /// The folders are read once per process; an unreadable folder adds none.
    static QStringList availableNames();

    /// The name as the settings form shows it: a package's metadata name
    /// (KPlugin.Name in metadata.json, else Name in metadata.desktop), else
    /// the package's name; a picture's name without its extension.
    static QString wallpaperDisplayName(const QString& name);

    /// The listed wallpaper of that name, decoded to cover `targetSize` (an
    /// invalid size decodes it whole; of a package, its largest variant), or
    /// a null image when the name is not listed or does not decode. A failure
    /// is not remembered.
    static QImage image(const QString& name, QSize targetSize = QSize());

    /// A listed wallpaper chosen uniformly at random, or a null image.
    static QImage randomImage(QSize targetSize = QSize());

    /// The desktop's current picture, else the first candidate that decodes,
    /// else a null image (nothing remembered). Once cached it stays until the
    /// cache drops it: a later change of the desktop picture is not seen.
    static QImage defaultImage(QSize targetSize = QSize());

    /// The cost of a picture in the cache: width × height × 4, or 1 for a null image.
    static qsizetype memoryCost(const QImage& image);
    /// The summed cost of what the cache holds now.
    static qsizetype cacheTotalCost();
    /// Drops every cached picture.
    static void clearCache();

    /// The shared data folder the system's wallpapers are installed below.
    static QString systemDataRoot();
    /// The Linux wallpaper folders below `dataRoot`: backgrounds/ and one
    /// level below it, wallpapers/ and its packages, desktop-base/*/wallpaper.
    static QList<Source> systemSources(const QString& dataRoot = systemDataRoot());
    /// Files, GNOME background XMLs or KDE packages below `dataRoot` tried in
    /// order when the desktop picture cannot be had: Debian's theme, GNOME's,
    /// KDE's, XFCE's.
    static QStringList systemCandidates(const QString& dataRoot = systemDataRoot());

    /// Reads wallpapers from other folders (tests); forgets the list and the cache.
    static void setSources(const QList<Source>& sources);
    /// Replaces the default candidates; forgets the cache.
    static void setCandidates(const QStringList& candidates);
    /// Replaces how the desktop's current picture is found (a file path fit
    /// for the given size, or nothing); forgets the cache. Unset: the desktop's
    /// own settings.
    static void setDesktopPictureLookup(std::function<std::optional<QString>(QSize)> lookup);
};
