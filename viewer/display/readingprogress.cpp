/*
 * Turns plain values describing the reader's place into what a comic record stores; each function
 * works from its arguments alone and keeps no state.
 */
#include "readingprogress.h"

#include <algorithm>

namespace ReadingProgress {

int recordedPage(const Place &place)
{
    if (place.continuousPage >= 0)
        return place.continuousPage + 1;
    if (!place.doublePage || !place.showsPair)
        return place.index + 1;
    // With 10 pages, a pair at index 8 gives 10, while a pair at index 7 gives 8.
    if (place.index + 2 >= place.pageCount)
        return place.pageCount;
    return std::min(place.index + 1, place.pageCount);
}

QList<int> pagedIndexes(const Place &place)
{
    QList<int> pages{place.index};
    if (place.doublePage && place.showsPair && place.index + 1 < place.pageCount)
        pages.append(place.index + 1);
    return pages;
}

void writeBookmarks(const QList<int> &pages, int &first, int &second, int &third)
{
    first = pages.size() > 0 ? pages[0] : -1;
    second = pages.size() > 1 ? pages[1] : -1;
    third = pages.size() > 2 ? pages[2] : -1;
}

int recordedLevel(int field, int applied, int stored, int neutral)
{
    // A field at -1 stays -1 for a neutral level; a field holding 50 is overwritten by it.
    const int level = applied != -1 ? applied : stored;
    return level != neutral || field != -1 ? level : field;
}

}
