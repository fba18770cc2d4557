#ifndef LARGEBLOCKS_H
#define LARGEBLOCKS_H

#include <QtGlobal>

namespace Zimbrel {

// Blocks from `threshold` bytes on are mapped for themselves and given back to the system when
// freed. Left to the C library, the bound rises with every large block freed: the large pages
// of comics, read by remote readers on many handler threads, then stay in each thread's heap once
// freed and add up to hundreds of megabytes that nothing uses. Called before threads start.
void returnLargeBlocksWhenFreed(qsizetype threshold);

}

#endif // LARGEBLOCKS_H
