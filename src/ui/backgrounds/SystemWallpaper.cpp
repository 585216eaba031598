#include "ui/backgrounds/SystemWallpaper.h"

#include "platform/DesktopWallpaper.h"
#include "ui/backgrounds/PictureDecoder.h"

#include <QCache>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <memory>

namespace {

using Lookup = std::function<std::optional<QString>(QSize)>;

/// What the cache knows of a picture besides its pixels: whether a larger
/// decode could give more.
struct Origin {
    QSize sourceSize;
    bool scalable = false;
};

/// A listed wallpaper: a picture file, or a package folder whose variant is
/// chosen per screen.
struct Entry {
    QString path;
    bool package = false;
    QString title; ///< what the settings form shows
};

struct Listing {
    QMap<QString, Entry> listed; ///< by wallpaper name, in name order
    /// Every package met, by the name it was met under, duplicates and lock
    /// screens included: stored names of single variants refer to them.
    QHash<QString, QString> packages;
};

struct State {
    // The name list: filled at most once per set of sources, under its own
    // lock so two first callers (the settings form and an overlay) wait for
    // one listing.
    QMutex listMutex;
    QList<SystemWallpaper::Source> sources = SystemWallpaper::systemSources();
    std::optional<Listing> cachedNames;

    // The picture cache and what goes with it.
    QMutex cacheMutex;
    QCache<QString, QImage> cache { SystemWallpaper::cacheLimit };
    QHash<QString, Origin> origins;
    /// One lock per key while it decodes, so two screens asking for the same
    /// picture at once decode it once.
    QHash<QString, std::shared_ptr<QMutex>> decoding;
    QStringList candidates = SystemWallpaper::systemCandidates();
    Lookup lookup;
};

State& state()
{
    static State s;
    return s;
}

bool hasWildcard(const QString& segment)
{
    return segment.contains(u'*') || segment.contains(u'?') || segment.contains(u'[');
}

/// Extensions listed, lower case only, limited to the formats this Qt build
/// can actually decode (WebP and SVG come from plugins that may be missing).
const QStringList& acceptedSuffixes()
{
    static const QStringList suffixes = [] {
        const QList<QByteArray> readable = QImageReader::supportedImageFormats();
        const QList<std::pair<QString, QByteArray>> wanted = {
            { QStringLiteral(".jpg"), "jpg" },
            { QStringLiteral(".jpeg"), "jpeg" },
            { QStringLiteral(".png"), "png" },
            { QStringLiteral(".webp"), "webp" },
            { QStringLiteral(".svg"), "svg" },
        };
        QStringList list;
        for (const auto& [suffix, format] : wanted) {
            if (readable.contains(format))
                list << suffix;
        }
        return list;
    }();
    return suffixes;
}

bool isWallpaperFile(const QString& fileName)
{
    for (const QString& suffix : acceptedSuffixes()) {
        if (fileName.size() > suffix.size() && fileName.endsWith(suffix, Qt::CaseSensitive))
            return true;
    }
    return false;
}

QString withoutExtension(const QString& name)
{
    const qsizetype slash = name.lastIndexOf(u'/');
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot starts a hidden name, not an extension.
    if (dot <= slash + 1)
        return name;
    return name.left(dot);
}

/// What a package says of itself: its name and id from metadata.json
/// (KPlugin.Name, KPlugin.Id), else from the older metadata.desktop.
struct Metadata {
    QString name;
    QString id;
};

Metadata readMetadata(const QString& folder)
{
    Metadata metadata;
    QFile json(folder + QStringLiteral("/metadata.json"));
    if (json.open(QIODevice::ReadOnly)) {
        const QJsonObject plugin = QJsonDocument::fromJson(json.read(64 * 1024))
                                       .object()
                                       .value(QLatin1String("KPlugin"))
                                       .toObject();
        metadata.name = plugin.value(QLatin1String("Name")).toString().trimmed();
        metadata.id = plugin.value(QLatin1String("Id")).toString().trimmed();
        return metadata;
    }
    QFile desktop(folder + QStringLiteral("/metadata.desktop"));
    if (desktop.open(QIODevice::ReadOnly | QIODevice::Text)) {
        bool inEntry = false;
        for (const QByteArray& raw : desktop.read(64 * 1024).split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(u'[')) {
                inEntry = line == QLatin1String("[Desktop Entry]");
                continue;
            }
            if (!inEntry)
                continue;
            if (line.startsWith(QLatin1String("Name=")))
                metadata.name = line.mid(5).trimmed();
            else if (line.startsWith(QLatin1String("X-KDE-PluginInfo-Name=")))
                metadata.id = line.mid(22).trimmed();
        }
    }
    return metadata;
}

/// Whether a package is meant for the lock or the login screen rather than
/// the desktop, judged by the folder it was reached as, the folder it really
/// is and its metadata id.
bool meantForLockOrLogin(const QString& reached, const QString& canonical, const QString& id)
{
    for (const QString& word : { QFileInfo(reached).fileName(), QFileInfo(canonical).fileName(), id }) {
        QString folded = word.toLower();
        folded.remove(u'-').remove(u'_').remove(u' ');
        if (folded == QLatin1String("login") || folded.contains(QLatin1String("lockscreen"))
            || folded.contains(QLatin1String("loginscreen")))
            return true;
    }
    return false;
}

bool hasVariant(const QString& folder)
{
    const QStringList names
        = QDir(folder + QStringLiteral("/contents/images")).entryList(QDir::Files | QDir::Readable);
    return std::any_of(names.begin(), names.end(), isWallpaperFile);
}

void addPackage(const QString& folder, const QString& name, Listing& listing, QSet<QString>& seen)
{
    if (!listing.packages.contains(name))
        listing.packages.insert(name, folder);
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (listing.listed.contains(name) || seen.contains(canonical))
        return;
    const Metadata metadata = readMetadata(folder);
    if (meantForLockOrLogin(folder, canonical, metadata.id) || !hasVariant(folder))
        return;
    seen.insert(canonical);
    listing.listed.insert(name, Entry { folder, true, metadata.name.isEmpty() ? name : metadata.name });
}

void addPictures(const QDir& dir, const QString& prefix, Listing& listing, QSet<QString>& seen)
{
    const QStringList names = dir.entryList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& fileName : names) {
        if (!isWallpaperFile(fileName))
            continue;
        const QString path = dir.filePath(fileName);
        const QString name = prefix + fileName;
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (listing.listed.contains(name) || seen.contains(canonical))
            continue;
        seen.insert(canonical);
        listing.listed.insert(name, Entry { path, false, withoutExtension(name) });
    }
}

/// Walks `segments` below `folder`. A folder reached at the end is a package
/// when it holds contents/images/, named by the folders the wildcards
/// matched; otherwise its pictures are listed, named by those folders plus
/// their file names.
void collect(const QString& folder, const QStringList& segments, qsizetype index, const QString& prefix,
    Listing& listing, QSet<QString>& seen)
{
    const QDir dir(folder);
    if (index == segments.size()) {
        if (QFileInfo(dir.filePath(QStringLiteral("contents/images"))).isDir()) {
            const QString name = prefix.isEmpty() ? dir.dirName() : prefix.chopped(1);
            addPackage(folder, name, listing, seen);
        } else {
            addPictures(dir, prefix, listing, seen);
        }
        return;
    }
    const QString& segment = segments.at(index);
    if (!hasWildcard(segment)) {
        if (dir.exists(segment))
            collect(dir.filePath(segment), segments, index + 1, prefix, listing, seen);
        return;
    }
    const QStringList subfolders = dir.entryList({ segment }, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& sub : subfolders)
        collect(dir.filePath(sub), segments, index + 1, prefix + sub + u'/', listing, seen);
}

Listing listFiles(const QList<SystemWallpaper::Source>& sources)
{
    Listing listing;
    QSet<QString> seen;
    for (const SystemWallpaper::Source& source : sources) {
        for (const QString& pattern : source.folders)
            collect(source.root, pattern.split(u'/', Qt::SkipEmptyParts), 0, QString(), listing, seen);
    }
    return listing;
}

/// Runs `use` on the listing, listing the folders first if that has not
/// happened yet. The lock is held throughout: setSources() may replace it.
template <typename Use> auto withFiles(Use&& use)
{
    State& s = state();
    QMutexLocker lock(&s.listMutex);
    if (!s.cachedNames)
        s.cachedNames = listFiles(s.sources);
    return use(*s.cachedNames);
}

/// The file a name refers to for a screen of `target` pixels, and the key it
/// is cached under: a listed picture, a listed package's variant for that
/// screen, or the one variant an old stored name ("<package>/<file>") names.
struct Resolved {
    QString path;
    QString key;
};

std::optional<Resolved> resolve(const QString& name, QSize target)
{
    struct Found {
        QString path;
        bool package = false;
    };
    const std::optional<Found> found = withFiles([&name](const Listing& listing) -> std::optional<Found> {
        const auto it = listing.listed.constFind(name);
        if (it != listing.listed.constEnd())
            return Found { it->path, it->package };
        const qsizetype slash = name.lastIndexOf(u'/');
        if (slash <= 0)
            return std::nullopt;
        const auto package = listing.packages.constFind(name.left(slash));
        const QString fileName = name.mid(slash + 1);
        // A plain file name of a picture: nothing that could leave the folder.
        if (package == listing.packages.constEnd() || !isWallpaperFile(fileName) || fileName.startsWith(u'.'))
            return std::nullopt;
        const QString path = *package + QStringLiteral("/contents/images/") + fileName;
        if (!QFileInfo(path).isFile())
            return std::nullopt;
        return Found { path, false };
    });
    if (!found)
        return std::nullopt;
    if (!found->package)
        return Resolved { found->path, name };
    const std::optional<QString> variant = DesktopWallpaper::pictureFromKdePackage(found->path, target);
    if (!variant)
        return std::nullopt;
    return Resolved { *variant, name + u'/' + QFileInfo(*variant).fileName() };
}

/// The cached picture for `key` when it serves `target`, else `decode(target)`
/// stored under `key`. Decoding runs outside the cache lock.
QImage cached(const QString& key, QSize target, const std::function<PictureDecoder::Result(QSize)>& decode)
{
    State& s = state();
    auto lookupHit = [&]() -> std::optional<QImage> {
        const QImage* hit = s.cache.object(key);
        if (!hit)
            return std::nullopt;
        const Origin origin = s.origins.value(key);
        PictureDecoder::Result known { *hit, origin.sourceSize, origin.scalable };
        if (!known.serves(target))
            return std::nullopt;
        return *hit;
    };

    std::shared_ptr<QMutex> keyLock;
    {
        QMutexLocker lock(&s.cacheMutex);
        if (auto hit = lookupHit())
            return *hit;
        std::shared_ptr<QMutex>& slot = s.decoding[key];
        if (!slot)
            slot = std::make_shared<QMutex>();
        keyLock = slot;
    }

    QMutexLocker decodingLock(keyLock.get());
    {
        QMutexLocker lock(&s.cacheMutex);
        if (auto hit = lookupHit())
            return *hit;
    }
    const PictureDecoder::Result result = decode(target);
    if (result.image.isNull())
        return QImage();
    QMutexLocker lock(&s.cacheMutex);
    s.origins.insert(key, Origin { result.sourceSize, result.scalable });
    s.cache.insert(key, new QImage(result.image), SystemWallpaper::memoryCost(result.image));
    return result.image;
}

} // namespace

QString SystemWallpaper::defaultKey()
{
    return QStringLiteral("default");
}

QStringList SystemWallpaper::availableNames()
{
    // QMap keeps its keys in QString order: by UTF-16 code unit, so upper-case
    // letters come before lower-case ones.
    return withFiles([](const Listing& listing) { return listing.listed.keys(); });
}

QString SystemWallpaper::wallpaperDisplayName(const QString& name)
{
    const std::optional<QString> title = withFiles([&name](const Listing& listing) -> std::optional<QString> {
        const auto it = listing.listed.constFind(name);
        if (it == listing.listed.constEnd())
            return std::nullopt;
        return it->title;
    });
    return title ? *title : withoutExtension(name);
}

QImage SystemWallpaper::image(const QString& name, QSize targetSize)
{
    const std::optional<Resolved> resolved = resolve(name, targetSize);
    if (!resolved)
        return QImage();
    return cached(resolved->key, targetSize,
        [&resolved](QSize target) { return PictureDecoder::decode(resolved->path, target); });
}

QImage SystemWallpaper::randomImage(QSize targetSize)
{
    const QStringList names = availableNames();
    if (names.isEmpty())
        return QImage();
    const auto index = qsizetype(QRandomGenerator::system()->bounded(quint32(names.size())));
    return image(names.at(index), targetSize);
}

QImage SystemWallpaper::defaultImage(QSize targetSize)
{
    State& s = state();
    return cached(defaultKey(), targetSize, [&s](QSize target) {
        Lookup lookup;
        QStringList candidates;
        {
            QMutexLocker lock(&s.cacheMutex);
            lookup = s.lookup;
            candidates = s.candidates;
        }
        const std::optional<QString> desktop
            = lookup ? lookup(target) : DesktopWallpaper::currentPicture(target);
        if (desktop) {
            PictureDecoder::Result result = PictureDecoder::decode(*desktop, target);
            if (!result.image.isNull())
                return result;
        }
        for (const QString& candidate : candidates) {
            if (const auto path = DesktopWallpaper::resolvePicture(candidate, target)) {
                PictureDecoder::Result result = PictureDecoder::decode(*path, target);
                if (!result.image.isNull())
                    return result;
            }
        }
        return PictureDecoder::Result {};
    });
}

qsizetype SystemWallpaper::memoryCost(const QImage& image)
{
    if (image.isNull())
        return 1;
    return qsizetype(image.width()) * image.height() * 4;
}

qsizetype SystemWallpaper::cacheTotalCost()
{
    State& s = state();
    QMutexLocker lock(&s.cacheMutex);
    return s.cache.totalCost();
}

void SystemWallpaper::clearCache()
{
    State& s = state();
    QMutexLocker lock(&s.cacheMutex);
    s.cache.clear();
    s.origins.clear();
}

QString SystemWallpaper::systemDataRoot()
{
    return QStringLiteral("/usr/share");
}

QList<SystemWallpaper::Source> SystemWallpaper::systemSources(const QString& dataRoot)
{
    return {
        { dataRoot + QStringLiteral("/backgrounds"), { QString(), QStringLiteral("*") } },
        { dataRoot + QStringLiteral("/wallpapers"), { QString(), QStringLiteral("*") } },
        { dataRoot + QStringLiteral("/desktop-base"), { QStringLiteral("*/wallpaper") } },
    };
}

QStringList SystemWallpaper::systemCandidates(const QString& dataRoot)
{
    return {
        // Debian's current theme, as its GNOME session would show it.
        dataRoot + QStringLiteral("/images/desktop-base/desktop-background.xml"),
        dataRoot + QStringLiteral("/desktop-base/active-theme/wallpaper/gnome-background.xml"),
        // GNOME's own default (WebP since GNOME 42, JPEG before).
        dataRoot + QStringLiteral("/backgrounds/gnome/adwaita-l.webp"),
        dataRoot + QStringLiteral("/backgrounds/gnome/adwaita-l.jpg"),
        // KDE Plasma's default package, then XFCE's default.
        dataRoot + QStringLiteral("/wallpapers/Next"),
        dataRoot + QStringLiteral("/backgrounds/xfce/xfce-shapes.svg"),
        dataRoot + QStringLiteral("/backgrounds/xfce/xfce-verticals.png"),
    };
}

void SystemWallpaper::setSources(const QList<Source>& sources)
{
    State& s = state();
    {
        QMutexLocker lock(&s.listMutex);
        s.sources = sources;
        s.cachedNames.reset();
    }
    clearCache();
}

void SystemWallpaper::setCandidates(const QStringList& candidates)
{
    State& s = state();
    {
        QMutexLocker lock(&s.cacheMutex);
        s.candidates = candidates;
    }
    clearCache();
}

void SystemWallpaper::setDesktopPictureLookup(std::function<std::optional<QString>(QSize)> lookup)
{
    State& s = state();
    {
        QMutexLocker lock(&s.cacheMutex);
        s.lookup = std::move(lookup);
    }
    clearCache();
}
