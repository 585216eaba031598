/*
 * Reads the second field of /proc/self/statm, resident pages, and converts it to MiB using the
 * system page size.
 */
#include "ResidentMemory.h"

#include <cstdio>
#include <unistd.h>

double residentMiB()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}
