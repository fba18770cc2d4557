/*
 * Links and unlinks tree nodes: insertion scans the siblings from the end, and deleting a node
 * frees its whole subtree through the recursive destructor.
 */
#include "folderitem.h"

#include "naturalorder.h"

FolderItem::FolderItem(const QList<QVariant> &values, FolderItem *parent)
    : parent(parent)
    , values(values)
{
}

FolderItem::~FolderItem()
{
    qDeleteAll(children);
}

int FolderItem::sortedPosition(const QString &name) const
{
    // After the last child that does not sort after the name: equal names keep their order.
    int position = int(children.size());
    while (position > 0 && naturalCollator.compare(children.at(position - 1)->name(), name) > 0)
        --position;
    return position;
}

void FolderItem::addChildSorted(FolderItem *child)
{
    child->parent = this;
    children.insert(sortedPosition(child->name()), child);
}

void FolderItem::removeChild(FolderItem *child)
{
    children.removeOne(child);
}

int FolderItem::row() const
{
    if (!parent)
        return 0;
    // The list holds non-const pointers, hence the cast; the lookup compares addresses and costs
    // time proportional to the number of siblings.
    return int(parent->children.indexOf(const_cast<FolderItem *>(this)));
}
