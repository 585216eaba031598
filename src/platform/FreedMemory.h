#pragma once

/// Gives memory the program no longer uses back to the system.
class FreedMemory {
public:
    FreedMemory() = delete;

    /// Returns the free pages of the heap to the system (glibc's
    /// malloc_trim(0), over every thread's arena). glibc keeps freed memory
    /// for reuse, and after large pictures were freed it raises its threshold
    /// for handing allocations to mmap, so a break's pictures would otherwise
    /// stay resident until the process ends. Elsewhere it does nothing.
    static void giveBack();

    /// Keeps the heap able to give back what a break used: every block of
    /// `bytes` or more goes straight to the system when it is freed (glibc's
    /// M_MMAP_THRESHOLD, fixed), and all threads share one arena
    /// (M_ARENA_MAX 1). malloc_trim() releases the top of the main arena
    /// only; the arenas of the threads that decode and blur pictures would
    /// otherwise keep what those threads freed resident for good. The
    /// program's few threads barely contend for the one arena. Call once,
    /// before any thread starts.
    static void returnBlocksOnFree(int bytes = 1024 * 1024);

    /// Whether the two calls above do anything here (glibc's allocator).
    static bool isSupported();
};
