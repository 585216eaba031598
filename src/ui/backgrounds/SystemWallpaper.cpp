#include "ui/backgrounds/SystemWallpaper.h"

#include "platform/DesktopWallpaper.h"
#include "ui/backgrounds/PictureDecoder.h"

#include <QCache>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSet>

#include <memory>

namespace {

using Lookup = std::function<std::optional<QString>(QSize)>;

/// What the cache knows of a picture besides its pixels: whether a larger
/// decode could give more.
struct Origin {
    QSize sourceSize;
    bool scalable = false;
};

struct State {
    // The name list: filled at most once per set of sources, under its own
    // lock so two first callers (the settings form and an overlay) wait for
    // one listing.
    QMutex listMutex;
    QList<SystemWallpaper::Source> sources = SystemWallpaper::systemSources();
    std::optional<QMap<QString, QString>> cachedNames; ///< wallpaper name -> file path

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

/// Walks `segments` below `folder`, naming each picture by the folders its
/// wildcards matched plus its file name.
void collect(const QString& folder, const QStringList& segments, qsizetype index, const QString& prefix,
    QMap<QString, QString>& files, QSet<QString>& seen)
{
    const QDir dir(folder);
    if (index == segments.size()) {
        const QStringList names = dir.entryList(QDir::Files | QDir::Readable, QDir::Name);
        for (const QString& fileName : names) {
            if (!isWallpaperFile(fileName))
                continue;
            const QString path = dir.filePath(fileName);
            const QString name = prefix + fileName;
            const QString canonical = QFileInfo(path).canonicalFilePath();
            if (files.contains(name) || seen.contains(canonical))
                continue;
            seen.insert(canonical);
            files.insert(name, path);
        }
        return;
    }
    const QString& segment = segments.at(index);
    if (!hasWildcard(segment)) {
        if (dir.exists(segment))
            collect(dir.filePath(segment), segments, index + 1, prefix, files, seen);
        return;
    }
    const QStringList subfolders = dir.entryList({ segment }, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& sub : subfolders)
        collect(dir.filePath(sub), segments, index + 1, prefix + sub + u'/', files, seen);
}

QMap<QString, QString> listFiles(const QList<SystemWallpaper::Source>& sources)
{
    QMap<QString, QString> files;
    QSet<QString> seen;
    for (const SystemWallpaper::Source& source : sources) {
        for (const QString& pattern : source.folders)
            collect(source.root, pattern.split(u'/', Qt::SkipEmptyParts), 0, QString(), files, seen);
    }
    return files;
}

/// Runs `use` on the name list, listing the folders first if that has not
/// happened yet. The lock is held throughout: setSources() may replace the list.
template <typename Use> auto withFiles(Use&& use)
{
    State& s = state();
    QMutexLocker lock(&s.listMutex);
    if (!s.cachedNames)
        s.cachedNames = listFiles(s.sources);
    return use(*s.cachedNames);
}

std::optional<QString> pathOf(const QString& name)
{
    return withFiles([&name](const QMap<QString, QString>& files) -> std::optional<QString> {
        const auto it = files.constFind(name);
        if (it == files.constEnd())
            return std::nullopt;
        return *it;
    });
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
    return withFiles([](const QMap<QString, QString>& files) { return files.keys(); });
}

QString SystemWallpaper::displayName(const QString& name)
{
    const qsizetype slash = name.lastIndexOf(u'/');
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot starts a hidden name, not an extension.
    if (dot <= slash + 1)
        return name;
    return name.left(dot);
}

QImage SystemWallpaper::image(const QString& name, QSize targetSize)
{
    const std::optional<QString> path = pathOf(name);
    if (!path)
        return QImage();
    return cached(name, targetSize, [&path](QSize target) { return PictureDecoder::decode(*path, target); });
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

QList<SystemWallpaper::Source> SystemWallpaper::systemSources()
{
    return {
        { QStringLiteral("/usr/share/backgrounds"), { QString(), QStringLiteral("*") } },
        { QStringLiteral("/usr/share/wallpapers"), { QStringLiteral("*/contents/images") } },
        { QStringLiteral("/usr/share/desktop-base"), { QStringLiteral("*/wallpaper/contents/images") } },
    };
}

QStringList SystemWallpaper::systemCandidates()
{
    return {
        // Debian's current theme, as its GNOME session would show it.
        QStringLiteral("/usr/share/images/desktop-base/desktop-background.xml"),
        QStringLiteral("/usr/share/desktop-base/active-theme/wallpaper/gnome-background.xml"),
        // GNOME's own default (WebP since GNOME 42, JPEG before).
        QStringLiteral("/usr/share/backgrounds/gnome/adwaita-l.webp"),
        QStringLiteral("/usr/share/backgrounds/gnome/adwaita-l.jpg"),
        // KDE Plasma's default package, then XFCE's default.
        QStringLiteral("/usr/share/wallpapers/Next"),
        QStringLiteral("/usr/share/backgrounds/xfce/xfce-shapes.svg"),
        QStringLiteral("/usr/share/backgrounds/xfce/xfce-verticals.png"),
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
