#ifndef ZIMBRELLIBRARYSOURCECONTAINER_H
#define ZIMBRELLIBRARYSOURCECONTAINER_H

#include "views/contentviewstate.h"

#include <QMetaType>
#include <QModelIndex>

// One place of the navigation history: a folder (an invalid index is the library root) or
// an item of the lists tree, with the comics view's state recorded for it. Two containers
// are the same entry when index and type match; the view state is not compared.
struct ZimbrelLibrarySourceContainer {
    enum Type { None = 0, Folder = 1, List = 2 };

    QModelIndex sourceModelIndex;
    Type type = None;
    ContentViewState viewState;

    bool sameEntry(const ZimbrelLibrarySourceContainer &other) const
    {
        return sourceModelIndex == other.sourceModelIndex && type == other.type;
    }
    bool operator==(const ZimbrelLibrarySourceContainer &other) const { return sameEntry(other); }
};

Q_DECLARE_METATYPE(ZimbrelLibrarySourceContainer)

#endif
