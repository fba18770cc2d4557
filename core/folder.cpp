/*
 * Copies folder records member by member, leaving the QObject base to LibraryItem, so a copy is an
 * object of its own holding the same data.
 */
#include "folder.h"

Folder::Folder(qulonglong folderId, qulonglong parent, const QString &folderName, const QString &folderPath)
    : knownParent(true)
    , knownId(true)
{
    id = folderId;
    parentId = parent;
    name = folderName;
    path = folderPath;
}

// For a folder not yet tied to a database row: both ids stay 0 and both known flags stay false.
Folder::Folder(const QString &folderName, const QString &folderPath)
{
    name = folderName;
    path = folderPath;
}

Folder::Folder(const Folder &other)
    : LibraryItem(other)
{
    *this = other;
}

Folder &Folder::operator=(const Folder &other)
{
    // The copy constructor relies on this assignment too, so a new field has to be added here or
    // copies lose it.
    LibraryItem::operator=(other);
    knownParent = other.knownParent;
    knownId = other.knownId;
    finished = other.finished;
    completed = other.completed;
    numChildren = other.numChildren;
    firstChildHash = other.firstChildHash;
    customImage = other.customImage;
    type = other.type;
    added = other.added;
    updated = other.updated;
    return *this;
}
