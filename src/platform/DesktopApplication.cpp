#include "platform/DesktopApplication.h"

#include <QCoreApplication>
#include <QFileInfo>

QString DesktopApplication::id()
{
    // Set once in the top-level CMakeLists.txt, which also names the
    // installed files after it.
    return QStringLiteral(TARRIO_APPLICATION_ID);
}

QString DesktopApplication::executable()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Before the application object exists: the kernel's own record.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}
