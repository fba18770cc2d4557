#ifndef LARGEBLOCKS_H
#define LARGEBLOCKS_H

#include <QtGlobal>

namespace Zimbrel {

// Blocks from `threshold` bytes on are mapped for themselves and given back to the system when
// freed. Left to the C library, the bound rises with every large block freed: the large pages
// of comics, read by remote readers on many handler threads, then stay in each thread's heap once
// freed and add up to hundreds of megabytes that nothing uses. Called before threads start.
void returnLargeBlocksWhenFreed(qsizetype threshold);

// Gives the whole pages among the memory freed so far back to the system, from the heaps of
// every thread. It walks those heaps: for a moment after much was freed at once.
void returnFreedMemory();

}

#endif // LARGEBLOCKS_H
