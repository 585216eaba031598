#include "ui/settings/PictureCheck.h"

#include "ui/backgrounds/PictureDecoder.h"

#include <QCoreApplication>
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
        return QCoreApplication::translate("PictureCheck", "文件不存在: %1").arg(path);
    if (!info.isFile())
        return QCoreApplication::translate("PictureCheck", "不是文件: %1").arg(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    file.close();
    // Read as a break reads it; the content decides when the name's
    // extension does not fit, so a text file named .png is no picture.
    QImageReader reader(path);
    PictureDecoder::setUp(reader);
    if (!reader.canRead())
        return QCoreApplication::translate("PictureCheck", "不是可识别的图片: %1").arg(reader.errorString());
    const PictureDecoder::Plan plan = PictureDecoder::plan(reader, target);
    // A header that gives no size will not decode either.
    if (!plan.sourceSize.isValid() || plan.sourceSize.isEmpty())
        return QCoreApplication::translate("PictureCheck", "无法读取图片尺寸: %1").arg(reader.errorString());
    const QString size = QCoreApplication::translate("PictureCheck", "%1 × %2 像素")
                             .arg(plan.sourceSize.width())
                             .arg(plan.sourceSize.height());
    if (!plan.withinBudget())
        return QCoreApplication::translate("PictureCheck", "图片过大，休息时无法显示 (%1，上限 %2 像素)")
            .arg(size)
            .arg(PictureDecoder::pixelBudget);
    if (!plan.withinAllocationLimit()) {
        if (plan.bytes < 0)
            return QCoreApplication::translate("PictureCheck", "图片过大，休息时无法显示 (%1)").arg(size);
        constexpr qint64 megabyte = 1024 * 1024;
        return QCoreApplication::translate(
            "PictureCheck", "图片过大，休息时无法显示 (%1，解码需要 %2 MB，上限 %3 MB)")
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
