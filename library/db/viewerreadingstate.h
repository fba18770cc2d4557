#ifndef VIEWERREADINGSTATE_H
#define VIEWERREADINGSTATE_H

#include <QtGlobal>

class ComicInfo;

// Stores what the viewer owns of a comic's metadata row: read, current page,
// opened flag, last time opened, bookmarks and image filters. Nothing else of
// the viewer's copy is written, so metadata edited in the library while the
// comic was open survives the viewer's report.
class ViewerReadingState
{
public:
    // info.id names the metadata row. Opens and removes a connection of the
    // calling thread to the library with that registry id. False when the
    // library is unknown or the statement failed.
    static bool store(qulonglong libraryId, const ComicInfo &info);
};

#endif
