// XFCE's backdrop properties as xfconf hands them over D-Bus: any property
// path under /backdrop with a value of any type. One property per input line,
// "path=value"; a value "i:<n>" is an integer, "b:<0|1>" a boolean and
// "l:<a>,<b>,..." a list of strings, anything else a string.

#include "FuzzSupport.h"
#include "platform/DesktopWallpaper.h"

#include <QVariantMap>

namespace {

QVariant value(const QString& text)
{
    if (text.startsWith(QLatin1String("i:")))
        return text.mid(2).toLongLong();
    if (text.startsWith(QLatin1String("b:")))
        return text.mid(2) == QLatin1String("1");
    if (text.startsWith(QLatin1String("l:")))
        return text.mid(2).split(u',');
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QVariantMap properties;
    const QString input = QString::fromUtf8(FuzzSupport::bytes(data, size));
    for (const QString& line : input.split(u'\n')) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals >= 0)
            properties.insert(line.left(equals), value(line.mid(equals + 1)));
        else
            properties.insert(line, QVariant());
    }
    const std::optional<QString> image = DesktopWallpaper::xfceImage(properties);
    if (image) {
        // The answer is one of the last-image values given.
        bool given = false;
        for (auto it = properties.cbegin(); it != properties.cend(); ++it)
            given = given
                || (it.key().endsWith(QLatin1String("/last-image")) && it.value().toString() == *image);
        FUZZ_CHECK(given && !image->isEmpty(), *image);
    }
    return 0;
}
