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
    const QString name = storedName(pickedFile, clock.now().toSecsSinceEpoch());
    QFile source(pickedFile);
    // QFile::copy refuses an existing target, which keeps an earlier copy safe.
    if (!source.copy(QDir(directory()).filePath(name))) {
        Console::line(QStringLiteral("[BackgroundAssets] 拷贝背景图片失败: ") + source.errorString());
        return std::nullopt;
    }
    return name;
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
    if (!QFileInfo(path).isFile())
        return QImage();
    return PictureDecoder::decode(path, targetSize).image;
}

bool BackgroundAssets::isSafeName(const QString& fileName)
{
    return !fileName.isEmpty() && fileName != QLatin1String(".") && fileName != QLatin1String("..")
        && !fileName.contains(u'/') && !fileName.contains(QChar(u'\0'));
}
