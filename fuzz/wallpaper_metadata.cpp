// A wallpaper package's metadata: metadata.json, or the older
// metadata.desktop, as any package installed below the wallpaper folders
// ships it. The first byte of the input picks the file ('j' for
// metadata.json, anything else metadata.desktop); the rest is its content.

#include "FuzzSupport.h"
#include "ui/backgrounds/SystemWallpaper.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString root = [] {
        const QString path = FuzzSupport::folder() + QStringLiteral("/wallpapers");
        FuzzSupport::writeFile(path + QStringLiteral("/Package/contents/images/1920x1080.png"), QByteArray());
        return path;
    }();
    const QString package = root + QStringLiteral("/Package");
    const QByteArray input = FuzzSupport::bytes(data, size);
    const bool json = !input.isEmpty() && input.front() == 'j';
    QFile::remove(package + QStringLiteral("/metadata.json"));
    QFile::remove(package + QStringLiteral("/metadata.desktop"));
    FuzzSupport::writeFile(
        package + (json ? QStringLiteral("/metadata.json") : QStringLiteral("/metadata.desktop")),
        input.mid(1));

    // Setting the sources forgets what was listed, so the files are read again.
    SystemWallpaper::setSources({ { root, { QStringLiteral("*") } } });
    const QStringList names = SystemWallpaper::availableNames();
    // The package is listed under its folder's name, or left out as a lock
    // or login screen; the metadata never renames the entry itself.
    FUZZ_CHECK(names.isEmpty() || names == QStringList { QStringLiteral("Package") }, names.join(u','));
    for (const QString& name : names) {
        const QString shown = SystemWallpaper::wallpaperDisplayName(name);
        FUZZ_CHECK(!shown.isEmpty() && shown == shown.trimmed(), shown);
    }
    return 0;
}
