#pragma once

#include "LockHolder.h"
#include "SqlFile.h"

/// An exclusive lock (no other connection reads or writes) held by a second
/// connection in this process.
class ConnectionLock final : public LockHolder {
public:
    explicit ConnectionLock(const QString& path);
    bool locked() const { return m_locked; }
    void release() override;

private:
    SqlFile m_file;
    bool m_locked = false;
};
