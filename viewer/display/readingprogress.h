#ifndef READINGPROGRESS_H
#define READINGPROGRESS_H

#include <QList>

// What the page view reports of the reader's place: the pages on screen and the page,
// bookmarks and levels written into a comic record for the library. No widgets.
namespace ReadingProgress {

// Where the reader stands: the comic's zero-based index and page count, double-page mode
// and whether the pipeline shows a pair now, and in continuous mode the strip's page.
struct Place {
    int index = 0;
    int pageCount = 0;
    bool doublePage = false;
    bool showsPair = false;
    // -1 outside continuous mode or while the strip has no pages.
    int continuousPage = -1;
};

// The one-based page written into the record: a pair that ends with the last page counts
// as read to the end.
int recordedPage(const Place &place);

// The zero-based pages on screen in paged mode: the index, and its partner when a pair shows.
QList<int> pagedIndexes(const Place &place);

// The record's three bookmark fields from the bookmarked pages in ascending order; fields
// past the list become -1, so a removed bookmark stays removed.
void writeBookmarks(const QList<int> &pages, int &first, int &second, int &third);

// A filter level for the record: the level pages were drawn with (`applied`, or `stored`
// when applied is -1), written when it is not `neutral` or the record already holds one.
int recordedLevel(int field, int applied, int stored, int neutral);

}

#endif
