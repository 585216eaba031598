/*
 * Keeps copies of user-picked pictures in a private folder and gives them back by stored name. The
 * folder path comes from a test override, read and written under one mutex, or else from the first
 * application data location, and directory() creates it on every call. saveImage() names the copy
 * from the clock's seconds and streams it through copyPrivately() into a new owner-only file.
 * removeImage() and loadImage() first pass the name through isSafeName(), so only files directly
 * inside the folder are touched.
 */
#include "ui/backgrounds/BackgroundAssets.h"

#include "engine/Clock.h"
#include "engine/Console.h"
#include "ui/backgrounds/PictureDecoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace {

QMutex& overrideMutex()
{
    static QMutex mutex;
    return mutex;
}

QString& directoryOverride()
{
    static QString path;
    return path;
}

QString folderPath()
{
    {
        // The override is copied out while the lock is held, so a concurrent
        // setDirectoryOverride() cannot change it mid-read.
        QMutexLocker lock(&overrideMutex());
        if (!directoryOverride().isEmpty())
            return directoryOverride();
    }
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
    // Without any data location (no HOME at all) the copies go to a folder in
    // the temporary directory rather than into the working directory.
    const QString base
        = locations.isEmpty() ? QDir::tempPath() + QStringLiteral("/tarrio") : locations.constFirst();
    return base + QStringLiteral("/Backgrounds");
}

} // namespace

QString BackgroundAssets::directory()
{
    const QString path = folderPath();
    QDir().mkpath(path);
    return path;
}

QUrl BackgroundAssets::directoryURL()
{
    return QUrl::fromLocalFile(directory());
}

void BackgroundAssets::setDirectoryOverride(const QString& path)
{
    QMutexLocker lock(&overrideMutex());
    directoryOverride() = path;
}

// Example: "photo.JPG" at 42 seconds gives "background-42.JPG", and "notes" gives
// "background-42.png"; the suffix is taken after the last dot, so "a.tar.gz" keeps "gz".
QString BackgroundAssets::storedName(const QString& pickedFile, qint64 secondsSinceEpoch)
{
    QString extension = QFileInfo(pickedFile).suffix();
    if (extension.isEmpty())
        extension = QStringLiteral("png");
    return QStringLiteral("background-%1.%2").arg(secondsSinceEpoch).arg(extension);
}

std::optional<QString> BackgroundAssets::saveImage(const QString& pickedFile)
{
    return saveImage(pickedFile, SystemClock::instance());
}

std::optional<QString> BackgroundAssets::saveImage(const QString& pickedFile, const Clock& clock)
{
    // A second save in the same second yields the same name; the NewOnly open in copyPrivately()
    // then fails and nothing is returned.
    const QString name = storedName(pickedFile, clock.now().toSecsSinceEpoch());
    if (const std::optional<QString> error = copyPrivately(pickedFile, QDir(directory()).filePath(name))) {
        Console::line(QStringLiteral("[BackgroundAssets] 拷贝背景图片失败: ") + *error);
        return std::nullopt;
    }
    return name;
}

std::optional<QString> BackgroundAssets::copyPrivately(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return source.errorString();
    // Created new (an existing copy is never overwritten) and readable by the
    // owner alone from the start: a picture of one's own is nobody else's.
    // QFile::copy would give the copy the picked file's permissions.
    QFile copy(to);
    if (!copy.open(
            QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return copy.errorString();
    // One 1 MiB buffer is reused for the whole copy; read() returns 0 at the end and a negative
    // value on error.
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 read = source.read(chunk.data(), chunk.size());
        if (read == 0)
            break;
        const bool failed = read < 0 || copy.write(chunk.constData(), read) != read;
        if (failed) {
            const QString error = read < 0 ? source.errorString() : copy.errorString();
            // The partial copy is deleted so no truncated file stays under the stored name.
            copy.remove();
            return error;
        }
    }
    // Buffered bytes must reach the file before the copy counts as done.
    if (!copy.flush()) {
        const QString error = copy.errorString();
        copy.remove();
        return error;
    }
    return std::nullopt;
}

void BackgroundAssets::removeImage(const QString& fileName)
{
    if (!isSafeName(fileName))
        return;
    QFile::remove(QDir(directory()).filePath(fileName));
}

QImage BackgroundAssets::loadImage(const QString& fileName, QSize targetSize)
{
    if (!isSafeName(fileName))
        return QImage();
    const QString path = QDir(directory()).filePath(fileName);
    // A missing file or a directory of that name gives a null image without trying to decode it.
    if (!QFileInfo(path).isFile())
        return QImage();
    return PictureDecoder::decode(path, targetSize).image;
}

// "a/b", "..", "" and names holding a NUL are refused; "background-42.png" passes.
bool BackgroundAssets::isSafeName(const QString& fileName)
{
    return !fileName.isEmpty() && fileName != QLatin1String(".") && fileName != QLatin1String("..")
        && !fileName.contains(u'/') && !fileName.contains(QChar(u'\0'));
}
