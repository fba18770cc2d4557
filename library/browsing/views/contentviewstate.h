#ifndef CONTENTVIEWSTATE_H
#define CONTENTVIEWSTATE_H

#include <QtGlobal>

// Where a comics view stood: the item at the top of its visible area and its current item,
// so a view switch or a navigation step can come back to the same place. A plain value.
struct ContentViewState {
    // Kind of the anchor item: 0 none, 1 a comic, 2 a folder tile, 3 the header above the grid.
    int hasAnchor = 0;
    // The anchor's comic id (kind 1) or folder id (kind 2).
    quint64 anchorComicId = 0;
    int anchorRow = -1;
    // How far the anchor row is scrolled out of view, and its height when the state was taken.
    double anchorOffset = 0;
    double anchorRowExtent = 0;
    // Kind of the current item: 0 none, 1 a comic, 2 a folder (grid only).
    int hasCurrent = 0;
    quint64 currentComicId = 0;
};

#endif
