/*
 * Presents a library's special lists, labels and reading lists as one tree: the three groups share
 * the top level, split by two separator rows, and sublists hang below their reading list.
 * loadLibrary() fills the item lists from the database inside a model reset, and index() and
 * parent() translate between rows and item pointers. Edits write to the database first and touch
 * the items only once that has succeeded, so a failed write leaves the tree as it was. Dropped
 * comics are passed on as signals, while a dropped sublist is reordered here.
 */
#include "readinglistmodel.h"

#include "comicdragdata.h"
#include "comicmodel.h"
#include "dbhelper.h"
#include "libraryconnection.h"
#include "listitem.h"
#include "naturalorder.h"
#include "qslog.h"
#include "zimbrelutils.h"

#include <QDataStream>
#include <QMimeData>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// The pairs of a sublist drag: a 32-bit count, then (row, parent row) as two 32-bit integers
// each. A count the bytes cannot hold reads as no pair.
QList<QPair<int, int>> sublistRowsFromMimeData(const QMimeData *data)
{
    // Missing or malformed data gives an empty list, which the callers treat as a refused drop.
    QList<QPair<int, int>> pairs;
    if (!data || !data->hasFormat(QString::fromLatin1(ReadingListModel::sublistRowsMimeType)))
        return pairs;
    const QByteArray bytes = data->data(QString::fromLatin1(ReadingListModel::sublistRowsMimeType));
    QDataStream in(bytes);
    quint32 count = 0;
    in >> count;
    // Each pair takes 8 bytes after the 4-byte count, so two pairs need 4 + 16 = 20 bytes. The
    // product is computed in 64 bits because a huge count would wrap around in 32 and pass the
    // check.
    if (in.status() != QDataStream::Ok || qint64(count) * 8 > bytes.size() - 4)
        return pairs;
    for (quint32 i = 0; i < count; ++i) {
        qint32 row = 0, parentRow = 0;
        in >> row >> parentRow;
        // A read that fails halfway discards the pairs already read as well.
        if (in.status() != QDataStream::Ok)
            return {};
        pairs.append({ row, parentRow });
    }
    return pairs;
}

} // namespace

ReadingListModel::ReadingListModel(QObject *parent)
    : QAbstractItemModel(parent)
    , m_separator1(new ReadingListSeparatorItem)
    , m_separator2(new ReadingListSeparatorItem)
{
}

ReadingListModel::~ReadingListModel()
{
    // The separators are not part of what clearItems() frees: they survive each reload and go only
    // with the model.
    clearItems();
    delete m_separator1;
    delete m_separator2;
}

// ---- Item-model interface -----------------------------------------------------------------------

ListItem *ReadingListModel::itemAt(const QModelIndex &index) const
{
    // An index of another model, such as a proxy on top of this one, carries an internal pointer
    // of its own, and casting that to ListItem would be undefined.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<ListItem *>(index.internalPointer());
}

// Walks the top level from top to bottom: special lists, separator, labels, separator, reading
// lists. With three special lists and two labels, rows 0 to 2 are special lists, 3 is a separator,
// 4 and 5 are labels, 6 is a separator and the reading lists start at 7. The item pointer goes
// into the index, so an item must outlive the indexes made for it.
QModelIndex ReadingListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!m_rootItem || !hasIndex(row, column, parent))
        return {};
    if (parent.isValid()) {
        // Only reading lists have children; below a label, special list or separator there is no
        // valid index.
        auto *list = dynamic_cast<ReadingListItem *>(itemAt(parent));
        if (!list || row >= list->children.size())
            return {};
        return createIndex(row, column, list->children.at(row));
    }
    const int specials = int(m_specialLists.size());
    if (row < specials)
        return createIndex(row, column, m_specialLists.at(row));
    if (row == specials)
        return createIndex(row, column, m_separator1);
    if (row < labelsStart() + m_labels.size())
        return createIndex(row, column, m_labels.at(row - labelsStart()));
    if (row == listsStart() - 1)
        return createIndex(row, column, m_separator2);
    const int list = row - listsStart();
    if (list < m_rootItem->children.size())
        return createIndex(row, column, m_rootItem->children.at(list));
    return {};
}

QModelIndex ReadingListModel::parent(const QModelIndex &index) const
{
    // The cast leaves out special lists, labels and separators, which always sit on the top level.
    // A list directly under the root is top-level too, because the root itself is never shown.
    auto *list = dynamic_cast<ReadingListItem *>(itemAt(index));
    if (!list || !list->parent || list->parent == m_rootItem)
        return {};
    ReadingListItem *parentList = list->parent;
    if (parentList->parent != m_rootItem)
        return {};
    // ReadingListItem::row() counts within the reading lists only, so the rows of the groups above
    // are added to get the row index() would use.
    return createIndex(listsStart() + parentList->row(), 0, parentList);
}

int ReadingListModel::rowCount(const QModelIndex &parent) const
{
    // Without a root no library is loaded, and then even the two separators are not reported.
    if (!m_rootItem)
        return 0;
    // The 2 stands for the separators, which are present even when there are no labels or lists.
    if (!parent.isValid())
        return int(m_specialLists.size() + m_labels.size() + m_rootItem->children.size()) + 2;
    if (parent.column() > 0)
        return 0;
    if (auto *list = dynamic_cast<ReadingListItem *>(itemAt(parent)))
        return int(list->children.size());
    return 0;
}

int ReadingListModel::columnCount(const QModelIndex &parent) const
{
    // An invalid index gives a null item, which fails the cast, so the top level reports one
    // column.
    if (dynamic_cast<ReadingListSeparatorItem *>(itemAt(parent)))
        return 0;
    return 1;
}

QVariant ReadingListModel::data(const QModelIndex &index, int role) const
{
    ListItem *item = itemAt(index);
    if (!item)
        return {};
    const bool separator = dynamic_cast<ReadingListSeparatorItem *>(item) != nullptr;
    switch (role) {
    case Qt::DisplayRole:
        // QList::value() returns an invalid QVariant for a column past the end instead of
        // asserting. Column 0 is the name.
        return separator ? QVariant() : item->values.value(index.column());
    case Qt::DecorationRole:
        return separator ? QVariant() : QVariant(item->icon());
    case ListItemTypeRole:
        if (dynamic_cast<SpecialListItem *>(item))
            return int(SpecialList);
        if (dynamic_cast<LabelItem *>(item))
            return int(Label);
        if (dynamic_cast<ReadingListItem *>(item))
            return int(ReadingList);
        return int(Separator);
    case ListItemIdRole:
        QLOG_DEBUG() << "getting role";
        // Ids are unique only within one kind of item: a label and a reading list may share a
        // number, and separators report 0. Read it together with ListItemTypeRole.
        return item->id();
    case ListLabelColorRole:
        if (auto *label = dynamic_cast<LabelItem *>(item))
            return label->colorId();
        return {};
    case ListSpecialTypeRole:
        if (dynamic_cast<SpecialListItem *>(item)) {
            if (item->values.size() >= 2)
                return QVariant::fromValue(static_cast<TypeSpecialList>(item->values.at(1).toInt()));
            QLOG_WARN() << "TypeSpecialList not available";
            // An item without a type is reported as the reading list rather than as nothing, so
            // the role gives a TypeSpecialList for any special list.
            return QVariant::fromValue(ReadingSpecialList);
        }
        return {};
    default:
        return {};
    }
}

QVariant ReadingListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The header text is the root's own first value, so there is none before a library is loaded.
    if (m_rootItem && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_rootItem->values.value(section);
    return {};
}

Qt::ItemFlags ReadingListModel::flags(const QModelIndex &index) const
{
    ListItem *item = itemAt(index);
    if (!item || dynamic_cast<ReadingListSeparatorItem *>(item))
        return Qt::NoItemFlags;
    // Only sublists can be dragged: the top level is sorted by name or colour, and a manual order
    // exists only below a reading list.
    auto *list = dynamic_cast<ReadingListItem *>(item);
    if (list && list->parent && list->parent != m_rootItem)
        return Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled;
}

// ---- Loading ------------------------------------------------------------------------------------

void ReadingListModel::loadLibrary(const QString &libraryDataPath)
{
    // The reset must enclose the deletion as well as the loading, since indexes held by views
    // point straight at the items that clearItems() frees.
    beginResetModel();
    clearItems();
    m_libraryDataPath = libraryDataPath;
    {
        // The block removes the connection before endResetModel() makes the views read the model
        // again.
        LibraryConnection connection(libraryDataPath);
        m_specialLists = loadSpecialLists(connection.db());
        loadLabels(connection.db());
        loadReadingLists(connection.db());
    }
    endResetModel();
}

void ReadingListModel::clearItems()
{
    // The root doubles as the mark of a loaded library. loadReadingLists() creates it before
    // running its query, so it exists even after a failed query and the other lists are freed
    // along with it.
    if (!m_rootItem)
        return;
    // Deleting the root frees all reading lists and sublists through their destructors;
    // m_listsById merely borrows these pointers, so it is just emptied.
    delete m_rootItem;
    m_rootItem = nullptr;
    qDeleteAll(m_specialLists);
    qDeleteAll(m_labels);
    m_specialLists.clear();
    m_labels.clear();
    m_listsById.clear();
}

QList<SpecialListItem *> ReadingListModel::loadSpecialLists(QSqlDatabase &db)
{
    QList<SpecialListItem *> lists;
    {
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("SELECT * FROM default_reading_list ORDER BY id,name"))) {
            const QSqlRecord record = query.record();
            const int name = record.indexOf(QStringLiteral("name"));
            const int id = record.indexOf(QStringLiteral("id"));
            // The row's id becomes the second value, which icon() and id() interpret as the
            // TypeSpecialList.
            while (query.next())
                lists.append(new SpecialListItem({ query.value(name), query.value(id) }));
        }
    }
    // These two lists have no row in the table and are slotted in after its first entry: rows A, B
    // become A, Reading, Recent, B. The clamp covers a short table; with no rows at all the result
    // is Reading, Recent.
    lists.insert(std::min<qsizetype>(1, lists.size()),
                 new SpecialListItem({ QStringLiteral("Reading"), int(ReadingSpecialList) }));
    lists.insert(std::min<qsizetype>(2, lists.size()),
                 new SpecialListItem({ QStringLiteral("Recent"), int(RecentSpecialList) }));
    return lists;
}

void ReadingListModel::loadLabels(QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT * FROM label ORDER BY ordering,name")))
        return;
    const QSqlRecord record = query.record();
    const int name = record.indexOf(QStringLiteral("name"));
    const int color = record.indexOf(QStringLiteral("color"));
    const int id = record.indexOf(QStringLiteral("id"));
    const int ordering = record.indexOf(QStringLiteral("ordering"));
    // The query order is not final: insertLabelSorted() places each label by colour number and
    // then name. The ordering column supplies that colour number, as LabelItem::colorId() reads
    // the fourth value.
    while (query.next())
        insertLabelSorted(new LabelItem({ query.value(name), query.value(color), query.value(id), query.value(ordering) }));
}

// Skips the lower colour numbers first, then the smaller names within the same colour. With (1,
// a), (2, b), (2, d) in place, a label (2, c) gets position 2. Both passes rely on m_labels being
// sorted already, so insertions have to go through this position.
int ReadingListModel::labelPosition(const LabelItem *label) const
{
    const int colour = label->colorId();
    int position = 0;
    while (position < m_labels.size() && m_labels.at(position)->colorId() < colour)
        ++position;
    while (position < m_labels.size() && m_labels.at(position)->colorId() == colour
           && naturalCollator.compare(m_labels.at(position)->name(), label->name()) < 0)
        ++position;
    return position;
}

int ReadingListModel::insertLabelSorted(LabelItem *label)
{
    const int position = labelPosition(label);
    if (position < m_labels.size())
        QLOG_DEBUG() << "insertando label en  " << position << "-" << label->name();
    else
        QLOG_DEBUG() << "insertando label al final " << label->name();
    // No row signals are sent here, which is right only inside the reset of loadLibrary();
    // insertLabel() does its own insertion between beginInsertRows() and endInsertRows().
    m_labels.insert(position, label);
    return position;
}

void ReadingListModel::loadReadingLists(QSqlDatabase &db)
{
    // The root is not a database row. Its id 0 makes sortedPosition() order the top-level lists by
    // name instead of by ordering.
    m_rootItem = new ReadingListItem({ QStringLiteral("ROOT"), 0, true, false });
    m_listsById.insert(0, m_rootItem);
    QSqlQuery query(db);
    // Lists without a parent come first, so they are in m_listsById by the time their sublists
    // look them up.
    if (!query.exec(QStringLiteral("select * from reading_list order by parentId IS NULL DESC")))
        return;
    const QSqlRecord record = query.record();
    const int name = record.indexOf(QStringLiteral("name"));
    const int id = record.indexOf(QStringLiteral("id"));
    const int finished = record.indexOf(QStringLiteral("finished"));
    const int completed = record.indexOf(QStringLiteral("completed"));
    const int ordering = record.indexOf(QStringLiteral("ordering"));
    const int parentId = record.indexOf(QStringLiteral("parentId"));
    while (query.next()) {
        ReadingListItem *parent = query.value(parentId).isNull()
            ? m_rootItem
            : m_listsById.value(query.value(parentId).toULongLong());
        // The parent id matches no list read so far, so this row is left out of the tree.
        if (!parent)
            continue;
        auto *item = new ReadingListItem({ query.value(name), query.value(id), query.value(finished).toBool(),
                                           query.value(completed).toBool(), query.value(ordering).toInt() });
        parent->addChildSorted(item);
        m_listsById.insert(item->id(), item);
    }
}

// ---- Edits --------------------------------------------------------------------------------------

bool ReadingListModel::insertLabel(const QString &name, Zimbrel::LabelColors colour)
{
    if (!m_rootItem)
        return false;
    qulonglong id = 0;
    {
        LibraryConnection connection(m_libraryDataPath);
        if (connection.isOpen())
            id = DBHelper::insertLabel(name, colour, connection.db());
    }
    // The id stays 0 if the connection did not open, so this one test covers that and an insert
    // that returned 0.
    if (id == 0)
        return false;
    auto *label = new LabelItem({ name, labelColorName(colour), id, int(colour) });
    // Views must be told the row before the label is inserted, so the position is computed first
    // and used for both.
    const int position = labelPosition(label);
    beginInsertRows({}, labelsStart() + position, labelsStart() + position);
    m_labels.insert(position, label);
    endInsertRows();
    return true;
}

bool ReadingListModel::insertReadingList(const QString &name)
{
    if (!m_rootItem)
        return false;
    qulonglong id = 0;
    {
        LibraryConnection connection(m_libraryDataPath);
        if (!connection.isOpen())
            return false;
        // Declared after the connection in the same block, so the query is destroyed first, as
        // LibraryConnection requires.
        QSqlQuery query(connection.db());
        query.prepare(QStringLiteral("INSERT INTO reading_list (name) VALUES (:name)"));
        query.bindValue(QStringLiteral(":name"), name);
        if (!query.exec())
            return false;
        id = query.lastInsertId().toULongLong();
    }
    auto *item = new ReadingListItem({ name, id, false, true, 0 });
    // The parent is the root, so the position goes by name. Nothing changes the children before
    // addChildSorted() computes it again, which is why both agree on the row.
    const int row = listsStart() + m_rootItem->sortedPosition(item);
    beginInsertRows({}, row, row);
    m_rootItem->addChildSorted(item);
    m_listsById.insert(id, item);
    endInsertRows();
    return true;
}

bool ReadingListModel::insertSublist(const QString &name, const QModelIndex &parentIndex)
{
    auto *parentList = dynamic_cast<ReadingListItem *>(itemAt(parentIndex));
    // An invalid index, a label, a special list or a separator cannot take a sublist.
    if (!parentList || parentList == m_rootItem)
        return false;
    // The child count puts the new sublist last as long as its siblings are numbered from 0
    // without gaps: after 0, 1, 2 it gets 3. renumberSublists() restores that numbering after
    // removals and moves.
    const int ordering = int(parentList->children.size());
    qulonglong id = 0;
    {
        LibraryConnection connection(m_libraryDataPath);
        if (connection.isOpen())
            id = DBHelper::insertReadingList(name, parentIndex.data(ListItemIdRole).toULongLong(), ordering,
                                             connection.db());
    }
    if (id == 0)
        return false;
    auto *item = new ReadingListItem({ name, id, false, true, ordering });
    const int row = parentList->sortedPosition(item);
    beginInsertRows(parentIndex, row, row);
    parentList->addChildSorted(item);
    m_listsById.insert(id, item);
    endInsertRows();
    return true;
}

bool ReadingListModel::renameItem(const QModelIndex &index, const QString &name)
{
    ListItem *item = itemAt(index);
    if (!item)
        return false;
    // Reading lists and sublists share one table and one path here; special lists and separators
    // fall through to the final false.
    if (auto *list = dynamic_cast<ReadingListItem *>(item)) {
        {
            LibraryConnection connection(m_libraryDataPath);
            if (!connection.isOpen())
                return false;
            QSqlQuery query(connection.db());
            query.prepare(QStringLiteral("UPDATE reading_list SET name = :name WHERE id = :id"));
            query.bindValue(QStringLiteral(":name"), name);
            query.bindValue(QStringLiteral(":id"), list->id());
            if (!query.exec())
                return false;
        }
        list->setName(name);
        // Sublists are announced as well: their views show the name too.
        emit dataChanged(index, index);
        return true;
    }
    if (auto *label = dynamic_cast<LabelItem *>(item)) {
        {
            LibraryConnection connection(m_libraryDataPath);
            if (!connection.isOpen() || !DBHelper::renameLabel(label->id(), name, connection.db()))
                return false;
        }
        label->setName(name);
        emit dataChanged(index, index);
        return true;
    }
    return false;
}

void ReadingListModel::forgetLists(ReadingListItem *item)
{
    // The entry goes only if it still points at this item, so another list stored under the same
    // id keeps its own. This must run before the item is deleted, as it reads the ids and children
    // of the whole branch.
    if (m_listsById.value(item->id()) == item)
        m_listsById.remove(item->id());
    for (ReadingListItem *child : std::as_const(item->children))
        forgetLists(child);
}

QModelIndex ReadingListModel::indexOfList(ReadingListItem *item) const
{
    if (!item || item == m_rootItem)
        return {};
    // A top-level list needs the offset of the groups above it, while a sublist's row is simply
    // its position in its parent.
    if (item->parent == m_rootItem)
        return index(listsStart() + item->row(), 0);
    return createIndex(item->row(), 0, item);
}

bool ReadingListModel::removeItem(const QModelIndex &index)
{
    ListItem *item = itemAt(index);
    if (!item)
        return false;
    QLOG_DEBUG() << "parent row :" << index.parent().data() << "-" << index.row();
    if (auto *list = dynamic_cast<ReadingListItem *>(item)) {
        // Fetched now because the list is gone by the time its siblings are renumbered.
        ReadingListItem *parentList = list->parent;
        QLOG_DEBUG() << "num children : " << (parentList ? parentList->children.size() : 0);
        {
            LibraryConnection connection(m_libraryDataPath);
            if (!connection.isOpen())
                return false;
            QSqlQuery query(connection.db());
            query.prepare(QStringLiteral("DELETE FROM reading_list WHERE id = :id"));
            query.bindValue(QStringLiteral(":id"), list->id());
            if (!query.exec()) {
                QLOG_ERROR() << "removeItem: the reading list could not be deleted" << query.lastError().text();
                return false;
            }
        }
        beginRemoveRows(index.parent(), index.row(), index.row());
        parentList->removeChild(list);
        QLOG_DEBUG() << "num children : " << parentList->children.size();
        forgetLists(list);
        endRemoveRows();
        // Deleted only after endRemoveRows(), since up to then views may still hold indexes
        // pointing at the item. This frees its sublists too.
        delete list;
        // Closes the gap in the numbering: removing the middle one of 0, 1, 2 leaves 0, 2, which
        // becomes 0, 1. A failure is only logged, because the list itself has already been
        // removed. Top-level lists are sorted by name and need no renumbering.
        if (parentList != m_rootItem && !renumberSublists(parentList->children))
            QLOG_ERROR() << "removeItem: the sublists could not be renumbered";
        QLOG_DEBUG() << "num children : " << parentList->children.size();
        return true;
    }
    if (auto *label = dynamic_cast<LabelItem *>(item)) {
        {
            LibraryConnection connection(m_libraryDataPath);
            if (!connection.isOpen())
                return false;
            QSqlQuery query(connection.db());
            query.prepare(QStringLiteral("DELETE FROM label WHERE id = :id"));
            query.bindValue(QStringLiteral(":id"), label->id());
            if (!query.exec()) {
                QLOG_ERROR() << "removeItem: the label could not be deleted" << query.lastError().text();
                return false;
            }
        }
        // Labels sit on the top level, hence the invalid parent; index.row() already includes the
        // rows above them.
        beginRemoveRows({}, index.row(), index.row());
        m_labels.removeOne(label);
        endRemoveRows();
        delete label;
        return true;
    }
    return false;
}

// ---- Drag and drop ------------------------------------------------------------------------------

QStringList ReadingListModel::mimeTypes() const
{
    return { QString::fromLatin1(ComicModel::comicsIdsMimeType), QString::fromLatin1(sublistRowsMimeType) };
}

QMimeData *ReadingListModel::mimeData(const QModelIndexList &indexes) const
{
    QLOG_DEBUG() << "mimeData requested" << indexes;
    if (indexes.isEmpty()) {
        QLOG_ERROR() << "mimeData requested: indexes is empty";
        // Callers get an empty object rather than null.
        return new QMimeData();
    }
    if (indexes.size() > 1)
        QLOG_DEBUG() << "mimeData requested for more than one index, this shouldn't be possible";
    const QModelIndex first = indexes.first();
    QLOG_DEBUG() << "mimeData requested for row : " << first.row();
    // The drag is described by the item's row and its parent's row, not by ids, so it is valid
    // only while the rows stay as they are. QDataStream writes the list as a count followed by the
    // pairs, 12 bytes for this single one, which is the layout sublistRowsFromMimeData() expects.
    QList<QPair<int, int>> pairs { { first.row(), first.parent().row() } };
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << pairs;
    auto *mime = new QMimeData();
    mime->setData(QString::fromLatin1(sublistRowsMimeType), bytes);
    return mime;
}

bool ReadingListModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int row, int column,
                                       const QModelIndex &parent) const
{
    QLOG_DEBUG() << "trying to drop into row = " << row << "column column = " << column << "parent" << parent;
    if (row == -1 || !data)
        return false;
    if (!parent.isValid()) {
        // On the top level the row is taken as the item being dropped on, not as a gap between
        // items. Separators refuse everything, and among the special lists only the favourites
        // accept a drop.
        ListItem *target = itemAt(index(row, 0));
        if (!target || dynamic_cast<ReadingListSeparatorItem *>(target))
            return false;
        if (auto *special = dynamic_cast<SpecialListItem *>(target)) {
            if (special->id() != FavoritesSpecialList)
                return false;
        }
    }
    if (data->hasFormat(QString::fromLatin1(ComicModel::comicsIdsMimeType)))
        return true;
    // Anything but comics has to be a sublist, which cannot be dropped on the top level.
    if (!parent.isValid())
        return false;
    const auto pairs = sublistRowsFromMimeData(data);
    // A sublist may only move within its own list, so the parent row recorded at the start of the
    // drag must match the target.
    return !pairs.isEmpty() && pairs.first().second == parent.row();
}

bool ReadingListModel::dropMimeData(const QMimeData *data, Qt::DropAction, int row, int column,
                                    const QModelIndex &parent)
{
    QLOG_DEBUG() << "drop mimedata into row = " << row << " column = " << column << "parent" << parent;
    if (!data)
        return false;
    // Comics take precedence if the data carries both formats.
    if (data->hasFormat(QString::fromLatin1(ComicModel::comicsIdsMimeType)))
        return dropComics(data, row, column, parent);
    if (data->hasFormat(QString::fromLatin1(sublistRowsMimeType)))
        return dropSublistRows(data, row, parent);
    return false;
}

bool ReadingListModel::dropComics(const QMimeData *data, int row, int column, const QModelIndex &parent)
{
    const QList<qulonglong> ids = comicIdsFromMimeData(data);
    QLOG_DEBUG() << "dropped : " << ids;
    if (ids.isEmpty())
        return false;
    // Row -1 means the drop landed on parent itself; otherwise the target is the item at that row
    // below parent.
    const QModelIndex target = row != -1 ? index(row, column, parent) : parent;
    ListItem *item = itemAt(target);
    // The model stores nothing for dropped comics: it picks the signal by the kind of target and
    // leaves the rest to the receiver. An invalid target is a null item, fails all three casts and
    // ends in false.
    if (auto *special = dynamic_cast<SpecialListItem *>(item)) {
        if (special->id() != FavoritesSpecialList)
            return false;
        QLOG_DEBUG() << "-------addComicsToFavorites : " << ids << " to " << special->id();
        emit addComicsToFavorites(ids);
        return true;
    }
    if (auto *label = dynamic_cast<LabelItem *>(item)) {
        QLOG_DEBUG() << "+++++++++++addComicsToLabel : " << ids << " to " << label->id();
        emit addComicsToLabel(ids, label->id());
        return true;
    }
    if (auto *list = dynamic_cast<ReadingListItem *>(item)) {
        QLOG_DEBUG() << "///////////addComicsToReadingList : " << ids << " to " << list->id();
        emit addComicsToReadingList(ids, list->id());
        return true;
    }
    return false;
}

bool ReadingListModel::dropSublistRows(const QMimeData *data, int row, const QModelIndex &parent)
{
    const auto pairs = sublistRowsFromMimeData(data);
    QLOG_DEBUG() << "dropped : " << pairs;
    if (pairs.isEmpty())
        return false;
    const int source = pairs.first().first;
    QModelIndex listIndex = parent;
    int destination = row;
    if (row == -1) {
        QLOG_DEBUG() << "droping inside parent";
        // Dropped onto a sublist: parent is that sublist, so its row is the destination and the
        // list to reorder is one level up.
        destination = parent.row();
        listIndex = parent.parent();
    } else if (row > source) {
        // A drop between two rows names the row it goes before, counted with the dragged row
        // still in place.
        destination = row - 1;
    }
    QLOG_DEBUG() << "move " << source << "-" << destination;
    // Dropping just before or just after the dragged row changes nothing: for source 1, rows 1 and
    // 2 both give destination 1. A negative destination comes from a drop on no item at all.
    if (destination == source || destination < 0)
        return false;
    // The rows come from the drag data, so they are checked against the current tree: the target
    // must be a top-level list, the same one the drag started in, and still have the source row.
    auto *list = dynamic_cast<ReadingListItem *>(itemAt(listIndex));
    if (!list || list == m_rootItem || list->parent != m_rootItem || pairs.first().second != listIndex.row()
        || source < 0 || source >= list->children.size())
        return false;
    // A row past the end means the last place: row 9 among three sublists becomes 2. The clamp can
    // land on the source itself, hence the second comparison.
    destination = std::min(destination, int(list->children.size()) - 1);
    if (destination == source)
        return false;

    // The new order is tried on a copy, so the list and its views stay unchanged if the database
    // refuses it.
    QList<ReadingListItem *> reordered = list->children;
    reordered.move(source, destination);
    if (!renumberSublists(reordered))
        return false;
    // beginMoveRows() wants the row to insert before, counted with the moved row still in place,
    // whereas QList::move() takes the final position. Moving 0 to 2 therefore announces 3, while
    // moving 2 to 0 announces 0.
    beginMoveRows(listIndex, source, source, listIndex, destination > source ? destination + 1 : destination);
    list->children.move(source, destination);
    endMoveRows();
    return true;
}

// Numbers the sublists 0, 1, 2 and so on in the order given, which may differ from the current
// order of the tree. The items take their new ordering only after the database has accepted it, so
// both keep the old numbers on failure.
bool ReadingListModel::renumberSublists(const QList<ReadingListItem *> &children)
{
    QList<qulonglong> ids;
    for (const ReadingListItem *child : children)
        ids.append(child->id());
    {
        LibraryConnection connection(m_libraryDataPath);
        if (!connection.isOpen() || !DBHelper::setReadingListsOrdering(ids, connection.db()))
            return false;
    }
    for (int i = 0; i < children.size(); ++i)
        children.at(i)->setOrdering(i);
    return true;
}

bool ReadingListModel::rowIsReadingList(int row, const QModelIndex &parent) const
{
    // A valid parent is enough because only reading lists have children, so anything below the top
    // level is a sublist.
    return parent.isValid() || row >= listsStart();
}
