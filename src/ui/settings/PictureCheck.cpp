#include "ui/settings/PictureCheck.h"

#include "ui/backgrounds/PictureDecoder.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>

namespace PictureCheck {

std::optional<QString> problem(const QString& path, QSize target)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("文件不存在: ") + path;
    if (!info.isFile())
        return QStringLiteral("不是文件: ") + path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    file.close();
    // Read as a break reads it; the content decides when the name's
    // extension does not fit, so a text file named .png is no picture.
    QImageReader reader(path);
    PictureDecoder::setUp(reader);
    if (!reader.canRead())
        return QStringLiteral("不是可识别的图片: ") + reader.errorString();
    const PictureDecoder::Plan plan = PictureDecoder::plan(reader, target);
    // A header that gives no size will not decode either.
    if (!plan.sourceSize.isValid() || plan.sourceSize.isEmpty())
        return QStringLiteral("无法读取图片尺寸: ") + reader.errorString();
    const QString size
        = QStringLiteral("%1 × %2 像素").arg(plan.sourceSize.width()).arg(plan.sourceSize.height());
    if (!plan.withinBudget())
        return QStringLiteral("图片过大，休息时无法显示 (%1，上限 %2 像素)")
            .arg(size)
            .arg(PictureDecoder::pixelBudget);
    if (!plan.withinAllocationLimit()) {
        if (plan.bytes < 0)
            return QStringLiteral("图片过大，休息时无法显示 (%1)").arg(size);
        constexpr qint64 megabyte = 1024 * 1024;
        return QStringLiteral("图片过大，休息时无法显示 (%1，解码需要 %2 MB，上限 %3 MB)")
            .arg(size)
            .arg((plan.bytes + megabyte - 1) / megabyte)
            .arg(QImageReader::allocationLimit());
    }
    return std::nullopt;
}

QSize screenTarget()
{
    // Wide enough and tall enough for every screen: each screen's decode
    // takes no more than one for this size.
    QSize target;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        const QSize pixels = screen->size() * screen->devicePixelRatio();
        target = target.isValid() ? target.expandedTo(pixels) : pixels;
    }
    return target;
}

QStringList nameFilters()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return patterns;
}

} // namespace PictureCheck
