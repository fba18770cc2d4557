/*
 * Presents the folder table of one library as a tree of FolderItem nodes. readFolderTree builds a
 * detached tree from the database; loadLibrary swaps it in under a model reset, while
 * reloadFromDatabase merges it into the live nodes so that views keep their state. m_itemsById
 * points at the same nodes without owning them, so code that adds or frees nodes has to keep it in
 * step. The root is the row with id 1 and has no index: an invalid index stands for it. Edits
 * commit to the database first, then change the nodes, call treeChanged and notify the views.
 */
#include "foldermodel.h"

#include "dbhelper.h"
#include "folderitem.h"
#include "libraryconnection.h"
#include "naturalorder.h"
#include "qslog.h"

#include <QDir>
#include <QFileIconProvider>
#include <QHash>
#include <QPainter>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace {

constexpr int valueCount = 10;

// The order has to match FolderModel::Columns, because the values read here are later addressed by
// that enum, for example values[Type].
const char *const columnNames[valueCount] = { "name", "path", "finished", "completed", "numChildren",
                                              "firstChildHash", "customImage", "type", "added", "updated" };

// Looks the column names up once per result set, so a "SELECT *" works whatever order the table
// has its columns in.
struct ColumnPositions {
    explicit ColumnPositions(const QSqlRecord &record)
    {
        for (int i = 0; i < valueCount; ++i)
            positions[i] = record.indexOf(QLatin1String(columnNames[i]));
        id = record.indexOf(QLatin1String("id"));
        parentId = record.indexOf(QLatin1String("parentId"));
    }
    QList<QVariant> values(const QSqlQuery &query) const
    {
        QList<QVariant> list;
        list.reserve(valueCount);
        for (int i = 0; i < valueCount; ++i) {
            // A column the table lacks has position -1 and yields an empty value, so the list
            // still has ten entries and the positions after it do not shift.
            QVariant value = positions[i] < 0 ? QVariant() : query.value(positions[i]);
            // The flags are bools in the tree whether they were read or set by an edit.
            if ((i == FolderModel::Finished || i == FolderModel::Completed) && !value.isNull())
                value = value.toBool();
            list.append(value);
        }
        return list;
    }
    int positions[valueCount];
    int id = -1;
    int parentId = -1;
};

// Paints the overlay at (4, 7) on the 16 x 16 system folder icon, once for the four combinations
// of normal or selected with off or on.
QIcon overlayFolderIcon(const QPixmap &overlay)
{
    const QIcon folder = QFileIconProvider().icon(QFileIconProvider::Folder);
    QIcon icon;
    for (QIcon::Mode mode : { QIcon::Normal, QIcon::Selected }) {
        for (QIcon::State state : { QIcon::Off, QIcon::On }) {
            QPixmap pixmap = folder.pixmap(16, 16, mode, state);
            // A platform without a folder icon gives a null pixmap, which QPainter cannot paint
            // on.
            if (pixmap.isNull())
                continue;
            QPainter painter(&pixmap);
            painter.drawPixmap(4, 7, overlay);
            // Painting ends before the icon takes its copy, so the overlay is complete in it.
            painter.end();
            icon.addPixmap(pixmap, mode, state);
        }
    }
    return icon;
}

// Appends the item itself first, then its descendants depth first. Callers count on the item being
// included, for example to drop its own id from the map along with those below it.
void collectSubtree(FolderItem *item, QList<FolderItem *> &items)
{
    items.append(item);
    for (FolderItem *child : std::as_const(item->children))
        collectSubtree(child, items);
}

} // namespace

QString comicCoverPathInDataFolder(const QString &libraryDataPath, const QString &hash)
{
    // With the data path "/data" and the hash "ab12" this gives "/data/covers/ab12.jpg".
    return QDir(QDir(libraryDataPath).filePath(QStringLiteral("covers"))).filePath(hash + QStringLiteral(".jpg"));
}

FolderModel::FolderModel(QObject *parent)
    : QAbstractItemModel(parent)
{
    watchTheme(this);
}

FolderModel::~FolderModel()
{
    // Frees the whole tree through the node destructor; the pointers in m_itemsById are borrowed
    // and need no deletion.
    delete m_root;
}

// Keeps both icons ready as members, so data() can return one per row without painting the overlay
// again.
void FolderModel::restyle(const Theme &theme)
{
    if (!theme.sidebarIcons.useSystemFolderIcons) {
        m_folderIcon = theme.navigationTree.folderIcon;
        m_finishedFolderIcon = theme.navigationTree.folderReadIcon;
    } else {
        m_folderIcon = QFileIconProvider().icon(QFileIconProvider::Folder);
        m_finishedFolderIcon = overlayFolderIcon(theme.sidebarIcons.folderReadOverlay);
    }
}

// ---- Item-model interface -----------------------------------------------------------------------

FolderItem *FolderModel::itemAt(const QModelIndex &index) const
{
    // The internal pointer means a FolderItem only in indexes this model created; one from a proxy
    // or another model would be cast to the wrong type. Callers read null as "not a row of mine".
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<FolderItem *>(index.internalPointer());
}

// Follows the Qt convention that an invalid index means the top level. The result is null while no
// library is loaded, so callers check m_root beforehand or test what they get.
FolderItem *FolderModel::itemOrRoot(const QModelIndex &index) const
{
    FolderItem *item = itemAt(index);
    return item ? item : m_root;
}

QModelIndex FolderModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!m_root || !hasIndex(row, column, parent))
        return {};
    FolderItem *parentItem = itemOrRoot(parent);
    if (row >= parentItem->children.size())
        return {};
    return createIndex(row, column, parentItem->children.at(row));
}

QModelIndex FolderModel::parent(const QModelIndex &index) const
{
    FolderItem *item = itemAt(index);
    // Top-level folders report no parent, because the root node is not itself a row of the model.
    if (!item || !item->parent || item->parent == m_root)
        return {};
    return createIndex(item->parent->row(), 0, item->parent);
}

int FolderModel::rowCount(const QModelIndex &parent) const
{
    // Children hang from column 0, as Qt views expect; the other columns of a row have none.
    if (parent.column() > 0)
        return 0;
    if (FolderItem *item = itemAt(parent))
        return int(item->children.size());
    return m_root ? int(m_root->children.size()) : 0;
}

// The two levels differ: below a folder there is a column per stored value, while the top level
// shows the name alone. Code that builds a column range therefore asks columnCount(parent) for its
// last column instead of assuming ten.
int FolderModel::columnCount(const QModelIndex &parent) const
{
    if (FolderItem *item = itemAt(parent))
        return int(item->values.size());
    return m_root ? 1 : 0;
}

QVariant FolderModel::data(const QModelIndex &index, int role) const
{
    const FolderItem *item = itemAt(index);
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return item->value(index.column());
    case Qt::DecorationRole:
        return item->value(Finished).toBool() ? m_finishedFolderIcon : m_folderIcon;
    case Qt::ToolTipRole: {
        const QString name = item->name();
        // Counts the child nodes in the tree, not the stored NumChildren: a folder "Europe" with
        // three subfolders shows "Europe - 3", and one without subfolders shows its plain name.
        return item->children.isEmpty() ? name : name + QStringLiteral(" - ") + QString::number(item->children.size());
    }
    case FinishedRole:
        return item->value(Finished);
    case CompletedRole:
        return item->value(Completed);
    case IdRole:
        return item->id;
    case CoverPathRole:
        // The stored custom image only decides which cover is used: the file is then found by
        // folder id, not by the stored text. Without one, the cover of the first child comic
        // stands in.
        if (!item->value(CustomImage).toString().isEmpty())
            return getCoverUrlPathForFolderId(item->id);
        return getCoverUrlPathForComicHash(item->value(FirstChildHash).toString());
    case FolderNameRole:
        return item->value(Name);
    case NumChildrenRole:
        return item->value(NumChildren);
    case TypeRole:
        return item->value(Type);
    case AddedRole:
        return item->value(Added);
    case UpdatedRole:
        return item->value(Updated);
    case ShowRecentRole:
        return m_showRecent;
    case RecentRangeRole:
        // Days are converted to seconds: a range of 7 days is reported as 604800.
        return qint64(m_recentDays * 86400);
    default:
        return {};
    }
}

QVariant FolderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The header is read from the root node's values, so section 0 shows the name that
    // readFolderTree gives the root.
    if (m_root && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_root->value(section);
    return {};
}

Qt::ItemFlags FolderModel::flags(const QModelIndex &index) const
{
    if (!itemAt(index))
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled;
}

QHash<int, QByteArray> FolderModel::roleNames() const
{
    return {
        { FinishedRole, "is_finished" },
        { CompletedRole, "is_completed" },
        { IdRole, "id" },
        { CoverPathRole, "cover_path" },
        { FolderNameRole, "name" },
        { NumChildrenRole, "num_children" },
        { TypeRole, "type" },
        { AddedRole, "added" },
        { UpdatedRole, "updated" },
        { ShowRecentRole, "show_recent" },
        { RecentRangeRole, "recent_range" },
    };
}

// ---- Loading ------------------------------------------------------------------------------------

FolderModel::Tree FolderModel::readFolderTree(const QString &libraryDataPath)
{
    Tree tree;
    LibraryConnection connection(libraryDataPath);
    // A null root tells the callers that nothing could be read: loadLibrary then shows an empty
    // model, and reloadFromDatabase keeps the rows it has.
    if (!connection.isOpen())
        return tree;
    {
        QSqlQuery query(connection.db());
        if (!query.exec(QStringLiteral("SELECT * FROM folder WHERE id = 1")) || !query.next())
            return tree;
        const ColumnPositions columns(query.record());
        tree.root = new FolderItem(columns.values(query));
        // Replaces whatever name the row stores. The other values of the root are kept as read,
        // since its path and type are the base for folders made at the top level.
        tree.root->values[Name] = QStringLiteral("root");
        tree.root->id = 1;
        tree.itemsById.insert(1, tree.root);
    }

    // Two passes: every row first, then the tree from the root down, so a child listed before
    // its parent (its parent moved after it was made) still finds it.
    QHash<qulonglong, QList<FolderItem *>> childrenOf;
    {
        QSqlQuery query(connection.db());
        query.setForwardOnly(true);
        if (query.exec(QStringLiteral("select * from folder where id <> 1 order by parentId,name"))) {
            const ColumnPositions columns(query.record());
            while (query.next()) {
                auto *item = new FolderItem(columns.values(query));
                item->id = query.value(columns.id).toULongLong();
                // Rows are grouped under their parent's id without looking the parent up, which is
                // what makes their order in the result irrelevant.
                childrenOf[query.value(columns.parentId).toULongLong()].append(item);
            }
        }
    }
    // Serves as a breadth-first queue that grows while it is walked, hence the loop by position
    // rather than by iterator. With folder 9 under the root and folder 5 under 9, the first round
    // attaches 9 and queues it, and the second attaches 5.
    QList<FolderItem *> reached { tree.root };
    for (qsizetype i = 0; i < reached.size(); ++i) {
        FolderItem *parent = reached.at(i);
        // Taking the group out of the hash leaves behind just the rows that were not reached,
        // which are freed below.
        QList<FolderItem *> children = childrenOf.take(parent->id);
        // The order addChildSorted gives one child at a time: by name, equal names in row order.
        std::stable_sort(children.begin(), children.end(), [](const FolderItem *a, const FolderItem *b) {
            return naturalCollator.compare(a->name(), b->name()) < 0;
        });
        for (FolderItem *child : std::as_const(children)) {
            child->parent = parent;
            parent->children.append(child);
            tree.itemsById.insert(child->id, child);
            reached.append(child);
        }
    }
    // Rows whose chain of parents never reaches the root (a missing parent, a loop).
    for (const QList<FolderItem *> &orphans : std::as_const(childrenOf))
        qDeleteAll(orphans);
    return tree;
}

void FolderModel::loadLibrary(const QString &libraryDataPath)
{
    // The old nodes are freed inside the reset, when views have been told to drop their indexes.
    // The map is cleared along with them so that no lookup can return a freed node in between.
    beginResetModel();
    delete m_root;
    m_root = nullptr;
    m_itemsById.clear();
    m_libraryDataPath = libraryDataPath;
    const Tree tree = readFolderTree(libraryDataPath);
    // The tree struct is a plain carrier: ownership of the nodes passes to m_root here. A failed
    // read leaves m_root null and the map empty, which the item-model methods treat as a model
    // without rows.
    m_root = tree.root;
    m_itemsById = tree.itemsById;
    treeChanged();
    endResetModel();
}

void FolderModel::reloadFromDatabase()
{
    if (!m_root)
        return;
    Tree fresh = readFolderTree(m_libraryDataPath);
    // A database that cannot be read leaves the shown tree untouched.
    if (!fresh.root)
        return;
    // New nodes are moved out of the fresh tree during the merge; what remains of it holds only
    // copies of folders already shown and is deleted at the end.
    mergeChildren(m_root, QModelIndex(), fresh.root);
    // Needed because the merge drops the ids of removed nodes but does not register inserted ones,
    // and a folder moved to another parent is represented by a different node afterwards.
    rebuildIdMap();
    treeChanged();
    delete fresh.root;
}

void FolderModel::rebuildIdMap()
{
    m_itemsById.clear();
    if (!m_root)
        return;
    QList<FolderItem *> items;
    collectSubtree(m_root, items);
    for (FolderItem *item : std::as_const(items))
        m_itemsById.insert(item->id, item);
}

// Walks both child lists in step, relying on their shared natural name order; r is the current row
// in the live list. With live A, C and fresh A, B, C: A matches, B sorts before C and is inserted
// at row 1, then C matches at row 2.
void FolderModel::mergeChildren(FolderItem *live, const QModelIndex &parentIndex, FolderItem *fresh)
{
    // Both lists are copied because the live children and the fresh ones change during the walk,
    // while i and k have to keep their meaning.
    const QList<FolderItem *> a = live->children;
    const QList<FolderItem *> b = fresh->children;
    qsizetype i = 0, k = 0;
    int r = 0;
    auto removeRow = [&](int row) {
        beginRemoveRows(parentIndex, row, row);
        FolderItem *gone = live->children.takeAt(row);
        QList<FolderItem *> subtree;
        collectSubtree(gone, subtree);
        for (FolderItem *item : std::as_const(subtree)) {
            // Ids go before endRemoveRows, so a listener that looks the folder up gets no index to
            // a node about to be freed. An id that already leads to another node is left alone.
            if (m_itemsById.value(item->id) == item)
                m_itemsById.remove(item->id);
        }
        endRemoveRows();
        // Deleted after endRemoveRows, once the persistent indexes to the row have been
        // invalidated.
        delete gone;
    };
    auto insertRow = [&](int row, FolderItem *item) {
        beginInsertRows(parentIndex, row, row);
        // The node has to leave the fresh tree, or deleting fresh.root would free it while it is
        // shown. It brings its whole subtree along, so no deeper merge is needed.
        fresh->removeChild(item);
        item->parent = live;
        live->children.insert(row, item);
        endInsertRows();
    };
    while (i < a.size() && k < b.size()) {
        FolderItem *current = a.at(i);
        FolderItem *incoming = b.at(k);
        if (current->id == incoming->id) {
            const QModelIndex rowIndex = index(r, 0, parentIndex);
            if (current->values != incoming->values) {
                current->values = incoming->values;
                emit dataChanged(rowIndex, index(r, columnCount(parentIndex) - 1, parentIndex));
            }
            // Done whether or not the values differ, since a folder can be unchanged while
            // something below it is not.
            mergeChildren(current, rowIndex, incoming);
            ++i;
            ++k;
            // Different ids: the name that sorts first decides. An incoming name that sorts before
            // the current one, or equals it, is a new row here; otherwise the current row has no
            // counterpart and goes. A folder whose new name changes its position thus appears as a
            // removal plus an insertion.
            ++r;
        } else if (naturalCollator.compare(current->name(), incoming->name()) >= 0) {
            insertRow(r, incoming);
            ++k;
            ++r;
        } else {
            removeRow(r);
            ++i;
        }
    }
    for (; k < b.size(); ++k)
        insertRow(r++, b.at(k));
    // Only one of the two tail loops has work. The row stays the same here because each removal
    // moves the next leftover into it.
    for (; i < a.size(); ++i)
        removeRow(r);
}

std::shared_ptr<const FolderTreeSnapshot> FolderModel::searchSnapshot() const
{
    // Built on first demand and then shared. Holders keep a constant copy that stays valid when
    // the nodes change or are freed; the root is the entry with parent id 0.
    if (!m_snapshot) {
        auto snapshot = std::make_shared<FolderTreeSnapshot>();
        snapshot->libraryDataPath = m_libraryDataPath;
        snapshot->folders.reserve(m_itemsById.size());
        for (auto it = m_itemsById.cbegin(); it != m_itemsById.cend(); ++it)
            snapshot->folders.insert(it.key(), { it.value()->parent ? it.value()->parent->id : 0, it.value()->values });
        m_snapshot = snapshot;
    }
    return m_snapshot;
}

// ---- Lookups ------------------------------------------------------------------------------------

::Folder FolderModel::folderFromItem(FolderItem *item) const
{
    // The root is described as its own parent with the path "/".
    const qulonglong parentId = item->parent ? item->parent->id : item->id;
    QString path = QStringLiteral("/");
    if (item->parent) {
        const QString parentPath = item->parent->value(Path).toString();
        // Avoids a doubled slash below the root: "/" and "Europe" give "/Europe", while "/Europe"
        // and "North" give "/Europe/North".
        path = (parentPath.endsWith(QLatin1Char('/')) ? parentPath : parentPath + QLatin1Char('/')) + item->name();
    }
    ::Folder folder(item->id, parentId, item->name(), path);
    folder.finished = item->value(Finished).toBool();
    folder.completed = item->value(Completed).toBool();
    folder.numChildren = item->value(NumChildren).toInt();
    folder.firstChildHash = item->value(FirstChildHash).toString();
    folder.customImage = item->value(CustomImage).toString();
    folder.type = static_cast<Zimbrel::FileType>(item->value(Type).toInt());
    folder.added = item->value(Added).toLongLong();
    folder.updated = item->value(Updated).toLongLong();
    return folder;
}

QString FolderModel::folderPathForIndex(const QModelIndex &index)
{
    if (!index.isValid())
        return QStringLiteral("/");
    // The index has to come from a FolderModel: the pointer is cast without the model check that
    // itemAt makes.
    return static_cast<FolderItem *>(index.internalPointer())->value(Path).toString();
}

QModelIndex FolderModel::indexForFolderId(qulonglong folderId, const QModelIndex &parent) const
{
    if (!m_root)
        return {};
    FolderItem *item = m_itemsById.value(folderId);
    if (!item || item == m_root)
        return {};
    // Climbing from the folder limits the result to descendants of `parent` at any depth; the
    // default parent resolves to the root and so admits the whole tree.
    const FolderItem *below = itemOrRoot(parent);
    for (const FolderItem *up = item->parent; up; up = up->parent) {
        if (up == below)
            return createIndex(item->row(), 0, item);
    }
    return {};
}

QUrl FolderModel::getCoverUrlPathForComicHash(const QString &hash) const
{
    return QUrl::fromLocalFile(comicCoverPathInDataFolder(m_libraryDataPath, hash));
}

QUrl FolderModel::getCoverUrlPathForFolderId(qulonglong folderId) const
{
    const QString folders = QDir(QDir(m_libraryDataPath).filePath(QStringLiteral("covers"))).filePath(QStringLiteral("folders"));
    QUrl url = QUrl::fromLocalFile(QDir(folders).filePath(QString::number(folderId) + QStringLiteral(".jpg")));
    const qint64 revision = m_coverRevisions.value(folderId, 0);
    // The file name stays the same when a cover is replaced, so the query is what makes the URL
    // differ: folder 12 goes from "12.jpg" to "12.jpg?revision=1" after its first new cover.
    if (revision != 0)
        url.setQuery(QStringLiteral("revision=%1").arg(revision));
    return url;
}

// ---- Recent indicator ---------------------------------------------------------------------------

void FolderModel::setShowRecent(bool show)
{
    if (m_showRecent == show)
        return;
    m_showRecent = show;
    notifyRoleChanged(QModelIndex(), ShowRecentRole);
}

void FolderModel::setRecentRange(int days)
{
    if (m_recentDays == days)
        return;
    m_recentDays = days;
    notifyRoleChanged(QModelIndex(), RecentRangeRole);
}

// A dataChanged range covers the rows of a single parent, so the change is announced level by
// level. A folder without children returns early, as it has no first and last row to name.
void FolderModel::notifyRoleChanged(const QModelIndex &parent, int role)
{
    const int n = rowCount(parent);
    if (n == 0)
        return;
    emit dataChanged(index(0, 0, parent), index(n - 1, 0, parent), { role });
    for (int row = 0; row < n; ++row)
        notifyRoleChanged(index(row, 0, parent), role);
}

// ---- Edits --------------------------------------------------------------------------------------

bool FolderModel::isValidFolderName(const QString &name)
{
    // The name becomes one component of a path, so both kinds of separator and the two relative
    // names are refused.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

// Sends few signals for a scattered selection: rows are grouped by parent and merged into runs, so
// rows 2, 3, 4 and 7 of one folder give one signal for 2 to 4 and another for 7.
void FolderModel::emitChangedIndexes(const QModelIndexList &indexes)
{
    QHash<FolderItem *, QList<int>> rowsByParent;
    QList<FolderItem *> parents;
    for (const QModelIndex &index : indexes) {
        FolderItem *item = itemAt(index);
        if (!item)
            continue;
        if (!rowsByParent.contains(item->parent))
            parents.append(item->parent);
        rowsByParent[item->parent].append(item->row());
    }
    for (FolderItem *parentItem : std::as_const(parents)) {
        QList<int> rows = rowsByParent.value(parentItem);
        std::sort(rows.begin(), rows.end());
        // Several columns of one row may be selected; a repeated row number would break a run,
        // because the next entry has to be exactly one higher.
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        const QModelIndex parentIndex = parentItem == m_root ? QModelIndex() : createIndex(parentItem->row(), 0, parentItem);
        const int lastColumn = columnCount(parentIndex) - 1;
        qsizetype start = 0;
        while (start < rows.size()) {
            qsizetype end = start;
            while (end + 1 < rows.size() && rows.at(end + 1) == rows.at(end) + 1)
                ++end;
            emit dataChanged(index(rows.at(start), 0, parentIndex), index(rows.at(end), lastColumn, parentIndex));
            start = end + 1;
        }
    }
}

// Covers what lies below `parent` but not the parent's own row, which callers announce separately
// when it has one.
void FolderModel::emitSubtreeChanged(const QModelIndex &parent)
{
    const int n = rowCount(parent);
    if (n == 0)
        return;
    emit dataChanged(index(0, 0, parent), index(n - 1, columnCount(parent) - 1, parent));
    for (int row = 0; row < n; ++row)
        emitSubtreeChanged(index(row, 0, parent));
}

bool FolderModel::setFlag(const QModelIndexList &indexes, int column, bool value)
{
    QList<FolderItem *> items;
    for (const QModelIndex &index : indexes) {
        if (FolderItem *item = itemAt(index))
            items.append(item);
    }
    // Nothing to change counts as success, without opening the database.
    if (items.isEmpty())
        return true;
    {
        LibraryConnection connection(m_libraryDataPath);
        if (!connection.begin())
            return false;
        // Each folder is loaded from the database and stored back with one flag changed, so the
        // update works on the stored values rather than on the copies in the tree.
        for (FolderItem *item : std::as_const(items)) {
            ::Folder folder = DBHelper::loadFolder(item->id, connection.db());
            if (column == Completed)
                folder.completed = value;
            else
                folder.finished = value;
            if (!folder.knownId || !DBHelper::updateFolder(folder, connection.db()))
                return false;
        }
        if (!connection.commit())
            return false;
    }
    // Reached after the commit alone: a failure at any folder returns earlier and leaves every
    // node of the selection as it was.
    for (FolderItem *item : std::as_const(items))
        item->values[column] = value;
    treeChanged();
    emitChangedIndexes(indexes);
    return true;
}

bool FolderModel::markFoldersCompleted(const QModelIndexList &indexes, bool completed)
{
    return setFlag(indexes, Completed, completed);
}

bool FolderModel::markFoldersRead(const QModelIndexList &indexes, bool finished)
{
    return setFlag(indexes, Finished, finished);
}

bool FolderModel::updateFolderType(const QList<QModelIndex> &indexes, Zimbrel::FileType type)
{
    QList<QModelIndex> valid;
    for (const QModelIndex &index : indexes) {
        if (itemAt(index))
            valid.append(index);
    }
    if (valid.isEmpty())
        return true;
    {
        LibraryConnection connection(m_libraryDataPath);
        if (!connection.begin())
            return false;
        for (const QModelIndex &index : std::as_const(valid)) {
            if (!DBHelper::setFolderType(itemAt(index)->id, connection.db(), type))
                return false;
        }
        if (!connection.commit())
            return false;
    }
    // The new type also applies to the nodes below each selected folder. A folder selected
    // together with one of its ancestors is merely set twice to the same value.
    for (const QModelIndex &index : std::as_const(valid)) {
        QList<FolderItem *> subtree;
        collectSubtree(itemAt(index), subtree);
        for (FolderItem *item : std::as_const(subtree))
            item->values[Type] = static_cast<int>(type);
    }
    treeChanged();
    // Two steps are needed: the selected rows themselves first, then the levels below them.
    emitChangedIndexes(valid);
    for (const QModelIndex &index : std::as_const(valid))
        emitSubtreeChanged(index);
    return true;
}

bool FolderModel::updateTreeType(Zimbrel::FileType type)
{
    if (!m_root)
        return false;
    {
        LibraryConnection connection(m_libraryDataPath);
        if (!connection.begin())
            return false;
        {
            QSqlQuery folders(connection.db());
            // Neither statement has a WHERE clause, so both tables change completely, the root row
            // included. One transaction keeps folders and comics from ending up with different
            // types.
            folders.prepare(QStringLiteral("UPDATE folder SET type = :type"));
            folders.bindValue(QStringLiteral(":type"), static_cast<int>(type));
            QSqlQuery comics(connection.db());
            comics.prepare(QStringLiteral("UPDATE comic_info SET type = :type"));
            comics.bindValue(QStringLiteral(":type"), static_cast<int>(type));
            if (!folders.exec() || !comics.exec())
                return false;
        }
        if (!connection.commit())
            return false;
    }
    QList<FolderItem *> all;
    collectSubtree(m_root, all);
    // The root node takes the type too, since insertSubfolder copies the type of the parent into a
    // new folder, and that parent can be the root.
    for (FolderItem *item : std::as_const(all)) {
        if (item->values.size() > Type)
            item->values[Type] = static_cast<int>(type);
    }
    treeChanged();
    emitSubtreeChanged(QModelIndex());
    return true;
}

bool FolderModel::applyFolderRename(const QModelIndex &index, const QString &newName, QString *error)
{
    FolderItem *item = itemAt(index);
    // The root cannot be renamed; this case returns without an error text.
    if (!item || !item->parent)
        return false;
    if (!isValidFolderName(newName)) {
        if (error)
            *error = tr("A folder name must not be empty, \".\" or \"..\", and must not contain \"/\" or \"\\\".");
        return false;
    }
    const QString oldPath = item->value(Path).toString();
    const QString newPath = QDir::cleanPath(item->parent->value(Path).toString() + QLatin1Char('/') + newName);
    {
        LibraryConnection connection(m_libraryDataPath);
        if (!connection.isOpen() || !connection.begin()) {
            if (error)
                *error = connection.db().lastError().text();
            return false;
        }
        if (!DBHelper::renameFolder(item->id, newName, oldPath, newPath, connection.db(), error)) {
            connection.rollback();
            return false;
        }
        if (!connection.commit()) {
            // The text is fetched before the rollback, which may replace the last error of the
            // connection.
            if (error)
                *error = connection.db().lastError().text();
            connection.rollback();
            return false;
        }
    }

    // Set before the node is moved, because addChildSorted places it by its current name.
    item->values[Name] = newName;
    QList<FolderItem *> subtree;
    collectSubtree(item, subtree);
    // Swaps the leading part of each path in the subtree. Renaming "/A/B" to "/A/C" turns "/A/B/x"
    // into "/A/C" plus "/x"; for the folder itself the remainder is empty.
    for (FolderItem *changed : std::as_const(subtree)) {
        const QString path = changed->value(Path).toString();
        changed->values[Path] = newPath + path.mid(oldPath.length());
    }

    FolderItem *parentItem = item->parent;
    const QModelIndex parentIndex = index.parent();
    const int oldRow = item->row();
    // Counts the siblings that will stand before the folder. Equal names count as before it, the
    // same rule sortedPosition uses, so the announced row and the real one agree.
    int newRow = 0;
    for (const FolderItem *sibling : std::as_const(parentItem->children)) {
        if (sibling != item && naturalCollator.compare(sibling->name(), newName) <= 0)
            ++newRow;
    }
    if (newRow != oldRow) {
        // Qt counts the destination in rows as they are before the move. Renaming A to "BB" among
        // A, B, C gives newRow 1 and oldRow 0, so the destination is 2; passing 1 would mean no
        // move and be rejected.
        const int destination = newRow > oldRow ? newRow + 1 : newRow;
        beginMoveRows(parentIndex, oldRow, oldRow, parentIndex, destination);
        // Taken out first, so that the position is worked out among the siblings alone.
        parentItem->removeChild(item);
        parentItem->addChildSorted(item);
        endMoveRows();
    }
    treeChanged();
    // The row is asked for again because `index` still carries the old one. Name and path are
    // announced, or just the name at the top level, which has a single column.
    const int row = item->row();
    emit dataChanged(this->index(row, 0, parentIndex),
                     this->index(row, std::min(1, columnCount(parentIndex) - 1), parentIndex));
    return true;
}

// Shared by setting and clearing a cover. It emits no signal, since the two callers announce
// different roles; on failure the node keeps its old value.
bool FolderModel::setCustomImage(const QModelIndex &index, const QString &path)
{
    FolderItem *item = itemAt(index);
    if (!item)
        return false;
    LibraryConnection connection(m_libraryDataPath);
    if (!connection.begin())
        return false;
    ::Folder folder = DBHelper::loadFolder(item->id, connection.db());
    folder.customImage = path;
    if (!folder.knownId || !DBHelper::updateFolder(folder, connection.db()) || !connection.commit())
        return false;
    item->values[CustomImage] = path;
    treeChanged();
    return true;
}

bool FolderModel::setFolderCoverPath(const QModelIndex &index, const QString &path)
{
    if (!setCustomImage(index, path))
        return false;
    // Raised before the signal, so views that ask for the cover in response already get the new
    // URL.
    ++m_coverRevisions[itemAt(index)->id];
    emit dataChanged(index, index, { CoverPathRole });
    return true;
}

bool FolderModel::clearFolderCoverPath(const QModelIndex &index)
{
    if (!setCustomImage(index, QString()))
        return false;
    // No new revision is needed: with the custom image empty, CoverPathRole moves to the first
    // comic's cover, which is a different file.
    emit dataChanged(index, index);
    return true;
}

QModelIndex FolderModel::insertSubfolder(const QString &name, const QModelIndex &parentIndex)
{
    FolderItem *parentItem = itemOrRoot(parentIndex);
    if (!parentItem || !isValidFolderName(name))
        return {};
    const QString parentPath = parentItem->value(Path).toString();
    ::Folder folder(name, (parentPath.endsWith(QLatin1Char('/')) ? parentPath : parentPath + QLatin1Char('/')) + name);
    folder.parentId = parentItem->id;
    folder.knownParent = true;
    // A new folder inherits the type of its parent.
    folder.type = static_cast<Zimbrel::FileType>(parentItem->value(Type).toInt());
    qulonglong id = 0;
    {
        LibraryConnection connection(m_libraryDataPath);
        if (!connection.begin())
            return {};
        id = DBHelper::insertFolder(folder, connection.db());
        if (id == 0)
            return {};
        // The parent's count and cover follow; a failure there leaves a stale count, not a
        // missing folder.
        DBHelper::updateFolderChildrenInfo(parentItem->id, connection.db());
        if (!connection.commit())
            return {};
        // Runs after the commit and before the new node exists; the new folder's own row finds no
        // node in the map and is skipped.
        takeChildrenInfo(connection.db());
    }
    // The values follow the order of FolderModel::Columns: the folder starts unfinished but
    // completed, with no children, no cover and no update time.
    auto *item = new FolderItem({ name, folder.path, false, true, 0, QVariant(), QVariant(),
                                  static_cast<int>(folder.type), folder.added, QVariant() });
    item->id = id;
    // beginInsertRows has to name the row in advance; addChildSorted then works it out by the same
    // function and arrives at the same place.
    const int row = parentItem->sortedPosition(name);
    beginInsertRows(parentIndex, row, row);
    parentItem->addChildSorted(item);
    // Registered before endInsertRows, so listeners to the insertion can already find the folder
    // by its id.
    m_itemsById.insert(id, item);
    treeChanged();
    endInsertRows();
    return index(item->row(), 0, parentIndex);
}

bool FolderModel::deleteFolder(qulonglong folderId, const QString &libraryDataPath)
{
    // Refuses the root, and 0 as well, which no valid folder has.
    if (folderId <= 1)
        return false;
    {
        LibraryConnection connection(libraryDataPath);
        if (!connection.begin())
            return false;
        // Read before the deletion, after which the row could no longer tell whose counts have to
        // be refreshed.
        qulonglong parentId = 0;
        {
            QSqlQuery query(connection.db());
            query.prepare(QStringLiteral("SELECT parentId FROM folder WHERE id = :id"));
            query.bindValue(QStringLiteral(":id"), folderId);
            if (!query.exec() || !query.next())
                return false;
            parentId = query.value(0).toULongLong();
        }
        {
            QSqlQuery query(connection.db());
            query.prepare(QStringLiteral("DELETE FROM folder WHERE id = :id"));
            query.bindValue(QStringLiteral(":id"), folderId);
            // A statement that ran but did not remove exactly one row is treated as a failure too.
            if (!query.exec() || query.numRowsAffected() != 1) {
                QLOG_ERROR() << "deleteFolder: the folder could not be deleted" << query.lastError().text();
                return false;
            }
        }
        const ::Folder parentFolder = DBHelper::updateFolderChildrenInfo(parentId, connection.db());
        DBHelper::updateParentsChildrenInfo(parentFolder, connection.db());
        if (!connection.commit()) {
            QLOG_ERROR() << "deleteFolder: the deletion could not be committed";
            return false;
        }
        // The deletion is already stored. When the model shows another library, its ids belong to
        // different folders and must not be touched.
        if (!showsLibrary(libraryDataPath))
            return true;
        // The deleted folder is no longer in the table, so this refreshes the remaining nodes and
        // passes over the one about to be removed.
        takeChildrenInfo(connection.db());
    }
    FolderItem *item = m_itemsById.value(folderId);
    // The folder may be missing from the tree, for instance when the last reload was before it was
    // made; the deletion has still succeeded.
    if (!item || !item->parent)
        return true;
    const QModelIndex parentIndex = item->parent == m_root ? QModelIndex() : createIndex(item->parent->row(), 0, item->parent);
    const int row = item->row();
    beginRemoveRows(parentIndex, row, row);
    item->parent->removeChild(item);
    QList<FolderItem *> subtree;
    collectSubtree(item, subtree);
    // The ids of the whole subtree leave the map while its nodes are still alive to be walked.
    for (FolderItem *gone : std::as_const(subtree)) {
        if (m_itemsById.value(gone->id) == gone)
            m_itemsById.remove(gone->id);
    }
    treeChanged();
    endRemoveRows();
    delete item;
    return true;
}

bool FolderModel::showsLibrary(const QString &libraryDataPath) const
{
    // Paths are compared in cleaned form, so "/data/" and "/data" are the same library. Without a
    // loaded library nothing matches.
    return !m_libraryDataPath.isEmpty() && QDir::cleanPath(m_libraryDataPath) == QDir::cleanPath(libraryDataPath);
}

void FolderModel::updateFolderChildrenInfo(qulonglong folderId)
{
    updateFolderChildrenInfo(folderId, m_libraryDataPath);
}

void FolderModel::updateFolderChildrenInfo(qulonglong folderId, const QString &libraryDataPath)
{
    LibraryConnection connection(libraryDataPath);
    if (!connection.isOpen())
        return;
    // The counts and covers of the folder are refreshed first, and its result is the starting
    // point for going up through the parents.
    const ::Folder folder = DBHelper::updateFolderChildrenInfo(folderId, connection.db());
    DBHelper::updateParentsChildrenInfo(folder, connection.db());
    if (showsLibrary(libraryDataPath))
        takeChildrenInfo(connection.db());
}

// Copies the stored counts and cover hashes into the nodes. The whole table is read because a
// change can reach up through several ancestors, but only rows that differ are updated and
// announced.
void FolderModel::takeChildrenInfo(QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT id, numChildren, firstChildHash FROM folder"))) {
        QLOG_ERROR() << "takeChildrenInfo: the folder counts could not be read" << query.lastError().text();
        return;
    }
    bool changed = false;
    while (query.next()) {
        FolderItem *item = m_itemsById.value(query.value(0).toULongLong());
        // The root is skipped since it has no index to announce; an unknown id is a folder the
        // tree does not hold yet.
        if (!item || item == m_root)
            continue;
        const int count = query.value(1).toInt();
        const QString hash = query.value(2).toString();
        if (item->value(NumChildren).toInt() == count && item->value(FirstChildHash).toString() == hash)
            continue;
        item->values[NumChildren] = count;
        item->values[FirstChildHash] = hash;
        const QModelIndex changedIndex = createIndex(item->row(), 0, item);
        emit dataChanged(changedIndex, changedIndex.siblingAtColumn(columnCount(changedIndex.parent()) - 1));
        changed = true;
    }
    // Called once after the loop rather than per row, and not at all when the tree was already up
    // to date.
    if (changed)
        treeChanged();
}
