#pragma once

/// Holds a lock on a database file from outside the code under test, until
/// released.
class LockHolder {
public:
    virtual ~LockHolder() = default;
    virtual void release() = 0;
};
