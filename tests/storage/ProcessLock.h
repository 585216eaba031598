#pragma once

#include "LockHolder.h"

#include <QProcess>
#include <QString>

/// A lock held by another process's connection (Python's sqlite3 module),
/// taken with `begin`: "EXCLUSIVE" (no one else reads or writes) or
/// "IMMEDIATE" (others read, none writes, as the sqlite3 shell while it
/// changes something). Kept until released, or for a while after
/// releaseAfter().
class ProcessLock final : public LockHolder {
public:
    ProcessLock(
        const QString& python, const QString& path, const QString& begin = QStringLiteral("EXCLUSIVE"));
    ~ProcessLock() override;
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;

    /// Waits until the other process holds the lock; false if it never does.
    bool locked();
    /// Tells the other process to let go `ms` milliseconds from now, counted
    /// there: the caller may block on the file at once.
    void releaseAfter(int ms);
    /// Waits until the other process has let go after releaseAfter().
    bool released();
    void release() override;

private:
    QByteArray readLine();

    QProcess m_process;
};
