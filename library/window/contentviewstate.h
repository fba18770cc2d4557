#ifndef CONTENTVIEWSTATE_H
#define CONTENTVIEWSTATE_H

#include <QMetaType>
#include <QtGlobal>

// Where a comics view was: the comic at the top of the visible area with its offset and
// extent (the anchor), and the current comic. Captured from and restored into a view.
struct ContentViewState {
    bool hasAnchor = false;
    qulonglong anchorComicId = 0;
    int anchorRow = -1;
    int anchorOffset = 0;
    int anchorRowExtent = 0;
    bool hasCurrent = false;
    qulonglong currentComicId = 0;

    friend bool operator==(const ContentViewState &, const ContentViewState &) = default;
};

Q_DECLARE_METATYPE(ContentViewState)

#endif
