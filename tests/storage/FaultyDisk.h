#pragma once

#include <QtGlobal>

/// A disk that fills up or refuses writes, for SQLite: a VFS wrapped around
/// the platform's own and made the default, so every connection opened after
/// install() (the code under test's and the test's own) writes through it.
///
/// Until a fault is set, every call goes straight to the real VFS. Once
/// failAfter() is called, the next `bytes` bytes written (to the database
/// file and its journals together) still land, and every write after them
/// fails with the given result code, as a full disk or a failing device
/// answers (a full disk, SQLITE_FULL, still lets existing bytes of a file be
/// overwritten: only bytes added past a file's end count and fail); with SQLITE_IOERR_FSYNC the writes land
/// but the next sync after them fails, as a device that cannot make them durable answers. Reads are never
/// refused, and syncs are not passed on (no power is cut here). heal() gives the space back. Root is not
/// stopped by file modes, and a file-size limit kills the process instead of failing the write, so this is
/// how the tests take the disk away.
///
/// Process-wide and not thread-safe to reconfigure: set faults only while no
/// statement runs.
class FaultyDisk {
public:
    /// Registers the VFS as the default, once per process.
    static void install();
    /// Lets `bytes` more bytes through, then fails every write with `code`
    /// (SQLITE_FULL, SQLITE_IOERR_WRITE), or lets them land and fails the
    /// next sync (SQLITE_IOERR_FSYNC).
    static void failAfter(qint64 bytes, int code);
    /// Writes succeed again.
    static void heal();
    /// Whether a write has been refused since the last failAfter().
    static bool refusedAny();
    /// Bytes counted against the budget (all written bytes, or for a full
    /// disk those that grew a file) since the last failAfter() or heal().
    static qint64 written();
};
