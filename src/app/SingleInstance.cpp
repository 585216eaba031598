#include "app/SingleInstance.h"

#include <QDir>
#include <QStandardPaths>

QString SingleInstance::defaultLockFilePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
        .filePath(QStringLiteral("tarrio.lock"));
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
    if (m_lock.tryLock(0)) {
        return true;
    }
    return m_lock.error() != QLockFile::LockFailedError;
}
