/*
 * Gives subclasses flat indexing: items have no parent, hasIndex rejects cells outside the
 * subclass's row and column counts, and valid items are selectable but not editable.
 */
#include "jsonmodel.h"

QModelIndex JSONModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return {};
    return createIndex(row, column);
}

QModelIndex JSONModel::parent(const QModelIndex &) const
{
    return {};
}

Qt::ItemFlags JSONModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}
