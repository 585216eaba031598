#pragma once

#include <QSize>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

/// The picture the desktop currently shows as its wallpaper, read from the
/// desktop's own settings: GNOME (GSettings), KDE Plasma (its applet config
/// file) and XFCE (xfconf over D-Bus). Answers a local file path or nothing;
/// never throws, never prints. Safe to call from any thread.
class DesktopWallpaper {
public:
    /// Where the lookup reads from. `system()` is the real session; tests
    /// build their own with fixture files and canned answers.
    struct Environment {
        /// Value of XDG_CURRENT_DESKTOP, e.g. "GNOME" or "ubuntu:GNOME".
        QString currentDesktop;
        /// Plasma's desktop applet config (plasma-org.kde.plasma.desktop-appletsrc).
        QString kdeConfigPath;
        /// The GNOME picture setting (a URI or path), or nothing.
        std::function<std::optional<QString>()> gnomePictureUri;
        /// XFCE's backdrop properties, keyed by property path, or nothing.
        std::function<std::optional<QVariantMap>()> xfceProperties;

        static Environment system();
    };

    DesktopWallpaper() = delete;

    /// The current desktop picture of the real session, as a file fit for a
    /// screen of `screenSize` pixels (an invalid size picks the largest).
    static std::optional<QString> currentPicture(QSize screenSize);
    /// The same, reading from `environment`. The running desktop is asked
    /// first, then the other two, so a session that XDG_CURRENT_DESKTOP does
    /// not name still finds its picture.
    static std::optional<QString> currentPicture(QSize screenSize, const Environment& environment);

    /// Turns what a desktop stores into an existing local file: a file URI or
    /// path; a GNOME background XML or a KDE wallpaper package folder (the
    /// variant closest to `screenSize`, see pictureFromKdePackage()). Nothing
    /// when it names no existing file.
    static std::optional<QString> resolvePicture(const QString& pathOrUri, QSize screenSize);

    /// The variant of a KDE wallpaper package (a folder holding
    /// contents/images/, one picture per screen size, named "<W>x<H>.<ext>"
    /// or measured from the file) fit for a screen of `screenSize` pixels:
    /// of those at least as large as the screen in both directions, the one
    /// of the screen's shape, then the smallest; else the largest. An invalid
    /// size picks the largest. Only formats this Qt decodes count; the dark
    /// variants (contents/images_dark/) do not. Nothing when there is none.
    static std::optional<QString> pictureFromKdePackage(const QString& folder, QSize screenSize);

    /// The image a GNOME background XML lists: its first static entry, and of
    /// its sized variants the one closest to `screenSize` (the same rule as a
    /// package's). Nothing when the file cannot be read or lists no image.
    static std::optional<QString> pictureFromGnomeXml(const QString& xmlPath, QSize screenSize);

    /// The `Image=` value of Plasma's desktop applet config: the containment
    /// on the first screen using the image wallpaper plugin, else the first
    /// containment with an image. Nothing when the file has none.
    static std::optional<QString> kdeImage(const QString& appletsrcPath);

    /// The image XFCE shows on the first workspace of the first monitor
    /// (`/backdrop/screen0/monitor<NAME>/workspace<N>/last-image`).
    static std::optional<QString> xfceImage(const QVariantMap& backdropProperties);

    /// GNOME's `picture-uri` (`picture-uri-dark` under the dark colour scheme),
    /// or nothing when the schema is not installed.
    static std::optional<QString> gnomePictureUri();

    /// Every xfconf property under `/backdrop` of the `xfce4-desktop` channel,
    /// or nothing when xfconf is not running on the session bus.
    static std::optional<QVariantMap> xfceBackdropProperties();
};
