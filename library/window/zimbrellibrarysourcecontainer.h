#ifndef ZIMBRELLIBRARYSOURCECONTAINER_H
#define ZIMBRELLIBRARYSOURCECONTAINER_H

#include "views/contentviewstate.h"

#include <QMetaType>
#include <QPersistentModelIndex>

// One place of the navigation history: a folder (an invalid index is the library root) or
// an item of the lists tree, with the comics view's state recorded for it. The index is
// persistent, so it never dangles when its model drops the row; entries made by the
// navigation also carry the source's database key, so that a model reloaded from the
// database finds the same source again (or learns that it is gone). Two containers are the
// same entry when their keys (or, without keys, their indexes) and types match; the view
// state is not compared.
struct ZimbrelLibrarySourceContainer {
    enum Type { None = 0, Folder = 1, List = 2 };

    QPersistentModelIndex sourceModelIndex;
    Type type = None;
    ContentViewState viewState;
    // Folder: the folder id (1 the root). List: the special list's type or the label's or
    // reading list's id; 0 when the entry has no key.
    qulonglong sourceId = 0;
    // List: the kind of item in the lists tree (special list, label, reading list); -1 none.
    int listItemType = -1;

    bool hasKey() const { return sourceId != 0 || listItemType >= 0; }
    bool sameEntry(const ZimbrelLibrarySourceContainer &other) const
    {
        if (type != other.type)
            return false;
        if (hasKey() && other.hasKey())
            return sourceId == other.sourceId && listItemType == other.listItemType;
        return sourceModelIndex == other.sourceModelIndex;
    }
    bool operator==(const ZimbrelLibrarySourceContainer &other) const { return sameEntry(other); }
};

Q_DECLARE_METATYPE(ZimbrelLibrarySourceContainer)

#endif
