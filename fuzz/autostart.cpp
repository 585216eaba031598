// The login autostart entry: a desktop entry the user, the desktop's start-up
// settings or another program may have written. The input is the file's
// content; the program reads it, then turns starting at login on and off.

#include "platform/Autostart.h"
#include "FuzzSupport.h"

#include <QFile>

namespace {

const QString& configHome()
{
    static const QString path = FuzzSupport::folder() + QStringLiteral("/config");
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray content = FuzzSupport::bytes(data, size);
    Autostart autostart(QStringLiteral("io.github.tarrio.Tarrio"),
        FuzzSupport::folder() + QStringLiteral("/bin/tarrio"), configHome(), {});

    // The check mark follows the click, whatever the file held before.
    for (const bool enabled : { true, false }) {
        FuzzSupport::writeFile(autostart.filePath(), content);
        autostart.isEnabled();
        autostart.setEnabled(enabled);
        FUZZ_CHECK(autostart.isEnabled() == enabled, QStringLiteral("after setEnabled(%1)").arg(enabled));
        autostart.setEnabled(!enabled);
        FUZZ_CHECK(autostart.isEnabled() == !enabled, QStringLiteral("after setEnabled(%1)").arg(!enabled));
    }
    FuzzSupport::writeFile(autostart.filePath(), content);
    autostart.refreshOwnEntry();
    QFile::remove(autostart.filePath());

    // The Exec value written for a program names that program again.
    const QString program = QString::fromUtf8(content);
    FUZZ_CHECK(Autostart::programOf(Autostart::execValue(program)) == program, Autostart::execValue(program));
    return 0;
}
