#include "platform/FreedMemory.h"

// <malloc.h> is what defines __GLIBC__ here (through <features.h>): the
// glibc check comes after it.
#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

#if defined(__GLIBC__)
#define TARRIO_GLIBC_MALLOC 1
#else
#define TARRIO_GLIBC_MALLOC 0
#endif

bool FreedMemory::isSupported()
{
    return TARRIO_GLIBC_MALLOC;
}

void FreedMemory::giveBack()
{
#if TARRIO_GLIBC_MALLOC
    malloc_trim(0);
#endif
}

void FreedMemory::shareOneArena()
{
#if TARRIO_GLIBC_MALLOC
    mallopt(M_ARENA_MAX, 1);
#endif
}
