#include "ui/settings/PictureCheck.h"

#include "ui/backgrounds/PictureDecoder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>

namespace {

/// `text` with its placeholders filled in one pass, so that an argument
/// holding "%2" (a file name, say) is taken as it is.
QString filled(const QString& text, const QStringList& arguments)
{
    switch (arguments.size()) {
    case 1:
        return text.arg(arguments.at(0));
    case 2:
        return text.arg(arguments.at(0), arguments.at(1));
    case 3:
        return text.arg(arguments.at(0), arguments.at(1), arguments.at(2));
    default:
        return text;
    }
}

/// A problem from its untranslated text (marked where it is written) and the
/// arguments; each argument given twice, untranslated and translated, when
/// it is itself a text.
PictureCheck::Problem say(const char* source, const QStringList& originals, const QStringList& shown)
{
    return { filled(QString::fromUtf8(source), originals),
        filled(QCoreApplication::translate("PictureCheck", source), shown) };
}

PictureCheck::Problem say(const char* source, const QStringList& arguments)
{
    return say(source, arguments, arguments);
}

} // namespace

namespace PictureCheck {

std::optional<Problem> problem(const QString& path, QSize target)
{
    const QFileInfo info(path);
    if (!info.exists())
        return say(QT_TRANSLATE_NOOP("PictureCheck", "文件不存在: %1"), { path });
    if (!info.isFile())
        return say(QT_TRANSLATE_NOOP("PictureCheck", "不是文件: %1"), { path });
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Problem { file.errorString(), file.errorString() };
    file.close();
    // Read as a break reads it; the content decides when the name's
    // extension does not fit, so a text file named .png is no picture.
    QImageReader reader(path);
    PictureDecoder::setUp(reader);
    if (!reader.canRead())
        return say(QT_TRANSLATE_NOOP("PictureCheck", "不是可识别的图片: %1"), { reader.errorString() });
    const PictureDecoder::Plan plan = PictureDecoder::plan(reader, target);
    // A header that gives no size will not decode either.
    if (!plan.sourceSize.isValid() || plan.sourceSize.isEmpty())
        return say(QT_TRANSLATE_NOOP("PictureCheck", "无法读取图片尺寸: %1"), { reader.errorString() });
    const Problem size = say(QT_TRANSLATE_NOOP("PictureCheck", "%1 × %2 像素"),
        { QString::number(plan.sourceSize.width()), QString::number(plan.sourceSize.height()) });
    if (!plan.withinBudget())
        return say(QT_TRANSLATE_NOOP("PictureCheck", "图片过大，休息时无法显示 (%1，上限 %2 像素)"),
            { size.original, QString::number(PictureDecoder::pixelBudget) },
            { size.shown, QString::number(PictureDecoder::pixelBudget) });
    if (!plan.withinAllocationLimit()) {
        if (plan.bytes < 0)
            return say(QT_TRANSLATE_NOOP("PictureCheck", "图片过大，休息时无法显示 (%1)"), { size.original },
                { size.shown });
        constexpr qint64 megabyte = 1024 * 1024;
        const QString needed = QString::number((plan.bytes + megabyte - 1) / megabyte);
        const QString limit = QString::number(QImageReader::allocationLimit());
        return say(
            QT_TRANSLATE_NOOP("PictureCheck", "图片过大，休息时无法显示 (%1，解码需要 %2 MB，上限 %3 MB)"),
            { size.original, needed, limit }, { size.shown, needed, limit });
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
