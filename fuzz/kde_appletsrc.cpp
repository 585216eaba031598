// Plasma's desktop applet configuration (plasma-org.kde.plasma.desktop-appletsrc):
// the desktop's own file, written by Plasma and by hand.

#include "FuzzSupport.h"
#include "platform/DesktopWallpaper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = FuzzSupport::folder() + QStringLiteral("/plasma-org.kde.plasma.desktop-appletsrc");
    FuzzSupport::writeFile(path, FuzzSupport::bytes(data, size));
    const std::optional<QString> image = DesktopWallpaper::kdeImage(path);
    // An answer is a value the file holds: never empty, never with a line break.
    if (image) {
        FUZZ_CHECK(!image->isEmpty(), QString());
        FUZZ_CHECK(!image->contains(u'\n'), *image);
    }
    return 0;
}
