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

    /// Keeps the heap able to give back what a break used: all threads share
    /// one arena (glibc's M_ARENA_MAX 1). malloc_trim() cannot release the
    /// top of another thread's arena, so what the threads that decode and
    /// blur pictures freed would otherwise stay resident for good. Large
    /// blocks are left on the heap (not mapped one by one): a break's
    /// pictures then reuse pages already there, and the overlay appears
    /// sooner. The program's few threads barely contend for the one arena.
    /// Call once, before any thread starts.
    static void shareOneArena();

    /// Whether the two calls above do anything here (glibc's allocator).
    static bool isSupported();
};
