#include "storage/DatabaseFile.h"

#include "engine/Console.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString octal(mode_t mode)
{
    return QStringLiteral("%1").arg(static_cast<uint>(mode & 07777), 4, 8, QLatin1Char('0'));
}

} // namespace

void DatabaseFile::prepare(const QString& path)
{
    // Many Linux homes have no ~/Documents; without the folder the open fails
    // and nothing the user saves would survive a restart.
    const QFileInfo file(path);
    if (!file.absoluteDir().exists())
        QDir().mkpath(file.absolutePath());

    // O_EXCL refuses any existing name, a symbolic link included, so the file
    // is never created at a place a link points to.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    if (errno == EEXIST)
        restrictExisting(path);
}

void DatabaseFile::restrictExisting(const QString& path)
{
    // A link the user made to a file kept elsewhere is followed: the file it
    // names is theirs. Non-blocking, so that a FIFO in its place cannot hang
    // the start; only a regular file is changed.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return; // the open reports what is wrong with it
    struct stat status { };
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & (S_IRWXG | S_IRWXO))) {
        const mode_t before = status.st_mode & 07777;
        const mode_t after = before & ~static_cast<mode_t>(S_IRWXG | S_IRWXO);
        if (::fchmod(fd, after) == 0) {
            Console::line(QStringLiteral("[DatabaseService] 数据库文件权限由 %1 收紧为 %2: %3")
                              .arg(octal(before), octal(after), path));
        } else {
            const int error = errno;
            Console::line(QStringLiteral("[DatabaseService] 数据库文件权限收紧失败: ")
                + QString::fromLocal8Bit(std::strerror(error)));
        }
    }
    ::close(fd);
}
