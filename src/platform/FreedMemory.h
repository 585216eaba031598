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
};
