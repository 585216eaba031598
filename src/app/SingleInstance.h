#pragma once

#include <QLockFile>
#include <QString>

/// Keeps a second copy of the program from starting while one runs in the same
/// login session: launching it again must open nothing and change nothing.
/// The guard is a lock file in the user's runtime directory, held for the life
/// of the process and removed when it ends.
class SingleInstance {
public:
    /// "tarrio.lock" in the runtime directory ($XDG_RUNTIME_DIR).
    static QString defaultLockFilePath();

    explicit SingleInstance(const QString& lockFilePath = defaultLockFilePath());

    /// True when this process may run: it now holds the lock. False only when
    /// another running copy holds it. A lock left by a copy that has ended
    /// (crashed, killed, or from before a reboot) is taken over. When the lock
    /// file cannot be written at all, the program runs unguarded rather than
    /// not at all.
    bool tryAcquire();

    QString lockFilePath() const { return m_lock.fileName(); }

private:
    QLockFile m_lock;
};
