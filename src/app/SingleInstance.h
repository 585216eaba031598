#pragma once

#include <QLockFile>
#include <QString>

/// Keeps a second copy of the program from starting while one runs in the same
/// login session: launching it again must open nothing and change nothing.
/// The guard is a lock file in the user's runtime directory, held for the life
/// of the process and removed when it ends.
class SingleInstance {
public:
    /// "tarrio.lock" in the runtime directory ($XDG_RUNTIME_DIR). When there
    /// is no usable one (unset and Qt's own stand-in refused, not a folder,
    /// open to other users, given as a relative path), a folder of the user's
    /// own, privateFallbackFolder(), holds "tarrio-<host name>.lock". Always an
    /// absolute path, or empty when neither place can be trusted.
    static QString defaultLockFilePath();
    /// "tarrio" in the user's cache folder ($XDG_CACHE_HOME, or ~/.cache),
    /// created with mode 0700 when missing; an existing one loses any group or
    /// other permissions. Empty when that is not an absolute path, or when
    /// what is there is not a folder of this user's (a link, a file, another
    /// user's folder).
    static QString privateFallbackFolder();

    /// A guard on `lockFilePath`; an empty path guards nothing.
    explicit SingleInstance(const QString& lockFilePath = defaultLockFilePath());

    /// True when this process may run: it now holds the lock. False only when
    /// another running copy holds it. A lock left by a copy that has ended
    /// (crashed, killed, or from before a reboot) is taken over, also one
    /// that names no owner because its copy was killed while making it. When the lock
    /// file cannot be written at all, the program runs unguarded rather than
    /// not at all.
    bool tryAcquire();

    QString lockFilePath() const { return m_lock.fileName(); }

private:
    QLockFile m_lock;
};
