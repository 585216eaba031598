// A GNOME background XML: any file the picture setting names ending in .xml.
// The folder it lies in holds a few pictures, so that paths in the input can
// name existing files, relative or absolute.

#include "FuzzSupport.h"
#include "platform/DesktopWallpaper.h"

#include <QFileInfo>

namespace {

void makePictures(const QString& folder)
{
    for (const char* name :
        { "plain.jpg", "1920x1080.png", "3840x2160.png", "sizes/1366x768.jpg", "sizes/2560x1440.webp" })
        FuzzSupport::writeFile(folder + u'/' + QLatin1String(name), QByteArray());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString folder = [] {
        const QString path = FuzzSupport::folder() + QStringLiteral("/backgrounds");
        makePictures(path);
        return path;
    }();
    const QString xml = folder + QStringLiteral("/background.xml");
    FuzzSupport::writeFile(xml, FuzzSupport::bytes(data, size));

    for (const QSize screen : { QSize(1920, 1080), QSize(), QSize(1, 100000) }) {
        const std::optional<QString> picture = DesktopWallpaper::pictureFromGnomeXml(xml, screen);
        // Only an existing file is ever answered, and never the XML itself.
        if (picture) {
            const QFileInfo info(*picture);
            FUZZ_CHECK(info.isAbsolute() && info.isFile(), *picture);
            FUZZ_CHECK(info.canonicalFilePath() != QFileInfo(xml).canonicalFilePath(), *picture);
        }
    }
    return 0;
}
