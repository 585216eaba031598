#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QSysInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString SingleInstance::defaultLockFilePath()
{
    // Qt answers with an empty path when the runtime directory is unusable,
    // and passes a relative one through. Either would put the lock in the
    // current folder: two copies started from two folders would both run,
    // and a lock another user left in a shared folder would stop every start.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (QDir::isAbsolutePath(runtime))
        return QDir(runtime).filePath(QStringLiteral("tarrio.lock"));

    const QString folder = privateFallbackFolder();
    if (folder.isEmpty())
        return {};
    // The cache folder outlives the session and may be shared by several
    // machines through the home folder. QLockFile cannot tell whether a
    // lock written on another host is still held, so it would never take one
    // over: each host gets a lock of its own.
    return folder + QStringLiteral("/tarrio-") + QSysInfo::machineHostName() + QStringLiteral(".lock");
}

QString SingleInstance::privateFallbackFolder()
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache"); // relative values are to be ignored
    if (!QDir::isAbsolutePath(cache) || !QDir().mkpath(cache))
        return {};

    const QString folder = QDir::cleanPath(cache + QStringLiteral("/tarrio"));
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // Checked and tightened through one descriptor, opened without following
    // a link, so what is checked is what is changed.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat status { };
    bool usable = ::fstat(fd, &status) == 0 && status.st_uid == ::geteuid();
    if (usable && (status.st_mode & (S_IRWXG | S_IRWXO)))
        usable = ::fchmod(fd, S_IRWXU) == 0;
    ::close(fd);
    return usable ? folder : QString();
}

SingleInstance::SingleInstance(const QString& lockFilePath)
    : m_lock(lockFilePath)
{
    // The lock is held for days. By age alone it would look stale after the
    // default 30 s; staleness must come only from its owner being gone, which
    // QLockFile tells from the process id, the process name and the boot id.
    m_lock.setStaleLockTime(0);
}

bool SingleInstance::tryAcquire()
{
    if (m_lock.fileName().isEmpty())
        return true; // nowhere safe to keep a lock: run unguarded
    if (m_lock.tryLock(0)) {
        return true;
    }
    if (m_lock.error() != QLockFile::LockFailedError)
        return true;
    // A start killed between creating the lock file and writing its owner
    // into it leaves a file that names nobody, and with no stale time Qt
    // never takes such a file over: no later start would run. Its writer
    // holds the file's native lock from before it writes, and the kernel
    // lets go of it when the writer dies; removeStaleLockFile() removes the
    // file only when nobody holds that lock.
    qint64 pid = 0;
    QString host;
    QString application;
    if (!m_lock.getLockInfo(&pid, &host, &application) && m_lock.removeStaleLockFile())
        return m_lock.tryLock(0) || m_lock.error() != QLockFile::LockFailedError;
    return false;
}
