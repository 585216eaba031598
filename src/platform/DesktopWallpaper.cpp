// GIO's headers use `signals` as a field name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include "platform/DesktopWallpaper.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// One candidate variant for closest(): its pixel size, taken from a file name, a GNOME size
// element or the image header, and the path to return if it wins.
struct SizedPicture {
    QSize size;
    QString path;
};

/// The variant closest to the screen, never smaller where one is large
/// enough: of the variants that cover the screen in both directions, the one
/// that loses the least to cropping when scaled to fill it (in whole percent,
/// so a variant of the screen's shape wins), then the smallest; when none
/// covers it, the largest. Without a screen size the largest picture.
std::optional<QString> closest(const std::vector<SizedPicture>& pictures, QSize screenSize)
{
    // Computed in qint64 so width times height of a very large picture cannot overflow int.
    auto area = [](QSize s) { return qint64(s.width()) * s.height(); };
    // With an invalid or empty screen size, covers() is false for every picture, so every
    // comparison falls to the largest-area branch.
    const bool sized = screenSize.isValid() && !screenSize.isEmpty();
    auto covers = [sized, screenSize](QSize s) {
        return sized && s.width() >= screenSize.width() && s.height() >= screenSize.height();
    };
    // Percent of the scaled variant cut off to fill the screen.
    auto cropped = [screenSize](QSize s) {
        // Example, screen 1920x1080: a 2560x1440 variant scales by 0.75 to exactly 1920x1080, crop
        // 0; a 2560x1600 variant scales by 0.75 to 1920x1200, keeps 0.9 of it, crop 10, so
        // 2560x1440 wins.
        const double scale
            = std::max(double(screenSize.width()) / s.width(), double(screenSize.height()) / s.height());
        const double kept
            = double(screenSize.width()) * screenSize.height() / (s.width() * scale * s.height() * scale);
        return int(std::lround((1.0 - kept) * 100.0));
    };
    const SizedPicture* best = nullptr;
    for (const SizedPicture& picture : pictures) {
        // Empty sizes are skipped, which also keeps cropped() from dividing by zero; the first
        // non-empty picture becomes the starting best.
        if (picture.size.isEmpty())
            continue;
        if (!best) {
            best = &picture;
            continue;
        }
        const bool covering = covers(picture.size);
        const bool bestCovering = covers(best->size);
        // A covering picture beats one that does not cover, whatever their sizes.
        if (covering != bestCovering) {
            if (covering)
                best = &picture;
            continue;
        }
        // Neither covers: the larger area wins, and on equal area the earlier picture stays.
        if (!covering) {
            if (area(picture.size) > area(best->size))
                best = &picture;
            continue;
        }
        // Both cover: the lower crop wins, then the smaller area; a full tie keeps the earlier
        // picture.
        const int crop = cropped(picture.size);
        const int bestCrop = cropped(best->size);
        if (crop < bestCrop || (crop == bestCrop && area(picture.size) < area(best->size)))
            best = &picture;
    }
    // Nullopt when the list is empty or every size was empty.
    if (!best)
        return std::nullopt;
    return best->path;
}

// A relative path is rejected even when it names an existing file, as is a folder.
std::optional<QString> existingFile(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isAbsolute() || !info.isFile())
        return std::nullopt;
    return path;
}

// The desktop families whose stored wallpaper setting can be read; Unity and Budgie go through the
// GNOME branch.
enum class Desktop { Gnome, Kde, Xfce };

/// The running desktop first, as XDG_CURRENT_DESKTOP names it (a colon
/// separated list, e.g. "ubuntu:GNOME"), then the others in a fixed order.
std::vector<Desktop> lookupOrder(const QString& currentDesktop)
{
    static const QHash<QString, Desktop> known = {
        { QStringLiteral("gnome"), Desktop::Gnome },
        { QStringLiteral("unity"), Desktop::Gnome },
        { QStringLiteral("budgie"), Desktop::Gnome },
        { QStringLiteral("kde"), Desktop::Kde },
        { QStringLiteral("xfce"), Desktop::Xfce },
    };
    std::vector<Desktop> order;
    // Example: "ubuntu:GNOME" lowercases and splits into "ubuntu" (unknown, skipped) and "gnome",
    // giving Gnome, Kde, Xfce; "KDE" gives Kde, Gnome, Xfce; an unset variable gives the fixed
    // order. A repeated name such as "GNOME:unity" adds Gnome once.
    const QStringList names = currentDesktop.toLower().split(u':', Qt::SkipEmptyParts);
    for (const QString& name : names) {
        const auto it = known.constFind(name.trimmed());
        if (it != known.constEnd() && std::find(order.begin(), order.end(), *it) == order.end())
            order.push_back(*it);
    }
    // Appends the rest, so each desktop is tried exactly once whatever the variable says.
    for (Desktop desktop : { Desktop::Gnome, Desktop::Kde, Desktop::Xfce }) {
        if (std::find(order.begin(), order.end(), desktop) == order.end())
            order.push_back(desktop);
    }
    return order;
}

/// A string key of an installed GSettings schema. The schema is looked up
/// first: g_settings_new() on a schema that is not installed aborts the process.
std::optional<QString> gsettingsString(const char* schemaId, const char* key)
{
    // No default source (no schemas installed at all) means nothing to read.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return std::nullopt;
    // TRUE searches the parent sources too, so system-wide schemas are found.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId, TRUE);
    if (!schema)
        return std::nullopt;
    // Stays nullopt when the key is missing or not string-typed, which callers tell apart from an
    // empty string.
    std::optional<QString> result;
    if (g_settings_schema_has_key(schema, key)) {
        GSettingsSchemaKey* schemaKey = g_settings_schema_get_key(schema, key);
        // Enumerations (color-scheme) are strings too; anything else is not ours.
        const bool isString
            = g_variant_type_equal(g_settings_schema_key_get_value_type(schemaKey), G_VARIANT_TYPE_STRING);
        g_settings_schema_key_unref(schemaKey);
        if (isString) {
            // Built from the schema already looked up, so the abort on a missing schema cannot
            // happen here; the settings object is released before the schema.
            GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
            gchar* value = g_settings_get_string(settings, key);
            result = QString::fromUtf8(value);
            g_free(value);
            g_object_unref(settings);
        }
    }
    g_settings_schema_unref(schema);
    return result;
}

/// Blocking D-Bus calls are bounded: a hung session bus must not hold the
/// overlay's background for long.
constexpr int kDBusTimeoutMs = 500;

} // namespace

// Binds each lookup to the real session: the environment variable, the Plasma applets file in the
// user's config folder and the two live GSettings and xfconf queries.
DesktopWallpaper::Environment DesktopWallpaper::Environment::system()
{
    Environment environment;
    environment.currentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    environment.kdeConfigPath = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/plasma-org.kde.plasma.desktop-appletsrc");
    environment.gnomePictureUri = &DesktopWallpaper::gnomePictureUri;
    environment.xfceProperties = &DesktopWallpaper::xfceBackdropProperties;
    return environment;
}

std::optional<QString> DesktopWallpaper::currentPicture(QSize screenSize)
{
    return currentPicture(screenSize, Environment::system());
}

// A stored value that does not resolve to a picture (a removed file, a remote URI) falls through
// to the next desktop; nullopt only when none of the three yields one.
std::optional<QString> DesktopWallpaper::currentPicture(QSize screenSize, const Environment& environment)
{
    for (Desktop desktop : lookupOrder(environment.currentDesktop)) {
        std::optional<QString> stored;
        switch (desktop) {
        case Desktop::Gnome:
            // A null query function or an empty KDE path simply skips that desktop.
            if (environment.gnomePictureUri)
                stored = environment.gnomePictureUri();
            break;
        case Desktop::Kde:
            if (!environment.kdeConfigPath.isEmpty())
                stored = kdeImage(environment.kdeConfigPath);
            break;
        case Desktop::Xfce:
            if (environment.xfceProperties) {
                if (const auto properties = environment.xfceProperties())
                    stored = xfceImage(*properties);
            }
            break;
        }
        if (!stored)
            continue;
        if (auto picture = resolvePicture(*stored, screenSize))
            return picture;
    }
    return std::nullopt;
}

std::optional<QString> DesktopWallpaper::resolvePicture(const QString& pathOrUri, QSize screenSize)
{
    // A file: URI becomes a local path, with percent escapes decoded by QUrl; any other scheme is
    // refused; a bare path passes through unchanged.
    QString path = pathOrUri.trimmed();
    if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        path = QUrl(path).toLocalFile();
    } else if (path.contains(QLatin1String("://"))) {
        return std::nullopt; // only local pictures can be shown
    }
    // Relative paths and URIs without a local file end here.
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return std::nullopt;
    const QFileInfo info(path);
    // The folder test comes before the suffix test, so a folder named "x.xml" is read as a KDE
    // package.
    if (info.isDir())
        return pictureFromKdePackage(path, screenSize);
    if (info.suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0)
        return pictureFromGnomeXml(path, screenSize);
    return existingFile(path);
}

std::optional<QString> DesktopWallpaper::pictureFromKdePackage(const QString& folder, QSize screenSize)
{
    // Not shared between calls: the lookup may run on several threads at once.
    const QRegularExpression sizedName(QStringLiteral("^(\\d+)x(\\d+)\\.[^.]+$"));
    // Formats are lowercase names, matched against the lowercased file suffix so "PNG" counts.
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    // Only contents/images: the dark variants in contents/images_dark are
    // for a dark colour scheme, not further sizes.
    const QDir images(folder + QStringLiteral("/contents/images"));
    std::vector<SizedPicture> pictures;
    // Sorted by name, so when closest() ties it keeps the earlier name.
    const QStringList names = images.entryList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& name : names) {
        // Non-image files such as metadata are skipped before any header is read.
        if (!readable.contains(QFileInfo(name).suffix().toLower().toLatin1()))
            continue;
        const QString path = images.filePath(name);
        // "1920x1080.png" gives 1920x1080 without opening the file; "wallpaper.png" does not match
        // and is measured from its header.
        const QRegularExpressionMatch match = sizedName.match(name);
        // Packages name their variants by size; a file named otherwise is
        // measured from its header.
        const QSize size = match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt())
                                            : QImageReader(path).size();
        // An unreadable header (invalid size) or a "0x0" name drops the file.
        if (size.isValid() && !size.isEmpty())
            pictures.push_back({ size, path });
    }
    return closest(pictures, screenSize);
}

std::optional<QString> DesktopWallpaper::pictureFromGnomeXml(const QString& xmlPath, QSize screenSize)
{
    QFile file(xmlPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Relative paths in the XML resolve against its own folder and are cleaned; empty text stays
    // empty so existingFile() rejects it.
    const QDir base = QFileInfo(xmlPath).absoluteDir();
    auto absolute = [&base](const QString& text) {
        const QString trimmed = text.trimmed();
        return trimmed.isEmpty() ? trimmed : QDir::cleanPath(base.absoluteFilePath(trimmed));
    };

    // A slideshow lists several <static> entries with <transition>s between
    // them; the first static picture stands for the whole show. Its <file>
    // holds either a path or one <size width=.. height=..> per variant.
    QXmlStreamReader xml(&file);
    // sized gathers the size variants, plain the character text inside the first file element.
    std::vector<SizedPicture> sized;
    QString plain;
    bool inStatic = false;
    bool inFile = false;
    // Flags track being inside the first static and its file, so size elements and text elsewhere
    // in the show are ignored.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("static")) {
                inStatic = true;
            } else if (inStatic && xml.name() == QLatin1String("file")) {
                inFile = true;
            } else if (inFile && xml.name() == QLatin1String("size")) {
                const QXmlStreamAttributes attributes = xml.attributes();
                const QSize size(attributes.value(QLatin1String("width")).toInt(),
                    attributes.value(QLatin1String("height")).toInt());
                // readElementText() consumes through the closing size tag, so a variant's text
                // never reaches plain; variants whose file does not exist are dropped.
                const QString path = absolute(xml.readElementText());
                if (!path.isEmpty() && QFileInfo(path).isFile())
                    sized.push_back({ size, path });
            }
        } else if (xml.isCharacters() && inFile) {
            plain += xml.text();
        } else if (xml.isEndElement()
            && (xml.name() == QLatin1String("file") || xml.name() == QLatin1String("static"))) {
            // The first closing file or static after entering one ends the scan, so only the first
            // static picture is ever read.
            if (inFile || inStatic)
                break;
        }
    }
    // Size variants take precedence over any loose text gathered, which may be just whitespace
    // between them.
    if (!sized.empty())
        return closest(sized, screenSize);
    return existingFile(absolute(plain));
}

std::optional<QString> DesktopWallpaper::kdeImage(const QString& appletsrcPath)
{
    QFile file(appletsrcPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;

    // QSettings would fold "[Containments][1][Wallpaper][org.kde.image][General]"
    // into one group name it cannot tell apart from the others, so the file is
    // read line by line: each containment gathers its screen, its wallpaper
    // plugin and the image its image plugin shows.
    struct Containment {
        // Filled in from whichever groups of this id appear; lastScreen stays -1 and plugin empty
        // when the file does not say.
        int id = 0;
        int lastScreen = -1;
        QString plugin;
        QString image;
    };
    // "[Containments][1][Wallpaper][org.kde.image][General]" gives id 1 and that rest;
    // "[Containments][1]" gives id 1 and an empty rest; any other group sets id -1 so its keys are
    // ignored.
    const QRegularExpression header(QStringLiteral("^\\[Containments\\]\\[(\\d+)\\](.*)$"));
    std::vector<Containment> containments;
    // Find-or-create by id, so all groups of one containment land in one entry.
    auto containment = [&containments](int id) -> Containment& {
        for (Containment& c : containments) {
            if (c.id == id)
                return c;
        }
        containments.push_back({ id, -1, {}, {} });
        return containments.back();
    };

    int currentId = -1;
    QString currentRest;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            const QRegularExpressionMatch match = header.match(line);
            currentId = match.hasMatch() ? match.captured(1).toInt() : -1;
            currentRest = match.hasMatch() ? match.captured(2) : QString();
            continue;
        }
        if (currentId < 0)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // Lines without "=" or with an empty key are skipped.
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // lastScreen and wallpaperplugin are read only from the containment's own top group, Image
        // only from the image plugin's General group.
        if (currentRest.isEmpty()) {
            if (key == QLatin1String("lastScreen"))
                containment(currentId).lastScreen = value.toInt();
            else if (key == QLatin1String("wallpaperplugin"))
                containment(currentId).plugin = value;
        } else if (currentRest == QLatin1String("[Wallpaper][org.kde.image][General]")
            && key == QLatin1String("Image") && !value.isEmpty()) {
            containment(currentId).image = value;
        }
    }

    const Containment* best = nullptr;
    // Image plugin on screen 0 ranks 0, image plugin elsewhere 1, another plugin on screen 0 ranks
    // 2, another elsewhere 3; an unset plugin counts as the image plugin.
    auto rank = [](const Containment& c) {
        const bool imagePlugin = c.plugin.isEmpty() || c.plugin == QLatin1String("org.kde.image");
        return (imagePlugin ? 0 : 2) + (c.lastScreen == 0 ? 0 : 1);
    };
    for (const Containment& c : containments) {
        // Only containments with an Image value can win; ties in rank go to the lowest id.
        if (c.image.isEmpty())
            continue;
        if (!best || rank(c) < rank(*best) || (rank(c) == rank(*best) && c.id < best->id))
            best = &c;
    }
    if (!best)
        return std::nullopt;
    // Returned as stored, possibly a file: URI or a package folder; resolvePicture() interprets
    // it.
    return best->image;
}

std::optional<QString> DesktopWallpaper::xfceImage(const QVariantMap& backdropProperties)
{
    // "/backdrop/screen0/monitorHDMI-1/workspace0/last-image" gives screen 0, monitor "HDMI-1",
    // workspace 0.
    const QRegularExpression key(
        QStringLiteral("^/backdrop/screen(\\d+)/monitor([^/]+)/workspace(\\d+)/last-image$"));
    struct Candidate {
        int screen;
        int workspace;
        QString monitor;
        QString image;
    };
    std::vector<Candidate> candidates;
    for (auto it = backdropProperties.constBegin(); it != backdropProperties.constEnd(); ++it) {
        const QRegularExpressionMatch match = key.match(it.key());
        const QString image = it.value().toString();
        if (match.hasMatch() && !image.isEmpty())
            candidates.push_back(
                { match.captured(1).toInt(), match.captured(3).toInt(), match.captured(2), image });
    }
    if (candidates.empty())
        return std::nullopt;
    // Lowest screen, then workspace, then monitor name compared as a string; properties with other
    // names or an empty image never become candidates.
    const auto best
        = std::min_element(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
              return std::tie(a.screen, a.workspace, a.monitor) < std::tie(b.screen, b.workspace, b.monitor);
          });
    return best->image;
}

std::optional<QString> DesktopWallpaper::gnomePictureUri()
{
    // With a dark colour scheme the dark picture is used when set; otherwise, and in light mode,
    // the plain picture-uri.
    const auto scheme = gsettingsString("org.gnome.desktop.interface", "color-scheme");
    if (scheme == QLatin1String("prefer-dark")) {
        if (auto dark = gsettingsString("org.gnome.desktop.background", "picture-uri-dark");
            dark && !dark->isEmpty())
            return dark;
    }
    auto uri = gsettingsString("org.gnome.desktop.background", "picture-uri");
    // An empty picture-uri counts as nothing stored, so the next desktop is tried.
    if (uri && uri->isEmpty())
        return std::nullopt;
    return uri;
}

std::optional<QVariantMap> DesktopWallpaper::xfceBackdropProperties()
{
    // Without a session bus there is no xfconf to ask.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;

    // xfconf is D-Bus activatable: ask whether it already runs instead of
    // starting it on desktops that are not XFCE.
    QDBusMessage hasOwner = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("NameHasOwner"));
    hasOwner << QStringLiteral("org.xfce.Xfconf");
    // An error, a timeout, a reply without arguments or false all mean xfconf is not running.
    const QDBusMessage owned = bus.call(hasOwner, QDBus::Block, kDBusTimeoutMs);
    if (owned.type() != QDBusMessage::ReplyMessage || owned.arguments().isEmpty()
        || !owned.arguments().constFirst().toBool())
        return std::nullopt;

    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.xfce.Xfconf"),
        QStringLiteral("/org/xfce/Xfconf"), QStringLiteral("org.xfce.Xfconf"),
        QStringLiteral("GetAllProperties"));
    // Channel xfce4-desktop and every property under /backdrop, keyed by full property path.
    call << QStringLiteral("xfce4-desktop") << QStringLiteral("/backdrop");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kDBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant first = reply.arguments().constFirst();
    // The a{sv} reply may arrive still marshalled as a QDBusArgument, which needs qdbus_cast;
    // otherwise it converts directly to a map.
    if (first.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(first.value<QDBusArgument>());
    return first.toMap();
}
