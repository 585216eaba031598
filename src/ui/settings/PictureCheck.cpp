#include "ui/settings/PictureCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStringList>

namespace PictureCheck {

std::optional<QString> problem(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("文件不存在: ") + path;
    if (!info.isFile())
        return QStringLiteral("不是文件: ") + path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    // The format comes from the content: a text file named .png is no picture.
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return QStringLiteral("不是可识别的图片: ") + reader.errorString();
    const QSize size = reader.size();
    // A header that gives no size will not decode either.
    if (!size.isValid())
        return QStringLiteral("无法读取图片尺寸: ") + reader.errorString();
    if (qint64(size.width()) * qint64(size.height()) > pixelBudget) {
        return QStringLiteral("图片过大 (%1 × %2 像素，上限 %3 像素)")
            .arg(size.width())
            .arg(size.height())
            .arg(pixelBudget);
    }
    return std::nullopt;
}

QStringList nameFilters()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return patterns;
}

} // namespace PictureCheck
