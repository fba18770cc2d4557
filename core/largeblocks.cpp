/*
 * Tunes glibc's allocator to return freed memory to the system; with other C libraries both
 * functions do nothing.
 */
#include "largeblocks.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace Zimbrel {

void returnLargeBlocksWhenFreed(qsizetype threshold)
{
#ifdef __GLIBC__
    // The cap of 32 MiB also keeps the value within an int.
    mallopt(M_MMAP_THRESHOLD, int(qMin<qsizetype>(threshold, 32 * 1024 * 1024)));
#else
    Q_UNUSED(threshold)
#endif
}

void returnFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}
