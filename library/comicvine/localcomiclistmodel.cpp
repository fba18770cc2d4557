/*
 * Holds the comics as a one-column flat list and keeps those set aside in a second list,
 * m_removed. Moves reorder the first list; moveToRemoved shifts a block into the second and
 * appends blank comics at the end, and refillEmptyRows later puts the set-aside comics into blank
 * rows from the top. Selections are first reduced to one first-to-last range.
 */
#include "localcomiclistmodel.h"

#include <QFileInfo>

#include <algorithm>

LocalComicListModel::LocalComicListModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

void LocalComicListModel::load(const QList<ComicDB> &comics)
{
    // Views drop their indexes and selection on a reset, and comics set aside from the previous
    // list are forgotten with it.
    beginResetModel();
    m_comics = comics;
    m_removed.clear();
    endResetModel();
}

QModelIndex LocalComicListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return {};
    return createIndex(row, column);
}

QModelIndex LocalComicListModel::parent(const QModelIndex &) const
{
    return {};
}

int LocalComicListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_comics.size());
}

int LocalComicListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant LocalComicListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_comics.size())
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role == Qt::DisplayRole)
        return fileNameOf(m_comics.at(index.row()));
    return {};
}

Qt::ItemFlags LocalComicListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QVariant LocalComicListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == 0)
        return tr("file name");
    return {};
}

ComicDB LocalComicListModel::getComic(int row) const
{
    if (row < 0 || row >= m_comics.size())
        return {};
    return m_comics.at(row);
}

void LocalComicListModel::addExtraRows(int numRows)
{
    m_numExtraRows = numRows;
    for (int i = 0; i < numRows; ++i)
        m_comics.append(ComicDB());
}

std::pair<int, int> LocalComicListModel::blockOf(const QList<QModelIndex> &indexes)
{
    // The list must not be empty; the callers check that first. Selection order does not matter,
    // but a gap does not split the block: rows 1 and 3 give (1, 3), which includes row 2.
    int first = indexes.first().row();
    int last = first;
    for (const QModelIndex &index : indexes) {
        first = std::min(first, index.row());
        last = std::max(last, index.row());
    }
    return { first, last };
}

void LocalComicListModel::moveSelectionUp(const QList<QModelIndex> &selectedIndexes)
{
    if (selectedIndexes.isEmpty())
        return;
    const auto [first, last] = blockOf(selectedIndexes);
    if (first <= 0 || last >= m_comics.size())
        return;
    beginMoveRows(QModelIndex(), first, last, QModelIndex(), first - 1);
    // Going from the top carries the row above down through the block: with rows 2 to 3 selected,
    // B C D becomes C B D, then C D B.
    for (int row = first; row <= last; ++row)
        m_comics.swapItemsAt(row, row - 1);
    endMoveRows();
}

void LocalComicListModel::moveSelectionDown(const QList<QModelIndex> &selectedIndexes)
{
    if (selectedIndexes.isEmpty())
        return;
    const auto [first, last] = blockOf(selectedIndexes);
    if (first < 0 || last + 1 >= m_comics.size())
        return;
    // Qt wants the row before which the block will stand, numbered as before the move. Moving rows
    // 2 to 3 down by one therefore names 5, as row 4 has to end up above them.
    beginMoveRows(QModelIndex(), first, last, QModelIndex(), last + 2);
    // Must run from the bottom, so that the row below travels up through the block and the block
    // keeps its order.
    for (int row = last; row >= first; --row)
        m_comics.swapItemsAt(row, row + 1);
    endMoveRows();
}

void LocalComicListModel::moveToRemoved(const QList<QModelIndex> &selectedIndexes)
{
    if (selectedIndexes.isEmpty())
        return;
    const auto [first, last] = blockOf(selectedIndexes);
    if (first < 0 || last >= m_comics.size())
        return;
    beginRemoveRows(QModelIndex(), first, last);
    // Taking from the end keeps the remaining row numbers valid, and prepending restores the
    // original order. This block lands ahead of comics set aside earlier.
    for (int row = last; row >= first; --row)
        m_removed.prepend(m_comics.takeAt(row));
    endRemoveRows();

    const int start = int(m_comics.size());
    const int added = int(m_removed.size());
    beginInsertRows(QModelIndex(), start, start + added - 1);
    for (int i = 0; i < added; ++i)
        m_comics.append(ComicDB());
    endInsertRows();
}

void LocalComicListModel::refillEmptyRows()
{
    int next = 0;
    for (int row = 0; row < m_comics.size() && next < m_removed.size(); ++row) {
        // A blank row is recognised by its empty path alone.
        if (!m_comics.at(row).path.isEmpty())
            continue;
        // The blank is removed and the comic inserted at the same row, so the row count is
        // unchanged after each round and the loop can go on to the next row.
        beginRemoveRows(QModelIndex(), row, row);
        m_comics.removeAt(row);
        endRemoveRows();
        beginInsertRows(QModelIndex(), row, row);
        m_comics.insert(row, m_removed.at(next++));
        endInsertRows();
    }
    m_removed.clear();
}

QString LocalComicListModel::fileNameOf(const ComicDB &comic)
{
    return QFileInfo(comic.path).fileName();
}
