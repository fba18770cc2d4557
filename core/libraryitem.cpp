/*
 * Copies the four data fields only; the QObject base starts fresh, so parent, children and
 * connections stay with the source.
 */
#include "libraryitem.h"

LibraryItem::LibraryItem(const LibraryItem &other)
    : QObject()
    , name(other.name)
    , path(other.path)
    , parentId(other.parentId)
    , id(other.id)
{
}

LibraryItem &LibraryItem::operator=(const LibraryItem &other)
{
    name = other.name;
    path = other.path;
    parentId = other.parentId;
    id = other.id;
    return *this;
}
