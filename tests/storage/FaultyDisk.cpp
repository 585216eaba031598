#include "FaultyDisk.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace {

struct Fault {
    bool active = false;
    qint64 budget = 0; ///< bytes that may still be written
    int code = SQLITE_FULL;
    bool refused = false;
    bool overBudget = false; ///< a sync fault: more was written than the budget
};

qint64 g_written = 0; ///< bytes written since the last failAfter() or heal()

bool isSyncFault(int code)
{
    return code == SQLITE_IOERR_FSYNC;
}

Fault g_fault;
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs {};

/// Our file: the real VFS's file follows it in the same allocation.
struct FaultyFile {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* file)
{
    return reinterpret_cast<FaultyFile*>(file)->real;
}

int faultyClose(sqlite3_file* file)
{
    return real(file)->pMethods->xClose(real(file));
}

int faultyRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    return real(file)->pMethods->xRead(real(file), buffer, amount, offset);
}

/// The bytes a write takes from the budget. A full disk still lets a file's
/// existing bytes be overwritten (no new blocks are needed), so only what a
/// write adds past the end of the file counts; a failing device refuses any.
qint64 cost(sqlite3_file* file, int amount, sqlite3_int64 offset)
{
    if (g_fault.code != SQLITE_FULL)
        return amount;
    sqlite3_int64 size = 0;
    if (real(file)->pMethods->xFileSize(real(file), &size) != SQLITE_OK)
        return amount;
    return std::clamp<qint64>(offset + amount - size, 0, amount);
}

int faultyWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    const qint64 bytes = cost(file, amount, offset);
    if (g_fault.active && bytes > 0) {
        if (bytes > g_fault.budget) {
            // A device that takes the bytes but cannot make them durable
            // fails at the next sync instead.
            if (isSyncFault(g_fault.code))
                g_fault.overBudget = true;
            else {
                g_fault.refused = true;
                return g_fault.code;
            }
        } else {
            g_fault.budget -= bytes;
        }
    }
    g_written += bytes;
    return real(file)->pMethods->xWrite(real(file), buffer, amount, offset);
}

int faultyTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    return real(file)->pMethods->xTruncate(real(file), size);
}

int faultySync(sqlite3_file*, int)
{
    if (g_fault.active && g_fault.overBudget) {
        g_fault.refused = true;
        return g_fault.code;
    }
    // No power is cut in these tests, and a process that dies leaves what it
    // wrote in the page cache: the real fsync would only cost time.
    return SQLITE_OK;
}

int faultyFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return real(file)->pMethods->xFileSize(real(file), size);
}

int faultyLock(sqlite3_file* file, int level)
{
    return real(file)->pMethods->xLock(real(file), level);
}

int faultyUnlock(sqlite3_file* file, int level)
{
    return real(file)->pMethods->xUnlock(real(file), level);
}

int faultyCheckReservedLock(sqlite3_file* file, int* result)
{
    return real(file)->pMethods->xCheckReservedLock(real(file), result);
}

int faultyFileControl(sqlite3_file* file, int op, void* arg)
{
    return real(file)->pMethods->xFileControl(real(file), op, arg);
}

int faultySectorSize(sqlite3_file* file)
{
    return real(file)->pMethods->xSectorSize(real(file));
}

int faultyDeviceCharacteristics(sqlite3_file* file)
{
    return real(file)->pMethods->xDeviceCharacteristics(real(file));
}

int faultyShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** memory)
{
    return real(file)->pMethods->xShmMap(real(file), page, size, extend, memory);
}

int faultyShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    return real(file)->pMethods->xShmLock(real(file), offset, n, flags);
}

void faultyShmBarrier(sqlite3_file* file)
{
    real(file)->pMethods->xShmBarrier(real(file));
}

int faultyShmUnmap(sqlite3_file* file, int deleteFlag)
{
    return real(file)->pMethods->xShmUnmap(real(file), deleteFlag);
}

// Memory-mapped pages would bypass xWrite; version 2 leaves them out, so
// SQLite writes every page through the calls above.
const sqlite3_io_methods g_methods = {
    2,
    faultyClose,
    faultyRead,
    faultyWrite,
    faultyTruncate,
    faultySync,
    faultyFileSize,
    faultyLock,
    faultyUnlock,
    faultyCheckReservedLock,
    faultyFileControl,
    faultySectorSize,
    faultyDeviceCharacteristics,
    faultyShmMap,
    faultyShmLock,
    faultyShmBarrier,
    faultyShmUnmap,
    nullptr,
    nullptr,
};

int faultyOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* ours = reinterpret_cast<FaultyFile*>(file);
    ours->base.pMethods = nullptr;
    ours->real = reinterpret_cast<sqlite3_file*>(ours + 1);
    const int rc = g_real->xOpen(g_real, name, ours->real, flags, outFlags);
    // SQLite calls xClose only when pMethods is set: leave it unset when the
    // real file was not opened.
    if (ours->real->pMethods)
        ours->base.pMethods = &g_methods;
    return rc;
}

int faultyDelete(sqlite3_vfs*, const char* name, int syncDirectory)
{
    return g_real->xDelete(g_real, name, syncDirectory);
}

int faultyAccess(sqlite3_vfs*, const char* name, int flags, int* result)
{
    return g_real->xAccess(g_real, name, flags, result);
}

int faultyFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return g_real->xFullPathname(g_real, name, size, out);
}

void* faultyDlOpen(sqlite3_vfs*, const char* name)
{
    return g_real->xDlOpen(g_real, name);
}

void faultyDlError(sqlite3_vfs*, int size, char* message)
{
    g_real->xDlError(g_real, size, message);
}

void (*faultyDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return g_real->xDlSym(g_real, handle, symbol);
}

void faultyDlClose(sqlite3_vfs*, void* handle)
{
    g_real->xDlClose(g_real, handle);
}

int faultyRandomness(sqlite3_vfs*, int size, char* out)
{
    return g_real->xRandomness(g_real, size, out);
}

int faultySleep(sqlite3_vfs*, int microseconds)
{
    return g_real->xSleep(g_real, microseconds);
}

int faultyCurrentTime(sqlite3_vfs*, double* now)
{
    return g_real->xCurrentTime(g_real, now);
}

int faultyGetLastError(sqlite3_vfs*, int size, char* message)
{
    return g_real->xGetLastError ? g_real->xGetLastError(g_real, size, message) : 0;
}

int faultyCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now)
{
    return g_real->xCurrentTimeInt64(g_real, now);
}

} // namespace

void FaultyDisk::install()
{
    if (g_real)
        return;
    g_real = sqlite3_vfs_find(nullptr);
    g_vfs.iVersion = 2;
    g_vfs.szOsFile = static_cast<int>(sizeof(FaultyFile)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = "tarrio-faulty-disk";
    g_vfs.xOpen = faultyOpen;
    g_vfs.xDelete = faultyDelete;
    g_vfs.xAccess = faultyAccess;
    g_vfs.xFullPathname = faultyFullPathname;
    g_vfs.xDlOpen = faultyDlOpen;
    g_vfs.xDlError = faultyDlError;
    g_vfs.xDlSym = faultyDlSym;
    g_vfs.xDlClose = faultyDlClose;
    g_vfs.xRandomness = faultyRandomness;
    g_vfs.xSleep = faultySleep;
    g_vfs.xCurrentTime = faultyCurrentTime;
    g_vfs.xGetLastError = faultyGetLastError;
    g_vfs.xCurrentTimeInt64 = faultyCurrentTimeInt64;
    sqlite3_vfs_register(&g_vfs, 1);
}

void FaultyDisk::failAfter(qint64 bytes, int code)
{
    g_fault = Fault { true, std::max<qint64>(bytes, 0), code, false, false };
    g_written = 0;
}

void FaultyDisk::heal()
{
    g_fault = Fault {};
    g_written = 0;
}

qint64 FaultyDisk::written()
{
    return g_written;
}

bool FaultyDisk::refusedAny()
{
    return g_fault.refused;
}
